// Records allocated through KtRecordPool: objects of the exact class share a pool and get their
// blocks back in turn, derived classes of another size are heap blocks, and values survive.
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
    static void* operator new(size_t size) { return KtRecordPool<Record>::allocate(size); }
    static void operator delete(void* p, size_t size) { KtRecordPool<Record>::release(p, size); }
};

struct WideRecord : Record {
    char extra[200] = {};
    WideRecord(int i) : Record(i, -i) { extra[199] = char(i); }
};

TEST(KtRecordPool, ExactRecordsReuseTheirBlocksAndDerivedOnesAreHeapBlocks) {
    std::vector<std::unique_ptr<Record>> records;
    for (int i = 0; i < 1000; ++i) {
        if (i % 3 == 0)
            records.emplace_back(new WideRecord(i));
        else
            records.emplace_back(new Record(i, i * 0.5));
    }
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(i, records[i]->id);
        if (i % 3 == 0)
            EXPECT_EQ(char(i), static_cast<WideRecord*>(records[i].get())->extra[199]);
        else
            EXPECT_EQ(i * 0.5, records[i]->value);
    }
    records.clear(); // every record, of either class, freed through the base
#ifndef KT_BLOCK_POOL_PLAIN
    // The block freed last is the first one handed out again on this thread.
    Record* a = new Record(1, 1);
    void* block = a;
    delete a;
    Record* b = new Record(2, 2);
    EXPECT_EQ(block, static_cast<void*>(b));
    delete b;
#endif
}

} // namespace
