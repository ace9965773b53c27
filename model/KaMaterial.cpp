// Material attributes, materials and the search for an equivalent material.
#include "model/KaMaterial.h"

// Packs, copies, compares and frees the attributes that a material owns, and searches a list for
// an equal material. The attribute list stores pointers, so a node's data is the address of a
// stored pointer and is read through a double dereference. Copies of attributes are built by
// newAttrLike, which picks the class from the kind, then appended in source order;
// deleteAttributes is the counterpart that frees them. Comparison walks two lists side by side, so
// the same attributes in a different order count as different.
float* Ka_MatRGBAttr::pack(float* out) const {
    // A colour takes four floats: a diffuse attribute becomes 3, r, g, b.
    out[0] = float(typeCode());
    out[1] = r;
    out[2] = g;
    out[3] = b;
    return out + 4;
}

// The cast accepts any colour attribute, not just one of the same kind, so a diffuse attribute can
// take an ambient one's colour and remain diffuse.
void Ka_MatRGBAttr::assign(const Ka_MatAttr& other) {
    if (const Ka_MatRGBAttr* c = dynamic_cast<const Ka_MatRGBAttr*>(&other)) {
        r = c->r;
        g = c->g;
        b = c->b;
    }
}

float* Ka_MatFAttr::pack(float* out) const {
    // Two floats here against four for a colour, so the step to the next attribute depends on the
    // type code: alpha 0.5 becomes 7, 0.5.
    out[0] = float(typeCode());
    out[1] = value;
    return out + 2;
}

void Ka_MatFAttr::assign(const Ka_MatAttr& other) {
    if (const Ka_MatFAttr* f = dynamic_cast<const Ka_MatFAttr*>(&other))
        value = f->value;
}

namespace {

// A new attribute of the class the kind names, carrying a's values; null for an unknown kind
// or when a does not hold the values of its kind.
Ka_MatAttr* newAttrLike(const Ka_MatAttr& a) {
    // The kind is a plain number passed to the constructor, so it does not prove the class. A
    // one-number attribute built with kind Diffuse leaves c null, and the switch then yields null
    // instead of reading a colour.
    const Ka_MatRGBAttr* c = dynamic_cast<const Ka_MatRGBAttr*>(&a);
    const Ka_MatFAttr* f = dynamic_cast<const Ka_MatFAttr*>(&a);
    switch (a.kind()) {
    case Ka_MatAttr::Emission:
        return c ? new KaMatEmissionAttr(c->r, c->g, c->b) : nullptr;
    case Ka_MatAttr::Ambient:
        return c ? new KaMatAmbientAttr(c->r, c->g, c->b) : nullptr;
    case Ka_MatAttr::Diffuse:
        return c ? new KaMatDiffuseAttr(c->r, c->g, c->b) : nullptr;
    case Ka_MatAttr::Specular:
        return c ? new KaMatSpecularAttr(c->r, c->g, c->b) : nullptr;
    case Ka_MatAttr::Shininess:
        return f ? new KaMatShininessAttr(f->value) : nullptr;
    case Ka_MatAttr::Alpha:
        return f ? new KaMatAlphaAttr(f->value) : nullptr;
    default:
        return nullptr;
    }
}

// Values are compared with ==, without tolerance, so an attribute holding a NaN is unequal even to
// itself.
bool sameValues(const Ka_MatAttr& a, const Ka_MatAttr& b) {
    if (a.kind() != b.kind())
        return false;
    const Ka_MatRGBAttr* ca = dynamic_cast<const Ka_MatRGBAttr*>(&a);
    const Ka_MatRGBAttr* cb = dynamic_cast<const Ka_MatRGBAttr*>(&b);
    // If either one is a colour, both must be; a colour and a number that share a kind end here as
    // unequal.
    if (ca || cb)
        return ca && cb && ca->r == cb->r && ca->g == cb->g && ca->b == cb->b;
    const Ka_MatFAttr* fa = dynamic_cast<const Ka_MatFAttr*>(&a);
    const Ka_MatFAttr* fb = dynamic_cast<const Ka_MatFAttr*>(&b);
    if (fa || fb)
        return fa && fb && fa->value == fb->value;
    return true;
}

void deleteAttributes(KtList<Ka_MatAttr*>& list) {
    while (list.count() != 0) {
        // removeNode hands back the slot in which the list kept the pointer, so the attribute and
        // the slot are freed separately.
        Ka_MatAttr** slot = static_cast<Ka_MatAttr**>(list.removeNode(list.lastNode()));
        delete *slot;
        delete slot;
    }
}

} // namespace

// The attribute list starts empty and receives clones, so each material can delete its own
// attributes in its destructor.
KaMaterial::KaMaterial(const KaMaterial& other)
    : fileVersion(other.fileVersion), id(other.id), name(other.name), textures(other.textures),
      transparent(other.transparent) {
    KtDLListReadCursor cursor(other._attributes);
    for (; !cursor.atEnd(); cursor.next())
        addAttr(**static_cast<Ka_MatAttr* const*>(cursor.data()));
}

