// Graphic model queries and maintenance (materials, slider groups, subtrees, the body
// hierarchy) and operations on whole models (copying bodies, triangulation, cleanup, creating
// and moving bodies).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "math/KtGeoObj.h"
#include "math/KtPointUtil.h"
#include "model/KaGraphicModel.h"
#include "model/KaPtrList.h"
#include "toolkit/KtMessageList.h"

namespace {

// Null entries are skipped here, so callers may pass lists that have gaps.
template <class T> bool usesMaterial(const std::vector<T*>& v, int id) {
    for (const T* e : v)
        if (e && e->materialId == id)
            return true;
    return false;
}

template <class T> void renumberMaterial(std::vector<T*>& v, int from, int to) {
    for (T* e : v)
        if (e && e->materialId == from)
            e->materialId = to;
}

// Calls f(element) for every element of every body list that names a material.
template <class F> void forEachBodyElement(const KaBody& b, F f) {
    // Each pointer is dereferenced without a test, so the body lists must not hold null entries.
    for (KaPolygon* e : b.polygons)
        f(*e);
    for (KaBone* e : b.bones)
        f(*e);
    for (KaTexturedPolygon* e : b.texturedPolygons)
        f(*e);
    for (KaFlexPolygon* e : b.flexiblePolygons)
        f(*e);
    for (KaTMesh* e : b.tmeshes)
        f(*e);
    for (KaTexturedTMesh* e : b.texturedTMeshes)
        f(*e);
    for (KaLine* e : b.lines)
        f(*e);
}

// Visits a body before its children, depth first. The recursion ends only if the child links form
// a tree, which is why moveBodyTo checks the parent chain first. f must not add or remove children
// of the bodies being visited.
template <class F> void forEachInSubtree(KaBody& b, F f) {
    f(b);
    for (int i = 0; i < b.numChildren(); ++i)
        forEachInSubtree(*b.childBody(i), f);
}

// The comparison is exact, with no tolerance: two points that differ only in the last bit of one
// coordinate count as different.
bool samePosition(const KtPoint& a, const KtPoint& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

} // namespace

// A result of 0 stands for "no equal material".
int KaGraphicModel::findEqualMaterialId(const KaMaterial& m, bool compareTextures) const {
    KaMaterial* found = KaFindEqualMaterial(materials, m, compareTextures);
    return found ? found->id : 0;
}

// Appends a newly allocated string for each texture, in material order, so the strings outlive
// changes to the materials. A file name used by two textures appears twice.
void KaGraphicModel::collectTextureNames(KtList<KtStr*>& out) const {
    KaForEachPtr(materials, [&](KaMaterial* m) {
        for (int i = 0; i < m->textures.count(); ++i)
            out.append(new KtStr(m->textures[i].fileName));
    });
}

// The search starts from 0, so an empty list gives 0 and negative ids have no effect.
int KaGraphicModel::highestMaterialId() const {
    int highest = 0;
    KaForEachPtr(materials, [&](KaMaterial* m) { highest = std::max(highest, int(m->id)); });
    return highest;
}

// Returns the lowest gap from 1 upward, or one past the highest id when there is none. Ids 1, 2, 4
// give 3; ids 1, 2, 3 give 4; an empty list gives 1. The result is therefore never 0, an id
// moveBodyTo does not reuse.
int KaGraphicModel::firstFreeMaterialId() const {
    int highest = highestMaterialId();
    std::set<int> ids;
    KaForEachPtr(materials, [&](KaMaterial* m) { ids.insert(m->id); });
    for (int id = 1; id <= highest; ++id)
        if (!ids.count(id))
            return id;
    return highest + 1;
}

// Sorts each material into one of the two lists by looking for its id in the element lists. Both
// outputs are appended to, not cleared, and receive the same pointers that materials holds, in the
// same order.
void KaPartitionMaterialsByUse(
    KtList<KaMaterial*>& used, KtList<KaMaterial*>& unused, const KtList<KaMaterial*>& materials,
    const std::vector<KaPolygon*>& polygons, const std::vector<KaBone*>& bones,
    const std::vector<KaTexturedPolygon*>& texturedPolygons,
    const std::vector<KaFlexPolygon*>& flexiblePolygons, const std::vector<KaMuscle*>& muscles,
    const std::vector<KaTMesh*>& meshes, const std::vector<KaTexturedTMesh*>& texturedMeshes,
    const std::vector<KaLine*>& lines) {
    KaForEachPtr(materials, [&](KaMaterial* m) {
        int id = m->id;
        bool inUse = usesMaterial(polygons, id) || usesMaterial(bones, id) ||
                     usesMaterial(texturedPolygons, id) || usesMaterial(flexiblePolygons, id) ||
                     usesMaterial(muscles, id) || usesMaterial(meshes, id) ||
                     usesMaterial(texturedMeshes, id) || usesMaterial(lines, id);
        (inUse ? used : unused).append(m);
    });
}

void KaGraphicModel::partitionMaterials(KtList<KaMaterial*>& used,
                                        KtList<KaMaterial*>& unused) const {
    KaPartitionMaterialsByUse(used, unused, materials, polygons, bones, texturedPolygons,
                              flexiblePolygons, muscles, tmeshes, texturedTMeshes, lines);
}

// The other half of the partition goes to a scratch list. The pointers handed out still belong to
// the model, so the caller must not delete them.
void KaGraphicModel::usedMaterials(KtList<KaMaterial*>& used) const {
    KtList<KaMaterial*> unused;
    partitionMaterials(used, unused);
}

void KaGraphicModel::unusedMaterials(KtList<KaMaterial*>& unused) const {
    KtList<KaMaterial*> used;
    partitionMaterials(used, unused);
}

// Collects the ids first and then walks the material list, so each material appears at most once
// and in list order, however many elements share it. bodyIndex must name an existing body, since
// the slot is dereferenced untested.
void KaGraphicModel::bodyMaterials(KtList<KaMaterial*>& used, int bodyIndex) const {
    std::set<int> ids;
    forEachBodyElement(*bodies[bodyIndex], [&](const auto& e) { ids.insert(e.materialId); });
    KaForEachPtr(materials, [&](KaMaterial* m) {
        if (ids.count(m->id))
            used.append(m);
    });
}

void KaGraphicModel::removeUnusedMaterials(bool renumber) {
    KtList<KaMaterial*> unused;
    unusedMaterials(unused);
    if (unused.count() == 0)
        return;
    // The loop runs over the separate unused list, so taking entries out of materials does not
    // disturb the iteration. Each material is unlinked before it is deleted.
    KaForEachPtr(unused, [&](KaMaterial* m) {
        KaRemovePtr(materials, m);
        delete m;
    });
    if (!renumber)
        return;
    // Positions are given out in list order; an id already taken by a later material is not
    // handed out twice, so that elements never come to share a material by accident.
    std::set<int> ids;
    KaForEachPtr(materials, [&](KaMaterial* m) { ids.insert(m->id); });
    int position = 0;
    // Moves a material to its list position only if that lowers its id and the position is free.
    // Ids 3, 5, 2 become 1, 5, 2: the first takes 1, the second stays because 2 is still held by
    // the third, and the third is already below its position. The ids can thus keep gaps.
    KaForEachPtr(materials, [&](KaMaterial* m) {
        ++position;
        int id = m->id;
        // Leaves only the lambda, so the walk goes on with the next material and position still
        // counts this one.
        if (id <= position || ids.count(position))
            return;
        renumberMaterial(polygons, id, position);
        renumberMaterial(bones, id, position);
        renumberMaterial(texturedPolygons, id, position);
        renumberMaterial(flexiblePolygons, id, position);
        renumberMaterial(muscles, id, position);
        renumberMaterial(tmeshes, id, position);
        renumberMaterial(texturedTMeshes, id, position);
        renumberMaterial(lines, id, position);
        // Releasing the old id lets a later material take it. With ids 3, 7, 9 the first moves to
        // 1, and only because 3 was erased can the last one move to 3.
        ids.erase(id);
        ids.insert(position);
        m->id = position;
    });
}

// The walk cannot stop early, so the test on found is what makes the first of several groups with
// the same name win.
KaMDSliderGroup* KaGraphicModel::findSliderGroup(const KtStr& name) const {
    KaMDSliderGroup* found = nullptr;
    KaForEachPtr(sliderGroups, [&](KaMDSliderGroup* g) {
        if (!found && g->name == name)
            found = g;
    });
    return found;
}

// Removes at most one group, the first with this name; an unknown name changes nothing.
void KaGraphicModel::removeSliderGroup(const KtStr& name) {
    if (KaMDSliderGroup* g = findSliderGroup(name)) {
        KaRemovePtr(sliderGroups, g);
        delete g;
    }
}

void KaGraphicModel::setSliderGroups(const KtList<KaMDSliderGroup*>& groups) {
    KtList<KaMDSliderGroup*> copies;
    // The copies are made before the old groups are deleted, so the call also works when groups is
    // the model's own list. Deleting first would leave nothing to copy from.
    KaForEachPtr(groups, [&](KaMDSliderGroup* g) { copies.append(new KaMDSliderGroup(*g)); });
    KaDeleteAllPtrs(sliderGroups);
    KaForEachPtr(copies, [&](KaMDSliderGroup* g) { sliderGroups.append(g); });
}

void KaGraphicModel::setSliderGroups(const KtDArray<KaMDSliderGroup*>& groups) {
    KtList<KaMDSliderGroup*> copies;
    for (int i = 0; i < groups.count(); ++i)
        if (groups[i])
            copies.append(new KaMDSliderGroup(*groups[i]));
    KaDeleteAllPtrs(sliderGroups);
    KaForEachPtr(copies, [&](KaMDSliderGroup* g) { sliderGroups.append(g); });
}

void KaGraphicModel::addSliderGroups(const KtList<KaMDSliderGroup*>& groups) {
    KtList<KaMDSliderGroup*> copies;
    // Copying into a separate list first keeps the source from growing while it is walked when
    // groups is sliderGroups itself; the result is then each group twice.
    KaForEachPtr(groups, [&](KaMDSliderGroup* g) { copies.append(new KaMDSliderGroup(*g)); });
    KaForEachPtr(copies, [&](KaMDSliderGroup* g) { sliderGroups.append(g); });
}

void KaCollectBodyNames(std::set<KtStr>& names, const KaBody& body) {
    names.insert(body.name());
    for (int i = 0; i < body.numChildren(); ++i)
        KaCollectBodyNames(names, *body.childBody(i));
}

// Starts at the children of body 0, so the root's own name is not included. Body 0 must exist.
void KaGraphicModel::collectBodyNames(std::set<KtStr>& names) const {
    const KaBody* root = bodies[0];
    for (int i = 0; i < root->numChildren(); ++i)
        KaCollectBodyNames(names, *root->childBody(i));
}

// A body without children is its own only leaf, so a model that consists of just the root yields
// the root.
void KaCollectLeafBodies(KtList<KaBody*>& leaves, KaBody& body) {
    if (body.numChildren() == 0)
        leaves.append(&body);
    for (int i = 0; i < body.numChildren(); ++i)
        KaCollectLeafBodies(leaves, *body.childBody(i));
}

void KaGraphicModel::collectLeafBodies(KtList<KaBody*>& leaves) const {
    KaCollectLeafBodies(leaves, *bodies[0]);
}

// Adds to the sets and only ever raises highestBodyId, so the caller must initialise it;
// moveBodyTo starts from 0.
void KaCollectSubtreeIds(const KaBody& body, std::set<int>& bodyIds, int& highestBodyId,
                         std::set<int>& materialIds) {
    // The cast is needed because forEachInSubtree takes a mutable body; the lambda only reads from
    // it.
    forEachInSubtree(const_cast<KaBody&>(body), [&](KaBody& b) {
        bodyIds.insert(b.id());
        highestBodyId = std::max(highestBodyId, b.id());
        forEachBodyElement(b, [&](const auto& e) { materialIds.insert(e.materialId); });
    });
}

// Each element is looked up once by its old id, so a map that swaps two ids works: with 1 to 2 and
// 2 to 1, an element with 1 ends at 2 and is not mapped back. Ids absent from the map stay as they
// are.
void KaRemapMaterialIds(KaBody& body, const std::map<int, int>& map) {
    forEachInSubtree(body, [&](KaBody& b) {
        forEachBodyElement(b, [&](auto& e) {
            auto it = map.find(e.materialId);
            if (it != map.end())
                e.materialId = it->second;
        });
    });
}

// Moves the slot pointers only; ids, parents and child links are untouched. The target array must
// already reach the highest id of the subtree, because it is indexed without a check.
void KaMoveBodySubtree(KtDArray<KaBody*>& from, KtDArray<KaBody*>& to, KaBody& body) {
    forEachInSubtree(body, [&](KaBody& b) {
        int id = b.id();
        // The source slot is cleared only if it really holds this body, so another body stored
        // under the same id is left alone.
        if (id >= 0 && id < from.count() && from[id] == &b)
            from[id] = nullptr;
        to[id] = &b;
    });
}

// Multiplies in the body's own placement first, then that of each ancestor, and stops before body
// 0. For a chain 5, 3, 0 the placements of 5 and 3 are used. The result builds on what cs already
// holds, so pass a fresh one for a world placement. If the chain check fails, cs is unchanged.
void KaAccumulateBodyTransform(KtCoordSystem& cs, const KaBody& body) {
    if (!KaCheckBodyChain(&body))
        return;
    for (const KaBody* b = &body; b && b->id() != 0; b = b->parent()) {
        KtCoordSystem placement;
        b->transform(placement);
        cs.postMultiplyAffine(placement);
    }
}

bool KaRemoveStaleFlex2Effects(KtDArray<KaVertex>& vertices, const std::set<int>& bodyIds) {
    bool removed = false;
    for (int i = 0; i < vertices.count(); ++i) {
        KaVertexEffects& effects = vertices[i].effects();
        // Counts down because a removal shifts the later effects to lower indices; counting up
        // would skip the one after each removal.
        for (int k = effects.count() - 1; k >= 0; --k) {
            Ka_VertexEffect* e = effects[k];
            if (e->kind() == Ka_VertexEffect::Flex2 &&
                !bodyIds.count(static_cast<KaVertexFlex2Effect*>(e)->bodyId)) {
                // The vertex must let go of the effect before it is deleted, or its list would
                // hold a dangling pointer.
                vertices[i].removeEffect(e);
                delete e;
                removed = true;
            }
        }
    }
    return removed;
}

bool KaRemoveSubtreeStaleFlex2Effects(KaBody& body, const std::set<int>& bodyIds) {
    bool removed = false;
    // The results are joined with |=, which evaluates its right side each time, so a first hit
    // does not stop the remaining elements from being cleaned.
    forEachInSubtree(body, [&](KaBody& b) {
        for (KaPolygon* e : b.polygons)
            removed |= KaRemoveStaleFlex2Effects(e->vertices(), bodyIds);
        for (KaTexturedPolygon* e : b.texturedPolygons)
            removed |= KaRemoveStaleFlex2Effects(e->vertices(), bodyIds);
        for (KaTMesh* e : b.tmeshes)
            removed |= KaRemoveStaleFlex2Effects(e->vertices, bodyIds);
        for (KaTexturedTMesh* e : b.texturedTMeshes)
            removed |= KaRemoveStaleFlex2Effects(e->vertices, bodyIds);
    });
    return removed;
}

// Converts the object to triangle strips and adds one mesh per strip. The meshes built here are
// deleted after addTMeshes, so that call has to work from copies and must not keep the pointers.
void KaGraphicModel::addGeoObject(int bodyIndex, int materialId, const Kt_GeoObj& object) {
    KtArray<KtTMeshData> data;
    KtGeoObjToTMeshData(data, object);
    std::vector<KaTMesh*> meshes;
    for (int i = 0; i < data.count(); ++i) {
        KaTMesh* m = new KaTMesh();
        m->bodyId = bodyIndex;
        m->materialId = materialId;
        const KtTMeshData& d = data[i];
        for (int k = 0; k < d.vertices.count(); ++k)
            KaAppendVertex(m->vertices, KaVertex(d.vertices[k]));
        m->swapFlags.resize(d.vertices.count());
        // There is one flag per vertex. Where the integer list is shorter than the vertex list the
        // rest become 0, which KaStripWalker::next reads as no swap.
        for (int k = 0; k < d.vertices.count(); ++k)
            m->swapFlags[k] = k < d.intList.count() ? d.intList[k] : 0;
        meshes.push_back(m);
    }
    addTMeshes(bodyIndex, meshes);
    for (KaTMesh* m : meshes)
        delete m;
}

// Body hierarchy.

void KaBodyHierarchy::assign(const KtDArray<KaBodyObj*>& src) {
    // Without this test, deleteAll below would destroy the source before it was copied.
    if (&src == &bodies)
        return;
    deleteAll();
    bodies.resize(src.count());
    for (int i = 0; i < src.count(); ++i) {
        bodies[i] = src[i] ? new KaBodyObj(*src[i]) : nullptr;
        if (bodies[i]) {
            // The copies start without links, so no pointer into the source hierarchy survives;
            // link then rebuilds them from the parent ids alone.
            bodies[i]->setParent(nullptr);
            bodies[i]->clearChildren();
        }
    }
    countBodies();
    link();
}

// Turns parent ids into parent and child pointers. It expects bodies without children, as assign
// leaves them, since a second run would append each child again. Slot 0 is the root and its parent
// id is not examined. On failure the whole hierarchy is emptied, so a partly linked one is never
// left behind.
bool KaBodyHierarchy::link() {
    for (int i = 1; i < bodies.count(); ++i) {
        KaBodyObj* b = bodies[i];
        if (!b)
            continue;
        int pid = b->parentId();
        if (pid < 0) {
            // The message reads the body's id, so it has to be issued before deleteAll frees the
            // body.
            KtReportError("Body %d has an invalid parent id.", b->id());
            deleteAll();
            return false;
        }
        if (pid >= bodies.count() || !bodies[pid] || pid == i) {
            KtReportError("Could not find parent body %d for child body %d.", pid, b->id());
            deleteAll();
            return false;
        }
        b->setParent(bodies[pid]);
        bodies[pid]->appendChild(b);
    }
    // Cycles can be looked for only after all parents are set, because a parent may sit in a later
    // slot than its child. If body 1 names 2 and body 2 names 1, both pass the loop above and are
    // caught here.
    for (int i = 1; i < bodies.count(); ++i)
        if (bodies[i] && !KaBodyChainEnds(bodies[i])) {
            KtReportError("The parents of body %d form a cycle that never reaches the root body.",
                          i);
            deleteAll();
            return false;
        }
    return true;
}

void KaBodyHierarchy::countBodies() {
    bodyCount = 0;
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i])
            ++bodyCount;
}

