// Tests of what the sectioned data-file readers share: the section count, the collected
// records and the cancel poll.
#include "probdata/KhReadSection.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

TEST(KhReadCount, ReadsTheCountOrSaysWhyNot) {
    struct Case {
        const char* input;
        bool ok;
        int count;
        const char* message; // empty when none
    };
    const Case cases[] = {
        {"  12    ; # of bodies\n", true, 12, ""},
        {"0\n", true, 0, ""},
        {"-3\n", false, -3, "Invalid number of bodies: -3."},
        {"x\n", false, 0, "Unable to read number of bodies."},
        {"", false, 0, "Unable to read number of bodies."},
    };
    for (const Case& c : cases) {
        std::istringstream is(c.input);
        int count = 0;
        EXPECT_EQ(KhReadCount(is, &count, "Unable to read number of bodies.",
                              "Invalid number of bodies: %d."),
                  c.ok)
            << c.input;
        if (c.ok) {
            EXPECT_EQ(count, c.count) << c.input;
        }
        std::vector<std::string> expected;
        if (*c.message)
            expected.push_back(c.message);
        EXPECT_EQ(takeMessages(), expected) << c.input;
    }
}

struct Record {
    int id;
};

// The array takes the records over and releases what it held before (the leak check of the
// test build catches an array that keeps or drops them).
TEST(KhCollected, TheArrayTakesTheRecordsOverAndReleasesItsOldOnes) {
    KtDArray<Record*> array;
    array.append(new Record{1});
    array.append(new Record{2});
    {
        KhCollected<Record> read;
        read.add(new Record{3});
        read.add(std::unique_ptr<Record>(new Record{4}));
        EXPECT_EQ(read.count(), 2);
        read.moveTo(array);
        EXPECT_EQ(read.count(), 0);
    }
    ASSERT_EQ(array.count(), 2);
    EXPECT_EQ(array[0]->id, 3);
    EXPECT_EQ(array[1]->id, 4);
    array.deleteAll();
    // Records never taken over go with the collection.
    KhCollected<Record> abandoned;
    abandoned.add(new Record{5});
}

// The record counts at which the cancel check is asked, of the first 20.
std::vector<long> polledCounts(KhCancelCadence cadence) {
    CountingCancelHook hook;
    std::vector<long> polled;
    for (long stored = 1; stored <= 20; ++stored) {
        int before = hook.calls();
        EXPECT_FALSE(KhPollCancel(stored, nullptr, cadence));
        if (hook.calls() != before)
            polled.push_back(stored);
    }
    return polled;
}

TEST(KhPollCancel, AsksAtTheCadenceOfEachReader) {
    EXPECT_EQ(polledCounts(KhRecordCancelCadence), (std::vector<long>{4, 7, 10, 13, 16, 19}));
    EXPECT_EQ(polledCounts({6, 5}), (std::vector<long>{6, 11, 16}));
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

TEST(KhPollCancel, ACancelLeavesTheWarningAboveTheError) {
    CountingCancelHook hook(1);
    KtMessageList list;
    EXPECT_TRUE(KhPollCancel(4, &list));
    EXPECT_EQ(takeMessages(list), std::vector<std::string>{"Read aborted."});
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"Canceled."});
    EXPECT_FALSE(KhPollCancel(5));
}

} // namespace
