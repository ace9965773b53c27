// The graphic model container: lifecycle, the body table, adding and removing elements.
#include "model/KaGraphicModel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <type_traits>

#include "math/KtGeometry.h"
#include "math/KtPointUtil.h"
#include "model/KaPtrList.h"

namespace {

// Deletes the pointed-to elements, then gives the vector's memory back as well, since clear alone
// keeps the capacity. Null entries do no harm, because deleting null does nothing.
template <class T> void deleteVector(std::vector<T*>& v) {
    for (T* e : v)
        delete e;
    v.clear();
    v.shrink_to_fit();
}

// Deep copy that keeps positions: a null entry in from stays null at the same index. Old entries
// of to are overwritten without being deleted, so to must own nothing on entry; operator= calls
// clear first for that reason.
template <class T> void copyVector(std::vector<T*>& to, const std::vector<T*>& from) {
    to.resize(from.size(), nullptr);
    for (std::size_t i = 0; i < from.size(); ++i)
        to[i] = from[i] ? new T(*from[i]) : nullptr;
}

// Appends copies to whatever the target already holds, so the result equals the source only when
// the target starts empty.
template <class T> void copyList(KtList<T*>& to, const KtList<T*>& from) {
    KaForEachPtr(from, [&](T* e) { to.append(new T(*e)); });
}

// Moves the elements of the body out of v into out, keeping the order of both.
template <class T> void takeOfBody(std::vector<T*>& v, std::vector<T*>& out, int body) {
    // Compacts in place: kept never runs ahead of i, so no unread entry is overwritten. With body
    // ids 1, 2, 1, 3 and body 1, out gains entries 0 and 2 and v shrinks to the entries of bodies
    // 2 and 3. Null entries stay in v.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] && v[i]->bodyId == body)
            out.push_back(v[i]);
        else
            v[kept++] = v[i];
    }
    v.resize(kept);
}

// Leaves the deleted pointers in v, so it suits only a vector that is dropped right afterwards,
// such as the local one in the remove functions below.
template <class T> void deleteAllIn(std::vector<T*>& v) {
    for (T* e : v)
        delete e;
}

// Swaps the last entry into the element's place; the indexer follows.
template <class T>
void removeFromModel(std::vector<T*>& v, T* element, KaElementIndexer<T>& indexer) {
    // The position has to be asked for before forget, which ends the indexer's knowledge of the
    // element.
    int position = indexer.indexOf(element);
    indexer.forget(element);
    if (position < 0 || position >= int(v.size()) || v[std::size_t(position)] != element) {
        // The indexer lost track; fall back to a search so that the vector stays consistent.
        auto it = std::find(v.begin(), v.end(), element);
        // An element that is not in the vector leaves the vector as it was, although the indexer
        // has already forgotten it.
        if (it == v.end())
            return;
        position = int(it - v.begin());
    }
    int last = int(v.size()) - 1;
    // Removing position 1 of 5 moves entry 4 into slot 1 and tells the indexer so, which avoids
    // shifting the rest but changes the vector's order. When the element is already last, nothing
    // moves and only pop_back is needed.
    if (position < last) {
        v[std::size_t(position)] = v[std::size_t(last)];
        indexer.setIndex(v[std::size_t(position)], position);
    }
    v.pop_back();
}

} // namespace

// The units are set here because assignment leaves them alone. The lists start out empty, so the
// clear inside the assignment finds nothing to delete.
KaGraphicModel::KaGraphicModel(const KaGraphicModel& other)
    : combineVertexNormals(other.combineVertexNormals), lengthUnitName(other.lengthUnitName),
      lengthUnitScale(other.lengthUnitScale), angleUnitName(other.angleUnitName),
      angleUnitScale(other.angleUnitScale) {
    *this = other;
}

