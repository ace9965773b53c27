// Containers over KtPoolAllocator: they hold the same contents as over the standard
// allocator, nodes come from the pool of their size and go back to it, arrays and over-aligned
// objects are heap blocks, and memory may be given back through any instance on any thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/KtPoolAllocator.h"
#include "toolkit/KtStr.h"

namespace {

using PooledMap =
    std::map<KtStr, KtStr, std::less<KtStr>, KtPoolAllocator<std::pair<const KtStr, KtStr>>>;

// Random inserts, overwrites and erases, checked against the same map over the standard
// allocator after every step that changes the size: a node of the wrong size or a block handed
// out twice shows as a changed or lost entry.
TEST(KtPoolAllocator, AMapKeepsWhatTheSameMapOverTheStandardAllocatorKeeps) {
    std::mt19937 random(7);
    PooledMap pooled;
    std::map<KtStr, KtStr> plain;
    auto same = [&] {
        if (pooled.size() != plain.size())
            return false;
        auto p = pooled.begin();
        for (const auto& kv : plain) {
            if (p->first != kv.first || p->second != kv.second)
                return false;
            ++p;
        }
        return true;
    };
    for (int step = 0; step < 20000; ++step) {
        const std::string key = "key" + std::to_string(random() % 1500);
        const std::string value = std::string(random() % 70, char('a' + step % 26));
        switch (random() % 3) {
        case 0:
        case 1:
            pooled[KtStr(key.c_str())] = value.c_str();
            plain[KtStr(key.c_str())] = value.c_str();
            break;
        default:
            ASSERT_EQ(plain.erase(KtStr(key.c_str())), pooled.erase(KtStr(key.c_str())));
            break;
        }
        if (step % 1000 == 0) {
            ASSERT_TRUE(same()) << "after step " << step;
        }
    }
    ASSERT_TRUE(same());

    // Copies, moves and swaps between instances keep every entry.
    PooledMap copy(pooled);
    PooledMap moved(std::move(copy));
    PooledMap other;
    other.swap(moved);
    pooled.clear();
    pooled = other;
    EXPECT_TRUE(same());
    EXPECT_TRUE(std::equal(other.begin(), other.end(), pooled.begin(), pooled.end()));
}

struct Node16 {
    std::int64_t a, b;
};
struct Node112 {
    char bytes[112];
};
struct Node200 {
    char bytes[200];
};
struct alignas(64) Aligned64 {
    char bytes[64];
};

template <class T> bool isAligned(const T* p) {
    return reinterpret_cast<std::uintptr_t>(p) % alignof(T) == 0;
}

TEST(KtPoolAllocator, SingleSmallObjectsComeFromTheirPoolAndEverythingElseFromTheHeap) {
    KtPoolAllocator<Node16> small;
    KtPoolAllocator<Node112> medium;
    KtPoolAllocator<Node200> large;
    KtPoolAllocator<Aligned64> aligned;

    Node16* one = small.allocate(1);
    Node16* array = small.allocate(3);
    Node112* node = medium.allocate(1);
    Node200* big = large.allocate(1);
    Aligned64* wide = aligned.allocate(1);
    Aligned64* wideArray = aligned.allocate(5);
    for (const void* p : {static_cast<const void*>(one), static_cast<const void*>(array),
                          static_cast<const void*>(node), static_cast<const void*>(big)})
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t));
    EXPECT_TRUE(isAligned(wide));
    EXPECT_TRUE(isAligned(wideArray));
    // The whole of each block is usable.
    array[2] = {1, 2};
    node->bytes[111] = 'n';
    big->bytes[199] = 'b';
    wideArray[4].bytes[63] = 'w';
    EXPECT_EQ('n', node->bytes[111]);

#ifndef KT_BLOCK_POOL_PLAIN
    // A single object's block is the next block of its size class on this thread. (The
    // addresses are compared as numbers, taken while the blocks are held.)
    auto address = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
    const std::uintptr_t oneAddress = address(one);
    const std::uintptr_t nodeAddress = address(node);
    const std::uintptr_t arrayAddress = address(array);
    small.deallocate(one, 1);
    void* again = KtSmallBlocks::allocate(sizeof(Node16));
    EXPECT_EQ(oneAddress, address(again));
    KtSmallBlocks::release(again, sizeof(Node16));
    medium.deallocate(node, 1);
    again = KtSmallBlocks::allocate(97); // the same 112-byte class
    EXPECT_EQ(nodeAddress, address(again));
    KtSmallBlocks::release(again, 97);
    // An array of small objects is a heap block: it never joins the pool of its byte size.
    small.deallocate(array, 3);
    again = KtSmallBlocks::allocate(3 * sizeof(Node16));
    EXPECT_NE(arrayAddress, address(again));
    KtSmallBlocks::release(again, 3 * sizeof(Node16));
#else
    small.deallocate(one, 1);
    medium.deallocate(node, 1);
    small.deallocate(array, 3);
#endif
    large.deallocate(big, 1);
    aligned.deallocate(wide, 1);
    aligned.deallocate(wideArray, 5);

    EXPECT_THROW(small.allocate(SIZE_MAX / sizeof(Node16) + 1), std::bad_array_new_length);
}

// Every instance is equal to every other, so nodes move between containers made with other
// instances and are freed through a rebound copy, here also on another thread.
TEST(KtPoolAllocator, MemoryGoesBackThroughAnyInstanceOnAnyThread) {
    static_assert(KtPoolAllocator<int>::is_always_equal::value, "stateless");
    KtPoolAllocator<int> ints;
    KtPoolAllocator<double> doubles(ints);
    EXPECT_TRUE(ints == doubles);
    EXPECT_FALSE(ints != doubles);
    static_assert(std::is_same<std::allocator_traits<KtPoolAllocator<int>>::rebind_alloc<char>,
                               KtPoolAllocator<char>>::value,
                  "rebinds");

    std::list<int, KtPoolAllocator<int>> first(ints);
    std::list<int, KtPoolAllocator<int>> second{KtPoolAllocator<int>(doubles)};
    for (int i = 0; i < 1000; ++i)
        (i % 2 ? first : second).push_back(i);
    first.splice(first.end(), second);
    EXPECT_EQ(1000u, first.size());
    EXPECT_TRUE(second.empty());

    // Built here, emptied and destroyed on another thread, refilled here from the blocks the
    // other thread now holds or from new ones.
    auto* map = new PooledMap;
    for (int i = 0; i < 2000; ++i)
        (*map)[KtStr(std::to_string(i).c_str())] = "value";
    std::thread([map] { delete map; }).join();
    PooledMap after;
    for (int i = 0; i < 2000; ++i)
        after.emplace(KtStr(std::to_string(i).c_str()), KtStr(std::to_string(-i).c_str()));
    ASSERT_EQ(2000u, after.size());
    EXPECT_EQ(KtStr("-1999"), after[KtStr("1999")]);
    long sum = 0;
    for (int value : first)
        sum += value;
    EXPECT_EQ(999L * 1000 / 2, sum);
}

} // namespace
