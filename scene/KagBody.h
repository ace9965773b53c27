// KagBody: one drawable body of the scene model. A node of the body tree (id, parent, children,
// placement and rest transforms), the owner of its elements, bones and shared vertices with
// their effects, and of the per-pass display state the scene writes before each draw. It serves
// the model layer as a body (KaGenericBody). Besides the tree services it measures and shows its
// geometry (bounds, boxes, labelled axes, normals, the in-view test) and deforms its vertices
// from their rest geometry. It is drawn in one of three ways (own materials, an override, a
// plain colour) that sort its elements into an opaque and a translucent list, walks its tree in
// each render pass, and takes its elements from the GEOMETRY records of a model definition.
#pragma once

#include <cfloat>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "model/KaBody.h"
#include "model/KaVertex.h"
#include "scene/KagBone.h"
#include "scene/KagModelComponent.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtSearchTree.h"
#include "toolkit/KtStr.h"

class KaBodyScaling;
class KaFlexPolygon;
class KaPolygon;
class KaTMesh;
class KaTexturedPolygon;
class KaTexturedTMesh;
class KagBody;
class KagBodyUpdateContext;
struct KagBodyDrawPass;
class KagVertexLookup;
struct KagBuildMessages;
struct KaMDBone;
struct KaMDMaterialGroup;
struct KaMDVertices;
class KagBodyShadowData;
class KagMaterial;
class KagModel;
class KagPolygon;
class KagSliderGroup;
class KagTMesh;
class KagTexelCoverageCache;
class KaVertexVisitor;
class KagTexturedPolygon;
class KagTexturedTMesh;
class KagVertex;
class Kag_BodyElement;
class Kag_BodyRenderElement;
struct KaMDBlendVEffects;
struct KaMDBone;
struct KaMDFlexVEffects;
struct KaTextureCoords;

// Rest data of one vertex that carries effects: the effects always start from these values.
struct KagBody_EffectVertex {
    float restPosition[3];
    float restNormal[3];
    KagVertex* vertex; // the body's vertex, not owned
};

// The record of the animated-geometry path: one channel offset per vertex into the values of
// the blend source.
struct KagBlendChannelTable {
    KtArray<int> channels;
    KagSliderGroup* source = nullptr; // not owned
};

// Array vertices refreshed from a moving vertex each frame.
struct KagEffectUpdate1 {
    int index;
    KagVertex* vertex;
};
struct KagEffectUpdate2 {
    int index;
    KagVertex* vertex;
    KagPolygon* polygon;
};
struct KagEffectUpdate3 {
    int index;
    KagVertex* vertex;
    KagTMesh* mesh;
    int corner;
};

// The eight corners of a box, corner k high in x for bit 0, y for bit 1, z for bit 2, then the
// unit vectors from the box centre to each corner.
struct KagBodyCornerBox {
    float corners[8][3];
    float directions[8][3];
};

class KagBody : public KaGenericBody, public Kag_ModelComponent {
public:
    static constexpr uint64_t kRecordTag = 0xee8a9f;

    KagBody();
    KagBody(const KagBody&) = delete;
    KagBody& operator=(const KagBody&) = delete;
    // Frees everything the body owns; child bodies belong to the model and stay.
    ~KagBody() override;

    // The model-layer body interface.
    const KtStr& name() const override { return _name; }
    int parentId() const override { return _parent ? _parent->id() : _parentId; }
    int id() const override { return _id; }
    KagBody* parent() const override { return _parent; }
    int numChildren() const override { return children.count(); }
    KagBody* child(int i) const override { return children[i]; }
    void transform(KtCoordSystem& out) const override { out = localTransform; }
    float scale() const override { return _scale; }

    void setId(int id) { _id = id; }
    void setParentId(int id) { _parentId = id; }
    // The stored parent id, used when no parent is linked.
    int storedParentId() const { return _parentId; }
    void setName(const KtStr& name) { _name = name; }
    void setParent(KagBody* p) { _parent = p; }
    void setScale(float s) { _scale = s; }

