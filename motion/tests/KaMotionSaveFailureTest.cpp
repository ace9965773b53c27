// A motion saved in each form at a target it cannot save to (a read-only directory, a named
// pipe, a full device, a file-size limit): the save fails with the system's reason and the
// motion's summary, and the old file stays whole.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "motion/KaMotion.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/SaveFailureSupport.h"

namespace {

using testsupport::SaveTarget;

KaMotion sample(int form) {
    KaMotion motion(2, 0);
    motion.setForm(form);
    for (int id = 1; id <= 4; ++id) {
        KaFrame f(id, 2);
        f.setValueAt(0, 0.5f * float(id));
        f.setValueAt(1, -float(id));
        motion.appendFrame(f);
    }
    return motion;
}

class MotionSaveFailure : public ::testing::TestWithParam<std::tuple<int, SaveTarget>> {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

TEST_P(MotionSaveFailure, FailsWithTheReasonAndTheSummaryAndKeepsTheOldFile) {
    const KaMotion motion = sample(std::get<0>(GetParam()));
    const SaveTarget target = std::get<1>(GetParam());
    ScratchDir dir;
    ASSERT_TRUE(motion.save(dir.file("first.kmo").c_str(), &KtDefaultMessageList))
        << takeJoinedMessages();
    const testsupport::SaveAttempt attempt =
        testsupport::attemptSave(target, dir, "saved.kmo", [&](const std::string& path) {
            return motion.save(path.c_str(), &KtDefaultMessageList);
        });
    ASSERT_TRUE(attempt.finished) << "the save blocked or ended the process";
    EXPECT_FALSE(attempt.saved);
    EXPECT_TRUE(
        testsupport::anyMessageHolds(attempt.messages, testsupport::saveTargetReason(target)))
        << ::testing::PrintToString(attempt.messages);
    ASSERT_FALSE(attempt.messages.empty());
    EXPECT_EQ(attempt.messages.back(), "Unable to save file \"" + attempt.path + "\".");
    EXPECT_TRUE(attempt.oldKept);
}

INSTANTIATE_TEST_SUITE_P(Forms, MotionSaveFailure,
                         ::testing::Combine(::testing::Values(1, 2),
                                            ::testing::ValuesIn(testsupport::kAllSaveTargets)),
                         [](const ::testing::TestParamInfo<std::tuple<int, SaveTarget>>& info) {
                             return std::string(std::get<0>(info.param) == 1 ? "Text" : "Binary") +
                                    "_" + testsupport::saveTargetName(std::get<1>(info.param));
                         });

} // namespace
