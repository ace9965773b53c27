/*
 * Holds the geometry of one body of a model: its place in the body tree, bounds, boxes, axes,
 * normals, bones and the vertex effects that bend its shape. Effects are first attached to
 * vertices, then rebuildEffectVertices lists the affected vertices with their rest position and
 * normal, and applyVertexEffects computes the deformed shape from those rest values. Because it
 * starts from rest each time, repeated application does not accumulate. The rest transforms must
 * be current before effects that follow another body are applied. Bounds are computed on demand
 * and marked stale when effects move vertices.
 */
#include "scene/KagBody.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "gl/KgGL.h"
#include "model/KaGraphicScaling.h"
#include "model/KaModelData.h"
#include "scene/KagBodyBoxHit.h"
#include "scene/KagBodyElement.h"
#include "scene/KagBodyShadow.h"
#include "scene/KagElementCast.h"
#include "scene/KagMaterial.h"
#include "scene/KagModel.h"
#include "scene/KagPolygon.h"
#include "scene/KagRenderElement.h"
#include "scene/KagSliderGroup.h"
#include "scene/KagTMesh.h"
#include "scene/KagVertex.h"

KagBody::KagBody() : Kag_ModelComponent(3) {
    localTransform.setScaledIdentity(1.0f);
    baseTransform.setScaledIdentity(1.0f);
    buildVertices.openIterators() = 0;
    // Vertices still in the set when the body goes were never adopted: the body owns them.
    buildVertices.setDisposal([](void* item, void*) { delete static_cast<KagVertex*>(item); },
                              nullptr);
}

KagBody::~KagBody() {
    clear();
    // clear() leaves the blend channel table alone, so it is dropped here.
    blendChannelTable.reset();
}

void KagBody::_deleteRenderElements() {
    for (Kag_BodyRenderElement* e : renderElements)
        delete e;
    renderElements.clear();
}

void KagBody::releaseShadowVolume() {
    shadowVolume.reset();
}

// The old volume goes first, so the faces are collected into an empty structure; linking and
// grouping then work on the collected faces.
void KagBody::createShadowVolume() {
    releaseShadowVolume();
    shadowVolume = std::make_unique<KagBodyShadowData>();
    shadowVolume->addFacesFromElements(*this);
    shadowVolume->linkFaces();
    shadowVolume->groupMeshes();
}

void KagBody::clear() {
    // The children are dropped from the list but not deleted: this body does not destroy the
    // bodies below it.
    children.resize(0);
    // The render data points into the elements and vertices: it goes first.
    _deleteRenderElements();
    effectUpdates1.clear();
    effectUpdates2.clear();
    effectUpdates3.clear();
    // Both limits are checked because elementCount is kept apart from the array's own size.
    for (int i = 0; i < elementCount && i < elements.count(); ++i)
        delete elements[i];
    elements.resize(0);
    elementCount = 0;
    translucentElements.resize(0);
    opaqueElements.resize(0);
    for (int i = 0; i < vertices.count(); ++i)
        delete vertices[i];
    vertices.resize(0);
    // Must come after the vertices are gone from the array: with none left it empties
    // effectVertices, whose entries still point to the deleted vertices, and turns deformsShape
    // off.
    rebuildEffectVertices();
    releaseShadowVolume();
    localTransform.setScaledIdentity(1.0f);
    _scale = 1.0f;
    for (float& e : baseTransform.m)
        e = 0.0f;
    _parent = nullptr;
    _parentId = 0;
    _name = KtStr();
    ghosted = false;
    showSelectionBox = false;
    normalsValid = 0;
    axesMode = 0;
    vertexArray.resize(0);
    normalArray.resize(0);
    texCoordArray.resize(0);
    boundsValid = false;
}

// ---- tree and transforms ----

void KagBody::updateRestTransforms() {
    // The parent's rest transform is read as it stands, so an update has to start at the topmost
    // body that changed. The model pointer is handed down on the same walk; a body without a
    // parent keeps its own.
    if (_parent) {
        KtCoordSystemMultiply(restWorldTransform, localTransform, _parent->restWorldTransform);
        model = _parent->model;
    } else {
        restWorldTransform = localTransform;
    }
    // The scale enters before the children are visited, so they inherit it through this rest
    // transform. With a scale of 2 here and 3 in a child, the child's rest axes are scaled by 6.
    const float s = scale();
    restWorldTransform.preScale(s, s, s);
    for (int i = 0; i < children.count(); ++i)
        children[i]->updateRestTransforms();
}

// Each call first saves the local translation it is about to replace, then puts the same
// correction into both transforms and passes the change down to the children.
void KagBody::setScalingOrigin(const KaBodyScaling& scaling) {
    savedTranslation = localTransform.translation();
    baseTransform.setTranslation(scaling.otoCorrection);
    localTransform.setTranslation(scaling.otoCorrection);
    // clear() leaves baseTransform all zero, so the homogeneous element has to be set as well as
    // the translation.
    baseTransform.m[15] = 1.0f;
    localTransform.m[15] = 1.0f;
    updateRestTransforms();
}

// Uses the matrix stack as a calculator: m is loaded, multiplied by the present base transform and
// read back. The push and the pop with its depth leave the caller's current matrix as it was. The
// rest transforms are not refreshed here; updateRestTransforms does that.
void KagBody::setTransformFromGLMatrix(const float m[16]) {
    const uint16_t depth = KgPushMatrix();
    KgLoadMatrix(m);
    KgMultMatrix(baseTransform.m);
    KgGetCurrentMatrix(baseTransform.m);
    KgPopMatrix(depth);
    localTransform = baseTransform;
}