// The model's vectors own the elements, and the bodies list the same pointers. Each element is
// therefore deleted once, through its vector, after the bodies that refer to it are gone.
void KaGraphicModel::clear() {
    for (int i = 0; i < bodies.count(); ++i)
        delete bodies[i];
    bodies.resize(0);
    deleteVector(bones);
    KaDeleteAllPtrs(lightingModels);
    KaDeleteAllPtrs(lights);
    KaDeleteAllPtrs(materials);
    deleteVector(tmeshes);
    deleteVector(texturedTMeshes);
    deleteVector(polygons);
    deleteVector(texturedPolygons);
    deleteVector(flexiblePolygons);
    deleteVector(lines);
    deleteVector(muscles);
    KaDeleteAllPtrs(sliderGroups);
}

// Rebuilds the model in stages: bodies, parent links, element copies, then the bodies' element
// lists. Each stage needs the one before it.
KaGraphicModel& KaGraphicModel::operator=(const KaGraphicModel& other) {
    // Without this test, clear would delete the very data that is about to be copied.
    if (&other == this)
        return *this;
    clear();
    version = other.version;
    combineVertexNormals = other.combineVertexNormals;
    int n = other.bodies.count();
    bodies.resize(n);
    for (int i = 0; i < n; ++i) {
        bodies[i] = nullptr;
        if (const KaBody* src = other.bodies[i]) {
            // Only id, name and placement are taken over. The source body's links and element
            // lists point into the other model and must not end up in this one.
            KaBody* b = new KaBody();
            b->setId(src->id());
            b->setName(src->name());
            src->transform(b->placement);
            bodies[i] = b;
        }
    }
    // Linking needs a second pass because a parent may have a higher id than its child: body 2
    // with parent 5 could not be linked while slot 5 was still unfilled. Slot 0 is left out and so
    // gets no parent.
    for (int i = 1; i < n; ++i) {
        KaBody* b = bodies[i];
        if (!b)
            continue;
        int pid = other.bodies[i]->parentId();
        b->setParentId(pid);
        // A parent id outside the table gives a null parent, while the body still keeps the id
        // number itself.
        KaBody* parent = pid >= 0 && pid < n ? bodies[pid] : nullptr;
        b->setParent(parent);
        if (parent)
            parent->appendChild(b);
    }
    copyList(lightingModels, other.lightingModels);
    copyList(lights, other.lights);
    copyList(materials, other.materials);
    copyList(sliderGroups, other.sliderGroups);
    copyVector(polygons, other.polygons);
    copyVector(bones, other.bones);
    copyVector(texturedPolygons, other.texturedPolygons);
    copyVector(flexiblePolygons, other.flexiblePolygons);
    copyVector(tmeshes, other.tmeshes);
    copyVector(texturedTMeshes, other.texturedTMeshes);
    copyVector(lines, other.lines);
    // Fills the bodies' lists from each copy's bodyId, not from the lists of the source's bodies.
    // An element whose bodyId names no body stays in the model's vector alone.
    auto attach = [this](auto& v, auto append) {
        for (auto* e : v)
            if (e)
                if (KaBody* b = body(e->bodyId))
                    append(*b, e);
    };
    attach(polygons, [](KaBody& b, KaPolygon* e) { b.appendPolygon(e); });
    attach(bones, [](KaBody& b, KaBone* e) { b.appendBone(e); });
    attach(texturedPolygons, [](KaBody& b, KaTexturedPolygon* e) { b.appendTexturedPolygon(e); });
    attach(flexiblePolygons, [](KaBody& b, KaFlexPolygon* e) { b.appendFlexiblePolygon(e); });
    attach(tmeshes, [](KaBody& b, KaTMesh* e) { b.appendTMesh(e); });
    attach(texturedTMeshes, [](KaBody& b, KaTexturedTMesh* e) { b.appendTexturedTMesh(e); });
    attach(lines, [](KaBody& b, KaLine* e) { b.appendLine(e); });
    // Muscles are copied into the model only and are not attached to a body's list.
    copyVector(muscles, other.muscles);
    // Trimming comes last, once attach has finished growing the lists.
    for (int i = 0; i < n; ++i)
        if (bodies[i])
            bodies[i]->trimLists();
    return *this;
}

