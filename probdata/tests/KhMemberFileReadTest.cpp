// Every kind of member file read from a hostile file: a zero byte, a compressed file with
// garbage after its data, and a named pipe in place of the file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "probdata/KhBodyDefData.h"
#include "probdata/KhBodySearchData.h"
#include "probdata/KhMeasuredData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "probdata/KhUnscaledData.h"
#include "probdata/tests/BodyDefTestSupport.h"
#include "probdata/tests/KhScaleDefTestUtil.h"
#include "probdata/tests/PdFilesTestSupport.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/IncludeFanOutSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

// One row of the read tests' parameter table. Each test in the suite runs once per row, and takes
// the file it damages from the row's sample.
struct Kind {
    const char* name;
    const char* sample; // a file of the kind that reads cleanly
    // Takes the full path of the file to read. It returns nothing, so a test learns the outcome
    // from what the read leaves on the default message list.
    std::function<void(const std::string&)> read;
};

// Test names and messages show the kind by its name.
void PrintTo(const Kind& kind, std::ostream* os) {
    *os << kind.name;
}

// Built by the first call and then shared by every later one. The reference is const because the
// scale definition reads and saves in this program work from the same object.
const KhProbDefData& scaleProbDef() {
    static const KhProbDefData def = sampleProbDef();
    return def;
}

// The static object is filled in place by buildProbDef, so the flag is needed to keep a second
// call from filling it again. Callers pass its address on to readFile and writeFile; being static,
// it outlives each of those calls.
const KhProbDefData& bodyProbDef() {
    static KhProbDefData def;
    static bool built = false;
    if (!built) {
        buildProbDef(def, {{"Pelvis", 0}, {"Arm", 1}, {"Hand", 2}}, 2, 1, 1, 1);
        built = true;
    }
    return def;
}

// Each lambda reads into a temporary object that is gone when the statement ends, so a failed read
// can't affect the next one. Body and scale definitions are read against a problem definition,
// which the lambda fetches only when it runs.
std::vector<Kind> kinds() {
    return {
        {"ProblemDefinition", "sample.pdf",
         [](const std::string& p) { KhProbDefData().readFile(p.c_str(), false); }},
        {"BodyDefinition", "sample.bdf",
         [](const std::string& p) { KhBodyDefData().readFile(p.c_str(), &bodyProbDef(), false); }},
        {"ScaleDefinition", "full.sdf",
         [](const std::string& p) { KhScaleDefData().readFile(scaleProbDef(), p.c_str(), false); }},
        {"Limits", "limits_tagged.lim",
         [](const std::string& p) { KhSysVarLimits().readFile(p.c_str(), false); }},
        {"MeasuredData", "subject.msd",
         [](const std::string& p) { KhMeasuredData().readFile(p.c_str()); }},
        {"SearchParameters", "sample.sch",
         [](const std::string& p) { KhBodySearchData().readFile(p.c_str()); }},
        {"UnscaledData", "sample.usd",
         [](const std::string& p) { KhUnscaledData().readFile(p.c_str()); }},
    };
}

// The default message list outlives a single test, so it is cleared on both sides: before, so that
// old messages don't count as this test's, and after, so that this test leaves none behind.
// GoogleTest makes a new fixture object for each test, so each has its own dir.
class MemberFileRead : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
    ScratchDir dir;
};

// Looks for part anywhere inside a message, so callers need not spell out the whole text. An empty
// list gives false.
bool anyMessageHas(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos)
            return true;
    return false;
}

TEST_P(MemberFileRead, AZeroByteIsRefusedNamingTheFileAndLine) {
    const Kind& kind = GetParam();
    std::string text = readWhole(testData(kind.sample));
    // The zero byte stands at the start of the third line.
    size_t third = text.find('\n', text.find('\n') + 1) + 1;
    text.insert(third, 1, '\0');
    std::string path = dir.file(kind.sample);
    writeWhole(path, text);
    kind.read(path);
    // Asked before takeMessages, so that it sees the list just as the read left it.
    EXPECT_TRUE(newestIsError());
    std::vector<std::string> texts = takeMessages();
    EXPECT_TRUE(anyMessageHas(texts, "Line 3 of \"" + path + "\" holds a zero byte."))
        << ::testing::PrintToString(texts);
}