// Climbs from this body and puts each parent in front, so the list runs from the root to this
// body, both included. A body with id 0 ends the climb even if it has a parent.
void KagBody::pathFromRoot(KtList<KagBody*>& path) {
    path.clear();
    KagBody* b = this;
    path.append(b);
    while (b->id() != 0 && b->parent()) {
        b = b->parent();
        path.prepend(b);
    }
}

// Depth first, the body itself before its children; if an id occurs twice, the first one met on
// that walk is returned.
KagBody* KagBody::findBodyById(int wanted) {
    if (id() == wanted)
        return this;
    for (int i = 0; i < children.count(); ++i)
        if (KagBody* found = children[i]->findBodyById(wanted))
            return found;
    return nullptr;
}

// Looks at direct children alone; findBodyById searches the whole subtree.
bool KagBody::hasChildWithId(int wanted) const {
    for (int i = 0; i < children.count(); ++i)
        if (children[i]->id() == wanted)
            return true;
    return false;
}

// The placement is the local transform, into which the body's scale is not multiplied:
// updateRestTransforms adds that to the rest transform alone.
void KagBody::exportTo(KaBodyObj& out) const {
    out.setParentId(_parentId);
    out.setId(_id);
    out.setName(_name);
    out.placement = localTransform;
}

// The destination must already hold n vertices. Each is reset before it is filled, and effects are
// cloned so that source and copy do not share effect objects.
void KagCopyModelVertices(KaVertex* destination, int n, const KaVertex* source) {
    for (int i = 0; i < n; ++i) {
        destination[i].reset();
        destination[i].setPosition(source[i].position());
        const KaVertexEffects& effects = source[i].effects();
        for (int k = 0; k < effects.count(); ++k)
            destination[i].addEffect(effects[k]->clone());
    }
}

// The array must come from new[]. Pointer and count are cleared in the caller's variables, so a
// second call does nothing.
void KagFreeModelVertices(KaVertex*& vertices, int& count) {
    if (!vertices)
        return;
    delete[] vertices;
    vertices = nullptr;
    count = 0;
}

// ---- bounds, boxes and axes ----

void KagBody::updateBoundingBox() {
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    auto widen = [&](const Kag_BodyElement& e, float margin) {
        float elo[3], ehi[3];
        e.bounds(elo, ehi);
        for (int a = 0; a < 3; ++a) {
            if (elo[a] < lo[a])
                lo[a] = elo[a] - margin;
            if (ehi[a] > hi[a])
                hi[a] = ehi[a] + margin;
        }
    };
    // Elements decide the bounds if there are any, and bones are then ignored. Bones count for a
    // body without elements, with a margin of 0.06 that elements do not get. A body with neither
    // gets the cube from -1 to 1, so that the bounds are still usable.
    if (elementCount > 0) {
        for (int i = 0; i < elementCount; ++i)
            if (elements[i])
                widen(*elements[i], 0.0f);
    } else if (bones.count() > 0) {
        for (int i = 0; i < bones.count(); ++i)
            widen(bones[i], 0.06f);
    } else {
        for (int a = 0; a < 3; ++a) {
            lo[a] = -1.0f;
            hi[a] = 1.0f;
        }
    }
    boundsMinX = lo[0];
    boundsMaxX = hi[0];
    boundsMinY = lo[1];
    boundsMaxY = hi[1];
    boundsMinZ = lo[2];
    boundsMaxZ = hi[2];
    boundsValid = true;
}

void KagBoundingBoxFaces(KagBody& body, float faces[6][5][3]) {
    if (!body.boundsValid)
        body.updateBoundingBox();
    const float x0 = body.boundsMinX, x1 = body.boundsMaxX, y0 = body.boundsMinY,
                y1 = body.boundsMaxY, z0 = body.boundsMinZ, z1 = body.boundsMaxZ;
    // Each row holds the outward normal and then four corners. The corners run counter-clockwise
    // seen from outside, so the winding agrees with the normal; keep that order when changing a
    // row.
    const float table[6][5][3] = {
        {{0, 0, -1}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}},
        {{0, 0, 1}, {x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1}, {x1, y0, z1}},
        {{-1, 0, 0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}},
        {{1, 0, 0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, {x1, y0, z0}},
        {{0, 1, 0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}},
        {{0, -1, 0}, {x0, y0, z1}, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}},
    };
    for (int f = 0; f < 6; ++f)
        for (int k = 0; k < 5; ++k)
            for (int a = 0; a < 3; ++a)
                faces[f][k][a] = table[f][k][a];
}

void KagBody::drawBoundingBox() {
    // updateBoundingBox would give an empty body a cube, which is not to be drawn here.
    if (elementCount == 0 && bones.count() == 0)
        return;
    float faces[6][5][3];
    KagBoundingBoxFaces(*this, faces);
    for (const auto& face : faces) {
        KgBeginPolygon();
        KgNormal3fv(face[0]);
        for (int k = 1; k < 5; ++k)
            KgVertex3fv(face[k]);
        KgEnd();
    }
}

