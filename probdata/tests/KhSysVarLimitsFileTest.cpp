// Tests of the limits file: both layouts byte for byte, compressed files, header and entry
// errors with their messages, includes kept and resolved, cancel polling and safe saving.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "KhPDDTestUtil.h"
#include "probdata/KhSysVarLimits.h"
#include "probdata/testsupport/LimitsReadOutcome.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

// Runs the tagged writer into a memory stream and returns its text as a string copy, so the result
// outlives the stream. A refused write marks the test failed but still returns what the stream
// holds, so a comparison built on this helper goes on to show its own difference.
std::string written(const KhSysVarLimits& set) {
    KtOSStream os;
    EXPECT_TRUE(set.write(os));
    return os.text();
}

// Untagged counterpart of written(), with the same handling of a refused write. The two forms
// carry different data from one set: guide values, weights and includes are checked through
// written(), ids and bounds through both.
std::string writtenUntagged(const KhSysVarLimits& set) {
    KtOSStream os;
    EXPECT_TRUE(set.writeUntagged(os));
    return os.text();
}

// Reads from a string through a plain input stream with no cancel or path argument beyond null, so
// the messages lack the outer "Unable to read limit data file" line that readFile adds. With
// resolve left false, INCLUDE entries stay in set.includes and no other file is opened.
bool readText(KhSysVarLimits& set, const std::string& text, bool resolve = false) {
    std::istringstream in(text);
    return set.read(in, resolve, nullptr);
}

// A text that starts with these two lines is read as the tagged form. The tests of the untagged
// form start with some other first line instead, and that choice of first line is what selects the
// reader.
const char* const kHeader = "Kyn System Variable Limits File\nv2.00\n";

std::string tagged(const std::string& body) {
    return kHeader + body;
}

// Returns the ids in list order without sorting them, so comparisons with it check the order of
// the records as well as which ones are present.
std::vector<int> idsOf(const KhSysVarLimits& set) {
    std::vector<int> ids;
    // The list holds pointers to records, so the cursor's data is the address of such a pointer
    // and has to be dereferenced once before the record's fields can be reached.
    for (KtDLListReadCursor c(set.limits); !c.atEnd(); c.next())
        ids.push_back((*static_cast<KhSysVarLimit* const*>(c.data()))->id);
    return ids;
}

// Flattens the includes to "name@offset" strings in list order, so one vector comparison covers
// names, offsets and order. An include added as ("sub.lim", 4) gives "sub.lim@4", and one whose
// offset is -1 gives "other.lim@-1".
std::vector<std::string> includeNames(const KhSysVarLimits& set) {
    std::vector<std::string> names;
    for (KtDLListReadCursor c(set.includes); !c.atEnd(); c.next()) {
        const KhSysVarLimitsInclude* e = *static_cast<KhSysVarLimitsInclude* const*>(c.data());
        names.push_back(std::string(e->fileName.chars()) + "@" + std::to_string(e->offset));
    }
    return names;
}

// Gives every test its own scratch directory and an empty message list. Both readers refuse to
// work when messages are already pending, so one test's leftovers would otherwise make the next
// one fail for a reason of its own.
class LimitsFileTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    std::string dir;

    void SetUp() override {
        KtDefaultMessageList.clear();
        dir = scratch.path();
        // An empty path would turn the names built by path() into names below the file system
        // root, so the test ends here before it can write anything.
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        KtDefaultMessageList.clear();
        // The cancel tests point the hook's data at a local counter. Removing the hook keeps a
        // later read from calling it with the address of a variable that is gone.
        KtCancelHook = nullptr;
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
};

// ---- Layouts ----

TEST_F(LimitsFileTest, TaggedGoldenFileReadsAndWritesBackByteForByte) {
    // The golden bytes are fetched before the set is read, and serve for both ways out: the stream
    // writer and the file writer must each reproduce them exactly.
    const std::string golden = readWhole(testData("limits_tagged.lim"));
    KhSysVarLimits set;
    ASSERT_TRUE(set.readFile(testData("limits_tagged.lim").c_str(), false));
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    EXPECT_EQ(idsOf(set), (std::vector<int>{1, 2, 3, 4, 7}));

    const KhSysVarLimit* one = set.findLimit(1);
    EXPECT_EQ(one->mode, 3);
    // Exact float comparison works here because -1.5, 0.25, 0.5 and 3 have exact binary forms, so
    // reading them from decimal text loses nothing.
    EXPECT_EQ(one->lower, -1.5f);
    EXPECT_TRUE(one->lowerWeightGiven);
    EXPECT_EQ(one->lowerWeight, 0.25f);
    // Whether a weight was given is a flag apart from its value, which lets the writer leave out a
    // WEIGHT line that the file did not have. Without the flag the rewrite could not match byte
    // for byte.
    EXPECT_FALSE(one->upperWeightGiven);
    const KhSysVarLimit* two = set.findLimit(2);
    EXPECT_EQ(two->mode, 1);
    EXPECT_EQ(two->guideValue, 0.5f);
    EXPECT_EQ(two->guideWeight, 3.0f); // linear scale: not squared
    EXPECT_EQ(set.findLimit(4)->mode, 0);
    EXPECT_EQ(set.findLimit(4)->guideWeight, 0);
    EXPECT_EQ(includeNames(set), (std::vector<std::string>{"more.lim@10", "other.lim@-1"}));

    EXPECT_EQ(written(set), golden);
    ASSERT_TRUE(set.writeFile(path("copy.lim").c_str()));
    EXPECT_EQ(readWhole(path("copy.lim")), golden);
}

// Resolving includes is switched on here, and this form has none, so the result must be the same
// as a plain read. The expected table also pins how the bounds map to the mode: 1 is upper only, 2
// lower only, 3 both and 0 neither.
TEST_F(LimitsFileTest, UntaggedGoldenFileReadsAndWritesBackByteForByte) {
    const std::string golden = readWhole(testData("limits_untagged.lim"));
    KhSysVarLimits set;
    ASSERT_TRUE(set.readFile(testData("limits_untagged.lim").c_str(), true));
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    EXPECT_EQ(idsOf(set), (std::vector<int>{1, 2, 3, 4, 12, 250}));
    struct Want {
        int id, mode;
        float lower, upper;
    } wants[] = {{1, 3, -1.5f, 2.5f}, {2, 1, 0, 100},      {3, 2, -0.25f, 0},
                 {4, 0, 0, 0},        {12, 3, 0, 45.125f}, {250, 1, 0, 1234.5625f}};
    for (const Want& w : wants) {
        const KhSysVarLimit* l = set.findLimit(w.id);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->mode, w.mode) << w.id;
        // A bound is compared just when the mode makes it active. The 0 given in the table for an
        // inactive one, such as the lower bound of variable 2, is a filler and not an expected
        // value.
        if (l->hasLower()) {
            EXPECT_EQ(l->lower, w.lower) << w.id;
        }
        if (l->hasUpper()) {
            EXPECT_EQ(l->upper, w.upper) << w.id;
        }
        // The untagged form has no place for weights or guides, so a record read from it must show
        // no given weights and a guide weight of 0.
        EXPECT_FALSE(l->lowerWeightGiven || l->upperWeightGiven);
        EXPECT_EQ(l->guideWeight, 0);
    }
    EXPECT_EQ(writtenUntagged(set), golden);
}

// Covers a mix of active limits, weights, guides and an include in one set, and sends it through
// both forms. Equality is checked on the set and again on its text, since the text also shows the
// order of records and which weights count as given.
TEST_F(LimitsFileTest, WhatTheWriterWritesReadsBackEqual) {
    KhSysVarLimits set;
    set.setLowerLimit(1, -0.75f);
    set.setUpperLimit(1, 3);
    set.setLowerWeight(1, 2.5f);
    set.setUpperWeight(2, 0.125f); // weight of an inactive limit: not written
    set.setUpperLimit(3, 1e-3f);
    set.setGuideValue(3, -4);
    set.setGuideWeight(3, 0.5f);
    set.setLowerLimit(9, -1e6f);
    set.addInclude("sub.lim", 4);

    KhSysVarLimits back;
    ASSERT_TRUE(readText(back, written(set)));
    // Holds although variable 2 exists in one set alone: it has just an inactive weight, the
    // tagged writer leaves it out, and the comparison does not count such a record as a
    // difference.
    EXPECT_TRUE(back == set);
    EXPECT_EQ(written(back), written(set));
    EXPECT_EQ(includeNames(back), (std::vector<std::string>{"sub.lim@4"}));

    KhSysVarLimits untagged;
    ASSERT_TRUE(readText(untagged, writtenUntagged(set)));
    // Variable 2 is back in this list because the untagged writer puts out a record even when
    // neither bound is active, whereas the tagged writer drops it.
    EXPECT_EQ(idsOf(untagged), (std::vector<int>{1, 2, 3, 9}));
    EXPECT_EQ(untagged.findLimit(3)->upper, 1e-3f);
    EXPECT_EQ(untagged.findLimit(9)->lower, -1e6f);
}

// The suffix of the file name selects compression on writing. Reading must undo it without being
// told, and the unpacked contents must still match the golden file byte for byte.
TEST_F(LimitsFileTest, CompressedFilesAreWrittenAndReadThroughTheFilter) {
    KhSysVarLimits set;
    ASSERT_TRUE(set.readFile(testData("limits_tagged.lim").c_str(), false));
    const std::string gz = path("limits.lim.gz");
    ASSERT_TRUE(set.writeFile(gz.c_str()));
    const std::string bytes = readWhole(gz);
    // The size is asserted first because the next line takes the first two bytes, which are the
    // signature that opens every gzip stream. Finding them shows that the file was really
    // compressed and not just named so.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\x1f\x8b"));

    KhSysVarLimits back;
    ASSERT_TRUE(back.readFile(gz.c_str(), false));
    EXPECT_TRUE(back == set);
    EXPECT_EQ(written(back), readWhole(testData("limits_tagged.lim")));
    // Named without its suffix, the compressed variant is read in its place.
    KhSysVarLimits again;
    ASSERT_TRUE(again.readFile(path("limits.lim").c_str(), false));
    EXPECT_TRUE(again == set);
}

