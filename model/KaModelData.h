// KaModelData: the version-2 model definition (one file in memory) with its units, flags and
// owned records: bodies, slider groups, materials, VERTICES sets with their effects, GEOMETRY
// records with their material groups, and include entries; plus the visitors over them and the
// cache interface through which read definitions may be kept per file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "model/KaArrayGrowth.h"
#include "model/KaTextureCoords.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

class KtMessageList;

// BODY section.
struct KaMDBody {
    KaMDBody();

    // The placement the record stands for: rotation from the angles (radians) in the record's
    // axis order, then the translation; the last column is 0, 0, 0, 1.
    void coordSystem(KtCoordSystem& out) const;
    // The rotation's angles x, y, z from the array's first three values.
    void setRotation(const float* angles);

    KtStr name;
    int32_t id = 0;
    bool noId = true; // false once an ID was given; only then is the id meaningful
    KtPoint translation;
    KtPoint rotation;            // angles about X, Y and Z in the file's angle units
    KtDArray<int> rotationOrder; // three axis numbers (1 X, 2 Y, 3 Z) in the file's order
    KtStr parentName;
};

// SLIDER_GROUP section.
struct KaMDSliderGroup {
    // The index of the slider of that name, by bisection over the order array; -1 when absent.
    int indexOf(const char* name) const;

    KtStr name;
    KtDArray<KtStr> sliders;
    // The slider indices in ascending strcmp order of the slider names.
    KtDArray<int> order;
};

// TEXTURE block inside a MATERIAL section.
struct KaMDTexture {
    KtStr name;          // the image file name
    KtStr alphaOverride; // null when absent
    int32_t type = 0;    // 0 "2D_DECAL", 1 "2D_ENV", 2 "CUBE_ENV"
    int32_t unit = -1;   // -1: not given
};

// MATERIAL section. A value counts only when its unset flag is false.
struct KaMDMaterial {
    KaMDMaterial() = default;
    // Copies each set value (the unset ones stay 0 and unset) and the textures.
    KaMDMaterial(const KaMDMaterial& other);
    KaMDMaterial& operator=(const KaMDMaterial& other);

    KtStr name;
    float emission[3] = {0, 0, 0};
    bool emissionUnset = true;
    float ambient[3] = {0, 0, 0};
    bool ambientUnset = true;
    float diffuse[3] = {0, 0, 0};
    bool diffuseUnset = true;
    float specular[3] = {0, 0, 0};
    bool specularUnset = true;
    float shininess = 0;
    bool shininessUnset = true;
    float alpha = 0;
    bool alphaUnset = true;
    KtDArray<KaMDTexture> textures;
};

// A FLEX entry: the vertices that flex toward a body, with their weights.
struct KaMDFlexVEffects {
    struct Weight {
        float weight = 0;
        int32_t vertexIndex = 0; // 1-based
    };

    // False when two weights name the same vertex.
    bool hasUniqueVertexIndices() const;

    KtStr body;
    KtDArray<Weight> weights;
};

// A BLEND entry: vertex offsets at full value of one slider of a slider group.
struct KaMDBlendVEffects {
    struct Vector {
        float x = 0, y = 0, z = 0;
        int32_t vertexIndex = 0; // 1-based
    };

    KtStr sliderGroup;
    int32_t sliderIndex = -1; // the slider's index in its group
    KtDArray<Vector> vectors;
};

// The effects of a VERTICES set; owns its entries and copies them deeply.
class KaMDVEffects {
public:
    KaMDVEffects() = default;
    KaMDVEffects(const KaMDVEffects& other);
    // Copies the source's entries before deleting the target's.
    KaMDVEffects& operator=(const KaMDVEffects& other);
    ~KaMDVEffects();

    // Deletes every FLEX and BLEND entry.
    void clear();
    // Adds the offset to the vertex index of every FLEX weight, then of every BLEND vector.
    void offsetVertexIndices(int offset);
    // Appends a copy (body name and weights) to the FLEX entries; returns it.
    KaMDFlexVEffects* addFlexCopy(const KaMDFlexVEffects& flex);
    // Appends a copy to the BLEND entries; returns it.
    KaMDBlendVEffects* addBlendCopy(const KaMDBlendVEffects& blend);

    // The FLEX entries in file order (index 0 first); null past the end.
    KaMDFlexVEffects* flexAt(int index) const;
    int flexCount() const { return flex.count(); }

    KtList<KaMDFlexVEffects*> flex;     // owned, in file order
    KtDArray<KaMDBlendVEffects*> blend; // owned, in file order
};

// VERTICES section.
struct KaMDVertices {
    // The conventional name of a body's set: the body name + "_vertices".
    static KtStr defaultName(const KtStr& bodyName);
    void clearEffects() { effects.clear(); }

