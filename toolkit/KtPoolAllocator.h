// KtPoolAllocator: a standard allocator over the small-block pools, for node containers
// (std::map, std::set, std::list) that make and free many small nodes: each node is a block of
// KtSmallBlocks instead of a heap block.
#pragma once

#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>

#include "toolkit/KtBlockPool.h"

// Single objects up to KtSmallBlocks::kLargest bytes come from the pool of their size; arrays
// and larger objects are heap blocks. Every instance is equal to every other: memory taken
// through one is given back through any, of any value type once rebound, on any thread.
template <class T> class KtPoolAllocator {
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using is_always_equal = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    template <class U> struct rebind { using other = KtPoolAllocator<U>; };

    KtPoolAllocator() noexcept = default;
    template <class U> KtPoolAllocator(const KtPoolAllocator<U>&) noexcept {}

    T* allocate(size_type n) {
        if constexpr (kOverAligned) {
            if (n > std::numeric_limits<size_type>::max() / sizeof(T))
                throw std::bad_array_new_length();
            return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
        } else {
            if (n == 1)
                return static_cast<T*>(KtSmallBlocks::allocate(sizeof(T)));
            if (n > std::numeric_limits<size_type>::max() / sizeof(T))
                throw std::bad_array_new_length();
            return static_cast<T*>(::operator new(n * sizeof(T)));
        }
    }

    void deallocate(T* p, size_type n) noexcept {
        if constexpr (kOverAligned) {
            ::operator delete(p, std::align_val_t(alignof(T)));
        } else {
            if (n == 1)
                KtSmallBlocks::release(p, sizeof(T));
            else
                ::operator delete(p);
        }
    }

private:
    // The pools keep the heap's own alignment; a type that needs more gets aligned heap
    // blocks.
    static constexpr bool kOverAligned = alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__;
};

template <class T, class U>
bool operator==(const KtPoolAllocator<T>&, const KtPoolAllocator<U>&) noexcept {
    return true;
}

template <class T, class U>
bool operator!=(const KtPoolAllocator<T>&, const KtPoolAllocator<U>&) noexcept {
    return false;
}
