/*
 * Turns material attributes and textures into GL state in two stages. Attributes, the alpha
 * override and the tint are gathered on the object; compile then freezes them into a display list,
 * and apply calls that list, binds the enabled texture and records the material as current. Later
 * changes to those values therefore show after another compile and apply. The process-wide current
 * pointer is shared with the plain-colour functions, which drop the material before they set a
 * colour. The cached transparent flag is recomputed by the methods that change what it depends on.
 */
#include "scene/KagMaterial.h"

#include <GL/gl.h>

#include <memory>

#include "gl/KgGL.h"
#include "gl/KgTexture.h"
#include "model/KaMaterial.h"
#include "model/KaModelData.h"
#include "model/KaTexture.h"
#include "toolkit/KtMessageList.h"

namespace {

// Set by apply and cleared by KagReleaseMaterial. It does not own the material, so release clears
// it before a current material goes away.
KagMaterial* currentMaterial = nullptr;

// Removes entry i of an array, keeping the order of the others.
template <class T> void removeAt(KtDArray<T>& a, int i) {
    // The index must be valid, because the array shrinks by one in any case. Removing entry 1 of
    // A, B, C moves C down to place 1 and cuts the count to 2.
    for (int k = i; k + 1 < a.count(); ++k)
        a[k] = a[k + 1];
    a.resize(a.count() - 1);
}

// Puts a texture, and the frames of a sequence that are bound in its place, on unit 0.
void onUnitZero(KgTexture* t) {
    t->unit = 0;
    for (int i = 0; i < t->subTextures.count(); ++i)
        if (t->subTextures[i])
            onUnitZero(t->subTextures[i]);
}

// The colour of an attribute of one of the four colour kinds.
const KtFColor& rgbOf(const Ka_MatAttr* a) {
    // The cast is unchecked, so callers must have tested the kind first, as the switches in
    // compile and toModelData do.
    return *static_cast<const Ka_MatRGBAttr*>(a);
}

void setColor(float out[3], bool& unset, const KtFColor& c) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    unset = false;
}

} // namespace

KagMaterial* KagCurrentMaterial() {
    return currentMaterial;
}

KagMaterial::KagMaterial() : Kag_ModelComponent(0) {}

KagMaterial::KagMaterial(const KaMaterial& material) : Kag_ModelComponent(0) {
    index = material.id;
    name = material.name;
    addAttrs(material.attributes());
    for (int i = 0; i < material.textures.count(); ++i)
        readTexture(material.textures[i], false);
    // The textures were added without being enabled, and those that failed to load were not added
    // at all. If the last of three fails, the second one is enabled here.
    _enableLast();
    updateTextureTransparency();
    // Must come last, since the calls above recompute the flag. The model's value holds until the
    // next change that refreshes it.
    transparent = material.transparent;
}

KagMaterial::KagMaterial(const KaMDMaterial& record, int materialIndex) : Kag_ModelComponent(0) {
    index = materialIndex;
    name = record.name;
    const bool unset[4] = {record.emissionUnset, record.ambientUnset, record.diffuseUnset,
                           record.specularUnset};
    const float* rgb[4] = {record.emission, record.ambient, record.diffuse, record.specular};
    // The loop variable is both the index into the two arrays and the attribute kind, so the
    // arrays must stay in the numeric order of the Ka_MatAttr kinds.
    for (int kind = 0; kind < 4; ++kind) {
        if (unset[kind])
            continue;
        Ka_MatRGBAttr* a = nullptr;
        switch (kind) {
        case Ka_MatAttr::Emission:
            a = addEmission();
            break;
        case Ka_MatAttr::Ambient:
            a = addAmbient();
            break;
        case Ka_MatAttr::Diffuse:
            a = addDiffuse();
            break;
        default:
            a = addSpecular();
            break;
        }
        a->r = rgb[kind][0];
        a->g = rgb[kind][1];
        a->b = rgb[kind][2];
    }
    if (!record.shininessUnset)
        addShininess()->value = record.shininess;
    if (!record.alphaUnset) {
        addAlpha()->value = record.alpha;
        _refresh();
    }
    for (int i = 0; i < record.textures.count(); ++i)
        readTexture(record.textures[i], false);
    _enableLast();
    updateTextureTransparency();
    _refresh();
}

