// Exhausted memory while a motion is loaded: every allocation of the load fails in turn. The
// load then either ends as a whole load would, or fails with an error on the default list
// (never an escaping std::bad_alloc, never a half-read success) and keeps the motion held
// before.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "motion/KaMotion.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/AllocationFailureSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

std::string motionText(const KaMotion& m) {
    std::ostringstream out;
    KaMotion copy(m);
    copy.setForm(1);
    KtMessageList list;
    copy.write(out, &list);
    return out.str();
}

// Three frames of two values, one with a tag.
KaMotion sample() {
    KaMotion m(2, 3);
    for (int i = 0; i < 3; ++i) {
        m.frameAt(i)->setId(2 * i + 1);
        m.frameAt(i)->setValueAt(1, 0.5f * float(i));
    }
    KaSetTag(m.frameAt(1)->tags(), KtStr("note"), KtStr("kept"));
    return m;
}

TEST(KaMotionReadMemory, ALoadThatRunsOutOfMemoryKeepsTheEarlierMotion) {
    testsupport::ScratchDir dir;
    for (int form : {1, 2}) {
        SCOPED_TRACE(form == 1 ? "text" : "binary");
        const std::string path = dir.file(form == 1 ? "m.kmo" : "b.kmo");
        KaMotion written = sample();
        written.setForm(form);
        ASSERT_TRUE(written.save(path.c_str(), &KtDefaultMessageList));
        testsupport::expectEveryAllocationFailureHandled([&](long succeeding) {
            KaMotion m(1, 1);
            m.frameAt(0)->setId(9);
            testsupport::AllocationOutcome o;
            o.failed = motionText(m);
            o.reached = testsupport::runWithAllocationFailure(
                succeeding, [&] { o.succeeded = m.load(path.c_str(), 0.0f); });
            o.after = motionText(m);
            return o;
        });
    }
}

} // namespace
