// Triangle meshes of a scene body: one triangle strip over the body's vertices with per-vertex
// swap flags (`KagTMesh`), its textured kind (`KagTexturedTMesh`), and the list of textured
// triangle polygons a textured strip can be cut into. A strip without swaps is issued as one GL
// strip; a strip with swaps cannot be, and is issued as the triangles of its strip walk.
#pragma once

#include "math/KtPoint.h"
#include "model/KaTextureCoords.h"
#include "scene/KagBodyElement.h"
#include "toolkit/KtArray.h"

class KaTMesh;
class KaTexturedTMesh;
class KagPolygon;
class KagSliderGroup;
class KagTexturedPolygon;
class KtSearchTree;

class KagTMesh : public Kag_VertexListElement {
public:
    KagTMesh() : Kag_VertexListElement(TMeshType) {}
    explicit KagTMesh(int elementType) : Kag_VertexListElement(elementType) {}
    // Shares the other mesh's vertices; flags, facet normals and material copied.
    KagTMesh(const KagTMesh& other, int elementType);

    // One vertex per model vertex through the vertex factory, shared through the body's vertex
    // set; the model's swap flags; then the facet normals.
    void build(const KaTMesh& model, KtSearchTree& vertexSet,
               const KtArray<KagSliderGroup*>& sliderGroups);
    // The given pointers and, per vertex, its swap flag (0 where the flag array ends).
    void setVertices(const KtArray<KagVertex*>& v, const KtArray<int>& swapFlags);
    // Normal i of the strip triangle that ends at vertex i; entries 0 and 1 repeat entry 2
    // (all zero for a strip under three vertices).
    void computeFacetNormals();
    // One GL strip with the vertices' normals, or with the facet normals.
    void drawStrip() const;
    void drawStripFlat() const;
    // Appends one polygon per strip triangle, carrying that triangle's facet normal.
    void toTrianglePolygons(KtDArray<KagPolygon>& out) const;
    // Calls visit(i, a, b, c) with the vertex indices a, b, c of the triangle that ends at
    // strip position i, for i = 2 ... n-1: a swap at i makes the vertex that stays the older
    // one, so that the next triangle pivots on it.
    template <class Visit> void walkStrip(Visit visit) const;

    void drawSmooth() const override;
    void drawFlat() const override;
    void drawOutline() const override { drawFlat(); }
    // Reverses the strip with its swap flags and negates the facet normals.
    void flip() override;

    // The vertices are in strip order.
    KtDArray<int> swapFlags; // one per vertex
    int hasSwaps = 0;
    KtDArray<KtPoint> facetNormals; // one per vertex

protected:
    // Plain or textured, vertex or facet normals: one strip without swaps, else the triangles
    // of the strip walk.
    void _issue(bool facet, const KtArray<KaTextureCoords>* coords) const;
};

class KagTexturedTMesh : public KagTMesh {
public:
    KagTexturedTMesh() : KagTMesh(TexturedTMeshType) {}
    // A mesh copied as the textured kind, without texture coordinates.
    explicit KagTexturedTMesh(const KagTMesh& mesh);

    // As KagTMesh::build, with the model's texture coordinates ((0, 0) where it has none).
    void build(const KaTexturedTMesh& model, KtSearchTree& vertexSet,
               const KtArray<KagSliderGroup*>& sliderGroups);
    void setTextureCoords(const KtArray<KaTextureCoords>& coords);

    void drawSmooth() const override;
    void drawFlat() const override;
    void drawOutline() const override { drawFlat(); }
    void drawUntextured() const override { KagTMesh::drawSmooth(); }
    // As the mesh, and the texture coordinates reversed with their vertices.
    void flip() override;

    KtDArray<KaTextureCoords> textureCoords; // one per vertex; empty until set
    bool translucentTexture = false;
};

// Textured triangle polygons cut from textured strips; the list's owner owns the polygons.
class KagTexturedPolygonList : public KtDArray<KagTexturedPolygon*> {
public:
    // Appends one textured polygon per strip triangle with the mesh's facet normal, material
    // and texture coordinates; nothing for a strip under three vertices.
    void addStrip(const KagTexturedTMesh& mesh);
};

template <class Visit> void KagTMesh::walkStrip(Visit visit) const {
    const int n = vertices.count();
    if (n < 3)
        return;
    int slot[2] = {0, 1};
    int next = 0; // the slot the next vertex replaces
    for (int i = 2; i < n; ++i) {
        if (i < swapFlags.count() && swapFlags[i])
            next = 1 - next;
        visit(i, slot[0], slot[1], i);
        slot[next] = i;
        next = 1 - next;
    }
}
