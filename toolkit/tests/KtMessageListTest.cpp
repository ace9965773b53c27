// Tests of message lists, their printed form, the default list and the cancel check.
#include "toolkit/KtMessageList.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Empties the list as a side effect, so a second call on the same list gives an empty text. The
// optional result receives what printAndClear returned.
std::string printed(KtMessageList& list, bool* result = nullptr) {
    std::ostringstream os;
    bool r = list.printAndClear(os);
    if (result)
        *result = r;
    return os.str();
}

// The newest message is printed first and alone decides the heading and the return value: true for
// an error, false for a warning or an empty list. Older messages follow below it, indented to the
// width of that heading.
TEST(KtMessageListTest, PrintedFormOfAList) {
    struct Case {
        const char* name;
        void (*fill)(KtMessageList&);
        const char* text;
        bool result;
    } cases[] = {
        {"empty", [](KtMessageList&) {}, "", false},
        {"error over warning",
         [](KtMessageList& l) {
             // Pushed first, so B ends up below A, indented by the 7 characters of "ERROR: ".
             l.warning("B");
             l.error("A");
         },
         "\n\nERROR: A\n       B\n\n", true},
        {"warning over error",
         [](KtMessageList& l) {
             // The older error neither gets a heading of its own nor makes the result true,
             // because a warning lies on top of it.
             l.error("first");
             l.warning("second");
         },
         "\n\nWARNING: second\n         first\n\n", false},
        {"only warnings",
         [](KtMessageList& l) {
             l.warning("w1");
             l.warning("w2");
         },
         "\n\nWARNING: w2\n         w1\n\n", false},
        {"embedded line feed", [](KtMessageList& l) { l.error("line one\nline two"); },
         "\n\nERROR: line one\n       line two\n\n", true},
        {"older lines use the newest kind's indent",
         [](KtMessageList& l) {
             // Both lines of the error get 9 blanks, the width of "WARNING: ", and not the 7 that
             // an error heading would give.
             l.error("x\ny");
             l.warning("top");
         },
         "\n\nWARNING: top\n         x\n         y\n\n", false},
    };
    for (const Case& c : cases) {
        KtMessageList list;
        c.fill(list);
        // Starting from the opposite of the expected value makes the check fail if the result is
        // never written.
        bool result = !c.result;
        EXPECT_EQ(printed(list, &result), c.text) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_FALSE(list.hasMessages()) << c.name;
    }
}

TEST(KtMessageListTest, LongMessagesWrapAt70Columns) {
    // One hundred words of 5 characters with single blanks between them. Eleven words take 11 * 5
    // + 10 = 65 columns and a twelfth would make 71, so no line can hold more than eleven.
    std::string words;
    for (int i = 0; i < 100; ++i)
        words += (i ? " " : "") + std::string("word") + std::to_string(i % 10);
    for (bool warning : {false, true}) {
        KtMessageList list;
        if (warning)
            list.addWarning(words.c_str());
        else
            list.addError(words.c_str());
        std::string out = printed(list);
        std::string prefix = warning ? "WARNING: " : "ERROR: ";
        std::string indent(prefix.size(), ' ');
        ASSERT_EQ(out.compare(0, 2 + prefix.size(), "\n\n" + prefix), 0);
        std::istringstream lines(out.substr(2));
        std::string line, rebuilt;
        int count = 0;
        // The empty line that closes the printed form ends the loop.
        while (std::getline(lines, line) && !line.empty()) {
            const std::string& lead = count == 0 ? prefix : indent;
            ASSERT_EQ(line.compare(0, lead.size(), lead), 0) << line;
            std::string body = line.substr(lead.size());
            // The 70 columns count the text alone; the heading or indent comes in addition.
            EXPECT_LE(body.size(), 70u) << body;
            EXPECT_NE(body[0], ' ');
            rebuilt += (count ? " " : "") + body;
            ++count;
        }
        EXPECT_GT(count, 5);
        // Joining the lines with one blank each must give back the input, so a break replaces
        // exactly one blank and loses no word.
        EXPECT_EQ(rebuilt, words);
    }
}

