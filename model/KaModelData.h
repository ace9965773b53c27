// KaModelData: the version-2 model definition (one file in memory) with its units, flags and
// owned records: bodies, slider groups, materials, VERTICES sets with their effects, GEOMETRY
// records with their material groups, and include entries; plus the visitors over them and the
// cache interface through which read definitions may be kept per file.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "model/KaArrayGrowth.h"
#include "model/KaTextureCoords.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

class KtMessageList;
class KaMaterial;
class KaGraphicModel;
class KaBody;
class KaBodyObj;
class KaVertexPool;

// The default rotation order of a body record: the axis numbers 3, 2, 1.
KtArray<int> KaMDDefaultRotationOrder();

// BODY section.
struct KaMDBody {
    KaMDBody();

    // The placement the record stands for: rotation from the angles (radians) in the record's
    // axis order, then the translation; the last column is 0, 0, 0, 1.
    void coordSystem(KtCoordSystem& out) const;
    // The rotation's angles x, y, z from the array's first three values.
    void setRotation(const float* angles);

    // Read a BODY section body, and a COORDINATE_SYSTEM block body, in the tag style; errors
    // on the default list.
    void read(std::istream& in);
    void readCoordinateSystem(std::istream& in);
    // A record without a name or a parent name is refused with an error.
    void write(std::ostream& out) const;
    void writeCoordinateSystem(std::ostream& out) const;
    // message + " for body \"name\"." (or message + "." without a name), as plain text.
    void reportError(const char* message) const;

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

    // Reads a SLIDER_GROUP body from a text position; returns where reading stopped.
    const char* read(const char* text, KtMessageList* list);
    // The same over the rest of a stream.
    void read(std::istream& in, KtMessageList* list);
    // The SLIDERS entry; true when it was there (its errors are then on the list).
    bool readSliders(const char** position, KtMessageList* list);
    std::ostream& write(std::ostream& out) const;
    // Keeps the names in the given order and computes the order.
    void setSliders(const KtDArray<KtStr>& names);
    // Names already sorted and unique, with the identity order.
    void setSortedSliders(const KtDArray<KtStr>& names);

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

    // A TEXTURE block body; a relative name is joined to the directory when it is not null.
    void read(std::istream& in, const KtStr& directory);
    void write(std::ostream& out) const;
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

    // A MATERIAL section body; errors on the default list.
    void read(std::istream& in, const KtStr& directory);
    void write(std::ostream& out) const;
    // A new material with the set values as attributes; the caller owns it.
    KaMaterial* toMaterial() const;
    // The name and the six values of "default_material", each marked set.
    void setDefault();
    void fromMaterial(const KaMaterial& material);
};

// A FLEX entry: the vertices that flex toward a body, with their weights.
struct KaMDFlexVEffects {
    struct Weight {
        float weight = 0;
        int32_t vertexIndex = 0; // 1-based
    };

    // False when two weights name the same vertex.
    bool hasUniqueVertexIndices() const;
    // A FLEX body in the tag style; errors on the default list.
    void read(std::istream& in);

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

    // A BLEND body; the slider-group name carries over between the BLEND entries of one
    // EFFECTS block. Returns where reading stopped.
    char* read(char* text, KtStr& sliderGroupName, const KtDArray<KaMDSliderGroup*>& sliderGroups,
               KtMessageList* list);
    // The same over the rest of a stream.
    void read(std::istream& in, KtStr& sliderGroupName,
              const KtDArray<KaMDSliderGroup*>& sliderGroups, KtMessageList* list);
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
    void addBlend(const KaMDBlendVEffects& b) { addBlendCopy(b); }
    // An EFFECTS body; returns where reading stopped.
    char* read(char* text, const KtDArray<KaMDSliderGroup*>& sliderGroups, KtMessageList* list);
    void read(std::istream& in, const KtDArray<KaMDSliderGroup*>& sliderGroups,
              KtMessageList* list);
    bool empty() const { return flex.count() == 0 && blend.count() == 0; }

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
    // Name null, no coordinates, no effects.
    void clear();
    // Copies of the other's BLEND entries, then of its FLEX entries.
    void appendEffects(const KaMDVEffects& other);

