// Problem specification files: layout, header and entry checks, data-directory paths,
// comparison and recorded times, and saving that never loses the previous file.
#include "probdata/KhProbSpec.h"

#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PdFilesTestSupport.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStringStream.h"

namespace {

// Both lines must stand before the entries in any text that is meant to pass the header check.
const std::string kHeader = "Kyn Problem Specification File\nv1.00\n";

// Syntax errors, and errors of writes given no list, go to the shared default message list. It is
// cleared before and after each test so that no message is taken for another test's.
class ProbSpecTest : public ::testing::Test {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }

    // Reads text into spec; messages of `list` oldest first.
    std::vector<std::string> readText(KhProbSpec& spec, const std::string& text) {
        // The text is passed as a C string and ends at its first zero byte. Tests that need zero
        // bytes use a std::istringstream instead.
        KtISStream is(text.c_str());
        KtMessageList list;
        spec.read(is, &list);
        return takeInOrder(list);
    }

    // The result of write() is not looked at; a refused specification shows up as an empty string.
    std::string written(const KhProbSpec& spec) {
        KtOSStream os;
        spec.write(os);
        return os.text();
    }

    ScratchDir dir;
};

TEST_F(ProbSpecTest, GoldenFileReadsAndWritesBackByteForByte) {
    KhProbSpec spec;
    KtMessageList list;
    spec.readFile(testData("sample.psp").c_str(), &list);
    // The message is taken only when the assertion fails, and then the list holds at least one.
    ASSERT_FALSE(list.hasMessages()) << takeMessages(list)[0];

    EXPECT_EQ(KtStr("model/walk.mdl"), spec.model.path);
    EXPECT_EQ(KtStr("probspec/walk.pdf"), spec.probDef.path);
    EXPECT_EQ(KtStr("probspec/walk.bdf"), spec.unscaledBodyDef.path);
    EXPECT_EQ(KtStr("probspec/walk.sdf"), spec.scaleDef.path);
    EXPECT_EQ(KtStr("probspec/walk.lmt"), spec.limits.path);
    EXPECT_EQ(KtStr("probspec/walk.sch"), spec.searchParameters.path);
    EXPECT_EQ(KhProbSpec::kMatchBodyName, spec.matchMode());
    ASSERT_EQ(3u, spec.userValues.size());
    EXPECT_EQ(KtStr("J. Doe"), spec.userValues[KtStr("Author")]);
    EXPECT_EQ(KtStr("first line\n  second line"), spec.userValues[KtStr("Note")]);
    // Keywords are case sensitive, so "model" is stored as a user value beside the MODEL path.
    EXPECT_EQ(KtStr("lower case is a user value"), spec.userValues[KtStr("model")]);

    // The sample already has the writer's own order and spelling, which is what makes a comparison
    // by bytes possible.
    EXPECT_EQ(readWhole(testData("sample.psp")), written(spec));

    std::string copy = dir.file("copy.psp");
    ASSERT_TRUE(spec.writeFile(copy.c_str(), &list));
    EXPECT_EQ(readWhole(testData("sample.psp")), readWhole(copy));
    KhProbSpec again;
    again.readFile(copy.c_str(), &list);
    EXPECT_FALSE(list.hasMessages());
    EXPECT_EQ(spec, again);
}

// The .gz ending of the name is enough to get a compressed file, and reading needs no hint beyond
// the name either.
TEST_F(ProbSpecTest, CompressedFileRoundTrips) {
    KhProbSpec spec;
    spec.probDef.path = "a.pdf";
    spec.userValues[KtStr("Key")] = "value";
    std::string path = dir.file("spec.psp.gz");
    KtMessageList list;
    ASSERT_TRUE(spec.writeFile(path.c_str(), &list)) << takeMessages(list)[0];
    EXPECT_NE(kHeader, readWhole(path).substr(0, kHeader.size())); // compressed on disk
    KhProbSpec back;
    back.readFile(path.c_str(), &list);
    EXPECT_FALSE(list.hasMessages());
    EXPECT_EQ(spec, back);
}

