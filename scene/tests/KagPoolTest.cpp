// The pool of the scene's small objects: blocks of every size keep what is written into them
// apart, freed blocks are taken again (also when another thread freed them), a slab whose blocks
// are all free hands them out again in address order, a scene model built and deleted over and
// over keeps the pool's memory where the first builds left it, a block given back with a wrong
// size stops the program, and under AddressSanitizer a read of a freed block is caught.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ModelTestSupport.h"
#include "model/KaModelData.h"
#include "scene/KagModel.h"
#include "scene/KagPolygon.h"
#include "scene/KagPool.h"
#include "scene/KagVertex.h"
#include "scene/KagWorkThreads.h"

namespace {

// A block filled with a byte pattern of its own, checked later.
struct Filled {
    unsigned char* block;
    size_t size;
    unsigned char seed;
};

void fill(const Filled& f) {
    for (size_t i = 0; i < f.size; ++i)
        f.block[i] = static_cast<unsigned char>(f.seed + i * 7);
}

bool intact(const Filled& f) {
    for (size_t i = 0; i < f.size; ++i)
        if (f.block[i] != static_cast<unsigned char>(f.seed + i * 7))
            return false;
    return true;
}

struct SizeCase {
    const char* name;
    size_t size;
};

class KagPoolSizes : public testing::TestWithParam<SizeCase> {};

// Thousands of blocks of one size, mixed with blocks of its neighbouring sizes: each is aligned,
// at least as large as asked, and none overlaps another (every pattern survives the writes of
// all the others); freeing and taking them again keeps the pool's memory as it was.
TEST_P(KagPoolSizes, BlocksAreAlignedApartAndTakenAgainAfterTheirFree) {
    const size_t size = GetParam().size;
    EXPECT_GE(KagPool::blockSize(size), size);
    const size_t sizes[3] = {size, size + 1, size > 1 ? size - 1 : 2};
    for (int round = 0; round < 2; ++round) {
        std::vector<Filled> blocks;
        for (int i = 0; i < 6000; ++i) {
            const size_t s = sizes[i % 3];
            blocks.push_back({static_cast<unsigned char*>(KagPool::allocate(s)), s,
                              static_cast<unsigned char>(i)});
            ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(blocks.back().block) % KagPool::kAlignment);
            fill(blocks.back());
        }
        int broken = 0;
        for (const Filled& f : blocks)
            broken += intact(f) ? 0 : 1;
        EXPECT_EQ(0, broken) << "round " << round;
        const size_t held = KagPool::heldBytes();
        // Every other block freed, then as many taken again: from the freed ones.
        for (size_t i = 0; i < blocks.size(); i += 2)
            KagPool::release(blocks[i].block, blocks[i].size);
        for (size_t i = 0; i < blocks.size(); i += 2) {
            blocks[i].block = static_cast<unsigned char*>(KagPool::allocate(blocks[i].size));
            fill(blocks[i]);
        }
        if (size + 1 <= KagPool::kLargest) {
            EXPECT_EQ(held, KagPool::heldBytes()) << "the freed blocks were not taken again";
        }
        for (const Filled& f : blocks) {
            EXPECT_TRUE(intact(f));
            KagPool::release(f.block, f.size);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    , KagPoolSizes,
    testing::Values(SizeCase{"OneByte", 1}, SizeCase{"OnePointer", 8}, SizeCase{"NineBytes", 9},
                    SizeCase{"FlexEffect", sizeof(KagVertexFlexEffect)},
                    SizeCase{"Vertex", sizeof(KagVertex)},
                    SizeCase{"TexturedPolygon", sizeof(KagTexturedPolygon)},
                    SizeCase{"Largest", KagPool::kLargest},
                    SizeCase{"AboveTheLargest", KagPool::kLargest + 1},
                    SizeCase{"Kilobyte", 1024}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// Blocks made on one thread and freed on another are taken again by a third: the pool's memory
// does not grow with the rounds, and the blocks come back in the order of their addresses
// however they were freed, as fresh memory would (so that a rebuilt model lies in memory in
// the order it is made).
TEST(KagPool, BlocksFreedOnAnotherThreadAreTakenAgainInAddressOrder) {
#ifdef KAG_POOL_PLAIN_OBJECTS
    const int rounds = 3;
#else
    const int rounds = 20;
#endif
    const size_t size = 72;
    const int count = 20000;
    std::vector<void*> blocks(count);
    size_t heldAfterFirst = 0;
    std::mt19937 shuffle(7);
    for (int round = 0; round < rounds; ++round) {
        std::thread maker([&] {
            for (void*& b : blocks) {
                b = KagPool::allocate(size);
                std::memset(b, round, size);
            }
        });
        maker.join();
        if (round > 0) {
            // Descents in the order of making: one per slab at most, not one per block.
            int descents = 0;
            for (int i = 1; i < count; ++i)
                descents += blocks[size_t(i)] < blocks[size_t(i) - 1] ? 1 : 0;
            EXPECT_LT(descents, count / 100) << "round " << round;
        }
        std::shuffle(blocks.begin(), blocks.end(), shuffle);
        std::thread freer([&] {
            for (void* b : blocks)
                KagPool::release(b, size);
        });
        freer.join();
        if (round == 0)
            heldAfterFirst = KagPool::heldBytes();
        EXPECT_EQ(heldAfterFirst, KagPool::heldBytes()) << "round " << round;
    }
}

// Four threads make blocks while each frees the blocks its neighbour made in the round before:
// every block keeps its pattern until its free, and the pool's memory stays within what the
// first rounds took.
TEST(KagPool, ThreadsFreeingEachOthersBlocksAtOnceKeepEveryBlockApart) {
    const int threads = 4, perThread = 5000, rounds = 8;
    std::vector<std::vector<Filled>> previous(threads), current(threads);
    std::atomic<int> broken{0};
    size_t heldAfterTwo = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                std::vector<Filled>& theirs = previous[size_t((t + 1) % threads)];
                std::vector<Filled>& mine = current[size_t(t)];
                for (int i = 0; i < perThread; ++i) {
                    const size_t s = 24 + size_t((i * 8 + t * 40) % 200);
                    mine.push_back({static_cast<unsigned char*>(KagPool::allocate(s)), s,
                                    static_cast<unsigned char>(i + t + round)});
                    fill(mine.back());
                    if (size_t(i) < theirs.size()) {
                        broken += intact(theirs[size_t(i)]) ? 0 : 1;
                        KagPool::release(theirs[size_t(i)].block, theirs[size_t(i)].size);
                    }
                }
                theirs.clear();
            });
        for (std::thread& w : workers)
            w.join();
        for (int t = 0; t < threads; ++t)
            for (const Filled& f : current[size_t(t)])
                broken += intact(f) ? 0 : 1;
        previous.swap(current);
        if (round == 1)
            heldAfterTwo = KagPool::heldBytes();
    }
    EXPECT_EQ(0, broken.load());
    EXPECT_LE(KagPool::heldBytes(), heldAfterTwo + heldAfterTwo / 2);
    for (auto& list : previous)
        for (const Filled& f : list)
            KagPool::release(f.block, f.size);
}

// A model of twelve bodies of 2,400 quads each, so that the build shares its bodies among
// threads.
std::string modelOfManyQuads() {
    const int bodies = 12, rows = 50, columns = 50;
    std::string text = scenetest::materialRecord("skin");
    auto at = [&](int r, int c) { return std::to_string(r * columns + c + 1); };
    for (int b = 0; b < bodies; ++b) {
        const std::string name = "part" + std::to_string(b);
        text += scenetest::bodyRecord(name, b == 0 ? "GLOBAL" : "part" + std::to_string(b - 1),
                                      0, "0 0 5");
        text += "VERTICES {\n  NAME: " + name + "_vertices\n  COORDINATES {\n";
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const double a = 2 * M_PI * c / columns;
                text += "    " + std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) +
                        " " + std::to_string(0.1 * r) + "\n";
            }
        text += "  }\n  EFFECTS {\n    FLEX {\n      BODY: part" +
                std::to_string(b == 0 ? 1 : b - 1) + "\n      WEIGHTS {\n";
        for (int v = 1; v <= rows * columns; v += 5)
            text += "        0.25 " + std::to_string(v) + "\n";
        text += "      }\n    }\n  }\n}\n";
        text += "GEOMETRY {\n  BODY: " + name + "\n  VERTICES: " + name +
                "_vertices\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    POLYGONS {\n";
        for (int r = 0; r + 1 < rows; ++r)
            for (int c = 0; c < columns; ++c)
                text += "      " + at(r, c) + " " + at(r, (c + 1) % columns) + " " +
                        at(r + 1, (c + 1) % columns) + " " + at(r + 1, c) + "\n";
        text += "    }\n  }\n}\n";
    }
    return text;
}

