// KagBone: the segment between two points of a body shown as a thin prism. The bone builds two
// rings of its own vertices around the end points, the end caps and side faces as polygons, and
// from them an indexed triangle mesh it draws with GL vertex arrays, with a material or in a
// plain colour.
#pragma once

#include <cstdint>

#include "math/KtPoint.h"
#include "scene/KagBodyElement.h"
#include "scene/KagVertex.h"
#include "toolkit/KtArray.h"

struct KaBone;
class KagPolygon;

// The triangles of a bone: three indices per triangle into three floats of position and of
// normal per mesh vertex.
struct KagBoneMesh {
    int triangleCount = 0;
    KtDArray<int> indices;
    KtDArray<float> positions;
    KtDArray<float> normals;

    void draw() const;
};

// The radius of every bone, in model length units.
extern const float KagBoneRadius;

class KagBone : public Kag_BodyElement {
public:
    KagBone();
    // Side count, end points and material of the other bone, without geometry: the owner
    // rebuilds it.
    KagBone(const KagBone& other);
    KagBone(const KtPoint& start, const KtPoint& end);
    KagBone& operator=(const KagBone&) = delete;
    ~KagBone() override;

    // The model bone's points, then rebuild.
    void setEndPoints(const KaBone& model);
    // Ring vertices, faces, bounds and mesh from the end points; the override material is
    // cleared.
    void rebuild();
    void clearGeometry();
    // With material `overrideWith` when given (then in the colour when the use-material flag is
    // off), else face by face from the list when given, else with the bone's material; in the
    // colour when the use-material flag is off.
    void draw(const KtArray<KagMaterial*>* list, KagMaterial* overrideWith) const;
    // As draw, with both faces' polygons drawn as lines; the polygon state is restored.
    void drawWireframe(const KtArray<KagMaterial*>* list, KagMaterial* overrideWith) const;
    // Face i with list[i] while the list lasts, the bone's material after.
    void drawFaces(const KtArray<KagMaterial*>& list) const;
    // The element's box (the six extremes), beside the ring bounds below.
    using Kag_BodyElement::bounds;
    // The bounds of the rings for the bone's end points with another side count and radius.
    void bounds(int sides, float radius, float& minX, float& maxX, float& minY, float& maxY,
                float& minZ, float& maxZ) const;
    void retargetFlex2(int from, int to);

    float minX() const override { return box[0]; }
    float minY() const override { return box[1]; }
    float minZ() const override { return box[2]; }
    float maxX() const override { return box[3]; }
    float maxY() const override { return box[4]; }
    float maxZ() const override { return box[5]; }
    bool hasVertexEffects() const override { return false; }
    void drawSmooth() const override { draw(nullptr, overrideMaterial); }
    void drawFlat() const override { draw(nullptr, overrideMaterial); }
    void drawOutline() const override { drawWireframe(nullptr, overrideMaterial); }
    void flip() override {}

    KtDArray<KagVertex> vertices;            // 2n ring vertices, owned
    KtDArray<KagPolygon*> polygons;          // start cap, end cap, n sides; owned
    KagMaterial* overrideMaterial = nullptr; // not owned
    uint32_t colour = 0;                     // packed 0x00BBGGRR
    bool useMaterial = true;
    int sideCount = 4;
    KtPoint start;
    KtPoint end;
    float box[6]; // min x, y, z, max x, y, z
    KagBoneMesh mesh;
};
