// Body definition files: the fixed-column layout, header and record errors, bad counts, the
// INCLUDE section, resolving includes (merging, cycles, depth, relative paths), cancelling
// long reads, and writers that neither write what the reader rejects nor lose the old file.
#include "probdata/KhBodyDefData.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BodyDefTestSupport.h"
#include "PdFilesTestSupport.h"
#include "probdata/KhProbDefData.h"
#include "probdata/testsupport/BodyDefReadOutcome.h"
#include "probdata/testsupport/StreamExtractionSteps.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStringStream.h"

namespace {

using Ids = std::vector<std::vector<int>>;

// The builders below and the expected texts start with this header, and tests that need another
// one cut it off by its length.
const std::string kHeader = "Kyn Model File\nv1.00\n";
// Three rows of the rotation part followed by one row with the translation, in the writer's exact
// spacing, because tests compare written text with it.
const std::string kIdentity = "  1.000000    0.000000    0.000000\n"
                              "  0.000000    1.000000    0.000000\n"
                              "  0.000000    0.000000    1.000000\n"
                              "  0.000000    0.000000    0.000000\n";

// The text of a file with bodies of identity base and no type lines, and markers per kind.
std::string simpleFile(const std::vector<std::string>& bodies, const Ids& ids,
                       const std::string& tail = "") {
    // The ids argument must hold four lists, in the order real, fixed, double, artificial. No type
    // lines are written, so bodies used with this text need type 0 in the problem definition, or
    // the reader would take the following line as a length or direction.
    std::string text =
        kHeader + "0    ; # of cameras\n" + std::to_string(bodies.size()) + "    ; # of bodies\n";
    for (const std::string& b : bodies)
        text += " " + b + "\n" + kIdentity;
    // The blank after "fixed points" belongs to the format; the byte comparisons with written text
    // fail without it.
    const char* comments[] = {"real points", "fixed points ", "double points", "artificial pairs"};
    for (int k = 0; k < 4; ++k) {
        // Artificial markers are counted in pairs but listed singly: ids 8, 9, 10, 11 give the
        // count 2 and four lines.
        size_t n = k == 3 ? ids[k].size() / 2 : ids[k].size();
        text += std::to_string(n) + "    ; # of " + comments[k] + "\n";
        for (int id : ids[k])
            text += "  " + std::to_string(id) + "   1   2   3\n";
    }
    return text + tail;
}

// The result goes after the marker sections, as the tail of simpleFile; several blocks may be
// joined.
std::string includeBlock(const std::string& file, const std::string& suffix) {
    return "INCLUDE {\n  FILE_NAME: " + file + "\n  BODY_NAME_SUFFIX: " + suffix + "\n}\n";
}

// The golden sample file with the first `from` replaced by `to`.
std::string replaced(const std::string& from, const std::string& to) {
    // Only the first match is replaced, so the search text must be long enough to hit the intended
    // record. A text that is not found fails the test and returns the golden file unchanged, which
    // keeps a stale pattern from passing unnoticed.
    std::string text = readWhole(testData("sample.bdf"));
    size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A spoilt file and the record error its read reports.
struct RecordErrorCase {
    // Usually made by replaced(), so that the file is sound except in one place and the error can
    // come from nowhere else.
    std::string text;
    std::string message;
};

// Gives each test a problem definition with one body of each type and a scratch directory. The
// message list is global, so it is emptied before and after a test to keep one test's errors out
// of the next.
class BodyDefFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        KtDefaultMessageList.clear();
        // The number beside a name selects the type lines in the file: type 0 (Pelvis) has none,
        // type 1 (Arm) has a length and a direction, and type 2 (Hand) has a direction only.
        buildProbDef(def, {{"Pelvis", 0}, {"Arm", 1}, {"Hand", 2}}, 2, 1, 1, 1);
    }
    void TearDown() override { KtDefaultMessageList.clear(); }

    // The body definition the golden file holds.
    KhBodyDefData sample() {
        // Must stay in step with sample.bdf, since the tests compare both ways. The values cover
        // different number forms: 1e6 and 0.000123 exercise the "%g" style of marker positions,
        // and elements 12 to 14 of the base matrix are the translation row.
        KhBodyDefData d;
        d.numCameras = 2;
        KhBDBody pelvis = makeBody("Pelvis");
        pelvis.base.m[1] = 2;
        pelvis.base.m[2] = 3;
        pelvis.base.m[12] = 10;
        pelvis.base.m[13] = 20.5f;
        pelvis.base.m[14] = -3;
        d.addBody(pelvis);
        KhBDBody arm = makeBody("Arm");
        arm.typeOneLength = 25.5f;
        arm.typeOneDirection[1] = 1;
        d.addBody(arm);
        KhBDBody hand = makeBody("Hand");
        hand.typeOneDirection[0] = 1;
        d.addBody(hand);
        d.addRealMarker(KhBDMarker(1, 0.5f, -12.25f, 100));
        d.addRealMarker(KhBDMarker(2, 0.000123f, 1e6f, -7));
        d.fixedMarkers.append(new KhBDMarker(3, 1, 2, 3));
        d.doubleMarkers.append(new KhBDMarker(4, 12.5f, 0, -0.25f));
        d.addArtificialPair(KhBDMarker(5, 0, 0, 1), KhBDMarker(6, 0, 0, -1));
        d.includes.append(new KhBodyDefInclude{KtStr("sub.bdf"), KtStr("_L")});
        return d;
    }

    // Passing null for pd writes the bodies without type lines, as no body types are then known.
    std::string written(const KhBodyDefData& d, const KhProbDefData* pd) {
        KtOSStream os;
        EXPECT_TRUE(d.write(os, pd));
        return os.text();
    }

    // Reads text as a file; the messages oldest first.
    std::vector<std::string> readText(KhBodyDefData& d, const std::string& text,
                                      bool resolve = false, const KhProbDefData* pd = nullptr) {
        // The path is the same on every call, so a later text replaces the earlier one and
        // unableToRead() can name the file. Without pd the fixture's own definition is used.
        std::string path = dir.file("in.bdf");
        writeWhole(path, text);
        d.readFile(path.c_str(), pd ? pd : &def, resolve);
        // Takes the messages out of the global list, so a second read in the same test starts with
        // an empty one.
        return takeInOrder();
    }

    std::string unableToRead() { return "Unable to read '" + dir.file("in.bdf") + "'."; }

    KhProbDefData def;
    ScratchDir dir;
};

TEST_F(BodyDefFileTest, GoldenFileReadsAndWritesBackByteForByte) {
    const std::string golden = readWhole(testData("sample.bdf"));
    KhBodyDefData expected = sample();
    // Writing the hand-built object first checks the writer on its own; the read below could
    // otherwise hide an error that reader and writer share.
    EXPECT_EQ(golden, written(expected, &def));

    KhBodyDefData d;
    d.readFile(testData("sample.bdf").c_str(), &def, false);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << takeMessages()[0];
    EXPECT_TRUE(d == expected);
    EXPECT_EQ(2, d.numCameras);
    // The file stores four rows of three numbers, so this element is never in the text and must
    // still be 1 after a read.
    EXPECT_EQ(1.0f, d.bodies[0]->base.m[15]);
    EXPECT_EQ(golden, written(d, &def));

    // The .gz ending alone asks for compression on writing, and reading the packed file back needs
    // no extra argument.
    std::string plain = dir.file("copy.bdf"), packed = dir.file("copy.bdf.gz");
    ASSERT_TRUE(d.writeFile(plain.c_str(), &def));
    ASSERT_TRUE(d.writeFile(packed.c_str(), &def));
    EXPECT_EQ(golden, readWhole(plain));
    KhBodyDefData fromPacked;
    fromPacked.readFile(packed.c_str(), &def, false);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    EXPECT_TRUE(fromPacked == expected);
}