KagMaterial::~KagMaterial() {
    release();
}

// Attributes.

Ka_MatAttr* KagMaterial::_append(Ka_MatAttr* a) {
    _attributes.append(a);
    return a;
}

KaMatEmissionAttr* KagMaterial::addEmission() {
    return static_cast<KaMatEmissionAttr*>(_append(new KaMatEmissionAttr()));
}
KaMatAmbientAttr* KagMaterial::addAmbient() {
    return static_cast<KaMatAmbientAttr*>(_append(new KaMatAmbientAttr()));
}
KaMatDiffuseAttr* KagMaterial::addDiffuse() {
    return static_cast<KaMatDiffuseAttr*>(_append(new KaMatDiffuseAttr()));
}
KaMatSpecularAttr* KagMaterial::addSpecular() {
    return static_cast<KaMatSpecularAttr*>(_append(new KaMatSpecularAttr()));
}
KaMatShininessAttr* KagMaterial::addShininess() {
    return static_cast<KaMatShininessAttr*>(_append(new KaMatShininessAttr()));
}
// Adding the attribute does not refresh the transparent flag, because its value is filled in
// afterwards; the record constructor calls _refresh once the value is set.
KaMatAlphaAttr* KagMaterial::addAlpha() {
    return static_cast<KaMatAlphaAttr*>(_append(new KaMatAlphaAttr()));
}

void KagMaterial::setAttr(const Ka_MatAttr& a) {
    if (Ka_MatAttr* present = findAttr(a.kind()))
        present->assign(a);
    else
        _append(a.clone());
    _refresh();
}

// The source list keeps its own attributes, since clones are stored. Null entries are skipped, and
// kinds already present are not merged as setAttr would do.
void KagMaterial::addAttrs(const KtList<Ka_MatAttr*>& list) {
    KtDLListReadCursor cursor(list);
    for (int i = 0; i < list.count() && !cursor.atEnd(); ++i, cursor.next())
        if (const Ka_MatAttr* a = *static_cast<Ka_MatAttr* const*>(cursor.data()))
            _append(a->clone());
    _refresh();
}

Ka_MatAttr* KagMaterial::findAttr(int kind) const {
    for (int i = 0; i < _attributes.count(); ++i)
        if (_attributes[i]->kind() == kind)
            return _attributes[i];
    return nullptr;
}

void KagMaterial::deleteAttrs() {
    _attributes.deleteAll();
    _refresh();
}

// Run-time appearance.

bool KagMaterial::setAlpha(float a) {
    // While opaque is true no override is active and alpha is ignored. A first setAlpha(0) thus
    // counts as a change although alpha already starts at 0; repeating it returns false. The
    // display list keeps the old alpha until compile runs again.
    if (!opaque && a == alpha)
        return false;
    alpha = a;
    opaque = false;
    _refresh();
    return true;
}

bool KagMaterial::clearAlphaOverride() {
    if (opaque)
        return false;
    opaque = true;
    _refresh();
    return true;
}

bool KagMaterial::setBlend(float r, float g, float b, float factor) {
    // With the factor at 0 before and after, a new colour counts as no change and is not stored.
    if (factor == 0.0f && blendFactor == 0.0f)
        return false;
    if (factor == blendFactor && r == blendColor.r && g == blendColor.g && b == blendColor.b)
        return false;
    blendColor = KtFColor(r, g, b);
    blendFactor = factor;
    return true;
}

bool KagMaterial::isTransparent() const {
    // An active override of 1 or more wins over both a transparent texture and an alpha attribute.
    // With an attribute of 0.4, an override of 1 gives false here, and clearing the override gives
    // true again through the attribute test.
    if (!opaque && alpha >= 1.0f)
        return false;
    if (texturing && textureTransparent)
        return true;
    const Ka_MatAttr* a = findAttr(Ka_MatAttr::Alpha);
    if (a && static_cast<const Ka_MatFAttr*>(a)->value < 1.0f)
        return true;
    return !opaque && alpha < 1.0f;
}