    // The shadow-volume record is built anew from the body's polygons and meshes.
    void createShadowVolume();
    // Empties the body: elements, vertices, children links, shadow record, render data; the
    // placement becomes the identity with scale 1.
    void clear();

    // Rest transforms, this body first, then every descendant.
    void updateRestTransforms();
    // Saves the translation and moves both placements to the scaling's origin point.
    void setScalingOrigin(const KaBodyScaling& scaling);
    // The base placement combined with m on the GL stack becomes the placement; the GL matrix
    // is left as it was.
    void setTransformFromGLMatrix(const float m[16]);
    void getRotation(KtMatrix3& out) const { localTransform.getRotation(out); }
    // The bodies from the root down to this one.
    void pathFromRoot(KtList<KagBody*>& path);
    // This body or the first of its descendants, depth first, with the id; null when none.
    KagBody* findBodyById(int id);
    bool hasChildWithId(int id) const;
    void exportTo(KaBodyObj& out) const;

    // Bounds, boxes and axes.
    void updateBoundingBox();
    void drawBoundingBox();
    KagBodyCornerBox cornerBox(float margin);
    void drawCornerBox(float margin);
    void drawSelectionBox();
    void drawOutlineBox();
    // Axis arrows in red, green and blue from the built-in materials, labelled when asked.
    void drawAxes(bool labels);
    // The axis length and shaft radius drawAxes uses.
    void axesSize(float& length, float& radius);

    // Normals.
    void recomputeNormals();
    void refreshVertexNormals();
    void recomputeNormalsIfVertices();
    void accumulateVertexNormals();
    void normalizeVertexNormals();

    // Bones.
    bool isBoneTranslucent(const KagBone& bone) const;
    bool hasTranslucentBones() const;
    void drawSelectedBones(bool allBones, bool translucent, const KtArray<KagMaterial*>* context,
                           bool secondForm, KagMaterial* material) const;

    // Whether the bounding box under the current GL projection and modelview shows in the view.
    bool isInView();
    // Whether the elements are drawn in the pass: geometry on, and the pass does not cull
    // bodies outside the view, or the body deforms, or it shows in the view.
    bool shouldDrawGeometry(const KagBodyDrawPass& pass);
    bool usesMaterial(const KagMaterial* m) const;
    bool findElementWithoutMaterial(int* kindOut) const;
    void collectTextureCoordinates(KtList<KaTextureCoords>& out) const;
    void transformLookupPoints(const KtCoordSystem& m);
    static KagMaterial* findMaterial(const KtArray<KagMaterial*>& materials, const KtStr& name);

    // Vertex effects from the model's records, while the body is built. vertexMap maps a model
    // vertex id - 1 to a body vertex index (-1: none).
    void addFlexEffects(const KtList<KaMDFlexVEffects*>& records, const KtArray<KagBody*>& bodies,
                        const KtArray<int>& vertexMap);
    void addBlendEffects(const KtArray<KaMDBlendVEffects*>& records, const KtArray<int>& vertexMap,
                         const KtArray<KagSliderGroup*>& sliderGroups);
    // Applies the effects of effect vertices first .. first + count - 1 from the rest geometry;
    // motion is the body's motion transform of the frame or null.
    void applyVertexEffectsRange(int first, int count, const KtCoordSystem* motion);
    void applyVertexEffects(const KtCoordSystem* motion);
    void rebuildEffectVertices();
    void resetEffectVertices(int first, int count);
    void resetAllEffectVertices() { resetEffectVertices(0, effectVertices.count()); }
    void storeRestGeometry();
    void removeFlexEffectsOf(int bodyId);
    void moveBodyWeight(int a, int b, int c, int d);