void KaBodyHierarchy::deleteAll() {
    for (int i = 0; i < bodies.count(); ++i)
        delete bodies[i];
    // Shrinking to zero drops the freed pointers, so a second call does nothing.
    bodies.resize(0);
    bodyCount = 0;
}

void KaBodyHierarchy::printOn(std::ostream& out) const {
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i])
            bodies[i]->print(out);
}

// Operations.

void KaGraphicModel::copyBodiesTo(KaBodyHierarchy& out) const {
    // The model's bodies are first turned into plain KaBodyObj copies in the same slots, empty
    // ones included. assign then makes its own copies and links them, so the temporary ones are
    // freed at the end.
    KtDArray<KaBodyObj*> temporary;
    temporary.resize(bodies.count());
    for (int i = 0; i < bodies.count(); ++i) {
        temporary[i] = nullptr;
        if (bodies[i]) {
            temporary[i] = new KaBodyObj();
            temporary[i]->assignFrom(*bodies[i]);
        }
    }
    out.assign(temporary);
    temporary.deleteAll();
}

void KaGraphicModel::collectVertices(KtDArray<KaVertex*>& out) const {
    // The array is sized once and then filled by index, so numVertices() must count exactly the
    // five element lists walked below; a new list has to be added in both places.
    out.resize(numVertices());
    int k = 0;
    auto put = [&](KtDArray<KaVertex>& v) {
        // The pointers refer into the elements' own arrays and become invalid once such an array
        // is resized or replaced, for instance by triangulate or the cleanup.
        for (int i = 0; i < v.count(); ++i)
            out[k++] = &v[i];
    };
    for (KaPolygon* e : polygons)
        put(e->vertices());
    for (KaTexturedPolygon* e : texturedPolygons)
        put(e->vertices());
    for (KaTMesh* e : tmeshes)
        put(e->vertices);
    for (KaTexturedTMesh* e : texturedTMeshes)
        put(e->vertices);
    for (KaLine* e : lines)
        put(e->vertices());
}