TEST_F(ProbSpecTest, HeaderChecks) {
    struct Case {
        std::string text;
        std::vector<std::string> messages; // empty: accepted
    };
    // Each refusal gives two messages: first the particular reason, then this general one.
    const std::string invalid = "File is not a valid problem specification file.";
    const std::string unsupported = "Application supports version 1.00.";
    // The title line only has to begin with the right text, and an empty line before the version
    // is skipped. The version is compared as a number, so "v1" and "v 1" pass for 1.00. Both older
    // and newer versions are refused. A title line of 80 characters is too long to be read at all.
    const Case cases[] = {
        {"Kyn Problem Specification File and more\nv1.00\n", {}},
        {"Kyn Problem Specification File\nv1\n", {}},
        {"Kyn Problem Specification File\nv 1\n", {}},
        {"Kyn Problem Specification File\n\n  v1.00 trailing text\n", {}},
        {std::string(80, 'K') + "\nv1.00\n", {"Unable to read from file.", invalid}},
        {"", {"Unable to read from file.", invalid}},
        {"Kyn Problem Definition File\nv1.00\n", {"Invalid datafile type.", invalid}},
        {"Kyn Problem Specification File\n", {"Unable to read version identifier.", invalid}},
        {"Kyn Problem Specification File\n1.00\n", {"Version identifier not found.", invalid}},
        {"Kyn Problem Specification File\nvx\n",
         {"Unable to read datafile version number.", invalid}},
        {"Kyn Problem Specification File\nv1.01\n",
         {"Unsupported datafile version 1.01.  " + unsupported, invalid}},
        {"Kyn Problem Specification File\nv0.99\n",
         {"Unsupported datafile version 0.99.  " + unsupported, invalid}},
        {"Kyn Problem Specification File\nv2.00\n",
         {"Unsupported datafile version 2.00.  " + unsupported, invalid}},
    };
    for (const Case& c : cases) {
        KhProbSpec spec;
        EXPECT_EQ(c.messages, readText(spec, c.text)) << c.text;
    }
}

TEST_F(ProbSpecTest, AcceptedHeaderStoresTheVersion) {
    KtISStream is("Kyn Problem Specification File\nv1.00\n");
    KtMessageList list;
    // Starts at 0 so that the 1 can only come from readHeader().
    float version = 0;
    KhProbSpec spec;
    EXPECT_TRUE(spec.readHeader(is, &version, &list));
    EXPECT_EQ(1.0f, version);
}

TEST_F(ProbSpecTest, EntryChecksReportTheirMessages) {
    struct Case {
        std::string entries;
        std::vector<std::string> messages;
    };
    // A keyword counts as given even with an empty path. UNSCALEDMODELS shares its place with
    // UNSCALEDBODYDEF, and the message names the latter for both. A repeated keyword ends the read
    // at once: after the second PROBDEF the Match line is never reached, yet no missing Match is
    // reported.
    const Case cases[] = {
        {"MODEL: a\nMODEL: b\n", {"There can only be one MODEL."}},
        {"MODEL:\nMODEL: b\n", {"There can only be one MODEL."}},
        {"PROBDEF: a\nPROBDEF: b\nMatch: BodyID\n", {"There can only be one PROBDEF."}},
        {"UNSCALEDBODYDEF: a\nUNSCALEDMODELS: b\n", {"There can only be one UNSCALEDBODYDEF."}},
        {"UNSCALEDMODELS: a\nUNSCALEDMODELS: b\n", {"There can only be one UNSCALEDBODYDEF."}},
        {"SCALEDEF: a\nSCALEDEF: b\n", {"There can only be one SCALEDEF."}},
        {"LIMITS: a\nLIMITS: b\n", {"There can only be one LIMITS."}},
        {"SEARCHPARAMETERS: a\nSEARCHPARAMETERS: b\n", {"There can only be one SEARCHPARAMETERS."}},
        {"PROBDEF: a\nMatch: BodyID\nMatch: BodyID\n", {"Match: identifier found twice."}},
        {"PROBDEF: a\nMatch: bodyid\n", {"Invalid identifier after Match: encountered."}},
        {"PROBDEF: a\n", {"There MUST ba a Match: identifier if there is a problem definition."}},
        {"Match: BodyID\n",
         {"There MUST be a problem definition in order for there to be a Match: identifier."}},
        {"Users {\n  a: 1\n}\n", {"Multi-line user values are not supported."}},
        // A syntax error ends the read on the default list, without the end checks.
        {"PROBDEF: a\nno colon here\n", {}},
    };
    for (const Case& c : cases) {
        KhProbSpec spec;
        EXPECT_EQ(c.messages, readText(spec, kHeader + c.entries)) << c.entries;
    }
    // The error of the last case is on the default list, which is why its expected messages above
    // are empty.
    EXPECT_TRUE(newestIsError());
    EXPECT_EQ("No ':' or '{' following tag 'no colon here'.", takeMessages()[0]);
}

