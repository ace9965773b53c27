// KtArray and KtDArray: contiguous arrays (fixed once sized, and growable), plus the
// element-wise arithmetic arrays KtIntArray and KtFloatArray. The storage for n elements is a
// function of n alone (KtArray::storageFor): exact up to 16 elements, beyond that rounded up by
// at most an eighth, so that appending one element at a time grows the storage geometrically
// without a capacity field.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

// Writes the fixed out-of-memory text for a request of count elements of elemSize bytes and
// aborts the process.
[[noreturn]] void KtArrayAllocationFailed(long long count, size_t elemSize);

template <class T> class KtArray {
public:
    KtArray() : _items(nullptr), _count(0) {}
    KtArray(const KtArray& other) : _items(nullptr), _count(0) {
        allocate(other._count);
        try {
            _copyFrom(other._items, 0, _count);
        } catch (...) {
            // No destructor runs for an object whose construction failed.
            _destroy(0, _count);
            std::free(_items);
            throw;
        }
    }
    virtual ~KtArray() {
        _destroy(0, _count);
        std::free(_items);
    }

    // Fresh storage for n elements (n <= 0 frees); elements of class type are constructed by
    // the caller. Only for an array that holds no elements.
    void allocate(int n) {
        std::free(_items);
        _items = nullptr;
        _count = 0;
        if (n <= 0)
            return;
        _items = static_cast<T*>(std::malloc(_bytes(storageFor(n))));
        if (!_items)
            KtArrayAllocationFailed(n, sizeof(T));
        _count = n;
    }
    // On an empty array: n elements, each a copy of fill; n <= 0 frees.
    void resize(int n, const T& fill) {
        resize(0);
        if (n <= 0)
            return;
        allocate(n);
        _construct(0, n, [&](T* at) { new (at) T(fill); });
    }
    // Storage for n elements (storageFor(n) of them), contents kept up to the smaller count;
    // construction and destruction of elements are the caller's.
    void reallocate(int n) {
        if (n <= 0) {
            std::free(_items);
            _items = nullptr;
            _count = 0;
            return;
        }
        T* items = static_cast<T*>(std::realloc(static_cast<void*>(_items), _bytes(storageFor(n))));
        if (!items)
            KtArrayAllocationFailed(n, sizeof(T));
        _items = items;
        _count = n;
    }
    // Changes the count, destroying surplus elements and default-constructing new ones.
    void resize(int n) {
        if (n < 0)
            n = 0;
        if (n == _count)
            return;
        if (n < _count) {
            _destroy(n, _count);
            reallocate(n);
            return;
        }
        int old = _count;
        reallocate(n);
        _construct(old, n, [](T* at) { new (at) T(); });
    }
    KtArray& operator=(const KtArray& other) {
        _assign(other);
        return *this;
    }

    // Exchanges the storage of two arrays; nothing is allocated.
    void swapWith(KtArray& other) noexcept {
        std::swap(_items, other._items);
        std::swap(_count, other._count);
    }

    T& operator[](int i) { return _items[i]; }
    const T& operator[](int i) const { return _items[i]; }
    int count() const { return _count; }
    T* items() { return _items; }
    const T* items() const { return _items; }

    // For arrays of pointers whose pointees the owner holds: deletes every pointee, then
    // empties the array.
    void deleteAll() {
        static_assert(std::is_pointer<T>::value, "deleteAll needs an array of pointers");
        for (int i = 0; i < _count; ++i)
            delete _items[i];
        resize(0);
    }
    // For arrays of pointers: becomes a deep copy of other (null stays null).
    void copyDeep(const KtArray& other) {
        static_assert(std::is_pointer<T>::value, "copyDeep needs an array of pointers");
        using Pointee = typename std::remove_pointer<T>::type;
        resize(other._count);
        for (int i = 0; i < _count; ++i)
            _items[i] = other._items[i] ? new Pointee(*other._items[i]) : nullptr;
    }

    // The number of elements the storage of an array of n elements holds: n itself up to 16,
    // beyond that n rounded up to a multiple of an eighth of its highest power of two. It never
    // decreases as n grows and never exceeds the power of two not below n.
    static long long storageFor(long long n) {
        if (n <= 16)
            return n;
        int bits = 0;
        while ((n >> (bits + 1)) != 0)
            ++bits;
        const long long step = 1LL << (bits - 3);
        return (n + step - 1) & ~(step - 1);
    }

protected:
    T* _items;  // element storage (storageFor(_count) elements), null when empty
    int _count; // number of elements

    static size_t _bytes(long long n) {
        size_t bytes;
        if (__builtin_mul_overflow(static_cast<size_t>(n), sizeof(T), &bytes))
            KtArrayAllocationFailed(n, sizeof(T));
        return bytes;
    }
    void _destroy(int from, int to) {
        if (!std::is_trivially_destructible<T>::value)
            for (int i = from; i < to; ++i)
                _items[i].~T();
    }
    void _assign(const KtArray& other) {
        if (&other == this)
            return;
        if (other._count <= _count) {
            resize(other._count);
            for (int i = 0; i < _count; ++i)
                _items[i] = other._items[i];
            return;
        }
        resize(0);
        allocate(other._count);
        _copyFrom(other._items, 0, _count);
    }
    // Constructs the elements from..to-1 with make. When a construction throws, the count
    // ends after the elements made, so that only constructed elements are ever destroyed.
    template <class Make> void _construct(int from, int to, Make make) {
        int i = from;
        try {
            for (; i < to; ++i)
                make(&_items[i]);
        } catch (...) {
            _count = i;
            throw;
        }
    }
    void _copyFrom(const T* source, int from, int to) {
        _construct(from, to, [&](T* at) { new (at) T(source[at - _items]); });
    }
};

