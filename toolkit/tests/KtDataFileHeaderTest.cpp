// Tests of the datafile header: the written layout and the acceptance rule of the reader.
#include "toolkit/KtDataFileHeader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "toolkit/KtMessageList.h"

namespace {

// Error texts newest first; a warning shows as "W:" + text.
std::vector<std::string> messages(const KtMessageList& list) {
    std::vector<std::string> out;
    for (KtMessage* m = list.first(); m; m = m->next())
        out.push_back((m->isError() ? "" : "W:") + std::string(m->text().chars()));
    return out;
}

using Texts = std::vector<std::string>;

// The list is fresh for each call, so the result holds just the messages of this one reading.
std::vector<std::string> readHeader(const std::string& file, float version) {
    std::istringstream in(file);
    KtMessageList list;
    KtReadDataFileHeader(in, "MAGIC", &list, version);
    return messages(list);
}

TEST(KtDataFileHeader, WritesMagicAndVersionWithTwoDecimals) {
    struct Case {
        float version;
        const char* expected;
    };
    // 10.126 gives 10.13: the third decimal is rounded, not cut off.
    const Case cases[] = {
        {1, "MAGIC\nv1.00\n"}, {2.5f, "MAGIC\nv2.50\n"}, {10.126f, "MAGIC\nv10.13\n"}};
    for (const Case& k : cases) {
        std::ostringstream out;
        KtWriteDataFileHeader(out, "MAGIC", k.version);
        EXPECT_EQ(out.str(), k.expected);
    }
}

TEST(KtDataFileHeader, WriterRestoresStreamFormatting) {
    std::ostringstream out;
    out.precision(6);
    std::ios::fmtflags before = out.flags();
    KtWriteDataFileHeader(out, "M", 1.5f);
    EXPECT_EQ(out.precision(), 6);
    EXPECT_EQ(out.flags(), before);
    // With the two-decimal format left in place this would print 0.33 instead of six digits.
    out << 1.0 / 3;
    EXPECT_EQ(out.str(), "M\nv1.50\n0.333333");
}

TEST(KtDataFileHeader, NullMagicMarksStreamBad) {
    std::ostringstream out;
    KtWriteDataFileHeader(out, nullptr, 1);
    // bad() looks at badbit alone, so a writer that set just failbit would not pass.
    EXPECT_TRUE(out.bad());
}

TEST(KtDataFileHeader, WrittenHeaderReadsBackUnderSameMajorVersion) {
    std::ostringstream out;
    KtWriteDataFileHeader(out, "MAGIC", 1);
    out << "entry: 1\n";
    // Version 1.00 is accepted by 1.00 and by the newer minor 1.50; a change of the whole part, as
    // with 2.0 below, is refused.
    for (float app : {1.0f, 1.5f}) {
        std::istringstream in(out.str());
        KtMessageList list;
        KtReadDataFileHeader(in, "MAGIC", &list, app);
        EXPECT_FALSE(list.hasMessages());
        std::string rest;
        std::getline(in, rest);
        EXPECT_EQ(rest, "entry: 1"); // the stream stands on the first entry
    }
    EXPECT_EQ(readHeader(out.str(), 2.0f),
              Texts{"Unsupported datafile version 1.00. Application uses version 2.00."});
}

TEST(KtDataFileHeader, AcceptanceTable) {
    struct Case {
        const char* file;
        float app;
        Texts expected; // newest first
    };
    const std::string header = "Unable to read data file header.";
    const std::string notA = "File is not a MAGIC";
    const std::string noVersion = "Unable to read data file version.";
    // The first line needs to begin with the magic text; what follows it on that line does not
    // matter, while the shorter "MAGI" is refused. An empty first line counts as unreadable rather
    // than as a wrong id. For the version, one marker character and blanks after it are passed
    // over. The whole parts must then agree: 1.99 passes for 1.00 and 0.99 does not. -0.5 is
    // refused for 0.0, so cutting both toward zero, which gives 0 twice, is not enough.
    const Case cases[] = {
        {"MAGIC\nv1.99\n", 1.0f, {}},
        {"MAGIC\nv0.99\n",
         1.0f,
         {"Unsupported datafile version 0.99. Application uses version 1.00."}},
        {"MAGIC and more text\nv1.00\n", 1.0f, {}},
        {"MAGIC\nx1.20\n", 1.0f, {}},
        {"MAGIC\nv  1.20\n", 1.0f, {}},
        {"MAGIC\n\n\nv1.20", 1.0f, {}},
        // Without a marker the first digit is taken for it: "1.5" leaves ".5".
        {"MAGIC\n1.5\n",
         1.0f,
         {"Unsupported datafile version 0.50. Application uses version 1.00."}},
        {"MAGIC\nv-0.5\n",
         0.0f,
         {"Unsupported datafile version -0.50. Application uses version 0.00."}},
        {"", 1.0f, {notA, header}},
        {"\nMAGIC\nv1.00\n", 1.0f, {notA, header}},
        {"MAGI\nv1.00\n", 1.0f, {notA, "Invalid datafile header id."}},
        {"OTHER\nv1.00\n", 1.0f, {notA, "Invalid datafile header id."}},
        {"MAGIC\n", 1.0f, {noVersion}},
        {"MAGIC\nv\n", 1.0f, {noVersion}},
        {"MAGIC\nvabc\n", 1.0f, {noVersion}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        EXPECT_EQ(readHeader(k.file, k.app), k.expected);
    }
}

TEST(KtDataFileHeader, MagicIsNeverUsedAsFormat) {
    // Read as a format, %s and %n would look for arguments that are not there; the messages must
    // show the magic text as it stands.
    std::istringstream in("x\nv1\n");
    KtMessageList list;
    KtReadDataFileHeader(in, "%s%n", &list, 1);
    EXPECT_EQ(messages(list), (Texts{"File is not a %s%n", "Invalid datafile header id."}));
}

TEST(KtDataFileHeader, NullListReportsOnDefaultList) {
    // KtDefaultMessageList is shared by the whole process, so it is cleared before the check and
    // again after it, leaving nothing for other tests.
    KtDefaultMessageList.clear();
    std::istringstream in("");
    KtReadDataFileHeader(in, "MAGIC", nullptr, 1);
    EXPECT_EQ(messages(KtDefaultMessageList),
              (Texts{"File is not a MAGIC", "Unable to read data file header."}));
    KtDefaultMessageList.clear();
}

} // namespace
