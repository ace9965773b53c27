// KagLine: an open polyline through vertices of its body, drawn with the line width of its
// material group.
#pragma once

#include "scene/KagBodyElement.h"
#include "toolkit/KtArray.h"

class KagLine : public Kag_BodyElement {
public:
    KagLine() : Kag_BodyElement(LineType) {}
    // Shares the other line's vertices and material; the width of the copy is 1.
    KagLine(const KagLine& other, int elementType = LineType);

    // Replaces the vertex pointers by a copy of the given ones.
    void setVertices(const KtArray<KagVertex*>& v);
    void retargetFlex2(int from, int to) { KagRetargetFlex2(vertices, from, to); }
    int vertexCount() const { return vertices.count(); }

    float minX() const override { return KagMinCoordinate(vertices, 0); }
    float maxX() const override { return KagMaxCoordinate(vertices, 0); }
    float minY() const override { return KagMinCoordinate(vertices, 1); }
    float maxY() const override { return KagMaxCoordinate(vertices, 1); }
    float minZ() const override { return KagMinCoordinate(vertices, 2); }
    float maxZ() const override { return KagMaxCoordinate(vertices, 2); }
    bool hasVertexEffects() const override { return KagAnyVertexEffects(vertices); }
    // A line strip with the line's width and the vertices' normals.
    void drawSmooth() const override;
    // A line strip of positions only, in the current width and normal.
    void drawFlat() const override;
    // The polyline closed back to its first vertex, unlit opaque white.
    void drawOutline() const override;
    void flip() override { KagReverse(vertices); }

    KtDArray<KagVertex*> vertices; // the body's vertices, not owned
    int lineWidth = 1;
};
