// KagBody: one drawable body of the scene model. A node of the body tree (id, parent, children,
// placement and rest transforms), the owner of its elements, bones and shared vertices with
// their effects, and of the per-pass display state the scene writes before each draw. It serves
// the model layer as a body (KaGenericBody). Besides the tree services it measures and shows its
// geometry (bounds, boxes, labelled axes, normals, the in-view test) and deforms its vertices
// from their rest geometry.
#pragma once

#include <cfloat>
#include <cstdint>
#include <iosfwd>
#include <set>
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
class KagBodyShadowData;
class KagMaterial;
class KagModel;
class KagPolygon;
class KagSliderGroup;
class KagTMesh;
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
    // Whether the elements are drawn in a pass that does or does not cull bodies outside the
    // view.
    bool shouldDrawGeometry(bool passCullsOutsideView);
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

    // Render data and its deferral through an update context.
    void partitionElements(KagBodyUpdateContext& context);
    void partitionElements();
    void rebuildRenderData(KagBodyUpdateContext& context);
    void geometryChanged(KagBodyUpdateContext& context);
    void geometryChanged();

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
    KagBodyShadowData* shadowVolume = nullptr; // owned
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
    KagBlendChannelTable* blendChannelTable = nullptr; // owned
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
};

// Defers the rebuild of bodies' render data for a batch of changes.
class KagBodyUpdateContext {
public:
    KagBodyUpdateContext() = default;
    KagBodyUpdateContext(const KagBodyUpdateContext&) = delete;
    KagBodyUpdateContext& operator=(const KagBodyUpdateContext&) = delete;
    ~KagBodyUpdateContext();

    bool note(KagBody* body);
    void setDeferring(bool deferring);

    bool deferring = false;
    std::set<KagBody*> pending;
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