// Returns the eight corners of the bounds widened by the margin, with a direction for each. A body
// without elements and bones gets a cube from -2 to 2, and there the margin is not used.
KagBodyCornerBox KagBody::cornerBox(float margin) {
    if (!boundsValid)
        updateBoundingBox();
    float lo[3], hi[3];
    if (elementCount > 0 || bones.count() > 0) {
        lo[0] = boundsMinX - margin;
        lo[1] = boundsMinY - margin;
        lo[2] = boundsMinZ - margin;
        hi[0] = boundsMaxX + margin;
        hi[1] = boundsMaxY + margin;
        hi[2] = boundsMaxZ + margin;
    } else {
        for (int a = 0; a < 3; ++a) {
            lo[a] = -2.0f;
            hi[a] = 2.0f;
        }
    }
    KagBodyCornerBox box;
    for (int k = 0; k < 8; ++k) {
        float length2 = 0.0f;
        for (int a = 0; a < 3; ++a) {
            // Bit a of the corner number picks the high or low bound on axis a: corner 5 is binary
            // 101, so it has high x, low y and high z. drawCornerBox relies on this numbering.
            box.corners[k][a] = (k >> a) & 1 ? hi[a] : lo[a];
            // The direction points from the box centre to the corner and is brought to unit length
            // below; a box shrunk to a point gives zero vectors instead of a division by zero.
            box.directions[k][a] = box.corners[k][a] - (lo[a] + hi[a]) * 0.5f;
            length2 += box.directions[k][a] * box.directions[k][a];
        }
        const float length = std::sqrt(length2);
        for (int a = 0; a < 3; ++a)
            box.directions[k][a] = length > 0.0f ? box.directions[k][a] / length : 0.0f;
    }
    return box;
}

void KagBody::drawCornerBox(float margin) {
    const KagBodyCornerBox box = cornerBox(margin);
    auto corner = [&](int k) {
        KgNormal3fv(box.directions[k]);
        KgVertex3fv(box.corners[k]);
    };
    // Neighbours in each loop differ in one bit of the corner number, so each line follows an edge
    // of the box. 0, 1, 3, 2 go round the low z face and 7, 6, 4, 5 round the high one; the four
    // strips join corners that differ by 4.
    KgBeginLineLoop();
    for (int k : {0, 1, 3, 2})
        corner(k);
    KgEndLineLoop();
    KgBeginLineLoop();
    for (int k : {7, 6, 4, 5})
        corner(k);
    KgEndLineLoop();
    const int edges[4][2] = {{0, 4}, {2, 6}, {3, 7}, {1, 5}};
    for (const auto& e : edges) {
        KgBeginLineStrip();
        corner(e[0]);
        corner(e[1]);
        KgEndLineStrip();
    }
}

// Stands half a unit outside the bounds, clear of the box from drawOutlineBox.
void KagBody::drawSelectionBox() {
    KagSetColor(highlightColour, 255);
    KgLineWidth(1);
    drawCornerBox(0.5f);
}

// Sets no colour, so the box appears in whichever colour the caller has made current.
void KagBody::drawOutlineBox() {
    KgLineWidth(1);
    drawCornerBox(0.0f);
}

void KagBody::axesSize(float& length, float& radius) {
    if (!boundsValid)
        updateBoundingBox();
    // Without elements there is no extent to measure, so the size is fixed: length 10 and radius
    // 0.15 at 100 percent. The body with id 0 takes this size too and ignores axesScalePercent.
    if (id() == 0 || elementCount == 0) {
        const float percent = id() == 0 ? 100.0f : axesScalePercent;
        length = 10.0f * percent / 100.0f;
        radius = 0.15f * percent / 100.0f;
        return;
    }
    const float lo[3] = {boundsMinX, boundsMinY, boundsMinZ};
    const float hi[3] = {boundsMaxX, boundsMaxY, boundsMaxZ};
    // h becomes the smallest of the three axis extents. With x from -2 to 6, y from 3 to 5 and z
    // from -4 to 4 the extents are 2, 5 and 4, so h is 2 and the length at 100 percent is 2 + 8 =
    // 10.
    float h = FLT_MAX;
    for (int a = 0; a < 3; ++a) {
        // The near bound when the body's origin lies inside the bounds, else the far one.
        const float e = lo[a] <= 0.0f && 0.0f <= hi[a]
                            ? std::fmin(std::fabs(lo[a]), std::fabs(hi[a]))
                            : std::fmax(std::fabs(lo[a]), std::fabs(hi[a]));
        h = std::fmin(h, e);
    }
    length = (h + 8.0f) * axesScalePercent / 100.0f;
    radius = 0.1f * axesScalePercent / 100.0f;
}

void KagBody::drawAxes(bool labels) {
    float length, radius;
    axesSize(length, radius);
    _drawAxisArrows(length, radius, labels);
}

void KagBody::_drawAxisArrows(float length, float radius, bool labels) {
    static const char* const names[3] = {"X", "Y", "Z"};
    for (int a = 0; a < 3; ++a) {
        // The first three built-in materials serve X, Y and Z in turn. If one is absent, the arrow
        // is drawn with the material that is current.
        KagMaterial* m =
            builtInMaterials && a < builtInMaterials->count() ? (*builtInMaterials)[a] : nullptr;
        if (m && KagCurrentMaterial() != m)
            m->apply();
        KgArrow arrow;
        arrow.length = length;
        arrow.origin = KtPoint(0, 0, 0);
        // One vector along axis a gives both the arrow and the place of its label.
        float d[3] = {0, 0, 0};
        d[a] = length;
        arrow.labelX = arrow.dx = d[0];
        arrow.labelY = arrow.dy = d[1];
        arrow.labelZ = arrow.dz = d[2];
        arrow.shaftRadius = radius;
        arrow.head = 1;
        arrow.lineWidth = 0;
        arrow.label = labels ? names[a] : nullptr;
        arrow.draw();
    }
}