// The writer looks names up without regard to case, so "ARM" gets the type one lines of "Arm".
// "Tail" is unknown to the problem definition and is written without type lines rather than
// refused.
TEST_F(BodyDefFileTest, TypeLinesFollowTheProblemDefinitionRegardlessOfCase) {
    KhBodyDefData d;
    KhBDBody arm = makeBody("ARM");
    arm.typeOneLength = 2;
    d.addBody(arm);
    d.addBody(makeBody("Tail"));
    std::string text = written(d, &def);
    EXPECT_NE(std::string::npos,
              text.find(" ARM\n" + kIdentity + "  2.000000\n    0.000000  0.000000  0.000000\n"));
    EXPECT_NE(std::string::npos, text.find(" Tail\n" + kIdentity + "0    ; # of real"));
    EXPECT_EQ(std::string::npos, written(d, nullptr).find("  2.000000\n"));
}

TEST_F(BodyDefFileTest, TypeLinesFollowTheFirstBodyOfTheName) {
    // Problem-definition names that differ only in letter case: the first one decides.
    KhProbDefData twoCases;
    // The two pairs have opposite orders: "Arm" of type 0 comes before its type 1 twin, while
    // "leg" of type 1 comes before its type 0 twin. Taking the last match, or favouring one type,
    // would fail for one of the bodies.
    buildProbDef(twoCases, {{"Arm", 0}, {"ARM", 1}, {"leg", 1}, {"LEG", 0}});
    KhBodyDefData d;
    d.addBody(makeBody("arm"));
    d.addBody(makeBody("Leg"));
    std::string text = written(d, &twoCases);
    EXPECT_NE(std::string::npos, text.find(" arm\n" + kIdentity + " Leg\n" + kIdentity +
                                           "  0.000000\n    0.000000  0.000000  0.000000\n"))
        << text;
}

// Among many bodies every one finds its own problem-definition body, the first of a name
// when names differ only in letter case, and a name the problem definition lacks gets none.
TEST_F(BodyDefFileTest, TypeLinesOfManyBodiesFollowTheirOwnBodies) {
    KhProbDefData many;
    std::vector<std::pair<std::string, int>> types;
    for (int i = 0; i < 300; ++i)
        types.push_back({"Body" + std::to_string(i), i % 3});
    // Later twins in capitals with a different type. Body7 has type 1 and BODY7 type 2, so a
    // lookup that settled on the later one would write a direction without a length.
    for (int i = 0; i < 300; i += 7)
        types.push_back({"BODY" + std::to_string(i), (i + 1) % 3});
    buildProbDef(many, types);
    KhBodyDefData d;
    std::string expected;
    // Runs one past the defined names: body 300 is not in the problem definition and must get no
    // type lines.
    for (int i = 0; i <= 300; ++i) {
        // Neither spelling occurs in the problem definition, so an exact lookup would find
        // nothing.
        const std::string name = (i % 2 ? "body" : "BoDy") + std::to_string(i);
        KhBDBody body = makeBody(name.c_str());
        body.typeOneLength = 1;
        d.addBody(body);
        expected += " " + name + "\n" + kIdentity;
        // A length is expected only for type 1, a direction for types 1 and 2. Body 4 (4 % 3 = 1)
        // gets both, body 5 only the direction, body 6 neither.
        if (i < 300 && i % 3 == 1)
            expected += "  1.000000\n";
        if (i < 300 && i % 3 != 0)
            expected += "    0.000000  0.000000  0.000000\n";
    }
    const std::string text = written(d, &many);
    EXPECT_NE(std::string::npos, text.find(expected + "0    ; # of real"));
}

// The reader finds a body's problem-definition body by its exact name, the last of a name
// when it repeats; the type lines it then expects show which one it found.
TEST_F(BodyDefFileTest, ReadBodiesFollowTheLastProblemDefinitionBodyOfTheirExactName) {
    KhProbDefData many;
    std::vector<std::pair<std::string, int>> types;
    for (int i = 0; i < 300; ++i) {
        types.push_back({"Body" + std::to_string(i), 0});
        // Lower-case decoys of type 2. If the reader ignored case, it would expect a direction
        // line that the text does not hold.
        if (i % 5 == 0)
            types.push_back({"body" + std::to_string(i), 2});
    }
    // Repeats every seventh name with type 1 after its type 0 entry. Body35 thus has two exact
    // entries and a decoy, and the last exact one must win.
    for (int i = 0; i < 300; i += 7)
        types.push_back({"Body" + std::to_string(i), 1});
    buildProbDef(many, types);
    std::string text = kHeader + "0    ; # of cameras\n300    ; # of bodies\n";
    for (int i = 0; i < 300; ++i) {
        text += " Body" + std::to_string(i) + "\n" + kIdentity;
        // Only the repeated names carry type lines. Had the reader picked the first entry, it
        // would take "2.500000" for the name of the next body.
        if (i % 7 == 0)
            text += "  2.500000\n    0.000000  1.000000  0.000000\n";
    }
    text += "0    ; # of real points\n0    ; # of fixed points \n0    ; # of double points\n"
            "0    ; # of artificial pairs\n";
    KhBodyDefData d;
    EXPECT_EQ(std::vector<std::string>(), readText(d, text, false, &many));
    ASSERT_EQ(300, d.bodies.count());
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(i % 7 == 0 ? 2.5f : 0.0f, d.bodies[i]->typeOneLength) << i;
}