// Textures.

void KagMaterial::readTexture(const KaTexture& record, bool enable) {
    _readTexture(record.fileName, record.alphaOverride, record.kind, record.unit, enable);
}

void KagMaterial::readTexture(const KaMDTexture& record, bool enable) {
    _readTexture(record.name, record.alphaOverride, record.type, record.unit, enable);
}

void KagMaterial::_readTexture(const KtStr& file, const KtStr& alphaFile, int kind, int unit,
                               bool enable) {
    KtMessageList& list = KtDefaultMessageList;
    if (file.isNull() || file.length() == 0) {
        list.addWarning("Could not read texture.");
        return;
    }
    // A null alpha name selects the form with one file; any other value is passed on as a second
    // file.
    const KgTextureFiles files = alphaFile.isNull()
                                     ? KgTextureFiles(file.chars())
                                     : KgTextureFiles(file.chars(), alphaFile.chars());
    // Only what this texture adds is judged and demoted; older errors stay as they are.
    const KtMessageMark mark = list.mark();
    KgTexture* texture = KgCreateTexture(files, kind);
    if (!texture || list.errorSince(mark)) {
        // The list runs from the newest message back, so the walk stops at the one that was newest
        // when the mark was taken. Messages added since then become warnings, and a texture that
        // came with an error is dropped even if a pointer was returned.
        for (KtMessage* m = list.first(); m && m != mark.newestAtMark(); m = m->next())
            m->setWarning();
        list.addWarning("Could not read texture.");
        return;
    }
    texture->name = file;
    texture->alphaName = alphaFile;
    // The texture comes from a shared cache and may already be realized for another material; in
    // that case it keeps the unit it has.
    if (!texture->isRealized())
        texture->unit = unit;
    addTexture(texture, enable);
}

void KagMaterial::addTexture(KgTexture* texture, bool enable) {
    textures.append(texture);
    // Both arrays grow together, so an index means the same texture in each. Without enable, the
    // texture enabled before stays enabled.
    enabled.append(false);
    if (!enable)
        return;
    for (int i = 0; i < enabled.count(); ++i)
        enabled[i] = i == enabled.count() - 1;
    textureTransparent = texture->hasTransparency();
    _refresh();
}

void KagMaterial::removeTexture(KgTexture* texture) {
    int at = -1;
    for (int i = 0; i < textures.count() && at < 0; ++i)
        if (textures[i] == texture)
            at = i;
    if (at < 0)
        return;
    const bool wasEnabled = enabled[at];
    removeAt(textures, at);
    removeAt(enabled, at);
    if (wasEnabled && textures.count() > 0) {
        // The neighbour before the removed texture takes over, or the new first one. With C
        // enabled in A, B, C, removing C enables B at index 1; with A enabled, removing A enables
        // B, now at index 0.
        enabled[at > 0 ? at - 1 : 0] = true;
        updateTextureTransparency();
    } else if (wasEnabled) {
        textureTransparent = false;
        _refresh();
    }
}

KgTexture* KagMaterial::enabledTexture() const {
    for (int i = 0; i < enabled.count(); ++i)
        if (enabled[i])
            return textures[i];
    return nullptr;
}

void KagMaterial::updateTextureTransparency() {
    const KgTexture* t = enabledTexture();
    textureTransparent = t && t->hasTransparency();
    _refresh();
}

void KagMaterial::setTextureFrame(int frame) {
    // Does nothing when no texture is enabled.
    if (KgTexture* t = enabledTexture())
        t->setFrame(frame);
}

void KagMaterial::clearTextures() {
    // Drops the pointers without deleting the textures, which belong to the cache.
    textures.resize(0);
    enabled.resize(0);
    textureTransparent = false;
    _refresh();
}

void KagMaterial::_enableLast() {
    // Leaves the transparency flags alone, so both constructors call updateTextureTransparency
    // straight after it.
    for (int i = 0; i < enabled.count(); ++i)
        enabled[i] = i == enabled.count() - 1;
}