// ---- normals ----

void KagBody::recomputeNormals() {
    // Facet normals come first, because the vertex normals are summed from them in
    // refreshVertexNormals.
    for (int i = 0; i < elementCount; ++i) {
        Kag_BodyElement* e = elements[i];
        if (!e)
            continue;
        const int type = e->elementType();
        if (type == Kag_BodyElement::PolygonType || type == Kag_BodyElement::TexturedPolygonType) {
            if (auto* p = dynamic_cast<KagPolygon*>(e))
                p->computeFacetNormal();
        } else if (type == Kag_BodyElement::TMeshType || type == Kag_BodyElement::TexturedTMeshType) {
            if (auto* m = dynamic_cast<KagTMesh*>(e))
                m->computeFacetNormals();
        }
    }
    refreshVertexNormals();
}

// Rebuilds the vertex normals from the facet normals as they are. normalsValid is set last because
// accumulateVertexNormals reads it to decide whether there are old sums to wipe.
void KagBody::refreshVertexNormals() {
    accumulateVertexNormals();
    normalizeVertexNormals();
    normalsValid = 1;
}

void KagBody::recomputeNormalsIfVertices() {
    if (vertices.count() > 0)
        recomputeNormals();
}

void KagBody::accumulateVertexNormals() {
    // Once marked valid, the normals hold an earlier result and must be zeroed, or it would count
    // in the new sum. With the mark at 0 the sum starts from what the vertices hold.
    if (normalsValid)
        for (int i = 0; i < vertices.count(); ++i)
            vertices[i]->normal = KtPoint(0, 0, 0);
    for (int i = 0; i < elementCount; ++i) {
        Kag_BodyElement* e = elements[i];
        if (!e)
            continue;
        // Each facet adds its normal to its vertices, so a vertex shared by several facets ends up
        // with their common direction after normalizing.
        if (auto* p = KagElementAs<KagPolygon>(e)) {
            for (int k = 0; k < p->vertices.count(); ++k)
                p->vertices[k]->normal += p->facetNormal;
        } else if (auto* f = KagElementAs<KagFlexiblePolygon>(e)) {
            for (int k = 0; k < f->vertices.count(); ++k)
                f->vertices[k]->normal += f->facetNormal;
        } else if (auto* m = KagElementAs<KagTMesh>(e)) {
            // The strip stores a triangle's normal in the slot of its third vertex, so
            // facetNormals needs as many entries as there are vertices.
            if (m->facetNormals.count() < m->vertices.count())
                continue; // normals not computed yet: nothing to add
            m->walkStrip([m](int, int a, int b, int c) {
                const KtPoint& n = m->facetNormals[c];
                m->vertices[a]->normal += n;
                m->vertices[b]->normal += n;
                m->vertices[c]->normal += n;
            });
        }
    }
}

void KagBody::normalizeVertexNormals() {
    for (int i = 0; i < vertices.count(); ++i) {
        KtPoint& n = vertices[i]->normal;
        const float length = n.length();
        // Normals that cancel out or were never added to stay zero instead of being divided by
        // zero.
        n = length > 0.0f ? n * (1.0f / length) : KtPoint(0, 0, 0);
    }
}

// ---- bones ----

bool KagBody::isBoneTranslucent(const KagBone& bone) const {
    // The override material decides first, then the bone's own material if materials are in use,
    // and the body colour last. A bone without a material counts as opaque. The top byte of the
    // colour is its alpha: 0x80FFFFFF gives 128, which differs from 255 and so is translucent.
    if (overrideMaterial)
        return overrideMaterial->transparent;
    if (useMaterials)
        return bone.material && bone.material->transparent;
    return (KgApplyColorOverride(colour) >> 24) != 255;
}

bool KagBody::hasTranslucentBones() const {
    for (int i = 0; i < bones.count(); ++i)
        if (isBoneTranslucent(bones[i]))
            return true;
    return false;
}

// Lets a caller draw opaque and translucent bones in separate passes; with allBones set, the
// translucent argument has no effect.
void KagBody::drawSelectedBones(bool allBones, bool translucent,
                                const KtArray<KagMaterial*>* context, bool secondForm,
                                KagMaterial* material) const {
    for (int i = 0; i < bones.count(); ++i) {
        if (!allBones && isBoneTranslucent(bones[i]) != translucent)
            continue;
        if (secondForm)
            bones[i].drawWireframe(context, material);
        else
            bones[i].draw(context, material);
    }
}

// ---- queries ----

bool KagBody::isInView() {
    // Being in view is answered by the box hit test, with the whole view as the region to hit.
    KagBodyHitRegion region;
    KagWholeViewRegion(region);
    return KagBodyBoxHit(this, region);
}

// Compares pointers, not names or contents. A null argument therefore finds an element or bone
// that has no material.
bool KagBody::usesMaterial(const KagMaterial* m) const {
    for (int i = 0; i < elementCount; ++i)
        if (elements[i] && elements[i]->material == m)
            return true;
    for (int i = 0; i < bones.count(); ++i)
        if (bones[i].material == m)
            return true;
    return false;
}

// Stops at the first such element; bones are not examined. kindOut may be null and is left
// untouched when the result is false.
bool KagBody::findElementWithoutMaterial(int* kindOut) const {
    for (int i = 0; i < elementCount; ++i)
        if (elements[i] && !elements[i]->material) {
            if (kindOut)
                *kindOut = elements[i]->elementType();
            return true;
        }
    return false;
}

