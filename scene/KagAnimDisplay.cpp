// Display options of an animation and its body records, bone colours, the alpha override and the
// GL display lists of every material the animation uses.
#include <algorithm>

#include "math/KtColor.h"
#include "model/KaMatAttr.h"
#include "scene/KagAnim.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"

namespace {

KagMaterial* gCurrentBodyMaterial = nullptr;
KagMaterial* gSelectedBodyMaterial = nullptr;

// The palette colours as red, green, blue bytes.
const unsigned char kPaletteColours[8][3] = {{0, 66, 159},   {86, 108, 127}, {172, 190, 74},
                                             {206, 121, 73}, {112, 71, 190}, {143, 114, 160},
                                             {79, 230, 250}, {74, 178, 98}};

// A displayList below 1 counts as not compiled, so a material that already has its list is left
// alone however many records share it. releaseIfCompiled uses the opposite test.
void compileIfNeeded(KagMaterial* m) {
    if (m && m->displayList < 1)
        m->compile();
}

void releaseIfCompiled(KagMaterial* m) {
    if (m && m->displayList >= 1)
        m->deleteDisplayList();
}

} // namespace

// The animations of the process share these two. Only the pointers are stored and the previous
// materials are not deleted, so the caller has to replace them here before deleting one. Null is
// accepted, as the code that uses them skips it.
void KagSetHighlightMaterials(KagMaterial* currentBody, KagMaterial* selectedBody) {
    gCurrentBodyMaterial = currentBody;
    gSelectedBodyMaterial = selectedBody;
}

KagMaterial* KagCurrentBodyHighlightMaterial() { return gCurrentBodyMaterial; }
KagMaterial* KagSelectedBodyHighlightMaterial() { return gSelectedBodyMaterial; }

// Bone colours.

KagAnim::BoneColorParams::BoneColorParams() {
    single.addDiffuse();
}

KagAnim::BoneColorParams::~BoneColorParams() {
    // The palette entries are owned here and deleted with it; single is a plain member and goes by
    // itself.
    materials.deleteAll();
}

void KagAnim::BoneColorParams::buildPalette() {
    // Entries are only ever this palette's own materials: they go before new ones take the slots.
    materials.deleteAll();
    // One slot per row of kPaletteColours. The bytes become fractions, so 0, 66, 159 turns into 0,
    // about 0.259 and about 0.624.
    materials.resize(8);
    for (int i = 0; i < 8; ++i) {
        materials[i] = KagNewColourMaterial(kPaletteColours[i][0] / 255.0f,
                                            kPaletteColours[i][1] / 255.0f,
                                            kPaletteColours[i][2] / 255.0f);
    }
}

void KagAnim::BoneColorParams::setBoneColour(int packed) {
    colour = packed;
    float r, g, b;
    KtUnpackRGB(packed, r, g, b);
    single.setAttr(KaMatDiffuseAttr(r, g, b));
}

bool KagAnim::BoneColorParams::tint(const KtFColor& c, float weight) {
    bool changed = false;
    // Goes through every entry even after one has changed, so that the whole palette gets the same
    // tint; the result tells whether display lists may be out of date.
    for (int i = 0; i < materials.count(); ++i)
        if (materials[i] && materials[i]->setBlend(c.r, c.g, c.b, weight))
            changed = true;
    return changed;
}

bool KagAnim::BoneColorParams::compiled() const {
    for (int i = 0; i < materials.count(); ++i)
        if (materials[i] && materials[i]->displayList >= 1)
            return true;
    return false;
}

void KagAnim::BoneColorParams::compile() {
    for (int i = 0; i < materials.count(); ++i)
        if (materials[i])
            materials[i]->compile();
    single.compile();
}

void KagAnim::BoneColorParams::release() {
    for (int i = 0; i < materials.count(); ++i)
        releaseIfCompiled(materials[i]);
    releaseIfCompiled(&single);
}

void KagAnim::ensureBonePalette() {
    if (!boneColors->hasFullPalette()) {
        boneColors->buildPalette();
        boneMaterialsDirty = true;
    }
}

