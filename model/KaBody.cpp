// Bodies: the body object's links and dump, and the graphic model body's element lists.
#include "model/KaBody.h"

#include <cstddef>
#include <ostream>

#include "model/KaBone.h"
#include "model/KaFlexPolygon.h"
#include "model/KaPolygon.h"
#include "model/KaTMesh.h"
#include "toolkit/KtMessageList.h"

// Implements a tree of bodies whose links are held twice, as ids and as pointers, and the bulk
// operations on the elements listed by a body. Changing an id passes it down to the children, but
// the pointer links are set by the callers, one side at a time. Walks up the tree first make sure
// that the parent chain ends. Vertex operations share one traversal, which hands each vertex to a
// callback. Copying a body takes its ids but no links, so a copy can carry a parent id while its
// parent pointer is null.
KaBodyObj::KaBodyObj(const KaBodyObj& other)
    : KaGenericBody(), recordTag(other.recordTag), placement(other.placement), _id(other._id),
      _parentId(other._parentId), _name(other._name), _scale(other._scale) {}

// Writes the id directly instead of through setId, so the children keep the parent id they had.
void KaBodyObj::reset() {
    _id = -1;
    _parentId = -1;
    placement = KtCoordSystem();
    _scale = 1.0f;
    _parent = nullptr;
}

void KaBodyObj::setId(int id) {
    _id = id;
    for (int i = 0; i < _children.count(); ++i)
        _children[i]->_parentId = id;
}

// Unlinks one side only: the removed child keeps its parent pointer and parent id.
void KaBodyObj::removeChild(const KaBodyObj* c) {
    int n = _children.count();
    for (int i = 0; i < n; ++i)
        if (_children[i] == c) {
            // Closes the gap by shifting: removing B from A, B, C moves C to slot 1, and the count
            // becomes 2.
            for (int j = i + 1; j < n; ++j)
                _children[j - 1] = _children[j];
            _children.resize(n - 1);
            return;
        }
}

bool KaBodyChainEnds(const KaGenericBody* body) {
    // Brent's cycle finding: a mark left at every power of two steps is met again only on a
    // cycle, within twice the chain's length.
    if (!body)
        return true;
    const KaGenericBody* mark = body;
    std::size_t power = 1, steps = 1;
    for (const KaGenericBody* b = body->parent(); b; b = b->parent(), ++steps) {
        if (b == mark)
            return false;
        // The stretch between marks doubles, so it finally covers a cycle of any length. With A ->
        // B -> C -> B, the mark moves to B at the first step and B is met again two steps later.
        if (steps == power) {
            mark = b;
            power *= 2;
            // The loop's increment makes this 1 for the next body, its distance from the new mark.
            steps = 0;
        }
    }
    return true;
}

bool KaCheckBodyChain(const KaGenericBody* body) {
    if (KaBodyChainEnds(body))
        return true;
    KtReportError("The body tree has a cycle of parent ids.");
    return false;
}

// Id 0 stands for the root: it descends from nothing, and every other body descends from it even
// when no links are set. A chain with a cycle gives false, even if other lies on it.
bool KaBodyObj::isDescendantOf(const KaGenericBody& other) const {
    if (_id == 0 || &other == this)
        return false;
    if (other.id() == 0)
        return true;
    if (!KaCheckBodyChain(this))
        return false;
    for (const KaGenericBody* p = _parent; p; p = p->parent()) {
        if (p == &other)
            return true;
        if (p->id() == 0)
            break;
    }
    return false;
}

// The parent pointer and the child list stay as they were; only ids, name and placement are taken
// over.
void KaBodyObj::assignFrom(const KaGenericBody& src) {
    _parentId = src.parentId();
    setId(src.id());
    _name = src.name().isNull() ? KtStr() : KtStr(src.name().chars());
    src.transform(placement);
}

void KaBodyObj::print(std::ostream& out) const {
    auto nameOf = [](const KtStr& s) { return s.isNull() ? "NULL" : s.chars(); };
    out << "---\n";
    out << "Name:\t" << nameOf(_name) << "\n";
    out << "Id:\t" << _id << "\n";
    out << "Parent Id:\t" << _parentId << "\n";
    out << "Parent Name:\t" << (_parent ? nameOf(_parent->name()) : "[parent unassigned]") << "\n";
    out << "Num Children:\t" << _children.count() << "\n";
    for (int i = 0; i < _children.count(); ++i)
        out << (i ? "," : "") << nameOf(_children[i]->name());
    out << "\n";
    out << placement << "\n";
}

// Hides the base method, which is not virtual, so the elements follow only when the call is made
// on a KaBody.
void KaBody::setId(int id) {
    KaBodyObj::setId(id);
    for (KaBone* e : bones)
        e->bodyId = id;
    for (KaPolygon* e : polygons)
        e->setBodyId(id);
    for (KaFlexPolygon* e : flexiblePolygons)
        e->bodyId = id;
    for (KaTexturedPolygon* e : texturedPolygons)
        e->setBodyId(id);
    for (KaLine* e : lines)
        e->setBodyId(id);
    for (KaTMesh* e : tmeshes)
        e->setBodyId(id);
    for (KaTexturedTMesh* e : texturedTMeshes)
        e->setBodyId(id);
}

bool KaBody::hasElements() const {
    return polygons.count() || flexiblePolygons.count() || texturedPolygons.count() ||
           tmeshes.count() || texturedTMeshes.count() || lines.count();
}

namespace {

// Flexible polygons and lines are not visited. The body is const, but its elements are reached
// through pointers, so f may change the vertices.
template <class F> void forEachVertex(const KaBody& b, F f) {
    for (KaPolygon* e : b.polygons)
        for (int i = 0; i < e->vertices().count(); ++i)
            f(e->vertices()[i]);
    for (KaTexturedPolygon* e : b.texturedPolygons)
        for (int i = 0; i < e->vertices().count(); ++i)
            f(e->vertices()[i]);
    for (KaTMesh* e : b.tmeshes)
        for (int i = 0; i < e->vertices.count(); ++i)
            f(e->vertices[i]);
    for (KaTexturedTMesh* e : b.texturedTMeshes)
        for (int i = 0; i < e->vertices.count(); ++i)
            f(e->vertices[i]);
}

} // namespace

// Adds to what out already holds. The pointers lead into the elements' own vertex arrays and last
// only while those arrays are not moved.
void KaBody::collectVertices(KtDArray<KaVertex*>& out) const {
    forEachVertex(*this, [&](KaVertex& v) { out.append(&v); });
}

void KaBody::collectFlex2BodyIds(KtList<int>& ids) const {
    forEachVertex(*this, [&](KaVertex& v) { v.collectFlex2BodyIds(ids); });
}

void KaBody::renumberFlex2Body(int oldId, int newId) {
    forEachVertex(*this, [&](KaVertex& v) { v.renumberFlex2Body(oldId, newId); });
}

// Only the body's pointers are dropped; the polygons themselves are not deleted.
void KaBody::removeDegeneratePolygons() {
    polygons.removeIf([](const KaPolygon& p) { return p.vertices().count() < 3; });
}

void KaBody::removeDegenerateTexturedPolygons() {
    texturedPolygons.removeIf([](const KaTexturedPolygon& p) { return p.vertices().count() < 3; });
}

// Memory may stay reserved: 10 polygons with a step of 100 give it back only above a capacity of
// 220.
void KaBody::trimLists() {
    polygons.trim();
    flexiblePolygons.trim();
    texturedPolygons.trim();
    tmeshes.trim();
    texturedTMeshes.trim();
    lines.trim();
    bones.trim();
}
