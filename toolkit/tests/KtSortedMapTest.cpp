// KtSortedMap against std::map: the same entries after any mix of lookups, inserts, erases and
// appended batches in any order, equivalent keys that differ kept as std::map keeps them, and
// appended batches that cost about n log n entry moves whatever their order.
#include "toolkit/KtSortedMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "toolkit/KtStr.h"

namespace {

// Orders strings without regard to case, so that distinct keys ("key7", "KEY7") can be
// equivalent: which of them a map keeps shows.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) {
                                                return std::tolower(static_cast<unsigned char>(x)) <
                                                       std::tolower(static_cast<unsigned char>(y));
                                            });
    }
};

template <class Flat, class Reference>
::testing::AssertionResult same(const Flat& flat, const Reference& ref) {
    if (flat.size() != ref.size())
        return ::testing::AssertionFailure()
               << "size " << flat.size() << " instead of " << ref.size();
    auto f = flat.begin();
    for (const auto& kv : ref) {
        if (!(f->first == kv.first) || !(f->second == kv.second))
            return ::testing::AssertionFailure()
                   << "differs at entry " << (f - flat.begin()) << " of " << ref.size();
        ++f;
    }
    return ::testing::AssertionSuccess();
}

// Random operations on both maps, compared after every batch and often between; `makeKey(n)` gives
// one of a small set of keys for a number, so that keys repeat.
template <class Flat, class Reference, class MakeKey, class MakeValue>
void runRandomOperations(unsigned seed, MakeKey makeKey, MakeValue makeValue) {
    std::mt19937 random(seed);
    Flat flat;
    Reference ref;
    for (int step = 0; step < 6000; ++step) {
        const auto key = makeKey(random());
        const auto value = makeValue(step);
        const unsigned op = unsigned(random() % 9);
        switch (op) {
        case 0:
        case 1:
            flat[key] = value;
            ref[key] = value;
            break;
        case 2: {
            const auto f = flat.insert({key, value});
            const auto r = ref.insert({key, value});
            ASSERT_EQ(r.second, f.second) << "step " << step;
            ASSERT_TRUE(f.first->first == r.first->first) << "step " << step;
            break;
        }
        case 3:
            ASSERT_EQ(ref.insert_or_assign(key, value).second,
                      flat.insert_or_assign(key, value).second)
                << "step " << step;
            break;
        case 4:
            ASSERT_EQ(ref.erase(key), flat.erase(key)) << "step " << step;
            break;
        case 5: {
            // Erasing through an iterator gives the entry after it.
            auto f = flat.find(key);
            auto r = ref.find(key);
            ASSERT_EQ(r == ref.end(), f == flat.end()) << "step " << step;
            if (r != ref.end()) {
                r = ref.erase(r);
                f = flat.erase(f);
                ASSERT_EQ(r == ref.end(), f == flat.end()) << "step " << step;
                if (r != ref.end()) {
                    ASSERT_TRUE(f->first == r->first) << "step " << step;
                }
            }
            break;
        }
        case 6: {
            ASSERT_EQ(ref.count(key), flat.count(key)) << "step " << step;
            const auto r = ref.lower_bound(key);
            const auto f = flat.lower_bound(key);
            ASSERT_EQ(r == ref.end(), f == flat.end()) << "step " << step;
            if (r != ref.end()) {
                ASSERT_TRUE(f->first == r->first && f->second == r->second) << "step " << step;
            }
            break;
        }
        default: {
            // A batch in random order, keys repeating within it and with the map's keys; the
            // reference takes it one by one.
            // Half of the batches come as a few ascending runs, as numbered keys do.
            const int count = int(random() % 200);
            std::vector<decltype(makeKey(0))> keys;
            for (int i = 0; i < count; ++i)
                keys.push_back(makeKey(random()));
            if (random() % 2) {
                const int runs = 1 + int(random() % 5);
                const typename Flat::key_compare less;
                for (int r = 0; r < runs; ++r)
                    std::stable_sort(keys.begin() + r * count / runs,
                                     keys.begin() + (r + 1) * count / runs, less);
            }
            typename Flat::Appender appender(flat);
            for (int i = 0; i < count; ++i) {
                const auto batchValue = makeValue(step * 1000 + i);
                appender.append(keys[size_t(i)], batchValue);
                ref.insert_or_assign(keys[size_t(i)], batchValue);
            }
            if (random() % 2)
                appender.finish(); // else the destructor finishes
            break;
        }
        }
        if (step % 16 == 0 || op >= 7) {
            ASSERT_TRUE(same(flat, ref)) << "after step " << step;
        }
    }
    ASSERT_TRUE(same(flat, ref));

    // Copies and moves keep every entry; equality sees a changed value.
    Flat copy(flat);
    EXPECT_TRUE(copy == flat);
    Flat moved(std::move(copy));
    EXPECT_TRUE(same(moved, ref));
    Flat assigned;
    assigned = moved;
    EXPECT_TRUE(assigned == flat);
    if (!assigned.empty()) {
        assigned.begin()->second = makeValue(-1);
        EXPECT_TRUE(assigned != flat);
    }
    flat.clear();
    EXPECT_TRUE(flat.empty());
    EXPECT_TRUE(flat.begin() == flat.end());
}

