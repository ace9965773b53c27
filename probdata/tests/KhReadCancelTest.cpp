// Tests of the cancel poll that the long data-file reads share.
#include "probdata/KhReadCancel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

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