// Appends to out without clearing it, in element order. Elements that are neither a textured
// polygon nor a textured strip contribute nothing.
void KagBody::collectTextureCoordinates(KtList<KaTextureCoords>& out) const {
    for (int i = 0; i < elementCount; ++i) {
        const KtArray<KaTextureCoords>* coords = nullptr;
        if (auto* p = dynamic_cast<const KagTexturedPolygon*>(elements[i]))
            coords = &p->textureCoords;
        else if (auto* m = dynamic_cast<const KagTexturedTMesh*>(elements[i]))
            coords = &m->textureCoords;
        if (!coords)
            continue;
        for (int k = 0; k < coords->count(); ++k) {
            KaTextureCoords c;
            c.s = (*coords)[k].s;
            c.t = (*coords)[k].t;
            out.append(c);
        }
    }
}

// Moves the vertices held in the buildVertices set; their normals are left as they are.
void KagBody::transformLookupPoints(const KtCoordSystem& m) {
    for (KtSearchTreeIterator it(buildVertices); it.tree();) {
        auto* v = static_cast<KagVertex*>(it.next());
        if (!v)
            break;
        KtPoint p;
        KtTransformPoint(p, v->position(), m);
        v->setPosition(p);
    }
}

// Returns the first entry with the name, skipping null entries, and null when there is none.
KagMaterial* KagBody::findMaterial(const KtArray<KagMaterial*>& materials, const KtStr& name) {
    for (int i = 0; i < materials.count(); ++i)
        if (materials[i] && materials[i]->name == name)
            return materials[i];
    return nullptr;
}

// ---- vertex effects ----

void KagBody::addFlexEffects(const KtList<KaMDFlexVEffects*>& records,
                             const KtArray<KagBody*>& bodies, const KtArray<int>& vertexMap) {
    KtDLListReadCursor cursor(records);
    for (int r = 0; r < records.count() && !cursor.atEnd(); ++r, cursor.next()) {
        const KaMDFlexVEffects* record = *static_cast<KaMDFlexVEffects* const*>(cursor.data());
        if (!record)
            continue;
        KagBody* target = nullptr;
        // A record that names the parent body leaves target null, and its weights become plain
        // flex effects, which follow the motion passed to applyVertexEffects. Another body found
        // by name gives second flex effects with that body's id. A name that is not found also
        // ends as plain flex.
        if (!(parent() && parent()->name() == record->body)) {
            for (int i = 0; i < bodies.count() && !target; ++i)
                if (bodies[i] && bodies[i]->name() == record->body)
                    target = bodies[i];
        }
        for (int k = 0; k < record->weights.count(); ++k) {
            const float w = record->weights[k].weight;
            // A zero weight would add nothing to the position, so no effect is made for it.
            if (w == 0.0f)
                continue;
            KagVertex* v = _mappedVertex(vertexMap, record->weights[k].vertexIndex);
            if (!v)
                continue;
            if (target)
                v->addEffect(new KagVertexFlex2Effect(w, target->id()));
            else
                v->addEffect(new KagVertexFlexEffect(w));
        }
    }
}

void KagBody::addBlendEffects(const KtArray<KaMDBlendVEffects*>& records,
                              const KtArray<int>& vertexMap,
                              const KtArray<KagSliderGroup*>& sliderGroups) {
    for (int r = 0; r < records.count(); ++r) {
        const KaMDBlendVEffects* record = records[r];
        if (!record)
            continue;
        // If no slider group has the name, the effects are still made with a null group;
        // channelValue then yields no value and they move nothing.
        KagSliderGroup* group = nullptr;
        for (int g = 0; g < sliderGroups.count() && !group; ++g)
            if (sliderGroups[g] && sliderGroups[g]->name == record->sliderGroup)
                group = sliderGroups[g];
        for (int k = 0; k < record->vectors.count(); ++k) {
            const KaMDBlendVEffects::Vector& entry = record->vectors[k];
            KagVertex* v = _mappedVertex(vertexMap, entry.vertexIndex);
            if (!v)
                continue;
            auto* effect = new KagVertexBlendEffect();
            effect->offset = KtPoint(entry.x, entry.y, entry.z);
            effect->sliderIndex = record->sliderIndex;
            effect->sliderGroup = group;
            v->addEffect(effect);
        }
    }
}

// Model vertex ids start at 1. Id 5 reads slot 4; if that slot holds 12, the result is
// vertices[12]. An id outside the map, or an entry that is negative or past the end of the
// vertices, gives null, and the callers skip it.
KagVertex* KagBody::_mappedVertex(const KtArray<int>& vertexMap, int modelVertexId) const {
    const int slot = modelVertexId - 1;
    if (slot < 0 || slot >= vertexMap.count())
        return nullptr;
    const int index = vertexMap[slot];
    if (index < 0 || index >= vertices.count())
        return nullptr;
    return vertices[index];
}