// GL.

void KagMaterial::compile() {
    // The old list must go before its number is overwritten, or it could no longer be deleted.
    deleteDisplayList();
    displayList = KagNewDisplayList();
    // GL_COMPILE records the commands without running them, so the material takes effect when
    // apply calls the list. Lighting is switched on inside the list for the same reason.
    glNewList(GLuint(displayList), GL_COMPILE);
    glEnable(GL_LIGHTING);
    // These are GL's own material defaults. Sending them for kinds without an attribute keeps the
    // values of the previously applied material from showing through. Where a kind occurs twice,
    // the later attribute wins in the loop below.
    KtFColor emission(0, 0, 0), ambient(0.2f, 0.2f, 0.2f), diffuse(0.8f, 0.8f, 0.8f),
        specular(0, 0, 0);
    float shininess = 0.0f, alphaValue = 1.0f;
    for (int i = 0; i < _attributes.count(); ++i) {
        const Ka_MatAttr* a = _attributes[i];
        switch (a->kind()) {
        case Ka_MatAttr::Emission:
            emission = rgbOf(a);
            break;
        case Ka_MatAttr::Ambient:
            ambient = rgbOf(a);
            break;
        case Ka_MatAttr::Diffuse:
            diffuse = rgbOf(a);
            break;
        case Ka_MatAttr::Specular:
            specular = rgbOf(a);
            break;
        case Ka_MatAttr::Shininess:
            shininess = static_cast<const Ka_MatFAttr*>(a)->value;
            break;
        case Ka_MatAttr::Alpha:
            alphaValue = static_cast<const Ka_MatFAttr*>(a)->value;
            break;
        default:
            break;
        }
    }
    // GL refuses a shininess outside 0 ... 128 (NaN included).
    if (!(shininess >= 0.0f))
        shininess = 0.0f;
    else if (shininess > 128.0f)
        shininess = 128.0f;
    // The run-time override replaces the attribute's alpha; it is not multiplied with it.
    if (!opaque)
        alphaValue = alpha;
    const KtFColor tinted = KtBlendColors(diffuse, blendColor, blendFactor);
    const float e[4] = {emission.r, emission.g, emission.b, 1.0f};
    const float am[4] = {ambient.r, ambient.g, ambient.b, 1.0f};
    // Alpha goes into the diffuse colour because GL takes the alpha of a lit vertex from there.
    const float d[4] = {tinted.r, tinted.g, tinted.b, alphaValue};
    const float s[4] = {specular.r, specular.g, specular.b, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, e);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, am);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, d);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, s);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
    glEndList();
    // Done after glEndList so that GL commands issued while realizing the texture are not recorded
    // in the list. The unit is set first, so realize already sees unit 0.
    if (KgTexture* t = enabledTexture()) {
        onUnitZero(t);
        if (!t->isRealized())
            t->realize();
    }
}

void KagMaterial::apply() {
    // Needs an earlier compile, since the list holds the colours and the switch that turns
    // lighting on.
    glCallList(GLuint(displayList));
    currentMaterial = this;
    // Unbinding first keeps the previous material's texture from staying bound when this one has
    // none or texturing is off.
    KgUnbindAllTextures();
    if (texturing)
        if (KgTexture* t = enabledTexture())
            t->activate();
}

void KagMaterial::deleteDisplayList() {
    // Zero stands for no list, so a second call does nothing.
    if (displayList != 0)
        KagDeleteDisplayList(displayList);
    displayList = 0;
}

void KagMaterial::release() {
    index = 0;
    deleteAttrs();
    // Without this the current pointer would outlive the object, as the destructor also ends
    // through here.
    if (currentMaterial == this)
        KagReleaseMaterial();
    deleteDisplayList();
}

void KagMaterial::rebindTextures() {
    // Repeats the texture half of apply, without calling the list or changing which material is
    // current.
    KgUnbindAllTextures();
    if (texturing)
        if (KgTexture* t = enabledTexture())
            t->activate();
}

// Writing back.

