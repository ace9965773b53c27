#include "scene/KagWorkThreads.h"

#include <condition_variable>
#include <mutex>
#include <system_error>

#include <unistd.h>

#include "scene/KagPool.h"

namespace {

// The threads that share the large builds' work: started as the work asks for them, then each
// waits for the next piece of work, so a build's several passes pay for no thread start. One
// caller at a time hands work to them; the calling thread works too.
struct WorkThreads {
    std::mutex mutex;
    std::condition_variable wake; // work to join, or the end
    std::condition_variable done; // the last thread left the work
    std::vector<std::thread> threads;
    void (*call)(void*) = nullptr;
    void* arg = nullptr;
    unsigned wanted = 0;  // threads that may still join the work handed out
    unsigned running = 0; // threads inside it
    std::exception_ptr first;
    bool stop = false;
    pid_t owner = getpid(); // a forked child has none of the threads

    void serve() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || wanted > 0; });
            if (stop)
                return;
            --wanted;
            ++running;
            void (*const c)(void*) = call;
            void* const a = arg;
            lock.unlock();
            std::exception_ptr raised;
            try {
                c(a);
            } catch (...) {
                raised = std::current_exception();
            }
            // What the work left in this thread's pool lists goes back before the wait, as it
            // would at the end of a thread started for the one piece of work.
            KagPool::handBackThreadState();
            lock.lock();
            if (raised && !first)
                first = raised;
            if (--running == 0 && wanted == 0)
                done.notify_one();
        }
    }
};

// Set while one caller's work is on the threads: another caller runs its work alone.
std::atomic<bool> busy{false};
// Made on first use and kept reachable; ended by the process-end guard below in the process that
// started the threads, and left alone in a forked child, whose copy names threads it has not.
std::atomic<WorkThreads*> workThreads{nullptr};
// The threads started in this process.
std::atomic<unsigned> started{0};

struct EndWorkThreads {
    ~EndWorkThreads() {
        WorkThreads* w = workThreads.load();
        if (!w || w->owner != getpid())
            return;
        {
            std::lock_guard<std::mutex> lock(w->mutex);
            w->stop = true;
        }
        w->wake.notify_all();
        for (std::thread& t : w->threads)
            t.join();
        workThreads = nullptr;
        started = 0;
        delete w;
    }
};

// The thread set, made and its end at process exit registered on the first call.
WorkThreads& theWorkThreads() {
    static EndWorkThreads end;
    WorkThreads* w = workThreads.load();
    if (!w) {
        w = new WorkThreads;
        workThreads = w;
    }
    return *w;
}

void runAlone(void (*call)(void*), void* arg) {
    call(arg);
}

} // namespace

void KagRunOnWorkThreads(unsigned threads, void (*call)(void*), void* arg) {
    if (threads < 2 || busy.exchange(true, std::memory_order_acquire)) {
        runAlone(call, arg);
        return;
    }
    struct Release {
        ~Release() { busy.store(false, std::memory_order_release); }
    } release;
    WorkThreads& w = theWorkThreads();
    if (w.owner != getpid()) {
        runAlone(call, arg);
        return;
    }
    // Only the caller holding `busy` adds threads, so the list changes under no running work.
    try {
        while (w.threads.size() < threads - 1)
        {
            w.threads.emplace_back([&w] { w.serve(); });
            started.store(unsigned(w.threads.size()), std::memory_order_relaxed);
        }
    } catch (const std::system_error&) {
        // No more threads: the ones started and the calling thread share the work.
    }
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.call = call;
        w.arg = arg;
        w.wanted = std::min(unsigned(w.threads.size()), threads - 1);
        w.first = nullptr;
    }
    w.wake.notify_all();
    std::exception_ptr raised;
    try {
        call(arg);
    } catch (...) {
        raised = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(w.mutex);
    // Every item is taken once the calling thread's run ends: a thread yet to join would find none.
    w.wanted = 0;
    w.done.wait(lock, [&w] { return w.running == 0; });
    if (!raised)
        raised = w.first;
    w.first = nullptr;
    w.call = nullptr;
    w.arg = nullptr;
    lock.unlock();
    if (raised)
        std::rethrow_exception(raised);
}

unsigned KagWorkThreadsStarted() {
    const WorkThreads* w = workThreads.load();
    return w && w->owner == getpid() ? started.load(std::memory_order_relaxed) : 0u;
}
