// A motion saved in each form at a target it cannot save to (a read-only directory, a named
// pipe, a full device, a file-size limit): the save fails with the system's reason and the
// motion's summary, and the old file stays whole.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "motion/KaMotion.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/SaveFailureSupport.h"

namespace {

using testsupport::SaveTarget;
using testsupport::SaveWriter;

bool saveSample(const std::string& path, int form) {
    KaMotion motion(2, 0);
    motion.setForm(form);
    for (int id = 1; id <= 4; ++id) {
        KaFrame f(id, 2);
        f.setValueAt(0, 0.5f * float(id));
        f.setValueAt(1, -float(id));
        motion.appendFrame(f);
    }
    return motion.save(path.c_str(), &KtDefaultMessageList);
}

const SaveWriter writers[] = {
    {"Text", "Unable to save file \"%s\".", "Unable to save file \"%s\".",
     [](const std::string& p) { return saveSample(p, 1); }},
    {"Binary", "Unable to save file \"%s\".", "Unable to save file \"%s\".",
     [](const std::string& p) { return saveSample(p, 2); }},
};

class MotionSaveFailure : public testsupport::SaveFailureTest {};

TEST_P(MotionSaveFailure, FailsWithTheReasonAndTheSummaryAndKeepsTheOldFile) {
    testsupport::expectSaveFailsAndKeepsTheOldFile(std::get<0>(GetParam()),
                                                   std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Forms, MotionSaveFailure,
                         ::testing::Combine(::testing::ValuesIn(writers),
                                            ::testing::ValuesIn(testsupport::kAllSaveTargets)),
                         testsupport::saveCaseName);

} // namespace
