// Tests of the growable arrays, their sorting and the numeric arrays.
#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"
#include "toolkit/testsupport/AllocationWatchSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <new>
#include <random>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// A failed allocation returns null instead of ending in the sanitizer's own report, so the
// array's out-of-memory path is reached.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

namespace {

// An element that counts its live instances, to check construction and destruction.
struct Counted {
    static int live;
    int value;
    Counted() : value(-1) { ++live; }
    Counted(int v) : value(v) { ++live; }
    Counted(const Counted& o) : value(o.value) { ++live; }
    Counted& operator=(const Counted& o) {
        value = o.value;
        return *this;
    }
    ~Counted() { --live; }
};
int Counted::live = 0;

bool operator==(const Counted& a, const Counted& b) {
    return a.value == b.value;
}

std::vector<int> values(const KtArray<Counted>& a) {
    std::vector<int> v;
    for (int i = 0; i < a.count(); ++i)
        v.push_back(a[i].value);
    return v;
}

TEST(KtArrayTest, AppendResizeAndAssignmentKeepElementsAlive) {
    {
        KtDArray<Counted> a;
        EXPECT_EQ(a.count(), 0);
        EXPECT_EQ(a.items(), nullptr);
        a.append(Counted(1));
        a.append(Counted(2));
        a.append(Counted(3));
        EXPECT_EQ(values(a), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(Counted::live, 3);
        a.resize(5);
        EXPECT_EQ(values(a), (std::vector<int>{1, 2, 3, -1, -1}));
        a.resize(2);
        EXPECT_EQ(values(a), (std::vector<int>{1, 2}));
        EXPECT_EQ(Counted::live, 2);

        KtDArray<Counted> five;
        five.resize(5, Counted(9));
        KtDArray<Counted> two(a);
        two = five; // more in the source: rebuilt by copies
        EXPECT_EQ(values(two), (std::vector<int>(5, 9)));
        five = a; // fewer in the source: cut down, then assigned
        EXPECT_EQ(values(five), (std::vector<int>{1, 2}));
        EXPECT_EQ(Counted::live, 2 + 5 + 2);
        a.resize(0);
        EXPECT_EQ(a.items(), nullptr);
        EXPECT_EQ(Counted::live, 5 + 2);
    }
    EXPECT_EQ(Counted::live, 0);
}

// An element whose copy throws once the countdown reaches zero (as a copy that runs out of
// memory does).
struct ThrowingCopy {
    static int live;
    static int copiesLeft; // -1: copies never throw
    int value = 0;
    ThrowingCopy(int v = 0) : value(v) { ++live; }
    ThrowingCopy(const ThrowingCopy& o) : value(o.value) {
        if (copiesLeft == 0)
            throw std::bad_alloc();
        if (copiesLeft > 0)
            --copiesLeft;
        ++live;
    }
    ThrowingCopy& operator=(const ThrowingCopy& o) = default;
    ~ThrowingCopy() { --live; }
};
int ThrowingCopy::live = 0;
int ThrowingCopy::copiesLeft = -1;

TEST(KtArrayTest, ACopyThatThrowsLeavesOnlyConstructedElementsToDestroy) {
    struct Case {
        const char* name;
        std::function<void(KtDArray<ThrowingCopy>& target, const KtDArray<ThrowingCopy>& source)>
            copy;
    };
    const Case cases[] = {
        {"copy construction",
         [](KtDArray<ThrowingCopy>&, const KtDArray<ThrowingCopy>& source) {
             KtDArray<ThrowingCopy> copy(source);
         }},
        {"assignment of more elements",
         [](KtDArray<ThrowingCopy>& target, const KtDArray<ThrowingCopy>& source) {
             target = source;
         }},
        {"resize with a fill",
         [](KtDArray<ThrowingCopy>& target, const KtDArray<ThrowingCopy>& source) {
             target.resize(5, source[0]);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            KtDArray<ThrowingCopy> source;
            for (int i = 0; i < 5; ++i)
                source.append(ThrowingCopy(i));
            KtDArray<ThrowingCopy> target;
            target.append(ThrowingCopy(7));
            ThrowingCopy::copiesLeft = 2;
            EXPECT_THROW(c.copy(target, source), std::bad_alloc);
            ThrowingCopy::copiesLeft = -1;
            // Whatever the target holds now is whole and counted.
            EXPECT_LE(target.count(), 2);
            EXPECT_EQ(ThrowingCopy::live, 5 + target.count());
        }
        EXPECT_EQ(ThrowingCopy::live, 0);
    }
}

TEST(KtArrayTest, SwappingExchangesTheStorageOfTwoArrays) {
    KtDArray<int> a, b;
    a.append(1);
    a.append(2);
    b.append(3);
    const int* storage = a.items();
    a.swapWith(b);
    ASSERT_EQ(b.count(), 2);
    EXPECT_EQ(b.items(), storage);
    EXPECT_EQ(b[1], 2);
    ASSERT_EQ(a.count(), 1);
    EXPECT_EQ(a[0], 3);
}
TEST(KtArrayTest, AppendingAnOwnElementCopiesItSafely) {
    KtDArray<KtStr> a;
    a.append(KtStr("first"));
    for (int i = 0; i < 50; ++i)
        a.append(a[0]);
    EXPECT_EQ(a.count(), 51);
    for (int i = 0; i < a.count(); ++i)
        EXPECT_EQ(a[i], "first");
}

// Appending one element at a time must not move the whole array each time: the storage for n
// elements grows by at least an eighth each time it changes, never holds less than n, wastes
// at most an eighth, and never exceeds the power of two not below n.
TEST(KtArrayTest, StorageGrowsGeometrically) {
    long long previous = 0;
    int sizes = 0;
    for (long long n = 0; n <= 2000000; ++n) {
        const long long storage = KtArray<int>::storageFor(n);
        ASSERT_GE(storage, n);
        ASSERT_LE(storage, n + n / 8 + 1) << n;
        long long power = 1;
        while (power < n)
            power <<= 1;
        ASSERT_LE(storage, std::max(power, n)) << n;
        ASSERT_GE(storage, previous) << n;
        if (storage != previous)
            ++sizes;
        previous = storage;
    }
    EXPECT_LT(sizes, 200);
    EXPECT_EQ(KtArray<int>::storageFor(INT_MAX), 1LL << 31);
}

// Whatever sized the array before (appends, resize, reallocate, assignment, a shrink), appends
// after it keep every element: the storage always holds room for what the count implies.
TEST(KtArrayTest, AppendsAfterEverySizingKeepTheElements) {
    for (int start : {0, 1, 15, 16, 17, 31, 33, 100, 1000, 4097}) {
        for (int way = 0; way < 4; ++way) {
            KtDArray<KtStr> a;
            if (way == 0) {
                for (int i = 0; i < start; ++i)
                    a.append(KtStr("s"));
            } else if (way == 1) {
                a.resize(start);
            } else if (way == 2) {
                KtDArray<KtStr> other;
                other.resize(start + 50);
                other.resize(start); // shrunk
                a = other;
                a.resize(start + 3);
                a.resize(start);
            } else {
                a.resize(start + 5);
                a.resize(start);
            }
            // Now and then an own element is appended.
            for (int i = 0; i < 300; ++i)
                a.append(i % 7 == 1 ? a[a.count() - 1] : KtStr("t"));
            ASSERT_EQ(a.count(), start + 300) << start << " " << way;
            for (int i = start; i < a.count(); ++i)
                ASSERT_FALSE(a[i].isNull()) << start << " " << way << " " << i;
        }
    }
}

// An empty array owns no block: copying it, assigning it (either way round) and destroying it
// allocate nothing, and the copies stay without storage.
TEST(KtArrayTest, EmptyArraysAllocateNothingWhenCopiedAssignedOrDestroyed) {
    if (!testsupport::canWatchAllocations())
        GTEST_SKIP() << "allocations can be watched only in the sanitizer build";
    KtDArray<KtStr> empty;
    KtArray<Counted> emptyFixed;
    const testsupport::WatchedAllocations seen = testsupport::watchAllocationsDuring([&] {
        KtDArray<KtStr> copy(empty);
        KtDArray<KtStr> assigned;
        assigned = empty;
        KtArray<Counted> fixedCopy(emptyFixed);
        fixedCopy = emptyFixed;
        EXPECT_EQ(copy.items(), nullptr);
        EXPECT_EQ(assigned.items(), nullptr);
        EXPECT_EQ(fixedCopy.items(), nullptr);
    });
    EXPECT_EQ(seen.count, 0);
    EXPECT_EQ(Counted::live, 0);
}

// Resizing to the present count keeps the block and constructs or destroys nothing; the first
// append to an empty array takes a block of exactly one element.
TEST(KtArrayTest, ResizeToTheSameCountAndTheFirstAppendTouchOnlyWhatTheyMust) {
    {
        KtDArray<Counted> a;
        a.resize(3, Counted(7));
        Counted* block = a.items();
        const int live = Counted::live;
        a.resize(3);
        EXPECT_EQ(a.items(), block);
        EXPECT_EQ(Counted::live, live);
        EXPECT_EQ(values(a), (std::vector<int>{7, 7, 7}));
    }
    EXPECT_EQ(Counted::live, 0);

    KtDArray<int> ints;
    const testsupport::WatchedAllocations seen =
        testsupport::watchAllocationsDuring([&] { ints.append(5); });
    ASSERT_EQ(ints.count(), 1);
    EXPECT_EQ(ints[0], 5);
    EXPECT_EQ(KtArray<int>::storageFor(1), 1);
    if (testsupport::canWatchAllocations()) {
        EXPECT_EQ(seen.count, 1);
        EXPECT_EQ(seen.largest, sizeof(int));
    }
}

// Shrinking a string array releases the handles it removes and only those: the removed texts
// held nowhere else are freed (the leak check sees any that is not), a removed text also held
// outside stays readable there, and the kept elements keep their texts.
TEST(KtArrayTest, ShrinkingAStringArrayReleasesExactlyTheRemovedHandles) {
    KtStr outside("kept outside");
    KtArray<KtStr> a;
    a.resize(5);
    a[0] = "zero";
    a[1] = "one";
    a[2] = outside;
    a[3] = "three";
    a[3].toUpper();
    a[4] = "four";
    a.resize(2);
    ASSERT_EQ(a.count(), 2);
    EXPECT_EQ(a[0], "zero");
    EXPECT_EQ(a[1], "one");
    EXPECT_EQ(outside, "kept outside");
}

TEST(KtArrayTest, StringArrays) {
    KtDArray<KtStr> a;
    a.resize(5);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(a[i].isNull());
    a[0] = "x";
    KtDArray<KtStr> b(a);
    b[0].toUpper();
    EXPECT_EQ(a[0], "x");
    EXPECT_EQ(b[0], "X");
}

TEST(KtArrayTest, PointerArraysOwnOnlyWhenAsked) {
    KtArray<Counted*> a;
    a.resize(3, nullptr);
    a[0] = new Counted(1);
    a[2] = new Counted(3);
    KtArray<Counted*> b;
    b.copyDeep(a);
    ASSERT_EQ(b.count(), 3);
    EXPECT_NE(b[0], a[0]);
    EXPECT_EQ(b[0]->value, 1);
    EXPECT_EQ(b[1], nullptr);
    EXPECT_EQ(b[2]->value, 3);
    EXPECT_EQ(Counted::live, 4);
    a.deleteAll();
    b.deleteAll();
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(Counted::live, 0);
}

TEST(KtArrayTest, TrimmingTrailingNullsKeepsInnerNulls) {
    int x = 1, y = 2;
    struct Case {
        std::vector<int*> in;
        int kept;
    };
    const Case cases[] = {
        {{}, 0},
        {{nullptr, nullptr}, 0},
        {{&x, nullptr, &y}, 3},
        {{&x, nullptr, &y, nullptr, nullptr}, 3},
        {{nullptr, &x, nullptr}, 2},
    };
    for (const Case& c : cases) {
        KtDArray<int*> a;
        for (int* p : c.in)
            a.append(p);
        a.trimTrailingNulls();
        ASSERT_EQ(a.count(), c.kept);
        for (int i = 0; i < c.kept; ++i)
            EXPECT_EQ(a[i], c.in[size_t(i)]);
        if (c.kept == 0) {
            EXPECT_EQ(a.items(), nullptr);
        }
    }
}

int compareInts(int* a, int* b) {
    return *a < *b ? -1 : *a > *b;
}

long long comparisons = 0;
int countingCompare(int* a, int* b) {
    ++comparisons;
    return compareInts(a, b);
}

KtDArray<int> makeArray(const std::vector<int>& v) {
    KtDArray<int> a;
    a.resize(int(v.size()));
    std::copy(v.begin(), v.end(), a.items());
    return a;
}

std::vector<int> toVector(const KtArray<int>& a) {
    return std::vector<int>(a.items(), a.items() + a.count());
}

TEST(KtArrayTest, RemovalByValueFillsTheGapWithTheLastElement) {
    struct Case {
        std::vector<int> before;
        int value;
        bool removed;
        std::vector<int> after;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, 2, true, {1, 4, 3}}, // the last element moves into the gap
        {{1, 2, 3, 4}, 4, true, {1, 2, 3}}, // the last element itself
        {{5, 7, 5}, 5, true, {5, 7}},       // only the first equal element goes
        {{9}, 9, true, {}},                 // the array becomes empty
        {{1, 2}, 3, false, {1, 2}},         // absent: unchanged
        {{}, 3, false, {}},
    };
    for (const Case& c : cases) {
        KtDArray<int> a = makeArray(c.before);
        EXPECT_EQ(c.removed, a.removeValue(c.value)) << c.value;
        EXPECT_EQ(c.after, toVector(a)) << c.value;
    }
    // Elements of class type stay alive exactly once.
    {
        KtDArray<Counted> a;
        for (int v : {1, 2, 3})
            a.append(Counted(v));
        EXPECT_TRUE(a.removeValue(Counted(1)));
        EXPECT_EQ((std::vector<int>{3, 2}), values(a));
        EXPECT_EQ(2, Counted::live);
    }
    EXPECT_EQ(0, Counted::live);
}

TEST(KtArrayTest, SortOrdersAndRanges) {
    struct Case {
        std::vector<int> in;
        int direction, lo, hi;
        std::vector<int> out;
    } cases[] = {
        {{3, 1, 2}, 0, 0, 2, {1, 2, 3}},
        {{3, 1, 2}, 1, 0, 2, {3, 2, 1}},
        {{3, 1, 2}, 0, 1, 1, {3, 1, 2}},
        {{3, 1, 2}, 0, 2, 1, {3, 1, 2}},
        {{3, 1, 2}, 0, 0, -1, {3, 1, 2}},
        {{5, 4, 3, 2, 1}, 0, 1, 3, {5, 2, 3, 4, 1}},
        {{}, 0, 0, -1, {}},
    };
    for (const Case& c : cases) {
        KtDArray<int> a = makeArray(c.in);
        a.sort(compareInts, c.direction, c.lo, c.hi);
        EXPECT_EQ(toVector(a), c.out);
    }
}

TEST(KtArrayTest, SortStaysFastOnEqualKeysAndAdversarialOrders) {
    const int n = 100000;
    std::mt19937 random(7);
    std::vector<std::vector<int>> inputs;
    inputs.push_back(std::vector<int>(n, 42)); // every key equal
    std::vector<int> ascending(n), fewKeys(n), organPipe(n), randomKeys(n);
    for (int i = 0; i < n; ++i) {
        ascending[i] = i;
        fewKeys[i] = int(random() % 3);
        organPipe[i] = i < n / 2 ? i : n - i;
        randomKeys[i] = int(random());
    }
    inputs.push_back(ascending);
    inputs.push_back(std::vector<int>(ascending.rbegin(), ascending.rend()));
    inputs.push_back(fewKeys);
    inputs.push_back(organPipe);
    inputs.push_back(randomKeys);
    const long long bound = 10LL * n * 17; // a small multiple of n log2 n
    for (int direction = 0; direction < 2; ++direction)
        for (const std::vector<int>& in : inputs) {
            KtDArray<int> a = makeArray(in);
            comparisons = 0;
            a.sort(countingCompare, direction);
            EXPECT_LT(comparisons, bound);
            std::vector<int> want = in;
            if (direction == 0)
                std::sort(want.begin(), want.end());
            else
                std::sort(want.begin(), want.end(), std::greater<int>());
            EXPECT_EQ(toVector(a), want);
        }
}

int compareStr(KtStr* a, KtStr* b) {
    return a->compare(b->chars());
}

TEST(KtArrayTest, SortsStringsByHandle) {
    const char* words[] = {"pear", "apple", "fig", "apple", "kiwi"};
    KtDArray<KtStr> a;
    for (const char* w : words)
        a.append(KtStr(w));
    const char* figText = a[2].chars();
    a.sort(compareStr, 0, 0, a.count() - 1);
    const char* want[] = {"apple", "apple", "fig", "kiwi", "pear"};
    for (int i = 0; i < a.count(); ++i)
        EXPECT_EQ(a[i], want[i]);
    EXPECT_EQ(a[2].chars(), figText); // moved as a handle, the text not copied
}

TEST(KtArrayTest, NumericArrays) {
    KtIntArray ints(4, 10, -3);
    EXPECT_EQ(toVector(ints), (std::vector<int>{10, 7, 4, 1}));
    KtFloatArray floats(3, 0.5f, 0.25f);
    ASSERT_EQ(floats.count(), 3);
    EXPECT_EQ(floats[0], 0.5f);
    EXPECT_EQ(floats[1], 0.75f);
    EXPECT_EQ(floats[2], 1.0f);
    EXPECT_EQ(KtIntArray(0, 1, 1).count(), 0);
    // Sequences that end exactly at the limits of int.
    EXPECT_EQ(toVector(KtIntArray(2, INT_MAX - 1, 1)), (std::vector<int>{INT_MAX - 1, INT_MAX}));
    EXPECT_EQ(toVector(KtIntArray(2, INT_MIN + 5, -5)), (std::vector<int>{INT_MIN + 5, INT_MIN}));

    KtIntArray a(3, 1, 1); // 1 2 3
    KtIntArray b(3, 6, 0); // 6 6 6
    EXPECT_EQ(toVector(a + b), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(toVector(b - a), (std::vector<int>{5, 4, 3}));
    EXPECT_EQ(toVector(a * 2), (std::vector<int>{2, 4, 6}));
    EXPECT_EQ(toVector(KtIntArray(3, -7, 7) / 2), (std::vector<int>{-3, 0, 3})); // toward zero
    EXPECT_EQ(toVector(b / a), (std::vector<int>{6, 3, 2}));
    a *= a;
    EXPECT_EQ(toVector(a), (std::vector<int>{1, 4, 9}));
    a -= 1;
    EXPECT_EQ(toVector(a), (std::vector<int>{0, 3, 8}));
    EXPECT_TRUE(b == 6);
    EXPECT_FALSE(a == 0);
    EXPECT_TRUE(KtIntArray() == 5);
    EXPECT_TRUE(a == KtIntArray(a));
    EXPECT_FALSE(a == b);
    a.setCount(0);
    EXPECT_EQ(a.count(), 0);

    KtFloatArray f(2, 1.0f, 0.0f);
    EXPECT_TRUE(f == 1.0f);
    f[1] = std::nanf("");
    EXPECT_FALSE(f == 1.0f);
    EXPECT_FALSE(f == f);
    EXPECT_EQ((f / 2.0f)[0], 0.5f);
}

struct Huge {
    char bytes[1 << 30];
};
struct Enormous {
    char bytes[1ULL << 41];
};

TEST(KtArrayDeathTest, ExhaustedMemoryReportsCountAndSize) {
    EXPECT_DEATH(
        {
            KtArray<Huge> a;
            a.allocate(1 << 20);
        },
        "\nUnable to allocate memory!\nAttempted to allocate 1048576 elements, total size: "
        "1125899906842624\\.\n\n");
    EXPECT_DEATH(
        {
            // The value is never read: the growth fails first.
            // Reached through a volatile pointer, so that the compiler does not size the value
            // by the small buffer behind it.
            static char stand_in[64];
            static Enormous* volatile value = reinterpret_cast<Enormous*>(stand_in);
            KtDArray<Enormous> a;
            a.append(*value);
        },
        "Attempted to allocate 1 elements, total size: 2199023255552\\.");
}

// The report names the requested count and its size in bytes (count times element size).
TEST(KtArrayDeathTest, TheReportOfAFailedRequestGivesItsCountAndByteSize) {
    EXPECT_DEATH(KtArrayAllocationFailed(1000, 80),
                 "\nUnable to allocate memory!\nAttempted to allocate 1000 elements, total size: "
                 "80000\\.\n\n");
}

} // namespace