TEST_F(ProbSpecTest, EntriesAreReadAsTheFileSpellsThem) {
    KhProbSpec spec;
    // BodyNameX is accepted because the word after Match: only has to begin with a known mode. Of
    // two equal user keys the last wins, and a key without text is stored with an empty value.
    auto messages = readText(spec, kHeader + "UNSCALEDMODELS: a.bdf\nPROBDEF: p.pdf\n"
                                             "Match: BodyNameX\nmodel: x\nKey: one\nKey: two\n"
                                             "Note:\n");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(KtStr("a.bdf"), spec.unscaledBodyDef.path);
    EXPECT_EQ(KhProbSpec::kMatchBodyName, spec.matchMode());
    EXPECT_TRUE(spec.model.path.isNull());
    EXPECT_EQ(KtStr("x"), spec.userValues[KtStr("model")]);
    EXPECT_EQ(KtStr("two"), spec.userValues[KtStr("Key")]);
    ASSERT_EQ(1u, spec.userValues.count(KtStr("Note")));
    EXPECT_EQ(KtStr(""), spec.userValues[KtStr("Note")]);

    // The old keyword is written in its new spelling; the empty user value is not written.
    EXPECT_EQ(kHeader + "MODEL: \nPROBDEF: p.pdf\nUNSCALEDBODYDEF: a.bdf\nMatch: BodyName\n"
                        "Key: two\nmodel: x\n",
              written(spec));
}

// Only a whole member key or "Match" is one: a tag that begins like one, or is the start of
// one, is a user value.
TEST_F(ProbSpecTest, TagsThatOnlyBeginLikeAMemberKeyAreUserValues) {
    KhProbSpec spec;
    // White space between keyword and colon is dropped, and none is needed after the colon.
    // "PROBDEF :" and "Match:BodyName" are therefore real member lines among the look-alikes.
    auto messages = readText(spec, kHeader + "MODELS: a\nMODE: b\nMatchMode: c\nM: d\n"
                                             "LIMITS2: e\nPROBDEF : p.pdf\nMatch:BodyName\n");
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(spec.model.path.isNull());
    EXPECT_TRUE(spec.limits.path.isNull());
    EXPECT_EQ(KtStr("p.pdf"), spec.probDef.path);
    EXPECT_EQ(KhProbSpec::kMatchBodyName, spec.matchMode());
    const KhProbSpec::UserValueMap users = {
        {"LIMITS2", "e"}, {"M", "d"}, {"MODE", "b"}, {"MODELS", "a"}, {"MatchMode", "c"}};
    EXPECT_EQ(users, spec.userValues);
}

TEST_F(ProbSpecTest, MissingMatchIsReportedButEverythingIsLoaded) {
    KhProbSpec spec;
    auto messages = readText(spec, kHeader + "PROBDEF: p.pdf\nLIMITS: l.lmt\nKey: v\n");
    EXPECT_EQ(std::vector<std::string>{"There MUST ba a Match: identifier if there is a problem "
                                       "definition."},
              messages);
    EXPECT_EQ(KtStr("l.lmt"), spec.limits.path);
    EXPECT_EQ(KtStr("v"), spec.userValues[KtStr("Key")]);
    // The missing Match is noticed only after all entries are read, so nothing is lost. The mode
    // stays at its default, BodyID, and is written because there is a problem definition.
    EXPECT_NE(std::string::npos, written(spec).find("Match: BodyID\n"));
}

// Reading replaces the file paths but merges the rest: a path the file does not name becomes null,
// while the match mode and other user values stay.
TEST_F(ProbSpecTest, ReadingKeepsMatchModeAndUserValuesTheFileDoesNotSet) {
    KhProbSpec spec;
    spec.setMatchMode(KhProbSpec::kMatchBodyName);
    spec.userValues[KtStr("Old")] = "kept";
    spec.userValues[KtStr("Both")] = "old";
    spec.scaleDef.path = "old.sdf";
    readText(spec, kHeader + "Both: new\n");
    EXPECT_EQ(KhProbSpec::kMatchBodyName, spec.matchMode());
    EXPECT_EQ(KtStr("kept"), spec.userValues[KtStr("Old")]);
    EXPECT_EQ(KtStr("new"), spec.userValues[KtStr("Both")]);
    EXPECT_TRUE(spec.scaleDef.path.isNull());
}

