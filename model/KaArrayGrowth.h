// Appending to a KtDArray with geometric growth: when the storage has no room left it is grown
// to the next power of two above the count, so n appends move the elements O(log n) times and
// call the allocator only when the storage is full.
#pragma once

#include <cstdlib>
#include <new>

#include "toolkit/KtArray.h"

// The storage size used for n elements: the smallest power of two not below n.
inline long long KaGrowthCapacity(long long n) {
    long long capacity = 1;
    while (capacity < n)
        capacity <<= 1;
    return capacity;
}

template <class T> class KaArrayGrowth : public KtDArray<T> {
public:
    // Appends a copy of value, which may be an element of the array itself. Whatever sized the
    // block before, it holds at least KtArray::storageFor(count) elements (every sizing of a
    // KtArray asks for that, and a growth capacity is never less), so the allocator is asked
    // only when the new count exceeds that; it is then asked for the growth capacity of the new
    // count, which keeps the block in place while that size does not change.
    static void append(KtDArray<T>& array, const T& value) {
        T*& items = array.*(&KaArrayGrowth::_items);
        int& count = array.*(&KaArrayGrowth::_count);
        long long n = static_cast<long long>(count) + 1;
        if (items && n <= KtArray<T>::storageFor(count)) {
            new (&items[count]) T(value);
            ++count;
            return;
        }
        bool own = items && &value >= items && &value < items + count;
        long long index = own ? &value - items : 0;
        long long capacity = KaGrowthCapacity(n);
        T* grown =
            static_cast<T*>(std::realloc(static_cast<void*>(items), KtArray<T>::_bytes(capacity)));
        if (!grown)
            KtArrayAllocationFailed(capacity, sizeof(T));
        items = grown;
        new (&grown[count]) T(own ? grown[index] : value);
        ++count;
    }
    // Appends copies of values[0..n), in order, asking the allocator at most once; the values
    // may be elements of the array itself (a range within its count).
    static void appendRange(KtDArray<T>& array, const T* values, int n) {
        T*& items = array.*(&KaArrayGrowth::_items);
        int& count = array.*(&KaArrayGrowth::_count);
        if (n <= 0)
            return;
        // A range of the array's own elements is read from where the growth leaves them.
        const bool own = items && values >= items && values < items + count;
        const long long at = own ? values - items : 0;
        const long long total = static_cast<long long>(count) + n;
        if (!items || total > KtArray<T>::storageFor(count)) {
            const long long capacity = KaGrowthCapacity(total);
            T* grown = static_cast<T*>(
                std::realloc(static_cast<void*>(items), KtArray<T>::_bytes(capacity)));
            if (!grown)
                KtArrayAllocationFailed(capacity, sizeof(T));
            items = grown;
        }
        const T* from = own ? items + at : values;
        for (int i = 0; i < n; ++i) {
            new (&items[count]) T(from[i]);
            ++count;
        }
    }
    // Drops the last element without giving back its storage.
    static void dropLast(KtDArray<T>& array) {
        T*& items = array.*(&KaArrayGrowth::_items);
        int& count = array.*(&KaArrayGrowth::_count);
        if (count <= 0)
            return;
        items[count - 1].~T();
        --count;
    }
};

template <class T> void KaAppendGrowing(KtDArray<T>& array, const T& value) {
    KaArrayGrowth<T>::append(array, value);
}

template <class T> void KaAppendRangeGrowing(KtDArray<T>& array, const T* values, int n) {
    KaArrayGrowth<T>::appendRange(array, values, n);
}