TEST(KtMessageListTest, PushesAndKinds) {
    KtMessageList list;
    EXPECT_FALSE(list.hasMessages());
    // An empty list has no newest message, so it answers false here and a null pointer below.
    EXPECT_FALSE(list.lastIsWarning());
    EXPECT_EQ(list.first(), nullptr);
    list.error("Bad value %d in \"%s\".", 7, "x");
    ASSERT_TRUE(list.first());
    EXPECT_TRUE(list.first()->isError());
    EXPECT_EQ(list.first()->text(), "Bad value 7 in \"x\".");
    list.warning("later");
    EXPECT_FALSE(list.first()->isError());
    EXPECT_TRUE(list.lastIsWarning());
    ASSERT_TRUE(list.first()->hasNext());
    EXPECT_EQ(list.first()->next()->text(), "Bad value 7 in \"x\".");
    EXPECT_FALSE(list.first()->next()->hasNext());
    // Changing the kind of the newest message in place must show in lastIsWarning at once, without
    // another push.
    list.first()->setError();
    EXPECT_FALSE(list.lastIsWarning());
    list.first()->setWarning();
    EXPECT_TRUE(list.first()->isWarning());
}

TEST(KtMessageListTest, ReadyTextsAreNotFormats) {
    // A text taken from a file may hold conversion characters; pushed as a ready text it stays
    // exactly as it is.
    KtMessageList list;
    // Read as a format, %s and %n would take arguments that were never passed, and %n would even
    // write through one.
    KtStr fromFile("100% of %s %n%n done");
    list.addError(fromFile);
    EXPECT_EQ(list.first()->text(), "100% of %s %n%n done");
    EXPECT_EQ(list.first()->text().chars(), fromFile.chars()); // shared, not copied
    KtAddWarning(&list, fromFile);
    EXPECT_TRUE(list.lastIsWarning());
    list.error("%s", fromFile.chars());
    EXPECT_EQ(list.first()->text(), fromFile);
}

TEST(KtMessageListTest, FormattedTextIsCutAt1023Characters) {
    KtMessageList list;
    std::string longText(3000, 'y');
    list.error("%s", longText.c_str());
    EXPECT_EQ(list.first()->text().length(), 1023);
    KtAppendToLastMessage(&list, "%s", longText.c_str());
    // The cut applies to each formatted piece and not to the joined text: 1023 characters, a line
    // feed and another 1023 give 2047.
    EXPECT_EQ(list.first()->text().length(), 1023 + 1 + 1023);
}