    // Reads a VERTICES body; returns where reading stopped. Effect vertex indices are checked
    // against the coordinates once the whole body is read.
    const char* read(const char* text, const KtDArray<KaMDSliderGroup*>& sliderGroups,
                     KtMessageList* list);
    // The same over the rest of a stream.
    void read(std::istream& in, const KtDArray<KaMDSliderGroup*>& sliderGroups,
              KtMessageList* list);
    // Points of three numbers read with >> up to the end of the stream; errors on the
    // default list.
    void readCoordinates(std::istream& in);
    // The entries; each true when its keyword was there (errors are then on the list).
    bool readCoordinates(char*& pos, KtMessageList* list);
    bool readEffects(char*& pos, const KtDArray<KaMDSliderGroup*>& sliderGroups,
                     KtMessageList* list);
    void write(std::ostream& out, const KtDArray<KaMDSliderGroup*>& sliderGroups) const;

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
        KaAppendRangeGrowing(indices, entries, n);
        endElement();
    }

    KtDArray<T> indices;
    KtDArray<int64_t> offsets;
};

// MATERIAL_GROUP entry of a GEOMETRY.
struct KaMDMaterialGroup {
    // Restores the cleared state: no material, no bones, no elements, line width 1.
    void clear() { *this = KaMDMaterialGroup(); }
    // Reads a MATERIAL_GROUP body; materials is null when they are external.
    const char* read(const KtDArray<KaMDMaterial*>* materials, const char* text,
                     KtMessageList* list);
    void read(const KtDArray<KaMDMaterial*>* materials, std::istream& in, KtMessageList* list);
    // One element per line up to '}' (left for the caller).
    static char* readElements(char* text, KaMDElementList<int32_t>& elements, bool closed,
                              bool isLine, const KtStr& kind, KtMessageList* list);
    // Pairs of vertex and texture indices, one element per line; errors on the default list.
    static void readTexturedElements(std::istream& in, KaMDElementList<KaMDTVertexIndex>& elements,
                                     bool closed, bool isLine, const KtStr& kind);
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

    // Both names null, no groups, no texture coordinates.
    void clear();
    // Reads a GEOMETRY body; materials is null when they are external.
    const char* read(const char* text, const KtDArray<KaMDMaterial*>* materials,
                     KtMessageList* list);
    void read(std::istream& in, const KtDArray<KaMDMaterial*>* materials, KtMessageList* list);
    // Refuses a record without a body name.
    void write(std::ostream& out, bool writeBones) const;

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

    void read(std::istream& in);
    void writeNested(std::ostream& out) const;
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
    // Deep copies of every record; assignment clears the target first.
    KaModelData(const KaModelData& other);
    KaModelData& operator=(const KaModelData& other);
    ~KaModelData();

    // Unit names null, every record deleted.
    void clear();
    // Appends a record filled from a graphic-model material.
    KaMDMaterial* addMaterial(const KaMaterial& material);
    // Appends a "default_material" record with all six values set.
    void addDefaultMaterial();
    // Renames bodies, parents, geometries, vertex sets and FLEX bodies through the map.
    void renameBodies(const std::map<KtStr, KtStr>& names);
    // The name of the first material whose values (and textures, when asked) equal the
    // record's; null when none does.
    KtStr findEquivalentMaterial(const KaMDMaterial& material, bool compareTextures) const;

    // Top-level entries up to END or the end of the input; errors on the default list.
    void readContents(std::istream& in, const KtStr& directory);
    void readUnits(std::istream& in);
    void writeUnits(std::ostream& out) const;
    // The header, then the contents; reports on the default list.
    void write(std::ostream& out) const;
    void writeContents(std::ostream& out, KtMessageList* list) const;
    void writeVerticesAndGeometries(std::ostream& out) const;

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

    // Loading a version-2 file. Each has succeeded when no error is on the default list
    // afterwards.
    void readFile(const char* path, bool processIncludes);
    // Reads the header, then as readAfterHeader.
    void read(std::istream& in, const KtStr& directory, bool processIncludes, const KtStr& path);
    void read(std::istream& in, const KtStr& directory, bool processIncludes) {
        read(in, directory, processIncludes, KtStr());
    }
    void readAfterHeader(std::istream& in, const KtStr& directory, bool processIncludes,
                         const KtStr& path);
    void readAfterHeader(std::istream& in, const KtStr& directory, bool processIncludes) {
        readAfterHeader(in, directory, processIncludes, KtStr());
    }
    // Reads every INCLUDE entry's file (depth first) and merges it into this definition.
    void processIncludes(KtMessageList* list);
    // Merges an included definition: materials reused or added under unique names, body names
    // suffixed, explicit ids offset; duplicate ids or names stop the merge with an error.
    void include(const KaModelData& included, int bodyIdOffset, const char* bodyNameSuffix);

