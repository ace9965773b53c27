/*
 * Checks that KtUniquePtr deletes what it holds once, when another object replaces it or the
 * holder goes out of scope. The counters are declared before the holders and outlive the objects
 * that count in them.
 */
#include <gtest/gtest.h>

#include "toolkit/KtUniquePtr.h"

namespace {

// Counts its deletions in a counter the test owns.
struct Counted {
    int* deleted;
    explicit Counted(int* counter) : deleted(counter) {}
    virtual ~Counted() { ++*deleted; }
};
struct Derived : Counted {
    using Counted::Counted;
};

TEST(KtUniquePtr, DeletesWhenReplacedAndWhenDestroyed) {
    int first = 0, second = 0;
    {
        KtUniquePtr<Counted> holder;
        EXPECT_TRUE(holder.isNull());
        holder = new Counted(&first);
        EXPECT_FALSE(holder.isNull());
        holder = new Derived(&second); // the first goes, through its virtual destructor
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 0);
        EXPECT_EQ(holder->deleted, &second);
    }
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(KtUniquePtr, SameObjectAgainIsKeptAndReleaseGivesItUp) {
    int n = 0;
    Counted* object = new Counted(&n);
    KtUniquePtr<Counted> holder(object);
    // Deleting the old object without comparing first would leave the holder with a dangling
    // pointer here.
    holder = object;
    EXPECT_EQ(n, 0);
    EXPECT_EQ(holder.get(), object);
    EXPECT_EQ(holder.release(), object);
    EXPECT_TRUE(holder.isNull());
    holder.reset();
    EXPECT_EQ(n, 0);
    // Ownership came back with release(), so the test must delete the object itself.
    delete object;
    EXPECT_EQ(n, 1);
}

} // namespace
