// Exhausted memory, for the reader tests: the program's operator new fails once, at a chosen
// allocation, so that a test can let every allocation of a read fail in turn. Include this
// header in one source file of a test program only: it replaces the program's operator new
// and delete.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "toolkit/testsupport/MessageTestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#define VANDRA_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANDRA_LEAK_CHECKS 1
#endif
#endif
#ifdef VANDRA_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace testsupport {

// Allocations still to succeed before the one that fails; -1: none fails.
inline long& allocationsBeforeFailure() {
    static long count = -1;
    return count;
}

// Whether the chosen allocation has failed since the count was set.
inline bool& allocationFailed() {
    static bool failed = false;
    return failed;
}

// Runs the action with the allocation after `succeeding` others failing (none when it is
// negative); true when that allocation was reached (the action ran out of memory there). What
// an action that runs out of memory leaves unreleased is not counted as a leak: these tests
// judge the messages and the data, not the release of memory on that path.
inline bool runWithAllocationFailure(long succeeding, const std::function<void()>& action) {
    allocationFailed() = false;
#ifdef VANDRA_LEAK_CHECKS
    if (succeeding >= 0)
        __lsan_disable();
#endif
    allocationsBeforeFailure() = succeeding;
    try {
        action();
    } catch (...) {
        allocationsBeforeFailure() = -1;
#ifdef VANDRA_LEAK_CHECKS
        if (succeeding >= 0)
            __lsan_enable();
#endif
        throw;
    }
    allocationsBeforeFailure() = -1;
#ifdef VANDRA_LEAK_CHECKS
    if (succeeding >= 0)
        __lsan_enable();
#endif
    return allocationFailed();
}

// One read with the allocation after `succeeding` others failing.
struct AllocationOutcome {
    bool reached = false; // the failing allocation was reached
    bool succeeded = false;
    std::string failed; // what a failed read must leave, as text
    std::string after;  // what the object holds after the read
};

// Lets every allocation of the read fail in turn (the read makes its object afresh each time
// and gives the outcome). Each read must either end as the whole read does, or fail with an
// error on the default list and leave what a failed read must leave; a std::bad_alloc never
// escapes. At least one failure must be reported as "Insufficient memory.".
inline void
expectEveryAllocationFailureHandled(const std::function<AllocationOutcome(long succeeding)>& read) {
    const AllocationOutcome whole = read(-1);
    ASSERT_TRUE(whole.succeeded) << takeJoinedMessages();
    ASSERT_NE(whole.failed, whole.after);
    takeMessages();
    long failing = 0;
    long reported = 0; // failures reported as "Insufficient memory."
    for (; failing < 1000000; ++failing) {
        AllocationOutcome o;
        try {
            o = read(failing);
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "std::bad_alloc escaped at allocation " << failing;
            break;
        }
        const std::vector<std::string> messages = takeMessages();
        if (!o.reached) {
            EXPECT_TRUE(o.succeeded);
            EXPECT_EQ(whole.after, o.after);
            break;
        }
        SCOPED_TRACE("allocation " + std::to_string(failing));
        if (o.succeeded) {
            // Memory that was not needed for the result may be missed without a word.
            EXPECT_EQ(whole.after, o.after);
            continue;
        }
        EXPECT_FALSE(messages.empty());
        for (const std::string& m : messages)
            reported += m == "Insufficient memory.";
        EXPECT_EQ(o.failed, o.after);
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(failing, 10); // the read allocates, so failures were tried
    EXPECT_GT(reported, 0);
}

} // namespace testsupport

// The program's operator new hands out malloc blocks, so free is their matching release; GCC
// sees only the malloc and free inside operator new and delete and takes them for a mismatch.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 11
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t n) {
    long& left = testsupport::allocationsBeforeFailure();
    if (left == 0) {
        left = -1;
        testsupport::allocationFailed() = true;
        throw std::bad_alloc();
    }
    if (left > 0)
        --left;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t n) {
    return operator new(n);
}

// The non-throwing forms fail at the same allocation (temporary buffers of sorts use them).
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return operator new(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return operator new(n, std::nothrow);
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
