// Tests of the shared message-list helpers of the tests: a message pushed without a text must
// read back as "<null>", never as a string built from a null pointer.
#include "toolkit/testsupport/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MessageTestSupport, AMessageWithoutTextReadsAsNull) {
    KtMessageList list;
    list.addError(KtStr());
    list.addWarning(KtStr("plain"));
    EXPECT_EQ(testsupport::messageTexts(list), (std::vector<std::string>{"plain", "<null>"}));
    EXPECT_EQ(testsupport::messages(list), "plain | <null>");
    EXPECT_EQ(takeInOrder(list), (std::vector<std::string>{"<null>", "plain"}));
    EXPECT_FALSE(list.hasMessages());
}

} // namespace