void KagMaterial::toModelData(KaMDMaterial& record) const {
    // Starting from a fresh record leaves no values of an earlier material behind. The alpha
    // written below is the attribute's; the run-time override and the tint are not saved.
    record = KaMDMaterial();
    record.name = name;
    for (int i = 0; i < _attributes.count(); ++i) {
        const Ka_MatAttr* a = _attributes[i];
        switch (a->kind()) {
        case Ka_MatAttr::Emission:
            setColor(record.emission, record.emissionUnset, rgbOf(a));
            break;
        case Ka_MatAttr::Ambient:
            setColor(record.ambient, record.ambientUnset, rgbOf(a));
            break;
        case Ka_MatAttr::Diffuse:
            setColor(record.diffuse, record.diffuseUnset, rgbOf(a));
            break;
        case Ka_MatAttr::Specular:
            setColor(record.specular, record.specularUnset, rgbOf(a));
            break;
        case Ka_MatAttr::Shininess:
            record.shininess = static_cast<const Ka_MatFAttr*>(a)->value;
            record.shininessUnset = false;
            break;
        case Ka_MatAttr::Alpha:
            record.alpha = static_cast<const Ka_MatFAttr*>(a)->value;
            record.alphaUnset = false;
            break;
        default:
            break;
        }
    }
    // Which texture is enabled is not recorded, so a material built from this record enables the
    // last one that loads.
    for (int i = 0; i < textures.count(); ++i) {
        KaMDTexture entry;
        entry.name = textures[i]->name;
        entry.alphaOverride = textures[i]->alphaName;
        entry.type = textures[i]->kind();
        entry.unit = textures[i]->unit;
        record.textures.append(entry);
    }
}

void KagMaterial::toModelMaterial(KaMaterial& material) const {
    material.id = index;
    material.name = name;
    // The target may already hold attributes and textures, so both lists are emptied before they
    // are filled, or the old entries would remain.
    material.clearAttributes();
    for (int i = 0; i < _attributes.count(); ++i)
        material.addAttr(*_attributes[i]);
    material.textures.resize(0);
    for (int i = 0; i < textures.count(); ++i) {
        KaTexture entry;
        entry.kind = textures[i]->kind();
        entry.unit = textures[i]->unit;
        entry.fileName = textures[i]->name;
        material.textures.append(entry);
    }
    material.transparent = transparent;
}

// Plain colours.

void KagReleaseMaterial() {
    // With no current material GL is left untouched, so lighting switched on elsewhere stays on.
    if (!currentMaterial)
        return;
    KgUnbindAllTextures();
    currentMaterial = nullptr;
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
}

void KagSetColor(uint32_t packed, int alphaByte) {
    // Must come first: while lighting is on, GL normally takes a vertex's colour from the material
    // and lights and ignores the plain colour.
    KagReleaseMaterial();
    KgColor(packed, alphaByte);
}

void KagSetColorF(float r, float g, float b, float alpha) {
    // Adding 0.5 rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 1 gives 255. Alpha
    // is not clamped, so it should lie between 0 and 1.
    KagSetColor(uint32_t(KtPackRGB(r, g, b)), int(alpha * 255.0f + 0.5f));
}

KagMaterial* KagNewColourMaterial(float r, float g, float b) {
    auto* m = new KagMaterial();
    KaMatDiffuseAttr* d = m->addDiffuse();
    d->r = r;
    d->g = g;
    d->b = b;
    // The material has no display list yet, so the caller must compile it before apply.
    return m;
}

KagMaterial* KagMakeContrastMaterial(const KagMaterial& source, const KtStr& name, int index) {
    KaMDMaterial record;
    // Copying by way of the record carries the attributes and texture names but not the override
    // or tint; the textures are read again through the cache.
    source.toModelData(record);
    record.name = name;
    // An ambient of 0.2, 0.5, 0.7 becomes 1, 0, 0. An unset ambient stays unset.
    if (!record.ambientUnset)
        for (float& c : record.ambient)
            c = c < 0.5f ? 1.0f : 0.0f;
    return new KagMaterial(record, index);
}