// Takes the present positions and normals as the rest shape, so it has to run while the vertices
// are undeformed, and again after effects were added or vertices replaced. Entries follow the
// order of the vertices, which the blend channel table depends on.
void KagBody::rebuildEffectVertices() {
    deformsShape = false;
    int n = 0;
    for (int i = 0; i < vertices.count(); ++i)
        if (vertices[i]->hasEffects())
            ++n;
    effectVertices.resize(n);
    int next = 0;
    for (int i = 0; i < vertices.count(); ++i) {
        KagVertex* v = vertices[i];
        if (!v->hasEffects())
            continue;
        // The entries point into the body's vertices without owning them.
        KagBody_EffectVertex& ev = effectVertices[next++];
        ev.restPosition[0] = v->x;
        ev.restPosition[1] = v->y;
        ev.restPosition[2] = v->z;
        ev.restNormal[0] = v->normal.x;
        ev.restNormal[1] = v->normal.y;
        ev.restNormal[2] = v->normal.z;
        ev.vertex = v;
        // One effect of these kinds anywhere in the body is enough, so the search ends once the
        // flag is set.
        for (int k = 0; k < v->effects.count() && !deformsShape; ++k) {
            const int kind = v->effects[k]->kind();
            deformsShape = kind == Ka_VertexEffect::Flex || kind == Ka_VertexEffect::Flex2 ||
                           kind == Ka_VertexEffect::Blend;
        }
    }
}

namespace {

KtPoint restPositionOf(const KagBody_EffectVertex& ev) {
    return KtPoint(ev.restPosition[0], ev.restPosition[1], ev.restPosition[2]);
}

KtPoint restNormalOf(const KagBody_EffectVertex& ev) {
    return KtPoint(ev.restNormal[0], ev.restNormal[1], ev.restNormal[2]);
}

KtPoint axis(const KtCoordSystem& t, int row) {
    return KtPoint(t(row, 0), t(row, 1), t(row, 2));
}

// (v . X, v . Y, v . Z) with X, Y, Z the axis rows of t.
KtPoint dotAxes(const KtPoint& v, const KtCoordSystem& t) {
    return KtPoint(v.dot(axis(t, 0)), v.dot(axis(t, 1)), v.dot(axis(t, 2)));
}

// v times the upper-left 3 x 3 part of t (row vector).
KtPoint rotated(const KtPoint& v, const KtCoordSystem& t) {
    return axis(t, 0) * v.x + axis(t, 1) * v.y + axis(t, 2) * v.z;
}

// The point in t's frame; dividing by the squared axis lengths undoes an axis scale.
KtPoint expressedIn(const KtPoint& p, const KtCoordSystem& t) {
    // For an axis of length 2 and a point 6 units along it, the dot product is 12 and the squared
    // length 4, which gives the coordinate 3. An axis of zero length gives 0 instead of a division
    // by zero.
    const KtPoint d = p - t.translation();
    KtPoint out;
    float* o[3] = {&out.x, &out.y, &out.z};
    for (int a = 0; a < 3; ++a) {
        const KtPoint x = axis(t, a);
        const float l2 = x.dot(x);
        *o[a] = l2 > 0.0f ? d.dot(x) / l2 : 0.0f;
    }
    return out;
}

// The slider value a blend effect reads; a channel outside its group's values gives none.
bool channelValue(const KagSliderGroup* group, int channel, float& value) {
    if (!group || channel < 0 || channel >= group->sliderValues.count())
        return false;
    value = group->sliderValues[channel];
    return true;
}

// The way a rest point of one body follows another body: into the model frame by the own rest
// transform, into the target's rest frame, out by the target's posed transform, back into the
// own posed frame. Normals go the same way with the rotation parts only.
class Flex2Map {
public:
    // The transforms are read here and folded into a few vectors, so in the affine case the map
    // describes the poses at the time of construction. Both bodies must outlive it, since the
    // other case reads them on each call.
    Flex2Map(const KagBody& own, const KagBody& target) : _own(&own), _target(&target) {
        _affine = isAffine(own.restWorldTransform) && isAffine(own.worldTransform) &&
                  isAffine(target.restWorldTransform) && isAffine(target.worldTransform);
        if (!_affine)
            return;
        // Every step is affine: the chain is fixed by the images of the origin and the axes.
        _origin = _chain(KtPoint(0, 0, 0));
        const KtPoint unit[3] = {KtPoint(1, 0, 0), KtPoint(0, 1, 0), KtPoint(0, 0, 1)};
        for (int a = 0; a < 3; ++a) {
            // Subtracting the origin's image leaves the pure effect of the axis. If the chain
            // doubles x and adds 1, the origin maps to 1 and the unit point to 3, so the axis is
            // 2; x = 4 then gives 1 + 4 * 2 = 9.
            _axes[a] = _chain(unit[a]) - _origin;
            // Directions have no translation, so no origin is taken off.
            _normalAxes[a] = _normalChain(unit[a]);
        }
    }
    KtPoint point(const KtPoint& p) const {
        // With a perspective part the images of the axes do not determine the map, so the steps
        // are run in full for each point.
        if (!_affine)
            return _chain(p);
        return _origin + _axes[0] * p.x + _axes[1] * p.y + _axes[2] * p.z;
    }
    KtPoint normal(const KtPoint& n) const {
        if (!_affine)
            return _normalChain(n);
        return _normalAxes[0] * n.x + _normalAxes[1] * n.y + _normalAxes[2] * n.z;
    }

private:
    // With row vectors the last column must be 0, 0, 0, 1. The comparison is exact: a slight
    // deviation just leads to the slower path.
    static bool isAffine(const KtCoordSystem& t) {
        return t.m[3] == 0.0f && t.m[7] == 0.0f && t.m[11] == 0.0f && t.m[15] == 1.0f;
    }
    // With both bodies in their rest pose the steps cancel out and the point comes back unchanged,
    // so the effect is nil until one of them moves.
    KtPoint _chain(const KtPoint& rest) const {
        KtPoint p;
        KtTransformPoint(p, rest, _own->restWorldTransform);
        p = expressedIn(p, _target->restWorldTransform);
        KtTransformPoint(p, p, _target->worldTransform);
        return expressedIn(p, _own->worldTransform);
    }
    KtPoint _normalChain(const KtPoint& n0) const {
        KtPoint n = rotated(n0, _own->restWorldTransform);
        n = dotAxes(n, _target->restWorldTransform);
        n = rotated(n, _target->worldTransform);
        return dotAxes(n, _own->worldTransform);
    }