// Reads the same compressed file twice, first clean and then with text added. The clean read must
// leave no messages, which ties the error of the second read to the added text alone.
TEST_P(MemberFileRead, GarbageAfterTheCompressedDataIsRefused) {
    const Kind& kind = GetParam();
    std::string packed = dir.file(std::string(kind.sample) + ".gz");
    {
        // The block ends the stream's life before the file is read. The stream gets a message list
        // of its own, apart from the default list that the test examines later.
        KtMessageList list;
        KtCompOFStream os;
        os.open(packed.c_str(), &list);
        os << readWhole(testData(kind.sample));
        // The close is checked because data may still be written at that point; if it failed, the
        // reads below would be testing a broken file.
        ASSERT_TRUE(os.close()) << takeJoinedMessages(list);
    }
    kind.read(packed);
    EXPECT_EQ(std::vector<std::string>(), takeMessages()) << "the clean file reads cleanly";

    // The argument is evaluated in full before writeWhole is entered, so the old bytes are in
    // memory by the time the same path is written again.
    writeWhole(packed, readWhole(packed) + "garbage after the data");
    kind.read(packed);
    EXPECT_TRUE(newestIsError());
    std::vector<std::string> texts = takeMessages();
    EXPECT_TRUE(anyMessageHas(texts, "Unable to decompress \"" + packed + "\""))
        << ::testing::PrintToString(texts);
}

// Opening a pipe for reading normally blocks until some process opens it for writing, and here
// none does. The read therefore has to notice what kind of file it has before it waits on it.
TEST_P(MemberFileRead, ANamedPipeIsRefusedWithoutWaitingForAWriter) {
    const Kind& kind = GetParam();
    std::string path = dir.file(kind.sample);
    // Mode 0600 lets the owner read and write, so the refusal can't come from missing permissions.
    ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    alarm(20); // a read that waits for a writer fails the test instead of hanging it
    kind.read(path);
    // Cancels the pending alarm. Left running, it would end the whole test program during some
    // later test, since SIGALRM ends the process by default.
    alarm(0);
    EXPECT_TRUE(newestIsError());
    std::vector<std::string> texts = takeMessages();
    EXPECT_TRUE(anyMessageHas(texts, "File is not a regular file."))
        << ::testing::PrintToString(texts);
}

// The generator puts the kind's name in the test name in place of an index. GoogleTest accepts
// only letters, digits and underscores there, and the names must differ within the suite.
INSTANTIATE_TEST_SUITE_P(Kinds, MemberFileRead, ::testing::ValuesIn(kinds()),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return std::string(info.param.name);
                         });

