// The proximity search finds exactly the pairs a comparison of every pair finds, each once, also
// for points on cell faces, edges and corners and for coordinates that are not numbers.
#include "math/KtSortedBoxNearest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace {

typedef std::set<std::pair<int, int>> Pairs;

Pairs bruteForce(const KtDArray<KtPoint>& p, float t) {
    Pairs out;
    for (int a = 0; a < p.count(); ++a)
        for (int b = a + 1; b < p.count(); ++b) {
            const float dx = p[a].x - p[b].x, dy = p[a].y - p[b].y, dz = p[a].z - p[b].z;
            if (dx * dx + dy * dy + dz * dz <= t * t)
                out.insert({a, b});
        }
    return out;
}

Pairs searched(const KtDArray<KtPoint>& p, float t) {
    Pairs out;
    KtSortedBoxNearestFunc<KtDArray<KtPoint>> search(p, t);
    search.forEachPair([&](int a, int b) {
        EXPECT_NE(a, b);
        const bool fresh = out.insert({std::min(a, b), std::max(a, b)}).second;
        EXPECT_TRUE(fresh) << "pair " << a << ", " << b << " reported twice";
    });
    return out;
}

TEST(KtSortedBoxNearestTest, RandomCloudsMatchTheFullComparison) {
    const float t = 0.01f;
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        KtDArray<KtPoint> p;
        // Points on the grid of cell corners, on cell faces and anywhere in a small box, so
        // that many pairs fall into neighbouring cells in one, two or three axes.
        std::uniform_int_distribution<int> grid(-4, 4);
        std::uniform_real_distribution<float> anywhere(-0.04f, 0.04f);
        for (int i = 0; i < 300; ++i) {
            KtPoint q(anywhere(random), anywhere(random), anywhere(random));
            switch (i % 3) {
            case 0:
                q = KtPoint(grid(random) * t, grid(random) * t, grid(random) * t);
                break;
            case 1:
                q.x = grid(random) * t;
                break;
            default:
                break;
            }
            p.append(q);
        }
        p.append(p[5]); // an exact duplicate
        EXPECT_EQ(bruteForce(p, t), searched(p, t)) << "round " << round;
    }
}

TEST(KtSortedBoxNearestTest, EdgeCases) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    KtDArray<KtPoint> none;
    EXPECT_TRUE(searched(none, 0.01f).empty());
    KtDArray<KtPoint> p;
    p.append(KtPoint(0, 0, 0));
    p.append(KtPoint(0.0099f, 0.0099f, 0)); // further than 0.01, in a neighbouring cell
    p.append(KtPoint(0.005f, 0.005f, 0.005f));
    p.append(KtPoint(nan, 0, 0));
    p.append(KtPoint(1e30f, -1e30f, 0));
    p.append(KtPoint(1e30f, -1e30f, 0));
    EXPECT_EQ(bruteForce(p, 0.01f), searched(p, 0.01f));
    EXPECT_EQ((Pairs{{0, 2}, {1, 2}, {4, 5}}), searched(p, 0.01f));
}

// The entries come sorted by cell, and within a cell by position, however the cells spread:
// over a few cells, over so many that a cell's number and a position need most of 64 bits,
// over more than 64 bits allow, with points that are not numbers among them.
TEST(KtSortedBoxNearestTest, EntriesAreInCellOrderThenInPositionOrder) {
    const float t = 0.01f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float spread;
        bool notNumbers;
    };
    const Case cases[] = {{"a few cells", 0.05f, false},
                          {"cells spread widely", 200.0f, false},
                          {"cells and positions past 64 bits", 2000.0f, false},
                          {"more cells than 64 bits number", 1e30f, false},
                          {"points that are not numbers", 0.05f, true}};
    std::mt19937 random(3);
    for (const Case& c : cases) {
        std::uniform_real_distribution<float> anywhere(-c.spread, c.spread);
        std::uniform_int_distribution<int> some(0, 9);
        KtDArray<KtPoint> p;
        for (int i = 0; i < 5000; ++i) {
            KtPoint q(anywhere(random), anywhere(random), anywhere(random));
            if (i % 10 == 1)
                q.z = 0.004f; // many points of a cell, to order by position
            if (c.notNumbers && some(random) == 0)
                (i % 2 ? q.x : q.y) = nan;
            p.append(q);
            if (i % 7 == 0)
                p.append(q); // an exact duplicate, one position later
        }
        const KtSortedBoxNearestFunc<KtDArray<KtPoint>> search(p, t);
        const auto& entries = search.entries();
        ASSERT_EQ(p.count(), entries.count()) << c.name;
        std::vector<bool> seen(size_t(p.count()));
        for (int e = 0; e < entries.count(); ++e) {
            const auto& entry = entries[e];
            ASSERT_TRUE(entry.index >= 0 && entry.index < p.count()) << c.name;
            EXPECT_FALSE(seen[size_t(entry.index)]) << c.name << ": position " << entry.index;
            seen[size_t(entry.index)] = true;
            const KtPoint& q = p[entry.index];
            if (c.spread < 1e4f && !std::isnan(q.x) && !std::isnan(q.y)) {
                EXPECT_EQ(int(std::floor(double(q.x) / t)), entry.box.i) << c.name;
                EXPECT_EQ(int(std::floor(double(q.y) / t)), entry.box.j) << c.name;
                EXPECT_EQ(int(std::floor(double(q.z) / t)), entry.box.k) << c.name;
            }
            if (e == 0)
                continue;
            const auto& before = entries[e - 1];
            const auto cellOf = [](const auto& x) {
                return std::make_tuple(x.box.i, x.box.j, x.box.k);
            };
            EXPECT_TRUE(cellOf(before) < cellOf(entry) ||
                        (cellOf(before) == cellOf(entry) && before.index < entry.index))
                << c.name << ": entry " << e;
        }
    }
}

} // namespace
