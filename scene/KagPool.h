// KagPool: pooled storage for the scene's many small objects (vertices, vertex effects and body
// elements), which a model build makes and a model's deletion frees by the hundred thousand, on
// several threads. Cheaper than a heap block each, and the memory a deleted model gave back is
// what the next build takes.
//
// Blocks come in size classes 8 bytes apart, up to kLargest bytes; a larger size is a heap block.
// Each class carves its blocks from 64 KiB slabs (bump allocation, then the slab's free list).
// A thread owns one slab of each class it uses and takes and frees that slab's blocks without a
// lock; blocks of other slabs that it frees gather and go back under the class's lock in small
// batches, so that blocks freed on another thread than the one that made them (a model built on
// some threads and deleted on others) are taken again by whichever thread builds next. A slab
// whose blocks are all free starts over at its first block, and free slabs are taken lowest in
// memory first, so that a rebuilt model lies in memory in the order it is made. Slabs are never
// given back: the memory the pool holds is the most it ever had in use.
//
// A class made and freed in large numbers declares
//     static void* operator new(size_t size) { return KagPool::newObject(size); }
//     static void operator delete(void* p, size_t size) { KagPool::deleteObject(p, size); }
// (with a virtual destructor, the size given to delete is that of the object's own class). Such
// a class needs no more than 8-byte alignment. Under AddressSanitizer, newObject and deleteObject
// hand out and free plain heap blocks, so that the sanitizer sees each object (use after free,
// double delete, leaks); the pool itself then keeps its free blocks poisoned.
#pragma once

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define KAG_POOL_PLAIN_OBJECTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAG_POOL_PLAIN_OBJECTS 1
#endif
#endif

class KagPool {
public:
    static constexpr size_t kLargest = 256;
    static constexpr size_t kAlignment = 8;

    // A block of at least `size` bytes, 8-byte aligned; from the pool up to kLargest bytes.
    static void* allocate(size_t size);
    // Gives back a block from allocate; `size` is the one asked for. Null is ignored.
    static void release(void* block, size_t size);

    // The blocks of the pooled classes: the pool's, or plain heap blocks under AddressSanitizer.
    static void* newObject(size_t size) {
#ifdef KAG_POOL_PLAIN_OBJECTS
        return ::operator new(size);
#else
        return allocate(size);
#endif
    }
    static void deleteObject(void* block, size_t size) {
#ifdef KAG_POOL_PLAIN_OBJECTS
        (void)size;
        ::operator delete(block);
#else
        release(block, size);
#endif
    }

    // The bytes of the block that allocate(size) hands out (size itself above kLargest).
    static size_t blockSize(size_t size);
    // The bytes of every slab the pool has made so far.
    static size_t heldBytes();
    // The calling thread gives back its slabs and the frees it gathered, as it does when it
    // ends: for a thread that waits between pieces of work, so that what it kept from one
    // piece is not held while it waits. The thread may go on using the pool afterwards.
    static void handBackThreadState();
};
