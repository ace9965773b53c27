// Bodies of the graphic model: KaGenericBody, the read interface every user of a body sees;
// KaBodyObj, a named, placed body linked into the body tree; and KaBody, which also lists the
// elements drawn with it (the model owns them, the body does not).
#pragma once

#include <algorithm>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "math/KtCoordSystem.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

class KaPolygon;
class KaTexturedPolygon;
class KaFlexPolygon;
class KaTMesh;
class KaTexturedTMesh;
class KaLine;
struct KaBone;
class KaVertex;

class KaGenericBody {
public:
    virtual ~KaGenericBody() {}
    virtual const KtStr& name() const = 0;
    virtual int parentId() const = 0;
    virtual int id() const = 0;
    virtual KaGenericBody* parent() const = 0;
    virtual int numChildren() const = 0;
    virtual KaGenericBody* child(int i) const = 0;
    virtual void transform(KtCoordSystem& out) const = 0;
    virtual float scale() const = 0;
};

class KaBodyObj : public KaGenericBody {
public:
    static const uint64_t kRecordTag = 0x98ab12;

    KaBodyObj() = default;
    // Tag, id, parent id, name, placement and scale; no parent and no children.
    KaBodyObj(const KaBodyObj& other);
    KaBodyObj& operator=(const KaBodyObj&) = delete;
    ~KaBodyObj() override { reset(); }

    const KtStr& name() const override { return _name; }
    int parentId() const override { return _parentId; }
    int id() const override { return _id; }
    KaBodyObj* parent() const override { return _parent; }
    int numChildren() const override { return _children.count(); }
    KaBodyObj* child(int i) const override { return _children[i]; }
    void transform(KtCoordSystem& out) const override { out = placement; }
    float scale() const override { return _scale; }

    // Id and parent id -1, identity placement, scale 1, no parent; name and children stay.
    void reset();
    // The id, and the parent id of every child.
    void setId(int id);
    void setParentId(int id) { _parentId = id; }
    void setName(const KtStr& name) { _name = name; }
    void setScale(float s) { _scale = s; }
    void setParent(KaBodyObj* p) { _parent = p; }
    void appendChild(KaBodyObj* c) { _children.append(c); }
    // Removes c, keeping the order of the others; nothing when c is not a child.
    void removeChild(const KaBodyObj* c);
    void clearChildren() { _children.resize(0); }
    bool isDescendantOf(const KaGenericBody& other) const;
    // Parent id, id (through setId), name and placement of any body; the scale stays.
    void assignFrom(const KaGenericBody& src);
    // A debugging dump.
    void print(std::ostream& out) const;

    // Version-1 body record 'X' (the reader is called after the letter's line).
    bool read(std::istream& in);
    bool write(std::ostream& out) const;

    uint64_t recordTag = kRecordTag;
    KtCoordSystem placement; // rows 0 to 2 the axes, row 3 the origin, relative to the parent

protected:
    int32_t _id = -1;
    int32_t _parentId = -1;
    KtStr _name;
    float _scale = 1.0f;
    KaBodyObj* _parent = nullptr;   // not owned
    KtDArray<KaBodyObj*> _children; // not owned, in linking order
};

// Body chains. A walk up from a body follows parent() links to a body without parent; links
// that come back to a body already passed (a cycle) would never end such a walk.

// True when the parent() links from `body` reach a body without parent (true for null), false
// when they come back to a body already passed. Linear in the chain's length, no allocation.
bool KaBodyChainEnds(const KaGenericBody* body);
// As KaBodyChainEnds, and a chain that does not end is reported: "The body tree has a cycle of
// parent ids." Every walk up a body chain asks this first and walks nothing when it is false.
bool KaCheckBodyChain(const KaGenericBody* body);