bool KagAnim::updateBoneTint() {
    KtFColor c(0, 0, 0);
    float weight = 0.0f;
    // The single colour wins over the animation's material. With neither, the palette gets black
    // at weight 0, the same values clearBoneTint uses. A material without a diffuse attribute
    // tints with white.
    if (boneColors->useSingleColour) {
        KtUnpackRGB(boneColors->colour, c.r, c.g, c.b);
        weight = displayOptions.tintWeight;
    } else if (displayOptions.material) {
        c = KtFColor(1, 1, 1);
        if (const Ka_MatAttr* d = displayOptions.material->findAttr(Ka_MatAttr::Diffuse))
            c = static_cast<const KtFColor&>(*static_cast<const Ka_MatRGBAttr*>(d));
        weight = displayOptions.tintWeight;
    }
    bool dirty = boneColors->tint(c, weight);
    const KtDArray<KagMaterial*>& p = boneColors->materials;
    // An entry without a display list makes the result true even when its tint did not change,
    // since it still has to be compiled.
    for (int i = 0; i < p.count(); ++i)
        if (p[i] && p[i]->displayList < 1)
            dirty = true;
    return dirty;
}

void KagAnim::setBoneColour(int packed) {
    boneColors->setBoneColour(packed);
    updateBoneTint();
    // Set whatever updateBoneTint returned, because single has changed too and that result covers
    // only the palette entries.
    boneMaterialsDirty = true;
}

void KagAnim::setBoneSingleColour(bool on) {
    boneColors->useSingleColour = on;
    updateBoneTint();
    boneMaterialsDirty = true;
}

void KagAnim::tintBonePalette(const KtFColor& colour, float weight) {
    boneMaterialsDirty = boneColors->tint(colour, weight);
}

void KagAnim::clearBoneTint() { boneMaterialsDirty = boneColors->tint(KtFColor(0, 0, 0), 0.0f); }

// Display flags: each setter below applies the value here and, with recursive, down the tree.

#define KAG_ANIM_TREE_SETTER(Function, Type, Statement)                                            \
    void KagAnim::Function(Type value, bool recursive) {                                           \
        Statement;                                                                                 \
        if (recursive)                                                                             \
            for (KagAnim* s : subAnimations)                                                       \
                s->Function(value, true);                                                          \
    }

// Each line becomes one method that assigns here first and then passes the same value down.
// setDisplayOptions overwrites the whole struct, material pointer included, so values set earlier
// by the setters of single options are replaced.
KAG_ANIM_TREE_SETTER(setDrawStyle, int, displayOptions.style = value)
KAG_ANIM_TREE_SETTER(setWireframe, bool, displayOptions.wireframe = value)
KAG_ANIM_TREE_SETTER(setDynamicNormals, bool, displayOptions.dynamicNormals = value)
KAG_ANIM_TREE_SETTER(setBackfaceRemoval, bool, displayOptions.backfaceRemoval = value)
KAG_ANIM_TREE_SETTER(setViewCulling, bool, displayOptions.viewCulling = value)
KAG_ANIM_TREE_SETTER(setXRay, bool, displayOptions.xRay = value)
KAG_ANIM_TREE_SETTER(setSkinShown, bool, skinShown = value)
KAG_ANIM_TREE_SETTER(setBonesShown, bool, bonesShown = value)
KAG_ANIM_TREE_SETTER(setFlatShading, int, flatShading = value)
KAG_ANIM_TREE_SETTER(setTwoSidedLighting, bool, twoSidedLighting = value)
KAG_ANIM_TREE_SETTER(setDisplayOptions, const KagDisplayOptions&, displayOptions = value)
#undef KAG_ANIM_TREE_SETTER

void KagAnim::setFlexiblePolygons(bool on, bool recursive) {
    displayOptions.flexiblePolygons = on;
    // Switched off, the bodies show their unflexed geometry at once.
    if (!on && model)
        for (int i = 0; i < model->bodies.count(); ++i)
            if (model->bodies[i])
                model->bodies[i]->resetAllEffectVertices();
    if (recursive)
        for (KagAnim* s : subAnimations)
            s->setFlexiblePolygons(on, true);
}