// The id must not be negative. Storing id 5 in a table of 3 grows it to 6 slots, sets 3 and 4 to
// null and puts b in 5. A body already in the slot would be overwritten without being deleted.
void KaGraphicModel::_storeBody(KaBody* b) {
    int id = b->id();
    if (id >= bodies.count()) {
        int old = bodies.count();
        bodies.resize(id + 1);
        for (int i = old; i <= id; ++i)
            bodies[i] = nullptr;
    }
    bodies[id] = b;
}

// With slots 0 and 1 filled and 2 and 3 empty, last stops at 1 and the table shrinks to 2. If
// every slot is empty the loop stops at 0, so one slot remains.
void KaGraphicModel::_trimTable() {
    int n = bodies.count();
    if (n == 0 || bodies[n - 1])
        return;
    int last = n - 1;
    while (last > 0 && !bodies[last])
        --last;
    bodies.resize(last + 1);
}

KaBody* KaGraphicModel::addBody(const KaBodyObj& src) {
    KaBody* b = new KaBody(src);
    // The link is made only if the parent is in the table already. A body added before its parent
    // stays unlinked until linkParents and linkChildren run. Body 0 is not linked here whatever
    // its parent id.
    if (b->id() != 0 && b->parentId() >= 0 && b->parentId() < bodies.count()) {
        KaBody* parent = bodies[b->parentId()];
        b->setParent(parent);
        if (parent)
            parent->appendChild(b);
    }
    _storeBody(b);
    return b;
}

// Searches in id order, so the lowest id wins when several bodies share a name.
KaBody* KaGraphicModel::findBody(const char* name) const {
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i] && bodies[i]->name() == name)
            return bodies[i];
    return nullptr;
}

// Slot 0 is not counted: with bodies in slots 0, 1 and 3 the result is 2, although the table has 4
// slots.
int KaGraphicModel::numBodies() const {
    int n = 0;
    for (int i = 1; i < bodies.count(); ++i)
        if (bodies[i])
            ++n;
    return n;
}

void KaGraphicModel::linkParents() {
    for (int i = 1; i < bodies.count(); ++i)
        if (KaBody* b = bodies[i])
            b->setParent(body(b->parentId()));
}

// Goes by the stored parent ids, not by the parent pointers, so it does not depend on linkParents.
// Children are appended in ascending order of id.
void KaGraphicModel::linkChildren() {
    for (int i = 1; i < bodies.count(); ++i)
        if (KaBody* b = bodies[i])
            if (KaBody* parent = body(b->parentId()))
                parent->appendChild(b);
}

void KaGraphicModel::buildHierarchy() {
    linkParents();
    linkChildren();
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i])
            bodies[i]->trimLists();
}

void KaGraphicModel::changeBodyId(KaBody* b, int newId) {
    // The old id is saved before setId replaces it, because the elements and the table slot are
    // still found by it.
    int old = b->id();
    b->setId(newId);
    for (KaPolygon* p : polygons)
        p->renumberBody(old, newId);
    for (KaTexturedPolygon* p : texturedPolygons)
        p->renumberBody(old, newId);
    for (KaTMesh* m : tmeshes)
        m->renumberBody(old, newId);
    for (KaTexturedTMesh* m : texturedTMeshes)
        m->renumberBody(old, newId);
    for (KaBone* e : bones)
        if (e->bodyId == old)
            e->bodyId = newId;
    for (KaFlexPolygon* e : flexiblePolygons)
        if (e->bodyId == old)
            e->bodyId = newId;
    for (KaMuscle* m : muscles)
        if (m->hasBody(old))
            m->renumberBody(old, newId);
    // The slot is emptied only if it really holds b, so another body stored under the old id
    // stays. This must come before _storeBody: when newId equals old, the body is then simply put
    // back.
    if (old >= 0 && old < bodies.count() && bodies[old] == b)
        bodies[old] = nullptr;
    _storeBody(b);
    // Moving the body with the highest id to a lower one leaves empty slots at the end. Changing 9
    // to 3 in a table of 10 empties slot 9, and the table then ends at the highest slot still
    // filled.
    _trimTable();
}