// Base matrices are written as "%f" and marker positions as "%g" write them, for values of
// every size: whole numbers, halves and eighths, ties of the last decimal, neighbours of the
// powers of ten, tiny and huge values, negative zero and random bit patterns.
TEST_F(BodyDefFileTest, NumbersAreWrittenAsPrintfWritesThem) {
    std::vector<float> values = {
        0.0f,       -0.0f, 1.0f,   -1.0f,   0.5f,    0.0078125f, -0.0078125f, 0.0000005f,
        0.0000015f, 1e-7f, -1e-7f, 2.5e-6f, 1e-30f,  1e-45f,     16777216.0f, 16777217.0f,
        3e9f,       1e10f, -1e12f, 1e20f,   3.4e38f, 999999.5f,  99999.95f,   0.000099999f};
    // Around each power of ten the digit count or the notation changes, and rounding can carry
    // into a new digit, so the neighbours on both sides are tried with both signs.
    for (int p = -12; p <= 20; ++p) {
        const float power = std::pow(10.0f, float(p));
        for (float v : {power, std::nextafter(power, 0.0f), std::nextafter(power, 1e30f),
                        0.5f * power, 0.95f * power, 9.5f * power, 0.99999949f * power})
            values.insert(values.end(), {v, -v});
    }
    // Eighths are exact in binary and need at most three decimals, which gives plain short numbers
    // from 0 to 499.875.
    for (int i = 0; i < 4000; ++i)
        values.push_back(float(i) / 8);
    // A fixed seed keeps the values the same from run to run, so a failure can be repeated.
    std::mt19937 random(1912);
    for (int i = 0; i < 30000; ++i) {
        // Raw bit patterns reach the whole float range, tiny denormal values included; infinities
        // and NaN are left out because the writer refuses them. The scaled value below adds more
        // numbers of ordinary size, with magnitudes under 2 to the power 39.
        uint32_t bits = uint32_t(random());
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v))
            values.push_back(v);
        const float scaled =
            float(std::ldexp(double(random()) / 4294967296.0, int(random() % 80) - 40));
        values.push_back(random() % 2 ? scaled : -scaled);
    }
    // Twelve values fill one base matrix and three fill one marker, so a multiple of 12 divides
    // evenly into both and no record reads past the end of the vector.
    while (values.size() % 12 != 0)
        values.push_back(0.25f);

    // The largest float has 39 digits before the point in "%f", so the buffer has ample room.
    auto printed = [](const char* format, float v) {
        char text[400];
        snprintf(text, sizeof text, format, double(v));
        return std::string(text);
    };
    KhBodyDefData d;
    std::string expected = kHeader + "0    ; # of cameras\n" + std::to_string(values.size() / 12) +
                           "    ; # of bodies\n";
    for (size_t b = 0; b < values.size(); b += 12) {
        KhBDBody body = makeBody(("B" + std::to_string(b)).c_str());
        // The order in which a file lists the matrix elements: the first line holds m[0], m[4],
        // m[8], the next two start at m[1] and m[2], and the last holds m[12] to m[14]. Elements
        // 3, 7, 11 and 15 are not written.
        const int elements[] = {0, 4, 8, 1, 5, 9, 2, 6, 10, 12, 13, 14};
        expected += " B" + std::to_string(b) + "\n";
        for (int k = 0; k < 12; ++k) {
            body.base.m[elements[k]] = values[b + size_t(k)];
            // A row starts with two blanks, the other numbers follow after four, and the third
            // number ends the line.
            expected += (k % 3 == 0 ? "  " : "    ") + printed("%f", values[b + size_t(k)]) +
                        (k % 3 == 2 ? "\n" : "");
        }
        d.addBody(body);
    }
    expected += "0    ; # of real points\n" + std::to_string(values.size() / 3) +
                "    ; # of fixed points \n";
    for (size_t m = 0; m < values.size(); m += 3) {
        // Marker numbers run on from 1: index 0 gives 1, index 3 gives 2.
        const int id = int(m / 3) + 1;
        d.fixedMarkers.append(new KhBDMarker(id, values[m], values[m + 1], values[m + 2]));
        expected += "  " + std::to_string(id);
        for (size_t k = 0; k < 3; ++k)
            expected += "   " + printed("%g", values[m + k]);
        expected += "\n";
    }
    expected += "0    ; # of double points\n0    ; # of artificial pairs\n";
    const std::string text = written(d, nullptr);
    // Equal sizes are required before the search, because it uses offsets of one text to cut the
    // other.
    ASSERT_EQ(expected.size(), text.size());
    // The first line that differs, rather than two texts of megabytes.
    size_t line = 0;
    // Steps line by line while both texts agree. If they agree to the end, line equals the size
    // and both excerpts below are empty, so the test passes.
    while (line < text.size() && text.compare(line, text.find('\n', line) - line + 1, expected,
                                              line, text.find('\n', line) - line + 1) == 0)
        line = text.find('\n', line) + 1;
    EXPECT_EQ(expected.substr(line, 80), text.substr(line, 80));
}

TEST_F(BodyDefFileTest, HeaderChecks) {
    const std::string notValid = "Not a valid Kyn Model File.";
    struct Case {
        std::string header;
        std::vector<std::string> messages; // before "Not a valid", empty: accepted
    };
    // Only the major version counts: 1.50 and plain 1 are accepted, 2.00 and 0.90 are not. The
    // identification may be followed by other text on its line, and blanks before the v are
    // allowed.
    const Case cases[] = {
        {"Kyn Model File\nv1.50\n", {}},
        {"Kyn Model File with a comment\n v1\n", {}},
        {"Kyn Model File\nv2.00\n",
         {"Unsupported datafile version 2.00. Application uses version 1.00."}},
        {"Kyn Model File\nv0.90\n",
         {"Unsupported datafile version 0.90. Application uses version 1.00."}},
        {"Kyn Problem Definition File\nv1.00\n", {"Invalid datafile header id."}},
        {"\nv1.00\n", {"Unable to read Header Identification."}},
        {"Kyn Model File\nversion\n", {"Unable to read version number."}},
    };
    for (const Case& c : cases) {
        KhBodyDefData d;
        std::vector<std::string> expected = c.messages;
        // A refused header adds two outer messages after its own: the general one about the file
        // type, then the one with the path.
        if (!expected.empty()) {
            expected.push_back(notValid);
            expected.push_back(unableToRead());
        }
        // The good header is cut off by its length and the one under test takes its place, so the
        // rest of the file is valid and cannot cause the error.
        EXPECT_EQ(expected,
                  readText(d, c.header + simpleFile({}, {{}, {}, {}, {}}).substr(kHeader.size())))
            << c.header;
    }
}

TEST_F(BodyDefFileTest, RecordErrorsNameTheRecordAndClearTheObject) {
    const std::string golden = readWhole(testData("sample.bdf"));
    // Ends the file just before the first occurrence of the given text, for records that are
    // missing altogether.
    auto cut = [&](const std::string& before) { return golden.substr(0, golden.find(before)); };
    using Case = RecordErrorCase;
    // Each text breaks one record. With the count of 2000000000 real points, the reader goes on
    // after the second marker and takes the line counting the fixed points as a third: its 1
    // passes as the marker number, and the position fails at the semicolon.
    const Case cases[] = {
        {replaced("2    ; # of cameras", "x    ; # of cameras"),
         "Unable to read number of bodies."},
        {replaced("3    ; # of bodies", "three"), "Unable to read number of bodies."},
        {replaced("3    ; # of bodies", "-3    ; # of bodies"), "Invalid number of bodies: -3."},
        {replaced("2    ; # of cameras", "-1    ; # of cameras"), "Invalid number of cameras: -1."},
        {replaced("2    ; # of cameras", "65536    ; # of cameras"),
         "Invalid number of cameras: 65536."},
        {replaced("2    ; # of cameras", "2000000000    ; # of cameras"),
         "Invalid number of cameras: 2000000000."},
        {cut(" Pelvis"), "Unable to read body name of body #1."},
        {replaced("  2.000000    1.000000", "  2.000000    one"),
         "Unable to read transformation row 2 for 'Pelvis'."},
        {replaced("  10.000000    20.500000    -3.000000", ""),
         "Unable to read transformation row 4 for 'Pelvis'."},
        {replaced(" Pelvis", " Leg"),
         "The base matrix for body 'Leg' is given, but there is no such body in the problem "
         "definition."},
        {replaced("  25.500000", "  0.000000"), "Body 'Arm' has a zero type one vector length."},
        {replaced("  25.500000", "  long"), "Unable to read vector length for 'Arm'."},
        {replaced("    1.000000  0.000000  0.000000", "    1.000000  0.000000  zero"),
         "Unable to read vector direction for 'Hand'."},
        {replaced("2    ; # of real points", "two"), "Unable to read number of real points."},
        {replaced("2    ; # of real points", "-2    ; # of real points"),
         "Invalid number of real points: -2."},
        {replaced("  2   0.000123", "  two   0.000123"), "Unable to read real marker number."},
        {replaced("  2   0.000123   1e+06   -7", "  2   0.000123   1e+06   z"),
         "Unable to read real position."},
        {replaced("1    ; # of fixed points ", "one"), "Unable to read number of fixed markers."},
        {replaced("  3   1   2   3", "  x   1   2   3"), "Unable to read fixed marker number."},
        {replaced("  3   1   2   3", "  3   1   y   3"), "Unable to read fixed marker position."},
        {replaced("1    ; # of double points", "-"), "Unable to read number of double markers."},
        {replaced("  4   12.5", "  ?   12.5"), "Unable to read double marker number."},
        {replaced("  4   12.5   0   -0.25", "  4   12.5   0   1e999"),
         "Unable to read double marker position."},
        {replaced("1    ; # of artificial pairs", "?"),
         "Unable to read number of artificial markers."},
        {replaced("1    ; # of artificial pairs", "1500000000    ; # of artificial pairs"),
         "Invalid number of artificial markers: 1500000000."},
        {replaced("  6   0   0   -1", "  6   0   0"), "Unable to read artificial marker position."},
        {cut("  6   0   0   -1"), "Unable to read artificial marker number."},
        // A count far beyond what the file holds fails at the first missing record, without
        // setting aside room for the count.
        {replaced("2    ; # of real points", "2000000000    ; # of real points"),
         "Unable to read real position."},
    };
    for (const Case& c : cases) {
        // Starts from a filled object, so the emptiness checked below comes from the failed read
        // and not from a fresh object.
        KhBodyDefData d = sample();
        d.numCameras = 7;
        std::vector<std::string> messages = readText(d, c.text);
        // The record error is the message before the last, which names the file. The assertion
        // keeps the index below in range.
        ASSERT_GE(messages.size(), 2u) << c.message;
        EXPECT_EQ(c.message, messages[messages.size() - 2]);
        EXPECT_EQ(unableToRead(), messages.back());
        EXPECT_TRUE(d.hasNoBodiesOrMarkers()) << c.message;
        EXPECT_EQ(0, d.includes.count()) << c.message;
    }
}

