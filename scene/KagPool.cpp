#include "scene/KagPool.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define KAG_POOL_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAG_POOL_POISON 1
#endif
#endif
#ifdef KAG_POOL_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace {

// A free block holds the link to the next free block.
struct FreeBlock {
    FreeBlock* next;
};

constexpr int kClasses = int(KagPool::kLargest / KagPool::kAlignment);
constexpr size_t kSlabBytes = 64 * 1024; // a slab's bytes and alignment
constexpr size_t kSlabHeader = 128;       // a slab's own record at its start
constexpr int kPendingMost = 32;          // frees a thread gathers before taking a class's lock

// Class c holds blocks of (c + 1) * kAlignment bytes.
int classOf(size_t size) {
    return size == 0 ? 0 : int((size - 1) / KagPool::kAlignment);
}
size_t classBytes(int c) {
    return size_t(c + 1) * KagPool::kAlignment;
}

// Free blocks stay poisoned under AddressSanitizer but for the moment their links are read or
// written; a block handed out is unpoisoned whole.
void poison(void* p, size_t n) {
#ifdef KAG_POOL_POISON
    ASAN_POISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}
void unpoison(void* p, size_t n) {
#ifdef KAG_POOL_POISON
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}
FreeBlock* nextOf(FreeBlock* b) {
    unpoison(b, sizeof(FreeBlock));
    FreeBlock* n = b->next;
    poison(b, sizeof(FreeBlock));
    return n;
}
void setNext(FreeBlock* b, FreeBlock* n) {
    unpoison(b, sizeof(FreeBlock));
    b->next = n;
    poison(b, sizeof(FreeBlock));
}

// A slab: kSlabBytes aligned to their own size, holding blocks of one class after its record.
// While a thread owns a slab (its current slab of the class), that thread alone takes blocks
// from it and frees into it without a lock; other threads' frees wait on `remote` under the
// class's lock until the owner takes them. A slab nobody owns is changed under the class's lock
// only. A slab whose blocks are all free again starts over at its first block, so that the
// blocks of the next build lie in the order they are made, as fresh memory does, whatever
// order the last model freed its blocks in.
struct Slab {
    Slab* nextAvailable = nullptr; // in the class's stack of slabs with room that nobody owns
    FreeBlock* free = nullptr;     // blocks freed into the slab
    FreeBlock* remote = nullptr;   // blocks freed by other threads while the slab is owned
    char* bump = nullptr;          // the blocks not yet handed out since the slab started over
    char* end = nullptr;
    int live = 0;                  // blocks handed out and not in `free`
    int remoteCount = 0;
    int cls = 0;
    bool owned = false;
    bool available = false;

    char* first() { return reinterpret_cast<char*>(this) + kSlabHeader; }
    bool hasRoom(size_t bytes) const { return free || size_t(end - bump) >= bytes; }
    // Every block is free again: the slab starts over at its first block.
    void startOverWhenEmpty() {
        if (live != 0)
            return;
        free = nullptr;
        bump = first();
    }
    void* take(size_t bytes) {
        void* b;
        if (free) {
            b = free;
            free = nextOf(free);
        } else {
            b = bump;
            bump += bytes;
        }
        ++live;
        unpoison(b, bytes);
        return b;
    }
};
static_assert(sizeof(Slab) <= kSlabHeader, "the slab's record fits before its first block");

Slab* slabOf(void* block) {
    return reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(kSlabBytes - 1));
}

// A spin lock that yields while another thread holds it; a class's lock is held only for a few
// pointer moves.
class SpinLock {
public:
    explicit SpinLock(std::atomic<bool>& flag) : _flag(flag) {
        for (int spins = 0; _flag.exchange(true, std::memory_order_acquire); ++spins)
            if (spins > 64)
                std::this_thread::yield();
    }
    ~SpinLock() { _flag.store(false, std::memory_order_release); }
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

private:
    std::atomic<bool>& _flag;
};

