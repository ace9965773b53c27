// Records allocated through KtSmallBlocks: objects of every small size come from the pool of
// their size and get their blocks back in turn, large ones are heap blocks, and values survive
// whichever class frees them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "toolkit/KtBlockPool.h"

namespace {

struct Record {
    int id = 0;
    double value = 0;
    Record(int i, double v) : id(i), value(v) {}
    virtual ~Record() = default;
    static void* operator new(size_t size) { return KtSmallBlocks::allocate(size); }
    static void operator delete(void* p, size_t size) { KtSmallBlocks::release(p, size); }
};

struct TaggedRecord : Record {
    char tag[40] = {};
    TaggedRecord(int i) : Record(i, i) { tag[39] = char(i); }
};

struct WideRecord : Record {
    char extra[200] = {};
    WideRecord(int i) : Record(i, -i) { extra[199] = char(i); }
};

TEST(KtSmallBlocks, RecordsOfEverySizeKeepTheirValuesAndBlocksAreReused) {
    static_assert(sizeof(WideRecord) > KtSmallBlocks::kLargest, "a heap-block record");
    std::vector<std::unique_ptr<Record>> records;
    for (int i = 0; i < 3000; ++i) {
        if (i % 3 == 0)
            records.emplace_back(new WideRecord(i));
        else if (i % 3 == 1)
            records.emplace_back(new TaggedRecord(i));
        else
            records.emplace_back(new Record(i, i * 0.5));
    }
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(i, records[i]->id);
        if (i % 3 == 0)
            EXPECT_EQ(char(i), static_cast<WideRecord*>(records[i].get())->extra[199]);
        else if (i % 3 == 1)
            EXPECT_EQ(char(i), static_cast<TaggedRecord*>(records[i].get())->tag[39]);
        else
            EXPECT_EQ(i * 0.5, records[i]->value);
    }
    records.clear(); // every record, of any class, freed through the base
#ifndef KT_BLOCK_POOL_PLAIN
    // The block freed last is the first one of its size handed out again on this thread, and
    // a record of another size does not take it.
    Record* a = new Record(1, 1);
    void* block = a;
    delete a;
    Record* other = new TaggedRecord(2);
    EXPECT_NE(block, static_cast<void*>(other));
    Record* b = new Record(3, 3);
    EXPECT_EQ(block, static_cast<void*>(b));
    delete b;
    delete other;
#endif
}

} // namespace