// A number beyond float range would be stored as infinity, which the writer refuses: every
// value of the file is a record error there, and "nan" and "inf" texts as well.
TEST_F(BodyDefFileTest, ValuesBeyondFloatRangeAreRecordErrors) {
    using Case = RecordErrorCase;
    // The number 1e39 fits a double but not a float, so a check on the double alone would let it
    // through. At the other end 1e-50 reads without error but becomes 0 as a float, and the length
    // check then refuses it.
    const Case cases[] = {
        {replaced("  1.000000    0.000000    0.000000\n  2.000000",
                  "  1.000000    1e39    0.000000\n  2.000000"),
         "Unable to read transformation row 1 for 'Pelvis'."},
        {replaced("  10.000000    20.500000    -3.000000", "  10.000000    20.500000    -1e39"),
         "Unable to read transformation row 4 for 'Pelvis'."},
        {replaced("  2.000000    1.000000", "  2.000000    inf"),
         "Unable to read transformation row 2 for 'Pelvis'."},
        {replaced("  25.500000", "  3.5e38"), "Unable to read vector length for 'Arm'."},
        {replaced("    0.000000  1.000000  0.000000", "    0.000000  1e300  0.000000"),
         "Unable to read vector direction for 'Arm'."},
        {replaced("    1.000000  0.000000  0.000000", "    nan  0.000000  0.000000"),
         "Unable to read vector direction for 'Hand'."},
        {replaced("  2   0.000123   1e+06   -7", "  2   0.000123   1e+39   -7"),
         "Unable to read real position."},
        {replaced("  3   1   2   3", "  3   -4e38   2   3"),
         "Unable to read fixed marker position."},
        {replaced("  4   12.5   0   -0.25", "  4   12.5   0   infinity"),
         "Unable to read double marker position."},
        {replaced("  6   0   0   -1", "  6   0   0   1e100"),
         "Unable to read artificial marker position."},
        // A length too small for a float is stored as zero.
        {replaced("  25.500000", "  1e-50"), "Body 'Arm' has a zero type one vector length."},
    };
    for (const Case& c : cases) {
        KhBodyDefData d;
        std::vector<std::string> messages = readText(d, c.text);
        ASSERT_GE(messages.size(), 2u) << c.message;
        EXPECT_EQ(c.message, messages[messages.size() - 2]);
        EXPECT_EQ(unableToRead(), messages.back());
        EXPECT_TRUE(d.hasNoBodiesOrMarkers()) << c.message;
    }

    // The largest values a float holds still read, and what was read writes back unchanged.
    KhBodyDefData big;
    // 3.4e38 lies just below the largest float, about 3.4028e38, and must not be caught by the
    // range check.
    EXPECT_TRUE(readText(big, replaced("  10.000000    20.500000    -3.000000",
                                       "  3.4e38    20.500000    -3.4e38"))
                    .empty());
    EXPECT_EQ(3.4e38f, big.bodies[0]->base.m[12]);
    EXPECT_TRUE(big == KhBodyDefData(big));
    // Compares two written texts rather than the objects: what is written after one read must come
    // out the same after another, so saving repeatedly does not shift the values.
    std::string once = written(big, &def);
    KhBodyDefData again;
    EXPECT_TRUE(readText(again, once).empty());
    EXPECT_EQ(once, written(again, &def));
}

// Numbers are taken as a stream extraction of a double takes them: a sign, digits with one
// point, an exponent with digits; the number ends at the first character that cannot go on
// it (the rest of a line after the last number is skipped), and a number may end the text.
TEST_F(BodyDefFileTest, NumbersReadAsAStreamExtractionReadsThem) {
    const char* const cantRead = "Unable to read vector length for 'Arm'.";
    const char* const zero = "Body 'Arm' has a zero type one vector length.";
    struct Case {
        const char* text;    // in place of Arm's type one length
        float length;        // the length read, when it reads
        const char* message; // else the record's error
    };
    // "0x10" reads as 0 and stops at the x, so it fails as a zero length and not as unreadable.
    // "1e-3e4" stops at the second e and gives 0.001. "1e" does not fall back to 1: once the
    // exponent has begun, it needs digits. Negative lengths are accepted, as -.5e1 shows with -5.
    const Case cases[] = {
        {"  +2.5", 2.5f, nullptr},    {"  .5", 0.5f, nullptr},       {"  5.", 5.0f, nullptr},
        {"  -.5e1", -5.0f, nullptr},  {"  2.5e+1x", 25.0f, nullptr}, {"  7,5", 7.0f, nullptr},
        {"  1e-3e4", 1e-3f, nullptr}, {"  1.5.5", 1.5f, nullptr},    {"  00012", 12.0f, nullptr},
        {"  0x10", 0, zero},          {"  4e-320", 0, zero},         {"  1e", 0, cantRead},
        {"  1e+", 0, cantRead},       {"  +", 0, cantRead},          {"  .", 0, cantRead},
        {"  -e5", 0, cantRead},       {"  ++1", 0, cantRead},        {"  e5", 0, cantRead},
        {"  1.8e308", 0, cantRead},   {"  -", 0, cantRead},
    };
    for (const Case& c : cases) {
        KhBodyDefData d;
        std::vector<std::string> messages = readText(d, replaced("  25.500000", c.text));
        // Cases with a message end here. The others must read without any message and are checked
        // for the exact float.
        if (c.message) {
            ASSERT_GE(messages.size(), 2u) << c.text;
            EXPECT_EQ(c.message, messages[messages.size() - 2]) << c.text;
            continue;
        }
        EXPECT_TRUE(messages.empty()) << c.text << ": " << (messages.empty() ? "" : messages[0]);
        ASSERT_EQ(3, d.bodies.count()) << c.text;
        EXPECT_EQ(c.length, d.bodies[1]->typeOneLength) << c.text;
    }

    // The last number of the file may end the text, with no line feed after it.
    const std::string golden = readWhole(testData("sample.bdf"));
    // Cuts the golden file right behind the last digit, which also drops its INCLUDE section.
    const size_t last = golden.find("  6   0   0   -1") + std::string("  6   0   0   -1").size();
    KhBodyDefData d;
    EXPECT_TRUE(readText(d, golden.substr(0, last)).empty());
    EXPECT_EQ(3, d.bodies.count());
}