// A list of element pointers (not owned) whose storage may be longer than its count; appends
// grow the storage by a fixed step.
template <class T> class KaBodyElementList {
public:
    explicit KaBodyElementList(int step) : _step(step) {}

    int count() const { return _count; }
    int storageSize() const { return int(_items.size()); }
    T* operator[](int i) const { return _items[std::size_t(i)]; }
    T* const* begin() const { return _items.data(); }
    T* const* end() const { return _items.data() + _count; }

    void append(T* e) {
        if (_count == int(_items.size())) {
            // The memory grows geometrically, so that a list trimmed after every append is
            // not moved at each one.
            const std::size_t need = _items.size() + std::size_t(_step);
            if (need > _items.capacity())
                _items.reserve(std::max(need, 2 * _items.capacity()));
            _items.resize(need, nullptr);
        }
        _items[std::size_t(_count++)] = e;
    }
    // Appends e and trims the list, as append and then trim would, without writing and then
    // dropping a step of spare entries when the list was trimmed already.
    void appendAndTrim(T* e) {
        if (_count == int(_items.size())) {
            _items.push_back(e);
            ++_count;
            return;
        }
        append(e);
        trim();
    }
    void appendAll(const std::vector<T*>& range) {
        std::size_t need = std::size_t(_count) + range.size();
        if (need > _items.size()) {
            std::size_t missing = need - _items.size();
            std::size_t steps = (missing + std::size_t(_step) - 1) / std::size_t(_step);
            _items.resize(_items.size() + steps * std::size_t(_step), nullptr);
        }
        for (T* e : range)
            _items[std::size_t(_count++)] = e;
    }
    void assign(const std::vector<T*>& v) {
        _items = v;
        _count = int(v.size());
    }
    void clear() {
        _items.clear();
        _items.shrink_to_fit();
        _count = 0;
    }
    // The last element moves into slot i (order not kept).
    void removeAt(int i) {
        if (i < 0 || i >= _count)
            return;
        _items[std::size_t(i)] = _items[std::size_t(_count - 1)];
        _items[std::size_t(--_count)] = nullptr;
    }
    void remove(const T* e) {
        for (int i = 0; i < _count; ++i)
            if (_items[std::size_t(i)] == e) {
                removeAt(i);
                return;
            }
    }
    // Drops every element with fewer than three vertices, keeping the order of the others.
    template <class Count> void removeIf(Count tooFew) {
        int kept = 0;
        for (int i = 0; i < _count; ++i)
            if (!tooFew(*_items[std::size_t(i)]))
                _items[std::size_t(kept++)] = _items[std::size_t(i)];
        for (int i = kept; i < _count; ++i)
            _items[std::size_t(i)] = nullptr;
        _count = kept;
    }
    // Drops the spare null entries. The memory behind them is given back only when it is more
    // than twice what the list and one step hold: giving it back at every trim would copy the
    // whole list at each append of a reader that adds and trims one element at a time.
    void trim() {
        _items.resize(std::size_t(_count));
        if (_items.capacity() > 2 * (_items.size() + std::size_t(_step)))
            _items.shrink_to_fit();
    }
    bool contains(const T* e) const {
        for (int i = 0; i < _count; ++i)
            if (_items[std::size_t(i)] == e)
                return true;
        return false;
    }
    std::vector<T*> toVector() const { return std::vector<T*>(begin(), end()); }

private:
    std::vector<T*> _items;
    int _count = 0;
    int _step;
};

class KaBody : public KaBodyObj {
public:
    KaBody() = default;
    // As the body object, with empty element lists.
    explicit KaBody(const KaBodyObj& b) : KaBodyObj(b) {}
    KaBody(const KaBody& b) : KaBodyObj(b) {}
    ~KaBody() override {}

    KaBody* parent() const override { return static_cast<KaBody*>(_parent); }
    KaBody* childBody(int i) const { return static_cast<KaBody*>(_children[i]); }