// Whatever order the keys come in (written files hold them in key order, hand-made ones in
// any), every user value lands in its place, and a repeated key takes the last value.
TEST_F(ProbSpecTest, UserValuesInAnyOrderReadAsIfSetOneByOne) {
    // None of these lists is in key order. Keys compare as text, so Body10 comes before Body2. The
    // reversed numbers count down from 100000. Since 1201 is prime, the shuffled numbers are all
    // different. Repeats come both side by side and far apart: R13 is made at i = 13 and again at
    // 40 and 41.
    std::vector<std::string> numbered, reversed, shuffled, repeated;
    for (int i = 0; i < 1200; ++i) {
        numbered.push_back("Body" + std::to_string(i));
        reversed.push_back("K" + std::to_string(100000 - i));
        shuffled.push_back("S" + std::to_string(i * 7919 % 1201));
        repeated.push_back("R" + std::to_string(i % 13 == 0 ? i : i / 3));
    }
    // The numbers jump to either side of 1000: 1000, 1001, 998, 1003, 996 and so on.
    std::vector<std::string> withHoles;
    for (int i = 0; i < 600; ++i)
        withHoles.push_back("H" + std::to_string(i % 2 ? 1000 + i : 1000 - i));
    const struct {
        const char* name;
        const std::vector<std::string>& keys;
    } cases[] = {{"numbered", numbered},
                 {"reversed", reversed},
                 {"shuffled", shuffled},
                 {"repeated", repeated},
                 {"alternating", withHoles}};
    for (const auto& c : cases) {
        KhProbSpec spec;
        // Values already held before the read, between and around the keys read.
        spec.userValues[KtStr("A")] = "before";
        // Body5 is also among the numbered keys, so there the read must replace a held value
        // rather than add a second one.
        spec.userValues[KtStr("Body5")] = "old";
        spec.userValues[KtStr("Z")] = "after";
        // An ordinary map, filled one key at a time, gives the contents and the order to expect.
        std::map<KtStr, KtStr> expected;
        for (const auto& kv : spec.userValues)
            expected[kv.first] = kv.second;
        std::string text = kHeader;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            const std::string value = "v" + std::to_string(i);
            text += c.keys[i] + ": " + value + "\n";
            expected[KtStr(c.keys[i].c_str())] = value.c_str();
        }
        EXPECT_TRUE(readText(spec, text).empty()) << c.name;
        // This form of std::equal also fails when the lengths differ, and it compares in sequence,
        // so a value in the wrong place is noticed.
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), spec.userValues.begin(),
                               spec.userValues.end()))
            << c.name;
    }
}

// A read that stops early keeps the user values read before the stop, in their places as if
// set one by one, together with those the object read into held before.
TEST_F(ProbSpecTest, UserValuesReadBeforeAStopAreInPlace) {
    using namespace std::string_literals;
    // Each text is put after the user values and ends the read there, apart from the last, which
    // is an ordinary entry. The second LIMITS line is a duplicate because every text already
    // begins with one.
    const struct {
        const char* name;
        std::string stop;
    } stops[] = {{"block", "Block {\n  x: 1\n}\n"},
                 {"duplicate member", "LIMITS: b.lmt\n"},
                 {"bad match word", "PROBDEF: p.pdf\nMatch: none\n"},
                 {"syntax error", "no colon here\n"},
                 {"zero byte", "Q: a\0b\n"s},
                 {"end of the entries", "Later: read\n"}};
    for (const auto& c : stops) {
        KhProbSpec spec;
        spec.userValues[KtStr("B")] = "old";
        spec.userValues[KtStr("M")] = "old";
        std::map<KtStr, KtStr> expected = {{"B", "old"}, {"M", "old"}};
        std::string text = kHeader + "LIMITS: a.lmt\n";
        // A and Z come twice and must end with their later values, v4 and v6. M replaces the held
        // value, B keeps its own, and B0 has to land directly after B.
        const char* const keys[] = {"Z", "A", "M", "C", "A", "B0", "Z"};
        for (size_t i = 0; i < std::size(keys); ++i) {
            text += std::string(keys[i]) + ": v" + std::to_string(i) + "\n";
            expected[KtStr(keys[i])] = ("v" + std::to_string(i)).c_str();
        }
        // Built from a std::string so that the zero byte in one of the stops reaches the reader.
        std::istringstream is(text + c.stop + "Later: not read\n");
        KtMessageList list;
        spec.read(is, &list);
        // Nothing stops the read in this case, so the closing "Later: not read" line is read as
        // well and replaces the first value.
        if (c.stop == "Later: read\n")
            expected[KtStr("Later")] = "not read";
        KtDefaultMessageList.clear();
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), spec.userValues.begin(),
                               spec.userValues.end()))
            << c.name;
        // Lookups find every key where the order puts it.
        for (const auto& kv : expected) {
            const auto found = spec.userValues.find(kv.first);
            ASSERT_TRUE(found != spec.userValues.end()) << c.name << ": " << kv.first;
            EXPECT_EQ(kv.second, found->second) << c.name << ": " << kv.first;
        }
    }
}

