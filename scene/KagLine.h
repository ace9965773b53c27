// KagLine: an open polyline through vertices of its body, drawn with the line width of its
// material group.
#pragma once

#include "scene/KagBodyElement.h"
#include "toolkit/KtArray.h"

class KagLine : public Kag_VertexListElement {
public:
    KagLine() : Kag_VertexListElement(LineType) {}
    // Shares the other line's vertices and material; the width of the copy is 1.
    KagLine(const KagLine& other, int elementType = LineType);

    // Replaces the vertex pointers by a copy of the given ones.
    void setVertices(const KtArray<KagVertex*>& v);
    // A line strip with the line's width and the vertices' normals.
    void drawSmooth() const override;
    // A line strip of positions only, in the current width and normal.
    void drawFlat() const override;
    // The polyline closed back to its first vertex, unlit opaque white.
    void drawOutline() const override;
    void flip() override { KagReverse(vertices); }

    int lineWidth = 1;
};
