// Light attributes, lighting models and lights.
#include "model/KaLight.h"

// Packs light attributes into float arrays and manages the attribute lists of lights and lighting
// models. Each list owns heap copies: addAttr filters by kind, newAttrLike clones the argument,
// and the caller keeps its own object. Copying and assigning run through the same cloning with a
// filter for the class, and the destructors free the list. Lookups return the first attribute of a
// kind, as a pointer that the light or model still owns. The pack methods write a type code
// followed by the values and return the position after the last float, so calls can be chained.
float* Ka_LightRGBAttr::pack(float* out) const {
    out[0] = float(typeCode());
    out[1] = r;
    out[2] = g;
    out[3] = b;
    return out + 4;
}

// Needs room for four floats at out. The length of the buffer is not checked.
float* Ka_LightVectorAttr::pack(float* out) const {
    out[0] = float(typeCode());
    out[1] = x;
    out[2] = y;
    out[3] = z;
    return out + 4;
}

// One float longer than a vector attribute, because w travels with the coordinates; a buffer sized
// for four would be overrun.
float* KaLightPosAttr::pack(float* out) const {
    out[0] = float(typeCode());
    out[1] = x;
    out[2] = y;
    out[3] = z;
    out[4] = w;
    return out + 5;
}

// Takes only two floats, so a reader of the packed array must use the type code to know how far to
// advance.
float* KaLightLocalViewerAttr::pack(float* out) const {
    out[0] = float(typeCode());
    out[1] = value;
    return out + 2;
}

float* KaLightAttenuationAttr::pack(float* out) const {
    out[0] = float(typeCode());
    out[1] = constant;
    out[2] = linear;
    return out + 3;
}

float* KaLightSpotLightAttr::pack(float* out) const {
    out[0] = float(typeCode());
    out[1] = exponent;
    out[2] = cutoff;
    return out + 3;
}

