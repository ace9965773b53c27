// Vertex visitors: objects called once per vertex by the model's vertex pass over one body
// (KaGraphicModel::visitVertices), and the plain visitors for bounding boxes and furthest
// distances.
#pragma once

#include <vector>

#include "math/KtPoint.h"
#include "model/KaVertex.h"

class KaGraphicModel;

// Visits vertices that it may change.
class KaVertexVisitor {
public:
    virtual ~KaVertexVisitor() {}
    virtual void visit(KaVertex& v) = 0;
};

// Visits vertices read only.
class KaConstVertexVisitor {
public:
    virtual ~KaConstVertexVisitor() {}
    virtual void visit(const KaVertex& v) = 0;
};

// Passes every vertex on to a read-only visitor.
class ToConstVertexVisitor : public KaVertexVisitor {
public:
    explicit ToConstVertexVisitor(KaConstVertexVisitor* target) : target(target) {}
    void visit(KaVertex& v) override { target->visit(v); }
    KaConstVertexVisitor* target;
};

// Widens the caller's six box limits by every visited position.
class BoundingBoxVisitor : public KaConstVertexVisitor {
public:
    BoundingBoxVisitor(float* minX, float* maxX, float* minY, float* maxY, float* minZ, float* maxZ)
        : minX(minX), maxX(maxX), minY(minY), maxY(maxY), minZ(minZ), maxZ(maxZ) {}
    void visit(const KaVertex& v) override {
        widen(v.x, minX, maxX);
        widen(v.y, minY, maxY);
        widen(v.z, minZ, maxZ);
    }
    float *minX, *maxX, *minY, *maxY, *minZ, *maxZ;

private:
    static void widen(float p, float* lo, float* hi) {
        *lo = p < *lo ? p : *lo;
        *hi = p > *hi ? p : *hi;
    }
};

// Raises the caller's radius to the largest distance of a visited position from the centre.
class FurthestDistanceVisitor : public KaConstVertexVisitor {
public:
    FurthestDistanceVisitor(float* radius, const KtPoint& centre)
        : radius(radius), centre(centre) {}
    void visit(const KaVertex& v) override;
    float* radius;
    KtPoint centre;
};

// The vertex pass of many bodies at once: one walk over the model's polygons, textured
// polygons, meshes and textured meshes, each list in model order, visiting every vertex in place
// with the visitor of its element's body id (entries past the end or null: not visited). Gives
// what a vertex pass per body gives, without scanning every element list once per body.
void KaVisitVerticesByBody(KaGraphicModel& model, const std::vector<KaVertexVisitor*>& visitors);