template <class T> class KtDArray : public KtArray<T> {
public:
    KtDArray() {}
    KtDArray(const KtDArray& other) : KtArray<T>(other) {}
    virtual ~KtDArray() {}
    KtDArray& operator=(const KtDArray& other) {
        this->_assign(other);
        return *this;
    }

    // Grows by one element, a copy of value (which may be an element of this array: it is then
    // copied from its place in the grown storage). The storage is reallocated only when the
    // current one has no room left, so n appends move the elements O(log n) times.
    //
    // GCC's use-after-free check cannot tell the two cases apart: it sees `value`, which may
    // point into the storage that realloc moves, read after the call. It is read only when it
    // lies elsewhere; an element of the array is read from its new place.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
    void append(const T& value) {
        const T* first = this->_items;
        long long n = static_cast<long long>(this->_count) + 1;
        bool own = first && &value >= first && &value < first + this->_count;
        long long index = own ? &value - first : 0;
        T* items = this->_items;
        if (!items || n > KtArray<T>::storageFor(this->_count)) {
            items = static_cast<T*>(std::realloc(static_cast<void*>(this->_items),
                                                 KtArray<T>::_bytes(KtArray<T>::storageFor(n))));
            if (!items)
                KtArrayAllocationFailed(n, sizeof(T));
        }
        this->_items = items;
        new (&items[this->_count]) T(own ? items[index] : value);
        ++this->_count;
    }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

    // Removes the first element equal (==) to value: the last element takes its place and the
    // array shrinks by one, so the order is not kept. False when no element is equal.
    bool removeValue(const T& value) {
        const int n = this->_count;
        for (int i = 0; i < n; ++i) {
            if (!(this->_items[i] == value))
                continue;
            if (i != n - 1)
                this->_items[i] = this->_items[n - 1];
            this->resize(n - 1);
            return true;
        }
        return false;
    }

    // Sorts the elements lo..hi (inclusive); direction 0 ascending, 1 descending. Equal
    // elements keep no particular order.
    void sort(int (*compare)(T*, T*), int direction, int lo, int hi);
    // Sorts the whole array.
    void sort(int (*compare)(T*, T*), int direction = 0) {
        sort(compare, direction, 0, this->_count - 1);
    }
    // Shrinks a pointer array so that its last slot is not null (to size 0 when every slot is).
    void trimTrailingNulls() {
        static_assert(std::is_pointer<T>::value, "only pointer arrays have null slots");
        int n = this->_count;
        while (n > 0 && this->_items[n - 1] == nullptr)
            --n;
        if (n != this->_count)
            this->resize(n);
    }
};

