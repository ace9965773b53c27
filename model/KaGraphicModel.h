// KaGraphicModel: the in-memory graphic model (body table, materials, lights, every drawable
// element, slider groups and units), with its queries, its operations on bodies and elements,
// and its file entry points. KaBodyHierarchy: a checked tree of plain copies of its bodies.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "math/KtCoordSystem.h"
#include "model/KaBody.h"
#include "model/KaBone.h"
#include "model/KaElementIndexer.h"
#include "model/KaFlexPolygon.h"
#include "model/KaLight.h"
#include "model/KaMaterial.h"
#include "model/KaModelData.h"
#include "model/KaMuscle.h"
#include "model/KaPolygon.h"
#include "model/KaTMesh.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

class Kt_GeoObj;
class KaBodyHierarchy;
class KaVertexVisitor;
class KaConstVertexVisitor;
class KaFrame;
class KaGraphicMapping;

class KaGraphicModel {
public:
    static const uint64_t kRecordTag = 0x985e1b;

    KaGraphicModel() = default;
    // Tag, combine flag and both units from the source, then assignment.
    KaGraphicModel(const KaGraphicModel& other);
    // Everything but the units; nothing when both are the same model.
    KaGraphicModel& operator=(const KaGraphicModel& other);
    ~KaGraphicModel() { clear(); }

    // Deletes every body, element, material, light, lighting model and slider group; the
    // version, the combine flag and the units stay.
    void clear();

    // Bodies.
    KaBody* addBody(const KaBodyObj& body);
    KaBody* findBody(const char* name) const;
    // The body in slot id, or null (also for an id outside the table).
    KaBody* body(int id) const { return id >= 0 && id < bodies.count() ? bodies[id] : nullptr; }
    int numBodies() const;
    bool hasNoBodies() const { return bodies.count() == 0; }
    void buildHierarchy();
    void linkParents();
    void linkChildren();
    void changeBodyId(KaBody* body, int newId);
    void changeBodyId(int oldId, int newId) { changeBodyId(bodies[oldId], newId); }
    void swapBodyIds(int a, int b);
    void removeBody(KaBody* body);

    // Elements one at a time: the stored copy keeps the source's body id.
    void addBone(const KaBone& bone);
    KaPolygon* addPolygon(int body, const KaPolygon& p);
    KaTexturedPolygon* addTexturedPolygon(int body, const KaTexturedPolygon& p);
    KaTMesh* addTMesh(int body, const KaTMesh& m);
    KaTexturedTMesh* addTexturedTMesh(int body, const KaTexturedTMesh& m);
    KaLine* addLine(int body, const KaLine& l);
    // The same, storing the given new element itself: a reader that makes its elements where
    // they will stay copies no vertex.
    KaPolygon* addPolygon(int body, std::unique_ptr<KaPolygon> p);
    KaTexturedPolygon* addTexturedPolygon(int body, std::unique_ptr<KaTexturedPolygon> p);
    KaTMesh* addTMesh(int body, std::unique_ptr<KaTMesh> m);
    KaTexturedTMesh* addTexturedTMesh(int body, std::unique_ptr<KaTexturedTMesh> m);
    KaLine* addLine(int body, std::unique_ptr<KaLine> l);

    // Elements in bulk: copies take the body id.
    void addPolygons(int body, const std::vector<KaPolygon*>& v);
    void addTexturedPolygons(int body, const std::vector<KaTexturedPolygon*>& v);
    void addTMeshes(int body, const std::vector<KaTMesh*>& v);
    void addTexturedTMeshes(int body, const std::vector<KaTexturedTMesh*>& v);
    // Copies become exactly the body's list of that kind; body ids are not touched.
    void setBodyPolygons(int body, const std::vector<KaPolygon*>& v);
    void setBodyTexturedPolygons(int body, const std::vector<KaTexturedPolygon*>& v);
    void setBodyFlexiblePolygons(int body, const std::vector<KaFlexPolygon*>& v);

