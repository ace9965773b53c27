// Tests of the cancel poll of long reads: when the check is asked and what a cancel leaves.
#include "toolkit/KtCancelPoll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

// The record counts at which the cancel check is asked, of the first 20.
std::vector<long> polledCounts(bool (*poll)(long, KtCancelCadence), KtCancelCadence cadence) {
    CountingCancelHook hook;
    std::vector<long> polled;
    for (long stored = 1; stored <= 20; ++stored) {
        // The call counter is compared around this one poll, so a count enters the result exactly
        // when that poll asked the check.
        int before = hook.calls();
        EXPECT_FALSE(poll(stored, cadence));
        if (hook.calls() != before)
            polled.push_back(stored);
    }
    return polled;
}

// Passes a null list so that both polls share one two-argument signature and can run through the
// same function pointer.
bool pollWithWarning(long stored, KtCancelCadence cadence) {
    return KtPollCancel(stored, nullptr, cadence);
}

TEST(KtPollCancel, AsksAtTheCadenceOfEachReader) {
    for (auto poll : {pollWithWarning, KtPollCancelQuietly}) {
        EXPECT_EQ(polledCounts(poll, KtRecordCancelCadence),
                  (std::vector<long>{4, 7, 10, 13, 16, 19}));
        // The first number is the first count asked and the second the step: {6, 5} gives 6, 11
        // and 16, and the next, 21, lies past the loop's end at 20.
        EXPECT_EQ(polledCounts(poll, {6, 5}), (std::vector<long>{6, 11, 16}));
        EXPECT_EQ(polledCounts(poll, KtEveryNthRecord(7)), (std::vector<long>{7, 14}));
    }
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

TEST(KtPollCancel, ACancelLeavesTheWarningAboveTheError) {
    CountingCancelHook hook(1);
    KtMessageList list;
    EXPECT_TRUE(KtPollCancel(4, &list));
    // The two messages arrive in different places: the warning in the list passed to the poll, the
    // check's own error among the messages taken without naming a list.
    EXPECT_EQ(takeMessages(list), std::vector<std::string>{"Read aborted."});
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"Canceled."});
    EXPECT_FALSE(KtPollCancel(5));
}

TEST(KtPollCancel, AQuietCancelLeavesOnlyTheChecksError) {
    CountingCancelHook hook(1);
    EXPECT_TRUE(KtPollCancelQuietly(3, KtEveryNthRecord(3)));
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"Canceled."});
}

} // namespace
