/*
 * Draws the scene's helper geometry through the Kg layer. The floor is laid out in plane
 * coordinates, and its three axis numbers decide in vertex() which of x, y and z each coordinate
 * becomes. The arrows need lit materials, made at construction and compiled by the first draw. GL
 * state is shared with whatever is drawn next, so line width goes back to 1 and materials are
 * released at the end.
 */
#include "scene/KagDecorations.h"

#include <GL/gl.h>

#include <ostream>

#include "gl/KgGL.h"
#include "math/KtCoordSystem.h"
#include "scene/KagMaterial.h"

KagRotationAxes::KagRotationAxes() {
    name = "Rotation Axes";
}

void KagRotationAxes::draw(bool) {
    KagSetColor(uint32_t(color), 255);
    KgLineWidth(2);
    const float* c = center;
    for (int axis = 0; axis < 3; ++axis) {
        // With the centre at (1, 2, 3), the X line runs from (-5, 2, 3) to (7, 2, 3).
        float from[3] = {c[0], c[1], c[2]}, to[3] = {c[0], c[1], c[2]};
        from[axis] -= 6;
        to[axis] += 6;
        KgBeginLineStrip();
        KgVertex3fv(from);
        KgVertex3fv(to);
        KgEndLineStrip();
    }
    KgLineWidth(1);
}

KagFloor::KagFloor() {
    name = "Floor";
}

void KagFloor::setYUp() {
    upAxis = 1;
    planeAxis1 = 0;
    planeAxis2 = 2;
}

// The plane axes are Y then X: (1, 2, 0) is a cyclic shift of the Y-up order (0, 1, 2), so the
// surface quad winds counter-clockwise seen from above in both setups, which matters with culling
// on.
void KagFloor::setZUp() {
    upAxis = 2;
    planeAxis1 = 1;
    planeAxis2 = 0;
}

void KagFloor::vertex(float a, float b, float c) const {
    float p[3] = {0, 0, 0};
    p[planeAxis1] = a;
    p[upAxis] = b;
    p[planeAxis2] = c;
    KgVertex3fv(p);
}

void KagFloor::printOn(std::ostream& os) const {
    os << "floor parameters:\n";
    os << "  up_offset:\t" << upOffset << "\n";
    os << "  surfaceSize:\t" << max1 - min1 << "\n";
    os << "  gridSpacing:\t" << gridSpacing << "\n";
    os << "  drawSurface:\t" << (drawSurface ? 1 : 0) << "\n";
    os << "  surfaceColor:\t" << surfaceColor << "\n";
    os << "  draw grid:\t" << (drawGrid ? 1 : 0) << "\n";
    os << "  grid color:\t" << gridColor << "\n";
}

void KagFloor::draw(bool saveMatrix) {
    KgSetCulling(true);
    uint16_t depth = 0;
    if (saveMatrix)
        depth = KgPushMatrix();
    // Only the in-plane shift goes through the matrix; the height enters each vertex as upOffset.
    // Without saveMatrix this translation stays in the current matrix.
    float shift[3] = {0, 0, 0};
    shift[planeAxis1] = offset1;
    shift[planeAxis2] = offset2;
    KtCoordSystem t;
    t.setTranslation(KtPoint(shift[0], shift[1], shift[2]));
    KgMultMatrix(t.m);

    if (drawSurface) {
        KagSetColor(uint32_t(surfaceColor), 255);
        KgBeginPolygon();
        vertex(min1, upOffset, min2);
        vertex(min1, upOffset, max2);
        vertex(max1, upOffset, max2);
        vertex(max1, upOffset, min2);
        KgEnd();
    }
    if (drawGrid) {
        KagSetColor(uint32_t(gridColor), 255);
        if (drawSurface) {
            // The grid lies on the surface and must never be hidden by it.
            KgDepthFunc(7);
            KgDepthMask(false);
        }
        auto lineAlong2 = [&](float a) {
            KgBeginLineStrip();
            vertex(a, upOffset, min2);
            vertex(a, upOffset, max2);
            KgEndLineStrip();
        };
        auto lineAlong1 = [&](float c) {
            KgBeginLineStrip();
            vertex(min1, upOffset, c);
            vertex(max1, upOffset, c);
            KgEndLineStrip();
        };
        KgLineWidth(2);
        lineAlong2(0);
        lineAlong1(0);
        KgLineWidth(1);
        const float s = gridSpacing;
        // With zero or negative spacing the loops below would not end for the default extents.
        if (s > 0) {
            // The thick centre lines are already drawn, so k starts at 1. With the default spacing
            // 12 and limit -450, the last k is 37 (-444), as 38 gives -456; the edges get no line.
            for (int k = 1; - k * s >= min1; ++k)
                lineAlong2(-k * s);
            for (int k = 1; k * s <= max1; ++k)
                lineAlong2(k * s);
            for (int k = 1; - k * s >= min2; ++k)
                lineAlong1(-k * s);
            for (int k = 1; k * s <= max2; ++k)
                lineAlong1(k * s);
        }
        if (drawSurface) {
            KgDepthFunc(1);
            KgDepthMask(true);
        }
    }
    KagReleaseMaterial();
    if (saveMatrix)
        KgPopMatrix(depth);
}

KagAxes::KagAxes() {
    makeMaterials();
}

KagAxes::KagAxes(const KagAxes& other) : KagDecorationBase(other), showLabels(other.showLabels) {
    makeMaterials();
}

// The base class deletes its assignment, so members are copied one by one. The attachment,
// reference body and rotation mode of the target stay as they were.
KagAxes& KagAxes::operator=(const KagAxes& other) {
    hidden = other.hidden;
    name = other.name;
    showLabels = other.showLabels;
    return *this;
}

// Defined here because unique_ptr needs the complete KagMaterial to delete it, and the header only
// forward-declares the class.
KagAxes::~KagAxes() = default;

void KagAxes::makeMaterials() {
    auto make = [](float r, float g, float b) {
        auto m = std::make_unique<KagMaterial>();
        for (KtFColor* c :
             {static_cast<KtFColor*>(m->addAmbient()), static_cast<KtFColor*>(m->addDiffuse()),
              static_cast<KtFColor*>(m->addSpecular())}) {
            c->r = r;
            c->g = g;
            c->b = b;
        }
        return m;
    };
    xMaterial = make(0.5f, 0, 0);
    yMaterial = make(0, 0.5f, 0);
    zMaterial = make(0, 0, 0.5f);
}

void KagAxes::draw(bool) {
    // Compiling waits for a draw because display lists need a current GL context. The three are
    // compiled together, so the X material answers for all.
    if (xMaterial->displayList < 1) {
        xMaterial->compile();
        yMaterial->compile();
        zMaterial->compile();
    }
    KagMaterial* materials[3] = {xMaterial.get(), yMaterial.get(), zMaterial.get()};
    static const char* const labels[3] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis) {
        KagReleaseMaterial();
        if (KagCurrentMaterial() != materials[axis])
            materials[axis]->apply();
        KgArrow arrow;
        float tip[3] = {0, 0, 0};
        tip[axis] = 12;
        arrow.origin = KtPoint(0, 0, 0);
        arrow.dx = tip[0];
        arrow.dy = tip[1];
        arrow.dz = tip[2];
        arrow.length = 12;
        arrow.head = 1;
        arrow.shaftRadius = 0.15f;
        arrow.lineWidth = 1;
        arrow.labelX = tip[0];
        arrow.labelY = tip[1];
        arrow.labelZ = tip[2];
        arrow.label = showLabels ? labels[axis] : nullptr;
        arrow.draw();
    }
    KagReleaseMaterial();
}
