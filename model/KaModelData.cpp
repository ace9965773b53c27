// The model definition records: construction, deep copies, ownership and the cache interface.
#include "model/KaModelData.h"

#include "math/KtRotation.h"
#include "toolkit/KtFile.h"

namespace {

// Constructs, copies and frees the records of a model definition, and produces the file stamp used
// by the model cache. Records sit in lists and arrays of pointers; the adding methods store a heap
// copy of their argument, so the container owns the copy and the caller keeps the original. Where
// assignment has to replace owned pointers, it copies the source first, deletes the old records,
// moves the copies in and empties the temporary container, so that no record has two owners. The
// list templates here carry out those steps for pointer lists.
template <class T> void deleteListed(KtList<T*>& list) {
    while (list.count() != 0) {
        T** slot = static_cast<T**>(list.removeNode(list.lastNode()));
        delete *slot;
        delete slot;
    }
}

// Appends copies of every entry of `from` to `to`.
template <class T> void appendCopies(KtList<T*>& to, const KtList<T*>& from) {
    // Each entry is dereferenced to copy it, so the source list must hold no null pointers.
    KtDLListReadCursor cursor(from);
    for (; !cursor.atEnd(); cursor.next())
        to.append(new T(**static_cast<T* const*>(cursor.data())));
}

// Moves the entries of `from` to the end of `to`; `from` is left empty.
template <class T> void moveEntries(KtList<T*>& to, KtList<T*>& from) {
    KtDLListReadCursor cursor(from);
    for (; !cursor.atEnd(); cursor.next())
        to.append(*static_cast<T* const*>(cursor.data()));
    from.clear(); // frees the pointer copies only
}

// Returns the stored pointer itself, or null when there is no such node; the list still owns the
// record.
template <class T> T* listedAt(const KtList<T*>& list, int index) {
    Kt_DLListNode* node = list.nodeAt(index);
    return node ? *static_cast<T**>(node->data) : nullptr;
}

// An unset colour is copied as zeros whatever the source array holds: 0.2, 0.5, 1 with fromUnset
// true arrives as 0, 0, 0.
void copyColor(float to[3], bool& toUnset, const float from[3], bool fromUnset) {
    toUnset = fromUnset;
    for (int i = 0; i < 3; ++i)
        to[i] = fromUnset ? 0.0f : from[i];
}

} // namespace

// The default order is axis 3, then 2, then 1, which passes the check in coordSystem, so a new
// body's angles take effect without further setup.
KaMDBody::KaMDBody() {
    rotationOrder.append(3);
    rotationOrder.append(2);
    rotationOrder.append(1);
}

// Reads three floats, so angles must point to at least that many.
void KaMDBody::setRotation(const float* angles) {
    rotation = KtPoint(angles[0], angles[1], angles[2]);
}

void KaMDBody::coordSystem(KtCoordSystem& out) const {
    KtMatrix3 r;
    // r is passed on even when the order is rejected, so it has to hold the identity beforehand.
    r.setScaledIdentity(1.0f);
    // An order that is not three axis numbers (a reader's unfinished record) has no rotation
    // to build: the placement keeps the identity rotation rather than reading outside the
    // angles.
    bool validOrder = rotationOrder.count() >= 3;
    // Stops at the first bad entry: 3, 0, 1 fails at the second. Only the first three entries are
    // checked, and a repeated axis such as 1, 1, 2 passes.
    for (int i = 0; validOrder && i < 3; ++i)
        validOrder = rotationOrder[i] >= 1 && rotationOrder[i] <= 3;
    if (validOrder)
        KtEulerToMatrix3(r, rotation, rotationOrder);
    out.setScaledIdentity(1.0f);
    out.setRotation(r);
    out.setTranslation(translation);
    // Set last, so that these four elements are 0, 0, 0 and 1 whatever the calls above wrote to
    // them.
    out.m[3] = out.m[7] = out.m[11] = 0.0f;
    out.m[15] = 1.0f;
}

// Goes through the assignment operator, so both ways of copying treat unset values alike.
KaMDMaterial::KaMDMaterial(const KaMDMaterial& other) {
    *this = other;
}

KaMDMaterial& KaMDMaterial::operator=(const KaMDMaterial& other) {
    if (this == &other)
        return *this;
    name = other.name;
    copyColor(emission, emissionUnset, other.emission, other.emissionUnset);
    copyColor(ambient, ambientUnset, other.ambient, other.ambientUnset);
    copyColor(diffuse, diffuseUnset, other.diffuse, other.diffuseUnset);
    copyColor(specular, specularUnset, other.specular, other.specularUnset);
    shininessUnset = other.shininessUnset;
    // Same rule as for the colours: a shininess of 30 marked unset is copied as 0.
    shininess = other.shininessUnset ? 0.0f : other.shininess;
    alphaUnset = other.alphaUnset;
    alpha = other.alphaUnset ? 0.0f : other.alpha;
    textures = other.textures;
    return *this;
}

// Both containers need records of their own, because the destructor of each object deletes what it
// holds.
KaMDVEffects::KaMDVEffects(const KaMDVEffects& other) {
    appendCopies(flex, other.flex);
    blend.copyDeep(other.blend);
}

KaMDVEffects& KaMDVEffects::operator=(const KaMDVEffects& other) {
    if (this == &other)
        return *this;
    // The copy is complete before clear() runs, so an exception while copying leaves this object
    // as it was.
    KaMDVEffects copies(other);
    clear();
    moveEntries(flex, copies.flex);
    // This copies pointers, not records. Until the resize below, both arrays name the same
    // records, and the destructor of copies would delete them.
    blend = copies.blend;
    copies.blend.resize(0); // the entries now belong to this object
    return *this;
}