// Both ids must name filled slots, since the bodies are used without a null test.
void KaGraphicModel::swapBodyIds(int a, int b) {
    KaBody* ba = bodies[a];
    KaBody* bb = bodies[b];
    ba->setId(b);
    bb->setId(a);
    bodies[b] = ba;
    bodies[a] = bb;
}

void KaGraphicModel::removeBody(KaBody* b) {
    int id = b->id();
    // The bones go while b is still in its slot, because removeBones looks the body up by id and
    // does nothing when it finds none.
    removeBones(id);
    KaBody* parent = b->parent();
    if (parent)
        parent->removeChild(b);
    // The children move up to the removed body's parent: in a chain 1, 2, 3, removing 2 makes 3 a
    // child of 1 with parent id 1. If b had no parent, they end up with a null parent and b's
    // parent id.
    for (int i = 0; i < b->numChildren(); ++i) {
        KaBody* c = b->childBody(i);
        c->setParentId(b->parentId());
        c->setParent(parent);
        if (parent)
            parent->appendChild(c);
    }
    if (id >= 0 && id < bodies.count() && bodies[id] == b)
        bodies[id] = nullptr;
    delete b;
    _trimTable();
}

// The bone's own bodyId picks the body. If it names none, the bone is still stored and owned by
// the model, but no body lists it.
void KaGraphicModel::addBone(const KaBone& bone) {
    KaBone* copy = new KaBone(bone);
    bones.push_back(copy);
    if (KaBody* b = body(copy->bodyId))
        b->appendBone(copy);
}

// Makes the copy and hands it to the overload that takes ownership, so both forms store elements
// in the same way.
KaPolygon* KaGraphicModel::addPolygon(int bodyIndex, const KaPolygon& p) {
    return addPolygon(bodyIndex, std::make_unique<KaPolygon>(p));
}

KaTexturedPolygon* KaGraphicModel::addTexturedPolygon(int bodyIndex, const KaTexturedPolygon& p) {
    return addTexturedPolygon(bodyIndex, std::make_unique<KaTexturedPolygon>(p));
}

KaTMesh* KaGraphicModel::addTMesh(int bodyIndex, const KaTMesh& m) {
    return addTMesh(bodyIndex, std::make_unique<KaTMesh>(m));
}

KaTexturedTMesh* KaGraphicModel::addTexturedTMesh(int bodyIndex, const KaTexturedTMesh& m) {
    return addTexturedTMesh(bodyIndex, std::make_unique<KaTexturedTMesh>(m));
}

KaLine* KaGraphicModel::addLine(int bodyIndex, const KaLine& l) {
    return addLine(bodyIndex, std::make_unique<KaLine>(l));
}

namespace {

// Puts an element the model takes over into the model's list of its kind and its body's list,
// then trims the body's lists; the element is in the model's list before it is released, so
// nothing leaks if that list cannot grow.
template <class T>
T* storeElement(std::vector<T*>& all, std::unique_ptr<T> element, KaBody& body,
                KaBodyElementList<T> KaBody::*list) {
    all.push_back(element.get());
    T* e = element.release();
    (body.*list).appendAndTrim(e);
    body.trimLists();
    return e;
}

} // namespace

// bodyIndex must name a filled slot and only picks the body's list; the element's own bodyId is
// not set from it. The two should agree, since takePolygons and removePolygons go by bodyId.
KaPolygon* KaGraphicModel::addPolygon(int bodyIndex, std::unique_ptr<KaPolygon> p) {
    return storeElement(polygons, std::move(p), *bodies[bodyIndex], &KaBody::polygons);
}

KaTexturedPolygon* KaGraphicModel::addTexturedPolygon(int bodyIndex, std::unique_ptr<KaTexturedPolygon> p) {
    return storeElement(texturedPolygons, std::move(p), *bodies[bodyIndex], &KaBody::texturedPolygons);
}

KaTMesh* KaGraphicModel::addTMesh(int bodyIndex, std::unique_ptr<KaTMesh> m) {
    return storeElement(tmeshes, std::move(m), *bodies[bodyIndex], &KaBody::tmeshes);
}

KaTexturedTMesh* KaGraphicModel::addTexturedTMesh(int bodyIndex, std::unique_ptr<KaTexturedTMesh> m) {
    return storeElement(texturedTMeshes, std::move(m), *bodies[bodyIndex], &KaBody::texturedTMeshes);
}

