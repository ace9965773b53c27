// The heap blocks a piece of code allocates, counted and the largest one noted: for tests that
// show a count read from a damaged file sizes nothing ahead of the data, or that a kernel
// allocates nothing. Only the sanitizer build can watch allocations (through the sanitizer
// runtime's hooks); elsewhere such tests are skipped.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
#define VANDRA_WATCHES_ALLOCATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANDRA_WATCHES_ALLOCATIONS 1
#endif
#endif

#ifdef VANDRA_WATCHES_ALLOCATIONS
// The sanitizer runtime's allocation hooks (not every compiler ships their header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace testsupport {

// What an action allocated.
struct WatchedAllocations {
    long count = 0;     // blocks allocated
    size_t largest = 0; // the size of the largest of them
};

inline std::atomic<long>& watchedBlockCount() {
    static std::atomic<long> count{0};
    return count;
}

inline std::atomic<size_t>& largestWatchedBlock() {
    static std::atomic<size_t> largest{0};
    return largest;
}

inline std::atomic<bool>& watchingAllocations() {
    static std::atomic<bool> watching{false};
    return watching;
}

inline void noteWatchedAllocation(const volatile void*, size_t size) {
    if (!watchingAllocations().load())
        return;
    ++watchedBlockCount();
    std::atomic<size_t>& largest = largestWatchedBlock();
    for (size_t seen = largest.load(); size > seen;)
        if (largest.compare_exchange_weak(seen, size))
            break;
}

inline void noteWatchedRelease(const volatile void*) {}

// Whether allocations can be watched in this build.
inline bool canWatchAllocations() {
#ifdef VANDRA_WATCHES_ALLOCATIONS
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(noteWatchedAllocation, noteWatchedRelease) != 0;
    return installed;
#else
    return false;
#endif
}

// What the action allocated (nothing when allocations cannot be watched).
inline WatchedAllocations watchAllocationsDuring(const std::function<void()>& action) {
    if (!canWatchAllocations()) {
        action();
        return WatchedAllocations();
    }
    watchedBlockCount() = 0;
    largestWatchedBlock() = 0;
    watchingAllocations() = true;
    action();
    watchingAllocations() = false;
    WatchedAllocations seen;
    seen.count = watchedBlockCount().load();
    seen.largest = largestWatchedBlock().load();
    return seen;
}

} // namespace testsupport