// A body name is the whole rest of its line, trimmed, with a carriage return before the line
// feed dropped; a long line is taken in pieces of 255 characters, where a carriage return
// ending a piece is dropped and one just after a piece ends the line.
TEST_F(BodyDefFileTest, BodyNameLinesAsTheyAreRead) {
    // The lengths sit around the piece size of 255: 254 characters and a carriage return fill one
    // piece exactly, 255 leave the carriage return for the next, and 300 need two pieces.
    const std::string x254(254, 'x'), x255(255, 'x'), x300(300, 'x');
    const std::string noSuchBody = "' is given, but there is no such body in the problem "
                                   "definition.";
    struct Case {
        std::string line;    // in place of " Pelvis\n"
        std::string message; // the record's error; empty: the file reads
    };
    // With 254 x the carriage return is the last character of the piece and is dropped, so "tail"
    // joins the name. With 255 x it comes first after the piece and ends the line, so "tail" is
    // read as matrix row 1 and fails. The unknown name is reported only after the matrix was read,
    // which is why that case reports the row instead.
    const Case cases[] = {
        {" Pelvis\r\n", ""},
        {"\t Pelvis  \t\n", ""},
        {"Pelvis\r\r\n", ""},
        {"\n", "The base matrix for body '" + noSuchBody},
        {x300 + "\n", "The base matrix for body '" + x300 + noSuchBody},
        {x254 + "\rtail\n", "The base matrix for body '" + x254 + "tail" + noSuchBody},
        {x255 + "\rtail\n", "Unable to read transformation row 1 for '" + x255 + "'."},
        {x255 + "\r\n", "The base matrix for body '" + x255 + noSuchBody},
        {x255 + "\n", "The base matrix for body '" + x255 + noSuchBody},
    };
    for (const Case& c : cases) {
        KhBodyDefData d;
        std::vector<std::string> messages = readText(d, replaced(" Pelvis\n", c.line));
        if (c.message.empty()) {
            EXPECT_TRUE(messages.empty()) << c.line;
            ASSERT_EQ(3, d.bodies.count()) << c.line;
            EXPECT_EQ(KtStr("Pelvis"), d.bodies[0]->name);
            continue;
        }
        ASSERT_GE(messages.size(), 2u) << c.line;
        EXPECT_EQ(c.message, messages[messages.size() - 2]) << c.line;
    }

    // A name line that ends the text, with or without the rest of a long line.
    const std::string golden = readWhole(testData("sample.bdf"));
    // The head ends right after the body count, so the appended name is the last text in the file
    // and its matrix is missing.
    const std::string head = golden.substr(0, golden.find(" Pelvis\n"));
    for (const std::string& last : {std::string(" Pelvis"), x255, x255 + "\r", x300}) {
        KhBodyDefData d;
        std::vector<std::string> messages = readText(d, head + last);
        ASSERT_GE(messages.size(), 2u) << last;
        // The message quotes the name as it is after trimming, so the expected text is made the
        // same way.
        KtStr name(last.c_str());
        name.trimLeading().trimTrailing();
        EXPECT_EQ("Unable to read transformation row 1 for '" + std::string(name.chars()) + "'.",
                  messages[messages.size() - 2]);
    }
}

// The common lines are taken from the characters the stream buffer holds at once; every line
// reads as it reads one character at a time, from a buffer without a get area: the same
// values, messages, state and position, for lines of every shape the numbers may take, for
// spoilt lines, and from streams that do not skip white space.
TEST_F(BodyDefFileTest, LinesReadAlikeWhetherTheBufferHoldsThemOrNot) {
    std::mt19937 random(20261219);
    // Mostly well-formed numbers in varied notation, among them a value with sixteen digits, so
    // that short and long forms both occur.
    const char* const numbers[] = {"0.999998", "-0.002000", "12.250000", "0",  "100",
                                   "-12.5",    "0.125",     "1e+06",     ".5", "5.",
                                   "+2.5",     "123456789", "0.000123",  "-0", "99999999.99999999"};
    const char* const spoilt[] = {"1e", "x", "-", "1,5", "3.5e38", "1.5.5", "0x10", "", "\0"};
    const char* const gaps[] = {"  ", "    ", " ", "\t"};
    const char* const ends[] = {"\n", "\n", "\n", "\r\n", "  \n", " trailing\n", "\n\n", " 7\n"};
    // About one number in forty is spoilt. The rate is low enough for many files to read well past
    // their first records, where a higher one would end nearly all of them early.
    auto number = [&]() -> std::string {
        if (random() % 40 == 0)
            return spoilt[random() % 9];
        return numbers[random() % 15];
    };
    // Builds a line of n numbers, each after a random gap. About one line in thirty gets 70 to 109
    // extra blanks, which makes it far longer than an ordinary line.
    auto line = [&](int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += gaps[random() % 4] + number();
        if (random() % 30 == 0)
            text += std::string(70 + random() % 40, ' ');
        return text + ends[random() % 8];
    };
    // The first three names belong to the fixture's problem definition. The others vary the line
    // ending, the lookup and the handling of a zero byte.
    const char* const names[] = {" Pelvis", "Arm", " Hand  ", " Hand\r", " Nobody", " Pel\0vis"};
    for (int round = 0; round < 300; ++round) {
        const int cameras = int(random() % 3);
        std::string text = kHeader + std::to_string(cameras) + "    ; # of cameras\n";
        const int bodies = 1 + int(random() % 3);
        text += std::to_string(bodies) + "    ; # of bodies\n";
        for (int b = 0; b < bodies; ++b) {
            // One body in twenty takes one of the last three names; the rest use the known ones,
            // so that most files get past their bodies.
            const int which = random() % 20 == 0 ? int(3 + random() % 3) : int(random() % 3);
            // The last name contains a zero byte, so its length is given as a number; strlen would
            // stop after "Pel".
            text += std::string(names[which], which == 5 ? 9 : std::strlen(names[which])) + "\n";
            for (int row = 0; row < 4; ++row)
                text += line(3);
            if (which == 1) // Arm: type one, its length and direction
                text += line(1);
            if (which == 1 || which == 2)
                text += line(3);
        }
        for (int kind = 0; kind < 4; ++kind) {
            const int count = int(random() % 6);
            text += std::to_string(count) + "    ; # of markers\n";
            // An artificial count stands for pairs, so twice as many lines follow. Camera lines
            // belong to real markers only, one per camera.
            for (int m = 0; m < (kind == 3 ? 2 * count : count); ++m) {
                text += "  " + std::to_string(m + 1) + line(3);
                for (int c = 0; kind == 0 && c < cameras; ++c)
                    text += "       1         30      15.0\n";
            }
        }
        // A quarter of the texts are cut at a random place, so the input can end inside a number,
        // a name or a line.
        if (random() % 4 == 0)
            text.resize(random() % text.size());
        // The same text goes to both streams. The first buffer holds it whole, while the second
        // has no get area and must be read one character at a time.
        std::istringstream held(text);
        LoggingChunkBuf oneByOne(text, 0);
        std::istream general(&oneByOne);
        // A stream that does not skip white space before numbers reads them as it did.
        if (round % 10 == 0) {
            held >> std::noskipws;
            general >> std::noskipws;
        }
        // Compares the complete outcomes, so both ways of reading must also fail alike. The text
        // is shown on failure because it is random.
        EXPECT_EQ(bodyDefReadOutcome(held, &def), bodyDefReadOutcome(general, &def)) << text;
    }
}