// A large file whose keys are out of order reads in about the time of one in key order: the
// keys are not put in place one by one, which would take time growing with the square of
// their number.
TEST_F(ProbSpecTest, LargeFilesOutOfKeyOrderReadInAboutTheTimeOfOrderedOnes) {
    const int count = 20000;
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) {
        char key[16];
        // Padding with zeros makes text order the same as number order, so keys is sorted as
        // built.
        snprintf(key, sizeof key, "K%06d", i);
        keys.push_back(key);
    }
    auto textOf = [&](const std::vector<std::string>& order) {
        std::string text = kHeader;
        for (const std::string& key : order)
            text += key + ": value of " + key + "\n";
        return text;
    };
    std::vector<std::string> reversed(keys.rbegin(), keys.rend());
    std::vector<std::string> shuffled(keys);
    // A fixed seed gives the same order on every run with the same library.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(17));
    // Index 0 is the text in key order, the measure for the other two: 1 is reversed and 2 is
    // shuffled.
    const std::string texts[] = {textOf(keys), textOf(reversed), textOf(shuffled)};
    // The fastest of a few alternating reads of each text, so that a busy machine slows all
    // of them alike.
    double fastest[3] = {1e30, 1e30, 1e30};
    for (int round = 0; round < 3; ++round) {
        for (int t = 0; t < 3; ++t) {
            // A new object for each read, so that each one starts with no user values.
            KhProbSpec spec;
            const auto start = std::chrono::steady_clock::now();
            ASSERT_TRUE(readText(spec, texts[t]).empty());
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            fastest[t] = std::min(fastest[t], took.count());
            ASSERT_EQ(size_t(count), spec.userValues.size());
            // Whatever the order in the text, the smallest key must come first afterwards.
            ASSERT_EQ(KtStr("value of K000000"), spec.userValues.begin()->second);
        }
    }
    // Sorting costs up to some ten times the reading of the ordered file; putting the keys in
    // place one by one would cost hundreds of times.
    EXPECT_LT(fastest[1], 50 * fastest[0]) << "reversed";
    EXPECT_LT(fastest[2], 50 * fastest[0]) << "shuffled";
}

// A missing file and a directory both fail before any entry is read. The old paths may therefore
// not be cleared until the input has proved readable.
TEST_F(ProbSpecTest, BadFilesLeaveTheObjectUnchanged) {
    KhProbSpec spec;
    spec.model.path = "keep.mdl";
    KtMessageList list;
    spec.readFile(dir.file("missing.psp").c_str(), &list);
    EXPECT_TRUE(newestIsError(list));
    EXPECT_EQ(KtStr("keep.mdl"), spec.model.path);
    spec.readFile(dir.path().c_str(), &list);
    EXPECT_TRUE(newestIsError(list));
    EXPECT_EQ(KtStr("keep.mdl"), spec.model.path);
}

TEST_F(ProbSpecTest, DataDirectoryPathsAreWrittenWithTheVariable) {
    // Makes the scratch directory the data directory for this test, so that paths below it are the
    // ones to be shortened.
    EnvOverride data("TOVAK_DATA_DIR", dir.path().c_str());
    EnvOverride kyn("KYN_DATA_DIR", nullptr);
    std::string var = KtDataDirVarName().chars();
    KhProbSpec spec;
    spec.model.path = (dir.path() + "/model/m.mdl").c_str();
    spec.probDef.path = "relative/p.pdf";
    std::string text = written(spec);
    // The directory part is replaced by $ and the variable's name in the text only. Reading puts
    // the directory back, so the path in memory is the same as before. A path outside the data
    // directory is written as it stands.
    EXPECT_NE(std::string::npos, text.find("MODEL: $" + var + "/model/m.mdl\n")) << text;
    EXPECT_NE(std::string::npos, text.find("PROBDEF: relative/p.pdf\n")) << text;

    KhProbSpec back;
    EXPECT_TRUE(readText(back, text).empty());
    EXPECT_EQ(spec.model.path, back.model.path);
    EXPECT_EQ(KtStr("relative/p.pdf"), back.probDef.path);
}