// The three kinds of number are formatted differently: the limit 100 has no decimals, the limit
// weight 0.123456 is rounded to four decimals as 0.1235, and the guide weight prints as 0.1. The
// scale entry appears because a guide weight is written, and the guide's VALUE of 0 is put out
// along with it.
TEST_F(LimitsFileTest, NumbersAreWrittenInTheirOwnNotations) {
    KhSysVarLimits set;
    set.setLowerLimit(1, 100);
    set.setLowerWeight(1, 0.123456f);
    set.setGuideWeight(1, 0.1f);
    EXPECT_EQ(written(set), tagged("GUIDE_WEIGHT_SCALE: linear\n"
                                   "VARIABLE {\n  ID: 1\n"
                                   "  LOWER {\n    VALUE: 100\n    WEIGHT: 0.1235\n  }\n"
                                   "  GUIDE {\n    VALUE: 0\n    WEIGHT: 0.1\n  }\n}\n"));

    // A stream set to other number formats writes the same.
    KtOSStream os;
    // With these settings a plain insertion would give 100 as 1.00e+02. The writer must therefore
    // format its numbers without relying on the state in which the caller hands over the stream.
    os.precision(2);
    os.setf(std::ios::scientific);
    ASSERT_TRUE(set.write(os));
    EXPECT_EQ(std::string(os.text()), written(set));
}

// Variable 1 has no limits and no guide weight, but its guide value of 0.5 is enough to have it
// written. Variable 2 has nothing to say and is dropped. With no guide weight in the file, the
// scale entry is left out too.
TEST_F(LimitsFileTest, RecordsWithoutConstraintOrGuideAreNotWritten) {
    KhSysVarLimits set;
    KhSysVarLimit onlyGuideValue(1);
    onlyGuideValue.guideValue = 0.5f;
    set.addLimit(onlyGuideValue);
    set.addLimit(KhSysVarLimit(2));
    EXPECT_EQ(written(set), tagged("VARIABLE {\n  ID: 1\n  GUIDE {\n    VALUE: 0.5\n  }\n}\n"));

    KhSysVarLimits back;
    ASSERT_TRUE(readText(back, written(set)));
    EXPECT_EQ(idsOf(back), (std::vector<int>{1}));
    // The set still holds the empty record 2 and the one read back does not, so this shows again
    // that records with nothing to write do not affect equality.
    EXPECT_TRUE(back == set);
}

