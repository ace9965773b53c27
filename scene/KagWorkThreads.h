// Shares one piece of work among a few threads for the scene's large builds.
#pragma once

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

// The threads a build of this size may use: one (the calling thread) below `threshold`, else as
// many as the machine has cores, at most `most`.
inline unsigned KagBuildThreads(size_t size, size_t threshold, unsigned most) {
    if (size < threshold)
        return 1u;
    return std::min(std::max(1u, std::thread::hardware_concurrency()), most);
}

// Runs `work` on the calling thread and on up to `threads` - 1 more, and returns once every run
// has ended. `work` takes its items from a shared counter until none is left, so however many
// threads could be started, all items are done. When no more threads can be started, the ones
// started and the calling thread share the work.
template <typename Work>
void KagRunOnThreads(unsigned threads, Work& work) {
    std::vector<std::thread> helpers;
    try {
        for (unsigned t = 1; t < threads; ++t)
            helpers.emplace_back([&work] { work(); });
    } catch (const std::system_error&) {
        // No more threads.
    }
    work();
    for (std::thread& h : helpers)
        h.join();
}