    const KagBody* _own;
    const KagBody* _target;
    bool _affine = false;
    KtPoint _origin;
    KtPoint _axes[3];
    KtPoint _normalAxes[3];
};

// The maps of one application of effects, made on first use per target body id.
class Flex2Maps {
public:
    explicit Flex2Maps(const KagBody& own) : _own(own) {}
    // Null when the model has no body with that id (or the body has no model).
    const Flex2Map* find(int id) {
        // Neighbouring vertices mostly follow the same body.
        if (_last < _maps.size() && _maps[_last].first == id)
            return _maps[_last].second.get();
        // The member itself is the loop index. If nothing matches it ends at the old size, which
        // is the index of the entry appended below, so the next call finds that one at once.
        for (_last = 0; _last < _maps.size(); ++_last)
            if (_maps[_last].first == id)
                return _maps[_last].second.get();
        const KagBody* target = _own.model ? _own.model->body(id) : nullptr;
        // A null map is stored too, so an id without a body is looked up in the model once and not
        // again for each vertex.
        _maps.emplace_back(id, target ? std::make_unique<Flex2Map>(_own, *target) : nullptr);
        return _maps.back().second.get();
    }

private:
    const KagBody& _own;
    // The maps are held by pointer, so a pointer returned by find stays valid when the vector
    // grows.
    std::vector<std::pair<int, std::unique_ptr<Flex2Map>>> _maps;
    size_t _last = 0; // the entry found last
};

// The flex step's motion: its origin and axis rows, read once per application.
struct FlexMotion {
    explicit FlexMotion(const KtCoordSystem& m)
        : origin(m.translation()), x(axis(m, 0)), y(axis(m, 1)), z(axis(m, 2)) {}
    KtPoint dotAxes(const KtPoint& v) const { return KtPoint(v.dot(x), v.dot(y), v.dot(z)); }
    KtPoint origin, x, y, z;
};

// The effect loop reads each effect vertex's vertex, then its effect list, then the effects:
// three dependent loads from the heap. They are requested this many effect vertices ahead
// (vertex first, list next, effects last) so that the waits overlap.
constexpr int kVertexAhead = 32;
constexpr int kListAhead = 16;
constexpr int kEffectsAhead = 8;

// Position and normal of one effect vertex from its rest values: blends, then flex towards the
// motion, then second flex towards other bodies, each in list order.
void applyEffectsOf(const KagBody_EffectVertex& ev, const FlexMotion* motion,
                    Flex2Maps& flex2Maps) {
    KagVertex* v = ev.vertex;
    Kag_VertexEffect* const* effects = v->effects.items();
    const int n = v->effects.count();
    // All contributions are measured from the rest values, not from the position reached so far,
    // so one effect does not distort another and the weights simply add up.
    const KtPoint rest = restPositionOf(ev);
    const KtPoint restNormal = restNormalOf(ev);
    KtPoint position = rest;
    KtPoint normal = restNormal;
    bool flex = false, flex2 = false;
    for (int k = 0; k < n; ++k) {
        const Kag_VertexEffect* e = effects[k];
        const int kind = e->kind();
        if (kind == Ka_VertexEffect::Blend) {
            auto* blend = static_cast<const KagVertexBlendEffect*>(e);
            float g;
            if (channelValue(blend->sliderGroup, blend->sliderIndex, g))
                position += blend->offset * g;
        }
        flex = flex || kind == Ka_VertexEffect::Flex;
        flex2 = flex2 || kind == Ka_VertexEffect::Flex2;
    }
    if (flex && motion) {
        // The full displacement is the same for all flex effects of the vertex, so it is computed
        // once and then weighted. For a motion that is a pure shift by (2, 0, 0), a rest x of 5
        // becomes 3, a displacement of -2; a weight of 0.5 puts the vertex at x = 4.
        const KtPoint d = motion->dotAxes(rest - motion->origin) - rest;
        const KtPoint dn = motion->dotAxes(restNormal) - restNormal;
        for (int k = 0; k < n; ++k) {
            const Kag_VertexEffect* e = effects[k];
            if (e->kind() != Ka_VertexEffect::Flex)
                continue;
            const float w = static_cast<const KagVertexFlexEffect*>(e)->weight;
            position += d * w;
            normal += dn * w;
        }
    }
    if (flex2)
        for (int k = 0; k < n; ++k) {
            const Kag_VertexEffect* e = effects[k];
            if (e->kind() != Ka_VertexEffect::Flex2)
                continue;
            auto* f = static_cast<const KagVertexFlex2Effect*>(e);
            const Flex2Map* map = flex2Maps.find(f->bodyId);
            if (!map)
                continue; // no such body in the model: the effect adds nothing
            // The map gives the place where the point would be if it followed the other body
            // fully; the weight takes that share of the way from rest.
            position += (map->point(rest) - rest) * f->weight;
            normal += (map->normal(restNormal) - restNormal) * f->weight;
        }
    v->setPosition(position);
    v->normal = normal;
}

// Asks for the data of effect vertex i that the loop reads a few steps later.
void prefetchEffectData(const KagBody_EffectVertex* ev, int i, int end) {
    if (i + kVertexAhead < end)
        __builtin_prefetch(ev[i + kVertexAhead].vertex);
    // Reads through the vertex pointer, whose target was requested 16 steps earlier. The same
    // holds for the effect list below, so the three distances must keep their order.
    if (i + kListAhead < end)
        __builtin_prefetch(ev[i + kListAhead].vertex->effects.items());
    if (i + kEffectsAhead < end) {
        const KagVertex* v = ev[i + kEffectsAhead].vertex;
        // At most the first two effects are requested; a vertex with more still works, its further
        // effects are just loaded when read.
        const int n = std::min(v->effects.count(), 2);
        for (int k = 0; k < n; ++k)
            __builtin_prefetch(v->effects.items()[k]);
    }
}

} // namespace

