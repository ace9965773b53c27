// The threads that share the scene's large builds: every item is done once on every count of
// threads and items, the items really go to other threads and those threads are started once,
// the first exception a step raises comes back to the caller, work started from inside work and
// work of two callers at once are done, a thread limit of one starts no thread, and a forked
// child does its work without the parent's threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "scene/KagWorkThreads.h"

namespace {

std::vector<int> itemsUpTo(int count) {
    std::vector<int> items;
    for (int i = 0; i < count; ++i)
        items.push_back(i);
    return items;
}

// Shares `count` items among `threads` threads and says whether every item was done exactly once.
::testing::AssertionResult everyItemOnce(unsigned threads, int count) {
    std::vector<std::atomic<int>> done(static_cast<size_t>(count));
    KagShareOnThreads(threads, itemsUpTo(count), [&](int i) { ++done[size_t(i)]; });
    for (int i = 0; i < count; ++i)
        if (done[size_t(i)] != 1)
            return ::testing::AssertionFailure()
                   << "item " << i << " of " << count << " done " << done[size_t(i)] << " times";
    return ::testing::AssertionSuccess();
}

struct Sharing {
    unsigned threads;
    int items;
};

class KagWorkThreadsShareTest : public ::testing::TestWithParam<Sharing> {};

} // namespace

TEST_P(KagWorkThreadsShareTest, DoesEveryItemOnce) {
    // Again and again, so that the threads waiting between pieces of work are used many times.
    for (int round = 0; round < 20; ++round)
        ASSERT_TRUE(everyItemOnce(GetParam().threads, GetParam().items)) << "round " << round;
}

INSTANTIATE_TEST_SUITE_P(
    Counts, KagWorkThreadsShareTest,
    ::testing::Values(Sharing{1, 100}, Sharing{2, 0}, Sharing{2, 1}, Sharing{2, 2},
                      Sharing{4, 3}, Sharing{4, 1000}, Sharing{16, 5}, Sharing{16, 10000}),
    [](const ::testing::TestParamInfo<Sharing>& info) {
        return std::to_string(info.param.threads) + "Threads" + std::to_string(info.param.items) +
               "Items";
    });

// The items of one piece of work go to more than the calling thread, and later pieces of work use
// the same threads rather than starting new ones.
TEST(KagWorkThreadsTest, SharesTheItemsWithThreadsStartedOnce) {
    auto threadsSeen = [] {
        std::mutex mutex;
        std::set<std::thread::id> seen;
        std::atomic<int> begun{0};
        KagShareOnThreads(4u, itemsUpTo(4), [&](int) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                seen.insert(std::this_thread::get_id());
            }
            // Each item waits until another has begun, so the calling thread cannot take them all.
            ++begun;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (begun < 2 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        });
        return seen.size();
    };
    EXPECT_GE(threadsSeen(), 2u);
    const unsigned started = KagWorkThreadsStarted();
    EXPECT_GE(started, 1u);
    EXPECT_LE(started, 3u);
    for (int round = 0; round < 10; ++round)
        EXPECT_GE(threadsSeen(), 2u);
    EXPECT_EQ(started, KagWorkThreadsStarted());
}

// The first exception a step raises is raised to the caller once every thread is done, and the
// next piece of work runs as usual.
TEST(KagWorkThreadsTest, RaisesTheFirstExceptionOnceEveryThreadIsDone) {
    for (unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        std::atomic<int> running{0};
        try {
            KagShareOnThreads(threads, itemsUpTo(10000), [&](int i) {
                ++running;
                if (i == 50) {
                    --running;
                    throw std::runtime_error("item 50");
                }
                --running;
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ("item 50", e.what());
            EXPECT_EQ(0, running.load()); // no step still running when the caller hears of it
        }
        EXPECT_TRUE(everyItemOnce(threads, 1000));
    }
    // Work that is not split into items: what a thread other than the caller raises comes back.
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i; (i = next++) < 100;) {
            if (i == 99)
                throw std::logic_error("last");
            std::this_thread::yield();
        }
    };
    EXPECT_THROW(KagRunOnThreads(4u, work), std::logic_error);
    EXPECT_TRUE(everyItemOnce(4, 1000));
}

// Work started from a step, and work of two callers on two threads at once, is all done: a caller
// that finds the threads busy does its items itself.
TEST(KagWorkThreadsTest, DoesNestedWorkAndTheWorkOfTwoCallersAtOnce) {
    std::vector<std::atomic<int>> inner(64 * 50);
    KagShareOnThreads(8u, itemsUpTo(64), [&](int outer) {
        KagShareOnThreads(8u, itemsUpTo(50), [&](int i) { ++inner[size_t(outer * 50 + i)]; });
    });
    for (size_t k = 0; k < inner.size(); ++k)
        ASSERT_EQ(1, inner[k].load()) << "inner item " << k;

    std::atomic<bool> allOnce[2] = {{true}, {true}};
    std::vector<std::thread> callers;
    for (int c = 0; c < 2; ++c)
        callers.emplace_back([&allOnce, c] {
            for (int round = 0; round < 200; ++round)
                if (!everyItemOnce(8, 500))
                    allOnce[c] = false;
        });
    for (std::thread& t : callers)
        t.join();
    EXPECT_TRUE(allOnce[0]);
    EXPECT_TRUE(allOnce[1]);
}

// With the build threads limited to one, even a large build's steps run on the calling thread and
// no thread is started. Run in a process of its own, where no earlier work started threads.
TEST(KagWorkThreadsDeathTest, ALimitOfOneStartsNoThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            KagBuildThreadLimit() = 1;
            const std::thread::id caller = std::this_thread::get_id();
            bool onCaller = true;
            const unsigned threads = KagBuildThreads(1000000, 10, 64);
            KagShareOnThreads(threads, itemsUpTo(1000),
                              [&](int) { onCaller &= std::this_thread::get_id() == caller; });
            std::atomic<int> next{0};
            auto work = [&] {
                while (next++ < 1000)
                    onCaller &= std::this_thread::get_id() == caller;
            };
            KagRunOnThreads(threads, work);
            std::exit(threads == 1 && onCaller && KagWorkThreadsStarted() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A child forked after the threads were started has none of them: its work is done all the same,
// on its own thread, and it ends without waiting for them.
TEST(KagWorkThreadsTest, AForkedChildDoesItsWorkWithoutTheParentsThreads) {
    ASSERT_TRUE(everyItemOnce(4, 1000));
    ASSERT_GE(KagWorkThreadsStarted(), 1u);
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        alarm(60); // a child waiting for threads it has not ends here instead of hanging
        const bool allOnce = everyItemOnce(4, 1000) && everyItemOnce(16, 100);
        // Ends as the crash salvage's child does, without the parent's exit handlers.
        _exit(allOnce && KagWorkThreadsStarted() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(0, WEXITSTATUS(status));
}