// Uses no fixture, so it clears the default list itself. Each case swaps a short piece of a sample
// for one with a megabyte-long word, then checks that the messages quote only its beginning.
TEST(MemberFileMessages, NamesAndWordsFromTheFileAreQuotedShort) {
    KtDefaultMessageList.clear();
    ScratchDir dir;
    const std::string huge(1 << 20, 'h');
    // The cut form of the long word: KtMessageQuoteLimit letters and three dots. A longer run of h
    // before the dots would contain this text too, so the length check in the loop is needed
    // beside it.
    const std::string quoted = std::string(KtMessageQuoteLimit, 'h') + "...";
    struct Case {
        const char* what;
        const char* sample;
        // Only the first place where from occurs is replaced.
        std::string from, to; // the change made to the sample
        std::function<void(const std::string&)> read;
    };
    const Case cases[] = {
        {"body name without a blank after its quote", "sample.pdf", "\"ForearmWithALongName_L\" ",
         "\"" + huge + "\"x",
         [](const std::string& p) { KhProbDefData().readFile(p.c_str(), false); }},
        {"unknown word in an include", "sample.bdf", "FILE_NAME:", huge + ":",
         [](const std::string& p) { KhBodyDefData().readFile(p.c_str(), &bodyProbDef(), false); }},
        {"unknown section", "sample.bdf", "INCLUDE {", huge + " {",
         [](const std::string& p) { KhBodyDefData().readFile(p.c_str(), &bodyProbDef(), false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = readWhole(testData(c.sample));
        size_t at = text.find(c.from);
        // Stops the test if a sample no longer holds the text to change; replace would throw when
        // given npos as its position.
        ASSERT_NE(std::string::npos, at);
        text.replace(at, c.from.size(), c.to);
        std::string path = dir.file(c.sample);
        writeWhole(path, text);
        c.read(path);
        EXPECT_TRUE(newestIsError());
        std::vector<std::string> texts = takeMessages();
        size_t longest = 0;
        for (const std::string& t : texts)
            longest = std::max(longest, t.size());
        // Bounds the whole message, not just the quote. With no messages longest stays 0 and this
        // passes, but the next check then fails.
        EXPECT_LT(longest, 400u);
        // Prints the number of messages rather than their text, since an uncut quote would fill
        // the output with a megabyte of letters.
        EXPECT_TRUE(anyMessageHas(texts, quoted)) << texts.size();
    }
}

// ---- Saves that fail ----

struct SaveKind {
    const char* name;
    const char* sample;
    // Reads the sample and saves it at the target; true when saved.
    std::function<bool(const std::string& sample, const std::string& target)> save;
};

void PrintTo(const SaveKind& kind, std::ostream* os) {
    *os << kind.name;
}

class MemberFileSave : public ::testing::TestWithParam<SaveKind> {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
    ScratchDir dir;
};

// Does the same search as anyMessageHas, here for the messages of the child process below.
bool hasText(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos)
            return true;
    return false;
}

// The save runs in a forked child because a lowered hard limit can't be raised again without
// privileges and would hamper the tests that follow. GoogleTest failures recorded in a child don't
// reach the parent, so the child reports through its exit status instead.
TEST_P(MemberFileSave, ASaveBeyondTheFileSizeLimitNamesTheReasonAndKeepsTheOldFile) {
    const SaveKind& kind = GetParam();
    const std::string sample = testData(kind.sample);
    const std::string target = dir.file(std::string("saved-") + kind.sample);
    // Eight bytes written before the limit is set, so the old file itself fits under it.
    writeWhole(target, "previous");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The default action of SIGXFSZ would end the process at the first write beyond it.
        signal(SIGXFSZ, SIG_DFL);
        struct rlimit limit;
        // Applies to each file the child writes: nothing may be written past byte 16. With the
        // signal held off, the write fails with EFBIG, whose text the message must carry.
        limit.rlim_cur = limit.rlim_max = 16;
        setrlimit(RLIMIT_FSIZE, &limit);
        bool saved = kind.save(sample, target);
        std::vector<std::string> texts = takeMessages();
        // One bit per failed check, so that several can be reported together: 6 means that both
        // the reason and the 'left as it was' text were missing. The largest sum, 15, fits in an
        // exit status.
        int failures = 0;
        if (saved)
            failures |= 1;
        if (!hasText(texts, strerror(EFBIG)))
            failures |= 2;
        if (!hasText(texts, "the file was left as it was"))
            failures |= 4;
        // The sample lies outside dir, so the target must be the only entry; a second one would be
        // a leftover of the failed save.
        if (readWhole(target) != "previous" || directoryEntries(dir.path()).size() != 1)
            failures |= 8;
        if (failures != 0)
            fprintf(stderr, "failures %d: %s\n", failures, ::testing::PrintToString(texts).c_str());
        // Leaves without running destructors or exit handlers, and without returning into
        // GoogleTest, which would go on to run the remaining tests in the child. The text above
        // still gets out because stderr is unbuffered.
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // A child ended by a signal has no exit status to examine, so this must hold before the next
    // line reads it.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(0, WEXITSTATUS(status)) << "1 saved, 2 no reason, 4 no 'left as it was', 8 not kept";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MemberFileSave,
    ::testing::Values(SaveKind{"ProblemDefinition", "sample.pdf",
                               [](const std::string& from, const std::string& to) {
                                   KhProbDefData d;
                                   d.readFile(from.c_str(), false);
                                   return d.writeFile(to.c_str());
                               }},
                      SaveKind{"BodyDefinition", "sample.bdf",
                               [](const std::string& from, const std::string& to) {
                                   KhBodyDefData d;
                                   d.readFile(from.c_str(), &bodyProbDef(), false);
                                   return d.writeFile(to.c_str(), &bodyProbDef());
                               }},
                      SaveKind{"ScaleDefinition", "full.sdf",
                               [](const std::string& from, const std::string& to) {
                                   KhScaleDefData d;
                                   d.readFile(scaleProbDef(), from.c_str(), false);
                                   // More than the stream buffers, so that writes fail before the
                                   // end.
                                   for (int id = 1000; id < 5000; ++id) {
                                       // The loop adds 4000 overrides with distinct ids, 1000 to
                                       // 4999.
                                       KhScaleDefData::SysVarGuideOverride guide;
                                       guide.sysVarId = id;
                                       guide.value = guide.weight = 1;
                                       d.guideOverrides.append(guide);
                                   }
                                   return d.writeFile(to.c_str(), scaleProbDef());
                               }},
                      SaveKind{"Limits", "limits_tagged.lim",
                               [](const std::string& from, const std::string& to) {
                                   KhSysVarLimits d;
                                   d.readFile(from.c_str(), false);
                                   return d.writeFile(to.c_str());
                               }},
                      SaveKind{"SearchParameters", "sample.sch",
                               [](const std::string& from, const std::string& to) {
                                   KhBodySearchData d;
                                   d.readFile(from.c_str());
                                   return d.writeFile(to.c_str());
                               }}),
    [](const ::testing::TestParamInfo<SaveKind>& info) { return std::string(info.param.name); });

// ---- Includes that fan out ----

void writeProbDef(const std::string& path, const std::string& next) {
    KhProbDefData def;
    // Naming the next file twice doubles the reads at each level: a chain of four files costs 1 +
    // 2 + 4 + 8 = 15 reads. An empty next makes the last file of the chain, without includes.
    if (!next.empty()) {
        def.addInclude(next.c_str(), "", 0, -1);
        def.addInclude(next.c_str(), "", 0, -1);
    }
    // A failed ASSERT leaves only this helper, not the test that called it, though the test is
    // still marked as failed.
    ASSERT_TRUE(def.writeFile(path.c_str())) << newestText();
}

// Writes the file as text, with every count at zero, so that the includes are its only content.
void writeBodyDef(const std::string& path, const std::string& next) {
    std::string text = "Kyn Model File\nv1.00\n0    ; # of cameras\n0    ; # of bodies\n"
                       "0    ; # of real points\n0    ; # of fixed points \n"
                       "0    ; # of double points\n0    ; # of artificial pairs\n";
    // The test for an empty next sits in the loop condition, so the last file of a chain gets no
    // INCLUDE block at all.
    for (int i = 0; i < 2 && !next.empty(); ++i)
        text += "INCLUDE {\n  FILE_NAME: " + next + "\n  BODY_NAME_SUFFIX: \n}\n";
    writeWhole(path, text);
}

void writeLimits(const std::string& path, const std::string& next) {
    std::string text = "Kyn System Variable Limits File\nv2.00\n";
    for (int i = 0; i < 2 && !next.empty(); ++i)
        text += "INCLUDE {\n  FILE_NAME: " + next + "\n}\n";
    writeWhole(path, text);
}

class IncludeFanOut : public ::testing::TestWithParam<testsupport::IncludeFanOutKind> {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
    ScratchDir dir;
};

// The check itself is shared; the row supplies the file extension, a function that writes one file
// of the chain, one that reads it, and the message to expect.
TEST_P(IncludeFanOut, StopsAtTheCapOnFilesReadAndCountsAfreshForTheNextRead) {
    testsupport::expectFanOutStopsAtTheBound(GetParam(), dir);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, IncludeFanOut,
    ::testing::Values(
        testsupport::IncludeFanOutKind{"ProblemDefinition", ".pdf", writeProbDef,
                   [](const std::string& p) { KhProbDefData().readFile(p.c_str(), true); },
                   "Unable to include sub-problem definition data.", nullptr},
        testsupport::IncludeFanOutKind{
            "BodyDefinition", ".bdf", writeBodyDef,
            [](const std::string& p) { KhBodyDefData().readFile(p.c_str(), &bodyProbDef(), true); },
            "Unable to include sub-body def data.", nullptr},
        testsupport::IncludeFanOutKind{"Limits", ".lim", writeLimits,
                   [](const std::string& p) { KhSysVarLimits().readFile(p.c_str(), true); },
                   "Unable to include sub-limits.", nullptr}),
    testsupport::includeFanOutName);

} // namespace