// Records that cross the ends of the file's read buffer read as any other.
TEST_F(BodyDefFileTest, AFileLargerThanItsReadBufferReadsAndWritesBackWhole) {
    KhProbDefData plain;
    buildProbDef(plain, {{"Pelvis", 0}, {"Arm", 0}});
    std::vector<int> ids;
    for (int id = 1; id <= 6000; ++id)
        ids.push_back(id);
    const std::string text = simpleFile({"Pelvis", "Arm"}, {ids, {}, {}, {}});
    // Guards the premise of the test: the 6000 marker lines take roughly 113000 bytes, and
    // shortening the list below 65536 bytes would stop it from testing what it is for.
    ASSERT_GT(text.size(), size_t(1) << 16);
    KhBodyDefData d;
    EXPECT_TRUE(readText(d, text, false, &plain).empty());
    EXPECT_EQ(6000, d.realMarkers.count());
    EXPECT_EQ(text, written(d, &plain));
}

TEST_F(BodyDefFileTest, CameraLinesAreSkippedPerRealMarker) {
    KhBodyDefData d;
    std::string text = simpleFile({}, {{1, 2}, {}, {}, {}});
    // Raising the camera count to 1 obliges the file to hold one camera line after each real
    // marker.
    text.replace(text.find("0    ; # of cameras"), 1, "1");
    const std::string camera = "       1         30      15.0\n";
    // Goes in before the second marker, hence after the first; the next insertion, before the
    // fixed count, follows the second marker. The positions are searched anew because the text has
    // grown.
    text.replace(text.find("  2   1"), 0, camera);
    text.replace(text.find("0    ; # of fixed"), 0, camera);
    EXPECT_TRUE(readText(d, text).empty());
    EXPECT_EQ((std::vector<int>{1, 2}), idsOf(d.realMarkers));
    // The camera lines are not kept in the markers, yet the written text equals the input, so the
    // writer must produce this same line itself.
    EXPECT_EQ(text, written(d, &def));
}

TEST_F(BodyDefFileTest, IncludeSectionEntries) {
    struct Case {
        std::string tail;
        std::vector<std::string> messages; // before "Unable to read"; empty: accepted
    };
    // Key words match in any letter case, and messages quote them as the file spells them. A file
    // name is required but a suffix is not. A surplus marker record after the last count lands in
    // this section and is reported as a tag without ':' or '{'.
    const Case cases[] = {
        {"include {\n  file_name: a.bdf\n}\n", {}},
        {"INCLUDE {\n  BODY_NAME_SUFFIX: _L\n}\n",
         {"No FILE_NAME specified.", "Unable to read INCLUDE section."}},
        {"Include {\n  FILE_NAME: a.bdf\n  COLOR: red\n}\n",
         {"Unexpected key word \"COLOR\".", "Unable to read Include section."}},
        {"MARKERS {\n}\n", {"Unexpected key word \"MARKERS\"."}},
        {"7   0   0   2\n", {"No ':' or '{' following tag '7   0   0   2'."}},
        {includeBlock("a.bdf", "_L") + "INCLUDE {\n",
         {"Hit end of file without reading '}' "
          "for tag INCLUDE"}},
    };
    for (const Case& c : cases) {
        KhBodyDefData d;
        std::vector<std::string> expected = c.messages;
        if (!expected.empty())
            expected.push_back(unableToRead());
        EXPECT_EQ(expected, readText(d, simpleFile({"Pelvis"}, {{1}, {}, {}, {}}, c.tail)))
            << c.tail;
        // Bodies and markers read before the section stay.
        EXPECT_EQ(1, d.bodies.count()) << c.tail;
        EXPECT_EQ(1, d.realMarkers.count()) << c.tail;
        // A failing section leaves no includes at all: in the last case the first block is
        // complete, but the unclosed second one discards it too.
        EXPECT_EQ(expected.empty() ? 1 : 0, d.includes.count()) << c.tail;
    }
    KhBodyDefData d;
    readText(d, simpleFile({}, {{}, {}, {}, {}}, "include {\n  file_name: a.bdf\n}\n"));
    ASSERT_EQ(1, d.includes.count());
    // The list stores pointers to the entries, so the node data points to a pointer and is
    // dereferenced once more.
    const KhBodyDefInclude* entry = *static_cast<KhBodyDefInclude**>(d.includes.nodeAt(0)->data);
    EXPECT_EQ(KtStr("a.bdf"), entry->fileName);
    EXPECT_EQ(KtStr(""), entry->bodyNameSuffix);
    // An empty suffix is still written as a line of its own, with nothing after the blank.
    EXPECT_NE(std::string::npos, written(d, &def).find("INCLUDE {\n  FILE_NAME: a.bdf\n"
                                                       "  BODY_NAME_SUFFIX: \n}\n"));
}

TEST_F(BodyDefFileTest, ResolvingMergesIncludedFilesWithSuffixAndIds) {
    // Its numbers overlap with those of the main file, so a merge that kept them would produce
    // duplicates.
    writeWhole(dir.file("arm.bdf"), simpleFile({"Arm"}, {{1, 2}, {3}, {}, {}}));
    std::string main =
        simpleFile({"Pelvis"}, {{1, 2, 3}, {4}, {}, {}}, includeBlock(dir.file("arm.bdf"), "_L"));
    KhProbDefData withSuffix;
    buildProbDef(withSuffix, {{"Pelvis", 0}, {"Arm_L", 0}});

    KhBodyDefData kept;
    // Without resolving, the include stays an entry and its file's body is not added, which lets
    // the object be written back with its INCLUDE block.
    EXPECT_TRUE(readText(kept, main, false, &withSuffix).empty());
    EXPECT_EQ(1, kept.includes.count());
    EXPECT_EQ(1, kept.bodies.count());

    KhBodyDefData d;
    // Set to a different definition from the one passed to the read, to show that resolving with
    // the latter does not replace the member.
    d.probDef = &def;
    EXPECT_TRUE(readText(d, main, true, &withSuffix).empty());
    ASSERT_EQ(2, d.bodies.count());
    EXPECT_EQ(KtStr("Pelvis"), d.bodies[0]->name);
    EXPECT_EQ(KtStr("Arm_L"), d.bodies[1]->name);
    // Numbers are given out afresh across the kinds: the real markers 1 to 3 and the two included
    // ones become 1 to 5, then the main file's fixed marker 4 becomes 6 and the included 3 becomes
    // 7.
    EXPECT_EQ((Ids{{1, 2, 3, 4, 5}, {6, 7}, {}, {}}), allIds(d));
    // Resolved includes are removed; otherwise a later write would name the file beside the bodies
    // already taken from it.
    EXPECT_EQ(0, d.includes.count());
    EXPECT_EQ(&def, d.probDef);

    // The included body must exist under its suffixed name.
    KhBodyDefData unsuffixed;
    // This definition knows "Arm" but not "Arm_L". The error shows that the suffix is applied
    // before the name is looked up.
    auto messages = readText(unsuffixed, main, true, &def);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ("The base matrix for body 'Arm_L' is given, but there is no such body in the "
              "problem definition.",
              messages[0]);
    EXPECT_EQ("Unable to include sub-body def data.", messages.back());
}