// One class's shared state. All of the pool's state is trivially destructible, so that it
// outlives every user, the destructors of static objects included.
struct SharedClass {
    std::atomic<bool> lock{false};
    Slab* available = nullptr;
};
SharedClass gShared[kClasses];

std::atomic<bool> gRegionLock{false};
std::atomic<size_t> gHeldBytes{0}; // of every slab made

// Slabs are carved from regions of many slabs, mapped from the system apart from the heap, so
// that slabs made one after the other lie side by side and a build's blocks stay close together
// (a region from the heap would lie in the heap's own area or in the mapped one, as the heap's
// threshold for mapping large blocks moves).
constexpr size_t kRegionBytes = 64 * kSlabBytes;
char* gRegionAt = nullptr;
char* gRegionEnd = nullptr;

char* newRegion() {
    const size_t mapped = kRegionBytes + kSlabBytes;
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    // The region starts at the first slab boundary; the mapping's parts before and after go.
    char* start = static_cast<char*>(p);
    char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + kSlabBytes - 1) &
                                            ~uintptr_t(kSlabBytes - 1));
    if (aligned > start)
        munmap(start, size_t(aligned - start));
    char* end = aligned + kRegionBytes;
    if (start + mapped > end)
        munmap(end, size_t(start + mapped - end));
    return aligned;
}

Slab* newSlab(int c) {
    void* memory;
    {
        SpinLock lock(gRegionLock);
        if (gRegionAt == gRegionEnd) {
            gRegionAt = newRegion();
            gRegionEnd = gRegionAt + kRegionBytes;
        }
        memory = gRegionAt;
        gRegionAt += kSlabBytes;
        gHeldBytes.fetch_add(kSlabBytes, std::memory_order_relaxed);
    }
    Slab* s = new (memory) Slab();
    s->cls = c;
    s->bump = s->first();
    const size_t bytes = classBytes(c);
    s->end = s->first() + (kSlabBytes - kSlabHeader) / bytes * bytes;
    poison(s->first(), kSlabBytes - kSlabHeader);
    return s;
}

// Under the class's lock: the available slab lowest in memory, or a new one; no longer
// available. Taking the lowest first keeps the blocks of a build close together, as a heap
// that merges its free space would.
Slab* takeAvailable(int c) {
    SharedClass& shared = gShared[c];
    Slab* s = shared.available;
    if (!s)
        return newSlab(c);
    shared.available = s->nextAvailable;
    s->nextAvailable = nullptr;
    s->available = false;
    return s;
}

// Under the class's lock, on a slab nobody owns: it joins the available ones, in address order,
// when it has room.
void offer(Slab* s) {
    if (s->available || !s->hasRoom(classBytes(s->cls)))
        return;
    Slab** at = &gShared[s->cls].available;
    while (*at && *at < s)
        at = &(*at)->nextAvailable;
    s->nextAvailable = *at;
    *at = s;
    s->available = true;
}

// Under the class's lock: a block freed by a thread that does not own its slab.
void freeShared(FreeBlock* b) {
    Slab* s = slabOf(b);
    if (s->owned) {
        setNext(b, s->remote);
        s->remote = b;
        ++s->remoteCount;
        return;
    }
    setNext(b, s->free);
    s->free = b;
    --s->live;
    s->startOverWhenEmpty();
    offer(s);
}

// Under the class's lock, on an owned slab: the other threads' frees join the owner's.
void collectRemote(Slab* s) {
    while (FreeBlock* b = s->remote) {
        s->remote = nextOf(b);
        setNext(b, s->free);
        s->free = b;
    }
    s->live -= s->remoteCount;
    s->remoteCount = 0;
    s->startOverWhenEmpty();
}