KaLine* KaGraphicModel::addLine(int bodyIndex, std::unique_ptr<KaLine> l) {
    return storeElement(lines, std::move(l), *bodies[bodyIndex], &KaBody::lines);
}

// Each copy is owned by the model's vector, and the body gets the same pointers. The loop appends
// to polygons while it reads v, so v must not be the model's own polygons vector.
void KaGraphicModel::addPolygons(int bodyIndex, const std::vector<KaPolygon*>& v) {
    std::vector<KaPolygon*> copies;
    copies.reserve(v.size());
    for (KaPolygon* p : v) {
        copies.push_back(new KaPolygon(*p));
        copies.back()->bodyId = bodyIndex;
        polygons.push_back(copies.back());
    }
    bodies[bodyIndex]->appendPolygons(copies);
    bodies[bodyIndex]->trimLists();
}

void KaGraphicModel::addTexturedPolygons(int bodyIndex, const std::vector<KaTexturedPolygon*>& v) {
    std::vector<KaTexturedPolygon*> copies;
    copies.reserve(v.size());
    for (KaTexturedPolygon* p : v) {
        copies.push_back(new KaTexturedPolygon(*p));
        copies.back()->bodyId = bodyIndex;
        texturedPolygons.push_back(copies.back());
    }
    bodies[bodyIndex]->appendTexturedPolygons(copies);
    bodies[bodyIndex]->trimLists();
}

void KaGraphicModel::addTMeshes(int bodyIndex, const std::vector<KaTMesh*>& v) {
    std::vector<KaTMesh*> copies;
    copies.reserve(v.size());
    for (KaTMesh* m : v) {
        copies.push_back(new KaTMesh(*m));
        copies.back()->setBodyId(bodyIndex);
        tmeshes.push_back(copies.back());
    }
    bodies[bodyIndex]->appendTMeshes(copies);
    bodies[bodyIndex]->trimLists();
}

void KaGraphicModel::addTexturedTMeshes(int bodyIndex, const std::vector<KaTexturedTMesh*>& v) {
    std::vector<KaTexturedTMesh*> copies;
    copies.reserve(v.size());
    for (KaTexturedTMesh* m : v) {
        copies.push_back(new KaTexturedTMesh(*m));
        copies.back()->setBodyId(bodyIndex);
        texturedTMeshes.push_back(copies.back());
    }
    bodies[bodyIndex]->appendTexturedTMeshes(copies);
    bodies[bodyIndex]->trimLists();
}

// Only the body's list is replaced. Its former polygons stay in the model's vector, still owned
// there, unless the caller takes or removes them first. All copies are made before polygons grows,
// so v may be that vector itself.
void KaGraphicModel::setBodyPolygons(int bodyIndex, const std::vector<KaPolygon*>& v) {
    std::vector<KaPolygon*> copies;
    for (KaPolygon* p : v)
        copies.push_back(new KaPolygon(*p));
    polygons.insert(polygons.end(), copies.begin(), copies.end());
    bodies[bodyIndex]->assignPolygons(copies);
}

void KaGraphicModel::setBodyTexturedPolygons(int bodyIndex,
                                             const std::vector<KaTexturedPolygon*>& v) {
    std::vector<KaTexturedPolygon*> copies;
    for (KaTexturedPolygon* p : v)
        copies.push_back(new KaTexturedPolygon(*p));
    texturedPolygons.insert(texturedPolygons.end(), copies.begin(), copies.end());
    bodies[bodyIndex]->assignTexturedPolygons(copies);
}

void KaGraphicModel::setBodyFlexiblePolygons(int bodyIndex, const std::vector<KaFlexPolygon*>& v) {
    std::vector<KaFlexPolygon*> copies;
    for (KaFlexPolygon* p : v)
        copies.push_back(new KaFlexPolygon(*p));
    flexiblePolygons.insert(flexiblePolygons.end(), copies.begin(), copies.end());
    bodies[bodyIndex]->assignFlexiblePolygons(copies);
}

