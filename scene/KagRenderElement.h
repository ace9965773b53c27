// Render elements: the draw units of a body's vertex-array path. Each draws one piece of the
// body's geometry from the body's shared position, normal and texture-coordinate arrays, in a
// smooth form (vertex normals) and a flat form (one normal per facet). Also the triangle-index
// records they are made from and two helpers of the immediate-mode path.
#pragma once

#include <cmath>
#include <cstdint>

#include "toolkit/KtArray.h"

class KagMaterial;
class KagPolygon;
class KagTMesh;
class KagVertex;
class Kag_BodyElement;

// Triangle indices into the body's arrays, three per triangle, filled slot by slot.
struct KagTriangleIndices {
    KagTriangleIndices() = default;
    KagTriangleIndices(const KagTriangleIndices&) = delete;
    KagTriangleIndices& operator=(const KagTriangleIndices&) = delete;
    ~KagTriangleIndices() { delete[] indices; }

    // Room for n triangles; any previous indices are freed.
    void init(int n);
    // The position of the next free triangle; fill advances by 3.
    int nextTriangle() {
        const int at = fill;
        fill += 3;
        return at;
    }

    int triangleCount = 0;
    unsigned* indices = nullptr; // 3 x triangleCount, owned
    int fill = 0;
    int capacity = 0;
};

// Polygons as corner counts and their corners one polygon after the other.
struct KagPolygonList {
    KtDArray<int> cornerCounts;
    KtDArray<unsigned> corners;
};

// Triangles with the polygon each came from.
struct KagTriangulation {
    KtDArray<int> polygonOfTriangle;
    KtDArray<unsigned> triangleCorners; // three per triangle
};

// A fan per polygon: (p0, p1, p2), (p0, p2, p3), ...; polygons under three corners give none.
void KagTriangulate(const KagPolygonList& list, KagTriangulation& out);
// Triangles of the polygons whose corner j is the map's entry offsets[i] + j.
void KagFillGroupTriangles(KagTriangleIndices& out, int triangleCount,
                           const KtArray<KagPolygon*>& polygons, const KtArray<int>& offsets,
                           const KtArray<unsigned>& cornerIndices);

class Kag_BodyRenderElement {
public:
    static constexpr uint64_t kRecordTag = 0xff9182;
    enum Kind { Basic = 0, TMesh = 1, PolyGroup = 2, TexturedPolyGroup = 3, AnimatedGeometry = 4 };

    Kag_BodyRenderElement(int kind, bool translucent) : kind(kind), translucent(translucent) {}
    Kag_BodyRenderElement(const Kag_BodyRenderElement&) = default;
    virtual ~Kag_BodyRenderElement() { recordTag = 0; }

    virtual bool usesTexCoords() const = 0;
    virtual bool usesNormals() const = 0;
    virtual void drawSmooth(bool applyMaterial) = 0;
    virtual void drawFlat() = 0;

    uint64_t recordTag = kRecordTag;
    int kind;
    bool translucent;
};

// A body element drawn in immediate mode.
class KagBasicRenderElement : public Kag_BodyRenderElement {
public:
    KagBasicRenderElement(Kag_BodyElement* e, bool translucent)
        : Kag_BodyRenderElement(Basic, translucent), element(e) {}
    bool usesTexCoords() const override;
    bool usesNormals() const override { return false; }
    void drawSmooth(bool applyMaterial) override;
    void drawFlat() override;

    Kag_BodyElement* element; // not owned
};

// A triangle mesh from the shared arrays: one strip, or the strip walk's triangles when the
// mesh has swaps (a strip with swaps is no GL strip).
class KagTMeshRenderElement : public Kag_BodyRenderElement {
public:
    explicit KagTMeshRenderElement(bool translucent) : Kag_BodyRenderElement(TMesh, translucent) {}
    KagTMeshRenderElement(const KagTMeshRenderElement& other);
    KagTMeshRenderElement& operator=(const KagTMeshRenderElement& other);
    ~KagTMeshRenderElement() override;

    // Index arrays from one smooth and one flat array index per vertex entry of the mesh.
    void init(const unsigned* smooth, const unsigned* flat, KagTMesh* m);
    bool usesTexCoords() const override;
    bool usesNormals() const override { return true; }
    void drawSmooth(bool applyMaterial) override;
    void drawFlat() override;

    KagTMesh* mesh = nullptr;         // not owned
    unsigned* smoothIndices = nullptr; // owned
    int count = 0;                     // indices drawn
    unsigned* flatIndices = nullptr;   // owned
    unsigned mode = 5;                 // GL_TRIANGLE_STRIP, or GL_TRIANGLES (4) for swaps

private:
    void _free();
};

