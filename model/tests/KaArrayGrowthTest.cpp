// Growing appends to KtDArray: values and order kept whatever sized the storage before, and an
// element of the array itself appended correctly when the storage has to move.
#include "model/KaArrayGrowth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// How the array got its first elements before the growing appends start.
enum class Start { Resized, Copied, Grown, GrownThenDropped, AppendedPlainly };

struct StartCase {
    const char* name;
    Start start;
    int count;
};

KtDArray<int> startArray(const StartCase& c) {
    KtDArray<int> a;
    switch (c.start) {
    case Start::Resized:
        a.resize(c.count, 0);
        for (int i = 0; i < c.count; ++i)
            a[i] = i;
        break;
    case Start::Copied: {
        KtDArray<int> source;
        for (int i = 0; i < c.count; ++i)
            source.append(i);
        a = source;
        break;
    }
    case Start::Grown:
        for (int i = 0; i < c.count; ++i)
            KaAppendGrowing(a, i);
        break;
    case Start::GrownThenDropped:
        for (int i = 0; i < c.count + 5; ++i)
            KaAppendGrowing(a, i);
        for (int i = 0; i < 5; ++i)
            KaArrayGrowth<int>::dropLast(a);
        break;
    case Start::AppendedPlainly:
        for (int i = 0; i < c.count; ++i)
            a.append(i);
        break;
    }
    return a;
}

class KaArrayGrowthStartTest : public ::testing::TestWithParam<StartCase> {};

// Any overrun of the storage by an append that wrongly trusts its room shows under the address
// sanitizer; the contents check catches a lost or moved value.
TEST_P(KaArrayGrowthStartTest, appendsKeepEveryValueInOrderAcrossStorageSizes) {
    KtDArray<int> a = startArray(GetParam());
    const int start = GetParam().count;
    ASSERT_EQ(a.count(), start);
    const int total = start + 3000;
    for (int i = start; i < total; ++i) {
        // Growing and plain appends share the array, as the readers and editors do.
        if (i % 7 == 3)
            a.append(i);
        else
            KaAppendGrowing(a, i);
    }
    ASSERT_EQ(a.count(), total);
    for (int i = 0; i < total; ++i)
        ASSERT_EQ(a[i], i) << "at " << i;
}

TEST_P(KaArrayGrowthStartTest, appendsTheArraysOwnElementAtEveryCount) {
    KtDArray<int> a = startArray(GetParam());
    if (a.count() == 0)
        KaAppendGrowing(a, 0);
    std::vector<int> expected(a.items(), a.items() + a.count());
    for (int k = 0; k < 300; ++k) {
        // The first and the last element: the last one sits at the edge of the storage when it
        // is full.
        const int& value = (k % 2) ? a[a.count() - 1] : a[0];
        expected.push_back(value);
        KaAppendGrowing(a, value);
    }
    ASSERT_EQ(a.count(), int(expected.size()));
    for (int i = 0; i < a.count(); ++i)
        ASSERT_EQ(a[i], expected[std::size_t(i)]) << "at " << i;
}

// Ranges of every length up to past a doubling, from outside the array and from the array's
// own elements (which move when the storage grows).
TEST_P(KaArrayGrowthStartTest, rangeAppendsKeepEveryValueInOrder) {
    KtDArray<int> a = startArray(GetParam());
    std::vector<int> expected(a.items(), a.items() + a.count());
    int next = 100000;
    for (int n = 0; n <= 40; ++n) {
        std::vector<int> range;
        for (int i = 0; i < n; ++i)
            range.push_back(next++);
        KaAppendRangeGrowing(a, range.data(), n);
        expected.insert(expected.end(), range.begin(), range.end());
        // The array's own tail: the last min(n, count) elements appended again.
        const int own = std::min(n, a.count());
        std::vector<int> tail(expected.end() - own, expected.end());
        KaAppendRangeGrowing(a, a.items() + a.count() - own, own);
        expected.insert(expected.end(), tail.begin(), tail.end());
        ASSERT_EQ(a.count(), int(expected.size())) << "after ranges of " << n;
    }
    for (int i = 0; i < a.count(); ++i)
        ASSERT_EQ(a[i], expected[std::size_t(i)]) << "at " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Starts, KaArrayGrowthStartTest,
    ::testing::Values(StartCase{"empty", Start::Resized, 0},
                      StartCase{"resized_to_16", Start::Resized, 16},
                      StartCase{"resized_to_17", Start::Resized, 17},
                      StartCase{"resized_to_33", Start::Resized, 33},
                      StartCase{"copied_41", Start::Copied, 41},
                      StartCase{"grown_to_32", Start::Grown, 32},
                      StartCase{"grown_to_100", Start::Grown, 100},
                      StartCase{"grown_then_dropped_to_30", Start::GrownThenDropped, 30},
                      StartCase{"appended_plainly_70", Start::AppendedPlainly, 70}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

} // namespace
