// Exhausted memory in the capture readers: every allocation of a read fails in turn. The read
// then either ends as a whole read would, or fails with an error on the default list (never an
// escaping std::bad_alloc, never a half-read success); the glob ids keep the records held
// before, the raw data is cleared.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "capture/KhGIDFrameCam.h"
#include "capture/KhRawData.h"
#include "capture/tests/RawDataTestUtil.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/AllocationFailureSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

using Outcome = testsupport::AllocationOutcome;
using testsupport::runWithAllocationFailure;
using testsupport::ScratchDir;

std::string recordsText(const KhGIDRecords& records) {
    std::ostringstream os;
    KhGIDFrameCam::writeAll(os, records);
    return os.str();
}

// Two frames of glob ids in file order the sort must change, read over one earlier record.
TEST(KhReadMemory, GlobIdsKeepTheEarlierRecordsWhenMemoryRunsOut) {
    ScratchDir dir;
    const std::string path = dir.file("ids.gid");
    {
        KhGIDRecords records;
        KhGIDFrameCam::create(records, 9, 2, 3)->globIds[0] = 4;
        KhGIDFrameCam::create(records, 8, 1, 2)->globIds[1] = 7;
        KhGIDFrameCam::create(records, 8, 3, 1)->globIds[0] = 2;
        ASSERT_TRUE(KhGIDFrameCam::save(path.c_str(), records));
        KhGIDFrameCam::clearAll(records);
    }
    testsupport::expectEveryAllocationFailureHandled([&](long succeeding) {
        KhGIDRecords records;
        KhGIDFrameCam::create(records, 1, 1, 1)->globIds[0] = 5;
        Outcome o;
        o.failed = recordsText(records);
        const KtMessageMark mark = KtDefaultMessageList.mark();
        o.reached = runWithAllocationFailure(
            succeeding, [&] { KhGIDFrameCam::readFile(path.c_str(), records); });
        o.succeeded = !KtDefaultMessageList.errorSince(mark);
        o.after = recordsText(records);
        KhGIDFrameCam::clearAll(records);
        return o;
    });
}

std::string rawText(const KhRawData& data) {
    std::ostringstream os;
    data.write(os, KhRDTextForm);
    return os.str();
}

TEST(KhReadMemory, RawDataIsClearedWhenMemoryRunsOut) {
    ScratchDir dir;
    for (int form : {KhRDTextForm, KhRDBinaryForm}) {
        SCOPED_TRACE(form == KhRDTextForm ? "text" : "binary");
        const std::string path = dir.file(form == KhRDTextForm ? "take.txt" : "take.raw");
        KhRawData take = capturetest::take({2, 3}, 2);
        take.form = form;
        ASSERT_TRUE(take.save(path.c_str()));
        testsupport::expectEveryAllocationFailureHandled([&](long succeeding) {
            KhRawData data;
            Outcome o;
            o.failed = rawText(data);
            const KtMessageMark mark = KtDefaultMessageList.mark();
            o.reached = runWithAllocationFailure(succeeding, [&] { data.read(path.c_str()); });
            o.succeeded = !KtDefaultMessageList.errorSince(mark);
            o.after = rawText(data);
            return o;
        });
    }
}

} // namespace