namespace {

template <class T> void deleteAll(std::vector<T*>& v) {
    for (T* e : v)
        delete e;
    v.clear();
}

// A triangle of vertices 0, k, k + 1 of p, with p's ids.
KaPolygon* fanTriangle(const KaPolygon& p, int k) {
    // k must lie between 1 and the vertex count minus 2, because corner k + 1 is read as well.
    KaPolygon* t = new KaPolygon();
    t->bodyId = p.bodyId;
    t->materialId = p.materialId;
    KaAppendVertex(t->vertices(), p.vertices()[0]);
    KaAppendVertex(t->vertices(), p.vertices()[k]);
    KaAppendVertex(t->vertices(), p.vertices()[k + 1]);
    t->syncVertexCount();
    return t;
}

} // namespace

// Handles plain, textured and flexible polygons in turn: build the new set, remove the body's old
// one, store the new one. The mark separates errors raised here from earlier ones. An error in one
// stage ends the method, leaving the later kinds as they were.
void KaGraphicModel::triangulateBody(KaBody& body) {
    int id = body.id();
    KtMessageMark mark = KtDefaultMessageList.mark();
    std::vector<KaPolygon*> plain;
    plain.reserve(1000);
    for (KaPolygon* p : body.polygons) {
        int n = p->vertices().count();
        if (n < 4) {
            // Polygons with fewer than four vertices need no splitting but are still copied,
            // because removePolygons below takes away all the originals.
            plain.push_back(new KaPolygon(*p));
            continue;
        }
        const KtDArray<KaVertex>& v = p->vertices();
        // A polygon with n vertices yields up to n - 2 triangles that share vertex 0. Five
        // vertices give 0 1 2, 0 2 3 and 0 3 4.
        for (int k = 1; k + 1 < n; ++k) {
            KtPoint c = KtCrossProduct(v[k] - v[0], v[k + 1] - v[0]);
            // The cross product has zero length when the three corners lie on a line or coincide,
            // and such a triangle is dropped.
            if (c.length() > 0)
                plain.push_back(fanTriangle(*p, k));
        }
    }
    removePolygons(id);
    if (!KtDefaultMessageList.errorSince(mark))
        setBodyPolygons(id, plain);
    // The local triangles are deleted whether or not they were stored, so setBodyPolygons has to
    // copy them.
    deleteAll(plain);
    if (KtDefaultMessageList.errorSince(mark))
        return;

    std::vector<KaTexturedPolygon*> textured;
    textured.reserve(500);
    for (KaTexturedPolygon* p : body.texturedPolygons) {
        int n = p->vertices().count();
        if (n < 4) {
            textured.push_back(new KaTexturedPolygon(*p));
            continue;
        }
        const KtDArray<KaVertex>& v = p->vertices();
        for (int k = 1; k + 1 < n; ++k) {
            // Only coinciding corners are rejected here. Three distinct points on a line, such as
            // x = 0, 1, 2, still give a textured triangle, whereas the plain case above drops
            // them.
            if (samePosition(v[0], v[k]) || samePosition(v[0], v[k + 1]) ||
                samePosition(v[k], v[k + 1]))
                continue;
            KaTexturedPolygon* t = new KaTexturedPolygon();
            t->bodyId = p->bodyId;
            t->materialId = p->materialId;
            int corners[3] = {0, k, k + 1};
            KtDArray<KaTextureCoords> coords;
            coords.resize(3);
            for (int c = 0; c < 3; ++c) {
                KaAppendVertex(t->vertices(), v[corners[c]]);
                // The coordinate list may be shorter than the vertex list; a corner beyond its end
                // keeps the entry that resize created.
                if (corners[c] < p->textureCoords.count())
                    coords[c] = p->textureCoords[corners[c]];
            }
            t->syncVertexCount();
            t->setTextureCoords(coords);
            textured.push_back(t);
        }
    }
    removeTexturedPolygons(id);
    if (!KtDefaultMessageList.errorSince(mark))
        setBodyTexturedPolygons(id, textured);
    deleteAll(textured);
    if (KtDefaultMessageList.errorSince(mark))
        return;

    std::vector<KaFlexPolygon*> flexible;
    flexible.reserve(500);
    for (KaFlexPolygon* p : body.flexiblePolygons) {
        int n = p->vertices.count();
        if (n < 4) {
            flexible.push_back(new KaFlexPolygon(*p));
            continue;
        }
        // Flexible polygons are split without a degeneracy test, so n vertices give exactly n - 2
        // triangles, each keeping both body ids.
        for (int k = 1; k + 1 < n; ++k) {
            KaFlexPolygon* t = new KaFlexPolygon();
            t->bodyId = p->bodyId;
            t->materialId = p->materialId;
            t->otherBodyId = p->otherBodyId;
            t->vertices.resize(3);
            int corners[3] = {0, k, k + 1};
            for (int c = 0; c < 3; ++c)
                t->vertices[c] = p->vertices[corners[c]];
            flexible.push_back(t);
        }
    }
    removeFlexiblePolygons(id);
    if (!KtDefaultMessageList.errorSince(mark))
        setBodyFlexiblePolygons(id, flexible);
    deleteAll(flexible);
}