TEST(KtMessageListTest, QuotedFileTextsAreCutWithAnEllipsis) {
    const std::string limit(KtMessageQuoteLimit, 'a');
    struct Case {
        std::string text;
        std::string quoted;
    };
    // A text of exactly the limit stays whole. One character more and the limit's worth is kept
    // with three dots after it, so a cut quote is three characters longer than the limit.
    const Case cases[] = {
        {"", ""},
        {"short name", "short name"},
        {limit, limit},
        {limit + "b", limit + "..."},
        {std::string(10 << 20, 'a'), limit + "..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.quoted, KtQuoteForMessage(c.text.c_str()).chars());
        EXPECT_EQ(c.quoted, KtQuoteForMessage(KtStr(c.text.c_str())).chars());
    }
    // The cast chooses the overload for plain C strings; a null pointer must quote as an empty
    // text.
    EXPECT_STREQ("", KtQuoteForMessage(static_cast<const char*>(nullptr)).chars());
    EXPECT_STREQ("", KtQuoteForMessage(KtStr()).chars());
    EXPECT_STREQ("abc...", KtQuoteForMessage("abcdef", 3).chars());
}

TEST(KtMessageListTest, ReadyTextsAreCutLikeFormattedOnes) {
    const std::string whole(KtMessageTextLimit, 'w');
    KtMessageList list;
    // Exactly at the limit nothing is cut. Longer ready texts keep KtMessageTextLimit characters
    // and gain three dots, unlike the formatted texts above, which end without a mark.
    list.addError(KtStr(whole.c_str()));
    EXPECT_EQ(whole, list.first()->text().chars());
    list.addWarning(KtStr((whole + "beyond").c_str()));
    EXPECT_EQ(whole + "...", list.first()->text().chars());
    list.addError(KtStr(std::string(10 << 20, 'x').c_str()));
    EXPECT_EQ(std::string(KtMessageTextLimit, 'x') + "...", list.first()->text().chars());
}

TEST(KtMessageListTest, CopiesAreDeep) {
    KtMessageList list;
    list.error("one");
    list.warning("two");
    KtMessageList copy(list);
    // If the copy shared its messages with the source, clearing it would take them from the source
    // as well.
    copy.clear();
    EXPECT_TRUE(list.hasMessages());
    KtMessageList assigned;
    // The old message must be gone after the assignment; the missing third message below proves
    // that the contents were replaced and not added to.
    assigned.error("old");
    assigned = list;
    // Changing the source after the assignment shows whether the texts of the assigned list are
    // its own.
    list.first()->appendLine(KtStr("changed"));
    EXPECT_EQ(assigned.first()->text(), "two");
    EXPECT_EQ(assigned.first()->next()->text(), "one");
    EXPECT_FALSE(assigned.first()->next()->hasNext());
    auto& same = assigned;
    // Assigning a list to itself must not clear the messages before they are copied.
    assigned = same;
    EXPECT_EQ(assigned.first()->text(), "two");
}

// Both calls edit the newest message and join the texts with a line feed, so the list still holds
// one message.
TEST(KtMessageListTest, AppendAndPrependToTheNewestMessage) {
    KtMessageList list;
    list.error("middle");
    KtAppendToLastMessage(&list, "after %d", 1);
    KtPrependToLastMessage(&list, "before %d", 0);
    EXPECT_EQ(list.first()->text(), "before 0\nmiddle\nafter 1");
    EXPECT_FALSE(list.first()->hasNext());
}

TEST(KtMessageListTest, ToStringIsThePrintedForm) {
    KtMessage older(true, KtStr("B"), nullptr);
    KtMessage* chain = new KtMessage(older);
    KtMessage newest(false, KtStr("A"), chain);
    EXPECT_EQ(newest.toString(), "\n\nERROR: A\n       B\n\n");
    std::ostringstream os;
    // The given lead takes the place of the heading, and its width of 2 sets the indent of the
    // older message.
    newest.printOn(os, "> ", 1);
    EXPECT_EQ(os.str(), "\n\n> A\n  B\n\n");
}

// No heading is written, but the lines after the first are indented as if one were there: 7 blanks
// for an error, 9 for a warning. Mode 1 breaks only at line feeds in the text. Mode 0 also wraps:
// 30 + 1 + 50 = 81 characters exceed 70 columns, so the blank becomes a break.
TEST(KtMessageListTest, FormatMessageTextModes) {
    std::string longText(30, 'a');
    longText += " " + std::string(50, 'b');
    struct Case {
        bool warning;
        int mode;
        std::string text;
        std::string out;
    } cases[] = {
        {false, 1, "x\ny", "x\n       y"},
        {true, 1, "x\ny", "x\n         y"},
        {false, 1, longText, longText},
        {false, 0, longText, std::string(30, 'a') + "\n       " + std::string(50, 'b')},
    };
    for (const Case& c : cases) {
        std::ostringstream os;
        KtFormatMessageText(os, c.warning, KtStr(c.text.c_str()), c.mode);
        EXPECT_EQ(os.str(), c.out);
    }
}

// Freeing or copying such a chain by recursion would need one nested call per message and could
// exhaust the stack, so both have to run as loops.
TEST(KtMessageListTest, LongListsAreFreedAndCopied) {
    KtMessageList list;
    for (int i = 0; i < 200000; ++i)
        list.addError(KtStr("m"));
    KtMessageList copy(list);
    int n = 0;
    for (KtMessage* m = copy.first(); m; m = m->next())
        ++n;
    EXPECT_EQ(n, 200000);
}

// The default list and the cancel hook are global. The list is cleared on both sides of a test
// because code outside this fixture may have left messages, and the hook is reset because its data
// points to a local variable of the test.
class DefaultListTest : public ::testing::Test {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override {
        KtDefaultMessageList.clear();
        KtCancelHook = nullptr;
        KtCancelHookData = nullptr;
    }
};

TEST_F(DefaultListTest, ReportFunctionsUseTheDefaultList) {
    KtReportWarning("w %d", 1);
    KtReportError("e %s", "x");
    // The Str variants take the text as it is, so %s must survive unformatted.
    KtReportErrorStr(KtStr("%s literal"));
    KtReportWarningStr(KtStr("last"));
    // The chain runs from newest to oldest, the reverse of the order of the reports above.
    KtMessage* m = KtDefaultMessageList.first();
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->isWarning());
    EXPECT_EQ(m->text(), "last");
    EXPECT_EQ(m->next()->text(), "%s literal");
    EXPECT_EQ(m->next()->next()->text(), "e x");
    EXPECT_EQ(m->next()->next()->next()->text(), "w 1");
}