    KtStr name;                   // null for the unnamed set
    KtArray<KtPoint> coordinates; // vertex indices are 1-based positions in it
    KaMDVEffects effects;
};

struct KaMDBone {
    KtPoint first;
    KtPoint second;
};

struct KaMDTVertexIndex {
    int32_t vertexIndex = 0;  // 1-based
    int32_t textureIndex = 0; // 1-based
};

// A list of elements stored one after the other: element k uses index entries offsets[k] up to
// offsets[k + 1] - 1. The offsets start with one entry 0.
template <class T> struct KaMDElementList {
    KaMDElementList() { offsets.append(0); }

    int count() const { return offsets.count() - 1; }
    const T* element(int k) const { return indices.items() + offsets[k]; }
    int elementSize(int k) const { return int(offsets[k + 1] - offsets[k]); }
    // Appends one entry to the element being built; endElement closes it.
    void append(const T& entry) { KaAppendGrowing(indices, entry); }
    void endElement() { KaAppendGrowing<int64_t>(offsets, indices.count()); }
    // Appends a whole element.
    void addElement(const T* entries, int n) {
        for (int i = 0; i < n; ++i)
            append(entries[i]);
        endElement();
    }

    KtDArray<T> indices;
    KtDArray<int64_t> offsets;
};

// MATERIAL_GROUP entry of a GEOMETRY.
struct KaMDMaterialGroup {
    // Bones plus the elements of the five lists.
    int elementCount() const;
    // Whether any of the five element lists holds an element (bones do not count).
    bool hasElements() const;
    // Checks every vertex index against the count: polygons, textured polygons, triangle
    // strips, textured triangle strips, lines; stops at the first bad one.
    bool checkVertexIndices(int count, KtMessageList* list) const;

    KtStr material;
    KtDArray<KaMDBone> bones;
    KaMDElementList<int32_t> polygons;
    KaMDElementList<int32_t> triangleStrips;
    KaMDElementList<KaMDTVertexIndex> texturedPolygons;
    KaMDElementList<KaMDTVertexIndex> texturedTriangleStrips;
    KaMDElementList<int32_t> lines;
    int32_t lineWidth = 1;
};

struct KaMDVertices;

// Receives the elements of a GEOMETRY, one call per element.
class KaMDElementVisitor {
public:
    virtual ~KaMDElementVisitor() {}
    virtual void polygon(const int32_t* indices, int n) = 0;
    virtual void texturedPolygon(const KaMDTVertexIndex* indices, int n) = 0;
    virtual void triangleStrip(const int32_t* indices, int n) = 0;
    virtual void texturedTriangleStrip(const KaMDTVertexIndex* indices, int n) = 0;
};

// GEOMETRY section; owns its material groups and copies them deeply.
class KaMDGeometry {
public:
    KaMDGeometry() = default;
    KaMDGeometry(const KaMDGeometry& other);
    // Copies the source's groups before deleting the target's.
    KaMDGeometry& operator=(const KaMDGeometry& other);
    ~KaMDGeometry();

    // Appends a copy of the group and returns it.
    KaMDMaterialGroup* addMaterialGroup(const KaMDMaterialGroup& group);
    KaMDMaterialGroup* materialGroupAt(int index) const;
    int materialGroupCount() const { return materialGroups.count(); }

    // The first group of that material, or null.
    KaMDMaterialGroup* findMaterialGroup(const KtStr& material) const;
    // Every group of the old material gets the new one.
    void renameMaterial(const KtStr& oldName, const KtStr& newName);
    bool hasElements() const;
    int textureCoordinateCount() const { return textureCoords.count(); }
    // Checks the vertex indices of every group against the set the geometry uses.
    bool checkVertices(const KtDArray<KaMDVertices*>& sets, KtMessageList* list) const;
    // Polygons, textured polygons, triangle strips, textured triangle strips of every group.
    void visitElements(KaMDElementVisitor& visitor) const;

    KtStr body;
    KtStr vertices;                            // the VERTICES set used; null: the unnamed set
    KtDArray<KaTextureCoords> textureCoords;   // indices are 1-based positions in it
    KtList<KaMDMaterialGroup*> materialGroups; // owned, in file order
};

// INCLUDE section.
struct KaMDInclude {
    KtStr fileName;
    int32_t bodyIdOffset = 0;
    KtStr bodyNameSuffix = "";
};

// Receives a body record and one record that belongs to it.
template <class T> class KaMDVisitor {
public:
    virtual ~KaMDVisitor() {}
    virtual void visit(KaMDBody& body, T& record) = 0;
};