// Each call takes its own message mark, so an error in one body does not keep the following bodies
// from being triangulated.
void KaGraphicModel::triangulate() {
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i])
            triangulateBody(*bodies[i]);
}

bool KaGraphicModel::removeDegeneratePolygons() {
    // Both results are stored first; a direct a || b on the calls would skip the textured cleanup
    // whenever the plain one had deleted something.
    bool a = cleanPolygons();
    bool b = cleanTexturedPolygons();
    return a || b;
}

namespace {

// The positions kept by the cleanup: each differs from the last kept one, and the last kept
// one differs from the first.
std::vector<int> keptVertices(const KtDArray<KaVertex>& v) {
    // For positions A A B C A the loop keeps 0, 2, 3, 4, and the closing test drops 4 because it
    // repeats A, leaving 0, 2, 3. One pop is enough, since neighbouring kept positions differ. If
    // all positions are equal the result is empty.
    std::vector<int> kept;
    for (int i = 0; i < v.count(); ++i)
        if (kept.empty() || !samePosition(v[i], v[kept.back()]))
            kept.push_back(i);
    if (kept.size() > 0 && samePosition(v[kept.back()], v[kept.front()]))
        kept.pop_back();
    return kept;
}

template <class T, class Update>
bool deleteDegenerate(std::vector<T*>& v, KtDArray<KaBody*>& bodies, Update update) {
    // The bodies are updated while the degenerate elements still exist; after the loop below, a
    // pointer still held by a body would dangle.
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i])
            update(*bodies[i]);
    bool deleted = false;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Anything with two vertices or fewer goes, including elements that were already that
        // small before the cleanup.
        if (v[i]->vertices().count() <= 2) {
            delete v[i];
            deleted = true;
        } else {
            // Survivors are shifted down in place and keep their order; kept never passes i, so no
            // unread entry is overwritten.
            v[kept++] = v[i];
        }
    }
    v.resize(kept);
    return deleted;
}

} // namespace