    // Building a graphic model from this definition.
    void buildGraphicModel(KaGraphicModel& model) const;
    // The flag, the slider groups, the materials and the bodies.
    void buildBodiesAndMaterials(KaGraphicModel& model) const;
    void buildBodies(KaGraphicModel& model) const;
    // Adds the materials; returns the names that had to change (old name to new name).
    std::map<KtStr, KtStr> addMaterials(KaGraphicModel& model, bool boneMaterial,
                                        bool skipExisting) const;
    // False when it stopped on an error.
    bool buildGeometry(KaGraphicModel& model, bool addBones,
                       const std::map<KtStr, KtStr>* materialNames) const;

    // Saving a graphic model as a version-2 file.
    void writeFile(const char* path) const;
    void fromGraphicModel(const KaGraphicModel& model, bool shareEqualVertices);
    // The same records from a model that gives up its polygons and meshes on the way: each
    // body's go as soon as its geometry is made, so that the records take their memory rather
    // than add to it. The model keeps its bodies, materials, bones, lines and the rest, as
    // after removeAllPolygonalElements.
    void fromGraphicModelReleasing(KaGraphicModel& model, bool shareEqualVertices);
    void fromGraphicModelBody(const KaGraphicModel& model, int bodyIndex, bool shareEqualVertices);
    void addBodyTrees(const KaGraphicModel& model);
    void addBodyTree(const KaBodyObj& body);
    void addBodyRecord(const KaBodyObj& body);
    void addBodyVertices(const KaGraphicModel& model, const KaBody& body, const KaVertexPool* pool);
    void addBodyGeometry(const KaGraphicModel& model, const KaBody& body, const KaVertexPool* pool);

    bool bodiesExternal = false;    // "BODIES: EXTERNAL": no BODY section is written
    bool materialsExternal = false; // "MATERIALS: EXTERNAL": no MATERIAL section is written
    KtStr lengthUnits = "INCHES";
    float lengthScale = 1.0f;
    KtStr angleUnits = "RADIANS";
    float angleScale = 1.0f;
    bool combineVertexNormals = true;
    // A skin definition, which cannot stand as a model of its own; no file sets it.
    bool skin = false;
    // Owned records, in file order.
    KtDArray<KaMDBody*> bodies;
    KtDArray<KaMDSliderGroup*> sliderGroups;
    KtDArray<KaMDMaterial*> materials;
    KtDArray<KaMDVertices*> vertexSets;
    KtDArray<KaMDGeometry*> geometries;
    KtDArray<KaMDInclude*> includes;

private:
    // Exchanges every record and setting with the other definition.
    void _swapContents(KaModelData& other);
    // fromGraphicModel's settings, slider groups, bodies and materials, with the bodies whose
    // elements (and bones) are to be converted, in body order.
    void _addGraphicModelRecords(const KaGraphicModel& model,
                                 std::vector<const KaBody*>& withElements,
                                 std::vector<const KaBody*>& withGeometry);
};

// The id a body record gets when the previous record's id was running - 1: its explicit id, else
// running, which it updates. An id below 1, above KaMaxBodyId or in `taken` is reported as an
// error (false).
bool KaMDNextBodyId(const KaMDBody& record, long long& running, const std::set<int>& taken);
// The warning of a save that left out vertex effects version 2 has no form for.
extern const char* const KaMorphBulgeNotSavedText;
// The error of a record whose parent name names no body made before it.
void KaMDReportMissingParent(const KaMDBody& record);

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

    // The entry's definition while the file's stamp is unchanged; a stale entry is dropped.
    KaModelData* find(const char* path);
    // Keeps a copy under the path with the file's stamp now; a missing file is noted on out.
    void store(const char* path, const KaModelData& definition, std::ostream& out);
    // store into the current cache, when one is set, noting on the standard error stream.
    static void storeInCurrent(const KtStr& path, const KaModelData& definition);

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