// The calling thread's slabs and the frees it gathers for slabs it does not own. `tDone` is set
// once the thread's end has handed them over; from then on the thread takes the class's lock
// on every call.
struct ThreadState {
    Slab* current[kClasses];
    FreeBlock* pending[kClasses];
    int pendingCount[kClasses];
};
thread_local ThreadState tState;
thread_local bool tDone = false;

void flushPending(int c) {
    FreeBlock* b = tState.pending[c];
    tState.pending[c] = nullptr;
    tState.pendingCount[c] = 0;
    if (!b)
        return;
    SpinLock lock(gShared[c].lock);
    while (b) {
        FreeBlock* next = nextOf(b);
        freeShared(b);
        b = next;
    }
}

// Under the class's lock: the thread lets go of its slab.
void disown(Slab* s) {
    collectRemote(s);
    s->owned = false;
    offer(s);
}

// Hands the thread's slabs and gathered frees back.
void handBack() {
    for (int c = 0; c < kClasses; ++c) {
        flushPending(c);
        if (Slab* s = tState.current[c]) {
            tState.current[c] = nullptr;
            SpinLock lock(gShared[c].lock);
            disown(s);
        }
    }
}

// Hands them back when the thread ends.
struct ThreadEnd {
    bool armed = false;
    ~ThreadEnd() {
        handBack();
        tDone = true;
    }
};
// The first use on a thread registers the hand-over at the thread's end.
void armThreadEnd() {
    static thread_local ThreadEnd end;
    end.armed = true;
}

// The slow path of allocate: the thread's slab of the class is full or there is none.
void* allocateSlow(int c) {
    const size_t bytes = classBytes(c);
    SpinLock lock(gShared[c].lock);
    if (tDone) {
        Slab* s = takeAvailable(c);
        void* b = s->take(bytes);
        offer(s);
        return b;
    }
    Slab* s = tState.current[c];
    if (s) {
        collectRemote(s);
        if (s->hasRoom(bytes))
            return s->take(bytes);
        // Full: it becomes available again through the frees of its blocks. The thread lets
        // go of it before taking another, which may fail.
        s->owned = false;
        tState.current[c] = nullptr;
    } else {
        armThreadEnd();
    }
    s = takeAvailable(c);
    s->owned = true;
    tState.current[c] = s;
    return s->take(bytes);
}

} // namespace

void* KagPool::allocate(size_t size) {
    if (size > kLargest)
        return ::operator new(size);
    const int c = classOf(size);
    if (Slab* s = tState.current[c]) {
        if (s->hasRoom(classBytes(c)))
            return s->take(classBytes(c));
    }
    return allocateSlow(c);
}

void KagPool::release(void* block, size_t size) {
    if (!block)
        return;
    if (size > kLargest) {
        ::operator delete(block);
        return;
    }
    const int c = classOf(size);
    FreeBlock* b = static_cast<FreeBlock*>(block);
    Slab* s = slabOf(b);
    if (s->cls != c) {
        // A block given back with another size than it was made with (a pooled class deleted
        // through a base without a virtual destructor) would join another class's lists.
        std::fputs("KagPool: a block released with a size of another class\n", stderr);
        std::abort();
    }
    poison(b, classBytes(c));
    if (s == tState.current[c]) {
        setNext(b, s->free);
        s->free = b;
        --s->live;
        s->startOverWhenEmpty();
        return;
    }
    if (tDone) {
        SpinLock lock(gShared[c].lock);
        freeShared(b);
        return;
    }
    if (tState.pendingCount[c] == 0)
        armThreadEnd();
    setNext(b, tState.pending[c]);
    tState.pending[c] = b;
    if (++tState.pendingCount[c] >= kPendingMost)
        flushPending(c);
}

size_t KagPool::blockSize(size_t size) {
    return size > kLargest ? size : classBytes(classOf(size));
}

void KagPool::handBackThreadState() {
    if (!tDone)
        handBack();
}

size_t KagPool::heldBytes() {
    return gHeldBytes.load(std::memory_order_relaxed);
}