// The result tells only whether polygons were deleted. A polygon that merely lost repeated
// vertices does not count.
bool KaGraphicModel::cleanPolygons() {
    for (KaPolygon* p : polygons) {
        std::vector<int> kept = keptVertices(p->vertices());
        if (int(kept.size()) == p->vertices().count())
            continue;
        KtDArray<KaVertex> v;
        for (int i : kept)
            KaAppendVertex(v, p->vertices()[i]);
        p->setVertices(v);
    }
    return deleteDegenerate(polygons, bodies, [](KaBody& b) { b.removeDegeneratePolygons(); });
}

bool KaGraphicModel::cleanTexturedPolygons() {
    for (KaTexturedPolygon* p : texturedPolygons) {
        std::vector<int> kept = keptVertices(p->vertices());
        if (int(kept.size()) == p->vertices().count())
            continue;
        KtDArray<KaVertex> v;
        KtDArray<KaTextureCoords> coords;
        coords.resize(int(kept.size()));
        // Vertices and texture coordinates are reduced by the same list of positions, so each
        // remaining vertex keeps its own coordinates.
        for (std::size_t k = 0; k < kept.size(); ++k) {
            KaAppendVertex(v, p->vertices()[kept[k]]);
            if (kept[k] < p->textureCoords.count())
                coords[int(k)] = p->textureCoords[kept[k]];
        }
        p->setVertices(v);
        p->setTextureCoords(coords);
    }
    return deleteDegenerate(texturedPolygons, bodies,
                            [](KaBody& b) { b.removeDegenerateTexturedPolygons(); });
}