    // As KaBodyObj::setId, then every listed element takes the new body id (meshes also
    // renumber their vertices' flex2 effects).
    void setId(int id);
    // True when any list but the bones holds an element.
    bool hasElements() const;
    // Every vertex of the polygons, textured polygons, meshes and textured meshes.
    void collectVertices(KtDArray<KaVertex*>& out) const;
    void collectFlex2BodyIds(KtList<int>& ids) const;
    void renumberFlex2Body(int oldId, int newId);
    // Vertices without effects next to flexed cells of this body's elements take the mean of
    // the neighbours' flex weights (one ring per call).
    void propagateFlexWeights();

    void appendPolygon(KaPolygon* e) { polygons.append(e); }
    void appendPolygons(const std::vector<KaPolygon*>& r) { polygons.appendAll(r); }
    void assignPolygons(const std::vector<KaPolygon*>& v) { polygons.assign(v); }
    void clearPolygons() { polygons.clear(); }
    void removePolygonAt(int i) { polygons.removeAt(i); }
    void removePolygon(const KaPolygon* e) { polygons.remove(e); }
    void removeDegeneratePolygons();

    void appendTexturedPolygon(KaTexturedPolygon* e) { texturedPolygons.append(e); }
    void appendTexturedPolygons(const std::vector<KaTexturedPolygon*>& r) {
        texturedPolygons.appendAll(r);
    }
    void assignTexturedPolygons(const std::vector<KaTexturedPolygon*>& v) {
        texturedPolygons.assign(v);
    }
    void clearTexturedPolygons() { texturedPolygons.clear(); }
    void removeTexturedPolygonAt(int i) { texturedPolygons.removeAt(i); }
    void removeTexturedPolygon(const KaTexturedPolygon* e) { texturedPolygons.remove(e); }
    void removeDegenerateTexturedPolygons();

    void appendFlexiblePolygon(KaFlexPolygon* e) { flexiblePolygons.append(e); }
    void assignFlexiblePolygons(const std::vector<KaFlexPolygon*>& v) {
        flexiblePolygons.assign(v);
    }
    void clearFlexiblePolygons() { flexiblePolygons.clear(); }

    void appendTMesh(KaTMesh* e) { tmeshes.append(e); }
    void appendTMeshes(const std::vector<KaTMesh*>& r) { tmeshes.appendAll(r); }
    void assignTMeshes(const std::vector<KaTMesh*>& v) { tmeshes.assign(v); }
    void clearTMeshes() { tmeshes.clear(); }

    void appendTexturedTMesh(KaTexturedTMesh* e) { texturedTMeshes.append(e); }
    void appendTexturedTMeshes(const std::vector<KaTexturedTMesh*>& r) {
        texturedTMeshes.appendAll(r);
    }
    void assignTexturedTMeshes(const std::vector<KaTexturedTMesh*>& v) {
        texturedTMeshes.assign(v);
    }
    void clearTexturedTMeshes() { texturedTMeshes.clear(); }
    // Empties the polygon, textured polygon, flexible polygon, mesh and textured mesh lists
    // (the elements themselves are the model's).
    void clearPolygonalElements() {
        clearPolygons();
        clearTexturedPolygons();
        clearFlexiblePolygons();
        clearTMeshes();
        clearTexturedTMeshes();
    }

    void appendLine(KaLine* e) { lines.append(e); }
    void appendBone(KaBone* e) { bones.append(e); }
    void clearBones() { bones.clear(); }

    // Every list's storage becomes exactly its count.
    void trimLists();

    KaBodyElementList<KaPolygon> polygons{100};
    KaBodyElementList<KaFlexPolygon> flexiblePolygons{50};
    KaBodyElementList<KaTexturedPolygon> texturedPolygons{50};
    KaBodyElementList<KaTMesh> tmeshes{100};
    KaBodyElementList<KaTexturedTMesh> texturedTMeshes{100};
    KaBodyElementList<KaLine> lines{100};
    KaBodyElementList<KaBone> bones{1};
};