KaMaterial& KaMaterial::operator=(const KaMaterial& other) {
    if (this == &other)
        return *this;
    // Copy the source's attributes first, so that nothing is copied from a deleted attribute.
    KtList<Ka_MatAttr*> copies;
    KtDLListReadCursor cursor(other._attributes);
    for (; !cursor.atEnd(); cursor.next())
        if (Ka_MatAttr* a = newAttrLike(**static_cast<Ka_MatAttr* const*>(cursor.data())))
            copies.append(a);
    deleteAttributes(_attributes);
    KtDLListReadCursor moved(copies);
    for (; !moved.atEnd(); moved.next())
        _attributes.append(*static_cast<Ka_MatAttr* const*>(moved.data()));
    copies.clear(); // frees the pointer copies only; the attributes now belong to this list

    fileVersion = other.fileVersion;
    id = other.id;
    name = other.name;
    transparent = other.transparent;
    // The size must match first, because the loop below assigns by index up to the new count.
    textures.resize(other.textures.count());
    for (int i = 0; i < textures.count(); ++i)
        textures[i] = other.textures[i];
    return *this;
}

KaMaterial::~KaMaterial() {
    deleteAttributes(_attributes);
}

void KaMaterial::clearAttributes() {
    deleteAttributes(_attributes);
}

// The list takes over a, which must come from new and belong to no other list, since
// deleteAttributes will delete it.
Ka_MatAttr* KaMaterial::_append(Ka_MatAttr* a) {
    _attributes.append(a);
    return a;
}

Ka_MatAttr* KaMaterial::addAttr(const Ka_MatAttr& a) {
    if (Ka_MatAttr* copy = newAttrLike(a))
        return _append(copy);
    // Nothing was added, so a non-null result is no proof of success. A caller that needs to know
    // can compare attrCount() before and after.
    Kt_DLListNode* last = _attributes.lastNode();
    return last ? *static_cast<Ka_MatAttr**>(last->data) : nullptr;
}

// The local variable keeps the derived type, which the base pointer returned by _append would
// lose. The material owns the attribute, so the returned pointer ends with clearAttributes(), an
// assignment to the material or its destruction. The five methods below work the same way.
KaMatEmissionAttr* KaMaterial::addEmission() {
    KaMatEmissionAttr* a = new KaMatEmissionAttr();
    _append(a);
    return a;
}

KaMatAmbientAttr* KaMaterial::addAmbient() {
    KaMatAmbientAttr* a = new KaMatAmbientAttr();
    _append(a);
    return a;
}

KaMatDiffuseAttr* KaMaterial::addDiffuse() {
    KaMatDiffuseAttr* a = new KaMatDiffuseAttr();
    _append(a);
    return a;
}

KaMatSpecularAttr* KaMaterial::addSpecular() {
    KaMatSpecularAttr* a = new KaMatSpecularAttr();
    _append(a);
    return a;
}

KaMatShininessAttr* KaMaterial::addShininess() {
    KaMatShininessAttr* a = new KaMatShininessAttr();
    _append(a);
    return a;
}

KaMatAlphaAttr* KaMaterial::addAlpha() {
    KaMatAlphaAttr* a = new KaMatAlphaAttr();
    _append(a);
    return a;
}

// Although the method is const, the attribute it returns can be modified; the material goes on
// owning it.
Ka_MatAttr* KaMaterial::attrAt(int index) const {
    Kt_DLListNode* node = _attributes.nodeAt(index);
    return node ? *static_cast<Ka_MatAttr**>(node->data) : nullptr;
}

bool KaMaterial::sameAttributes(const KaMaterial& other) const {
    // Without the count check, a list holding only a diffuse attribute would match one that starts
    // with an equal diffuse and goes on with an alpha, because the loop stops at the shorter end.
    if (transparent != other.transparent || _attributes.count() != other._attributes.count())
        return false;
    KtDLListReadCursor a(_attributes);
    KtDLListReadCursor b(other._attributes);
    for (; !a.atEnd() && !b.atEnd(); a.next(), b.next())
        if (!sameValues(**static_cast<Ka_MatAttr* const*>(a.data()),
                        **static_cast<Ka_MatAttr* const*>(b.data())))
            return false;
    return true;
}

// The result is the list's own entry, not a copy. If m is itself in the list, it can be the one
// found.
KaMaterial* KaFindEqualMaterial(const KtList<KaMaterial*>& list, const KaMaterial& m,
                                bool compareTextures) {
    KtDLListReadCursor cursor(list);
    for (; !cursor.atEnd(); cursor.next()) {
        KaMaterial* candidate = *static_cast<KaMaterial* const*>(cursor.data());
        if (!candidate || !candidate->sameAttributes(m))
            continue;
        if (compareTextures) {
            // Equal counts are needed before the loop, which indexes both arrays up to m's count.
            if (candidate->textures.count() != m.textures.count())
                continue;
            bool equal = true;
            for (int i = 0; equal && i < m.textures.count(); ++i)
                equal = candidate->textures[i] == m.textures[i];
            if (!equal)
                continue;
        }
        return candidate;
    }
    return nullptr;
}
