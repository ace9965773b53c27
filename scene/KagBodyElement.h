// Kag_BodyElement: the common interface of what a scene body draws (polygons, textured
// polygons, triangle meshes, textured triangle meshes, bones and lines): the element type, a
// record tag the body's self-check tests, the material, the bounds, whether it deforms, the
// drawing slots and turning over. Also the shared behaviour of elements over a list of the
// body's vertices.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "scene/KagPool.h"
#include "toolkit/KtArray.h"

class KagMaterial;
class KagVertex;

class Kag_BodyElement {
public:
    static constexpr uint64_t kRecordTag = 0xff9182;
    // Element type codes; 4 and 6 are the kinds with texture coordinates.
    enum Type {
        PolygonType = 0,
        TexturedPolygonType = 4,
        TMeshType = 5,
        TexturedTMeshType = 6,
        BoneType = 7,
        LineType = 8
    };

    explicit Kag_BodyElement(int elementType) : _elementType(elementType) {}
    // With the other element's material: a copy may take another type code.
    Kag_BodyElement(int elementType, const Kag_BodyElement& other)
        : material(other.material), _elementType(elementType) {}
    Kag_BodyElement(const Kag_BodyElement&) = delete;
    Kag_BodyElement& operator=(const Kag_BodyElement&) = delete;
    // Releases what the element owns: never its vertices or its material.
    virtual ~Kag_BodyElement() { recordTag = 0; }
    // Made and freed by the hundred thousand on the build's threads: pooled blocks.
    static void* operator new(size_t size) { return KagPool::newObject(size); }
    static void operator delete(void* p, size_t size) { KagPool::deleteObject(p, size); }
    // Construction in place (arrays of values) stays as it is.
    static void* operator new(size_t, void* at) noexcept { return at; }
    static void operator delete(void*, void*) noexcept {}

    virtual float minX() const = 0;
    virtual float maxX() const = 0;
    virtual float minY() const = 0;
    virtual float maxY() const = 0;
    virtual float minZ() const = 0;
    virtual float maxZ() const = 0;
    // The six above: lo takes minX, minY, minZ and hi maxX, maxY, maxZ.
    virtual void bounds(float lo[3], float hi[3]) const;
    virtual bool hasVertexEffects() const = 0;
    // Geometry only: the caller applies the material first, except where a kind says so.
    virtual void drawSmooth() const = 0;
    virtual void drawFlat() const = 0;
    virtual void drawOutline() const = 0;
    virtual void drawUntextured() const { drawSmooth(); }
    virtual void flip() = 0;

    int elementType() const { return _elementType; }
    // The record tag is alive and the material, when there is one, carries the material tag.
    bool isValid() const;
    // The vertex pointers of a polygon or mesh with their count; null (count unchanged) for
    // other kinds.
    KagVertex* const* vertexList(int& count) const;

    uint64_t recordTag = kRecordTag;
    KagMaterial* material = nullptr; // not owned

private:
    int _elementType;
};

// The vertex pointers of one element, in order. Up to kInline of them (a triangle's three, a
// quad's four) live inside the list itself, so that the many small elements of a body need no
// heap block each; a longer list (a triangle strip) moves them into one heap block that grows by
// doubling. The list holds no pointer into itself, so an element stays valid when an array of
// elements moves its storage bytewise. Copies and moves keep the pointers and their order; a
// moved-from list is empty.
class KagVertexList {
public:
    static constexpr int kInline = 4;

    KagVertexList() = default;
    KagVertexList(const KagVertexList& other) { assign(other.items(), other.count()); }
    KagVertexList(KagVertexList&& other) noexcept { _take(other); }
    KagVertexList& operator=(const KagVertexList& other) {
        if (&other != this)
            assign(other.items(), other.count());
        return *this;
    }
    KagVertexList& operator=(KagVertexList&& other) noexcept {
        if (&other != this) {
            _freeHeap();
            _take(other);
        }
        return *this;
    }
    ~KagVertexList() { _freeHeap(); }

    int count() const { return _count; }
    KagVertex** items() { return onHeap() ? _heap : _inline; }
    KagVertex* const* items() const { return onHeap() ? _heap : _inline; }
    KagVertex*& operator[](int i) { return items()[i]; }
    KagVertex* const& operator[](int i) const { return items()[i]; }
    KagVertex** begin() { return items(); }
    KagVertex** end() { return items() + _count; }
    KagVertex* const* begin() const { return items(); }
    KagVertex* const* end() const { return items() + _count; }
    // Whether the pointers are in a heap block rather than inside the list.
    bool onHeap() const { return _capacity > kInline; }

    // The count becomes n: the first entries are kept, new ones are null.
    void resize(int n);
    // Grows by one pointer at the end.
    void append(KagVertex* v) {
        if (_count == _capacity)
            _reserve(2 * _capacity);
        items()[_count++] = v;
    }
    // Becomes a copy of the n given pointers (which must not lie in this list).
    void assign(KagVertex* const* v, int n);

private:
    void _reserve(int capacity);
    void _freeHeap() {
        if (onHeap())
            std::free(_heap);
    }
    // Takes the other list's pointers and leaves it empty; this list holds no heap block.
    void _take(KagVertexList& other) noexcept;

    union {
        KagVertex* _inline[kInline]; // while _capacity is kInline
        KagVertex** _heap;           // beyond
    };
    int _count = 0;
    int _capacity = kInline; // the entries the storage has room for
};

// The elements whose geometry is a list of the body's vertices (polygons, meshes, lines):
// bounds, deformation and flex2 retargeting over the vertices. The bounds start at the largest
// finite float (minimum) and its negative (maximum), so an element without vertices widens no
// box.
class Kag_VertexListElement : public Kag_BodyElement {
public:
    float minX() const override { return _min(0); }
    float maxX() const override { return _max(0); }
    float minY() const override { return _min(1); }
    float maxY() const override { return _max(1); }
    float minZ() const override { return _min(2); }
    float maxZ() const override { return _max(2); }
    // One pass over the vertices, each axis compared as _min and _max compare it.
    void bounds(float lo[3], float hi[3]) const override;
    // True at the first vertex with an effect.
    bool hasVertexEffects() const override;
    // Renumbers the flex2 bodies of every vertex (a shared vertex once per element holding it).
    void retargetFlex2(int from, int to);
    int vertexCount() const { return vertices.count(); }

    KagVertexList vertices; // the body's vertices, not owned

protected:
    explicit Kag_VertexListElement(int elementType) : Kag_BodyElement(elementType) {}
    // Shares the other element's vertices and keeps its material.
    Kag_VertexListElement(int elementType, const Kag_VertexListElement& other)
        : Kag_BodyElement(elementType, other), vertices(other.vertices) {}
    // The vertex pointers become a copy of the given ones.
    void _setPointers(const KtArray<KagVertex*>& v);

private:
    float _min(int axis) const;
    float _max(int axis) const;
};

// Reverses the order of an array (or a vertex list) in place (entry i with n-1-i).
template <class Array> void KagReverse(Array& a) {
    const int n = a.count();
    for (int i = 0; i < n / 2; ++i) {
        auto t = a[i];
        a[i] = a[n - 1 - i];
        a[n - 1 - i] = t;
    }
}