void KagAnim::setBodyAxesLabelled(bool on) {
    axesLabelled = on;
    for (KagAnim* s : subAnimations)
        s->setBodyAxesLabelled(on);
}

void KagAnim::setGhostAxesShown(bool on) {
    ghostedAxesShown = on;
    for (KagAnim* s : subAnimations)
        s->setGhostAxesShown(on);
}

void KagAnim::setBodyAxesSize(float percent) {
    bodyAxesSize = percent;
    for (KagAnim* s : subAnimations)
        s->setBodyAxesSize(percent);
}

void KagAnim::setAllBodyAxesShown(bool on) {
    for (int i = 0; i < bodyRecords.count(); ++i)
        if (bodyRecords[i].bodyId != 0)
            bodyRecords[i].axesShown = on;
    for (KagAnim* s : subAnimations)
        s->setAllBodyAxesShown(on);
}

void KagAnim::setBodyDisplayOptions(int bodyId, const KagDisplayOptions& options,
                                    bool recursive) {
    KagAnimBodyData_t* r = bodyRecord(bodyId);
    // A body without a record ends the walk for its whole branch, as the children are reached only
    // through the code below. They come from the model, so without one the change stays with this
    // record.
    if (!r)
        return;
    r->displayOptions = options;
    if (!recursive || !model)
        return;
    const KagBody* body = model->body(bodyId);
    if (!body)
        return;
    for (int i = 0; i < body->children.count(); ++i)
        if (body->children[i])
            setBodyDisplayOptions(body->children[i]->id(), options, true);
}

// Hands out the record's own options, so writes take effect without a setter. The pointer is good
// only as long as the record stays where it is.
KagDisplayOptions* KagAnim::bodyDisplayOptions(int bodyId) {
    KagAnimBodyData_t* r = bodyRecord(bodyId);
    return r ? &r->displayOptions : nullptr;
}

void KagAnim::clearBodyDisplayOverrides(bool recursive) {
    for (int i = 0; i < bodyRecords.count(); ++i) {
        KagDisplayOptions& o = bodyRecords[i].displayOptions;
        // The other stored values stay in the record. With flagsSet false, castsShadow for
        // instance goes back to the animation's options.
        o.styleSet = false;
        o.flagsSet = false;
        o.useMaterial = true;
    }
    if (recursive)
        for (KagAnim* s : subAnimations)
            s->clearBodyDisplayOverrides(true);
}

void KagAnim::setMaterial(KagMaterial* material, bool recursive) {
    // Read before the pointer is overwritten: bodies may still carry an override material from the
    // old choice, and overrides are cleared only if there was one.
    const bool hadMaterial = displayOptions.material != nullptr;
    displayOptions.material = material;
    if (model) {
        if (hadMaterial)
            for (int i = 0; i < model->bodies.count(); ++i)
                if (model->bodies[i])
                    model->bodies[i]->clearOverrideMaterial(false);
        boneMaterialsDirty = updateBoneTint();
    }
    if (recursive)
        for (KagAnim* s : subAnimations)
            s->setMaterial(material, true);
}

bool KagAnim::castsShadow(int bodyId) const {
    const KagAnimBodyData_t* r = bodyRecord(bodyId);
    if (depthOnly || !r || r->ghosted)
        return false;
    // The options are chosen as a whole, not merged: a record with flagsSet true and castsShadow
    // false casts none even if the animation's options say true. Wireframe is read from the same
    // set.
    const KagDisplayOptions& o = r->displayOptions.flagsSet ? r->displayOptions : displayOptions;
    return o.castsShadow && !o.wireframe;
}

// Call it before a material is deleted: it takes the pointer out of the records, the options, the
// body overrides and the two alpha containers. _recompileMarkedMaterials dereferences what is in
// _recompile, and a leftover key in _savedAlpha could match a new material at the same address.
// The highlight materials and the bone palette are not touched here.
void KagAnim::forgetMaterial(KagMaterial* material, bool recursive) {
    for (int i = 0; i < bodyRecords.count(); ++i)
        if (bodyRecords[i].displayOptions.material == material)
            bodyRecords[i].displayOptions.material = nullptr;
    if (displayOptions.material == material)
        displayOptions.material = nullptr;
    if (model)
        for (int i = 0; i < model->bodies.count(); ++i)
            if (model->bodies[i] && model->bodies[i]->overrideMaterial == material)
                model->bodies[i]->clearOverrideMaterial(false);
    _savedAlpha.erase(material);
    _recompile.erase(material);
    if (recursive)
        for (KagAnim* s : subAnimations)
            s->forgetMaterial(material, true);
}

