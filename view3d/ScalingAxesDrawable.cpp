/*
 * Draws the three scaling axes as GL arrows under a pushed matrix, so the rotation reaches nothing
 * drawn after them once the saved depth is popped.
 */
#include "view3d/ScalingAxesDrawable.h"

#include "gl/KgGL.h"
#include "scene/KagMaterial.h"

void ScalingAxesDrawable::draw(bool) {
    const uint16_t depth = KgPushMatrix();
    // The identity with the rotation in its upper-left block, column-major for GL.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // GL wants columns stored one after another: rotation(2, 1) goes to m[4 * 1 + 2], which is
    // m[6].
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m[4 * column + row] = rotation(row, column);
    KgMultMatrix(m);
    KagReleaseMaterial();
    for (int i = 0; i < 3; ++i) {
        KgArrow arrow;
        arrow.shaftRadius = 0.1f;
        arrow.head = 2;
        arrow.lineWidth = 0;
        arrow.length = 10;
        arrow.dx = i == 0 ? 10.0f : 0.0f;
        arrow.dy = i == 1 ? 10.0f : 0.0f;
        arrow.dz = i == 2 ? 10.0f : 0.0f;
        KgColorOpaque(!noSelectedAxis && selectedAxis == i ? kSelectedColour : kAxisColours[i]);
        arrow.draw();
    }
    KgPopMatrix(depth);
}
