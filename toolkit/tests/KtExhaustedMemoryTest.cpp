// Strings whose change runs out of memory: the string keeps what it held, and a text shared
// with other strings stays shared and alive.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "toolkit/KtStr.h"
#include "toolkit/testsupport/AllocationFailureSupport.h"

namespace {

using testsupport::runWithAllocationFailure;

TEST(KtExhaustedMemory, ASharedStringWhoseChangeFailsKeepsItsShare) {
    const std::string longText(300, 'x'); // beyond the first buffer, so the change allocates
    for (long succeeding = 0;; ++succeeding) {
        SCOPED_TRACE("allocation " + std::to_string(succeeding));
        KtStr original("shared text");
        KtStr copy(original);
        bool threw = false;
        const bool reached = runWithAllocationFailure(succeeding, [&] {
            try {
                copy += longText.c_str();
            } catch (const std::bad_alloc&) {
                threw = true;
            }
        });
        EXPECT_EQ(reached, threw);
        EXPECT_TRUE(original == "shared text");
        EXPECT_TRUE(copy == (threw ? "shared text" : "shared text" + longText).c_str());
        if (!reached)
            break;
    }
}

} // namespace
