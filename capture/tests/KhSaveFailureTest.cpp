// Every writer of the capture library at a target it cannot save to (a read-only directory, a
// named pipe, a full device, a file-size limit): the save fails with the system's reason and
// the writer's own summary, and the old file stays whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "capture/KhCalibrationData.h"
#include "capture/KhCalibrationFileData.h"
#include "capture/KhGIDFrameCam.h"
#include "capture/KhRawData.h"
#include "capture/tests/CalibrationTestUtil.h"
#include "capture/tests/RawDataTestUtil.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/SaveFailureSupport.h"

namespace {

using testsupport::SaveTarget;
using testsupport::SaveWriter;

// save takes only the path, so the form has to be set on the data beforehand. The text and binary
// rows below share this helper.
bool saveRawData(const std::string& path, int form) {
    KhRawData d = capturetest::take({1, 2, 3}, 2);
    d.form = form;
    return d.save(path.c_str());
}

// Each row holds a name for the test case, two message formats in which %s stands for the path,
// and a function that saves to a given path. The functions capture nothing and build their data
// afresh on every call, so one row can serve every target.
const SaveWriter writers[] = {
    {"Calibration", "Cannot create calibration file '%s'.",
     "Unable to write calibration file '%s'.",
     [](const std::string& p) {
         KhCalibrationData c;
         c.setNumCameras(1);
         capturetest::setDlt(c, 0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.1f});
         return c.writeFile(p.c_str());
     }},
    {"CalibrationFile", "Cannot write calibration data file '%s'.",
     "Unable to write calibration file '%s'.",
     [](const std::string& p) {
         KhCalibrationFileData d;
         d.setNumCameras(1);
         d.dlt[5][0] = 3.25f;
         return d.writeFile(p.c_str());
     }},
    {"GlobIds", "Unable to create \"%s\".", "Unable to save \"%s\".",
     [](const std::string& p) {
         KhGIDFrameCam record(2, 1);
         KtList<int> ids;
         for (int id : {3, 12, 140})
             ids.append(id);
         record.setGlobIds(ids);
         KhGIDRecords records;
         // The list receives a copy, so the local record keeps its own ids.
         KhGIDFrameCam::addCopy(records, record);
         // The result is held back so that clearAll also runs after a failed save, which is the
         // case this test provokes; returning directly would leave the records uncleared.
         const bool saved = KhGIDFrameCam::save(p.c_str(), records);
         KhGIDFrameCam::clearAll(records);
         return saved;
     }},
    {"RawDataText", "Unable to open \"%s\".", "Unable to write raw data file \"%s\".",
     [](const std::string& p) { return saveRawData(p, KhRDTextForm); }},
    {"RawDataBinary", "Unable to open \"%s\".", "Unable to write raw data file \"%s\".",
     [](const std::string& p) { return saveRawData(p, KhRDBinaryForm); }},
};

// Adds nothing to its base; it gives the suite the name that TEST_P and the instantiation below
// must share.
class CaptureSaveFailure : public testsupport::SaveFailureTest {};

TEST_P(CaptureSaveFailure, FailsWithTheReasonAndTheWritersSummaryAndKeepsTheOldFile) {
    // The parameter is a pair: element 0 is the writer row, element 1 the target it has to fail
    // on.
    testsupport::expectSaveFailsAndKeepsTheOldFile(std::get<0>(GetParam()),
                                                   std::get<1>(GetParam()));
}

// Combine pairs each of the five writers with every target, so a new row in writers is covered
// without further code. Googletest requires the generated case names to be unique.
INSTANTIATE_TEST_SUITE_P(Writers, CaptureSaveFailure,
                         ::testing::Combine(::testing::ValuesIn(writers),
                                            ::testing::ValuesIn(testsupport::kAllSaveTargets)),
                         testsupport::saveCaseName);

} // namespace