// Whether two arrays hold the same count of elements, each equal (==) to the other's at its
// index.
template <class T> bool KtArraysEqual(const KtArray<T>& a, const KtArray<T>& b) {
    if (a.count() != b.count())
        return false;
    for (int i = 0; i < a.count(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

// Sorting: an introspective quicksort with a three-way partition, so runs of equal keys are
// settled in one pass, recursion only into the smaller part (depth O(log n)), and a heap sort
// for ranges where partitioning keeps going badly.
namespace KtArraySortDetail {

template <class T> struct Order {
    int (*compare)(T*, T*);
    int direction;
    // Whether a belongs before b.
    bool before(T& a, T& b) const {
        int c = compare(&a, &b);
        return direction == 1 ? c > 0 : c < 0;
    }
};

template <class T> void siftDown(T* a, int root, int n, const Order<T>& order) {
    using std::swap;
    for (;;) {
        int child = 2 * root + 1;
        if (child >= n)
            return;
        if (child + 1 < n && order.before(a[child], a[child + 1]))
            ++child;
        if (!order.before(a[root], a[child]))
            return;
        swap(a[root], a[child]);
        root = child;
    }
}

template <class T> void heapSort(T* a, int n, const Order<T>& order) {
    using std::swap;
    for (int i = n / 2 - 1; i >= 0; --i)
        siftDown(a, i, n, order);
    for (int end = n - 1; end > 0; --end) {
        swap(a[0], a[end]);
        siftDown(a, 0, end, order);
    }
}

template <class T> void insertionSort(T* a, int lo, int hi, const Order<T>& order) {
    using std::swap;
    for (int i = lo + 1; i <= hi; ++i)
        for (int j = i; j > lo && order.before(a[j], a[j - 1]); --j)
            swap(a[j], a[j - 1]);
}

template <class T> void sortRange(T* a, int lo, int hi, int depth, const Order<T>& order) {
    using std::swap;
    while (hi - lo > 16) {
        if (depth-- <= 0) {
            heapSort(a + lo, hi - lo + 1, order);
            return;
        }
        // Median of three as the pivot, kept at lo.
        int mid = lo + (hi - lo) / 2;
        if (order.before(a[mid], a[lo]))
            swap(a[mid], a[lo]);
        if (order.before(a[hi], a[lo]))
            swap(a[hi], a[lo]);
        if (order.before(a[hi], a[mid]))
            swap(a[hi], a[mid]);
        swap(a[lo], a[mid]);
        // Three-way partition: [lo, lt) before the pivot, [lt, i) equal, (gt, hi] after.
        int lt = lo, i = lo + 1, gt = hi;
        while (i <= gt) {
            if (order.before(a[i], a[lt])) {
                swap(a[i], a[lt]);
                ++lt;
                ++i;
            } else if (order.before(a[lt], a[i])) {
                swap(a[i], a[gt]);
                --gt;
            } else {
                ++i;
            }
        }
        if (lt - lo < hi - gt) {
            sortRange(a, lo, lt - 1, depth, order);
            lo = gt + 1;
        } else {
            sortRange(a, gt + 1, hi, depth, order);
            hi = lt - 1;
        }
    }
    if (hi > lo)
        insertionSort(a, lo, hi, order);
}

} // namespace KtArraySortDetail

template <class T> void KtDArray<T>::sort(int (*compare)(T*, T*), int direction, int lo, int hi) {
    if (hi < 0 || lo >= this->_count || lo >= hi)
        return;
    if (lo < 0)
        lo = 0;
    if (hi >= this->_count)
        hi = this->_count - 1;
    int depth = 0;
    for (int n = hi - lo + 1; n > 1; n >>= 1)
        depth += 2;
    KtArraySortDetail::Order<T> order{compare, direction};
    KtArraySortDetail::sortRange(this->_items, lo, hi, depth, order);
}

// Element-wise arithmetic shared by KtIntArray and KtFloatArray.
template <class S> class KtNumericArray : public KtArray<S> {
public:
    KtNumericArray() {}
    KtNumericArray(const KtNumericArray& other) : KtArray<S>(other) {}
    virtual ~KtNumericArray() {}

    KtNumericArray& operator+=(S v) {
        return _apply(v, [](S& a, S b) { a += b; });
    }
    KtNumericArray& operator-=(S v) {
        return _apply(v, [](S& a, S b) { a -= b; });
    }
    KtNumericArray& operator*=(S v) {
        return _apply(v, [](S& a, S b) { a *= b; });
    }
    KtNumericArray& operator/=(S v) {
        return _apply(v, [](S& a, S b) { a /= b; });
    }
    // With another array: element i with the other's element i, for i below this count.
    KtNumericArray& operator+=(const KtArray<S>& o) {
        return _zip(o, [](S& a, S b) { a += b; });
    }
    KtNumericArray& operator-=(const KtArray<S>& o) {
        return _zip(o, [](S& a, S b) { a -= b; });
    }
    KtNumericArray& operator*=(const KtArray<S>& o) {
        return _zip(o, [](S& a, S b) { a *= b; });
    }
    KtNumericArray& operator/=(const KtArray<S>& o) {
        return _zip(o, [](S& a, S b) { a /= b; });
    }

    // True when every element equals v (NaN never equals).
    bool operator==(S v) const {
        for (int i = 0; i < this->_count; ++i)
            if (!(this->_items[i] == v))
                return false;
        return true;
    }
    bool operator==(const KtArray<S>& o) const {
        for (int i = 0; i < this->_count; ++i)
            if (!(this->_items[i] == o[i]))
                return false;
        return true;
    }
    bool operator!=(S v) const { return !(*this == v); }
    bool operator!=(const KtArray<S>& o) const { return !(*this == o); }

private:
    template <class F> KtNumericArray& _apply(S v, F f) {
        for (int i = 0; i < this->_count; ++i)
            f(this->_items[i], v);
        return *this;
    }
    template <class F> KtNumericArray& _zip(const KtArray<S>& o, F f) {
        for (int i = 0; i < this->_count; ++i)
            f(this->_items[i], o[i]);
        return *this;
    }
};

class KtIntArray : public KtNumericArray<int> {
public:
    // count elements start, start + step, start + 2 * step, ...
    explicit KtIntArray(int count = 0, int start = 0, int step = 0);
    KtIntArray(const KtIntArray& other) : KtNumericArray<int>(other) {}
    virtual ~KtIntArray() {}
    KtIntArray& operator=(const KtIntArray& other) {
        _assign(other);
        return *this;
    }
    // n > 0 gives n elements to an empty array; otherwise frees.
    void setCount(int n) { allocate(n); }
};

class KtFloatArray : public KtNumericArray<float> {
public:
    // count elements start + s(i), with s(0) = 0 and s(i + 1) = s(i) + step summed in float.
    explicit KtFloatArray(int count = 0, float start = 0, float step = 0);
    KtFloatArray(const KtFloatArray& other) : KtNumericArray<float>(other) {}
    virtual ~KtFloatArray() {}
    KtFloatArray& operator=(const KtFloatArray& other) {
        _assign(other);
        return *this;
    }
};

#define KT_ARRAY_BINARY_OPS(A, S)                                                                  \
    inline A operator+(const A& a, S v) {                                                          \
        A r(a);                                                                                    \
        r += v;                                                                                    \
        return r;                                                                                  \
    }                                                                                              \
    inline A operator-(const A& a, S v) {                                                          \
        A r(a);                                                                                    \
        r -= v;                                                                                    \
        return r;                                                                                  \
    }                                                                                              \
    inline A operator*(const A& a, S v) {                                                          \
        A r(a);                                                                                    \
        r *= v;                                                                                    \
        return r;                                                                                  \
    }                                                                                              \
    inline A operator/(const A& a, S v) {                                                          \
        A r(a);                                                                                    \
        r /= v;                                                                                    \
        return r;                                                                                  \
    }                                                                                              \
    inline A operator+(const A& a, const KtArray<S>& b) {                                          \
        A r(a);                                                                                    \
        r += b;                                                                                    \
        return r;                                                                                  \
    }                                                                                              \
    inline A operator-(const A& a, const KtArray<S>& b) {                                          \
        A r(a);                                                                                    \
        r -= b;                                                                                    \
        return r;                                                                                  \
    }                                                                                              \
    inline A operator*(const A& a, const KtArray<S>& b) {                                          \
        A r(a);                                                                                    \
        r *= b;                                                                                    \
        return r;                                                                                  \
    }                                                                                              \
    inline A operator/(const A& a, const KtArray<S>& b) {                                          \
        A r(a);                                                                                    \
        r /= b;                                                                                    \
        return r;                                                                                  \
    }
KT_ARRAY_BINARY_OPS(KtIntArray, int)
KT_ARRAY_BINARY_OPS(KtFloatArray, float)
#undef KT_ARRAY_BINARY_OPS

#include <algorithm>
#include <vector>

// Sorts keys[first .. last] in place, mode 0 ascending by operator<, mode 1 descending by
// operator> (any other mode leaves the range as it is), and moves the companion array's entries
// at the same positions with them: a companion of 0 .. n-1 becomes the sorting permutation, its
// entry k the old position of the k-th key. Equal keys keep their order. The range is clipped to
// both arrays.
template <class K>
void KtSortWithCompanion(KtArray<K>& keys, KtArray<int>& companion, int mode, int first, int last) {
    if (mode != 0 && mode != 1)
        return;
    if (first < 0)
        first = 0;
    last = std::min(last, std::min(keys.count(), companion.count()) - 1);
    if (last <= first)
        return;
    std::vector<int> order(size_t(last - first + 1));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = first + int(i);
    if (mode == 0)
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return keys[a] < keys[b]; });
    else
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return keys[a] > keys[b]; });
    std::vector<K> sortedKeys;
    std::vector<int> sortedCompanion;
    sortedKeys.reserve(order.size());
    sortedCompanion.reserve(order.size());
    for (int from : order) {
        sortedKeys.push_back(keys[from]);
        sortedCompanion.push_back(companion[from]);
    }
    for (size_t i = 0; i < order.size(); ++i) {
        keys[first + int(i)] = sortedKeys[i];
        companion[first + int(i)] = sortedCompanion[i];
    }
}
