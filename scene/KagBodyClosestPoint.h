// The faces of a body's surface and the point of that surface nearest to a given point, in the
// body's own space and at the vertices' current positions. The animation's posed-geometry
// queries pose a body first and then look for surface points through these.
#pragma once

#include <vector>

#include "math/KtPoint.h"

class KagBody;
class KagVertex;

// Three vertices of a body in the winding their element draws them; all null when there is no
// triangle. The vertices belong to the body.
struct KagBodyTriangle {
    KagVertex* vertices[3] = {nullptr, nullptr, nullptr};

    bool isNull() const { return vertices[0] == nullptr; }
};

// Walks the faces of a body's polygons, textured polygons, triangle meshes and textured
// triangle meshes in element order (bones and lines have none). A polygon is one face, its
// whole loop; a mesh gives one face per triangle of its strip, the winding alternating as the
// strip's does (swap flags included). The body must not change while the walk lasts.
class KagBodyTriangleIterator {
public:
    explicit KagBodyTriangleIterator(const KagBody& body);

    // Moves to the next face; false once every face was visited. Call before the first face.
    bool next();
    // The current face: its vertex count (three for a strip triangle) and vertices.
    int count() const { return _count; }
    KagVertex* vertex(int i) const { return _face[i]; }

private:
    bool _enterElement();

    const KagBody& _body;
    int _element = -1;
    // The strip triangles of the current mesh, three vertex indices each, and the next one.
    std::vector<int> _strip;
    size_t _nextTriangle = 0;
    KagVertex* const* _face = nullptr;
    int _count = 0;
    KagVertex* _triangle[3] = {nullptr, nullptr, nullptr};
};

// The point of the body's faces nearest to p. triangle receives the vertices of the triangle
// that holds it (for a polygon, the triangle of its fan), planeValue the signed distance of p
// from that triangle's plane along its unit normal. The first face strictly nearest wins; faces
// without area are passed over. Without any face: the origin, a null triangle and 0.
KtPoint KagBodyClosestPoint(const KagBody& body, const KtPoint& p, KagBodyTriangle& triangle,
                            float& planeValue);