    // Vertex arrays and render elements.
    // Builds the shared arrays and update lists from the elements, then the render elements of
    // the opaque and the translucent list. The caller has emptied arrays and lists.
    void buildVertexArrays();
    // The animated-geometry path: sets blendChannelTable and appends one render element when
    // every vertex is driven by three unit blend channels and the opaque list holds only
    // polygons of one material; otherwise leaves blendChannelTable null.
    void buildAnimatedGeometry();
    // Effect vertices back at rest, then the update lists replayed.
    void resetAnimatedGeometry();
    // The array vertices that follow moving vertices take their current values.
    void replaySmoothUpdates();
    void replayFlatUpdates();
    void drawRenderElementsSmooth(bool useElementMaterials);
    void drawRenderElementsFlat(bool useElementMaterials);
    void deleteRenderElements() { _deleteRenderElements(); }

    // Every vertex of the body, then of each child in order, handed to the visitor as a model
    // vertex; what the visitor changes in the position and the exportable effects is written
    // back.
    void visitVertices(KaVertexVisitor& visitor);

    // Textured elements split and merged again.
    // Appends a copy of a polygon or mesh made through its model form (vertices exported with
    // the body id as own and dropped body and the parent id as flex body) and returns it; null
    // for other kinds.
    Kag_BodyElement* copyElement(const Kag_BodyElement& e, int bodyId, int parentId);
    // The element corners that share a position share one vertex afterwards: the duplicates'
    // flex weights are averaged onto the kept vertex, their other effects appended to it.
    void mergeVerticesByPosition();
    // Deletes the vertices that no polygon, mesh or line uses.
    void dropUnusedVertices();
    // Sets the translucent-texture flag of every textured element from the texels it shows;
    // a textured mesh whose triangles disagree is replaced by its triangles.
    void classifyTexturedElements(KagTexelCoverageCache& cache);

    // Ways of drawing and the opaque and translucent element lists. Every switch that changes
    // which elements are translucent repartitions at once; keepLists leaves the lists alone.
    void useOwnMaterials();
    // Colour mode in the packed colour (0xAABBGGRR). A body already in colour mode whose
    // opaque list still holds exactly its elements (and no translucent ones) only takes the
    // colour: a partition would give the same lists.
    void useColour(uint32_t packed);
    void setOverrideMaterial(KagMaterial* m, bool applyToBones, bool keepLists);
    void clearOverrideMaterial(bool keepLists);
    bool hasTranslucentMaterial() const;
    // The distinct materials of the bones, then of the elements, in order of first appearance
    // (null counts as one).
    void collectMaterials(KtArray<KagMaterial*>& out) const;
    void partitionElements(KagBodyUpdateContext& context);
    void partitionElements();
    // The opaque and translucent lists alone, leaving the render data as it is.
    void partitionElementLists();
    // Rebuilds the vertex arrays and render elements, or leaves it to the deferring context.
    void rebuildRenderData(KagBodyUpdateContext& context);
    void groupElementsByMaterial(KagBodyUpdateContext& context);
    // The elements of each material side by side, in order of the materials' first use; the
    // render data is left as it is.
    void sortElementsByMaterial();
    void geometryChanged(KagBodyUpdateContext& context);
    void geometryChanged();
    // Repartitions (when a context is given) and sets translucentSubtree, children first.
    void refreshTranslucency(KagBodyUpdateContext* context = nullptr);
    // translucentSubtree from this body's lists, colour and bones and its children's flags.
    void updateTranslucentSubtree();

    // Drawing in one render pass: this body and its descendants, this body only, and this body
    // under its base transform without a pass.
    void drawHierarchy(const KagBodyDrawPass& pass, bool saveMatrix);
    void draw(const KagBodyDrawPass& pass);
    void drawAlone();
    // Colour mode in a colour that is not fully opaque (after the colour override): the
    // elements then belong to the translucent passes, though the opaque list holds them.
    bool hasTranslucentColour() const;

