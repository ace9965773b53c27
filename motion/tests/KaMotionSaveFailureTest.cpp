// A motion saved in each form, and the combined model file, at a target they cannot save to (a
// read-only directory, a named pipe, a full device, a file-size limit): the save fails with the
// system's reason and the writer's summary, and the old file stays whole.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "model/KaGraphicMapping.h"
#include "model/KaGraphicScaling.h"
#include "model/KaModelData.h"
#include "motion/KaCombinedModelFile.h"
#include "motion/KaMotion.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/SaveFailureSupport.h"

namespace {

using testsupport::SaveTarget;
using testsupport::SaveWriter;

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

bool saveSample(const std::string& path, int form) {
    return sample(form).save(path.c_str(), &KtDefaultMessageList);
}

const SaveWriter writers[] = {
    {"MotionText", "Unable to save file \"%s\".", "Unable to save file \"%s\".",
     [](const std::string& p) { return saveSample(p, 1); }},
    {"MotionBinary", "Unable to save file \"%s\".", "Unable to save file \"%s\".",
     [](const std::string& p) { return saveSample(p, 2); }},
    {"CombinedModel", "Unable to create \"%s\".", nullptr,
     [](const std::string& p) {
         return KaWriteCombinedModelFile(p.c_str(), KaModelData(), KaGraphicMapping(), sample(1),
                                         KaGraphicScaling());
     }},
};

class MotionSaveFailure : public testsupport::SaveFailureTest {};

TEST_P(MotionSaveFailure, FailsWithTheReasonAndTheWritersSummaryAndKeepsTheOldFile) {
    testsupport::expectSaveFailsAndKeepsTheOldFile(std::get<0>(GetParam()),
                                                   std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Writers, MotionSaveFailure,
                         ::testing::Combine(::testing::ValuesIn(writers),
                                            ::testing::ValuesIn(testsupport::kAllSaveTargets)),
                         testsupport::saveCaseName);

} // namespace