    // Moves the model's elements of the body into out (the caller owns them); the body's own
    // list is not changed.
    void takePolygons(std::vector<KaPolygon*>& out, int body);
    void takeTexturedPolygons(std::vector<KaTexturedPolygon*>& out, int body);
    void takeFlexiblePolygons(std::vector<KaFlexPolygon*>& out, int body);
    void takeTMeshes(std::vector<KaTMesh*>& out, int body);
    void takeTexturedTMeshes(std::vector<KaTexturedTMesh*>& out, int body);
    void takeBones(std::vector<KaBone*>& out, int body);
    // Empties the body's list and deletes the model's elements of that kind of the body.
    void removePolygons(int body);
    void removeTexturedPolygons(int body);
    void removeFlexiblePolygons(int body);
    void removeTMeshes(int body);
    void removeTexturedTMeshes(int body);
    void removeBones(int body);
    // Removes and deletes element index of the body's list, keeping the indexer in step.
    void removePolygon(int body, int index, KaElementIndexer<KaPolygon>& indexer);
    void removeTexturedPolygon(int body, int index, KaElementIndexer<KaTexturedPolygon>& indexer);
    void removePolygon(int body, int index);
    void removeTexturedPolygon(int body, int index);
    void removeAllPolygonalElements();
    void removeAllBones();
    int numVertices() const;

    // Materials, lights, lighting models (no id check).
    KaMaterial* addMaterial(const KaMaterial& m);
    // Store a copy of "default_material" or "bone_material" under the id.
    void addDefaultMaterial(int id);
    void addBoneMaterial(int id);
    // A stick figure of bones along the body tree below the root: a bone from each body's
    // origin to the mean origin of its children, fanning out to each child off that mean;
    // leaf bodies get an end bone when asked (of zero length when asked). A cycle of parent
    // ids is reported as an error.
    void generateBones(int materialId, bool leafBones, bool zeroLengthLeafBones);
    void addLightingModel(const KaLightingModel& m);
    void addLight(const KaLight& l);
    void removeAllLights();
    KaMaterial* findMaterial(int id) const;
    KaMaterial* findMaterial(const char* name) const;

    // Material queries and maintenance.
    int findEqualMaterialId(const KaMaterial& m, bool compareTextures) const;
    void collectTextureNames(KtList<KtStr*>& out) const;
    int highestMaterialId() const;
    int firstFreeMaterialId() const;
    void partitionMaterials(KtList<KaMaterial*>& used, KtList<KaMaterial*>& unused) const;
    void usedMaterials(KtList<KaMaterial*>& used) const;
    void unusedMaterials(KtList<KaMaterial*>& unused) const;
    void bodyMaterials(KtList<KaMaterial*>& used, int body) const;
    void removeUnusedMaterials(bool renumber);

    // Slider groups.
    KaMDSliderGroup* findSliderGroup(const KtStr& name) const;
    void removeSliderGroup(const KtStr& name);
    void setSliderGroups(const KtList<KaMDSliderGroup*>& groups);
    void setSliderGroups(const KtDArray<KaMDSliderGroup*>& groups);
    void addSliderGroups(const KtList<KaMDSliderGroup*>& groups);

    // Subtree collections from body 0 (which must exist).
    void collectBodyNames(std::set<KtStr>& names) const;
    void collectLeafBodies(KtList<KaBody*>& leaves) const;

    void addGeoObject(int body, int materialId, const Kt_GeoObj& object);

    // Operations on whole models.
    void copyBodiesTo(KaBodyHierarchy& out) const;
    void collectVertices(KtDArray<KaVertex*>& out) const;
    void triangulateBody(KaBody& body);
    void triangulate();
    bool removeDegeneratePolygons();
    bool cleanPolygons();
    bool cleanTexturedPolygons();
    KaBody* createBody(int id, int parentId, const char* name, const KtCoordSystem& cs);
    KaBody* createBodyWithGeometry(int id, int parentId, const char* name, const KtCoordSystem& cs,
                                   int materialId, const Kt_GeoObj& object);
    KaBody* addReferenceSystemZero();
    void moveElementsTo(KaGraphicModel& destination, const std::set<int>& bodyIds);
    void moveBodyTo(KaGraphicModel& destination, int index, bool toWorld);

    // Version-1 file.
    // The vertex pass: every vertex of the body's polygons, textured polygons, meshes and
    // textured meshes, in model order, is copied, visited and written back.
    void visitVertices(const KaGenericBody& body, KaVertexVisitor& visitor);
    void visitVertices(const KaGenericBody& body, KaConstVertexVisitor& visitor);
    // The middle of the body's vertex box and the largest distance of a vertex from it;
    // (0, 0, 0) and 1 for a body without visited vertices.
    void boundingSphere(const KaGenericBody& body, KtPoint& centre, float& radius);
    // Re-expresses the vertices of every body below the root, given in world coordinates, in
    // the body's own frame. A cycle of parent ids is an error and changes nothing.
    void localize();
    // Moves every vertex below the root to its world position for the frame: without a
    // mapping by the rest placements alone, with one posed through the body maps and blended
    // by the flex and flex2 effects. A cycle of parent ids is an error and changes nothing.
    void pose(const KaGraphicMapping* mapping, const KaFrame& frame);