TEST(KtSortedMap, StrKeysBehaveAsInAStdMapUnderRandomOperations) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        runRandomOperations<KtSortedMap<KtStr, KtStr>, std::map<KtStr, KtStr>>(
            seed,
            [](unsigned n) {
                // Prefixes of one another and keys of all lengths: strcmp order matters.
                const std::string key = std::string(1 + n % 4, 'k') + std::to_string(n % 400);
                return KtStr(key.c_str());
            },
            [](int n) { return KtStr(("v" + std::to_string(n)).c_str()); });
    }
}

// With equivalent keys that differ, the key a map holds is the one it was given first.
TEST(KtSortedMap, EquivalentKeysAreKeptAsAStdMapKeepsThem) {
    for (unsigned seed : {4u, 5u}) {
        SCOPED_TRACE(seed);
        runRandomOperations<KtSortedMap<std::string, int, NoCaseLess>,
                            std::map<std::string, int, NoCaseLess>>(
            seed,
            [](unsigned n) {
                std::string key = "key" + std::to_string(n % 300);
                if ((n >> 12) % 2)
                    std::transform(key.begin(), key.end(), key.begin(),
                                   [](char c) { return char(std::toupper(c)); });
                return key;
            },
            [](int n) { return n; });
    }
}

// A key or value that counts how often entries are made, moved or copied.
struct Counted {
    static long operations;
    int number = 0;

    Counted() = default;
    explicit Counted(int n) : number(n) {}
    Counted(const Counted& other) : number(other.number) { ++operations; }
    Counted(Counted&& other) noexcept : number(other.number) { ++operations; }
    Counted& operator=(const Counted& other) {
        number = other.number;
        ++operations;
        return *this;
    }
    Counted& operator=(Counted&& other) noexcept {
        number = other.number;
        ++operations;
        return *this;
    }
    bool operator<(const Counted& other) const { return number < other.number; }
    bool operator==(const Counted& other) const { return number == other.number; }
};
long Counted::operations = 0;

// Appending a large batch in any order, into an empty map or one that holds keys among the
// batch's, moves each entry about log n times: a batch put in place entry by entry would move
// about n/4 entries per entry.
TEST(KtSortedMap, AppendingInAnyOrderMovesEntriesAboutLogNTimes) {
    const int n = 20000;
    std::vector<int> ascending(n), reversed(n), shuffled(n), repeated(n), organPipe(n), runs(n);
    for (int i = 0; i < n; ++i) {
        runs[i] = 2 * (i % (n / 5)) + i % 2; // five ascending runs, keys repeating among them
        ascending[i] = 2 * i;
        reversed[i] = 2 * (n - i);
        repeated[i] = 2 * (i % 37);
        organPipe[i] = 2 * (i < n / 2 ? i : n - i);
    }
    shuffled = ascending;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(9));
    const struct {
        const char* name;
        const std::vector<int>& keys;
    } orders[] = {{"ascending", ascending}, {"reversed", reversed},    {"shuffled", shuffled},
                  {"repeated", repeated},   {"organ pipe", organPipe}, {"five runs", runs}};
    const double bound = 3.0 * n * std::log2(double(n)) + 20.0 * n;
    for (const auto& order : orders) {
        for (bool holdsKeys : {false, true}) {
            SCOPED_TRACE(std::string(order.name) + (holdsKeys ? ", into held keys" : ""));
            KtSortedMap<Counted, Counted> map;
            std::map<int, int> expected;
            if (holdsKeys) {
                // Odd keys among the batch's even ones, and some equal to them.
                KtSortedMap<Counted, Counted>::Appender held(map);
                for (int k = -1; k < 2 * n + 3; k += 97) {
                    held.append(Counted(k), Counted(-k));
                    held.append(Counted(k + 1), Counted(-k));
                    expected[k] = -k;
                    expected[k + 1] = -k;
                }
            }
            Counted::operations = 0;
            {
                KtSortedMap<Counted, Counted>::Appender appender(map);
                for (int i = 0; i < n; ++i) {
                    appender.append(Counted(order.keys[size_t(i)]), Counted(i));
                    expected[order.keys[size_t(i)]] = i;
                }
            }
            EXPECT_LT(double(Counted::operations), bound);
            ASSERT_EQ(expected.size(), map.size());
            auto m = map.begin();
            for (const auto& kv : expected) {
                ASSERT_EQ(kv.first, m->first.number);
                ASSERT_EQ(kv.second, m->second.number) << "key " << kv.first;
                ++m;
            }
        }
    }
}

} // namespace