// The body's list still holds the pointers moved to out, so it has to be cleared or reassigned
// before the caller deletes them.
void KaGraphicModel::takePolygons(std::vector<KaPolygon*>& out, int b) {
    takeOfBody(polygons, out, b);
}
void KaGraphicModel::takeTexturedPolygons(std::vector<KaTexturedPolygon*>& out, int b) {
    takeOfBody(texturedPolygons, out, b);
}
void KaGraphicModel::takeFlexiblePolygons(std::vector<KaFlexPolygon*>& out, int b) {
    takeOfBody(flexiblePolygons, out, b);
}
void KaGraphicModel::takeTMeshes(std::vector<KaTMesh*>& out, int b) {
    takeOfBody(tmeshes, out, b);
}
void KaGraphicModel::takeTexturedTMeshes(std::vector<KaTexturedTMesh*>& out, int b) {
    takeOfBody(texturedTMeshes, out, b);
}
void KaGraphicModel::takeBones(std::vector<KaBone*>& out, int b) {
    takeOfBody(bones, out, b);
}

// The body's list is emptied before the elements are deleted, so it does not point at freed
// memory. Elements are matched by bodyId, and nothing is deleted when the id names no body. The
// decltype expression turns the vector's type into its element type, KaPolygon for polygons.
#define KA_REMOVE_BY_BODY(Name, Vector, Clear)                                                     \
    void KaGraphicModel::Name(int b) {                                                             \
        KaBody* owner = body(b);                                                                   \
        if (!owner)                                                                                \
            return;                                                                                \
        owner->Clear();                                                                            \
        std::vector<std::remove_pointer<decltype(Vector)::value_type>::type*> taken;               \
        takeOfBody(Vector, taken, b);                                                              \
        deleteAllIn(taken);                                                                        \
    }
KA_REMOVE_BY_BODY(removePolygons, polygons, clearPolygons)
KA_REMOVE_BY_BODY(removeTexturedPolygons, texturedPolygons, clearTexturedPolygons)
KA_REMOVE_BY_BODY(removeFlexiblePolygons, flexiblePolygons, clearFlexiblePolygons)
KA_REMOVE_BY_BODY(removeTMeshes, tmeshes, clearTMeshes)
KA_REMOVE_BY_BODY(removeTexturedTMeshes, texturedTMeshes, clearTexturedTMeshes)
KA_REMOVE_BY_BODY(removeBones, bones, clearBones)
#undef KA_REMOVE_BY_BODY

void KaGraphicModel::removePolygon(int b, int index, KaElementIndexer<KaPolygon>& indexer) {
    // The slot must be filled. The index counts within the body's own list, not within the model's
    // vector, and one out of range changes nothing.
    KaBody* owner = bodies[b];
    if (index < 0 || index >= owner->polygons.count())
        return;
    // The pointer is fetched before the body's list drops it, as it is then needed to find the
    // element in the model's vector and to delete it.
    KaPolygon* element = owner->polygons[index];
    owner->removePolygonAt(index);
    removeFromModel(polygons, element, indexer);
    delete element;
}

void KaGraphicModel::removeTexturedPolygon(int b, int index,
                                           KaElementIndexer<KaTexturedPolygon>& indexer) {
    KaBody* owner = bodies[b];
    if (index < 0 || index >= owner->texturedPolygons.count())
        return;
    KaTexturedPolygon* element = owner->texturedPolygons[index];
    owner->removeTexturedPolygonAt(index);
    removeFromModel(texturedPolygons, element, indexer);
    delete element;
}

// The indexer lives for this one call. A caller that removes many polygons can keep one and pass
// it to the other overload.
void KaGraphicModel::removePolygon(int b, int index) {
    KaElementSearchIndexer<KaPolygon> indexer(&polygons);
    removePolygon(b, index, indexer);
}

void KaGraphicModel::removeTexturedPolygon(int b, int index) {
    KaElementSearchIndexer<KaTexturedPolygon> indexer(&texturedPolygons);
    removeTexturedPolygon(b, index, indexer);
}