// GL's back-face culling worked out ahead for the current matrices, so that a body whose
// arrays do not move need not send the triangles GL would drop. A triangle of corners a, b, c
// shows with the sign of the determinant of its corners' clip coordinates (x, y, w), which is
// eye . plane(a, b, c): eye the view's centre of projection in the body's coordinates, plane
// the triangle's homogeneous plane. Only triangles culled by a clear margin are left out; the
// rest go to GL, which decides for them as before, so the picture does not change.
class KagCullView {
public:
    // Reads the state and the matrices from GL; false (nothing to leave out) when GL renders
    // with culling off, culls both faces, draws polygons other than filled, is selecting or
    // giving feedback, or is making a display list.
    bool setUp();
    // Whether GL culls a triangle of the plane (4 floats, see KagTrianglePlane): its
    // determinant has the culled sign by more than kMargin of the sum of its terms' sizes.
    bool culls(const float* plane) const {
        float v = 0, size = 0;
        for (int k = 0; k < 4; ++k) {
            v += eye[k] * plane[k];
            size += marginEye[k] * std::fabs(plane[k]);
        }
        return v < -size;
    }

    // The same view for coordinates whose origin is at (x, y, z) of these.
    KagCullView shifted(float x, float y, float z) const;

    static constexpr float kMargin = 1e-3f;
    // The eye times the sign of the determinants GL keeps, and its sizes times the margin.
    float eye[4] = {0, 0, 0, 0};
    float marginEye[4] = {0, 0, 0, 0};
};

// The four minors of the corners (a b c) over a row of ones, each without one of the rows x, y,
// z, 1 in turn: with a view's eye (the matching minors of its clip rows x, y, w) their dot
// product is the determinant of the corners' clip coordinates.
void KagTrianglePlane(const float* a, const float* b, const float* c, float out[4]);

// Consecutive polygons of one material as triangles.
class KagPolyGroupRenderElement : public Kag_BodyRenderElement {
public:
    explicit KagPolyGroupRenderElement(bool translucent, int k = PolyGroup)
        : Kag_BodyRenderElement(k, translucent) {}
    // T triangles from the group's corner offsets and per-corner smooth and flat indices.
    void init(const KtArray<int>& offsets, const KtArray<unsigned>& smooth,
              const KtArray<unsigned>& flat, const KtArray<KagPolygon*>& polygons);
    bool usesTexCoords() const override { return false; }
    bool usesNormals() const override { return true; }
    void drawSmooth(bool applyMaterial) override;
    void drawFlat() override;
    // The smooth form without the triangles the view culls; positions are the body's vertex
    // array (3 floats an entry, count floats), which must not have changed since the first
    // such draw.
    void drawSmoothFacing(const KagCullView& view, const float* positions, int count,
                          bool applyMaterial);
    // The indices the last facing draw sent.
    int facingIndexCount() const { return _facingCount; }

    KagMaterial* material = nullptr; // not owned
    KagTriangleIndices smoothTriangles;
    KagTriangleIndices flatTriangles;

private:
    KtDArray<float> _planes;     // 4 per smooth triangle, made at the first facing draw
    KtDArray<unsigned> _facing;  // the indices of the triangles the last facing draw sent
    int _facingCount = 0;
    float _facingEye[4] = {0, 0, 0, 0}; // the view they were chosen for; none yet while 0
};

class KagTPolyGroupRenderElement : public KagPolyGroupRenderElement {
public:
    explicit KagTPolyGroupRenderElement(bool translucent)
        : KagPolyGroupRenderElement(translucent, TexturedPolyGroup) {}
    bool usesTexCoords() const override { return true; }
};

// All polygons of a body whose vertices come straight from blend channels: the smooth form
// draws the shared vertices, the flat form per-triangle corner copies after them.
class KagAnimatedGeoRenderElement : public Kag_BodyRenderElement {
public:
    KagAnimatedGeoRenderElement(KagMaterial* m, KtDArray<float>* positionArray,
                                KtDArray<KagVertex*>* vertices)
        : Kag_BodyRenderElement(AnimatedGeometry, false), material(m), positions(positionArray),
          vertexList(vertices) {}
    void build(KtDArray<float>& normals, const KtArray<KagPolygon*>& polygons);
    bool usesTexCoords() const override { return false; }
    bool usesNormals() const override { return true; }
    void drawSmooth(bool applyMaterial) override;
    void drawFlat() override;

    KagMaterial* material;              // not owned
    KtDArray<float>* positions;         // the body's vertex array
    KtDArray<KagVertex*>* vertexList;   // the body's vertices
    KagTriangleIndices smoothTriangles;
    int vertexCount = 0;
    bool notBuilt = true;
    KtDArray<int> flatCorners;
};

// Each element of the list drawn in immediate mode, its material made current first when asked.
void KagDrawElementList(const KtArray<Kag_BodyElement*>& list, bool applyMaterials, bool flat);
// The material made current, or its ambient colour set as a plain colour (black without one).
void KagApplyMaterialOrColour(KagMaterial* material, bool asMaterial);
// Makes the material current unless it is null or current already.
void KagApplyMaterial(KagMaterial* material);