TEST_F(LimitsFileTest, EmptyInputsReadAsEmptySetsWithoutMessages) {
    // The second and third texts are just the first line of an untagged file, with and without a
    // line break. That line is skipped whatever it says, so "12" is no record and no error.
    for (const char* text : {"", "            1               Field Number\n", "12"}) {
        KhSysVarLimits set;
        // The set starts with a limit so that the count of 0 below shows that a successful read
        // replaces the old contents and does not add to them.
        set.setUpperLimit(1, 1);
        EXPECT_TRUE(readText(set, text)) << text;
        EXPECT_EQ(set.limits.count(), 0) << text;
        EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << text;
    }
    writeWhole(path("empty.lim"), "");
    KhSysVarLimits set;
    EXPECT_TRUE(set.readFile(path("empty.lim").c_str(), true));
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

// A file in neither form, no limits in it, is refused as the other member readers refuse a file
// of another kind; an untagged file whose first line is text still reads when records follow.
TEST_F(LimitsFileTest, AFileOfTextWithoutLimitsIsNotALimitsFile) {
    // Blank lines after the text do not turn it into an untagged file, since no record follows.
    // The last literal is split after \x02 because the b of "binary" is a hex digit and would be
    // taken into the escape. Its length of 9 is 2 + 6 + 1 bytes.
    const std::string texts[] = {"this is plain garbage",
                                 "this is plain garbage\n",
                                 "this is plain garbage\n  \n\t\n",
                                 std::string("\x01\x02" "binary\xff", 9)};
    for (const std::string& text : texts) {
        writeWhole(path("garbage.lim"), text);
        KhSysVarLimits set;
        // The limit put in here is gone after the failure, unlike in the header failure test
        // below, where the set keeps its content. These texts first go through the untagged
        // reading, which empties the set before it turns out that no records are there.
        set.setUpperLimit(5, 1);
        EXPECT_FALSE(set.readFile(path("garbage.lim").c_str(), true)) << text;
        EXPECT_EQ(takeMessages(),
                  (std::vector<std::string>{
                      "Unable to read limit data file \"" + path("garbage.lim") + "\".",
                      "Not a valid Kyn System Variable Limits File.",
                      "Unable to validate datafile header.", "Invalid datafile header id."}))
            << text;
        EXPECT_EQ(set.limits.count(), 0) << text;
    }
    // What is no error: a first line that is a comment or blank, and text ahead of records.
    const std::pair<std::string, std::vector<int>> kept[] = {
        {"# limits to come\n", {}},
        {"\n\n", {}},
        {"Field Number\n2 4 -1.5 1.5\n", {4}},
    };
    // In the last of these cases the first line is text, but "2 4 -1.5 1.5" after it is a complete
    // record: code 2 for both bounds, id 4, lower -1.5 and upper 1.5. A comment or blank first
    // line with nothing after it gives an empty set.
    for (const auto& c : kept) {
        KhSysVarLimits set;
        EXPECT_TRUE(readText(set, c.first)) << c.first << newestText();
        EXPECT_EQ(idsOf(set), c.second) << c.first;
        EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << c.first;
    }
}

// ---- Header ----

TEST_F(LimitsFileTest, HeaderFailuresReportTheirCauseAndThePath) {
    struct Case {
        std::string text;
        const char* cause;
    } cases[] = {
        {"Kyn System Variable Limits File\nv3.00\n",
         "Unsupported datafile version 3.00.  Application uses version 2.00."},
        {"Kyn System Variable Limits File\nv1.99\n",
         "Unsupported datafile version 1.99.  Application uses version 2.00."},
        {"Kyn Problem Definition File\nv2.00\n", "Invalid datafile header id."},
        {"Kyn System Variable Limits File\nvx\n", "Unable to read datafile version number."},
        {"Kyn System Variable Limits File", "Unable to read datafile version number."},
        {"Kyn System Variable Limits File" + std::string(60, ' ') + "\nv2.00\n",
         "Error reading file."},
    };
    // Versions are judged by their whole number, so 3.00 and 1.99 are both refused. In the last
    // case the name's 31 characters and 60 blanks make a first line of 91, longer than the 80 that
    // can be read, and the message speaks of a read error and not of a wrong id.
    for (const Case& c : cases) {
        writeWhole(path("bad.lim"), c.text);
        KhSysVarLimits set;
        // Marks the set so that the last check of the loop can tell "left alone" from "emptied": a
        // tagged file that fails at its header must not touch the caller's limits.
        set.setUpperLimit(5, 1);
        EXPECT_FALSE(set.readFile(path("bad.lim").c_str(), true));
        // Messages come newest first, so the list runs from the outermost context, the file path,
        // down to the actual cause at the end. Taking them also empties the list, which the next
        // case needs to start from.
        EXPECT_EQ(takeMessages(), (std::vector<std::string>{
                                      "Unable to read limit data file \"" + path("bad.lim") + "\".",
                                      "Not a valid Kyn System Variable Limits File.",
                                      "Unable to validate datafile header.", c.cause}))
            << c.text;
        EXPECT_EQ(idsOf(set), (std::vector<int>{5})) << "the set keeps its content";
    }
}

// 2.50 has the same whole number as the application's 2.00 and is therefore accepted, and
// readFileVersion hands back the file's own number. The second file has the 31-character name
// followed by 49 dashes, exactly 80 characters, which also shows that text after the name on that
// line does no harm.
TEST_F(LimitsFileTest, VersionsWithTheSameWholeNumberAreRead) {
    writeWhole(path("v.lim"), "Kyn System Variable Limits File\nv2.50\nVARIABLE {\n ID: 3\n}\n");
    KhSysVarLimits set;
    EXPECT_TRUE(set.readFile(path("v.lim").c_str(), false));
    EXPECT_EQ(idsOf(set), (std::vector<int>{3}));
    float version = 0;
    EXPECT_TRUE(KhSysVarLimits::readFileVersion(path("v.lim").c_str(), &version));
    EXPECT_FLOAT_EQ(version, 2.5f);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    // An 80-character first line is still read whole.
    writeWhole(path("w.lim"),
               "Kyn System Variable Limits File" + std::string(49, '-') + "\nv2.00\n");
    // Reads into the set used above. The file has a header and no entries, which is a valid tagged
    // file.
    EXPECT_TRUE(set.readFile(path("w.lim").c_str(), false));
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

// ---- Entries of the tagged form ----

TEST_F(LimitsFileTest, GuideWeightsAreSquaredUnlessTheScaleIsLinear) {
    // One variable with a guide weight of 3 serves all cases, so the results tell the scales
    // apart: 9 when the weight is squared and 3 when it is taken as it stands.
    const std::string variable = "VARIABLE {\n  ID: 1\n  GUIDE {\n    WEIGHT: 3\n  }\n}\n";
    struct Case {
        const char* scale;
        float weight;
    } cases[] = {
        {"", 9},
        {"GUIDE_WEIGHT_SCALE: quadratic\n", 9},
        {"GUIDE_WEIGHT_SCALE: linear\n", 3},
        {"GUIDE_WEIGHT_SCALE: QUADRATIC\n", 3},
        {"GUIDE_WEIGHT_SCALE: anything\n", 3},
        {"GUIDE_WEIGHT_SCALE: linear\nGUIDE_WEIGHT_SCALE: quadratic\n", 9},
        {"guide_weight_scale: linear\n", -1}, // not the scale entry: an unknown key word
    };
    // Squaring is the default and is also chosen by the exact word "quadratic". Any other word,
    // even "QUADRATIC", counts as linear, and of two scale entries the later one decides. The key
    // word itself must be in capitals, which the case marked with -1 shows.
    for (const Case& c : cases) {
        KhSysVarLimits set;
        const bool ok = readText(set, tagged(c.scale + variable));
        if (c.weight < 0) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(newestText(), "Unexpected key word \"guide_weight_scale\".");
            // The expected error has to be removed here, since a message left on the list would
            // stop the reader in a following case.
            KtDefaultMessageList.clear();
            continue;
        }
        ASSERT_TRUE(ok) << c.scale;
        EXPECT_EQ(set.findLimit(1)->guideValue, 0);
        EXPECT_EQ(set.findLimit(1)->guideWeight, c.weight) << c.scale;
    }
}

// VARIABLE, ID, LOWER, UPPER, VALUE, WEIGHT and the words of an INCLUDE are matched in any letter
// case, while GUIDE must be in capitals. A word not known inside a VARIABLE, such as COLOR or the
// lower-case guide, is passed over without a message.
TEST_F(LimitsFileTest, LetterCaseOfKeyWords) {
    KhSysVarLimits set;
    ASSERT_TRUE(readText(set, tagged("variable {\n  id: 4\n  lower {\n    value: -2\n"
                                     "    Weight: 1\n  }\n  guide {\n    VALUE: 7\n  }\n"
                                     "  Upper {\n    VALUE: 2\n  }\n  COLOR: red\n}\n"
                                     "Include {\n  file_name: x.lim\n"
                                     "  System_Variable_Id_Offset: 2\n}\n")));
    const KhSysVarLimit* limit = set.findLimit(4);
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(limit->mode, 3);
    EXPECT_EQ(limit->lower, -2);
    EXPECT_TRUE(limit->lowerWeightGiven);
    EXPECT_EQ(limit->guideValue, 0) << "a lower-case guide block is skipped";
    EXPECT_EQ(includeNames(set), (std::vector<std::string>{"x.lim@2"}));
}

// A second LOWER block starts afresh and is not merged into the first: the value goes from 1 to 3,
// and the weight of 5 disappears with the block that held it. Whether a limit is active depends on
// its VALUE, so the UPPER block with just a weight leaves the mode at 2, lower only.
TEST_F(LimitsFileTest, ALaterLimitBlockReplacesAnEarlierOne) {
    KhSysVarLimits set;
    ASSERT_TRUE(readText(set, tagged("VARIABLE {\n  ID: 2\n  LOWER {\n    VALUE: 1\n"
                                     "    WEIGHT: 5\n  }\n  LOWER {\n    VALUE: 3\n  }\n"
                                     "  UPPER {\n    WEIGHT: 2\n  }\n}\n")));
    const KhSysVarLimit* limit = set.findLimit(2);
    EXPECT_EQ(limit->mode, 2) << "an UPPER block without VALUE gives no upper limit";
    EXPECT_EQ(limit->lower, 3);
    EXPECT_FALSE(limit->lowerWeightGiven);
}

TEST_F(LimitsFileTest, EntryErrorsReportTheirMessagesAndKeepThePreviousSet) {
    // The wording depends on how far the entry has been read. A bad bound after the ID names the
    // system variable, while one ahead of the ID can only speak of "the lower limit". Numbers out
    // of range are refused like words: 99999999999 does not fit an int and 1e39 exceeds the
    // largest float, about 3.4e38.
    struct Case {
        std::string body;
        std::vector<std::string> messages; // newest first
    } cases[] = {
        {"VARIABLE {\n  ID: 1\n  ID: 2\n}\n",
         {"Unable to read limits for variable.",
          "Id specified more than once for system variable id 1."}},
        {"VARIABLE {\n  LOWER {\n    VALUE: 1\n  }\n}\n",
         {"Unable to read limits for variable.", "Id not specified for limits."}},
        {"VARIABLE {\n  ID: one\n}\n",
         {"Unable to read limits for variable.", "Unable to read value for id.",
          "Invalid integer value."}},
        {"VARIABLE {\n  ID: 99999999999\n}\n",
         {"Unable to read limits for variable.", "Unable to read value for id.",
          "Invalid integer value."}},
        {"VARIABLE {\n  ID: 3 4\n}\n",
         {"Unable to read limits for variable.", "Unexpected data after the value of id."}},
        {"VARIABLE {\n  ID: 5\n  LOWER {\n    VALUE: 2\n  }\n  UPPER {\n    VALUE: 1\n  }\n}\n",
         {"Unable to read limits for variable.",
          "Lower limit is greater than upper limit for system variable 5"}},
        {"VARIABLE {\n  LOWER {\n    VALUE: low\n  }\n  ID: 5\n}\n",
         {"Unable to read limits for variable.", "Unable to read value for the lower limit.",
          "Invalid floating point value."}},
        {"VARIABLE {\n  ID: 5\n  UPPER {\n    WEIGHT:\n  }\n}\n",
         {"Unable to read limits for variable.",
          "Unable to read weight for the upper limit of system variable 5.", "No value given."}},
        {"VARIABLE {\n  ID: 5\n  GUIDE {\n    VALUE: 1e39\n  }\n}\n",
         {"Unable to read limits for variable.",
          "Unable to read value for the guide of system variable 5.",
          "Invalid floating point value."}},
        {"VARIABLE {\n  ID: 5\n  GUIDE {\n    VALUE: nan\n  }\n}\n",
         {"Unable to read limits for variable.",
          "Unable to read value for the guide of system variable 5.",
          "Invalid floating point value."}},
        {"VARIABLE {\n  ID: 5\n  UPPER {\n    LIMIT: 1\n  }\n}\n",
         {"Unable to read limits for variable.", "Unexpected key word \"LIMIT\"."}},
        {"VARIABLE {\n  ID: 5\n}\nVARIABLE {\n  ID: 5\n}\n",
         {"Unable to read limits for variable.",
          "Sys var id 5 cannot have more than one set of limits."}},
        {"INCLUDE {\n  FILE_NAME: a.lim\n}\nVariable {\n  ID: 5\n}\n",
         {"Variable cannot be after a INCLUDE section."}},
        {"INCLUDE {\n  SYSTEM_VARIABLE_ID_OFFSET: 3\n}\n",
         {"Unable to read INCLUDE section.", "No FILE_NAME specified."}},
        {"INCLUDE {\n  FILE_NAME: a.lim\n  SYSTEM_VARIABLE_ID_OFFSET: three\n}\n",
         {"Unable to read INCLUDE section.", "Invalid value for SYSTEM_VARIABLE_ID_OFFSET.",
          "Invalid integer value."}},
        {"INCLUDE {\n  FILE_NAME: a.lim\n  SUFFIX: _b\n}\n",
         {"Unable to read INCLUDE section.", "Unexpected key word \"SUFFIX\"."}},
        {"INCLUDE {\n  SUFFIX: _b\n  FILE_NAME: a.lim\n}\n",
         {"Unable to read INCLUDE section.", "No FILE_NAME specified.",
          "Unexpected key word \"SUFFIX\"."}},
        {"INCLUDE {\n  SYSTEM_VARIABLE_ID_OFFSET: three\n}\n",
         {"Unable to read INCLUDE section.", "No FILE_NAME specified.",
          "Invalid value for SYSTEM_VARIABLE_ID_OFFSET.", "Invalid integer value."}},
        {"LIMITS {\n}\n", {"Unexpected key word \"LIMITS\"."}},
        {"VARIABLE {\n  ID: 5\n", {"Hit end of file without reading '}' for tag VARIABLE"}},
        {"VARIABLE\n", {"No ':' or '{' following tag 'VARIABLE'."}},
    };
    for (const Case& c : cases) {
        KhSysVarLimits set;
        // The set begins with a limit and an include that appear in none of the bodies. Finding
        // exactly these afterwards shows that entries read before the error, such as the first
        // variable 5 of the duplicate case, never reach the caller's set.
        set.setUpperLimit(42, 1);
        set.addInclude("kept.lim", 1);
        // Includes are to be resolved here, yet a.lim does not exist and no message about it is
        // expected: the error in the text ends the read before any included file is opened.
        EXPECT_FALSE(readText(set, tagged(c.body), true)) << c.body;
        EXPECT_EQ(takeMessages(), c.messages) << c.body;
        EXPECT_EQ(idsOf(set), (std::vector<int>{42})) << c.body;
        EXPECT_EQ(includeNames(set), (std::vector<std::string>{"kept.lim@1"})) << c.body;
    }
}

// The variable's weight of 2 is read long before the scale entry at the end of the text, and still
// comes out as 2 and not 4. The scale therefore applies to the whole file, and weights can be
// squared only once all entries have been read.
TEST_F(LimitsFileTest, ScaleEntryAfterAnIncludeIsAccepted) {
    KhSysVarLimits set;
    ASSERT_TRUE(readText(set, tagged("VARIABLE {\n  ID: 1\n  GUIDE {\n    WEIGHT: 2\n  }\n}\n"
                                     "INCLUDE {\n  FILE_NAME: a.lim\n}\n"
                                     "GUIDE_WEIGHT_SCALE: linear\n")));
    EXPECT_EQ(set.findLimit(1)->guideWeight, 2);
}

// The reader takes a pending error for its own failure, so it returns false for a text that has
// nothing wrong with it. Callers must clear old messages before they read.
TEST_F(LimitsFileTest, AnErrorAlreadyPendingStopsTheTaggedReader) {
    KtReportError("stale");
    KhSysVarLimits set;
    EXPECT_FALSE(readText(set, tagged("VARIABLE {\n  ID: 1\n}\n")));
    EXPECT_EQ(set.limits.count(), 0);
}

// The tagged form's usual layouts are read without the tag reader; every text below must
// come out of that exactly as out of the tag reader alone: result, messages, every field.
TEST_F(LimitsFileTest, PlainEntriesReadAsTheTagReaderReadsThem) {
    // Holds each block and each key word that the usual layout can have, so it exercises the
    // direct path from start to end. Other cases put something before or after it, to see whether
    // leaving that path halfway changes the result.
    const std::string variable = "VARIABLE {\n  ID: 3\n  LOWER {\n    VALUE: -1.5\n    WEIGHT: "
                                 "2\n  }\n  UPPER {\n    VALUE: 4\n  }\n  GUIDE {\n    VALUE: "
                                 "1\n    WEIGHT: 0.5\n  }\n}\n";
    auto withId = [](const std::string& id) { return "VARIABLE {\n  ID: " + id + "\n}\n"; };
    auto withValue = [](const std::string& value) {
        return "VARIABLE {\n  ID: 1\n  UPPER {\n    VALUE: " + value + "\n  }\n}\n";
    };
    // Apart from the comparison of the two paths, each case says whether the text is readable at
    // all. Without that, a mistake shared by both paths would go unnoticed.
    struct Case {
        std::string body;
        bool read;
    };
    // The cases gather what might make the two paths differ: odd blanks, comments in all
    // positions, continued lines, carriage returns, a zero byte, repeated or misplaced blocks, ids
    // just outside the int range and texts that end early. The last one has a value of 2097152
    // digits, far beyond the size of an ordinary line and too large for a float.
    const Case cases[] = {
        {variable, true},
        {"GUIDE_WEIGHT_SCALE: linear\n" + variable + "VARIABLE {\n  ID: 4\n}\n", true},
        {variable + "GUIDE_WEIGHT_SCALE: quadratic \n", true},
        {"GUIDE_WEIGHT_SCALE: Linear\n" + variable, true},
        {"GUIDE_WEIGHT_SCALE {\n}\n" + variable, true},
        {"variable {\n id: 3\n lower {\n value: 1\n weight: 2\n }\n}\n", true},
        {"VARIABLE {\n ID: 3\n guide {\n VALUE: 1\n }\n}\n", true},
        {"# top\nVARIABLE { # c\n  # inner\n  ID: 3 \n  LOWER { # c\n   # x\n    VALUE: 1 # "
         "one\n  } # end\n} # end\n",
         true},
        {"VARIABLE { # a:b\n ID: 1\n}\n", false},
        {"VARIABLE {\n  ID: 1\n  LOWER { # a:b\n VALUE: 1\n }\n}\n", false},
        {"\t\n   VARIABLE\t{\t\n\tID:\t7\t\n\n\t}\n", true},
        {"VARIABLE {\n\vID: 1\n}\n", true},
        {"VARIABLE {\n ID: 1\n\v}\n", false},
        {"VARIABLE {\n\v# x\n ID: 1\n}\n", true},
        {withId("+7"), true},
        {withId("-7"), true},
        {withId("007"), true},
        {withId("7 8"), false},
        {withId("7x"), false},
        {withId("2147483648"), false},
        {withId("-2147483649"), false},
        {withId("+-7"), false},
        {withId("-+7"), false},
        {withId(""), false},
        {withId("0x7"), false},
        {"VARIABLE {\n ID: 1\n ID: 2\n}\n", false},
        {"VARIABLE {\n NAME: x\n}\n", false},
        {"VARIABLE {\n ID: 1\n NAME: x {\n}\n", false},
        {"VARIABLE {\n ID: 1\n NAME: x\n}\n", true},
        {"VARIABLE {\n ID: 1\n FOO {\n  X: 1\n }\n}\n", true},
        {"VARIABLE {\n ID: 1\n LOWER: 5\n}\n", false},
        {"VARIABLE {\n ID: 1\n LOWER { {\n }\n}\n", false},
        {"VARIABLE {\n ID: 1\n A:B {\n}\n", false},
        {"VARIABLE {\n ID: 1\n LOWER {\n  X {\n  }\n }\n}\n", false},
        {"VARIABLE {\n ID: 1\n LOWER {\n  VALUE: 1\n }\n LOWER {\n  WEIGHT: 2\n }\n}\n", true},
        {"VARIABLE {\n ID: 1\n UPPER {\n  VALUE: 1\n  VALUE: 2\n  WEIGHT: 3\n }\n}\n", true},
        {"VARIABLE {\n ID: 1\n LOWER {\n  VALUE: 3\n }\n UPPER {\n  VALUE: 2\n }\n}\n", false},
        {"VARIABLE {\n ID: 1\n UPPER {\n  LIMIT: 1\n }\n}\n", false},
        {variable + variable, false},
        {"VARIABLE {\n ID: 1\n}", true},
        {"VARIABLE {\n ID: 1\n} # end", true},
        {"VARIABLE {\n ID: 1\n LOWER {\n  VALUE: 1\n }", false},
        {"VARIABLE {\n ID: 1\n", false},
        {"VARIABLE {\n ID: 1\n} x\n", false},
        {"VARIABLE {\n ID: 1\n}}\n", false},
        {"VARIABLE {\n ID: 1\\\n2\n}\n", false},
        {"VARIABLE {\n ID: 1\n UPPER {\n  VALUE: 1\\\n  2\n }\n}\n", true},
        {"VARIABLE {\r\n ID: 1\r\n}\r\n", true},
        {std::string("VARIABLE {\n ID: 1") + '\0' + " 2\n}\n", false},
        {"VARIABLE\n", false},
        {"VARIABLE: 1\n", false},
        {"LIMITS {\n}\n", false},
        {variable + "INCLUDE {\n  FILE_NAME: a.lim\n  SYSTEM_VARIABLE_ID_OFFSET: 2\n}\n", true},
        {"INCLUDE {\n  FILE_NAME: a.lim\n}\n" + variable, false},
        {"VARIABLE {\n ID: 1\n UPPER {\n  VALUE: " + std::string(1 << 21, '1') + "\n }\n}\n",
         false},
    };
    for (const Case& c : cases) {
        // The second argument switches the direct path off, so both calls read the same body,
        // first as usual and then with the tag reader alone. On failure the body is cut to 200
        // characters, as the longest one has over two million.
        const std::string plain = limitsReadOutcome(c.body, false);
        EXPECT_EQ(plain, limitsReadOutcome(c.body, true)) << c.body.substr(0, 200);
        // An outcome text starts with "read" or "failed", followed by messages and fields, so its
        // first four characters give the verdict.
        EXPECT_EQ(plain.compare(0, 4, "read") == 0, c.read) << plain;
    }
    // Spellings near the edge of what a float can be: missing digits, hexadecimal, overflow,
    // underflow, infinities and text after the number. No verdict is stated for them here. What
    // counts is that both paths agree.
    const char* const values[] = {
        "+.5",     "-.5e1", "1e",    "1e+", "0x10",    "-0X1p3", "00x5", "1e-400", "-1e-40",
        "3.5e38",  "1e39",  "1e400", "inf", "-nan",    "",       ".",    "+-1",    "+.",
        "5 extra", "1.5.5", "00012", "1E5", "2.5e+1x", "7,5",    "-",    "0.1"};
    for (const char* value : values) {
        const std::string body = withValue(value);
        EXPECT_EQ(limitsReadOutcome(body, false), limitsReadOutcome(body, true)) << value;
    }
}

// What the stream reports on its way (a zero byte, a failing filter) comes where the tag
// reader would meet it: not before the entries it stops at, and with the messages of the entry
// it cuts.
TEST_F(LimitsFileTest, AStreamFaultComesWhereTheTagReaderMeetsIt) {
    std::string body;
    // Ids 1 to 9 give entries of 48 characters and ids 10 to 40 entries of 49, 1951 in all.
    for (int id = 1; id <= 40; ++id)
        body += "VARIABLE {\n  ID: " + std::to_string(id) + "\n  UPPER {\n    VALUE: 1\n  }\n}\n";
    const std::string bad = "VARIABLE {\n  ID: 99\n  UPPER {\n    VALUE: x\n  }\n}\n";
    // The division rounds down to 48, which is the exact length of the first nine entries. So
    // entry * 7 is the start of the eighth one, and 20 characters further on lies its UPPER line,
    // inside the open VARIABLE block.
    const size_t entry = body.size() / 40;
    // The stream hands over its text in pieces of chunk bytes and reports a fault once it is asked
    // for the byte at faultAt. With npos there is no fault, and just the splitting is tested.
    struct Case {
        std::string body;
        size_t chunk;
        size_t faultAt;
    };
    const Case cases[] = {
        {body, 16, std::string::npos},
        {body, 16, entry * 7 + 20},
        {body, 64, entry * 7},
        {body, 64, entry * 7 + 1},
        {body, 100, body.size()},
        {body, 3, entry * 39 + 5},
        {bad + body, 32, entry * 20},
        {body + bad, 32, body.size() + 10},
        {body + bad + body, 50, body.size() * 2},
        // A '}' with text after it is reported at that text: the rest of its line, and a
        // fault in it, is never reached.
        {"VARIABLE {\n}\t\t\t\t\t\t\tGU" + std::string(300, '_') + "\n", 8, 100},
        {"VARIABLE {\n  ID: 1\n  UPPER {\n    VALUE: 1\n  }  x" + std::string(300, '_') + "\n", 8,
         150},
        {"VARIABLE {\n  ID: 1\n} # ok" + std::string(300, '_') + "\n" + body, 8, 200},
    };
    // Small pieces matter because a path that looks ahead could ask for more text than the tag
    // reader does and meet the fault too early. The order of the messages would then differ, or a
    // fault would show up in a text whose own error should have ended the read first.
    for (const Case& c : cases) {
        const std::string plain = limitsReadOutcome(c.body, false, c.chunk, c.faultAt);
        EXPECT_EQ(plain, limitsReadOutcome(c.body, true, c.chunk, c.faultAt))
            << c.chunk << " " << c.faultAt;
    }
    // Cut inside the eighth entry: the fault, then the entry's unclosed block.
    EXPECT_EQ(limitsReadOutcome(body, false, 16, entry * 7 + 20),
              "failed\nerror: Hit end of file without reading '}' for tag VARIABLE\nerror: "
              "Stream fault.");
    // An entry in error before the fault: the stream never gets that far.
    EXPECT_EQ(limitsReadOutcome(bad + body, false, 32, entry * 20),
              "failed\nerror: Unable to read limits for variable.\nerror: Unable to read value "
              "for the upper limit of system variable 99.\nerror: Invalid floating point value.");
}

// ---- The untagged form ----

TEST_F(LimitsFileTest, UntaggedReaderErrors) {
    // The untagged reader skips this line whatever it holds. The records after it consist of a
    // code, an id and then as many bounds as the code asks for: 2 means lower and upper, 1 upper,
    // -1 lower and 0 none.
    const std::string first = "1 Field Number\n";
    struct Case {
        std::string body;
        std::vector<int> kept;
        std::vector<std::string> messages; // newest first
    } cases[] = {
        {"3 1\n", {}, {"Unable to read first var limit.", "Invalid limit mode of 3."}},
        {"1 1 2.0\n1 x\n",
         {1},
         {"Unable to read var limits.  Last read was var id 1.",
          "Unable to read var id for limit."}},
        {"0 1\nlow\n",
         {1},
         {"Unable to read var limits.  Last read was var id 1.", "Unable to read mode for limit."}},
        {"-1 2 abc\n",
         {},
         {"Unable to read first var limit.", "Unable to read lower bound for limit."}},
        {"2 4 3.0 1.0\n",
         {},
         {"Unable to read first var limit.",
          "The lower limit for var id 4 is greater than the upper limit."}},
        {"0 1\n0 1\n",
         {1},
         {"Unable to read var limits.  Last read was var id 1.",
          "Sys var id 1 cannot have more than one set of limits."}},
        // Cut off by the end of the input: the record is dropped, its message stays.
        {"0 1\n2 5 1.0", {1}, {"Unable to read upper bound for limit."}},
        {"0 1\n2", {1}, {"Unable to read var id for limit."}},
        {"0 1\n-", {1}, {"Unable to read mode for limit."}},
        // A last value without a line break completes its record.
        {"0 1\n2 5 1.0 2.0", {1, 5}, {}},
    };
    for (const Case& c : cases) {
        KhSysVarLimits set;
        // The untagged form has no includes, and reading it drops those the set had, even if a
        // record fails. This differs from the tagged reader, which leaves the set as it was on an
        // error.
        set.addInclude("gone.lim", 1);
        // The return value is not looked at, as the cases mix errors, records cut off by the end
        // and complete texts. The messages and the records kept tell them apart.
        readText(set, first + c.body);
        EXPECT_EQ(takeMessages(), c.messages) << c.body;
        // Records ahead of the bad one remain in the set. With "0 1" followed by a broken second
        // record the result is still variable 1.
        EXPECT_EQ(idsOf(set), c.kept) << c.body;
        EXPECT_EQ(set.includes.count(), 0);
    }
}

// What the stream reports on its way (a zero byte, a failing filter) comes where the reader
// first asks for the data beyond it: among the records, inside a number or between two, with
// the buffer handing over the text in pieces of any size.
TEST_F(LimitsFileTest, AStreamFaultComesWhereTheUntaggedReaderMeetsIt) {
    // Positions count from the start of these records. Record 1 takes bytes 0 to 47, record 2
    // starts at 48, record 3 at 74, record 4 at 111 and record 5 at 148, and the last line break
    // is byte 173. The expected outcomes below depend on this spacing, so a blank added here
    // shifts them.
    const std::string body = "             2          1\n   -1.0000\n    2.5000\n"
                             "             0          2\n"
                             "             1          3\n    7.2500\n"
                             "            -1          4\n   -3.0000\n"
                             "             0          5\n";
    struct Case {
        size_t chunk;
        size_t faultAt;
        const char* outcome;
    };
    // Byte 14 comes right after the first code, 26 after the first id, and 33 inside "-1.0000", of
    // which "-1.0" still counts as the lower bound. At 173 the last id touches the fault, so
    // record 5 is lost. The piece size can matter: with a fault at 48, record 1 is lost with
    // pieces of 5 but kept with pieces of 1 and 16.
    const Case cases[] = {
        {1, std::string::npos, "read\nids 1 2 3 4 5"},
        {1, 0, "read\nerror: Stream fault.\nids"},
        {1, 5, "read\nerror: Stream fault.\nids"},
        {1, 14, "failed\nerror: Unable to read var id for limit.\nerror: Stream fault.\nids"},
        {1, 26, "failed\nerror: Unable to read lower bound for limit.\nerror: Stream fault.\nids"},
        {1, 33, "failed\nerror: Unable to read upper bound for limit.\nerror: Stream fault.\nids"},
        {1, 48, "read\nerror: Stream fault.\nids 1"},
        {1, 52, "read\nerror: Stream fault.\nids 1"},
        {1, 100,
         "failed\nerror: Unable to read upper bound for limit.\nerror: Stream fault.\nids 1 2"},
        {1, 173,
         "failed\nerror: Unable to read var limits.  Last read was var id 4.\nerror: Stream "
         "fault.\nids 1 2 3 4"},
        {5, std::string::npos, "read\nids 1 2 3 4 5"},
        {5, 0, "read\nerror: Stream fault.\nids"},
        {5, 5, "read\nerror: Stream fault.\nids"},
        {5, 14, "failed\nerror: Unable to read var id for limit.\nerror: Stream fault.\nids"},
        {5, 26, "failed\nerror: Unable to read lower bound for limit.\nerror: Stream fault.\nids"},
        {5, 33, "failed\nerror: Unable to read upper bound for limit.\nerror: Stream fault.\nids"},
        {5, 48, "failed\nerror: Unable to read first var limit.\nerror: Stream fault.\nids"},
        {5, 52, "read\nerror: Stream fault.\nids 1"},
        {5, 100,
         "failed\nerror: Unable to read upper bound for limit.\nerror: Stream fault.\nids 1 2"},
        {5, 173,
         "failed\nerror: Unable to read var limits.  Last read was var id 4.\nerror: Stream "
         "fault.\nids 1 2 3 4"},
        {16, std::string::npos, "read\nids 1 2 3 4 5"},
        {16, 0, "read\nerror: Stream fault.\nids"},
        {16, 5, "read\nerror: Stream fault.\nids"},
        {16, 14, "failed\nerror: Unable to read var id for limit.\nerror: Stream fault.\nids"},
        {16, 26, "failed\nerror: Unable to read lower bound for limit.\nerror: Stream fault.\nids"},
        {16, 33, "failed\nerror: Unable to read upper bound for limit.\nerror: Stream fault.\nids"},
        {16, 48, "read\nerror: Stream fault.\nids 1"},
        {16, 52, "read\nerror: Stream fault.\nids 1"},
        {16, 100,
         "failed\nerror: Unable to read upper bound for limit.\nerror: Stream fault.\nids 1 2"},
        {16, 173,
         "failed\nerror: Unable to read var limits.  Last read was var id 4.\nerror: Stream "
         "fault.\nids 1 2 3 4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(untaggedLimitsReadOutcome(body, c.chunk, c.faultAt), c.outcome)
            << c.chunk << " " << c.faultAt;
}

// The numbers of the untagged form are taken as stream extractions take them: signs, points,
// exponents, ranges, and a number that stops where a character cannot go on.
TEST_F(LimitsFileTest, UntaggedNumbersReadAsStreamExtractionsReadThem) {
    // In the first case signs are allowed on code, id and bounds alike, and .25e1 gives the upper
    // bound 2.5. A number ends at the first character that cannot continue it, so "0 0x10" is the
    // record with id 0, and the reader then fails to find a code in "x10".
    struct Case {
        std::string body;
        std::vector<int> kept;
        std::vector<std::string> messages; // newest first
        float bound;                       // the last kept record's bound
    } cases[] = {
        {"+2 +5 +1.5 +.25e1\n", {5}, {}, 2.5f},
        {"-1 3 -2.5e+1\n", {3}, {}, -25},
        {"0\t9\r\n1 4 5.\r\n", {9, 4}, {}, 5},
        {"1 7 3.4e38\n", {7}, {}, 3.4e38f},
        {"1 7 -1e-50\n", {7}, {}, -0.0f},
        {"1 7 00012\n", {7}, {}, 12},
        {"1 7 3.5e38\n",
         {},
         {"Unable to read first var limit.", "Unable to read upper bound for limit."},
         0},
        {"1 2147483648 1\n",
         {},
         {"Unable to read first var limit.", "Unable to read var id for limit."},
         0},
        {"1 7 1e\n",
         {},
         {"Unable to read first var limit.", "Unable to read upper bound for limit."},
         0},
        {"1 7 1e", {}, {"Unable to read upper bound for limit."}, 0},
        {"1 7 +", {}, {"Unable to read upper bound for limit."}, 0},
        {"1 7 inf\n",
         {},
         {"Unable to read first var limit.", "Unable to read upper bound for limit."},
         0},
        // "7.5" is the id 7 and the bound .5; the 2 after it starts a record cut off.
        {"1 7.5 2\n", {7}, {"Unable to read var id for limit."}, 0.5f},
        {"0 0x10\n",
         {0},
         {"Unable to read var limits.  Last read was var id 0.", "Unable to read mode for limit."},
         0},
    };
    for (const Case& c : cases) {
        KhSysVarLimits set;
        // The leading line stands for the skipped first line of the file. Without it the first
        // record of the body would be swallowed.
        readText(set, "1\n" + c.body);
        EXPECT_EQ(takeMessages(), c.messages) << c.body;
        EXPECT_EQ(idsOf(set), c.kept) << c.body;
        const KhSysVarLimit* last = c.kept.empty() ? nullptr : set.findLimit(c.kept.back());
        // A record with mode 0 has no bound to compare, and neither has a case in which no record
        // was kept.
        if (!last || last->mode == 0)
            continue;
        // For a record with both bounds the upper one is checked, as it is the last number read.
        const float bound = last->hasUpper() ? last->upper : last->lower;
        EXPECT_EQ(bound, c.bound) << c.body;
        // -0 and 0 compare equal, so the sign needs a check of its own: -1e-50 is too small for a
        // float and must become -0 and not 0.
        EXPECT_EQ(std::signbit(bound), std::signbit(c.bound)) << c.body;
    }
}

// The common records are taken from the characters the stream buffer holds at once; every
// record reads as it reads one character at a time: the same records to the bit, the same
// messages in the same order, also where the data end inside a record.
TEST_F(LimitsFileTest, UntaggedRecordsReadAlikeWhetherTheBufferHoldsThemOrNot) {
    // The fixed seed brings a failing body back on the next run. The 400 rounds mix mostly good
    // records with a few bad ones, so that errors turn up at varying depths in the text.
    std::mt19937 random(20261219);
    // The first five codes are valid ones and the other five are odd or wrong. The choice below
    // takes one of the latter about once in 20 records, rarely enough that many records before it
    // are read normally.
    const char* const codes[] = {"2", "2", "1", "-1", "0", "3", "-0", "+1", "2.5", "x"};
    const char* const bounds[] = {"-1.5000", "2.5000", "0.25", "-0",          "7.",
                                  ".5",      "1e3",    "+4",   "123456789.5", "0.1234567",
                                  "3.5e38",  "1e",     "-",    "2,5"};
    const char* const gaps[] = {"            ", "\n     ", " ", "\t", "\r\n  ", "\n"};
    for (int round = 0; round < 400; ++round) {
        std::string body;
        const int records = 1 + int(random() % 30);
        for (int r = 0; r < records; ++r) {
            body += gaps[random() % 6] +
                    std::string(codes[random() % 20 == 0 ? 5 + random() % 5 : random() % 5]);
            // About one record in 25 gets the id 1, which repeats an earlier one unless it is the
            // first record, so the check for duplicates comes into play as well.
            const int id = random() % 25 == 0 ? 1 : r + 1;
            body += gaps[random() % 6] + std::to_string(id);
            // Two bounds are added whatever the code is. After a code that takes fewer, the
            // leftover number is read as the next record's code, which produces many of the errors
            // this test compares.
            for (int b = 0; b < 2; ++b)
                body += gaps[random() % 6] +
                        std::string(bounds[random() % 15 == 0 ? random() % 14 : random() % 4]);
        }
        body += "\n";
        // A quarter of the bodies are cut at a random place, possibly to nothing, so the data can
        // end inside a number, between two numbers or within the blanks.
        if (random() % 4 == 0)
            body.resize(random() % body.size());
        // With pieces of one character the buffer never holds a whole record, so this is the slow
        // reading that serves as the reference for the other two.
        const std::string general = untaggedLimitsReadOutcome(body, 1, std::string::npos, true);
        // A piece of 1048576 bytes is larger than any body made here, so all records are in the
        // buffer at once. Pieces of 97 bytes, below, make records straddle the border between two
        // pieces, where the reader must change from one way to the other.
        EXPECT_EQ(untaggedLimitsReadOutcome(body, 1 << 20, std::string::npos, true), general)
            << body;
        EXPECT_EQ(untaggedLimitsReadOutcome(body, 97, std::string::npos, true), general) << body;
    }
}

// Among thousands of ids spread over the whole int range, the first repeated one is found by
// both readers and by the writers, wherever in the file it stands.
TEST_F(LimitsFileTest, TheFirstRepeatedIdIsFoundAmongMany) {
    // The extreme values come first, since a search by differences or by a table indexed with the
    // id would go wrong on them.
    std::vector<int> ids = {INT_MIN, INT_MAX, 0, -1};
    // The ids run from -2500000 to 2618977 in steps of about 1024, so none of them repeats
    // another. They also miss the 0 and -1 above, which leaves the repeats added below as the only
    // duplicates.
    for (int i = 0; i < 5000; ++i)
        ids.push_back(i * 1024 - 2500000 + (i % 3));
    for (size_t repeated : {size_t(0), size_t(1), size_t(3), size_t(2000)}) {
        std::vector<int> withRepeat = ids;
        // The repeat stands at the very end, thousands of records after its first occurrence, so
        // comparing neighbours would not find it.
        withRepeat.push_back(ids[repeated]);
        withRepeat.push_back(ids[repeated + 1]); // the second repeat is never reached
        std::string untagged = "1\n", taggedBody;
        for (int id : withRepeat) {
            untagged += "0 " + std::to_string(id) + "\n";
            taggedBody += "VARIABLE {\n  ID: " + std::to_string(id) + "\n}\n";
        }
        const std::string repeat = "Sys var id " + std::to_string(ids[repeated]) +
                                   " cannot have more than one set of limits.";
        KhSysVarLimits set;
        // Every record up to the repeat has been accepted, so the message names the last of the
        // distinct ids as the last one read.
        EXPECT_FALSE(readText(set, untagged));
        EXPECT_EQ(takeMessages(),
                  (std::vector<std::string>{"Unable to read var limits.  Last read was var id " +
                                                std::to_string(ids.back()) + ".",
                                            repeat}));
        EXPECT_FALSE(readText(set, tagged(taggedBody)));
        EXPECT_EQ(takeMessages(),
                  (std::vector<std::string>{"Unable to read limits for variable.", repeat}));

        // Records are kept in id order: the smaller repeated id comes first.
        KhSysVarLimits written;
        for (int id : withRepeat) {
            KhSysVarLimit limit(id);
            // An active limit makes each record worth writing. With mode 0 the tagged writer would
            // leave the records out.
            limit.mode = KhSysVarLimit::kUpper;
            written.addLimit(limit);
        }
        const std::string firstRepeat = "Sys var id " +
                                        std::to_string(std::min(ids[repeated], ids[repeated + 1])) +
                                        " cannot have more than one set of limits.";
        KtOSStream os;
        EXPECT_FALSE(written.writeUntagged(os));
        EXPECT_EQ(takeMessages(), (std::vector<std::string>{firstRepeat}));
        EXPECT_FALSE(written.write(os));
        EXPECT_EQ(takeMessages(), (std::vector<std::string>{firstRepeat}));
        // Both writers used the same stream, and it is still empty: duplicates are looked for
        // before the first character is put out.
        EXPECT_EQ(std::strlen(os.text()), 0u);
    }
}

// A mere warning is enough to stop this reader, and it does so at the first record, although "0 1"
// is a valid one. The tagged reader's test above uses an error for the same purpose.
TEST_F(LimitsFileTest, AnyMessageAlreadyOnTheListStopsTheUntaggedReader) {
    KtReportWarning("earlier");
    KhSysVarLimits set;
    EXPECT_FALSE(readText(set, "1\n0 1\n"));
    EXPECT_EQ(newestText(), "Unable to read first var limit.");
}

// Counts its calls through the data pointer and asks to cancel when the count reaches exactly 2.
// The caller picks the poll by its starting value: from 0 the second poll cancels, from 1 the
// first.
bool cancelOnSecondPoll(void* data) {
    int* polls = static_cast<int*>(data);
    return ++*polls == 2;
}

// Never cancels and just counts, which shows how often the reader polls over a whole file.
bool neverCancel(void* data) {
    ++*static_cast<int*>(data);
    return false;
}

// Polling starts after record 6 and goes on every fifth record: 6, 11 and 16 of the 20 here. The
// next one would be 21, which does not exist, so three polls are expected.
TEST_F(LimitsFileTest, UntaggedReaderPollsTheCancelCheckAfterTheSixthAndEveryFifthRecord) {
    std::string text = "1\n";
    for (int id = 1; id <= 20; ++id)
        text += "0 " + std::to_string(id) + "\n";
    writeWhole(path("many.lim"), text);

    int polls = 0;
    KtCancelHook = neverCancel;
    KtCancelHookData = &polls;
    KhSysVarLimits set;
    EXPECT_TRUE(set.readFile(path("many.lim").c_str(), true));
    EXPECT_EQ(polls, 3); // after records 6, 11 and 16
    EXPECT_EQ(set.limits.count(), 20);

    // The counter starts again from 0, so the cancel falls on the second poll. That comes after
    // record 11, and the 11 records read until then stay in the set.
    polls = 0;
    KtCancelHook = cancelOnSecondPoll;
    EXPECT_FALSE(set.readFile(path("many.lim").c_str(), true));
    EXPECT_EQ(set.limits.count(), 11);
    EXPECT_EQ(takeMessages(), (std::vector<std::string>{"Read aborted.", "Canceled."}));
}

// ---- Includes ----

TEST_F(LimitsFileTest, ACanceledIncludedFileEndsTheResolutionAndKeepsTheIncludes) {
    // Eight records are enough for a single poll, the one after record 6. The included file is an
    // untagged one, since that is the reader whose polling is tested above.
    std::string text = "1\n";
    for (int id = 1; id <= 8; ++id)
        text += "0 " + std::to_string(id) + "\n";
    writeWhole(path("old.lim"), text);
    writeWhole(path("main.lim"), tagged("VARIABLE {\n  ID: 1\n  UPPER {\n    VALUE: 1\n  }\n}\n"
                                        "INCLUDE {\n  FILE_NAME: " +
                                        path("old.lim") + "\n}\n"));
    int polls = 1; // the first poll cancels
    KtCancelHook = cancelOnSecondPoll;
    KtCancelHookData = &polls;
    KhSysVarLimits set;
    // The included file fails, but because of the cancel no "Unable to include sub-limits." is
    // added. The main file's own variable stays, none of the six records read from the included
    // file is merged, and the include is still listed for a later attempt.
    EXPECT_FALSE(set.readFile(path("main.lim").c_str(), true));
    EXPECT_EQ(takeMessages(), (std::vector<std::string>{"Read aborted.", "Canceled."}));
    EXPECT_EQ(idsOf(set), (std::vector<int>{1}));
    EXPECT_EQ(set.includes.count(), 1);
}

// The same file is included twice, first without an offset and then with 4, so its ids 1 and 2
// arrive under two different numberings and do not collide.
TEST_F(LimitsFileTest, IncludesAreMergedWithTheirOffsets) {
    writeWhole(path("a.lim"), tagged("VARIABLE {\n  ID: 1\n  UPPER {\n    VALUE: 1\n  }\n}\n"
                                     "VARIABLE {\n  ID: 2\n  UPPER {\n    VALUE: 2\n  }\n}\n"));
    writeWhole(path("main.lim"), tagged("VARIABLE {\n  ID: 12\n  LOWER {\n    VALUE: -12\n  }\n}\n"
                                        "VARIABLE {\n  ID: 3\n  LOWER {\n    VALUE: -3\n  }\n}\n"
                                        "INCLUDE {\n  FILE_NAME: " +
                                        path("a.lim") +
                                        "\n}\n"
                                        "INCLUDE {\n  FILE_NAME: " +
                                        path("a.lim") + "\n  SYSTEM_VARIABLE_ID_OFFSET: 4\n}\n"));
    KhSysVarLimits kept;
    ASSERT_TRUE(kept.readFile(path("main.lim").c_str(), false));
    EXPECT_EQ(kept.includes.count(), 2);
    // The main file is laid out just as the writer does it, so the unresolved set must give it
    // back unchanged. That covers the order 12 before 3, and the first include without an offset
    // line.
    EXPECT_EQ(written(kept), readWhole(path("main.lim")));

    KhSysVarLimits merged;
    ASSERT_TRUE(merged.readFile(path("main.lim").c_str(), true));
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    // Without an offset the ids are shifted by the largest id so far (12).
    // The file's own order stays; 13 and 14 are larger than the last record and appended, 5
    // and 6 go before the first record not smaller than them.
    EXPECT_EQ(idsOf(merged), (std::vector<int>{5, 6, 12, 3, 13, 14}));
    // Checks that values travel with their shifted ids: 1 + 12 gives 13 with the upper limit 1,
    // and 2 + 4 gives 6 with the upper limit 2.
    EXPECT_EQ(merged.findLimit(13)->upper, 1);
    EXPECT_EQ(merged.findLimit(6)->upper, 2);
    // A resolved include is used up. Were it kept, the set when written would hold the merged
    // limits and also the reference to them, and reading it again would merge them twice.
    EXPECT_EQ(merged.includes.count(), 0);
    EXPECT_EQ(written(merged).find("INCLUDE"), std::string::npos);
}

TEST_F(LimitsFileTest, IncludeFailuresLeaveTheSetUnchanged) {
    // Its id 1 shifted by the offset of 1 becomes 2, which the main file already has. The second
    // case names a file that does not exist.
    writeWhole(path("a.lim"), tagged("VARIABLE {\n  ID: 1\n}\n"));
    struct Case {
        std::string include;
        std::vector<std::string> messages; // newest first, after the outer path message
    } cases[] = {
        {"  FILE_NAME: " + path("a.lim") + "\n  SYSTEM_VARIABLE_ID_OFFSET: 1\n",
         {"Unable to include sub-limits.",
          "Sys var id 2 cannot have more than one set of limits."}},
        {"  FILE_NAME: " + path("missing.lim") + "\n", {"Unable to include sub-limits."}},
    };
    for (const Case& c : cases) {
        writeWhole(path("main.lim"),
                   tagged("VARIABLE {\n  ID: 2\n}\nINCLUDE {\n" + c.include + "}\n"));
        KhSysVarLimits set;
        std::istringstream in(readWhole(path("main.lim")));
        EXPECT_FALSE(set.read(in, true, nullptr));
        std::vector<std::string> messages = takeMessages();
        ASSERT_GE(messages.size(), c.messages.size());
        // Only the newest messages are compared. What the failed opening of a file reports beneath
        // them is left open.
        messages.resize(c.messages.size());
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(idsOf(set), (std::vector<int>{2}));
        // The include stays listed after the failure, so the set still describes the main file as
        // it was read, with nothing merged.
        EXPECT_EQ(set.includes.count(), 1);
    }
}

TEST_F(LimitsFileTest, RelativeIncludeNamesAreRelativeToTheCurrentDirectory) {
    ASSERT_EQ(mkdir(path("data").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(path("work").c_str(), 0700), 0);
    // Two files of the same name lie in different places: the one next to main.lim has id 1 and
    // the one in the working directory id 2. The id found at the end tells which was opened.
    writeWhole(path("data/main.lim"), tagged("INCLUDE {\n  FILE_NAME: sub.lim\n}\n"));
    writeWhole(path("data/sub.lim"), tagged("VARIABLE {\n  ID: 1\n}\n"));
    writeWhole(path("work/sub.lim"), tagged("VARIABLE {\n  ID: 2\n}\n"));
    // With a null buffer getcwd allocates the string itself, so it has to be freed after its last
    // use.
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(path("work").c_str()), 0);
    KhSysVarLimits set;
    const bool ok = set.readFile(path("data/main.lim").c_str(), true);
    // The working directory belongs to the whole process. It is restored before the result is
    // asserted, because a failing ASSERT leaves the test at once and would let later tests run in
    // the scratch directory.
    EXPECT_EQ(chdir(previous), 0);
    free(previous);
    ASSERT_TRUE(ok);
    EXPECT_EQ(idsOf(set), (std::vector<int>{2}));
}

TEST_F(LimitsFileTest, DataDirectoryNamesAreAbbreviatedAndExpanded) {
    const char* saved = getenv("TOVAK_DATA_DIR");
    // The value is copied because setenv may invalidate the string that getenv returned.
    const std::string savedValue = saved ? saved : "";
    setenv("TOVAK_DATA_DIR", dir.c_str(), 1);
    writeWhole(path("sub.lim"), tagged("VARIABLE {\n  ID: 1\n}\n"));
    KhSysVarLimits set;
    set.addInclude(path("sub.lim").c_str(), 3);
    // Both directions have to run while the variable points at the scratch directory: writing
    // shortens the path to the variable's name, and reading with includes resolved must expand it
    // again to find sub.lim.
    const std::string text = written(set);
    KhSysVarLimits back;
    const bool ok = readText(back, text, true);
    // The old state comes back before any check can end the test. A variable that was not set
    // before is removed, since an empty one would not be the same thing.
    if (saved)
        setenv("TOVAK_DATA_DIR", savedValue.c_str(), 1);
    else
        unsetenv("TOVAK_DATA_DIR");
    EXPECT_NE(text.find("  FILE_NAME: $TOVAK_DATA_DIR/sub.lim\n"), std::string::npos) << text;
    ASSERT_TRUE(ok);
    // Id 1 of sub.lim plus the offset 3 gives 4, so the abbreviated name was indeed followed to
    // the file.
    EXPECT_EQ(idsOf(back), (std::vector<int>{4}));
}

TEST_F(LimitsFileTest, IncludeCyclesAndDeepChainsAreRefused) {
    // One file includes itself, and two others include each other. b.lim names its partner as
    // "/./a.lim", so comparing the names as written would not notice that the file is the same.
    writeWhole(path("self.lim"), tagged("INCLUDE {\n  FILE_NAME: " + path("self.lim") + "\n}\n"));
    writeWhole(path("a.lim"), tagged("INCLUDE {\n  FILE_NAME: " + path("b.lim") + "\n}\n"));
    writeWhole(path("b.lim"), tagged("INCLUDE {\n  FILE_NAME: " + dir + "/./a.lim\n}\n"));
    for (const char* name : {"self.lim", "a.lim"}) {
        KhSysVarLimits set;
        EXPECT_FALSE(set.readFile(path(name).c_str(), true));
        const std::vector<std::string> messages = takeMessages();
        // Three messages are the least that can be there: the path, the failed include and the
        // cause. With exactly three, the second check and the last one look at the same message.
        ASSERT_GE(messages.size(), 3u);
        EXPECT_EQ(messages[0], "Unable to read limit data file \"" + path(name) + "\".");
        EXPECT_EQ(messages[1], "Unable to include sub-limits.");
        const std::string& cause = messages.back();
        EXPECT_NE(cause.find("includes itself"), std::string::npos) << cause;
        EXPECT_EQ(messages[messages.size() - 2], "Unable to include sub-limits.");
    }

    // There is no cycle here, just a long chain of 41 files from chain0 to chain40, so that only
    // the limit on depth can stop it. The refusal names chain32.lim, and the variable in
    // chain40.lim is never reached.
    const int depth = 40;
    for (int i = 0; i < depth; ++i) {
        const std::string next = path("chain" + std::to_string(i + 1) + ".lim");
        writeWhole(path("chain" + std::to_string(i) + ".lim"),
                   tagged("INCLUDE {\n  FILE_NAME: " + next + "\n}\n"));
    }
    writeWhole(path("chain" + std::to_string(depth) + ".lim"), tagged("VARIABLE {\n  ID: 1\n}\n"));
    KhSysVarLimits set;
    EXPECT_FALSE(set.readFile(path("chain0.lim").c_str(), true));
    const std::vector<std::string> messages = takeMessages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_NE(messages.back().find("nested more than 32 deep"), std::string::npos);
    EXPECT_NE(messages.back().find("chain32.lim"), std::string::npos) << messages.back();
    EXPECT_EQ(messages[messages.size() - 2], "Unable to include sub-limits.");
}

// ---- Writing ----

TEST_F(LimitsFileTest, TheWritersRefuseWhatTheReadersWouldReject) {
    // Each case fills a set that cannot survive a round trip through the tagged form. untaggedToo
    // says whether the untagged writer must refuse it as well, which it does for faulty ids, modes
    // and bounds but not for weights, guides and includes, since it does not write those.
    struct Case {
        const char* what;
        void (*fill)(KhSysVarLimits&);
        bool untaggedToo;
    } cases[] = {
        {"lower above upper",
         [](KhSysVarLimits& s) {
             s.setLowerLimit(1, 2);
             s.setUpperLimit(1, 1);
         },
         true},
        {"NaN limit", [](KhSysVarLimits& s) { s.setUpperLimit(2, NAN); }, true},
        {"infinite guide weight", [](KhSysVarLimits& s) { s.setGuideWeight(3, INFINITY); }, false},
        {"infinite given weight",
         [](KhSysVarLimits& s) {
             s.setLowerLimit(3, 0);
             s.setLowerWeight(3, -INFINITY);
         },
         false},
        // Four decimals write them as 0, which the reader would give back.
        {"lower weight nearer to 0 than the decimals",
         [](KhSysVarLimits& s) {
             s.setLowerLimit(3, 0);
             s.setLowerWeight(3, 0.00004f);
         },
         false},
        {"upper weight nearer to 0 than the decimals",
         [](KhSysVarLimits& s) {
             s.setUpperLimit(3, 0);
             s.setUpperWeight(3, -1e-9f);
         },
         false},
        {"duplicate ids",
         [](KhSysVarLimits& s) {
             // addLimit accepts a second record with the same id and returns the stored record, so
             // a set in memory can hold duplicates. It is the writers that turn them down.
             s.addLimit(KhSysVarLimit(4))->mode = 1;
             s.addLimit(KhSysVarLimit(4))->mode = 2;
         },
         true},
        {"unknown mode", [](KhSysVarLimits& s) { s.addLimit(KhSysVarLimit(5))->mode = 6; }, true},
        {"line break in a name", [](KhSysVarLimits& s) { s.addInclude("a\nb.lim", -1); }, false},
        {"final backslash", [](KhSysVarLimits& s) { s.addInclude("a.lim\\", -1); }, false},
        {"brace ending a name", [](KhSysVarLimits& s) { s.addInclude("a.lim {", -1); }, false},
        // The reader trims the name: these would read back as another name.
        {"blank ending a name", [](KhSysVarLimits& s) { s.addInclude("a.lim ", -1); }, false},
        {"blank starting a name", [](KhSysVarLimits& s) { s.addInclude("\ta.lim", -1); }, false},
    };
    const std::string target = path("limits.lim");
    for (const Case& c : cases) {
        KhSysVarLimits set;
        c.fill(set);
        // The target already exists with other contents, so a writer that opened it before
        // checking the set would be found out by the comparison below.
        writeWhole(target, "previous contents");
        EXPECT_FALSE(set.writeFile(target.c_str())) << c.what;
        EXPECT_TRUE(newestIsError()) << c.what;
        KtDefaultMessageList.clear();
        EXPECT_EQ(readWhole(target), "previous contents") << c.what;
        // Just the old file may be in the directory: a temporary file used for saving must be gone
        // after the failure.
        EXPECT_EQ(directoryEntries(dir), (std::vector<std::string>{"limits.lim"})) << c.what;

        KtOSStream os;
        EXPECT_FALSE(set.write(os)) << c.what;
        // The stream must stay empty too, so a caller who writes to a stream of his own never gets
        // half a file.
        EXPECT_EQ(std::string(os.text()), "") << c.what;
        // A pending error by itself makes a writer fail, so without this the untagged writer could
        // seem to refuse a set that it accepts.
        KtDefaultMessageList.clear();
        KtOSStream old;
        EXPECT_EQ(set.writeUntagged(old), !c.untaggedToo) << c.what;
        if (c.untaggedToo) {
            EXPECT_EQ(std::string(old.text()), "") << c.what;
        }
        KtDefaultMessageList.clear();
    }
}

// The weight rule refuses exactly the lower and upper weights that would come back as 0 when
// they were not, with the writer's message; the weights it takes read back as written. A weight
// of an inactive limit is not written, and so not judged.
TEST_F(LimitsFileTest, LimitWeightsWrittenAsZeroAreRefusedWithTheirVariable) {
    const char* const nearZero =
        "is nearer to 0 than the 4 decimals the file keeps, which would write it as 0";
    // problem is the text the rule gives for the weight, or null for one that can be written. The
    // border lies at half of the last decimal: 0.00006 rounds to 0.0001 and is taken, 0.00004
    // rounds to 0.0000 and is refused. A true 0 is fine, as it comes back as 0.
    struct Case {
        float weight;
        const char* problem;
    } cases[] = {
        {0.0f, nullptr},     {0.0001f, nullptr},   {0.00006f, nullptr}, {0.00004f, nearZero},
        {1e-30f, nearZero},  {-0.00004f, nearZero}, {3e38f, nullptr},
        {NAN, "is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight);
        EXPECT_STREQ(KhSysVarLimitWeightProblem(c.weight), c.problem);
        // For NaN just the rule itself is checked here. The rest of the loop compares values read
        // back, which has no meaning for it.
        if (!std::isfinite(c.weight))
            continue;
        for (bool upper : {false, true}) {
            KhSysVarLimits set;
            if (upper) {
                set.setUpperLimit(7, 1);
                set.setUpperWeight(7, c.weight);
            } else {
                set.setLowerLimit(7, -1);
                set.setLowerWeight(7, c.weight);
            }
            // Variable 8 gets the same weight without the limit it belongs to. If such weights
            // were judged, the refusal could name variable 8, and the good cases would not show
            // that the writer ignores it.
            set.setUpperWeight(8, c.weight); // no upper limit: the weight is not written
            KtOSStream os;
            const bool ok = set.write(os);
            std::vector<std::string> messages = takeMessages();
            if (c.problem) {
                EXPECT_FALSE(ok);
                EXPECT_EQ(messages, (std::vector<std::string>{
                                        std::string("The ") + (upper ? "upper" : "lower") +
                                        " limit weight of system variable 7 cannot be written: "
                                        "it " + c.problem + "."}));
                continue;
            }
            ASSERT_TRUE(ok);
            EXPECT_EQ(messages, std::vector<std::string>{});
            KhSysVarLimits back;
            ASSERT_TRUE(readText(back, std::string(os.text())));
            ASSERT_NE(back.findLimit(7), nullptr);
            const float read = upper ? back.findLimit(7)->upperWeight : back.findLimit(7)->lowerWeight;
            // The weight must be zero after the round trip exactly when it was zero before.
            EXPECT_EQ(read == 0, c.weight == 0);
            // Rounding to four decimals may move a value by up to 0.00005. The second part grows
            // with the weight and allows for the float's own precision, which at 3e38 is far
            // coarser than any decimal.
            EXPECT_NEAR(read, c.weight, 0.00005f + std::fabs(c.weight) * 1e-6f);
        }
    }
    KtDefaultMessageList.clear();
}

TEST_F(LimitsFileTest, AFailedSaveKeepsThePreviousFileAndReportsTheFailure) {
    const std::string target = path("limits.lim");
    writeWhole(target, "previous contents");
    KhSysVarLimits set;
    set.setUpperLimit(1, 1);
    // An error already pending stops the writer after the header.
    KtReportError("stale");
    // The set itself is fine and the path can be written. The old error alone makes the save fail,
    // which leaves the earlier contents in place.
    EXPECT_FALSE(set.writeFile(target.c_str()));
    const std::vector<std::string> messages = takeMessages();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages.front(), "Couldn't write file \"" + target + "\".");
    // The oldest message is the "stale" one reported above, so the writer's first own message is
    // the one before the last.
    EXPECT_EQ(messages[messages.size() - 2], "Unable to write header info.");
    EXPECT_EQ(readWhole(target), "previous contents");
    EXPECT_EQ(directoryEntries(dir), (std::vector<std::string>{"limits.lim"}));

    // A directory that does not exist: nothing is created.
    EXPECT_FALSE(set.writeFile(path("no/such/dir/limits.lim").c_str()));
    EXPECT_TRUE(newestIsError());
    KtDefaultMessageList.clear();

    // The same set and target as in the first attempt now succeed, since the list of messages is
    // empty. The old contents are replaced by a file that reads back equal.
    EXPECT_TRUE(set.writeFile(target.c_str()));
    KhSysVarLimits back;
    ASSERT_TRUE(back.readFile(target.c_str(), false));
    EXPECT_TRUE(back == set);
}

// Both ways into a file are tried, the full read and the version query. The list is emptied
// between them, so the second error must come from the second call.
TEST_F(LimitsFileTest, MissingFilesAreReported) {
    KhSysVarLimits set;
    EXPECT_FALSE(set.readFile(path("missing.lim").c_str(), true));
    EXPECT_TRUE(newestIsError());
    KtDefaultMessageList.clear();
    float version = 0;
    EXPECT_FALSE(KhSysVarLimits::readFileVersion(path("missing.lim").c_str(), &version));
    EXPECT_TRUE(newestIsError());
}

// Damaged inputs never crash the readers; whatever a reader accepts, the writer writes, and
// that text reads back and writes again unchanged.
TEST_F(LimitsFileTest, DamagedInputsAreRejectedOrWrittenBackStably) {
    const std::string seeds[] = {readWhole(testData("limits_tagged.lim")),
                                 readWhole(testData("limits_untagged.lim"))};
    // Rich in characters that have a meaning in the tagged form, such as braces, colon, backslash
    // and comment sign, and in parts of numbers. Damage made with them hits the structure more
    // often than random bytes would.
    const char pieces[] = "{}:\\#\n \t-.0123456789eE+VALUEWEIGHTIDINCLUDE";
    std::mt19937 random(2024);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = seeds[round % 2];
        const int edits = 1 + int(random() % 4);
        // Earlier edits can leave the text empty, and then there is no position to choose: the
        // remainder by a size of 0 is undefined.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            switch (random() % 4) {
            case 0:
                text.resize(at);
                break;
            case 1:
                // The size of the array counts the terminating zero, so one is subtracted to keep
                // it from being picked.
                text[at] = pieces[random() % (sizeof pieces - 1)];
                break;
            case 2:
                text.insert(at, 1, pieces[random() % (sizeof pieces - 1)]);
                break;
            default:
                // Removes up to eight characters. erase stops at the end of the string by itself,
                // so no check on the remaining length is needed.
                text.erase(at, 1 + random() % 8);
                break;
            }
        }
        KtDefaultMessageList.clear();
        KhSysVarLimits set;
        if (!readText(set, text)) {
            // A refusal without a message would leave the user without a reason, so each one must
            // have put something on the list.
            EXPECT_TRUE(KtDefaultMessageList.hasMessages()) << text;
            continue;
        }
        ++accepted;
        KtOSStream first;
        ASSERT_TRUE(set.write(first)) << text << "\n" << newestText();
        KhSysVarLimits back;
        ASSERT_TRUE(readText(back, first.text())) << first.text() << "\n" << newestText();
        // The comparison is with the first output and not with the damaged text, whose blanks,
        // comments or layout may differ from the writer's. Once written, the text must not change
        // any more.
        EXPECT_EQ(written(back), std::string(first.text())) << text;
        // The untagged form cannot express includes, so it is tried just for sets that have none.
        if (set.includes.count() == 0) {
            KtOSStream old;
            EXPECT_TRUE(set.writeUntagged(old)) << text;
        }
    }
    KtDefaultMessageList.clear();
    // Keeps the test meaningful: if nearly all of the 3000 texts were refused, the round trip part
    // would hardly ever run.
    EXPECT_GT(accepted, 100);
}

