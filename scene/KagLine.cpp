/*
 * Sends a polyline's vertices to GL in list order, as a strip with normals, a strip of bare
 * positions or a closed white loop.
 */
#include "scene/KagLine.h"

#include "gl/KgGL.h"
#include "scene/KagMaterial.h"
#include "scene/KagVertex.h"

KagLine::KagLine(const KagLine& other, int elementType)
    : Kag_VertexListElement(elementType, other) {}

void KagLine::setVertices(const KtArray<KagVertex*>& v) {
    _setPointers(v);
}

void KagLine::drawSmooth() const {
    KgLineWidth(lineWidth);
    KgBeginLineStrip();
    for (int i = 0; i < vertices.count(); ++i) {
        KgNormal3fv(&vertices[i]->normal.x);
        KgVertex3fv(&vertices[i]->x);
    }
    KgEndLineStrip();
}

void KagLine::drawFlat() const {
    KgBeginLineStrip();
    for (int i = 0; i < vertices.count(); ++i)
        KgVertex3fv(&vertices[i]->x);
    KgEndLineStrip();
}

void KagLine::drawOutline() const {
    // Setting a plain colour drops the current material, so a material must be applied again
    // before further lit drawing.
    KagSetColor(0xffffff, 255);
    KgBeginLineLoop();
    for (int i = 0; i < vertices.count(); ++i)
        KgVertex3fv(&vertices[i]->x);
    KgEndLineLoop();
}