KaBody* KaGraphicModel::createBody(int id, int parentId, const char* name,
                                   const KtCoordSystem& cs) {
    // The body is described in a local object that ends with this method, so addBody must copy it;
    // the returned pointer is the model's body.
    KaBodyObj b;
    b.setId(id);
    b.setParentId(parentId);
    b.setName(KtStr(name));
    b.placement = cs;
    return addBody(b);
}

// Returns null if creating the body reported an error, and no geometry is added then. An error
// while adding the geometry does not change the result, so callers who care must check the message
// list.
KaBody* KaGraphicModel::createBodyWithGeometry(int id, int parentId, const char* name,
                                               const KtCoordSystem& cs, int materialId,
                                               const Kt_GeoObj& object) {
    KtMessageMark mark = KtDefaultMessageList.mark();
    KaBody* b = createBody(id, parentId, name, cs);
    if (KtDefaultMessageList.errorSince(mark))
        return nullptr;
    addGeoObject(id, materialId, object);
    return b;
}

KaBody* KaGraphicModel::addReferenceSystemZero() {
    return createBody(0, -1, "ReferenceSystemZero", KtCoordSystem());
}

namespace {

// Moves the pointers, not the elements, so other references to them stay valid. Order is kept on
// both sides, and null entries stay in the source list.
template <class T>
void moveOfBodies(std::vector<T*>& from, std::vector<T*>& to, const std::set<int>& ids) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (from[i] && ids.count(from[i]->bodyId))
            to.push_back(from[i]);
        else
            from[kept++] = from[i];
    }
    from.resize(kept);
}

} // namespace