TEST_F(DefaultListTest, FlushPrintsOnStandardErrorAndReportsAnError) {
    KtReportWarning("only a warning");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(KtFlushDefaultMessages());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n\nWARNING: only a warning\n\n");

    KtReportError("Failed.");
    testing::internal::CaptureStderr();
    // The summary is pushed on top of the list because its newest message is an error, so it
    // becomes the heading and "Failed." moves below it.
    EXPECT_TRUE(KtFlushDefaultMessagesWithError("Unable to read %s.", "x.pdf"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\n\nERROR: Unable to read x.pdf.\n       Failed.\n\n");
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());

    KtReportWarning("w");
    testing::internal::CaptureStderr();
    // With only a warning in the list the summary is left out and the result stays false.
    EXPECT_FALSE(KtFlushDefaultMessagesWithError("summary"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n\nWARNING: w\n\n");

    // An empty list must print nothing at all, not even the surrounding blank lines.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(KtFlushDefaultMessages());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(DefaultListTest, CancelCheck) {
    // Without a hook nothing can cancel, and asking must leave no message behind.
    EXPECT_FALSE(KtCheckCanceled());
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());

    int calls = 0;
    bool answer = false;
    // The hook lambda captures nothing, so it reaches the counter and the answer through this
    // struct, handed over as KtCancelHookData.
    struct Hook {
        int* calls;
        bool* answer;
    } hook{&calls, &answer};
    KtCancelHook = [](void* data) {
        Hook* h = static_cast<Hook*>(data);
        ++*h->calls;
        return *h->answer;
    };
    KtCancelHookData = &hook;
    EXPECT_FALSE(KtCheckCanceled());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());

    answer = true;
    // A cancel is not remembered in place of asking: both rounds call the hook again, which with
    // the earlier call makes 3.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(KtCheckCanceled());
        ASSERT_TRUE(KtDefaultMessageList.first());
        EXPECT_TRUE(KtDefaultMessageList.first()->isError());
        EXPECT_EQ(KtDefaultMessageList.first()->text(), "Canceled.");
    }
    EXPECT_EQ(calls, 3);
    // A reader that stops on the cancel leaves its warning on top.
    KtReportWarning("Read aborted.");
    EXPECT_TRUE(KtDefaultMessageList.lastIsWarning());
    EXPECT_EQ(KtDefaultMessageList.first()->next()->text(), "Canceled.");
}

} // namespace

// A mark records a position in the list, and the queries look only at messages pushed later.
// errorSince judges the newest of them, anyErrorSince looks at them all: an error followed by a
// warning gives false for the first and true for the second.
TEST(KtMessageListTest, MarksJudgeOnlyWhatCameAfterThem) {
    struct Case {
        const char* name;
        std::vector<bool> before; // true: error
        std::vector<bool> after;
        bool newestError;
        bool anyError;
        bool anyMessage;
    };
    const Case cases[] = {
        {"nothing after an old error", {true}, {}, false, false, false},
        {"a warning after an old error", {true}, {false}, false, false, true},
        {"an error after the mark", {}, {true}, true, true, true},
        {"an error then a warning", {false}, {true, false}, false, true, true},
        {"only warnings", {}, {false, false}, false, false, true},
    };
    for (const Case& c : cases) {
        KtMessageList list;
        for (bool e : c.before)
            e ? list.error("old") : list.warning("old");
        const KtMessageMark mark = list.mark();
        for (bool e : c.after)
            e ? list.error("new") : list.warning("new");
        EXPECT_EQ(c.newestError, list.errorSince(mark)) << c.name;
        EXPECT_EQ(c.anyError, list.anyErrorSince(mark)) << c.name;
        EXPECT_EQ(c.anyMessage, list.hasMessagesSince(mark)) << c.name;
        // Demoting touches only a message pushed after the mark.
        bool oldNewestWasError = !c.before.empty() && c.before.back();
        list.demoteNewestSince(mark);
        // Only an old error with nothing pushed after the mark may still be the newest error. In
        // the first case it stays one; in the third the new error has been demoted to a warning.
        EXPECT_EQ(list.newestIsError(), c.after.empty() && oldNewestWasError) << c.name;
    }
    // A default mark comes before everything.
    KtMessageList list;
    list.error("first");
    EXPECT_TRUE(list.errorSince(KtMessageMark()));
    EXPECT_FALSE(KtMessageList().newestIsError());
}