TEST_F(ProbSpecTest, ComparisonSeesRecordedTimes) {
    std::string model = dir.file("m.mdl");
    writeWhole(model, "model");
    std::string path = dir.file("s.psp");
    // The model file exists before the specification is read, since its modification time is
    // recorded during readFile().
    writeWhole(path, kHeader + "MODEL: " + model + "\nKey: v\n");
    KhProbSpec a, b;
    KtMessageList list;
    a.readFile(path.c_str(), &list);
    b.readFile(path.c_str(), &list);
    ASSERT_FALSE(list.hasMessages());
    EXPECT_NE(0, a.model.modTime);
    EXPECT_TRUE(a == b);

    // Sets access and modification time to a moment long past, which cannot equal the time of the
    // file just written.
    struct timeval times[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(0, utimes(model.c_str(), times));
    // The path is unchanged, so only the newly recorded time makes the two unequal.
    b.updateFileTimes();
    EXPECT_TRUE(a != b);

    // b is copied from a again before each further change, so each comparison sees a single
    // difference.
    b = a;
    EXPECT_TRUE(a == b);
    b.userValues[KtStr("Key")] = "w";
    EXPECT_FALSE(a == b);
    b = a;
    b.setMatchMode(KhProbSpec::kMatchBodyName);
    EXPECT_FALSE(a == b);
    b = a;
    b.limits.path = "";
    EXPECT_FALSE(a == b); // an empty path is set, unlike the null one
    EXPECT_FALSE(b.isEmpty());
    EXPECT_TRUE(KhProbSpec().isEmpty());
}

// The MODEL line is written even without a path. Reading it back must give a null path, not an
// empty one, because equality tells the two apart.
TEST_F(ProbSpecTest, ASpecificationWithoutModelReadsBackEqual) {
    KhProbSpec spec;
    spec.probDef.path = "p.pdf";
    KhProbSpec back;
    EXPECT_TRUE(readText(back, written(spec)).empty());
    EXPECT_TRUE(back.model.path.isNull());
    EXPECT_EQ(spec, back);
}

TEST_F(ProbSpecTest, UserValuesWithLineBreaksRoundTrip) {
    KhProbSpec spec;
    // A line feed in a value is written as a backslash followed by the line feed. The second value
    // already has a backslash there and must keep it, and a backslash inside a line must not be
    // taken for a continuation.
    spec.userValues[KtStr("Lines")] = "one\ntwo\n  three";
    spec.userValues[KtStr("Slash")] = "a\\\nb";
    spec.userValues[KtStr("Inner")] = "x \\ y";
    KtMessageList list;
    std::string path = dir.file("lines.psp");
    ASSERT_TRUE(spec.writeFile(path.c_str(), &list));
    KhProbSpec back;
    back.readFile(path.c_str(), &list);
    EXPECT_FALSE(list.hasMessages());
    EXPECT_EQ(spec, back);
}

TEST_F(ProbSpecTest, ContentsTheReaderWouldChangeAreRefusedBeforeWriting) {
    struct Case {
        const char* key;
        const char* value;
    };
    // Read back, a closing backslash would join the next line, outer white space would be trimmed,
    // and a key would end at its first colon. MODEL would become the path of the model. Each of
    // these must be refused, not quietly altered.
    const Case cases[] = {
        {"Trailing", "ends in a backslash\\"}, {"Spaces", "  padded  "},
        {"Return", "ends in a return\r"},      {"has:colon", "v"},
        {"MODEL", "a keyword as a user key"},  {"# comment", "v"},
    };
    std::string path = dir.file("kept.psp");
    for (const Case& c : cases) {
        // Puts known contents in place, so that a refused save can be seen to leave them alone.
        writeWhole(path, "previous");
        KhProbSpec spec;
        spec.userValues[KtStr(c.key)] = c.value;
        KtMessageList list;
        EXPECT_FALSE(spec.writeFile(path.c_str(), &list)) << c.key;
        EXPECT_TRUE(newestIsError(list)) << c.key;
        EXPECT_EQ("previous", readWhole(path)) << c.key;
        // Everything is checked before the first byte goes out, so the stream stays empty. Without
        // a list argument the error goes to the default list.
        KtOSStream os;
        EXPECT_FALSE(spec.write(os)) << c.key;
        EXPECT_STREQ("", os.text()) << c.key;
        EXPECT_TRUE(newestIsError()) << c.key;
        KtDefaultMessageList.clear();
    }
    KhProbSpec spec;
    // Paths follow the same rule as user values, and the message names the keyword they belong to.
    spec.limits.path = "name\\";
    KtMessageList list;
    EXPECT_FALSE(spec.writeFile(path.c_str(), &list));
    EXPECT_EQ("The LIMITS path 'name\\' cannot be written to a problem specification file.",
              takeMessages(list)[0]);
}

// Every entry the writer accepts must read back as itself, and every entry it refuses would
// not: odd tags, white space at the ends, trailing backslashes, line feeds, lines longer than
// the tag reader's 255-character pieces.
TEST_F(ProbSpecTest, TheWriterAcceptsExactlyTheEntriesThatReadBack) {
    struct Case {
        std::string key;
        std::string value;
        bool writable;
    };
    // A backslash at the end is refused even when doubled, since the format has no escape for it.
    // White space and line feeds are refused only at the ends of a value, not inside it. In a key,
    // a line feed is refused anywhere and # only at the start.
    const Case cases[] = {
        {"Key", "v", true},
        {"Key", "has # hash and { brace", true},
        {"Key", "a: b: c", true},
        {"Key", "x\\y", true},
        {"Key", "a\fb\x01c", true},
        {"Key", "one\ntwo", true},
        {"Key", std::string(252, 'x'), true}, // the line fills one piece exactly
        {"Key", std::string(253, 'x'), true},
        {"Key", std::string(300, 'x') + "\n" + std::string(300, 'y'), true},
        {"Key", "ends\\", false},
        {"Key", "ab\\\\", false},
        {"Key", "\vlead", false},
        {"Key", "trail\t", false},
        {"Key", "a\n", false},
        {"Key", "\nb", false},
        {"Brace{", "v", true},
        {"In ner", "v", true},
        {"Tab\tin", "v", true},
        {"Back\\", "v", true},
        {"Hash#", "v", true},
        {"K\xc3\xa4se", "v", true},
        {" Lead", "v", false},
        {"Trail ", "v", false},
        {"Line\nbreak", "v", false},
        {"Return\r", "v", false},
        {"#Key", "v", false},
        {"", "v", true}, // ": v" reads back as the empty tag
    };
    for (const Case& c : cases) {
        KhProbSpec spec;
        spec.userValues[KtStr(c.key.c_str())] = c.value.c_str();
        KtOSStream os;
        // The result must match the table both ways: refusing a writable entry is as wrong as
        // accepting one that would change.
        EXPECT_EQ(c.writable, spec.write(os)) << c.key << ": " << c.value;
        EXPECT_EQ(!c.writable, newestIsError()) << c.key << ": " << c.value;
        KtDefaultMessageList.clear();
        // A refused entry leaves no text to read back.
        if (!c.writable)
            continue;
        KhProbSpec back;
        EXPECT_TRUE(readText(back, os.text()).empty()) << c.key << ": " << c.value;
        EXPECT_EQ(spec, back) << c.key << ": " << c.value;
    }
    const struct {
        const char* path;
        bool writable;
    } paths[] = {{"dir with space/l.lmt", true}, {" lead.lmt", false}, {"a\nb.lmt", true}};
    // A line break inside a path is continued like one in a user value, but white space at the
    // start would be lost.
    for (const auto& c : paths) {
        KhProbSpec spec;
        spec.limits.path = c.path;
        KtOSStream os;
        EXPECT_EQ(c.writable, spec.write(os)) << c.path;
        KtDefaultMessageList.clear();
    }
}

// Bytes after a zero byte would be hidden from comparisons and the writability check yet be
// written out, so a line holding one is an error, and such contents are not written.
TEST_F(ProbSpecTest, ZeroBytesInALineAreAnError) {
    struct Case {
        std::string entries;
        std::string message;
    };
    using namespace std::string_literals;
    // The s suffix keeps the characters after the zero byte, which a plain literal passed as a C
    // string would lose.
    const Case cases[] = {
        {"A: x\0y\\\\\n"s, "The line of 'A' holds a zero byte."},
        {"PROBDEF: p.pdf\0.gz\nMatch: BodyID\n"s, "The line of 'PROBDEF' holds a zero byte."},
    };
    for (const Case& c : cases) {
        KhProbSpec spec;
        std::istringstream is(kHeader + "LIMITS: l.lim\n" + c.entries + "Later: kept out\n");
        KtMessageList list;
        spec.read(is, &list);
        // The one message goes to the list passed in and names the entry. In the second case no
        // missing Match is reported either, since the read ends at the bad line. Entries before it
        // are kept.
        EXPECT_EQ(std::vector<std::string>{c.message}, takeInOrder(list)) << c.message;
        EXPECT_EQ("l.lim", spec.limits.path) << c.message;
        EXPECT_TRUE(spec.probDef.path.isNull()) << c.message;
        EXPECT_EQ(0u, spec.userValues.count(KtStr("Later"))) << c.message;
    }
    // A zero byte before the colon hides the colon from the tag reader: a syntax error.
    {
        KhProbSpec spec;
        std::istringstream is(kHeader + "A\0B: v\n"s);
        KtMessageList list;
        spec.read(is, &list);
        // Unlike a zero byte in the value, this one is reported on the default list, as other
        // syntax errors are.
        EXPECT_TRUE(spec.userValues.empty());
        EXPECT_TRUE(newestIsError());
        EXPECT_EQ("No ':' or '{' following tag 'A'.", takeMessages()[0]);
    }

    KtStr withZero("x-y\\\\");
    // A C string cannot carry a zero byte, so the dash is replaced afterwards. The closing
    // backslashes now stand behind the zero, where a check that stops at it would miss them.
    withZero.setChar(1, '\0');
    KhProbSpec userValue;
    userValue.userValues[KtStr("A")] = withZero;
    KhProbSpec path;
    path.scaleDef.path = withZero;
    // Tries the same contents once as a user value and once as a path, since both must be refused.
    for (const KhProbSpec* spec : {&userValue, &path}) {
        KtOSStream os;
        EXPECT_FALSE(spec->write(os));
        EXPECT_STREQ("", os.text());
        EXPECT_TRUE(newestIsError());
        KtDefaultMessageList.clear();
    }
}

// Records the text written so far at every flush.
class FlushRecorder : public std::stringbuf {
public:
    std::vector<std::string> flushes;

protected:
    // Flushing the stream calls this. It stores the whole text so far, not just the new part.
    // Returning 0 reports success; -1 would put the stream into a failed state.
    int sync() override {
        flushes.push_back(str());
        return 0;
    }
};

// Each member line and the match mode are flushed as soon as they are written; the user
// values go out with the final flush.
TEST_F(ProbSpecTest, MemberLinesAreFlushedOneByOneAndTheRestAtTheEnd) {
    KhProbSpec spec;
    spec.model.path = "m.mdl";
    spec.probDef.path = "p.pdf";
    spec.limits.path = "l.lmt";
    spec.setMatchMode(KhProbSpec::kMatchBodyName);
    spec.userValues[KtStr("A")] = "1";
    spec.userValues[KtStr("B")] = "two\nlines";
    // A value far longer than the other lines.
    const std::string longValue(100000, 'x');
    // A string buffer simply grows, so even this length causes no flush of its own; each recorded
    // flush was asked for by the writer.
    spec.userValues[KtStr("C")] = longValue.c_str();
    // One element for each expected flush. Paths that are not set give no line and no flush. The
    // line feed in B appears as a backslash and a line feed.
    const std::string lines[] = {"MODEL: m.mdl\n", "PROBDEF: p.pdf\n", "LIMITS: l.lmt\n",
                                 "Match: BodyName\n",
                                 "A: 1\nB: two\\\nlines\nC: " + longValue + "\n"};
    // Both functions must flush alike; writeEntries() only leaves out the header, which otherwise
    // goes out with the first member line.
    for (int entriesOnly = 0; entriesOnly < 2; ++entriesOnly) {
        SCOPED_TRACE(entriesOnly ? "writeEntries" : "write");
        FlushRecorder buffer;
        std::ostream os(&buffer);
        ASSERT_TRUE(entriesOnly ? spec.writeEntries(os) : spec.write(os));
        std::vector<std::string> expected;
        std::string text = entriesOnly ? "" : kHeader;
        // The recorder keeps the whole text each time, so the expected text grows line by line and
        // a copy is stored at each step.
        for (const std::string& line : lines)
            expected.push_back(text += line);
        EXPECT_EQ(expected, buffer.flushes);
    }
}

TEST_F(ProbSpecTest, ManyUserValuesAreWrittenInKeyOrder) {
    KhProbSpec spec;
    std::string expected = kHeader + "MODEL: \n";
    for (int i = 0; i < 5000; ++i) {
        // Counting from 10000 keeps all numbers at five digits, so key order is the order of the
        // loop.
        const std::string key = "Key" + std::to_string(10000 + i);
        // Every seventh value, starting with i = 0, has a second line: "value 0" and "more" are
        // written with a backslash before the line feed.
        const std::string value = "value " + std::to_string(i) + (i % 7 ? "" : "\nmore");
        spec.userValues[KtStr(key.c_str())] = value.c_str();
        expected += key + ": value " + std::to_string(i) + (i % 7 ? "\n" : "\\\nmore\n");
    }
    FlushRecorder buffer;
    std::ostream os(&buffer);
    ASSERT_TRUE(spec.write(os));
    // Without a problem definition there is no Match line, so two flushes remain: one after MODEL
    // and one after all 5000 values.
    EXPECT_EQ((std::vector<std::string>{kHeader + "MODEL: \n", expected}), buffer.flushes);
}

TEST_F(ProbSpecTest, AFailedSaveKeepsThePreviousFileAndReportsIt) {
    // The name ends in .gz so that the save has to go through compression.
    std::string path = dir.file("spec.psp.gz");
    KhProbSpec spec;
    spec.probDef.path = "p.pdf";
    KtMessageList list;
    ASSERT_TRUE(spec.writeFile(path.c_str(), &list));
    std::string before = readWhole(path);

    // From here to the end of the test compressing fails. The first save had to come before it, to
    // leave a good file behind.
    FailingGzip gzip;
    spec.probDef.path = "other.pdf";
    EXPECT_FALSE(spec.writeFile(path.c_str(), &list));
    EXPECT_TRUE(newestIsError(list));
    // The comparison is by bytes, so neither a shortened file nor a partly written new one would
    // pass.
    EXPECT_EQ(before, readWhole(path));
}

} // namespace