namespace {

// A new attribute of the class a's kind names, with a's values; null for an unknown kind or
// when a does not hold the values of its kind.
Ka_LightAttr* newAttrLike(const Ka_LightAttr& a) {
    switch (a.kind()) {
    case Ka_LightAttr::Diffuse:
    case Ka_LightAttr::Ambient:
    case Ka_LightAttr::Specular: {
        // The kind alone is not trusted: the cast is checked at run time, and an object that
        // reports a colour kind without holding a colour gives null instead of a bad read.
        const KtFColor* c = dynamic_cast<const KtFColor*>(&a);
        if (!c)
            return nullptr;
        if (a.kind() == Ka_LightAttr::Diffuse)
            return new KaLightDiffuseAttr(c->r, c->g, c->b);
        if (a.kind() == Ka_LightAttr::Ambient)
            return new KaLightAmbientAttr(c->r, c->g, c->b);
        return new KaLightSpecularAttr(c->r, c->g, c->b);
    }
    case Ka_LightAttr::Position: {
        const KtHomogenCoord* p = dynamic_cast<const KtHomogenCoord*>(&a);
        return p ? new KaLightPosAttr(p->x, p->y, p->z, p->w) : nullptr;
    }
    case Ka_LightAttr::LocalViewer: {
        const KaLightLocalViewerAttr* v = dynamic_cast<const KaLightLocalViewerAttr*>(&a);
        return v ? new KaLightLocalViewerAttr(v->value) : nullptr;
    }
    case Ka_LightAttr::Attenuation: {
        const KaLightAttenuationAttr* t = dynamic_cast<const KaLightAttenuationAttr*>(&a);
        // All three terms are passed on, so a copied attribute keeps its quadratic part.
        return t ? new KaLightAttenuationAttr(t->constant, t->linear, t->quadratic) : nullptr;
    }
    case Ka_LightAttr::SpotDirection: {
        const KtPoint* d = dynamic_cast<const KtPoint*>(&a);
        return d ? new KaLightSpotDirectionAttr(d->x, d->y, d->z) : nullptr;
    }
    case Ka_LightAttr::SpotLight: {
        const KaLightSpotLightAttr* s = dynamic_cast<const KaLightSpotLightAttr*>(&a);
        return s ? new KaLightSpotLightAttr(s->exponent, s->cutoff) : nullptr;
    }
    default:
        return nullptr;
    }
}

// Used both when adding and when copying, so a copy of a light keeps each kind that addAttr let
// in.
bool lightAccepts(int kind) {
    return kind >= 0 && kind <= 7 && kind != Ka_LightAttr::LocalViewer;
}
bool modelAccepts(int kind) {
    return kind >= 0 && kind <= 7;
}
// Narrower than modelAccepts: a diffuse attribute can be added to a model, but it is not carried
// into a copy of that model.
bool modelCopies(int kind) {
    return kind == Ka_LightAttr::Ambient || kind == Ka_LightAttr::LocalViewer ||
           kind == Ka_LightAttr::Attenuation;
}

void deleteAttributes(KtList<Ka_LightAttr*>& list) {
    while (list.count() != 0) {
        // The node's data is a heap slot holding the attribute pointer, so the attribute and the
        // slot are freed separately.
        Ka_LightAttr** slot = static_cast<Ka_LightAttr**>(list.removeNode(list.lastNode()));
        delete *slot;
        delete slot;
    }
}

// Appends to `to` copies of the attributes of `from` whose kind passes the filter.
void copyAttributes(KtList<Ka_LightAttr*>& to, const KtList<Ka_LightAttr*>& from,
                    bool (*keep)(int)) {
    // Walks the source from front to back and appends, so the order is kept. This matters because
    // lookups return the first match. Attributes that cannot be cloned are left out.
    KtDLListReadCursor cursor(from);
    for (; !cursor.atEnd(); cursor.next()) {
        const Ka_LightAttr* a = *static_cast<Ka_LightAttr* const*>(cursor.data());
        if (keep(a->kind()))
            if (Ka_LightAttr* copy = newAttrLike(*a))
                to.append(copy);
    }
}

// Replaces the attributes of `to` by copies of those of `from` that pass the filter. The
// copies are made before anything is deleted, so `from` may be `to`.
void replaceAttributes(KtList<Ka_LightAttr*>& to, const KtList<Ka_LightAttr*>& from,
                       bool (*keep)(int)) {
    KtList<Ka_LightAttr*> copies;
    copyAttributes(copies, from, keep);
    // The old attributes are freed only now, so pointers obtained earlier from this list become
    // invalid on assignment.
    deleteAttributes(to);
    KtDLListReadCursor cursor(copies);
    for (; !cursor.atEnd(); cursor.next())
        to.append(*static_cast<Ka_LightAttr* const*>(cursor.data()));
    copies.clear(); // the pointer copies only: the attributes now belong to `to`
}

Ka_LightAttr* attrAtIndex(const KtList<Ka_LightAttr*>& list, int index) {
    Kt_DLListNode* node = list.nodeAt(index);
    // Two steps of indirection: the node points to the slot, and the slot holds the attribute
    // pointer. No node at the index gives null.
    return node ? *static_cast<Ka_LightAttr**>(node->data) : nullptr;
}

// Adding does not look for duplicates, so a second attribute of the same kind stays in the list
// but is hidden behind the first.
Ka_LightAttr* firstOfKind(const KtList<Ka_LightAttr*>& list, int kind) {
    KtDLListReadCursor cursor(list);
    for (; !cursor.atEnd(); cursor.next()) {
        Ka_LightAttr* a = *static_cast<Ka_LightAttr* const*>(cursor.data());
        if (a->kind() == kind)
            return a;
    }
    return nullptr;
}

} // namespace

KaLightingModel::KaLightingModel(const KaLightingModel& other) : id(other.id), on(other.on) {
    copyAttributes(_attributes, other._attributes, modelCopies);
}

KaLightingModel& KaLightingModel::operator=(const KaLightingModel& other) {
    // The self test matters here: without it, assigning a model to itself would drop the
    // attributes that modelCopies filters out.
    if (this != &other) {
        replaceAttributes(_attributes, other._attributes, modelCopies);
        id = other.id;
        on = other.on;
    }
    return *this;
}

KaLightingModel::~KaLightingModel() {
    deleteAttributes(_attributes);
}

// A kind out of range or an attribute that cannot be cloned is ignored without a message.
void KaLightingModel::addAttr(const Ka_LightAttr& a) {
    if (modelAccepts(a.kind()))
        if (Ka_LightAttr* copy = newAttrLike(a))
            _attributes.append(copy);
}

// Null when the model has no ambient attribute. The pointer is valid until the model is cleared,
// assigned to or destroyed.
KaLightAmbientAttr* KaLightingModel::ambientAttr() const {
    return dynamic_cast<KaLightAmbientAttr*>(firstOfKind(_attributes, Ka_LightAttr::Ambient));
}

void KaLightingModel::clear() {
    id = 0;
    on = false;
    deleteAttributes(_attributes);
}

Ka_LightAttr* KaLightingModel::attrAt(int index) const {
    return attrAtIndex(_attributes, index);
}

KaLight::KaLight(const KaLight& other)
    : id(other.id), on(other.on), shadow(other.shadow), showsVolumes(other.showsVolumes),
      eyeFixed(other.eyeFixed) {
    // The attributes are cloned, so the two lights can be changed or destroyed independently. The
    // id is copied too, so it is not unique among copies.
    copyAttributes(_attributes, other._attributes, lightAccepts);
}