KaReleasedElements::KaReleasedElements(KaGraphicModel& model) : _model(model) {
    // Compares totals over the five polygon and mesh kinds. If the bodies list 10 elements and the
    // model holds 12, two are in no body's list, and deletion by body is switched off.
    std::size_t inBodies = 0;
    for (int i = 0; i < model.bodies.count(); ++i)
        if (const KaBody* b = model.bodies[i])
            inBodies += std::size_t(b->polygons.count()) + std::size_t(b->texturedPolygons.count()) +
                        std::size_t(b->flexiblePolygons.count()) + std::size_t(b->tmeshes.count()) +
                        std::size_t(b->texturedTMeshes.count());
    const std::size_t inModel = model.polygons.size() + model.texturedPolygons.size() +
                                model.flexiblePolygons.size() + model.tmeshes.size() +
                                model.texturedTMeshes.size();
    _byBody = inBodies == inModel;
    // Reserving for all elements up front keeps releaseBody from having to allocate while it is
    // freeing memory.
    if (_byBody)
        _released.reserve(inModel);
}

void KaReleasedElements::releaseBody(int id) {
    KaBody* b = _finished || !_byBody ? nullptr : _model.body(id);
    if (!b)
        return;
    auto take = [&](const auto& list) {
        for (auto* e : list)
            if (e) {
                // The pointer is recorded before the delete, because finish can tell only from
                // this record which entries of the model's vectors are already gone.
                _released.push_back(e);
                delete e;
            }
    };
    take(b->polygons);
    take(b->texturedPolygons);
    take(b->flexiblePolygons);
    take(b->tmeshes);
    take(b->texturedTMeshes);
    // With the lists emptied, a second call for the same body finds nothing to delete.
    b->clearPolygonalElements();
}

void KaReleasedElements::finish() {
    // The destructor calls finish too, so a second call must do nothing.
    if (_finished)
        return;
    _finished = true;
    // std::less orders pointers to unrelated objects consistently, which the plain < operator does
    // not promise. The sort and the search must use the same order.
    const std::less<const void*> before;
    std::sort(_released.begin(), _released.end(), before);
    // Only the pointers are compared: those of the bodies released are not read.
    auto drop = [&](auto& v) {
        // If A and C were released and the vector holds A, B and C, only B is deleted here.
        for (auto* e : v)
            if (!std::binary_search(_released.begin(), _released.end(),
                                    static_cast<const void*>(e), before))
                delete e;
        v.clear();
        v.shrink_to_fit();
    };
    for (int i = 0; i < _model.bodies.count(); ++i)
        if (KaBody* b = _model.bodies[i])
            b->clearPolygonalElements();
    drop(_model.polygons);
    drop(_model.texturedPolygons);
    drop(_model.flexiblePolygons);
    drop(_model.tmeshes);
    drop(_model.texturedTMeshes);
    _released.clear();
    _released.shrink_to_fit();
}

// The bodies' lists are emptied before the elements are deleted. Bones, lines and muscles stay.
void KaGraphicModel::removeAllPolygonalElements() {
    for (int i = 0; i < bodies.count(); ++i)
        if (KaBody* b = bodies[i])
            b->clearPolygonalElements();
    deleteVector(polygons);
    deleteVector(texturedPolygons);
    deleteVector(flexiblePolygons);
    deleteVector(tmeshes);
    deleteVector(texturedTMeshes);
}

void KaGraphicModel::removeAllBones() {
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i])
            bodies[i]->clearBones();
    deleteVector(bones);
}

// Flexible polygons, bones and muscles are not counted. The sum runs in 64 bits and is narrowed at
// the end, so the total has to fit an int.
int KaGraphicModel::numVertices() const {
    long long n = 0;
    for (const KaPolygon* p : polygons)
        n += p->vertices().count();
    for (const KaTexturedPolygon* p : texturedPolygons)
        n += p->vertices().count();
    for (const KaTMesh* m : tmeshes)
        n += m->vertices.count();
    for (const KaTexturedTMesh* m : texturedTMeshes)
        n += m->vertices.count();
    for (const KaLine* l : lines)
        n += l->vertices().count();
    return int(n);
}

