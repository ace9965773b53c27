// The section scanner: lookups by tag, entering and leaving, values and their leftovers,
// unknown tags and the dotted paths of every message.
#include "project/KhScanner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

// Feeds short texts to the scanner through string streams and compares its lookups and messages
// with exact expectations. The scanner reports to the process-wide default message list, so the
// fixture empties it before and after each test and no message carries over. Tests move with enter
// and leave in pairs, because each lookup searches the section entered last. takeMessages hands
// messages back newest first, so expected lists read backwards from the calls.
struct ScannerFixture : ::testing::Test {
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

using KhScannerTest = ScannerFixture;

TEST_F(KhScannerTest, EmptyBodyHasNoTagsAndEnterNamesTheBareTag) {
    for (const char* body : {"", "\n  \n# comment\n"}) {
        std::istringstream in(body);
        KhScanner s(in);
        EXPECT_EQ(s.count("START"), 0);
        EXPECT_FALSE(s.enter("START"));
        // Taking the messages must also empty the list, since the second body expects exactly one
        // message again.
        EXPECT_EQ(takeMessages(), std::vector<std::string>{"No value specified for START."});
        EXPECT_EQ(std::string(s.path().chars()), "");
    }
}

TEST_F(KhScannerTest, RepeatedTagIsCountedRefusedByEnterAndReachedByIndex) {
    std::istringstream in("A: 1\nA: 2\n");
    KhScanner s(in);
    EXPECT_EQ(s.count("A"), 2);
    EXPECT_FALSE(s.enter("A"));
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"Multiple values specified for A."});
    std::vector<std::string> values;
    for (int i = 0; i < 2; ++i) {
        s.enter("A", i);
        ASSERT_TRUE(s.getValue(&KtDefaultMessageList));
        values.push_back(s.text().chars());
        // Without this the next enter would look for A inside the first value instead of beside
        // it.
        s.leave();
    }
    EXPECT_EQ(values, (std::vector<std::string>{"1", "2"}));
}

TEST_F(KhScannerTest, MessagesInsideSectionsNameDottedPaths) {
    std::istringstream in("S {\n  V: 3 x\n  B: 1\n  A: 2\n}\nT: 1\n");
    KhScanner s(in);
    ASSERT_TRUE(s.enter("S"));
    EXPECT_TRUE(s.expectSection());
    // S is a section, so asking it for a plain value fails with the message that ends up last in
    // the list below.
    EXPECT_FALSE(s.getValue(&KtDefaultMessageList));
    EXPECT_FALSE(s.enter("X"));
    ASSERT_TRUE(s.enter("V"));
    ASSERT_TRUE(s.getValue(&KtDefaultMessageList));
    float f;
    ASSERT_TRUE(s.text().readFloat(&f));
    s.checkEnd(&KtDefaultMessageList);
    s.leave();
    // V has been entered and is not reported; A and B were never asked for, and A is reported
    // before B although B comes first in the text.
    s.warnUnknown();
    s.leave();
    ASSERT_TRUE(s.enter("T"));
    EXPECT_FALSE(s.expectSection());
    s.leave();
    EXPECT_EQ(takeMessages(),
              (std::vector<std::string>{
                  "T specifies a single value, but should be a section.", "Unknown value: S.B.",
                  "Unknown value: S.A.", "Extra characters after value for S.V.",
                  "No value specified for S.X.", "Invalid value specified for S."}));
}

TEST_F(KhScannerTest, CheckEndAcceptsBlanksAndCommentLines) {
    // The backslash joins the comment line to the value, so checkEnd meets both blanks and a
    // comment after the 3.
    std::istringstream in("V: 3   \\\n# note\n");
    KhScanner s(in);
    ASSERT_TRUE(s.enter("V"));
    ASSERT_TRUE(s.getValue(&KtDefaultMessageList));
    float f;
    ASSERT_TRUE(s.text().readFloat(&f));
    s.checkEnd(&KtDefaultMessageList);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

TEST_F(KhScannerTest, SectionEnteredButNeverLookedIntoWarnsNothing) {
    std::istringstream in("S {\n  A: 1\n}\n");
    KhScanner s(in);
    ASSERT_TRUE(s.enter("S"));
    // A stays unreported because no lookup was made inside S.
    s.warnUnknown();
    s.leave();
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

TEST_F(KhScannerTest, SyntaxErrorKeepsEarlierEntriesAndIsNotReadAgain) {
    std::istringstream in("S {\n  A: 1\n  broken line\n  B: 2\n}\n");
    KhScanner s(in);
    ASSERT_TRUE(s.enter("S"));
    EXPECT_FALSE(s.has("B")); // the scan that fails finds nothing
    EXPECT_TRUE(newestIsError());
    // Emptied so that the last check sees only what the repeated lookups report.
    KtDefaultMessageList.clear();
    EXPECT_TRUE(s.has("A"));
    EXPECT_FALSE(s.has("B"));
    EXPECT_FALSE(KtDefaultMessageList.hasMessages()); // scanned once only
}

TEST_F(KhScannerTest, LookingInsideASimpleValueParsesItsText) {
    std::istringstream in("V: no colon here\n");
    KhScanner s(in);
    ASSERT_TRUE(s.enter("V"));
    // Entering V succeeds; only this lookup reads its text as entries, and text without a colon is
    // an error.
    EXPECT_EQ(s.find("X"), nullptr);
    EXPECT_TRUE(newestIsError());
}

} // namespace