    // Copies the source's materials (reusing equal ones of the same name), its bodies below
    // the root with their elements (ids + offset, names + suffix, flex2 references + offset)
    // and its slider groups. A clash of ids or names stops the merge with an error on the
    // default message list.
    void merge(const KaGraphicModel& source, int offset, const char* suffix);

    // Vertices of the start body and its descendants that coincide in the world within the
    // tolerance get flex or flex2 effects toward the other bodies there (all bodies when the
    // id list is empty, else only pairs with a listed body). A tolerance so high that the
    // passes do not settle is an error on the default list and changes no effect.
    void flexVertices(const KaBody& start, const KtList<int>& bodyIds, float tolerance);
    // Spreads flex effects one ring further inside each listed body (every body with a
    // parent when the list is empty).
    void propagateFlexWeights(const KtList<int>& bodyIds, float tolerance);
    // Moves each polygon and textured polygon whose vertex weights (flex and flex2 effects)
    // pull it mostly toward another body into that body, re-expressed in its rest frame, with
    // the flex2 effects toward it dropped; polygons that collapse to two vertices or fewer are
    // removed. A dominant body id that names no body leaves the polygon where it is. A body
    // tree with a cycle of parents is reported and nothing moves.
    void rehomePolygons();

    void readV1Records(std::istream& in);
    void read(std::istream& in, const KtStr& directory, const KtStr& path);
    void read(std::istream& in, const KtStr& directory) { read(in, directory, KtStr()); }
    void readFile(const char* path);
    void writeV1(std::ostream& out) const;
    void writeBodiesV1(std::ostream& out) const;
    void writeV1File(const char* path) const;
    // Converts the model into a model definition (equal positions shared) and writes it.
    void writeV2File(const char* path) const;

    uint64_t recordTag = kRecordTag;
    float version = 0.0f;
    bool combineVertexNormals = true;
    KtDArray<KaBody*> bodies; // indexed by body id; owned
    KtList<KaLightingModel*> lightingModels;
    KtList<KaLight*> lights;
    KtList<KaMaterial*> materials;
    std::vector<KaPolygon*> polygons;
    std::vector<KaBone*> bones;
    std::vector<KaTexturedPolygon*> texturedPolygons;
    std::vector<KaFlexPolygon*> flexiblePolygons;
    std::vector<KaTMesh*> tmeshes;
    std::vector<KaTexturedTMesh*> texturedTMeshes;
    std::vector<KaLine*> lines;
    std::vector<KaMuscle*> muscles;
    KtList<KaMDSliderGroup*> sliderGroups;
    KtStr lengthUnitName = "INCHES";
    float lengthUnitScale = 1.0f;
    KtStr angleUnitName = "RADIANS";
    float angleUnitScale = 1.0f;

private:
    // Reads a version-2 model definition from the rest of the stream into this model.
    void _readV2(std::istream& in, const KtStr& directory, const KtStr& path);
    // Stores b in slot id, growing the table; the slot must be empty.
    void _storeBody(KaBody* b);
    // Drops trailing empty slots, keeping at least one.
    void _trimTable();
};

// Deletes a model's polygons and meshes body by body while the model is still read (a
// conversion that takes each body's memory as it goes), then takes the rest out (finish, also
// on destruction), which leaves the model as removeAllPolygonalElements does. Between the two
// the model's own lists hold the pointers of the bodies released, which nothing may read.
// When the bodies' lists do not hold exactly as many elements as the model's, releaseBody
// does nothing and finish deletes them all.
class KaReleasedElements {
public:
    explicit KaReleasedElements(KaGraphicModel& model);
    ~KaReleasedElements() { finish(); }
    KaReleasedElements(const KaReleasedElements&) = delete;
    KaReleasedElements& operator=(const KaReleasedElements&) = delete;

    // Deletes the polygons and meshes of the body and empties its lists.
    void releaseBody(int id);
    void finish();

private:
    KaGraphicModel& _model;
    std::vector<const void*> _released; // every element deleted by releaseBody
    bool _byBody = false;
    bool _finished = false;
};