    // Geometry from a GEOMETRY record: per material group its bones and elements over new
    // vertices of the set (vertexSet may be null), with the set's effects. A missing material
    // and a vertex the set does not hold are reported as warnings on the default list, or kept
    // in `messages` when given. Reads the other bodies' names and ids only, so that bodies may
    // be built on threads (each record's vertex set used by one body alone).
    void buildGeometry(const KtList<KaMDMaterialGroup*>& groups, const KaMDVertices* vertexSet,
                       const KtArray<KaTextureCoords>& textureCoords,
                       const KtArray<KagBody*>& bodies, const KtArray<KagMaterial*>& materials,
                       const KtArray<KagSliderGroup*>& sliderGroups,
                       KagBuildMessages* messages = nullptr);
    void addPolygonsFromGroup(const KaMDMaterialGroup& group, KagVertexLookup& lookup,
                              KagMaterial* material);
    void addTexturedPolygonsFromGroup(const KaMDMaterialGroup& group, KagVertexLookup& lookup,
                                      KagMaterial* material,
                                      const KtArray<KaTextureCoords>& textureCoords);
    void addTriangleStripsFromGroup(const KaMDMaterialGroup& group, KagVertexLookup& lookup,
                                    KagMaterial* material);
    void addTexturedTriangleStripsFromGroup(const KaMDMaterialGroup& group,
                                            KagVertexLookup& lookup, KagMaterial* material,
                                            const KtArray<KaTextureCoords>& textureCoords);
    void addLinesFromGroup(const KaMDMaterialGroup& group, KagVertexLookup& lookup,
                           KagMaterial* material);

    // Transforms and scalings.
    // The rest transform from the body's frame to the model frame; the root contributes
    // nothing.
    void globalTransform(KtCoordSystem& out) const;
    // The posed transform of the frame from the motion transform; parents first.
    void updateWorldTransform(const KtCoordSystem& motion);
    // Every bone whatever its translucency.
    void drawAllBones(const KtArray<KagMaterial*>* context, bool secondForm,
                      KagMaterial* material) const;
    // The scaling that undoes the given one for this body.
    void makeInverseScaling(const KaBodyScaling& scaling, KaBodyScaling& out) const;
    // Scales the vertices along the scaling's axes and moves the listed children with them;
    // moveOrigin saves the translation and puts the origin at the scaling's origin point,
    // otherwise the saved translation comes back.
    void applyScaling(const KaBodyScaling& scaling, bool moveOrigin);
    void restoreSavedTranslation();
    // Carries the effect vertices from one scaling to another (see the definition).
    void rescaleRestGeometry(const KaBodyScaling& from, const KaBodyScaling& to);
    // Scaling entry points: each ends with the scaled vertices as the new rest geometry. The
    // parent's scaling takes no part: the origin comes from the scaling or the saved
    // translation.
    void scaleWithOrigin(const KaBodyScaling& scaling, const KaBodyScaling& parentScaling);
    void scaleWithOriginAndReference(const KaBodyScaling& scaling,
                                     const KaBodyScaling& parentScaling,
                                     const KaBodyScaling& reference);
    void scaleKeepingOrigin(const KaBodyScaling& scaling, const KaBodyScaling& parentScaling);
    void scaleKeepingOriginAndReference(const KaBodyScaling& scaling,
                                        const KaBodyScaling& parentScaling,
                                        const KaBodyScaling& reference);