KaLight& KaLight::operator=(const KaLight& other) {
    if (this != &other) {
        replaceAttributes(_attributes, other._attributes, lightAccepts);
        id = other.id;
        on = other.on;
        shadow = other.shadow;
        showsVolumes = other.showsVolumes;
        eyeFixed = other.eyeFixed;
    }
    return *this;
}

KaLight::~KaLight() {
    deleteAttributes(_attributes);
}

void KaLight::addAttr(const Ka_LightAttr& a) {
    if (lightAccepts(a.kind()))
        if (Ka_LightAttr* copy = newAttrLike(a))
            _attributes.append(copy);
}

Ka_LightAttr* KaLight::findAttr(int kind) const {
    return firstOfKind(_attributes, kind);
}

KaLightPosAttr* KaLight::positionAttr() const {
    // dynamic_cast passes null through, so a missing attribute gives null here and in the similar
    // getters below.
    return dynamic_cast<KaLightPosAttr*>(findAttr(Ka_LightAttr::Position));
}
KaLightSpotDirectionAttr* KaLight::spotDirectionAttr() const {
    return dynamic_cast<KaLightSpotDirectionAttr*>(findAttr(Ka_LightAttr::SpotDirection));
}
KaLightSpotLightAttr* KaLight::spotLightAttr() const {
    return dynamic_cast<KaLightSpotLightAttr*>(findAttr(Ka_LightAttr::SpotLight));
}
KaLightDiffuseAttr* KaLight::diffuseAttr() const {
    return dynamic_cast<KaLightDiffuseAttr*>(findAttr(Ka_LightAttr::Diffuse));
}
KaLightSpecularAttr* KaLight::specularAttr() const {
    return dynamic_cast<KaLightSpecularAttr*>(findAttr(Ka_LightAttr::Specular));
}
KaLightAttenuationAttr* KaLight::attenuationAttr() const {
    return dynamic_cast<KaLightAttenuationAttr*>(findAttr(Ka_LightAttr::Attenuation));
}

void KaLight::clear() {
    id = 0;
    on = false;
    shadow = false;
    showsVolumes = false;
    eyeFixed = false;
    deleteAttributes(_attributes);
}

Ka_LightAttr* KaLight::attrAt(int index) const {
    return attrAtIndex(_attributes, index);
}

// Like the other make methods, this appends and does not reset. On a light that already has a
// diffuse attribute the older one would still be found first, so call clear() before reusing a
// light.
void KaLight::makeAmbientLight() {
    addAttr(KaLightAmbientAttr(1, 1, 1));
    addAttr(KaLightDiffuseAttr(0, 0, 0));
    addAttr(KaLightSpecularAttr(0, 0, 0));
}

void KaLight::makeSpotLight() {
    // The light sits at (0, 0, 1) and points along (0, 0, -1), which is towards the origin. The
    // spot attribute takes the exponent first, so this is exponent 0 and cutoff 20.
    addAttr(KaLightPosAttr(0, 0, 1, 1));
    addAttr(KaLightSpotDirectionAttr(0, 0, -1));
    addAttr(KaLightSpotLightAttr(0, 20));
    addAttr(KaLightAmbientAttr(0, 0, 0));
    addAttr(KaLightDiffuseAttr(1, 1, 1));
    addAttr(KaLightSpecularAttr(0, 0, 0));
    // Constant 1 with linear and quadratic 0 means no falloff with distance.
    addAttr(KaLightAttenuationAttr(1, 0, 0));
}

void KaLight::makeDirectionalLight() {
    addAttr(KaLightAmbientAttr(0, 0, 0));
    addAttr(KaLightDiffuseAttr(1, 1, 1));
    addAttr(KaLightSpecularAttr(1, 1, 1));
    addAttr(KaLightAttenuationAttr(1, 0, 0));
    // With w = 0 the homogeneous coordinate is a direction and not a place, unlike the w = 1 used
    // for spot and point lights.
    addAttr(KaLightPosAttr(0, 0, 1, 0));
}

// The same values as makeSpotLight without the spot direction and the spot attribute, so
// spotDirectionAttr() and spotLightAttr() return null on a light that started empty.
void KaLight::makePointLight() {
    addAttr(KaLightPosAttr(0, 0, 1, 1));
    addAttr(KaLightAmbientAttr(0, 0, 0));
    addAttr(KaLightDiffuseAttr(1, 1, 1));
    addAttr(KaLightSpecularAttr(0, 0, 0));
    addAttr(KaLightAttenuationAttr(1, 0, 0));
}