// The model's body lists as removal needs them.
inline KaBodyElementList<KaPolygon>& KaBodyPolygons(KaBody& b) {
    return b.polygons;
}
inline KaBodyElementList<KaTexturedPolygon>& KaBodyTexturedPolygons(KaBody& b) {
    return b.texturedPolygons;
}

// Partitions the materials by whether any element of the lists uses their id.
void KaPartitionMaterialsByUse(
    KtList<KaMaterial*>& used, KtList<KaMaterial*>& unused, const KtList<KaMaterial*>& materials,
    const std::vector<KaPolygon*>& polygons, const std::vector<KaBone*>& bones,
    const std::vector<KaTexturedPolygon*>& texturedPolygons,
    const std::vector<KaFlexPolygon*>& flexiblePolygons, const std::vector<KaMuscle*>& muscles,
    const std::vector<KaTMesh*>& meshes, const std::vector<KaTexturedTMesh*>& texturedMeshes,
    const std::vector<KaLine*>& lines);

// Subtree helpers (the descent follows each body's child list in order).
void KaCollectBodyNames(std::set<KtStr>& names, const KaBody& body);
// Merges one source body and its descendants into the target (see KaGraphicModel::merge); map
// gives the target id of each source material id. A tree deeper than maxDepth is reported as a
// cycle. False after an error.
bool KaMergeBody(KaGraphicModel& target, const KaBody& source, int offset, const char* suffix,
                 const KtArray<int>& map, int maxDepth);

void KaCollectLeafBodies(KtList<KaBody*>& leaves, KaBody& body);
void KaCollectSubtreeIds(const KaBody& body, std::set<int>& bodyIds, int& highestBodyId,
                         std::set<int>& materialIds);
void KaRemapMaterialIds(KaBody& body, const std::map<int, int>& map);
void KaMoveBodySubtree(KtDArray<KaBody*>& from, KtDArray<KaBody*>& to, KaBody& body);
// cs composed with the placements from the body up to, not including, body 0.
void KaAccumulateBodyTransform(KtCoordSystem& cs, const KaBody& body);
bool KaRemoveStaleFlex2Effects(KtDArray<KaVertex>& vertices, const std::set<int>& bodyIds);
bool KaRemoveSubtreeStaleFlex2Effects(KaBody& body, const std::set<int>& bodyIds);

// Version-1 writer of a body and its descendants.
void KaWriteBodyTreeV1(std::ostream& out, const KaBody& body);

// The triangles of a triangle mesh's strip, one per call of next.
class KaStripWalker {
public:
    explicit KaStripWalker(const KaTMesh& mesh) : _mesh(mesh) {}
    // The current triangle; then advances. False when the strip has no further triangle.
    bool next(int& a, int& b, int& c);

private:
    const KaTMesh& _mesh;
    int _flip = 0;
    int _v[3] = {0, 1, 2};
};

class KaBodyHierarchy {
public:
    KaBodyHierarchy() = default;
    explicit KaBodyHierarchy(const KtDArray<KaBodyObj*>& src) { assign(src); }
    KaBodyHierarchy(const KaBodyHierarchy&) = delete;
    KaBodyHierarchy& operator=(const KaBodyHierarchy&) = delete;
    ~KaBodyHierarchy() { deleteAll(); }

    void assign(const KtDArray<KaBodyObj*>& src);
    // Links every body under its parent; on a bad parent or a cycle of parents reports,
    // empties the table and returns false.
    bool link();
    void countBodies();
    void deleteAll();
    void clear() { deleteAll(); }
    void printOn(std::ostream& out) const;

    KtDArray<KaBodyObj*> bodies; // owned, indexed by id
    int bodyCount = 0;
};

// The graphic model file header: the magic line and the version (1.00 through 2.00).
bool KaReadGraphicModelHeader(std::istream& in, float* version);
bool KaReadGraphicModelFileVersion(const char* path, float* version);
// Opens a plain or compressed graphic model file and hands the stream, the file's directory
// ("." for a path without one) and the path to `read`. False after an error pushed since the
// start: a file that does not open gets notOpenedText, one whose reading failed notReadText (each
// a format whose "%s" takes the path).
bool KaReadGraphicModelPath(
    const char* path, const char* notOpenedText, const char* notReadText,
    const std::function<void(std::istream&, const KtStr&, const KtStr&)>& read);
// The next non-blank character, or 0 at the end of the stream.
char KaReadRecordLetter(std::istream& in);
void KaReadBodyHierarchy(KaBodyHierarchy& out, std::istream& in);
void KaReadBodyHierarchy(KaBodyHierarchy& out, const char* path);