    // Elements and bones. The element array grows in steps of 500 entries.
    void appendElement(Kag_BodyElement* element);
    void trimElements();
    // Deletes the element when the body holds it; the last element takes its place.
    bool removeElement(Kag_BodyElement* element);
    // Every element, bone and vertex the body held before stays; the given ones go and are
    // deleted once each (elements the body does not hold are left alone).
    bool removeElements(const KtArray<Kag_BodyElement*>& gone);
    // Element factories over the body's vertex set.
    KagPolygon* addPolygon(const KaPolygon& record, KagMaterial* material,
                           const KtArray<KagSliderGroup*>& sliderGroups);
    KagTexturedPolygon* addTexturedPolygon(const KaTexturedPolygon& record, KagMaterial* material,
                                           const KtArray<KagSliderGroup*>& sliderGroups);
    KagPolygon* addFlexiblePolygon(const KaFlexPolygon& record, KagMaterial* material,
                                   const KtArray<KagSliderGroup*>& sliderGroups);
    KagTMesh* addTMesh(const KaTMesh& record, KagMaterial* material,
                       const KtArray<KagSliderGroup*>& sliderGroups);
    KagTexturedTMesh* addTexturedTMesh(const KaTexturedTMesh& record, KagMaterial* material,
                                       const KtArray<KagSliderGroup*>& sliderGroups);
    void addBones(const KtArray<KaMDBone>& records, KagMaterial* material);
    void addBone(const KagBone& bone);
    void addBoneFromRecord(const KaMDBone& record, KagMaterial* material);
    void recomputeBones();
    void setBoneSideCount(int sides);
    void deleteBones();
    // Appends the vertex set's vertices in its order.
    void sharedVertices(KtArray<KagVertex*>& out);
    // Drops each corner at the position of the corner kept before it (a run keeps one), then a
    // last corner at the first one's position; texture coordinates move with their corners.
    static bool removeDuplicateVertices(KtArray<KagVertex*>& vertices,
                                        KtArray<KaTextureCoords>* texCoords);
    // The mesh's strip swap flags become a copy of the record's flags, one per strip vertex in
    // the record's order, whatever the mesh held before.
    static void setTMeshSwapFlags(KaTMesh& mesh, const KtArray<int>& flags);

    // Vertex and element maintenance.
    // The tree's vertices join the body's; the tree is left empty.
    void adoptBuildVertices(KtSearchTree& tree);
    void adoptBuildVertices() { adoptBuildVertices(buildVertices); }
    void resetAndRebuildEffectVertices();
    void deleteElementsAndVertices();
    void deleteElementsExceptBones();
    // Unlinks the children with that id: no parent, parent id -1.
    void removeChildWithId(int id);
    // A polygon or triangle mesh replaced by its textured kind; null for an index outside.
    Kag_BodyElement* makeElementTextured(int index);
    void releaseShadowVolume();

    // Queries and the integrity check.
    float largestExtent();
    float largestAbsoluteBound();
    void printOn(std::ostream& out);
    // Without elements the union of the bones' bounds (radius radiusFactor times the bone
    // radius, mode the side count from 3 on), widened by 0.06.
    void boneBounds(float radiusFactor, int mode, float& minX, float& maxX, float& minY,
                    float& maxY, float& minZ, float& maxZ);
    // An ancestor below the root; a body is not its own descendant.
    bool isDescendantOf(const KagBody& other) const;
    // The deepest body on both paths from the root; null when the roots differ or the list is
    // empty.
    static KagBody* commonAncestor(KagBody* a, KagBody* b);
    static KagBody* commonAncestor(const KtArray<KagBody*>& bodies);
    void updateDominantMaterial();
    // The record tags of the body, its elements, vertices, effects, materials and children.
    bool isValid() const;
    // The OR of the predicate over the body (the first only) and every descendant.
    typedef bool (KagBody::*Predicate)() const;
    bool anyInSubtree(Predicate predicate) const;
    bool anyInChildren(Predicate predicate) const;

    uint64_t recordTag = kRecordTag;

private:
    int _id = -1;
    int _parentId = -1;
    KtStr _name;

public:
    // Render state written by the scene before each draw.
    bool ghosted = false;
    bool showSelectionBox = false;
    int axesMode = 0; // 0 none, 1 axes, 2 axes with labels
    bool boxStyle = false;
    bool wireframe = false;
    bool flatShaded = false;
    bool drawGeometry = false;
    bool drawBones = false;
    bool effectsOff = false;
    bool xRay = false;
    uint32_t highlightColour = 0x00ffffff; // 0x00BBGGRR
    float axesScalePercent = 100.0f;