class KaModelData {
public:
    KaModelData();
    // Whole definitions are copied record by record by the definition operations.
    KaModelData(const KaModelData&) = delete;
    KaModelData& operator=(const KaModelData&) = delete;
    ~KaModelData();

    // Each appends a deep copy at the end of its array and returns it.
    KaMDBody* addBody(const KaMDBody& body);
    KaMDSliderGroup* addSliderGroup(const KaMDSliderGroup& group);
    KaMDMaterial* addMaterial(const KaMDMaterial& material);
    KaMDVertices* addVertices(const KaMDVertices& vertices);
    KaMDGeometry* addGeometry(const KaMDGeometry& geometry);

    // Lookups: the first match in file order, or null.
    KaMDBody* findBody(const KtStr& name) const;
    // The first body with an explicit id equal to id.
    KaMDBody* findBodyById(int id) const;
    KaMDSliderGroup* findSliderGroup(const KtStr& name) const;
    KaMDMaterial* findMaterial(const KtStr& name) const;
    // The first named set of that name; the unnamed set is never found this way.
    KaMDVertices* findVertices(const KtStr& name) const;

    // The largest explicit body id, 0 when none is above 0.
    int maxBodyId() const;
    void collectChildren(KtList<KaMDBody*>& out, const KtStr& parentName) const;
    void collectGeometries(KtList<KaMDGeometry*>& out, const KtStr& bodyName) const;
    // The material names of every group, each once (names already in the list count too).
    void collectMaterialNames(KtList<KtStr>& names) const;
    // No bodies, slider groups, materials, VERTICES sets or GEOMETRY records.
    bool isEmpty() const;
    bool isEmptyWithIncludes() const { return isEmpty() && includes.count() == 0; }

    // Renames the material and every material group that uses it.
    void renameMaterial(const KtStr& oldName, const KtStr& newName);
    // The base when no VERTICES set has that name, else base + "2", base + "3", ...
    KtStr uniqueVerticesName(const KtStr& base) const;
    void clearIncludes();

    // Checks the body and the vertex indices of every GEOMETRY; stops at the first failure.
    bool checkGeometries(KtMessageList* list) const;

    void visitBodyGeometries(KaMDVisitor<KaMDGeometry>& visitor) const;
    void visitBodyMaterialGroups(KaMDVisitor<KaMDMaterialGroup>& visitor) const;
    void visitBodyVertices(KaMDVisitor<KaMDVertices>& visitor) const;

    bool bodiesExternal = false;    // "BODIES: EXTERNAL": no BODY section is written
    bool materialsExternal = false; // "MATERIALS: EXTERNAL": no MATERIAL section is written
    KtStr lengthUnits = "INCHES";
    float lengthScale = 1.0f;
    KtStr angleUnits = "RADIANS";
    float angleScale = 1.0f;
    bool combineVertexNormals = true;
    // Owned records, in file order.
    KtDArray<KaMDBody*> bodies;
    KtDArray<KaMDSliderGroup*> sliderGroups;
    KtDArray<KaMDMaterial*> materials;
    KtDArray<KaMDVertices*> vertexSets;
    KtDArray<KaMDGeometry*> geometries;
    KtDArray<KaMDInclude*> includes;
};

// Where read definitions may be kept per file name while the file's stamp is unchanged.
class KaModelDataCache {
public:
    struct Stamp {
        int64_t stamp = 0;
        bool missing = true;
    };
    struct Entry {
        std::unique_ptr<KaModelData> definition;
        int64_t stamp = 0;
    };

    KaModelDataCache() = default;
    KaModelDataCache(const KaModelDataCache&) = delete;
    KaModelDataCache& operator=(const KaModelDataCache&) = delete;
    virtual ~KaModelDataCache() {}

    // The validity stamp of the file now.
    virtual Stamp stamp(const char* fileName) = 0;
    // Notice that a definition was stored under the name; nothing by default.
    virtual void stored(const char* fileName) { (void)fileName; }

    std::map<KtStr, Entry>& entries() { return _entries; }
    const std::map<KtStr, Entry>& entries() const { return _entries; }

    // The process-wide current cache; null (nothing is cached) unless set.
    static KaModelDataCache* current() { return _current; }
    static void setCurrent(KaModelDataCache* cache) { _current = cache; }

private:
    std::map<KtStr, Entry> _entries; // one entry per file name, ordered by the name
    static KaModelDataCache* _current;
};

// The stamp is the file's modification time (compressed variants of the name not tried); a
// time of 0 means the file is missing.
class KaDefaultModelDataCache : public KaModelDataCache {
public:
    Stamp stamp(const char* fileName) override;
    void stored(const char* fileName) override { (void)fileName; }
};