TEST_F(BodyDefFileTest, AFailingIncludeLeavesTheObjectWithItsIncludes) {
    std::string missing = dir.file("missing.bdf");
    KhBodyDefData d;
    auto messages =
        readText(d, simpleFile({"Pelvis"}, {{1}, {}, {}, {}}, includeBlock(missing, "")), true);
    // Oldest first: the cause, the path, then the step that gave up. The line about the main file
    // being unreadable is absent, because that file itself was read.
    EXPECT_EQ(
        (std::vector<std::string>{"File does not exist.", "Unable to open \"" + missing + "\".",
                                  "Unable to include sub-body def data."}),
        messages);
    // Unlike a record error, a failed include keeps what the main file gave, and the entry stays
    // so that nothing about it is lost.
    EXPECT_EQ(1, d.bodies.count());
    EXPECT_EQ(1, d.includes.count());
}

TEST_F(BodyDefFileTest, IncludeCyclesAndDeepChainsEndWithAnError) {
    std::string a = dir.file("a.bdf"), b = dir.file("b.bdf");
    writeWhole(a, simpleFile({}, {{}, {}, {}, {}}, includeBlock(b, "")));
    writeWhole(b, simpleFile({}, {{}, {}, {}, {}}, includeBlock(a, "")));
    KhBodyDefData d;
    d.readFile(a.c_str(), &def, true);
    auto messages = takeInOrder();
    // The chain runs from a to b and back to a, where it is noticed. The outer message then
    // appears twice, once for b failing inside a and once for a itself.
    EXPECT_EQ((std::vector<std::string>{"The body definition '" + a + "' includes itself.",
                                        "Unable to include sub-body def data.",
                                        "Unable to include sub-body def data."}),
              messages);
    EXPECT_EQ(1, d.includes.count());

    // Sixty files without any cycle go beyond the nesting limit. The check below compares only the
    // start of the message, so it does not depend on the exact depth at which reading stops.
    const int files = 60;
    for (int i = 0; i < files; ++i) {
        std::string next = dir.file("chain" + std::to_string(i + 1) + ".bdf");
        writeWhole(dir.file("chain" + std::to_string(i) + ".bdf"),
                   simpleFile({}, {{}, {}, {}, {}}, i + 1 < files ? includeBlock(next, "") : ""));
    }
    KhBodyDefData chain;
    chain.readFile(dir.file("chain0.bdf").c_str(), &def, true);
    messages = takeInOrder();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(0u, messages[0].find("Body definition includes are nested too deeply at '" +
                                   dir.path() + "/chain"));
    EXPECT_EQ("Unable to include sub-body def data.", messages.back());

    // The same file included twice side by side is no cycle.
    std::string leaf = dir.file("leaf.bdf");
    // The leaf ends its own read before the second include starts, so only files still open in the
    // chain count as a cycle. Its marker 1 arrives twice and becomes 1 and 2.
    writeWhole(leaf, simpleFile({}, {{1}, {}, {}, {}}));
    KhBodyDefData twice;
    EXPECT_TRUE(
        readText(twice,
                 simpleFile({}, {{}, {}, {}, {}}, includeBlock(leaf, "") + includeBlock(leaf, "")),
                 true)
            .empty());
    EXPECT_EQ((std::vector<int>{1, 2}), idsOf(twice.realMarkers));
}

TEST_F(BodyDefFileTest, RelativeIncludePathsAreTakenFromTheCurrentDirectory) {
    ScratchDir other;
    // The included file lies in another directory than in.bdf, so a path taken from the including
    // file's directory would not find it.
    writeWhole(other.file("rel.bdf"), simpleFile({}, {{1}, {}, {}, {}}));
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, chdir(other.path().c_str()));
    KhBodyDefData d;
    auto messages =
        readText(d, simpleFile({}, {{}, {}, {}, {}}, includeBlock("rel.bdf", "")), true);
    // The working directory belongs to the whole process, so it is restored before the results are
    // checked and before other tests run.
    ASSERT_EQ(0, chdir(cwd));
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(1, d.realMarkers.count());
}

TEST_F(BodyDefFileTest, IncludePathsInTheDataDirectoryAreWrittenWithTheVariable) {
    // Points the data directory at the scratch directory for this test only. The second variable
    // is overridden too, so that a setting from outside cannot influence the result.
    EnvOverride data("TOVAK_DATA_DIR", dir.path().c_str());
    EnvOverride kyn("KYN_DATA_DIR", nullptr);
    KhBodyDefData d;
    d.includes.append(new KhBodyDefInclude{KtStr(dir.file("sub/x.bdf").c_str()), KtStr()});
    std::string text = written(d, &def);
    // Asks for the variable's name instead of fixing it here, because more than one variable can
    // name the data directory.
    std::string line = "  FILE_NAME: $" + std::string(KtDataDirVarName().chars()) + "/sub/x.bdf\n}";
    EXPECT_NE(std::string::npos, text.find(line)) << text;
    KhBodyDefData back;
    readText(back, text);
    ASSERT_EQ(1, back.includes.count());
    // Reading turns the variable back into the full path, so the object holds the same name as
    // before it was written.
    EXPECT_EQ(KtStr(dir.file("sub/x.bdf").c_str()),
              (*static_cast<KhBodyDefInclude**>(back.includes.nodeAt(0)->data))->fileName);
}

TEST_F(BodyDefFileTest, LongReadsPollTheCancelCheck) {
    std::vector<std::string> bodies;
    for (int i = 0; i < 10; ++i)
        bodies.push_back("B" + std::to_string(i));
    KhProbDefData many;
    std::vector<std::pair<std::string, int>> types;
    for (const std::string& b : bodies)
        types.push_back({b, 0});
    buildProbDef(many, types);
    // 10 bodies poll after the 4th, 7th and 10th; 5 real markers after the 4th; 4 artificial
    // entries after the 4th.
    const std::string text =
        simpleFile(bodies, {{1, 2, 3, 4, 5}, {6}, {7}, {8, 9, 10, 11}}, includeBlock("x.bdf", ""));
    {
        CountingCancelHook hook;
        KhBodyDefData d;
        EXPECT_TRUE(readText(d, text, false, &many).empty());
        // Three checks among the bodies, one among the real markers and one among the artificial
        // entries make five.
        EXPECT_EQ(5, hook.calls());
    }
    struct Case {
        int cancelAt;
        int bodies;
        int real;
    };
    // The first check comes after body 4, the third after body 10 with no marker read yet, and the
    // fourth after real marker 4.
    const Case cases[] = {{1, 4, 0}, {3, 10, 0}, {4, 10, 4}};
    for (const Case& c : cases) {
        CountingCancelHook hook(c.cancelAt);
        KhBodyDefData d;
        auto messages = readText(d, text, false, &many);
        EXPECT_EQ((std::vector<std::string>{"Canceled.", "Read aborted."}), messages);
        // A cancelled read keeps the records read so far, whereas a record error clears the
        // object. The includes stand at the end of the file and are never reached.
        EXPECT_EQ(c.bodies, d.bodies.count()) << c.cancelAt;
        EXPECT_EQ(c.real, d.realMarkers.count()) << c.cancelAt;
        EXPECT_EQ(0, d.includes.count()) << c.cancelAt;
    }
}