    float boundsMinX = FLT_MAX, boundsMaxX = -FLT_MAX;
    float boundsMinY = FLT_MAX, boundsMaxY = -FLT_MAX;
    float boundsMinZ = FLT_MAX, boundsMaxZ = -FLT_MAX;
    bool boundsValid = false;

private:
    KagBody* _parent = nullptr; // not owned

public:
    KtCoordSystem localTransform;

private:
    float _scale = 1.0f;

public:
    KtDArray<KagBody*> children; // not owned: the model owns every body
    std::unique_ptr<KagBodyShadowData> shadowVolume;
    KtPoint savedTranslation;
    KtCoordSystem baseTransform;
    KagModel* model = nullptr; // not owned
    KtCoordSystem restWorldTransform;
    KtCoordSystem worldTransform;
    KtDArray<KagMaterial*>* builtInMaterials = nullptr; // not owned: red, green, blue
    KagMaterial* dominantMaterial = nullptr;           // not owned
    KagMaterial* overrideMaterial = nullptr;           // not owned
    bool overrideAppliesToBones = true;
    uint32_t colour = 0; // 0xAABBGGRR
    bool useMaterials = true;
    KtSearchTree buildVertices;   // the shared vertices by position while the body is built
    KtDArray<KagVertex*> vertices; // owned
    KtDArray<KagBody_EffectVertex> effectVertices;
    std::unique_ptr<KagBlendChannelTable> blendChannelTable;
    // Owned; a capacity grown in steps of 500, null beyond elementCount.
    KtDArray<Kag_BodyElement*> elements;
    KtDArray<Kag_BodyElement*> translucentElements; // not owned
    KtDArray<Kag_BodyElement*> opaqueElements;      // not owned
    std::vector<Kag_BodyRenderElement*> renderElements; // owned, drawn in order
    bool translucentSubtree = false;
    KtDArray<KagBone> bones;
    int elementCount = 0;
    int normalsValid = 0;
    KtDArray<float> vertexArray;   // 3 floats per array vertex
    KtDArray<float> normalArray;   // 3 floats per array vertex
    KtDArray<float> texCoordArray; // 2 floats per array vertex
    std::vector<KagEffectUpdate1> effectUpdates1;
    std::vector<KagEffectUpdate2> effectUpdates2;
    std::vector<KagEffectUpdate3> effectUpdates3;
    bool deformsShape = false;

private:
    void _deleteRenderElements();
    KagVertex* _mappedVertex(const KtArray<int>& vertexMap, int modelVertexId) const;
    void _drawAxisArrows(float length, float radius, bool labels);
    void _refreshAfterScaling();
    void _moveChildWithScaling(KagBody& child, const KaBodyScaling& scaling);
    void _deleteElementsAndVertices(bool keepBones);
    void _scaleAsRest(const KaBodyScaling& scaling, const KaBodyScaling* reference,
                      bool moveOrigin);
    void _drawBoxGeometry(const KagBodyDrawPass& pass);
    // Applies the override or sets the colour of colour mode for the pass; false when the
    // geometry does not show in it. elementMaterials: the elements apply their own.
    bool _selectColourSource(const KagBodyDrawPass& pass, bool& elementMaterials);
    void _drawOpaqueGeometry(const KagBodyDrawPass& pass);
    void _drawTranslucentGeometry(const KagBodyDrawPass& pass);
};