KaMDVEffects::~KaMDVEffects() {
    clear();
}

void KaMDVEffects::clear() {
    deleteListed(flex);
    blend.deleteAll();
}

// Shifts the indices in place: with offset 100, index 4 becomes 104. A second call shifts again,
// and no range is checked.
void KaMDVEffects::offsetVertexIndices(int offset) {
    KtDLListReadCursor cursor(flex);
    for (; !cursor.atEnd(); cursor.next()) {
        KaMDFlexVEffects* f = *static_cast<KaMDFlexVEffects* const*>(cursor.data());
        for (int i = 0; i < f->weights.count(); ++i)
            f->weights[i].vertexIndex += offset;
    }
    // Null blend entries are skipped, whereas the flex entries above must not be null.
    for (int b = 0; b < blend.count(); ++b)
        if (blend[b])
            for (int i = 0; i < blend[b]->vectors.count(); ++i)
                blend[b]->vectors[i].vertexIndex += offset;
}

// The returned pointer is the stored copy, so the caller can go on changing it until clear(), an
// assignment or destruction deletes it.
KaMDFlexVEffects* KaMDVEffects::addFlexCopy(const KaMDFlexVEffects& f) {
    KaMDFlexVEffects* copy = new KaMDFlexVEffects(f);
    flex.append(copy);
    return copy;
}

KaMDBlendVEffects* KaMDVEffects::addBlendCopy(const KaMDBlendVEffects& b) {
    KaMDBlendVEffects* copy = new KaMDBlendVEffects(b);
    KaAppendGrowing(blend, copy);
    return copy;
}

KaMDFlexVEffects* KaMDVEffects::flexAt(int index) const {
    return listedAt(flex, index);
}

// Compares each pair at most once, so the work grows with the square of the count: 1000 distinct
// weights take 499,500 comparisons. With no weights or just one, the result is true.
bool KaMDFlexVEffects::hasUniqueVertexIndices() const {
    for (int i = 0; i < weights.count(); ++i)
        for (int j = i + 1; j < weights.count(); ++j)
            if (weights[i].vertexIndex == weights[j].vertexIndex)
                return false;
    return true;
}

// A body named "arm" gives "arm_vertices".
KtStr KaMDVertices::defaultName(const KtStr& bodyName) {
    return bodyName.isNull() ? KtStr("_vertices") : bodyName + "_vertices";
}

KaMDGeometry::KaMDGeometry(const KaMDGeometry& other)
    : body(other.body), vertices(other.vertices), textureCoords(other.textureCoords) {
    appendCopies(materialGroups, other.materialGroups);
}

KaMDGeometry& KaMDGeometry::operator=(const KaMDGeometry& other) {
    if (this == &other)
        return *this;
    // This temporary list does not delete its records, so moveEntries can hand them over simply by
    // emptying it.
    KtList<KaMDMaterialGroup*> copies;
    appendCopies(copies, other.materialGroups);
    deleteListed(materialGroups);
    moveEntries(materialGroups, copies);
    body = other.body;
    vertices = other.vertices;
    textureCoords = other.textureCoords;
    return *this;
}

KaMDGeometry::~KaMDGeometry() {
    deleteListed(materialGroups);
}

KaMDMaterialGroup* KaMDGeometry::addMaterialGroup(const KaMDMaterialGroup& group) {
    KaMDMaterialGroup* copy = new KaMDMaterialGroup(group);
    materialGroups.append(copy);
    return copy;
}

KaMDMaterialGroup* KaMDGeometry::materialGroupAt(int index) const {
    return listedAt(materialGroups, index);
}

KaModelData::KaModelData() {}

// Each of these arrays holds records that this object owns; a further array of owned pointers
// needs its own deleteAll() here.
KaModelData::~KaModelData() {
    bodies.deleteAll();
    sliderGroups.deleteAll();
    materials.deleteAll();
    vertexSets.deleteAll();
    geometries.deleteAll();
    includes.deleteAll();
}

// The copy is a separate heap object, so the returned pointer stays valid when the array grows.
KaMDBody* KaModelData::addBody(const KaMDBody& body) {
    KaMDBody* copy = new KaMDBody(body);
    bodies.append(copy);
    return copy;
}

KaMDSliderGroup* KaModelData::addSliderGroup(const KaMDSliderGroup& group) {
    KaMDSliderGroup* copy = new KaMDSliderGroup(group);
    sliderGroups.append(copy);
    return copy;
}

KaMDMaterial* KaModelData::addMaterial(const KaMDMaterial& material) {
    KaMDMaterial* copy = new KaMDMaterial(material);
    materials.append(copy);
    return copy;
}

KaMDVertices* KaModelData::addVertices(const KaMDVertices& vertices) {
    KaMDVertices* copy = new KaMDVertices(vertices);
    vertexSets.append(copy);
    return copy;
}

// KaMDGeometry's copy constructor duplicates the material groups, so the stored geometry shares
// none with the argument.
KaMDGeometry* KaModelData::addGeometry(const KaMDGeometry& geometry) {
    KaMDGeometry* copy = new KaMDGeometry(geometry);
    geometries.append(copy);
    return copy;
}

KaModelDataCache* KaModelDataCache::_current = nullptr;

KaModelDataCache::Stamp KaDefaultModelDataCache::stamp(const char* fileName) {
    Stamp s;
    // A time of 0 stands for no file. A null name gives 0 without a lookup, and the stamp is then
    // 0 with missing set.
    time_t t = fileName ? KtFileModTime(fileName, false) : 0;
    s.stamp = int64_t(t);
    s.missing = t == 0;
    return s;
}
