// Tests of the one save path of the data files: a failed write never replaces the old file.
#include "toolkit/KtSaveFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

// The first text is expected when the file cannot be created, the second when the save fails after
// that. The path takes the place of %s, and the tests compare against the filled-in results.
const KtSaveTexts texts = {"Couldn't create \"%s\".", "Unable to save \"%s\"."};

// One way a writer can end. The saved field gives the expected return value of KtSaveFile and also
// selects which file content and messages the test demands.
struct SaveCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table below must capture nothing; that is
    // why the message list comes in as an argument.
    bool (*write)(std::ostream&, KtMessageList&);
    bool saved;
    // A message the writer pushed that must be on the list, or null.
    const char* writerMessage;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// SaveCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

class SavesThroughOnePath : public testing::TestWithParam<SaveCase> {};

TEST_P(SavesThroughOnePath, KeepsTheOldFileUnlessEverythingWasWritten) {
    const SaveCase& c = GetParam();
    ScratchDir dir;
    std::string path = dir.file("data.txt");
    // Old content that differs from both writer outputs: "previous" after the call means the file
    // was kept, while "half" would mean that a partial write got through.
    writeWhole(path, "previous");
    KtMessageList list;
    // The writer gets the same list that is passed to KtSaveFile, so an error it pushes can turn
    // the result into a failure even when it returns true.
    bool saved =
        KtSaveFile(path.c_str(), &list, texts, [&](std::ostream& os) { return c.write(os, list); });
    EXPECT_EQ(saved, c.saved);
    std::vector<std::string> messages = takeMessages(list);
    if (c.saved) {
        EXPECT_EQ(readWhole(path), "new content\n");
        std::vector<std::string> expected;
        if (c.writerMessage)
            expected.push_back(c.writerMessage);
        // The comparison is exact: a successful save adds no message of its own, so the list is
        // empty or holds just the writer's message.
        EXPECT_EQ(messages, expected);
    } else {
        EXPECT_EQ(readWhole(path), "previous");
        // Stops the test here on an empty list, because calling front() on an empty vector is
        // undefined.
        ASSERT_FALSE(messages.empty());
        // takeMessages puts the summary first even when the writer pushed an error before it;
        // takeInOrder, used in the last test, puts it at the back.
        EXPECT_EQ(messages.front(), "Unable to save \"" + path + "\".");
    }
    if (c.writerMessage) {
        EXPECT_NE(std::find(messages.begin(), messages.end(), c.writerMessage), messages.end());
    }
    // Nothing is left beside the file.
    EXPECT_EQ(directoryEntries(dir.path()), std::vector<std::string>{"data.txt"});
}

// Three rows fail through one signal each: the return value, an error on the list, or the stream
// state. The row names become test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Writers, SavesThroughOnePath,
                         testing::Values(SaveCase{"Writes",
                                                  [](std::ostream& os, KtMessageList&) {
                                                      os << "new content\n";
                                                      return true;
                                                  },
                                                  true, nullptr},
                                         SaveCase{"ReturnsFalse",
                                                  [](std::ostream& os, KtMessageList&) {
                                                      os << "half";
                                                      return false;
                                                  },
                                                  false, nullptr},
                                         SaveCase{"PushesAnError",
                                                  [](std::ostream& os, KtMessageList& list) {
                                                      os << "half";
                                                      list.error("The value cannot be written.");
                                                      // Returning true leaves the error on the list as the
                                                      // only reason for this save to fail.
                                                      return true;
                                                  },
                                                  false, "The value cannot be written."},
                                         SaveCase{"FailsTheStream",
                                                  [](std::ostream& os, KtMessageList&) {
                                                      os << "half";
                                                      // The text before this was accepted and the writer
                                                      // reports success, so only the state of the stream
                                                      // shows the failure.
                                                      os.setstate(std::ios::badbit);
                                                      return true;
                                                  },
                                                  false, nullptr},
                                         SaveCase{"PushesAWarning",
                                                  [](std::ostream& os, KtMessageList& list) {
                                                      os << "new content\n";
                                                      // Counterpart of the error row: a message of this
                                                      // severity must not stop the new content from
                                                      // replacing the old.
                                                      list.warning("Only a warning.");
                                                      return true;
                                                  },
                                                  true, "Only a warning."}),
                         [](const testing::TestParamInfo<SaveCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(KtSaveFile, AFileThatCannotBeCreatedIsReportedWithTheStreamsReason) {
    ScratchDir dir;
    // The directory "missing" is not made first, so creation fails before there is a stream to
    // write to, and the writer must not run.
    std::string path = dir.file("missing/data.txt");
    KtMessageList list;
    bool called = false;
    EXPECT_FALSE(KtSaveFile(path.c_str(), &list, texts, [&](std::ostream&) {
        called = true;
        return true;
    }));
    EXPECT_FALSE(called);
    std::vector<std::string> messages = takeMessages(list);
    // The summary alone is not enough; at least one more message has to give the reason.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages.front(), "Couldn't create \"" + path + "\".");
}

TEST(KtSaveFile, OptionsWriteAPlainFileAndKeepTheStreamsNotesAfterARefusal) {
    ScratchDir dir;
    KtMessageList list;
    const std::string packedName = dir.file("data.gz");
    // The stream's conversion to bool is explicit, so the cast is needed to make its state the
    // writer's result. The save must succeed, as the rounds below need an old file to keep.
    ASSERT_TRUE(KtSaveFile(packedName.c_str(), &list, texts,
                           [](std::ostream& os) { return bool(os << "plain text\n"); },
                           {true, false}));
    EXPECT_EQ(readWhole(packedName), "plain text\n");

    // A refusal gives the writer's reason, then the stream's notes when asked for, then the
    // summary; the old file stays either way.
    for (bool notes : {false, true}) {
        SCOPED_TRACE(notes);
        EXPECT_FALSE(KtSaveFile(packedName.c_str(), &list, texts,
                                [&](std::ostream& os) {
                                    os << "half";
                                    list.error("The value cannot be written.");
                                    return true;
                                },
                                {true, notes}));
        // Both rounds share one list, so the exact counts below rely on this call emptying it.
        std::vector<std::string> messages = takeInOrder(list);
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages.front(), "The value cannot be written.");
        EXPECT_EQ(messages.back(), "Unable to save \"" + packedName + "\".");
        // Whole messages are compared, so the summary, which begins with the same words, is not
        // taken for this note.
        const bool noted = std::find(messages.begin(), messages.end(),
                                     "Unable to save \"" + packedName +
                                         "\"; the file was left as it was.") != messages.end();
        EXPECT_EQ(noted, notes);
        // Two messages are the writer's reason and the summary; with notes on, two more from the
        // stream stand between them, one of which is the note searched for above.
        EXPECT_EQ(messages.size(), notes ? 4u : 2u) << ::testing::PrintToString(messages);
        EXPECT_EQ(readWhole(packedName), "plain text\n");
    }
}

} // namespace