// The model owns the copy, and the returned pointer lasts until the material is removed. Ids are
// not checked for duplicates; findMaterial then returns the one added first.
KaMaterial* KaGraphicModel::addMaterial(const KaMaterial& m) {
    KaMaterial* copy = new KaMaterial(m);
    materials.append(copy);
    return copy;
}

void KaGraphicModel::addLightingModel(const KaLightingModel& m) {
    lightingModels.append(new KaLightingModel(m));
}

void KaGraphicModel::addLight(const KaLight& l) {
    lights.append(new KaLight(l));
}

void KaGraphicModel::removeAllLights() {
    KaDeleteAllPtrs(lights);
}

KaMaterial* KaGraphicModel::findMaterial(int id) const {
    KaMaterial* found = nullptr;
    // The walk does not stop at a match, so the test of found is what lets the first match win
    // over later ones.
    KaForEachPtr(materials, [&](KaMaterial* m) {
        if (!found && m->id == id)
            found = m;
    });
    return found;
}

KaMaterial* KaGraphicModel::findMaterial(const char* name) const {
    KaMaterial* found = nullptr;
    KaForEachPtr(materials, [&](KaMaterial* m) {
        if (!found && m->name == name)
            found = m;
    });
    return found;
}

// Writes two rings of sides points: the one around first at 0 to sides - 1, the one around second
// after it. Points i and sides + i lie opposite each other along the tube. Without a positive
// number of sides, out is left empty.
void KaTubePoints(KtArray<KtPoint>& out, const KtPoint& first, const KtPoint& second, int sides,
                  float radius) {
    out.resize(0);
    if (sides <= 0)
        return;
    out.resize(2 * sides);
    KtPoint d(second.x - first.x, second.y - first.y, second.z - first.z);
    float length = d.length();
    KtPoint u, v, c1 = first, c2 = second;
    // Ends this close together give no usable direction, and dividing by the lengths below could
    // fail. A short upright tube along z stands in: for radius 2, r is 3, and the rings lie 3
    // below and 3 above the point.
    if (double(length) < 1e-5) {
        float r = 1.5f * radius;
        u = KtPoint(r, 0, 0);
        v = KtPoint(0, r, 0);
        c1.z -= r;
        c2.z += r;
    } else {
        // u and v are at right angles to the axis and to each other. Scaled to the radius, they
        // span the circle on which the ring's corners lie.
        u = KtPerpendicular(d);
        v = KtCrossProduct(d, u);
        float lu = u.length(), lv = v.length();
        u = KtPoint(u.x / lu * radius, u.y / lu * radius, u.z / lu * radius);
        v = KtPoint(v.x / lv * radius, v.y / lv * radius, v.z / lv * radius);
    }
    for (int i = 0; i < sides; ++i) {
        // The half step turns the ring so that no corner lies on u itself: four sides give corners
        // at 45, 135, 225 and 315 degrees.
        float theta = (float(i) + 0.5f) * 6.2831855f / float(sides);
        float c = std::cos(theta), s = std::sin(theta);
        KtPoint o(u.x * c + v.x * s, u.y * c + v.y * s, u.z * c + v.z * s);
        out[i] = KtPoint(c1.x + o.x, c1.y + o.y, c1.z + o.z);
        out[sides + i] = KtPoint(c2.x + o.x, c2.y + o.y, c2.z + o.z);
    }
}

// Bounds the corner points of the tube that KaTubePoints makes, so the box depends on the number
// of sides as well as on the radius.
void KaBone::bounds(float& minX, float& maxX, float& minY, float& maxY, float& minZ, float& maxZ,
                    float radius, int sides) const {
    KtArray<KtPoint> points;
    KaTubePoints(points, first, second, sides, radius);
    // Without sides there are no points, and the box shrinks to the bone's first end; the second
    // end is not taken into account.
    if (points.count() == 0) {
        minX = maxX = first.x;
        minY = maxY = first.y;
        minZ = maxZ = first.z;
        return;
    }
    KtPointArrayBounds(minX, maxX, minY, maxY, minZ, maxZ, points);
}
