// Polygons of a scene body: a closed loop of the body's vertices with one facet normal
// (`KagPolygon`), the textured polygon with one texture-coordinate pair per vertex that can turn
// about its Y axis to face the viewer (`KagTexturedPolygon`), and the abstract flexible polygon.
// They are built from the model's polygons, sharing vertices through the body's vertex set.
#pragma once

#include "math/KtPoint.h"
#include "model/KaTextureCoords.h"
#include "scene/KagBodyElement.h"
#include "toolkit/KtArray.h"

class KaFlexPolygon;
class KaPolygon;
class KaTexturedPolygon;
class KagSliderGroup;
class KagTexelCoverageCache;
class KtSearchTree;

class KagPolygon : public Kag_VertexListElement {
public:
    KagPolygon() : Kag_VertexListElement(PolygonType) {}
    // Shares the other polygon's vertices; facet normal, swapped flag and material copied.
    KagPolygon(const KagPolygon& other, int elementType = PolygonType);

    // Replaces the vertex pointers by a copy of the given ones and recomputes the facet normal.
    void setVertices(const KtArray<KagVertex*>& v);
    void computeFacetNormal();
    // One vertex per model vertex through the vertex factory, shared through the body's
    // vertex set, in the model's order; then the facet normal.
    void build(const KaPolygon& model, KtSearchTree& vertexSet,
               const KtArray<KagSliderGroup*>& sliderGroups);
    // The same over a model flexible polygon; a vertex whose body field is negative gets one
    // more flex effect of weight 1.
    void buildFlexible(const KaFlexPolygon& model, KtSearchTree& vertexSet,
                       const KtArray<KagSliderGroup*>& sliderGroups);
    // A GL polygon with the vertices' normals.
    void drawSmooth() const override;
    // A GL polygon with the facet normal.
    void drawFlat() const override;
    // The loop in unlit opaque white.
    void drawOutline() const override;
    // Reverses the loop and negates the facet normal.
    void flip() override;

    KtPoint facetNormal;
    int swapped = 0;

protected:
    explicit KagPolygon(int elementType) : Kag_VertexListElement(elementType) {}
    // The polygon's smooth drawing: the textured kind's untextured drawing.
    void _drawPolygonSmooth() const;
};

class KagTexturedPolygon : public KagPolygon {
public:
    KagTexturedPolygon() : KagPolygon(TexturedPolygonType) {}
    // A polygon copied as the textured kind, without texture coordinates.
    explicit KagTexturedPolygon(const KagPolygon& polygon);

    // As KagPolygon::build, with the model's swapped flag and texture coordinates.
    void build(const KaTexturedPolygon& model, KtSearchTree& vertexSet,
               const KtArray<KagSliderGroup*>& sliderGroups);
    // One pair per vertex from the array at the same index; (0, 0) where it has none.
    void setTextureCoords(const KtArray<KaTextureCoords>& coords);

    // Textured, with the vertices' normals; a swapped polygon first turns to face the viewer.
    void drawSmooth() const override;
    void drawFlat() const override;
    void drawUntextured() const override { _drawPolygonSmooth(); }
    void flip() override;

    // The flag from the texels of the enabled plain 2D texture that the polygon shows; false
    // without material, texture, or a material whose textures are all opaque.
    void updateTranslucentTexture(KagTexelCoverageCache& cache);

    KtDArray<KaTextureCoords> textureCoords; // one per vertex; empty until set
    bool translucentTexture = false;
    // Which texture of the material the polygon shows; consecutive textured polygons of one
    // material and texture index draw as one render element.
    int textureIndex = 0;

private:
    void _issueTextured(bool facetNormal) const;
};

// The modelview matrix under which a polygon centred at `centroid` keeps its own Y axis and
// turns about it to face the viewer, its centroid staying where it was drawn (both matrices
// column-major). A matrix whose Y axis is parallel to X (or zero) is left as it is.
void KagFacingMatrix(const float modelview[16], const KtPoint& centroid, float out[16]);

// The unit Newell normal of a closed loop; (0, 0, 0) for a degenerate one or no points.
KtPoint KagNewellNormal(const KagVertex* const* loop, int n);

// A polygon over flexible vertices; nothing in the scene derives it. The vertices it could not
// share (the set held a plain vertex at the same position) are its own.
class KagFlexiblePolygon : public Kag_VertexListElement {
public:
    KagFlexiblePolygon() : Kag_VertexListElement(PolygonType) {}
    ~KagFlexiblePolygon() override;

    // One flexible vertex per model vertex, with the model vertex's body field.
    void build(const KaFlexPolygon& model, KtSearchTree& vertexSet,
               const KtArray<KagSliderGroup*>& sliderGroups);

    // Left to a derived kind.
    bool hasVertexEffects() const override = 0;
    void drawSmooth() const override;
    void drawFlat() const override;
    void drawOutline() const override;

    // The vertices are KagFlexibleVertex objects, not owned unless in _own.
    KtPoint facetNormal;

private:
    KtDArray<KagVertex*> _own; // the vertices the set did not take, owned
};