// The record one walk of the body tree in one render pass reads: the callbacks the scene sets
// the bodies' render flags and draws their attachments with, and the pass flags.
struct KagBodyDrawPass {
    // Sets the body's render flags; returns true when it also wrote the body's motion
    // transform into the matrix.
    bool (*beforeBody)(KagBody* body, const KagBodyDrawPass& pass, KtCoordSystem& motion,
                       void* data) = nullptr;
    void* beforeBodyData = nullptr;
    void (*afterBody)(KagBody* body, const KagBodyDrawPass& pass, bool hasChildren,
                      void* data) = nullptr;
    void* afterBodyData = nullptr;
    bool depthOnly = false;
    bool translucent = false;
    bool dynamicNormals = false;
    bool cullOutsideView = false;
    bool axesOfGhosted = false;
    bool ghost = false;
    const KtArray<KagMaterial*>* boneStyle = nullptr; // handed to the bone drawing
    KagMaterial* boneMaterial = nullptr;
};

// Defers the rebuild of bodies' render data over a batch of changes: while deferring, a rebuild
// request only remembers the body; switching deferral off (or destroying the context) rebuilds
// each remembered body once.
class KagBodyUpdateContext {
public:
    KagBodyUpdateContext() = default;
    KagBodyUpdateContext(const KagBodyUpdateContext&) = delete;
    KagBodyUpdateContext& operator=(const KagBodyUpdateContext&) = delete;
    ~KagBodyUpdateContext();

    // True when deferring; the body is then pending (once).
    bool note(KagBody* body);
    // Off rebuilds every pending body; on keeps the pending ones for the next switch off.
    void setDeferring(bool on);
    bool deferring() const { return _deferring; }
    int pendingCount() const { return int(_pending.size()); }

private:
    bool _deferring = false;
    std::vector<KagBody*> _pending; // in request order
    std::unordered_set<KagBody*> _pendingSet;
};

// Sorts the elements back to front under the current modelview matrix: the farthest bounding
// box centre first.
void KagSortByEyeDepth(KtArray<Kag_BodyElement*>& elements);
// Sorts keys[first .. last] ascending and moves the elements with their keys.
void KagQuickSortByKey(KtArray<float>& keys, KtArray<Kag_BodyElement*>& elements, int first,
                       int last);

// What the build of one GEOMETRY record reports, kept for later: when several bodies are built
// on threads, each record's reports are given out in record order, as one build after another
// gives them.
struct KagBuildMessages {
    std::vector<KtStr> warnings; // in report order
    std::string console;         // the text meant for the standard error stream
    // Writes the console text to the standard error stream and pushes the warnings onto the
    // default list, then forgets both.
    void emit();
};

// The body vertices of one material group of a GEOMETRY record: each vertex of the set the
// group uses becomes one new body vertex, made on first use.
class KagVertexLookup {
public:
    // usedCount is shared by the groups of one build: the entries of vertices in use. Warnings
    // go to `messages`, or straight to the default list when it is null.
    KagVertexLookup(const KaMDVertices* set, KtDArray<KagVertex*>& vertices, int& usedCount,
                    KagBuildMessages* messages = nullptr);
    // The body vertex of the 0-based set index; null for an index the set does not hold.
    KagVertex* vertex(int k);
    const KtArray<int>& indexMap() const { return _indexMap; }
    void warn(const KtStr& text);

private:
    KagBuildMessages* _messages;
    KtDArray<int> _indexMap;
    const KaMDVertices* _set;
    KtDArray<KagVertex*>& _vertices;
    int& _usedCount;
};

// The six faces of the body's bounding box (bounds recomputed when not valid): per face its
// outward normal, then its four corners, wound as the solid box draws them.
void KagBoundingBoxFaces(KagBody& body, float faces[6][5][3]);

// Copies n model vertices: each destination vertex gets the source's position and a copy of its
// effects.
void KagCopyModelVertices(KaVertex* destination, int n, const KaVertex* source);
// Destroys the vertices of an array made with new[], then sets the pointer to null and the count
// to 0; nothing for a null pointer.
void KagFreeModelVertices(KaVertex*& vertices, int& count);
