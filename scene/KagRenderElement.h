// Kag_BodyRenderElement: one draw unit of a body's vertex-array path. The body owns its render
// elements and deletes them through this base.
#pragma once

class Kag_BodyRenderElement {
public:
    // 0 basic, 1 triangle mesh, 2 polygon group, 3 textured polygon group, 4 animated geometry.
    explicit Kag_BodyRenderElement(int kind) : kind(kind) {}
    virtual ~Kag_BodyRenderElement() {}

    int kind;
};