TEST_F(BodyDefFileTest, StreamReadsCompareTheBodyCount) {
    const std::string text = simpleFile({"Pelvis", "Arm"}, {{}, {}, {}, {}});
    const char* first = "The number of bodies in this body def (2) does not match the number of "
                        "bodies in the given problem def (3).";
    const char* second = "The body def does not match the previously loaded problem def.";
    KhProbDefData two;
    buildProbDef(two, {{"Pelvis", 0}, {"Arm", 0}, {"Leg", 0}});
    // The flag changes only how severe the newest message is. Both messages appear and both bodies
    // are kept in either case.
    for (bool asError : {true, false}) {
        KhBodyDefData d;
        d.mismatchIsError = asError;
        // The count is compared with the definition set on the object, since a stream read is
        // given none as an argument.
        d.probDef = &two;
        KtISStream is(text.c_str());
        d.read(is, false);
        EXPECT_EQ(asError, newestIsError());
        EXPECT_EQ((std::vector<std::string>{first, second}), takeInOrder());
        EXPECT_EQ(2, d.bodies.count());
    }
}

TEST_F(BodyDefFileTest, WritersRefuseWhatTheReaderWouldNotTakeBack) {
    struct Case {
        const char* what;
        void (*change)(KhBodyDefData&);
    };
    // Each change spoils one thing in an otherwise valid object. An odd artificial entry could not
    // be expressed in a count of pairs, and a name with blanks at its ends or a line break would
    // come back different or split the record.
    const Case cases[] = {
        {"odd artificial entries",
         [](KhBodyDefData& d) { d.artificialMarkers.append(new KhBDMarker(7, 0, 0, 2)); }},
        {"name with a line break", [](KhBodyDefData& d) { d.bodies[0]->name = "Pel\nvis"; }},
        {"name with a leading blank", [](KhBodyDefData& d) { d.bodies[0]->name = " Pelvis"; }},
        {"name with a trailing blank", [](KhBodyDefData& d) { d.bodies[0]->name = "Pelvis "; }},
        {"name with a carriage return", [](KhBodyDefData& d) { d.bodies[0]->name = "Pel\rvis"; }},
        {"name ending in a line feed", [](KhBodyDefData& d) { d.bodies[0]->name = "Pelvis\n"; }},
        {"name with a zero byte",
         [](KhBodyDefData& d) {
             // Built in steps, because a C string literal would end at the zero byte; the last
             // insertion passes its length for the same reason.
             KtStr name("Pel");
             name.insertChar(name.length(), '\0');
             name.insert(name.length(), "vis", 3);
             d.bodies[0]->name = name;
         }},
        {"coordinate not finite", [](KhBodyDefData& d) { d.realMarkers[0]->y = NAN; }},
        {"base not finite", [](KhBodyDefData& d) { d.bodies[1]->base.m[12] = INFINITY; }},
        {"negative cameras", [](KhBodyDefData& d) { d.numCameras = -1; }},
        {"more cameras than a capture numbers",
         [](KhBodyDefData& d) { d.numCameras = kKhMaxCameras + 1; }},
        // Six decimals show these as zero, a length the reader refuses.
        {"type one length too small", [](KhBodyDefData& d) { d.bodies[1]->typeOneLength = 1e-7f; }},
        {"negative type one length too small",
         [](KhBodyDefData& d) { d.bodies[1]->typeOneLength = -4e-7f; }},
        {"include without file",
         [](KhBodyDefData& d) {
             d.includes.append(new KhBodyDefInclude{KtStr(), KtStr()});
         }},
        {"suffix ending in a backslash",
         [](KhBodyDefData& d) {
             d.includes.append(new KhBodyDefInclude{KtStr("a.bdf"), KtStr("_L\\")});
         }},
        // Inside the INCLUDE block a final '{' would open a nested block that never closes.
        {"include file name ending in a brace",
         [](KhBodyDefData& d) {
             d.includes.append(new KhBodyDefInclude{KtStr("parts{"), KtStr()});
         }},
        {"suffix with a brace before a comment",
         [](KhBodyDefData& d) {
             d.includes.append(new KhBodyDefInclude{KtStr("a.bdf"), KtStr("_L { #x")});
         }},
    };
    std::string path = dir.file("kept.bdf");
    for (const Case& c : cases) {
        // Gives the file known content, so that a writer which opened or truncated it before
        // checking would be caught.
        writeWhole(path, "previous");
        KhBodyDefData d = sample();
        c.change(d);
        EXPECT_FALSE(d.writeFile(path.c_str(), &def)) << c.what;
        EXPECT_TRUE(newestIsError()) << c.what;
        EXPECT_EQ("previous", readWhole(path)) << c.what;
        KtOSStream os;
        EXPECT_FALSE(d.write(os, &def)) << c.what;
        // The refusal must come before the first character is written, because a stream, unlike a
        // file, has no earlier content to fall back on.
        EXPECT_STREQ("", os.text()) << c.what;
        // Empties the list so that the next case cannot pass on this one's error.
        takeMessages();
    }
}

TEST_F(BodyDefFileTest, AFailedSaveKeepsThePreviousFileAndReportsIt) {
    std::string path = dir.file("kept.bdf.gz");
    ASSERT_TRUE(sample().writeFile(path.c_str(), &def));
    std::string before = readWhole(path);
    KhBodyDefData changed = sample();
    // Makes the new content differ from the saved one; otherwise a wrongly replaced file would
    // look the same as a kept one.
    changed.realMarkers[0]->x = 42;
    {
        // Compression fails only inside this block, so the checks afterwards run under normal
        // conditions.
        FailingGzip gzip;
        EXPECT_FALSE(changed.writeFile(path.c_str(), &def));
    }
    EXPECT_TRUE(newestIsError());
    EXPECT_EQ(before, readWhole(path));
    takeMessages();
}

TEST_F(BodyDefFileTest, IsModelFileChecksOnlyTheHeader) {
    EXPECT_TRUE(KhBodyDefData().isModelFile(testData("sample.bdf").c_str()));
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    // This file begins with the header of another format. The refusal is reported as an error
    // naming the path, not only as a false result.
    EXPECT_FALSE(KhBodyDefData().isModelFile(testData("sample.psp").c_str()));
    EXPECT_EQ((std::vector<std::string>{"Invalid datafile header id.",
                                        "Error reading '" + testData("sample.psp") + "'."}),
              takeInOrder());
    // A file that does not exist gives false with an error as well, so callers need no separate
    // test for it.
    EXPECT_FALSE(KhBodyDefData().isModelFile(dir.file("none.bdf").c_str()));
    EXPECT_TRUE(newestIsError());
}

} // namespace