// Alpha override.

void KagAnim::_alphaMaterials(std::vector<KagMaterial*>& out, bool removing) const {
    out.clear();
    if (model) {
        // A compiled display list holds its alpha: those materials are made again at the next
        // draw, where the GL context is current.
        for (int i = 0; i < model->materials.count(); ++i)
            if (model->materials[i])
                out.push_back(model->materials[i]);
        // Override materials of bodies are gathered only for removal. _removeAlphaHere skips those
        // without a saved entry, so listing more than was changed alters nothing.
        if (removing)
            for (int i = 0; i < model->bodies.count(); ++i)
                if (model->bodies[i] && model->bodies[i]->overrideMaterial)
                    out.push_back(model->bodies[i]->overrideMaterial);
    }
    out.push_back(gCurrentBodyMaterial);
    out.push_back(gSelectedBodyMaterial);
    out.push_back(displayOptions.material);
    for (int i = 0; i < bodyRecords.count(); ++i)
        out.push_back(bodyRecords[i].displayOptions.material);
    for (int i = 0; i < boneColors->materials.count(); ++i)
        out.push_back(boneColors->materials[i]);
    out.push_back(&boneColors->single);
    // Each material once, whichever way it is reached.
    out.erase(std::remove(out.begin(), out.end(), nullptr), out.end());
    // unique drops only neighbouring duplicates, so the pointers are sorted first. With the nulls
    // gone, callers can use each entry unchecked.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

bool KagAnim::_applyAlphaHere(float alpha) {
    std::vector<KagMaterial*> targets;
    _alphaMaterials(targets, false);
    bool changed = false;
    for (KagMaterial* m : targets) {
        // insert leaves an existing entry alone, so the state saved first survives later
        // overrides: an opaque material set to 0.5 and then to 0.3 is still saved as opaque.
        _savedAlpha.insert({m, SavedAlpha{m->opaque, m->alpha}});
        if (m->setAlpha(alpha)) {
            changed = true;
            // The material is only marked here, without a GL call. One that has no list needs no
            // mark, as there is nothing compiled with the old alpha.
            if (m->displayList >= 1)
                _recompile.insert(m);
        }
    }
    if (changed && model)
        model->refreshTranslucency();
    return changed;
}

bool KagAnim::_removeAlphaHere() {
    std::vector<KagMaterial*> targets;
    _alphaMaterials(targets, true);
    bool changed = false;
    for (KagMaterial* m : targets) {
        // A material the override never reached keeps whatever opacity is its own.
        auto saved = _savedAlpha.find(m);
        if (saved == _savedAlpha.end())
            continue;
        // The material gets back the opacity and alpha it had before the override.
        const SavedAlpha s = saved->second;
        // Alpha counts as a difference only if the saved state is not opaque: going from opaque
        // with alpha 0.4 to opaque with 1.0 is no change, and the list stays.
        if (m->opaque != s.opaque || (!s.opaque && m->alpha != s.alpha)) {
            changed = true;
            if (m->displayList >= 1)
                _recompile.insert(m);
        }
        m->opaque = s.opaque;
        m->alpha = s.alpha;
        // The fields are written directly, without setAlpha, so the derived flag has to be worked
        // out again once both have their values.
        m->transparent = m->isTransparent();
    }
    // With the saved states gone, a second removal changes nothing and the next override saves
    // afresh.
    _savedAlpha.clear();
    if (changed && model)
        model->refreshTranslucency();
    return changed;
}

// Stores the value and applies it at once. setAlphaValue only stores it and applyAlpha only
// applies it; reapplyAlpha brings the materials in line with what is stored.
void KagAnim::setAlphaOverride(bool flag, bool recursive, float alpha) {
    _alphaOverride = alpha;
    _applyAlphaHere(alpha);
    if (recursive)
        for (KagAnim* s : subAnimations)
            s->setAlphaOverride(flag, true, alpha);
}

void KagAnim::clearAlphaOverride(bool flag, bool recursive) {
    _removeAlphaHere();
    _alphaOverride = -1.0f;
    if (recursive)
        for (KagAnim* s : subAnimations)
            s->clearAlphaOverride(flag, true);
}

void KagAnim::setAlphaValue(bool flag, bool recursive, float alpha) {
    _alphaOverride = alpha;
    if (recursive)
        for (KagAnim* s : subAnimations)
            s->setAlphaValue(flag, true, alpha);
}

bool KagAnim::applyAlpha(bool flag, bool recursive, float alpha) {
    bool changed = _applyAlphaHere(alpha);
    if (recursive)
        for (KagAnim* s : subAnimations)
            if (s->applyAlpha(flag, true, alpha))
                changed = true;
    return changed;
}

bool KagAnim::removeAlpha(bool flag, bool recursive) {
    bool changed = _removeAlphaHere();
    _alphaOverride = -1.0f;
    if (recursive)
        for (KagAnim* s : subAnimations)
            if (s->removeAlpha(flag, true))
                changed = true;
    return changed;
}

bool KagAnim::reapplyAlpha(bool flag, bool recursive) {
    // Decided per animation, so one tree can hold nodes with an override and nodes without: the
    // first kind gets its stored alpha, the second its saved state back.
    bool changed = hasAlphaOverride() ? _applyAlphaHere(_alphaOverride) : _removeAlphaHere();
    if (recursive)
        for (KagAnim* s : subAnimations)
            if (s->reapplyAlpha(flag, true))
                changed = true;
    return changed;
}

// GL resources.

void KagAnim::compileOwnMaterial() { compileIfNeeded(displayOptions.material); }

void KagAnim::_recompileMarkedMaterials() {
    // A marked material may have lost its list since, for example through releaseGLResources,
    // which leaves the marks. Then there is nothing to rebuild and the mark is simply dropped.
    for (KagMaterial* m : _recompile)
        if (m->displayList >= 1) {
            m->deleteDisplayList();
            m->compile();
        }
    _recompile.clear();
}

void KagAnim::createGLResources(bool recursive) {
    if (model)
        model->compileMaterials();
    compileIfNeeded(gCurrentBodyMaterial);
    compileIfNeeded(gSelectedBodyMaterial);
    compileIfNeeded(displayOptions.material);
    for (int i = 0; i < bodyRecords.count(); ++i)
        compileIfNeeded(bodyRecords[i].displayOptions.material);
    compileBoneMaterials();
    if (recursive)
        for (KagAnim* s : subAnimations)
            s->createGLResources(true);
}

// Frees the lists but keeps the materials, so createGLResources can build them again. Both need
// the GL context of the lists to be current.
void KagAnim::releaseGLResources(bool recursive) {
    if (model)
        model->releaseDisplayLists();
    releaseIfCompiled(gCurrentBodyMaterial);
    releaseIfCompiled(gSelectedBodyMaterial);
    releaseIfCompiled(displayOptions.material);
    for (int i = 0; i < bodyRecords.count(); ++i)
        releaseIfCompiled(bodyRecords[i].displayOptions.material);
    releaseBoneMaterials();
    if (recursive)
        for (KagAnim* s : subAnimations)
            s->releaseGLResources(true);
}

bool KagAnim::hasTranslucentMaterial(bool recursive) {
    if (model && model->hasTranslucentMaterial())
        return true;
    const KagMaterial* own[3] = {gCurrentBodyMaterial, gSelectedBodyMaterial,
                                 displayOptions.material};
    // The two highlight materials count whether or not a body is selected, so a translucent
    // highlight makes the answer true for every animation.
    for (const KagMaterial* m : own)
        if (m && !m->opaque)
            return true;
    if (recursive)
        for (KagAnim* s : subAnimations)
            if (s->hasTranslucentMaterial(true))
                return true;
    return false;
}
