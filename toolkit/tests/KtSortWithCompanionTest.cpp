// Sorting an array of keys with a companion int array that follows every move: the sorted
// permutation of names that slider lookups bisect over.
#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tests fill a key array and a companion array, sort both with one KtSortWithCompanion call
// and turn the results into std::vector, which gtest can compare and print. Because the companion
// starts as 0, 1, 2 and so on, its entry at a position tells afterwards where the key now standing
// there came from. The last two arguments are the first and last index of the range, both
// inclusive; the argument before them picks ascending (0) or descending (1).
KtArray<KtStr> names(const std::vector<const char*>& texts) {
    KtArray<KtStr> out;
    out.resize(int(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i)
        out[int(i)] = texts[i];
    return out;
}

KtArray<int> identity(int n) {
    KtArray<int> out;
    out.resize(n);
    for (int i = 0; i < n; ++i)
        out[i] = i;
    return out;
}

std::vector<std::string> texts(const KtArray<KtStr>& a) {
    std::vector<std::string> out;
    for (int i = 0; i < a.count(); ++i)
        out.push_back(a[i].charsOrEmpty());
    return out;
}

std::vector<int> ints(const KtArray<int>& a) {
    return std::vector<int>(a.items(), a.items() + a.count());
}

} // namespace

TEST(KtSortWithCompanionTest, AscendingGivesThePermutationOfTheNames) {
    KtArray<KtStr> keys = names({"smile", "blink", "frown"});
    KtArray<int> order = identity(3);
    KtSortWithCompanion(keys, order, 0, 0, keys.count() - 1);
    EXPECT_EQ((std::vector<std::string>{"blink", "frown", "smile"}), texts(keys));
    // "blink" came from index 1, "frown" from 2 and "smile" from 0.
    EXPECT_EQ((std::vector<int>{1, 2, 0}), ints(order));
}

TEST(KtSortWithCompanionTest, DescendingUppercaseBeforeLowercaseByteOrder) {
    KtArray<KtStr> keys = names({"b", "B", "a", "A"});
    KtArray<int> order = identity(4);
    // Byte values decide: b is 98, a 97, B 66 and A 65.
    KtSortWithCompanion(keys, order, 1, 0, 3);
    EXPECT_EQ((std::vector<std::string>{"b", "a", "B", "A"}), texts(keys));
    EXPECT_EQ((std::vector<int>{0, 2, 1, 3}), ints(order));
}

TEST(KtSortWithCompanionTest, EqualKeysKeepTheirOrderAndOnlyTheRangeMoves) {
    KtArray<KtStr> keys = names({"z", "m", "a", "m", "a", "0"});
    KtArray<int> order = identity(6);
    // Indices 1 to 4 hold m, a, m, a. The two a's came from 2 and 4 and the m's from 1 and 3, so
    // an unstable sort could fail here.
    KtSortWithCompanion(keys, order, 0, 1, 4);
    EXPECT_EQ((std::vector<std::string>{"z", "a", "a", "m", "m", "0"}), texts(keys));
    EXPECT_EQ((std::vector<int>{0, 2, 4, 1, 3, 5}), ints(order));
}

TEST(KtSortWithCompanionTest, EmptyShortAndUnknownModesChangeNothing) {
    KtArray<KtStr> none;
    KtArray<int> noOrder;
    KtSortWithCompanion(none, noOrder, 0, 0, -1);
    EXPECT_EQ(0, none.count());

    KtArray<KtStr> keys = names({"c", "b", "a"});
    KtArray<int> order = identity(3);
    KtSortWithCompanion(keys, order, 2, 0, 2);
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a"}), texts(keys));
    // A range past either array is clipped to what both hold.
    KtArray<int> shortOrder = identity(2);
    // shortOrder holds two entries, so -3 to 10 becomes 0 to 1: c and b swap, and a stays third
    // although it is smallest.
    KtSortWithCompanion(keys, shortOrder, 0, -3, 10);
    EXPECT_EQ((std::vector<std::string>{"b", "c", "a"}), texts(keys));
    EXPECT_EQ((std::vector<int>{1, 0}), ints(shortOrder));
}
