// Shares one piece of work among a few threads for the scene's large builds.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

// The most threads any build may use, over every step's own limit: 1 keeps every step on the
// calling thread (a build then runs as on a machine with one core).
inline std::atomic<unsigned>& KagBuildThreadLimit() {
    static std::atomic<unsigned> limit{~0u};
    return limit;
}

// The threads a build of this size may use: one (the calling thread) below `threshold`, else as
// many as the machine has cores, at most `most`.
inline unsigned KagBuildThreads(size_t size, size_t threshold, unsigned most) {
    if (size < threshold)
        return 1u;
    const unsigned limit = std::max(1u, KagBuildThreadLimit().load(std::memory_order_relaxed));
    return std::min({std::max(1u, std::thread::hardware_concurrency()), most, limit});
}

// Runs call(arg) on the calling thread and on up to `threads` - 1 threads of a process-wide set
// that is started on the first call asking for more than one thread and then waits for work;
// returns once every run has ended. The work must take its items from a shared counter until none
// is left: a thread that has not begun when the calling thread's run ends is not waited for, and
// when the set is busy with another caller's work (a second build on another thread, or work
// started from inside work) or cannot be used (in a forked child) the calling thread runs alone.
// The first exception a run raises is raised again once every run has ended.
void KagRunOnWorkThreads(unsigned threads, void (*call)(void*), void* arg);

// The threads of the process-wide set started so far (0 until some work asked for more than one).
unsigned KagWorkThreadsStarted();

// Runs `work` on the calling thread and on up to `threads` - 1 more, and returns once every run
// has ended. `work` takes its items from a shared counter until none is left, so however many
// threads join it, all items are done.
template <typename Work>
void KagRunOnThreads(unsigned threads, Work& work) {
    if (threads < 2) {
        work();
        return;
    }
    KagRunOnWorkThreads(threads, [](void* w) { (*static_cast<Work*>(w))(); }, &work);
}

// Calls step(item) for every item, the items taken in their order from a shared counter by
// `threads` threads (the calling one among them); with fewer than two threads or items, in order
// on the calling thread. The first exception a step raises stops the taking of items and is
// raised again once every thread is done.
template <typename Item, typename Step>
void KagShareOnThreads(unsigned threads, const std::vector<Item>& items, Step step) {
    if (threads < 2 || items.size() < 2) {
        for (const Item& item : items)
            step(item);
        return;
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr first;
    std::atomic_flag firstTaken = ATOMIC_FLAG_INIT;
    auto work = [&] {
        for (size_t i; !failed.load(std::memory_order_relaxed) &&
                       (i = next.fetch_add(1, std::memory_order_relaxed)) < items.size();) {
            try {
                step(items[i]);
            } catch (...) {
                if (!firstTaken.test_and_set())
                    first = std::current_exception();
                failed = true;
            }
        }
    };
    KagRunOnThreads(unsigned(std::min<size_t>(threads, items.size())), work);
    if (first)
        std::rethrow_exception(first);
}

// Calls step(item) for every item as KagShareOnThreads does. When threads share the items, the
// largest (by weight) are taken first, so that the last items taken are small ones and no thread
// is left alone with a large one at the end; items of equal weight keep their order. On one
// thread the items are taken in their order.
template <typename Item, typename Weight, typename Step>
void KagShareLargestFirst(unsigned threads, std::vector<Item> items, Weight weight, Step step) {
    if (threads > 1 && items.size() > 1)
        std::stable_sort(items.begin(), items.end(),
                         [&](const Item& a, const Item& b) { return weight(a) > weight(b); });
    KagShareOnThreads(threads, items, step);
}