void KagBody::applyVertexEffectsRange(int first, int count, const KtCoordSystem* motion) {
    if (effectsOff)
        return;
    // With a blend channel table the whole body is computed from the table: range, motion and
    // effect lists are ignored and normals stay as they are. The table is indexed by vertex, so it
    // is used only if channels and effect vertices both match the vertex count.
    if (blendChannelTable) {
        const KagSliderGroup* source = blendChannelTable->source;
        const int n = vertices.count();
        if (!source || n == 0 || blendChannelTable->channels.count() != n ||
            effectVertices.count() != n)
            return;
        const KtArray<float>& values = source->sliderValues;
        for (int i = 0; i < n; ++i) {
            const KagBody_EffectVertex& ev = effectVertices[i];
            const int d = blendChannelTable->channels[i];
            KtPoint p = restPositionOf(ev);
            // The channel is the index of the x value, with y and z right after it. With 9 values,
            // 6 is the last usable channel, reading 6, 7 and 8; outside that range the vertex goes
            // to its rest position.
            if (d >= 0 && d + 2 < values.count())
                p += KtPoint(values[d], values[d + 1], values[d + 2]);
            ev.vertex->setPosition(p);
        }
        boundsValid = false;
        return;
    }
    if (first < 0)
        first = 0;
    // The end is cut to the list: with 10 effect vertices, first 8 and count 5 give the entries 8
    // and 9. A negative count gives an empty range.
    const int end = std::min(effectVertices.count(), first + std::max(count, 0));
    if (first >= end)
        return;
    // FlexMotion needs some matrix to be built from; without a motion the identity fills in, and
    // the null pointer passed below makes applyEffectsOf skip the flex step.
    const FlexMotion flexMotion(motion ? *motion : KtIdentityCoordSystem);
    // Made anew in each call, because the maps hold the poses of the bodies at this moment.
    Flex2Maps flex2Maps(*this);
    const KagBody_EffectVertex* ev = effectVertices.items();
    for (int i = first; i < end; ++i) {
        prefetchEffectData(ev, i, end);
        applyEffectsOf(ev[i], motion ? &flexMotion : nullptr, flex2Maps);
    }
    // The vertices have moved, so the next user of the bounds has to compute them again.
    boundsValid = false;
}

void KagBody::applyVertexEffects(const KtCoordSystem* motion) {
    applyVertexEffectsRange(0, effectVertices.count(), motion);
}

// Puts a range of effect vertices back to their stored rest shape, clipped as in
// applyVertexEffectsRange. Use it before rebuildEffectVertices if effects have been applied, or
// the deformed shape becomes the new rest shape.
void KagBody::resetEffectVertices(int first, int count) {
    if (first < 0)
        first = 0;
    const int end = std::min(effectVertices.count(), first + std::max(count, 0));
    for (int i = first; i < end; ++i) {
        effectVertices[i].vertex->setPosition(restPositionOf(effectVertices[i]));
        effectVertices[i].vertex->normal = restNormalOf(effectVertices[i]);
    }
}

// The reverse of resetEffectVertices: the present positions and normals become the rest shape. It
// is meant for vertices that were edited undeformed, for instance after their normals were
// recomputed; applied effects would be baked in and then added a second time.
void KagBody::storeRestGeometry() {
    for (int i = 0; i < effectVertices.count(); ++i) {
        KagBody_EffectVertex& ev = effectVertices[i];
        ev.restPosition[0] = ev.vertex->x;
        ev.restPosition[1] = ev.vertex->y;
        ev.restPosition[2] = ev.vertex->z;
        ev.restNormal[0] = ev.vertex->normal.x;
        ev.restNormal[1] = ev.vertex->normal.y;
        ev.restNormal[2] = ev.vertex->normal.z;
    }
}

// The parent's id goes along because plain flex effects carry no body id; addFlexEffects makes
// them for the parent. The effect vertex list is not rebuilt here, so a vertex that lost its last
// effect stays listed until rebuildEffectVertices runs.
void KagBody::removeFlexEffectsOf(int bodyId) {
    for (int i = 0; i < vertices.count(); ++i)
        vertices[i]->removeFlexEffectsOf(bodyId, _parentId);
}

// The vertex method takes the arguments in another order, with this body's id in the middle, so a
// change to either parameter list must keep this mapping.
void KagBody::moveBodyWeight(int a, int b, int c, int d) {
    for (int i = 0; i < vertices.count(); ++i)
        vertices[i]->moveBodyWeight(b, d, _id, a, c);
}