// A scene model built and deleted a hundred times, as opening one problem after another does:
// its vertices, effects and elements come from the pool, and the pool holds no more after the
// hundredth build than after the second. (Under AddressSanitizer, where the scene's objects are
// plain heap blocks, a few builds check that every object is freed once.)
TEST(KagPool, AModelBuiltAndDeletedAHundredTimesKeepsThePoolsMemory) {
#ifdef KAG_POOL_PLAIN_OBJECTS
    const int builds = 3;
#else
    const int builds = 100;
#endif
    KaModelData data;
    scenetest::readData(data, modelOfManyQuads());
    size_t heldAfterTwo = 0;
    for (int build = 0; build < builds; ++build) {
        [[maybe_unused]] const size_t before = KagPool::heldBytes();
        {
            KagModel m;
            m.build(data);
            ASSERT_EQ(2450, m.body(1)->elementCount);
#ifndef KAG_POOL_PLAIN_OBJECTS
            if (build == 0) {
                EXPECT_GT(KagPool::heldBytes(), before + 12 * 2450 * sizeof(KagPolygon) / 2)
                    << "the elements and vertices are not the pool's";
            }
#endif
        }
        if (build == 1)
            heldAfterTwo = KagPool::heldBytes();
    }
    EXPECT_LE(KagPool::heldBytes(), heldAfterTwo + heldAfterTwo / 10);
}

// A block given back with the size of another class (a pooled object deleted through a base
// without a virtual destructor) stops the program before it corrupts another class's lists.
TEST(KagPoolDeathTest, ABlockReleasedWithTheSizeOfAnotherClassAborts) {
    EXPECT_DEATH(
        {
            void* block = KagPool::allocate(40);
            KagPool::release(block, 200);
        },
        "released with a size of another class");
}

#ifdef KAG_POOL_PLAIN_OBJECTS
// Under AddressSanitizer a freed block read is reported: a block of the pool itself (kept
// poisoned while free) and a deleted scene vertex (a plain heap block there).
TEST(KagPoolDeathTest, AReadOfAFreedBlockIsCaught) {
    EXPECT_DEATH(
        {
            auto* block = static_cast<volatile unsigned char*>(KagPool::allocate(40));
            block[16] = 1;
            KagPool::release(const_cast<unsigned char*>(block), 40);
            std::printf("%d\n", int(block[16]));
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            auto* vertex = new KagVertex();
            vertex->x = 1.0f;
            delete vertex;
            std::printf("%f\n", double(static_cast<volatile float&>(vertex->x)));
        },
        "heap-use-after-free");
}
#endif

} // namespace
