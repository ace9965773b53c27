// Every writer of the model library at a target it cannot save to (a read-only directory, a
// named pipe, a full device, a file-size limit): the save fails with the system's reason and
// the writer's own summary, and the old file stays whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "model/KaGraphicScaling.h"
#include "model/KaModelData.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/SaveFailureSupport.h"

namespace {

using testsupport::SaveTarget;
using testsupport::SaveWriter;
// The writers' outcome is read from the default message list, so this must be called straight
// after the write, before anything else adds a message.
bool saved() {
    return !KtDefaultMessageList.newestIsError();
}

// The file is read on the first call only, and every later case shares the same model. That first
// read happens inside the save function, ahead of the write, so its messages are older than the
// writer's.
const KaGraphicModel& v1Model() {
    static KaGraphicModel model;
    static bool read = false;
    if (!read) {
        model.readFile(testData("v1_model.kgm").c_str());
        read = true;
    }
    return model;
}

const KaGraphicModel& v2Model() {
    static KaGraphicModel model;
    static bool read = false;
    if (!read) {
        model.readFile(testData("v2_model.kgm").c_str());
        read = true;
    }
    return model;
}

// Unlike the graphic models, the definition is read anew for every save and returned by value; the
// temporary lives until the write call in the same expression has ended.
KaModelData definition() {
    KaModelData d;
    d.readFile(testData("AllSections.mdl").c_str(), false);
    return d;
}

KaGraphicScaling scaling() {
    KaGraphicScaling s;
    s.readFile(testData("TwoBodies.kgs").c_str(), false);
    return s;
}

KaGraphicMapping mapping() {
    KaGraphicMapping m;
    m.readFile(testData("two_bodies.dof").c_str(), false);
    return m;
}

// Each row holds a case name, the summary expected when the target cannot be opened, the one
// expected when writing fails, and the save itself. The texts must match the writers exactly: the
// scaling writer puts the path in double quotes, and the version 1 writer adds that the file was
// left as it was.
const SaveWriter writers[] = {
    {"GraphicModelV1", "Unable to open '%s'.", "Unable to write '%s'; the file was left as it was.",
     [](const std::string& p) {
         v1Model().writeV1File(p.c_str());
         return saved();
     }},
    {"GraphicModelV2", "Unable to open '%s'.", "Unable to write '%s'.",
     [](const std::string& p) {
         v2Model().writeV2File(p.c_str());
         return saved();
     }},
    {"ModelDefinition", "Unable to open '%s'.", "Unable to write '%s'.",
     [](const std::string& p) {
         definition().writeFile(p.c_str());
         return saved();
     }},
    {"GraphicScaling", "Unable to open \"%s\".", "Unable to save \"%s\".",
     [](const std::string& p) {
         scaling().writeFile(p.c_str());
         return saved();
     }},
    {"GraphicMapping", "Unable to open '%s'.", "Unable to write '%s'.",
     [](const std::string& p) {
         mapping().writeFile(p.c_str());
         return saved();
     }},
};

class ModelSaveFailure : public testsupport::SaveFailureTest {};

TEST_P(ModelSaveFailure, FailsWithTheReasonAndTheWritersSummaryAndKeepsTheOldFile) {
    // The parameter is a pair made by Combine: element 0 is the writer's row, element 1 the kind
    // of target.
    testsupport::expectSaveFailsAndKeepsTheOldFile(std::get<0>(GetParam()),
                                                   std::get<1>(GetParam()));
}

// Combine pairs every writer with every target, so a new row in the table is tested against all
// targets without further code.
INSTANTIATE_TEST_SUITE_P(Writers, ModelSaveFailure,
                         ::testing::Combine(::testing::ValuesIn(writers),
                                            ::testing::ValuesIn(testsupport::kAllSaveTargets)),
                         testsupport::saveCaseName);

} // namespace