// Reading, writing and merging stay linear in the number of records.
TEST_F(LimitsFileTest, LargeFilesReadWriteAndMergeQuickly) {
    const int n = 20000;
    KhSysVarLimits set;
    for (int id = 1; id <= n; ++id) {
        KhSysVarLimit limit(id);
        limit.mode = 3;
        limit.lower = -id;
        limit.upper = id;
        limit.guideWeight = 1;
        // Appends straight to the list, which skips the search for the right place that addLimit
        // makes. Ids are made in rising order, so the list is still sorted.
        set.limits.append(new KhSysVarLimit(limit));
    }
    const std::string text = written(set);
    KhSysVarLimits back;
    ASSERT_TRUE(readText(back, text));
    EXPECT_TRUE(back == set);
    KhSysVarLimits merged;
    // Interleaved ids: every record of the second set lands between two of the first.
    KhSysVarLimits evens;
    // The first set gets 2, 4 and so on up to 40000, and the second one 0, 2 and so on up to
    // 39998. The offset of 1 in the merge turns the latter into the odd numbers from 1 to 39999,
    // so no id occurs twice.
    for (int id = 2; id <= 2 * n; id += 2)
        evens.limits.append(new KhSysVarLimit(id));
    KhSysVarLimits odds;
    for (int id = 0; id < 2 * n; id += 2)
        odds.limits.append(new KhSysVarLimit(id));
    ASSERT_TRUE(merged.setMerged(evens, odds, 1));
    // All 20000 + 20000 records must be there, and the largest id is still 40000, as the largest
    // shifted one is 39999.
    EXPECT_EQ(merged.limits.count(), 2 * n);
    EXPECT_EQ(merged.maxSysVarId(), 2 * n);
}

} // namespace
