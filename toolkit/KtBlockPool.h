// KtBlockPool: fixed-size memory blocks for the small records the toolkit makes and frees in
// large numbers (list nodes, short string records), cheaper than a heap block each.
//
// Blocks are carved from large chunks and kept on free lists. Each thread keeps its own free
// list, so that the common path takes no lock; a block freed on another thread than the one
// that made it simply joins the freeing thread's list. Chunks are never given back, so a
// block stays valid memory whichever thread holds it, and the memory a pool holds is the
// most it ever had in use. When a thread ends, its free blocks go to a shared list that
// other threads draw from, guarded by a spin lock.
//
// Under AddressSanitizer every block is a heap block of its own, so that the sanitizer still
// sees each one (use after free, leaks, double frees).
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define KT_BLOCK_POOL_PLAIN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KT_BLOCK_POOL_PLAIN 1
#endif
#endif

template <size_t Size> class KtBlockPool {
    static_assert(Size >= sizeof(void*) && Size % alignof(std::max_align_t) == 0,
                  "a block holds a link and keeps the heap's alignment");

public:
#ifdef KT_BLOCK_POOL_PLAIN
    static void* allocate() {
        return ::operator new(Size);
    }
    static void release(void* block) {
        ::operator delete(block);
    }
#else
    static void* allocate() {
        FreeBlock* block = _threadFree;
        if (block)
            _threadFree = block->next;
        else
            block = _refill();
        return block;
    }

    static void release(void* p) {
        FreeBlock* block = static_cast<FreeBlock*>(p);
        if (_threadDone) {
            SharedLock lock;
            block->next = _sharedFree;
            _sharedFree = block;
            return;
        }
        block->next = _threadFree;
        _threadFree = block;
    }

private:
    struct FreeBlock {
        FreeBlock* next;
    };

    // Blocks per chunk; a chunk's first block links it to the chunk made before it, so that
    // every chunk stays reachable (leak checkers see the pool's memory as held, not lost).
    static constexpr int kChunkBlocks = int(65536 / Size) < 64 ? 64 : int(65536 / Size);
    static constexpr int kBatch = 256;

    // The shared state, all trivially destructible so that it outlives every user, static
    // objects included.
    static inline std::atomic_flag _sharedLock = ATOMIC_FLAG_INIT;
    static inline FreeBlock* _sharedFree = nullptr;
    static inline FreeBlock* _chunks = nullptr;

    // The calling thread's free list. `_threadDone` is set once the thread's end has handed
    // the list over; from then on (destructors of static objects after the main thread's
    // thread locals, for one) the thread works on the shared list directly.
    static inline thread_local FreeBlock* _threadFree = nullptr;
    static inline thread_local bool _threadDone = false;

    class SharedLock {
    public:
        SharedLock() {
            while (_sharedLock.test_and_set(std::memory_order_acquire)) {
            }
        }
        ~SharedLock() { _sharedLock.clear(std::memory_order_release); }
        SharedLock(const SharedLock&) = delete;
        SharedLock& operator=(const SharedLock&) = delete;
    };

    // Hands the thread's free blocks to the shared list when the thread ends.
    struct ThreadEnd {
        bool registered = false;
        ~ThreadEnd() {
            FreeBlock* list = _threadFree;
            _threadFree = nullptr;
            _threadDone = true;
            if (!list)
                return;
            FreeBlock* last = list;
            while (last->next)
                last = last->next;
            SharedLock lock;
            last->next = _sharedFree;
            _sharedFree = list;
        }
    };
    static inline thread_local ThreadEnd _threadEnd;

    // Takes one block while holding the shared lock: from the shared list, else from a new
    // chunk whose other blocks go to `rest`.
    static FreeBlock* _takeShared(FreeBlock*& rest) {
        if (_sharedFree) {
            FreeBlock* block = _sharedFree;
            _sharedFree = block->next;
            return block;
        }
        char* chunk = static_cast<char*>(::operator new(Size* kChunkBlocks));
        FreeBlock* head = reinterpret_cast<FreeBlock*>(chunk);
        head->next = _chunks;
        _chunks = head;
        for (int i = kChunkBlocks - 1; i >= 2; --i) {
            FreeBlock* block = reinterpret_cast<FreeBlock*>(chunk + size_t(i) * Size);
            block->next = rest;
            rest = block;
        }
        return reinterpret_cast<FreeBlock*>(chunk + Size);
    }

    // The slow path of allocate: the thread's list is empty.
    static FreeBlock* _refill() {
        if (_threadDone) {
            SharedLock lock;
            return _takeShared(_sharedFree);
        }
        _threadEnd.registered = true; // the first use registers the hand-over at thread end
        SharedLock lock;
        if (_sharedFree) {
            // A batch of the shared blocks, so that the lock is not taken per block.
            FreeBlock* first = _sharedFree;
            FreeBlock* last = first;
            for (int n = 1; n < kBatch && last->next; ++n)
                last = last->next;
            _sharedFree = last->next;
            last->next = nullptr;
            _threadFree = first->next;
            return first;
        }
        return _takeShared(_threadFree);
    }
#endif
};

// Blocks of any small size: a size up to 128 bytes is served by the pool of that size rounded
// up to 16 bytes, a larger one by a heap block. The size given back on release must be the
// one asked for. A record class that is made and freed in large numbers declares
//     static void* operator new(size_t size) { return KtSmallBlocks::allocate(size); }
//     static void operator delete(void* p, size_t size) { KtSmallBlocks::release(p, size); }
// (with a virtual destructor, the size given to delete is that of the object's own class).
struct KtSmallBlocks {
    static constexpr size_t kLargest = 128;

    static void* allocate(size_t size) {
        const Pool* pool = _pool(size);
        return pool ? pool->allocate() : ::operator new(size);
    }
    static void release(void* block, size_t size) {
        if (!block)
            return;
        if (const Pool* pool = _pool(size))
            pool->release(block);
        else
            ::operator delete(block);
    }

private:
    struct Pool {
        void* (*allocate)();
        void (*release)(void*);
    };
#ifdef KT_BLOCK_POOL_PLAIN
    static const Pool* _pool(size_t) {
        return nullptr;
    }
#else
    static const Pool* _pool(size_t size) {
        static constexpr Pool kPools[] = {
            {&KtBlockPool<16>::allocate, &KtBlockPool<16>::release},
            {&KtBlockPool<32>::allocate, &KtBlockPool<32>::release},
            {&KtBlockPool<48>::allocate, &KtBlockPool<48>::release},
            {&KtBlockPool<64>::allocate, &KtBlockPool<64>::release},
            {&KtBlockPool<80>::allocate, &KtBlockPool<80>::release},
            {&KtBlockPool<96>::allocate, &KtBlockPool<96>::release},
            {&KtBlockPool<112>::allocate, &KtBlockPool<112>::release},
            {&KtBlockPool<128>::allocate, &KtBlockPool<128>::release},
        };
        return size != 0 && size <= kLargest ? &kPools[(size - 1) / 16] : nullptr;
    }
#endif
};