void KaGraphicModel::moveElementsTo(KaGraphicModel& destination, const std::set<int>& ids) {
    moveOfBodies(polygons, destination.polygons, ids);
    moveOfBodies(texturedPolygons, destination.texturedPolygons, ids);
    moveOfBodies(flexiblePolygons, destination.flexiblePolygons, ids);
    moveOfBodies(tmeshes, destination.tmeshes, ids);
    moveOfBodies(texturedTMeshes, destination.texturedTMeshes, ids);
    moveOfBodies(lines, destination.lines, ids);
    moveOfBodies(bones, destination.bones, ids);
}

// Moves a body with its whole subtree, keeping the body ids, and attaches it to the destination's
// root. All refusals come before the first change, so a refused move leaves both models as they
// were. The source materials stay; the destination reuses or receives its own.
void KaGraphicModel::moveBodyTo(KaGraphicModel& destination, int index, bool toWorld) {
    KaBody* moved = body(index);
    if (!moved || index == 0 || &destination == this)
        return;
    // A body on a cycle of parents has neither a world placement nor a subtree that ends.
    if (!KaCheckBodyChain(moved))
        return;
    std::set<int> bodyIds, materialIds;
    int highest = 0;
    KaCollectSubtreeIds(*moved, bodyIds, highest, materialIds);
    // A destination slot already taken would lose its body: such a move is refused before
    // either model changes.
    for (int id : bodyIds)
        if (destination.body(id)) {
            KtReportError("Body id %d is already in use.", id);
            return;
        }
    // This must happen while the body still hangs on its old parents, as their placements are
    // needed. Without toWorld the placement keeps its numbers and from now on applies relative to
    // the destination's root.
    if (toWorld) {
        KtCoordSystem world;
        KaAccumulateBodyTransform(world, *moved);
        moved->placement = world;
    }
    KaBody* root = destination.body(0);
    if (!root)
        root = destination.addReferenceSystemZero();
    // Measured after the root exists, since adding it may itself change the array. With a highest
    // id of 7 and 3 slots, the array grows to 8 and slots 3 to 7 are set to null.
    if (destination.bodies.count() < highest + 1) {
        int old = destination.bodies.count();
        destination.bodies.resize(highest + 1);
        for (int i = old; i <= highest; ++i)
            destination.bodies[i] = nullptr;
    }
    // The old parent has to be read and told before setParent below overwrites the link.
    if (KaBody* oldParent = moved->parent())
        oldParent->removeChild(moved);
    KaMoveBodySubtree(bodies, destination.bodies, *moved);
    moved->setParentId(0);
    moved->setParent(root);
    root->appendChild(moved);
    moveElementsTo(destination, bodyIds);

    std::map<int, int> map;
    for (int m : materialIds) {
        KaMaterial* src = findMaterial(m);
        if (!src) {
            // An id without a material in the source maps to itself, so those elements keep it.
            map[m] = m;
            continue;
        }
        // Materials are matched by name alone. If the destination has the name, the moved elements
        // take on its material, even where the properties differ.
        KaMaterial* existing = destination.findMaterial(src->name.chars());
        if (existing && existing->id != 0) {
            map[m] = existing->id;
            continue;
        }
        KaMaterial copy(*src);
        // Reached with an existing material only if its id is 0. The name is then taken, so the
        // copy gets the first free suffix: Steel becomes Steel_2, or Steel_3 if that exists too.
        if (existing) {
            for (int n = 2;; ++n) {
                char name[1100];
                // Cutting the name at 1000 characters leaves room in the buffer for the underscore
                // and the number, so the suffix is never truncated and each try gives a new name.
                std::snprintf(name, sizeof name, "%.1000s_%d", src->name.chars(), n);
                if (!destination.findMaterial(name)) {
                    copy.name = KtStr(name);
                    break;
                }
            }
        }
        copy.id = destination.firstFreeMaterialId();
        // The id is taken from the material addMaterial returns, and adding it at once makes
        // firstFreeMaterialId give the next copy a different one.
        map[m] = destination.addMaterial(copy)->id;
    }
    // Done once with the finished map. Remapping material by material could mistake a newly given
    // id for an old one and change it again.
    KaRemapMaterialIds(*moved, map);
    // The set holds only the moved bodies, so effects that flex to a body outside the subtree are
    // removed, even if the destination has a body with that id.
    if (KaRemoveSubtreeStaleFlex2Effects(*moved, bodyIds))
        KtReportWarning("Removed invalid vertex effects that were flexing to bodies that do not "
                        "exist.");
}

// Gives out one triangle per call and prepares the next by replacing one of the first two corners
// with the third. At the end it returns false and leaves a, b, c and its state alone, so further
// calls return false too.
bool KaStripWalker::next(int& a, int& b, int& c) {
    if (_v[2] >= _mesh.vertices.count())
        return false;
    a = _v[0];
    b = _v[1];
    c = _v[2];
    int third = _v[2];
    int swap = third < _mesh.swapFlags.count() ? _mesh.swapFlags[third] : 0;
    // From corners 0 1 2 with _flip 0 and no swaps, the triangles are 0 1 2, 2 1 3, 2 3 4: the
    // replaced slot alternates, which keeps the winding consistent. A nonzero flag on vertex 2
    // replaces the other slot instead, so the second triangle is 0 2 3 and turns around vertex 0.
    int slot = swap == 0 ? _flip : 1 - _flip;
    _v[slot] = third;
    _v[2] = third + 1;
    _flip = slot == 0 ? 1 : 0;
    return true;
}
