// Vertex visitors: objects called once per vertex by the model's vertex pass over one body
// (KaGraphicModel::visitVertices), and the plain visitors for bounding boxes and furthest
// distances.
#pragma once

#include <vector>

#include "math/KtPoint.h"
#include "model/KaVertex.h"

class KaGraphicModel;
class KaPolygon;
class KaTMesh;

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

// The vertex-carrying elements of a model (polygons, textured polygons, meshes, textured meshes)
// grouped once by body id, each group in model order, so that an operation over every body
// runs the vertex pass of each without scanning every element list again. Valid while the
// model's element lists are unchanged.
class KaVertexElementsByBody {
public:
    explicit KaVertexElementsByBody(const KaGraphicModel& model);
    // The vertex pass of one body: every vertex of its elements, visited in place.
    void visit(int bodyId, KaVertexVisitor& visitor) const;
    void visit(int bodyId, KaConstVertexVisitor& visitor) const;

private:
    std::vector<std::vector<KaPolygon*>> _polygons; // polygons, then textured polygons
    std::vector<std::vector<KaTMesh*>> _meshes;     // meshes, then textured meshes
};
