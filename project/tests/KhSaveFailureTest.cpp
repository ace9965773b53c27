// The project file's writer at a target it cannot save to (a read-only directory, a named pipe,
// a full device, a file-size limit): the save fails with the system's reason and the project's
// own summary, and the old file stays whole.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "project/KhProject.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/SaveFailureSupport.h"

namespace {

using testsupport::SaveWriter;

const SaveWriter writers[] = {
    {"Project", "Unable to create %s.", "Unable to write %s.",
     [](const std::string& p) {
         KhProject project;
         // More than the file-size limit lets through.
         project.notes = KtStr(std::string(4000, 'n').c_str());
         project.numCameras = 4;
         return project.saveAs(p.c_str());
     }},
};

class ProjectSaveFailure : public testsupport::SaveFailureTest {};

TEST_P(ProjectSaveFailure, FailsWithTheReasonAndTheWritersSummaryAndKeepsTheOldFile) {
    testsupport::expectSaveFailsAndKeepsTheOldFile(std::get<0>(GetParam()),
                                                   std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Writers, ProjectSaveFailure,
                         ::testing::Combine(::testing::ValuesIn(writers),
                                            ::testing::ValuesIn(testsupport::kAllSaveTargets)),
                         testsupport::saveCaseName);

} // namespace
