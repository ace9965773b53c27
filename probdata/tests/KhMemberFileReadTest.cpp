// Every kind of member file read from a hostile file: a zero byte, a compressed file with
// garbage after its data, and a named pipe in place of the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "probdata/KhBodyDefData.h"
#include "probdata/KhBodySearchData.h"
#include "probdata/KhMeasuredData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "probdata/tests/BodyDefTestSupport.h"
#include "probdata/tests/KhScaleDefTestUtil.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

struct Kind {
    const char* name;
    const char* sample; // a file of the kind that reads cleanly
    std::function<void(const std::string&)> read;
};

// Test names and messages show the kind by its name.
void PrintTo(const Kind& kind, std::ostream* os) {
    *os << kind.name;
}

const KhProbDefData& scaleProbDef() {
    static const KhProbDefData def = sampleProbDef();
    return def;
}

const KhProbDefData& bodyProbDef() {
    static KhProbDefData def;
    static bool built = false;
    if (!built) {
        buildProbDef(def, {{"Pelvis", 0}, {"Arm", 1}, {"Hand", 2}}, 2, 1, 1, 1);
        built = true;
    }
    return def;
}

std::vector<Kind> kinds() {
    return {
        {"ProblemDefinition", "sample.pdf",
         [](const std::string& p) { KhProbDefData().readFile(p.c_str(), false); }},
        {"BodyDefinition", "sample.bdf",
         [](const std::string& p) { KhBodyDefData().readFile(p.c_str(), &bodyProbDef(), false); }},
        {"ScaleDefinition", "full.sdf",
         [](const std::string& p) { KhScaleDefData().readFile(p.c_str(), scaleProbDef(), false); }},
        {"Limits", "limits_tagged.lim",
         [](const std::string& p) { KhSysVarLimits().readFile(p.c_str(), false); }},
        {"MeasuredData", "subject.msd",
         [](const std::string& p) { KhMeasuredData().readFile(p.c_str()); }},
        {"SearchParameters", "sample.sch",
         [](const std::string& p) { KhBodySearchData().readFile(p.c_str()); }},
    };
}

class MemberFileRead : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
    ScratchDir dir;
};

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
    EXPECT_TRUE(newestIsError());
    std::vector<std::string> texts = takeMessages();
    EXPECT_TRUE(anyMessageHas(texts, "Line 3 of \"" + path + "\" holds a zero byte."))
        << ::testing::PrintToString(texts);
}

TEST_P(MemberFileRead, GarbageAfterTheCompressedDataIsRefused) {
    const Kind& kind = GetParam();
    std::string packed = dir.file(std::string(kind.sample) + ".gz");
    {
        KtMessageList list;
        KtCompOFStream os;
        os.open(packed.c_str(), &list);
        os << readWhole(testData(kind.sample));
        ASSERT_TRUE(os.close()) << takeJoinedMessages(list);
    }
    kind.read(packed);
    EXPECT_EQ(std::vector<std::string>(), takeMessages()) << "the clean file reads cleanly";

    writeWhole(packed, readWhole(packed) + "garbage after the data");
    kind.read(packed);
    EXPECT_TRUE(newestIsError());
    std::vector<std::string> texts = takeMessages();
    EXPECT_TRUE(anyMessageHas(texts, "Unable to decompress \"" + packed + "\""))
        << ::testing::PrintToString(texts);
}

TEST_P(MemberFileRead, ANamedPipeIsRefusedWithoutWaitingForAWriter) {
    const Kind& kind = GetParam();
    std::string path = dir.file(kind.sample);
    ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    alarm(20); // a read that waits for a writer fails the test instead of hanging it
    kind.read(path);
    alarm(0);
    EXPECT_TRUE(newestIsError());
    std::vector<std::string> texts = takeMessages();
    EXPECT_TRUE(anyMessageHas(texts, "File is not a regular file."))
        << ::testing::PrintToString(texts);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MemberFileRead, ::testing::ValuesIn(kinds()),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
