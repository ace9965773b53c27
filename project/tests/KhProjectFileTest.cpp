// The project file: the header check, a whole file read and written back in the writer's
// layout, the reader's leniencies, the section errors with their messages, "$NAME" expansion
// through the reader's or the process environment, and saving.
#include "project/KhProject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ProcessTestSupport.h"

namespace {

// Magic line and version line that open the test texts. The writer puts out the same bytes, so
// "header + entries" serves both as input and as the expected output.
const std::string header = "Kyn Project File\nv3.00\n";

// The message list is one object shared by the whole process, and many tests compare its full
// content. It is therefore emptied on both sides of a test: before, against messages left by other
// suites, and after, so that none leak out.
struct ProjectFileTest : ::testing::Test {
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }

    // Reads from memory with an empty reader environment. The warnings stream is separate from
    // KtDefaultMessageList: a caller that cares about unknown tags passes "warnings", which is
    // filled even when the read fails. Errors are looked up in the message list instead.
    bool read(KhProject& p, const std::string& text, std::string* warnings = nullptr) {
        std::istringstream in(text);
        testsupport::MapEnv env;
        std::ostringstream w;
        bool ok = p.readStream(in, env, w);
        if (warnings)
            *warnings = w.str();
        return ok;
    }
    // The result of write() is dropped here. A refused write puts out nothing, so it shows up as
    // an empty string that matches no expected text, since expected texts begin with the header.
    static std::string written(const KhProject& p) {
        std::ostringstream os;
        p.write(os);
        return os.str();
    }
};

// One header text and its verdict. The message field decides which branch of the test runs: null
// expects success and an empty list, anything else expects failure with exactly that one message.
struct HeaderCase {
    const char* name;
    const char* text;
    const char* message; // null when accepted
};

// Three failures are told apart. A first line that does not match is "Not a project file", a
// version line without the "v", number, dot form is "corrupted", and a well-formed but different
// version is "Incompatible". The minor part is read as a number that stops at the first other
// character: "v 3.0" and "v3.000abc" both give 3 and 0 and pass, while "v3.01" gives 1 and fails.
// Blanks after the magic text are tolerated, blanks before it are not.
const HeaderCase headerCases[] = {
    {"Plain", "Kyn Project File\nv3.00\n", nullptr},
    {"BlankAfterV", "Kyn Project File\nv 3.0\n", nullptr},
    {"TextAfterMinor", "Kyn Project File\nv3.000abc\n", nullptr},
    {"TrailingBlanksOnMagic", "Kyn Project File   \nv3.00\n", nullptr},
    {"NewerMinor", "Kyn Project File\nv3.01\n", "Incompatible project file."},
    {"OlderMajor", "Kyn Project File\nv2.00\n", "Incompatible project file."},
    {"NoV", "Kyn Project File\n3.00\n", "KynProject file is corrupted."},
    {"UpperV", "Kyn Project File\nV3.00\n", "KynProject file is corrupted."},
    {"NoDot", "Kyn Project File\nv3\n", "KynProject file is corrupted."},
    {"EmptyVersion", "Kyn Project File\n\n", "KynProject file is corrupted."},
    {"MissingVersion", "Kyn Project File\n", "KynProject file is corrupted."},
    {"LeadingBlank", " Kyn Project File\nv3.00\n", "Not a project file."},
    {"Empty", "", "Not a project file."},
};

// Has the same clearing as ProjectFileTest but no read helper, because checkHeader() is static and
// works on a bare stream without a project.
class HeaderTest : public ::testing::TestWithParam<HeaderCase> {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

TEST_P(HeaderTest, ChecksMagicAndVersion) {
    std::istringstream in(GetParam().text);
    bool ok = KhProject::checkHeader(in);
    if (!GetParam().message) {
        EXPECT_TRUE(ok);
        EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    } else {
        EXPECT_FALSE(ok);
        // Comparing the whole list also proves that a failed check reports once, not once for the
        // magic line and again for the version.
        EXPECT_EQ(takeMessages(), std::vector<std::string>{GetParam().message});
    }
}

// Google Test builds the test name from the case name, as in
// Project/HeaderTest.ChecksMagicAndVersion/NoDot. It accepts letters, digits and underscores there
// and needs the names to be unique within the suite, so the names in all these tables must keep to
// that.
INSTANTIATE_TEST_SUITE_P(Project, HeaderTest, ::testing::ValuesIn(headerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every kind of entry, in the writer's order and layout.
const std::string fullFile =
    header + "PROBLEM_SPEC:                      /p/walk.psp\n"
             "PROBLEM_TYPE:                      walker\n"
             "PROBLEM_DEF:                       /p/walk.pdf\n"
             "CALIBRATION:                       /c/cal.cal\n"
             "THRESHOLDS:                        3 5 \n"
             "NUM_CAMERAS:                       8\n"
             "FRAMES_PER_SEC:                    60\n"
             "FIRST_FRAME_TC:                    01:00:00:00\n"
             "RAW_DATA:                          /d/take.raw\n"
             "GLOB_IDS:                          /d/take.gid\n"
             "MOTION:                            /d/take.kmo\n"
             "BODY_SEARCH_PARAMS {\n"
             "  BODY_NAME: arm\n"
             "  SEARCH_PARAMS: /s/arm.sch\n"
             "}\n"
             "NOTES {\n"
             "line one\n"
             "a {\n"
             "}\n"
             "}\n"
             "POSE {\n"
             "  NAME: tpose\n"
             "  FRAME: 12\n"
             "}\n"
             "BACKGROUND_MOVIE {\n"
             "  MOVIE: /m/back.mov\n"
             "  FRAME_OFFSET: 4\n"
             "  ZOOM_FACTOR: 1.5\n"
             "  TIME_SCALING: 60/30\n"
             "  ROTATION: -90\n"
             "  CYCLE: yes\n"
             "  ENABLED: no\n"
             "}\n"
             "MAX_POINT_ERROR:                   1.23457e+06\n"
             "MARKER_RADIUS:                     0.012\n"
             "IMAGE_DISPLAY_GAMMA:               1e-05\n"
             "MIN_VISIBILITY:                    3\n"
             "FLOOR_Y:                           -2.5\n"
             "ACQUIRED_IMAGE_GLOB_COORDS {\n"
             "  CAMERAS: 1-4 7\n"
             "  LEFT_EDGE_X: 0\n"
             "  RIGHT_EDGE_X: 512\n"
             "  TOP_EDGE_Y: 0\n"
             "  BOTTOM_EDGE_Y: 440\n"
             "}\n"
             "ACQUIRED_IMAGE_GLOB_COORDS {\n"
             "  CAMERAS: 3-4\n" // never written: a camera has one region; replaced below
             "  LEFT_EDGE_X: 0\n"
             "  RIGHT_EDGE_X: 512\n"
             "  TOP_EDGE_Y: 0\n"
             "  BOTTOM_EDGE_Y: 512\n"
             "}\n"
             "IDENTIFIED_POINT_COLOR_OVERRIDES {\n"
             "  ROOT {\n"
             "    NAME: pelvis\n"
             "    COLOR: #ff0000\n"
             "  }\n"
             "  SELECTED_BODY {\n"
             "    COLOR: #00ff80\n"
             "  }\n"
             "}\n"
             "ADDITIONAL_CAMERA {\n"
             "  FRAME_OFFSET: 2\n"
             "  RUNO_CAM {\n"
             "    RCAM: /r/cam.rc\n"
             "    FPS: 29.97\n"
             "    POSE_ROT_ORDER: zxy\n"
             "    INTERP_MODE: constant\n"
             "  }\n"
             "  MOTION: /r/cam.kmo\n"
             "  BACKGROUND_IMAGES {\n"
             "    DIR: /r/img\n"
             "    TEMPLATE: f.%04d.jpg\n"
             "    START: 1\n"
             "    END: 90\n"
             "    STEP: 2\n"
             "    TIME_SCALING: 60/30\n"
             "    CYCLE: no\n"
             "  }\n"
             "}\n"
             "FRAME_RANGE {\n"
             "  START: 1\n"
             "  END: 200\n"
             "  NAME: \"walk \\\"one\\\"\"\n"
             "  BODY_NAME_SUFFIX: \"_b\"\n"
             "  BODY_NAME_SUFFIX: \"_a\"\n"
             "  BODY_NAME_SUFFIX: \"_c\"\n"
             "}\n"
             "MARKER_LOCAL_FCURVE {\n"
             "  MARKER_ID: 5\n"
             "  KEY {\n"
             "    FRAME_ID: 10\n"
             "    VALUE: 1 2.5 -3\n"
             "  }\n"
             "}\n"
             "MARKER_WEIGHT_FCURVE {\n"
             "  MARKER_ID: 6\n"
             "  KEY {\n"
             "    FRAME_ID: 3\n"
             "    VALUE: 0.5\n"
             "    TANGENTS {\n"
             "      IN {\n"
             "        TYPE: fixed\n"
             "        VALUE: 0.25\n"
             "      }\n"
             "      OUT {\n"
             "        TYPE: flat\n"
             "      }\n"
             "    }\n"
             "  }\n"
             "}\n"
             "LOWER_LIMIT_FCURVE {\n"
             "  SYS_VAR_DESCRIPTION: \"knee\"\n"
             "  KEY {\n"
             "    FRAME_ID: 1\n"
             "    VALUE: -1\n"
             "    TANGENTS {\n"
             "      TYPE: linear\n"
             "    }\n"
             "  }\n"
             "}\n"
             "GUIDE_WEIGHT_SCALE: linear\n"
             "GUIDE_WEIGHT_FCURVE {\n"
             "  SYS_VAR_DESCRIPTION: \"hip\"\n"
             "  KEY {\n"
             "    FRAME_ID: 2\n"
             "    VALUE: 0.5\n"
             "  }\n"
             "}\n"
             "IMU_MAP {\n"
             "  IMU_NAME: imu1\n"
             "  BODY_NAME: arm\n"
             "  ORIENT_WEIGHT: 1\n"
             "  POS_WEIGHT: 0\n"
             "}\n"
             "DEVICE {\n"
             "  ADDRESS: 10.0.0.1\n"
             "  PROBLEM_TYPE: glove\n"
             "}\n"
             "SCALING_VAR {\n"
             "  DESCRIPTION: \"leg length\"\n"
             "  VALUE: 0.9\n"
             "}\n"
             "TEMPORARY_FILE:                    /t/one.tmp\n"
             "FOO: bar\n"
             "FOO {\n"
             "x: 1\n"
             "}\n";

// The text is compared byte for byte after one read and one write, so an entry added to fullFile
// must stand at the place and with the padding the writer uses. Only the camera regions come back
// differently from how they went in.
TEST_F(ProjectFileTest, WholeFileReadsAndWritesBackInTheWritersLayout) {
    KhProject p;
    ASSERT_TRUE(read(p, fullFile)) << takeJoinedMessages();
    EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << takeJoinedMessages();
    // Reading fills the fields without leaving a change note, so a freshly read project does not
    // count as modified.
    EXPECT_TRUE(p.changes.isNull());
    // "#ff0000" is stored as 255, so red lies in the lowest byte. Taking the digits as one plain
    // hex number would give 16711680 instead.
    EXPECT_EQ(p.colorOverrides[0].color, 255);
    EXPECT_EQ(p.additionalCameras[0].step, 2);
    // Regions are stored per camera: "1-4 7" gives five, and the later "3-4" overwrites two of
    // them instead of adding two more.
    EXPECT_EQ(p.imageRegions.size(), 5u);
    // The second region section replaces cameras 3 and 4.
    std::string expected = fullFile;
    // The writer groups cameras with equal edges. Cameras 3 and 4 now have a bottom edge of 512,
    // so they leave the group with 440, and "1-4 7" shrinks to "1-2 7". The second section already
    // has its final form.
    std::string first = "  CAMERAS: 1-4 7\n  LEFT_EDGE_X: 0\n  RIGHT_EDGE_X: 512\n  TOP_EDGE_Y: 0\n"
                        "  BOTTOM_EDGE_Y: 440\n";
    // If fullFile is edited so that this block is no longer found, find() gives npos and replace()
    // throws std::out_of_range, which fails the test here rather than at the comparison.
    expected.replace(expected.find(first), first.size(),
                     "  CAMERAS: 1-2 7\n  LEFT_EDGE_X: 0\n  RIGHT_EDGE_X: 512\n  TOP_EDGE_Y: 0\n"
                     "  BOTTOM_EDGE_Y: 440\n");
    std::string out = written(p);
    EXPECT_EQ(out, expected);
    KhProject again;
    // The second round shows that nothing is lost in memory either: the re-read project equals the
    // first one, and its output is the same text again.
    ASSERT_TRUE(read(again, out));
    EXPECT_TRUE(again == p);
    EXPECT_EQ(written(again), out);
}

// All the leniencies share one text, so their order matters. The PROBLEM_TYPE line must follow
// PROBLEM_DEF for the reset checked below, and MOTION must stay last because it has no line feed.
// The ".gz" ending of its value is dropped on reading.
TEST_F(ProjectFileTest, ReaderLeniencies) {
    KhProject p;
    ASSERT_TRUE(read(p, header + "  problem_spec  :   x.psp  \n# comment\n\nFIELDS_PER_SEC: 25\n"
                                 "NUM_CAMERAS: 8 cameras\nPROBLEM_DEF: a.pdf\nPROBLEM_TYPE: t\n"
                                 "THRESHOLDS: 3 5 x 7\nFOO:\nMOTION: m.kmo.gz"));
    // The entry name matches in lower case, with blanks before it and before the colon, and the
    // value loses the blanks around it.
    EXPECT_EQ(testsupport::str(p.problemSpec), "x.psp");
    // FIELDS_PER_SEC is taken as a second name for the frame rate. The value is stored unchanged,
    // not converted.
    EXPECT_EQ(p.framesPerSec, 25);
    // The number is read from the front of the value and the text behind it is ignored, so "8
    // cameras" gives 8.
    EXPECT_EQ(p.numCameras, 8);
    // A PROBLEM_TYPE read after a PROBLEM_DEF clears the definition. The writer's layout puts the
    // type first, which is how both survive in fullFile.
    EXPECT_TRUE(p.problemDef.isNull());
    // The list ends at the first item that is not a number: "3 5 x 7" gives 3 and 5, and the 7
    // behind the "x" is lost without failing the read.
    ASSERT_EQ(p.thresholds.count(), 2);
    EXPECT_EQ(p.thresholds[1], 5);
    // "FOO:" without a value leaves no user value behind, not even an empty one.
    EXPECT_TRUE(p.userValues.children().empty());
    // The last line has no line feed and is read all the same.
    EXPECT_EQ(testsupport::str(p.motion), "m.kmo");
    // A file read with the second name is written back with the first, so the alternative spelling
    // disappears at the next save.
    std::string out = written(p);
    EXPECT_NE(out.find("FRAMES_PER_SEC:                    25\n"), std::string::npos);
    KhProject q;
    // A count without any leading digits reads as 0 and does not fail the read, unlike the radius
    // and gamma entries, which refuse a bad number.
    ASSERT_TRUE(read(q, header + "NUM_CAMERAS: many\n"));
    EXPECT_EQ(q.numCameras, 0);
}

// The same project is read into twice here, which works because a new NOTES block replaces the old
// text instead of being added to it.
TEST_F(ProjectFileTest, DefaultsWriteOnlyTheHeaderAndEmptyNotesKeepTheirBlock) {
    KhProject p;
    // A field is written only when it differs from its default, so an untouched project has no
    // entries at all.
    EXPECT_EQ(written(p), header);
    ASSERT_TRUE(read(p, header + "NOTES {\n}\n"));
    EXPECT_EQ(testsupport::str(p.notes), "");
    // Notes that were read as empty are not the same as no notes: the block is kept, with one
    // empty line inside it, while a project without notes writes no block.
    EXPECT_EQ(written(p), header + "NOTES {\n\n}\n");
    // The "{" after "deep" opens a level that no "}" closes, so a plain closing brace could not
    // end the block. The "*END*" line ends it regardless of the open level.
    ASSERT_TRUE(read(p, header + "NOTES {\n  deep {\n*END*\n"));
    EXPECT_EQ(testsupport::str(p.notes), "  deep {\n");
    // Written back with the same end, so that it reads back.
    EXPECT_EQ(written(p), header + "NOTES {\n  deep {\n*END*\n");
}

// User values are appended by a read, not replaced, so reading the same file twice into one
// project doubles them. A caller who wants a clean state needs a new project.
TEST_F(ProjectFileTest, UserValuesAddUpOverReads) {
    KhProject p;
    std::string text = header + "FOO: bar\n";
    ASSERT_TRUE(read(p, text));
    ASSERT_TRUE(read(p, text));
    EXPECT_EQ(p.userValues.children().size(), 2u);
    // The map needs unique keys, so the second "FOO" is found under "FOO2" while both children
    // keep their places in the tree.
    EXPECT_EQ(p.userValueMap().count("FOO2"), 1u);
}

// One faulty set of entries, placed after a valid header. The messages run from the general one
// down to the cause, because the outer reader reports last.
struct ErrorCase {
    const char* name;
    const char* entries;
    std::vector<std::string> messages; // newest first
};

// Expected chains grow with the depth of the fault. A bad top-level value gives two messages, a
// bad section value three, and "left arm" four, since the name check adds its own reason. In
// ErrorBeforeWarningStillFails the newest section message is the harmless "Unknown tag FOO.",
// which must not hide the earlier bad edge. For camera ranges the upper end is checked too:
// 9999-10001 is refused, while 9999-10000 is accepted in snippetCases.
const ErrorCase errorCases[] = {
    {"InvalidIdentifier", "9TAG: x\n", {"Unable to parse project entry.", "Invalid identifier."}},
    {"NoColon",
     "PROBLEM_SPEC x\n",
     {"Unable to parse project entry.", "Colon missing after entry 'PROBLEM_SPEC'."}},
    {"NoBrace",
     "POSE: x\n",
     {"Unable to parse project entry.", "Open curly brace missing after entry 'POSE'."}},
    {"UnlistedWithoutSeparator",
     "FOO bar\n",
     {"Unable to parse project entry.", "Missing ':' or '{' after tag."}},
    {"UnclosedSection",
     "NOTES {\nabc\n",
     {"Unable to parse project entry.",
      "Unexpected end of file encountered while reading value for identifier 'NOTES'."}},
    {"PoseFrameZero",
     "POSE {\n  NAME: a\n  FRAME: 0\n}\n",
     {"Unable to parse project entry.", "Unable to read POSE section.", "Invalid FRAME"}},
    {"PoseNoName",
     "POSE {\n  FRAME: 3\n}\n",
     {"Unable to parse project entry.", "Unable to read POSE section.", "No NAME specified."}},
    {"PoseNoFrame",
     "POSE {\n  NAME: a\n}\n",
     {"Unable to parse project entry.", "Unable to read POSE section.", "No FRAME specified."}},
    {"FrameRangeStartZero",
     "FRAME_RANGE {\n  START: 0\n  END: 3\n  NAME: \"a\"\n}\n",
     {"Unable to parse project entry.", "Unable to read FRAME_RANGE section.",
      "Invalid value for START."}},
    {"BodyNameWithBlank",
     "BODY_SEARCH_PARAMS {\n  BODY_NAME: left arm\n  SEARCH_PARAMS: a\n}\n",
     {"Unable to parse project entry.", "Unable to read BODY_SEARCH_PARAMS section.",
      "Invalid value specified for BODY_NAME.", "Body name \"left arm\" has invalid characters."}},
    {"GammaNotPositive",
     "IMAGE_DISPLAY_GAMMA: 0\n",
     {"Unable to parse project entry.", "Invalid value for IMAGE_DISPLAY_GAMMA."}},
    {"MarkerRadiusNotANumber",
     "MARKER_RADIUS: 3mm\n",
     {"Unable to parse project entry.", "Invalid value for MARKER_RADIUS."}},
    {"MovieMissing",
     "BACKGROUND_MOVIE {\n  CYCLE: yes\n}\n",
     {"Unable to parse project entry.", "Unable to read BACKGROUND_MOVIE section.",
      "No MOVIE specified."}},
    {"TimeScalingWithoutSlash",
     "BACKGROUND_MOVIE {\n  MOVIE: m\n  TIME_SCALING: 24/\n}\n",
     {"Unable to parse project entry.", "Unable to read BACKGROUND_MOVIE section.",
      "Invalid value for TIME_SCALING."}},
    {"BadRange",
     "ACQUIRED_IMAGE_GLOB_COORDS {\n  CAMERAS: 5-3\n}\n",
     {"Unable to parse project entry.", "Unable to read ACQUIRED_IMAGE_GLOB_COORDS section.",
      "Bad range."}},
    {"ErrorBeforeWarningStillFails",
     "ACQUIRED_IMAGE_GLOB_COORDS {\n  CAMERAS: 2\n  LEFT_EDGE_X: abc\n  FOO: 1\n}\n",
     {"Unable to parse project entry.", "Unable to read ACQUIRED_IMAGE_GLOB_COORDS section.",
      "Unknown tag FOO.", "Invalid value for LEFT_EDGE_X."}},
    {"CameraNumberTooLarge",
     "ACQUIRED_IMAGE_GLOB_COORDS {\n  CAMERAS: 1-2000000000\n}\n",
     {"Unable to parse project entry.", "Unable to read ACQUIRED_IMAGE_GLOB_COORDS section.",
      "Camera numbers must lie between 0 and 10000."}},
    {"CameraNumberJustAboveTheBound",
     "ACQUIRED_IMAGE_GLOB_COORDS {\n  CAMERAS: 9999-10001\n}\n",
     {"Unable to parse project entry.", "Unable to read ACQUIRED_IMAGE_GLOB_COORDS section.",
      "Camera numbers must lie between 0 and 10000."}},
    {"SingleCameraNumberJustAboveTheBound",
     "ACQUIRED_IMAGE_GLOB_COORDS {\n  CAMERAS: 10001\n}\n",
     {"Unable to parse project entry.", "Unable to read ACQUIRED_IMAGE_GLOB_COORDS section.",
      "Camera numbers must lie between 0 and 10000."}},
    {"MarkerKeyMissingZ",
     "MARKER_LOCAL_FCURVE {\n  MARKER_ID: 1\n  KEY {\n    FRAME_ID: 1\n    VALUE: 1 2\n  }\n}\n",
     {"Unable to parse project entry.", "Unable to read MARKER_LOCAL_FCURVE section.",
      "Error reading KEY.VALUE.", "Unable to read Z value.", "No value given."}},
    {"MarkerKeyFrameZero",
     "MARKER_WEIGHT_FCURVE {\n  MARKER_ID: 1\n  KEY {\n    FRAME_ID: 0\n    VALUE: 1\n  }\n}\n",
     {"Unable to parse project entry.", "Unable to read MARKER_WEIGHT_FCURVE section.",
      "Invalid value for KEY.FRAME_ID."}},
    {"CurveWithoutMarkerId",
     "MARKER_WEIGHT_FCURVE {\n  KEY {\n  }\n}\n",
     {"Unable to parse project entry.", "Unable to read MARKER_WEIGHT_FCURVE section.",
      "No value specified for MARKER_ID."}},
    {"ColorMissing",
     "IDENTIFIED_POINT_COLOR_OVERRIDES {\n  ROOT {\n    NAME: a\n  }\n}\n",
     {"Unable to parse project entry.", "Unable to read IDENTIFIED_POINT_COLOR_OVERRIDES section.",
      "Unable to read ROOT section.", "No COLOR specified."}},
    {"ScalingVarUnquoted",
     "SCALING_VAR {\n  DESCRIPTION: leg\n  VALUE: 1\n}\n",
     {"Unable to parse project entry.", "Unable to read SCALING_VAR section.",
      "Error reading DESCRIPTION."}},
};

// Joins the fixture's clearing and read helper with the table. The fixture already derives from
// ::testing::Test, so only the parameter interface is added; TestWithParam would bring in a second
// Test base.
class SectionErrorTest : public ProjectFileTest, public ::testing::WithParamInterface<ErrorCase> {};

// The entries must make the read fail as a whole: one bad section is enough for readStream() to
// return false.
TEST_P(SectionErrorTest, EndsTheReadWithItsMessages) {
    KhProject p;
    EXPECT_FALSE(read(p, header + GetParam().entries));
    std::vector<std::string> got = takeMessages();
    std::vector<std::string> want = GetParam().messages;
    // Stops with the full list when too few messages came. Without it, resize() would fill the gap
    // with empty strings and the comparison would show those instead of what was reported.
    ASSERT_GE(got.size(), want.size()) << ::testing::PrintToString(got);
    // Only the newest messages named by the case are compared. Older ones, from deeper helpers,
    // may exist and are cut off.
    got.resize(want.size());
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Project, SectionErrorTest, ::testing::ValuesIn(errorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Entries that are accepted but not written back as they were, or that need a check of their exact
// form. The written text leaves out the header, and an empty one means the entries vanish
// completely.
struct SnippetCase {
    const char* name;
    const char* entries;
    const char* written; // the entries as written back
};

// CurveKeyWarningsNameTheirPaths uses the case at index 4, so new cases must go behind it. The
// table shows what writing normalizes: a rotation of 45 is dropped, "off" becomes "no", and
// missing edges become 0. Regions are ordered by their edges and not by camera number, so camera 9
// with left edge 0 comes before cameras 2 and 4-6 with left edge 10. A step that was not given
// stays unwritten, but the time scaling and cycle lines are filled in.
const SnippetCase snippetCases[] = {
    {"RotationOtherThanQuarterTurns",
     "BACKGROUND_MOVIE {\n  MOVIE: /m\n  ROTATION: 45\n  ENABLED: off\n  IS_FILM_PLATE: yes\n}\n",
     "BACKGROUND_MOVIE {\n  MOVIE: /m\n  TIME_SCALING: 60/30\n  CYCLE: no\n  ENABLED: no\n}\n"},
    {"CameraWithOnlyAMotion", "ADDITIONAL_CAMERA {\n  MOTION: m.mot\n}\n",
     "ADDITIONAL_CAMERA {\n  MOTION: m.mot\n}\n"},
    {"SequenceWithoutStep",
     "ADDITIONAL_CAMERA {\n  BACKGROUND_IMAGES {\n    DIR: /d\n    TEMPLATE: t\n    START: 1\n"
     "    END: 5\n  }\n}\n",
     "ADDITIONAL_CAMERA {\n  BACKGROUND_IMAGES {\n    DIR: /d\n    TEMPLATE: t\n    START: 1\n"
     "    END: 5\n    TIME_SCALING: 60/30\n    CYCLE: no\n  }\n}\n"},
    {"RegionsOrderedByEdges",
     "ACQUIRED_IMAGE_GLOB_COORDS {\n  CAMERAS: 2 4-6\n  LEFT_EDGE_X: 10\n}\n"
     "ACQUIRED_IMAGE_GLOB_COORDS {\n  CAMERAS: 9\n  FOO: 1\n}\n",
     "ACQUIRED_IMAGE_GLOB_COORDS {\n  CAMERAS: 9\n  LEFT_EDGE_X: 0\n  RIGHT_EDGE_X: 0\n"
     "  TOP_EDGE_Y: 0\n  BOTTOM_EDGE_Y: 0\n}\nACQUIRED_IMAGE_GLOB_COORDS {\n  CAMERAS: 2 4-6\n"
     "  LEFT_EDGE_X: 10\n  RIGHT_EDGE_X: 0\n  TOP_EDGE_Y: 0\n  BOTTOM_EDGE_Y: 0\n}\n"},
    {"CurveKeyWarningsKeepTheKey",
     "MARKER_LOCAL_FCURVE {\n  MARKER_ID: 2\n  OTHER: 1\n  KEY {\n    FRAME_ID: 4\n"
     "    VALUE: 1 2 3 4\n    FOO: 1\n  }\n}\n",
     "MARKER_LOCAL_FCURVE {\n  MARKER_ID: 2\n  KEY {\n    FRAME_ID: 4\n    VALUE: 1 2 3\n"
     "  }\n}\n"},
    {"CurveWithoutKeysIsDropped", "MARKER_WEIGHT_FCURVE {\n  MARKER_ID: 2\n}\n", ""},
    {"QuotedDescription", "SCALING_VAR {\n  DESCRIPTION: \"a \\\\ \\\"b\\\"\"\n  VALUE: 60\n}\n",
     "SCALING_VAR {\n  DESCRIPTION: \"a \\\\ \\\"b\\\"\"\n  VALUE: 60\n}\n"},
    {"ImuMapWithOnlyAName", "IMU_MAP {\n  IMU_NAME: i\n}\n",
     "IMU_MAP {\n  IMU_NAME: i\n  BODY_NAME: \n  ORIENT_WEIGHT: 1\n  POS_WEIGHT: 0\n}\n"},
    {"CameraNumbersUpToTheBound", "ACQUIRED_IMAGE_GLOB_COORDS {\n  CAMERAS: 0 9999-10000\n}\n",
     "ACQUIRED_IMAGE_GLOB_COORDS {\n  CAMERAS: 0 9999-10000\n  LEFT_EDGE_X: 0\n  RIGHT_EDGE_X: 0\n"
     "  TOP_EDGE_Y: 0\n  BOTTOM_EDGE_Y: 0\n}\n"},
};

// Adds the snippet as a parameter to the shared fixture, in the same way as SectionErrorTest.
class SnippetTest : public ProjectFileTest, public ::testing::WithParamInterface<SnippetCase> {};

// Warnings are collected but not compared, since several cases contain unknown tags on purpose.
// What counts is that the read succeeds and how the result is written.
TEST_P(SnippetTest, WritesBackInItsWrittenForm) {
    KhProject p;
    std::string warnings;
    ASSERT_TRUE(read(p, header + GetParam().entries, &warnings)) << takeJoinedMessages();
    EXPECT_EQ(written(p), header + GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Project, SnippetTest, ::testing::ValuesIn(snippetCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProjectFileTest, CurveKeyWarningsNameTheirPaths) {
    KhProject p;
    // The snippet is reused for its messages: "1 2 3 4" has one number too many and "FOO" is
    // unknown inside KEY, yet the key itself is kept.
    ASSERT_TRUE(read(p, header + snippetCases[4].entries));
    // Newest first, so FOO comes before the earlier VALUE line. Tags inside a key are reported
    // with the path "KEY.", and the unknown OTHER at the curve's own level leaves nothing in this
    // list.
    EXPECT_EQ(takeMessages(),
              (std::vector<std::string>{"Unknown value: KEY.FOO.",
                                        "Extra characters after value for KEY.VALUE."}));
}

// Two channels are checked. Bad values of known tags go to the message list, newest first, while
// these unknown tags go to the warnings stream, in file order. Neither ends the read.
TEST_F(ProjectFileTest, SectionWarningsDoNotFailTheRead) {
    KhProject p;
    std::string warnings;
    ASSERT_TRUE(read(p,
                     header + "IMU_MAP {\n  IMU_NAME: i\n  ORIENT_WEIGHT: heavy\n  X: 1\n}\n"
                              "DEVICE {\n  ADDRESS: a b\n  PROBLEM_TYPE: t\n}\n"
                              "ADDITIONAL_CAMERA {\n  RUNO_CAM {\n    RCAM: r\n    FPS: fast\n"
                              "    INTERP_MODE: linear\n  }\n}\n"
                              "IDENTIFIED_POINT_COLOR_OVERRIDES {\n  SELECTED_BODY {\n    NAME: x\n"
                              "    COLOR: #010203\n  }\n}\n"
                              "GUIDE_WEIGHT_SCALE: cubic\n",
                     &warnings));
    EXPECT_EQ(takeMessages(),
              (std::vector<std::string>{"Unknown value for GUIDE_WEIGHT_SCALE: cubic",
                                        "Unknown INTERP_MODE", "Invalid value for FPS.",
                                        "Extra characters after value for ADDRESS."}));
    // NAME is known in a ROOT override but not in SELECTED_BODY, so here it counts as an unknown
    // tag and its colour is still read.
    EXPECT_EQ(warnings, "Unknown tag X in IMU_MAP section.\nUnknown tag NAME.\n");
    // "heavy" is not a number, so the weight keeps its default of 1, and no message is left for it
    // in the list.
    EXPECT_EQ(p.imuMaps[0].orientWeight, 1.0f);
    // The address is a single word: reading stops at the blank, "a" is kept and "b" is reported as
    // extra.
    EXPECT_EQ(testsupport::str(p.devices[0].address), "a");
    EXPECT_EQ(p.additionalCameras[0].fps, 0.0f);
    // The unknown "linear" ends up as 2 in the field, and the file is still accepted.
    EXPECT_EQ(p.additionalCameras[0].interpMode, 2);
}

// Curves without a scale mark hold weights that are squared on reading: 0.5 becomes 0.5 * 0.5 =
// 0.25. The writer puts "linear" above its curves, as in fullFile, and without that mark each save
// and load would square again, giving 0.0625 the next time.
TEST_F(ProjectFileTest, GuideWeightsAreSquaredUnlessMarkedLinear) {
    struct Row {
        const char* scale;
        float value;
    };
    const Row rows[] = {{"", 0.25f},
                        {"GUIDE_WEIGHT_SCALE: quadratic\n", 0.25f},
                        {"GUIDE_WEIGHT_SCALE: linear\n", 0.5f}};
    // A new project for each row keeps the scale mark and curves of one row out of the next.
    for (const Row& row : rows) {
        KhProject p;
        ASSERT_TRUE(read(p, header + row.scale +
                                "GUIDE_WEIGHT_FCURVE {\n  SYS_VAR_DESCRIPTION: \"a\"\n  KEY {\n"
                                "    FRAME_ID: 1\n    VALUE: 0.5\n  }\n  KEY {\n    FRAME_ID: 2\n"
                                "    VALUE: 0\n  }\n}\n"));
        // Exact comparison of floats works here because 0.5, 0.25 and 0 have exact binary forms.
        // Use such values for new rows too.
        EXPECT_EQ(p.guideWeightCurves[0].keys[0].value, row.value) << row.scale;
        EXPECT_EQ(p.guideWeightCurves[0].keys[1].value, 0.0f);
    }
}

// Which entries expand "$NAME" through the reader's environment and which through the process.
struct EnvCase {
    // One entry with a path in it. The entries need to contain "$V" once, because the test
    // replaces the first place it finds and depends on finding it.
    const char* name;
    const char* entries; // $V stands for the variable
    // True when the environment passed to readStream() supplies the value, false when the process
    // environment does.
    bool throughReader;
};

// The choice belongs to the entry and not to the tag name: a MOVIE in the project's own
// BACKGROUND_MOVIE expands through the process, while the same tag inside ADDITIONAL_CAMERA goes
// through the reader. Code that shares one path reader between sections must keep that difference.
const EnvCase envCases[] = {
    {"ProblemDef", "PROBLEM_DEF: $V/f.x\n", true},
    {"Calibration", "CALIBRATION: $V/f.x\n", true},
    {"RawData", "RAW_DATA: $V/f.x\n", true},
    {"GfxModel", "GFX_MODEL: $V/f.x\n", true},
    {"TemporaryFile", "TEMPORARY_FILE: $V/f.x\n", true},
    {"ProblemSpec", "PROBLEM_SPEC: $V/f.x\n", false},
    {"ImagesDir", "IMAGES_DIR: $V/f.x\n", false},
    {"ScaleDef", "SCALE_DEF: $V/f.x\n", false},
    {"DeviceData", "DEVICE_DATA: $V/f.x\n", false},
    {"ImuCalibration", "IMU_MAP {\n  IMU_CALIBRATION: $V/f.x\n}\n", true},
    {"SearchParams", "BODY_SEARCH_PARAMS {\n  BODY_NAME: a\n  SEARCH_PARAMS: $V/f.x\n}\n", true},
    {"ProjectMovie", "BACKGROUND_MOVIE {\n  MOVIE: $V/f.x\n}\n", false},
    {"CameraMovie", "ADDITIONAL_CAMERA {\n  BACKGROUND_MOVIE {\n    MOVIE: $V/f.x\n  }\n}\n", true},
    {"CameraFile", "ADDITIONAL_CAMERA {\n  RUNO_CAM {\n    RCAM: $V/f.x\n  }\n}\n", false},
    {"CameraMotion", "ADDITIONAL_CAMERA {\n  MOTION: $V/f.x\n}\n", false},
};

class EnvTest : public ProjectFileTest, public ::testing::WithParamInterface<EnvCase> {};

// The same variable is set in both environments with different values, so the folder in the
// written path reveals which one was asked.
TEST_P(EnvTest, PathsExpandThroughTheEnvironmentTheirEntryUses) {
    testsupport::EnvGuard process("KH_PROJECT_TEST_DIR", "/process");
    std::string entries = GetParam().entries;
    // Replaces the two characters "$V" by the full variable name: "MOTION: $V/f.x" becomes
    // "MOTION: $KH_PROJECT_TEST_DIR/f.x". A string literal cannot be changed in place, hence the
    // copy above.
    entries.replace(entries.find("$V"), 2, "$KH_PROJECT_TEST_DIR");
    KhProject p;
    testsupport::MapEnv env{{"KH_PROJECT_TEST_DIR", "/reader"}};
    std::istringstream in(header + entries);
    std::ostringstream warnings;
    ASSERT_TRUE(p.readStream(in, env, warnings)) << takeJoinedMessages();
    std::ostringstream os;
    p.write(os);
    // The line feed belongs to the expected text, so the path has to end its line and nothing may
    // follow "/f.x".
    std::string expected =
        std::string(GetParam().throughReader ? "/reader" : "/process") + "/f.x\n";
    // Only the path is searched for, because the padding, indent and default lines around it
    // differ from entry to entry.
    EXPECT_NE(os.str().find(expected), std::string::npos) << os.str();
}

INSTANTIATE_TEST_SUITE_P(Project, EnvTest, ::testing::ValuesIn(envCases),
                         [](const auto& info) { return std::string(info.param.name); });

// save() writes to the project's own name and clears the change note, while saveTemporary() writes
// a copy elsewhere and leaves the note, since the user's file is still out of date.
TEST_F(ProjectFileTest, SavesThroughTheirOwnNameOrATemporaryCopy) {
    testsupport::ScratchDir dir;
    std::string path = dir.file("take.prj");
    KhProject p;
    p.setFileName(path.c_str());
    p.setFloorY(2.0f);
    ASSERT_FALSE(p.changes.isNull());
    ASSERT_TRUE(p.save()) << takeJoinedMessages();
    EXPECT_TRUE(p.changes.isNull());
    // The floor height is the only field away from its default, so the whole file is the header
    // and one line.
    EXPECT_EQ(testsupport::readFile(path), header + "FLOOR_Y:                           2\n");
    EXPECT_EQ(testsupport::listNames(dir.path()).size(), 1u); // no temporary file left
    p.setFloorY(3.0f);
    ASSERT_TRUE(p.saveTemporary(dir.file("copy.prj").c_str()));
    // The note names only the second change: the first one was cleared by save(), and the
    // temporary copy did not clear this one.
    EXPECT_EQ(testsupport::str(p.changes), "Floor Y");
    KhProject copy;
    ASSERT_TRUE(copy.readFile(dir.file("copy.prj").c_str()));
    // readFile() does not take over the path it read from. A caller who wants to use save()
    // afterwards has to call setFileName() first.
    EXPECT_TRUE(copy.fileName.isNull());
    EXPECT_EQ(copy.floorY, 3.0f);
    EXPECT_TRUE(KhProject::isProjectFile(path.c_str()));
    // A folder that cannot be written: the save fails and the change note stays.
    KhProject q;
    // The folder "missing" is not created, so no file can be opened in it.
    q.setFileName((dir.path() + "/missing/x.prj").c_str());
    EXPECT_FALSE(q.save());
    EXPECT_TRUE(newestIsError());
    // A failed save must leave the note, or the project would look saved and the change could be
    // lost without a question.
    EXPECT_FALSE(q.changes.isNull());
}

// A zero byte is reported with its own message instead of being taken as the end of a line or a
// value.
TEST_F(ProjectFileTest, ZeroByteEndsTheRead) {
    KhProject p;
    // The length has to be given: a string built from the literal alone would stop at the zero
    // byte after 15 characters. The full entry has 18: 15 up to and including "a", the zero byte,
    // "b" and the line feed.
    EXPECT_FALSE(read(p, header + std::string("PROBLEM_SPEC: a\0b\n", 18)));
    EXPECT_EQ(takeMessages(), (std::vector<std::string>{
                                  "Unable to parse project entry.",
                                  "The project file holds a zero byte; it is not a text file."}));
}

// A file that cannot be opened gives one message, while a file that opens but fails the header
// check gives two, with the path in the newer one and the reason below it.
TEST_F(ProjectFileTest, ReadFileReportsOpenAndHeaderFailures) {
    testsupport::ScratchDir dir;
    KhProject p;
    EXPECT_FALSE(p.readFile(dir.file("none.prj").c_str()));
    EXPECT_EQ(takeMessages(),
              std::vector<std::string>{"Unable to open file '" + dir.file("none.prj") + "'."});
    // An empty file opens without trouble, so the failure has to come from the header check.
    testsupport::writeFile(dir.file("empty.prj"), "");
    EXPECT_FALSE(p.readFile(dir.file("empty.prj").c_str()));
    EXPECT_EQ(takeMessages(),
              (std::vector<std::string>{"Error reading " + dir.file("empty.prj") + ".",
                                        "Not a project file."}));
}


// A file that is missing (also behind a link that leads nowhere) or that cannot be read gives
// the one open failure, from the reader and from the header check alike.
TEST_F(ProjectFileTest, AnUnopenableFileGivesOneMessage) {
    testsupport::ScratchDir dir;
    const std::string missing = dir.file("none.prj");
    const std::string dangling = dir.file("dangling.prj");
    // The link itself exists but its target does not, so a check that looks only at the directory
    // entry would wrongly find a file here.
    ASSERT_EQ(symlink(missing.c_str(), dangling.c_str()), 0);
    std::vector<std::string> paths{missing, dangling};
    // The superuser can open a file whose mode is 0, so the unreadable case would not fail for
    // root and is left out there.
    if (geteuid() != 0) {
        const std::string locked = dir.file("locked.prj");
        testsupport::writeFile(locked, header);
        // Removes all permissions after the valid header was written. The content is fine, which
        // leaves opening as the only step that can fail.
        ASSERT_EQ(chmod(locked.c_str(), 0), 0);
        paths.push_back(locked);
    }
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::vector<std::string> one{"Unable to open file '" + path + "'."};
        KhProject p;
        EXPECT_FALSE(p.readFile(path.c_str()));
        // Taking the messages also empties the list, so the next comparison sees only what
        // isProjectFile() adds.
        EXPECT_EQ(takeMessages(), one);
        EXPECT_FALSE(KhProject::isProjectFile(path.c_str()));
        EXPECT_EQ(takeMessages(), one);
    }
}
} // namespace

namespace {

// A value the writer must refuse: set on an empty project, it is the only value reported.
struct RefusedCase {
    // Each case starts from an empty project, so the message can come only from the value that the
    // setter puts in.
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing. A
    // lambda with captures would not convert to it.
    void (*set)(KhProject&);
    const char* message;
};

// Fills both fields, because an empty one is refused as well and would blur a case aimed at the
// other.
KhProject::Device device(const char* address, const char* problemType) {
    KhProject::Device d;
    d.address = address;
    d.problemType = problemType;
    return d;
}

// A value is refused when the reader would not give it back unchanged, so the rules depend on how
// each entry is read. An address is one word and may hold no inner blank, although "/p/my
// walk.psp" is fine as a path. Notes must not hold a "}" that closes the block early. A user tag
// must be an identifier and not the name of an entry, whatever its case: "notes" would be read
// back as NOTES. For nested user values the message quotes the whole block text under the top tag,
// as in "  BAR: a{b".
const RefusedCase refusedCases[] = {
    {"DeviceAddressEndingInVerticalTab",
     [](KhProject& p) { p.devices.append(device("10.0.0.1\v", "glove")); },
     "The DEVICE.ADDRESS value \"10.0.0.1\v\" cannot be written: it begins or ends with white "
     "space."},
    {"DeviceAddressOfTwoWords", [](KhProject& p) { p.devices.append(device("10.0.0.1 b", "g")); },
     "The DEVICE.ADDRESS value \"10.0.0.1 b\" cannot be written: it holds a blank or a tab."},
    {"DeviceProblemTypeEmpty", [](KhProject& p) { p.devices.append(device("a", "")); },
     "The DEVICE.PROBLEM_TYPE value \"\" cannot be written: it is empty."},
    {"PathWithLineFeed", [](KhProject& p) { p.problemSpec = "a\nb.psp"; },
     "The PROBLEM_SPEC value \"a\nb.psp\" cannot be written: it holds a line break."},
    {"PathEndingInBlank", [](KhProject& p) { p.motion = "m.kmo "; },
     "The MOTION value \"m.kmo \" cannot be written: it begins or ends with white space."},
    {"TemporaryFileBeginningWithTab", [](KhProject& p) { p.temporaryFiles.append("\tt.tmp"); },
     "The TEMPORARY_FILE value \"\tt.tmp\" cannot be written: it begins or ends with white "
     "space."},
    {"PoseNameEndingInOpeningBrace",
     [](KhProject& p) {
         KhProject::PoseFrame pose;
         pose.name = "arm {";
         // A frame above 0 leaves the name as the only fault; the case PoseFrameZero shows that 0
         // is refused too.
         pose.frame = 3;
         p.poses.append(pose);
     },
     "The POSE.NAME value \"arm {\" cannot be written: it holds an opening brace at the end of "
     "the line."},
    {"PoseNameHoldingOpeningBrace",
     [](KhProject& p) {
         KhProject::PoseFrame pose;
         pose.name = "a{b";
         pose.frame = 3;
         p.poses.append(pose);
     },
     "The POSE.NAME value \"a{b\" cannot be written: it holds an opening brace."},
    {"BodySearchPathEndingInBlank",
     [](KhProject& p) {
         KhBodySearchParamsPaths::Entry e;
         e.bodyName = "arm";
         e.searchParams = "/s/arm.bsp ";
         p.bodySearchParams.append(e);
     },
     "The BODY_SEARCH_PARAMS.SEARCH_PARAMS value \"/s/arm.bsp \" cannot be written: it begins "
     "or ends with white space."},
    {"BodySearchNameWithBlank",
     [](KhProject& p) {
         KhBodySearchParamsPaths::Entry e;
         // The reader refuses this same name in the error case BodyNameWithBlank, so writing it
         // would produce a file that cannot be read.
         e.bodyName = "left arm";
         e.searchParams = "/s/arm.bsp";
         p.bodySearchParams.append(e);
     },
     "The BODY_SEARCH_PARAMS.BODY_NAME value \"left arm\" cannot be written: it has invalid "
     "characters."},
    {"ProjectMovieEndingInBackslash", [](KhProject& p) { p.backgroundMovie.movie = "m.mov\\"; },
     "The BACKGROUND_MOVIE.MOVIE value \"m.mov\\\" cannot be written: it ends in a backslash."},
    {"ColorOverrideNameEndingInBlank",
     [](KhProject& p) {
         KhProject::IdPointColorOverride o;
         // The kind of override is left at its default, which is written as ROOT and therefore
         // appears in the message path.
         o.name = "arm ";
         p.colorOverrides.append(o);
     },
     "The IDENTIFIED_POINT_COLOR_OVERRIDES.ROOT.NAME value \"arm \" cannot be written: it "
     "begins or ends with white space."},
    {"CameraTemplateWithCarriageReturn",
     [](KhProject& p) {
         KhProject::AdditionalCamera c;
         // Switches the camera from a single movie to an image sequence, so that the template is
         // looked at and the path runs through BACKGROUND_IMAGES.
         c.single = false;
         c.dir = "/i";
         c.nameTemplate = "f\r%04d.png";
         p.additionalCameras.append(c);
     },
     "The ADDITIONAL_CAMERA.BACKGROUND_IMAGES.TEMPLATE value \"f\r%04d.png\" cannot be written: "
     "it holds a line break."},
    {"CameraFileBeginningWithBlank",
     [](KhProject& p) {
         KhProject::AdditionalCamera c;
         c.cameraFile = " c.rcam";
         p.additionalCameras.append(c);
     },
     "The ADDITIONAL_CAMERA.RUNO_CAM.RCAM value \" c.rcam\" cannot be written: it begins or ends "
     "with white space."},
    {"FrameRangeNameWithOpeningBrace",
     [](KhProject& p) {
         KhProject::FrameRange r;
         r.start = 1;
         r.end = 2;
         // Quotes do not make an opening brace acceptable here. In keptCases a quoted name with a
         // brace is written, but there the brace stands behind a "#".
         r.name = "walk { 1";
         p.frameRanges.append(r);
     },
     "The FRAME_RANGE.NAME value \"walk { 1\" cannot be written: it holds an opening brace."},
    {"FrameRangeSuffixWithLineFeed",
     [](KhProject& p) {
         KhProject::FrameRange r;
         r.start = 1;
         r.end = 2;
         r.name = "walk";
         r.bodyNameSuffixes.append("_l\n");
         p.frameRanges.append(r);
     },
     "The FRAME_RANGE.BODY_NAME_SUFFIX value \"_l\n\" cannot be written: it holds a line break."},
    {"ImuBodyNameEndingInBackslash",
     [](KhProject& p) {
         KhProject::IMUMap m;
         m.imuName = "imu";
         // The literal holds one backslash. It is refused at the end of a value inside a section,
         // while the top-level user value "x\" in keptCases is written.
         m.bodyName = "arm\\";
         p.imuMaps.append(m);
     },
     "The IMU_MAP.BODY_NAME value \"arm\\\" cannot be written: it ends in a backslash."},
    {"ScalingVarDescriptionWithCarriageReturn",
     [](KhProject& p) {
         KhProject::ScalingVar v;
         v.description = "height\r";
         p.scalingVars.append(v);
     },
     "The SCALING_VAR.DESCRIPTION value \"height\r\" cannot be written: it holds a line break."},
    {"CurveDescriptionWithLineFeed",
     [](KhProject& p) {
         KhProject::SysVarPropertyFCurve c;
         c.description = "knee\nangle";
         // The curve needs a key with a valid frame so that the description is its only fault.
         // CurveWithoutKeysIsDropped shows that a curve without keys is not written back.
         KhProject::FCurveKey<float> key;
         key.frameId = 1;
         c.keys.append(key);
         p.guideValueCurves.append(c);
     },
     "The GUIDE_VALUE_FCURVE.SYS_VAR_DESCRIPTION value \"knee\nangle\" cannot be written: it "
     "holds a line break."},
    {"NotesClosingTheBlockEarly", [](KhProject& p) { p.notes = "a\n}\nb\n"; },
     "The NOTES value \"a\n}\nb\n\" cannot be written: it holds a line \"}\" that ends the block "
     "early."},
    {"NotesWithAnEndLine", [](KhProject& p) { p.notes = "a {\n*END* of it\n"; },
     "The NOTES value \"a {\n*END* of it\n\" cannot be written: it holds a line that begins with "
     "\"*END*\"."},
    {"UserValueEndingInTab", [](KhProject& p) { p.userValues.setValue("FOO", "bar\t"); },
     "The FOO value \"bar\t\" cannot be written: it begins or ends with white space."},
    {"UserBlockValueClosingEarly", [](KhProject& p) { p.userValues.setValue("FOO", "x\n }\n"); },
     "The FOO value \"x\n }\n\" cannot be written: it holds a line \"}\" that ends the block "
     "early."},
    {"NestedUserValueWithOpeningBrace",
     [](KhProject& p) { p.userValues.setValue("FOO.BAR", "a{b"); },
     "The FOO value \"  BAR: a{b\n\" cannot be written: it holds an opening brace that is not "
     "closed."},
    {"UserTagOfTwoWords", [](KhProject& p) { p.userValues.setValue("MY KEY", "v"); },
     "The user value tag \"MY KEY\" cannot be written: it is not an identifier."},
    {"UserTagOfAnEntry", [](KhProject& p) { p.userValues.setValue("notes", "v"); },
     "The user value tag \"notes\" cannot be written: it names an entry of the project."},
    // Numbers the section readers refuse.
    {"PoseFrameZero",
     [](KhProject& p) {
         // The frame is not set and so keeps its default of 0, which the reader refuses with
         // "Invalid FRAME".
         KhProject::PoseFrame pose;
         pose.name = "t";
         p.poses.append(pose);
     },
     "The POSE.FRAME value \"0\" cannot be written: it is not greater than 0."},
    {"MarkerRadiusNotANumber", [](KhProject& p) { p.markerRadius = std::nanf(""); },
     "The MARKER_RADIUS value \"nan\" cannot be written: it is not a finite number."},
    {"ImageDisplayGammaNegative", [](KhProject& p) { p.imageDisplayGamma = -1; },
     "The IMAGE_DISPLAY_GAMMA value \"-1\" cannot be written: it is not greater than 0."},
    {"TimeScalingInfinite",
     [](KhProject& p) {
         p.backgroundMovie.movie = "m.mov";
         // Spoils only the second number of the pair. The message quotes that number alone, "inf",
         // and not the pair with its slash.
         p.backgroundMovie.settings.timeScaling[1] = INFINITY;
     },
     "The BACKGROUND_MOVIE.TIME_SCALING value \"inf\" cannot be written: it is not a finite "
     "number."},
    {"CurveKeyFrameIdZero",
     [](KhProject& p) {
         KhProject::MarkerPropertyFCurve<float> c;
         c.markerId = 4;
         // A default key has frame 0, and that alone makes the curve unwritable.
         c.keys.append(KhProject::FCurveKey<float>());
         p.markerWeightCurves.append(c);
     },
     "The MARKER_WEIGHT_FCURVE.KEY.FRAME_ID value \"0\" cannot be written: it is not greater "
     "than 0."},
    {"FixedTangentSlopeNotANumber",
     [](KhProject& p) {
         KhProject::MarkerPropertyFCurve<float> c;
         c.markerId = 4;
         KhProject::FCurveKey<float> key;
         key.frameId = 1;
         key.hasTangents = true;
         // With separate tangents each side has its own type and slope. Only the outgoing slope is
         // spoiled, and the message says TANGENTS.VALUE without naming the side.
         key.tangents.shared = false;
         key.tangents.inType = 3;
         key.tangents.outType = 2;
         key.tangents.outSlope = std::nanf("");
         c.keys.append(key);
         p.markerWeightCurves.append(c);
     },
     "The MARKER_WEIGHT_FCURVE.KEY.TANGENTS.VALUE value \"nan\" cannot be written: it is not a "
     "finite number."},
    {"ScalingVarValueInfinite",
     [](KhProject& p) {
         KhProject::ScalingVar v;
         v.description = "height";
         v.value = -INFINITY;
         p.scalingVars.append(v);
     },
     "The SCALING_VAR.VALUE value \"-inf\" cannot be written: it is not a finite number."},
    // Only the first of two values that would not read back is reported.
    {"FirstOfTwo",
     [](KhProject& p) {
         p.problemSpec = "a.psp\n";
         p.devices.append(device("", ""));
     },
     "The PROBLEM_SPEC value \"a.psp\n\" cannot be written: it holds a line break."},
};

// Uses the fixture for its clean message list, since the one expected message has to be the only
// one.
class RefusedValueTest : public ProjectFileTest,
                         public ::testing::WithParamInterface<RefusedCase> {};

// The values are checked before the first byte goes out: even the header is held back, so a
// refusal leaves no half-written project in the stream.
TEST_P(RefusedValueTest, IsReportedAndNothingIsWritten) {
    KhProject p;
    GetParam().set(p);
    std::ostringstream os;
    EXPECT_FALSE(p.write(os));
    EXPECT_EQ(os.str(), "");
    EXPECT_EQ(takeMessages(), std::vector<std::string>{GetParam().message});
    // Gives the same verdict without a stream, so a caller can ask before opening a file.
    EXPECT_FALSE(p.checkWritable());
}

INSTANTIATE_TEST_SUITE_P(Project, RefusedValueTest, ::testing::ValuesIn(refusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A value that reads back unchanged is still written, in the bytes it always had.
struct KeptCase {
    // The counterpart of RefusedCase: values close to the refused ones that must still be written.
    // The expected bytes are fixed to stop the checks from growing too strict.
    const char* name;
    void (*set)(KhProject&);
    const char* entries; // what follows the header
};

// The difference from refusedCases is often one character or one level. A vertical tab is fine
// inside an address but not at its end, and "b " keeps its blank inside a FOO block although a
// top-level value ending in a tab is refused. A user value that ends in a backslash gets a blank
// written behind it. Notes with an unclosed brace get a line feed and an "*END*" line.
const KeptCase keptCases[] = {
    {"DeviceAddressWithInnerVerticalTab",
     [](KhProject& p) { p.devices.append(device("10.0.0.1\v2", "glove")); },
     "DEVICE {\n  ADDRESS: 10.0.0.1\v2\n  PROBLEM_TYPE: glove\n}\n"},
    {"PathWithBlanksInside", [](KhProject& p) { p.problemSpec = "/p/my walk.psp"; },
     "PROBLEM_SPEC:                      /p/my walk.psp\n"},
    // The top level is read by the project's own line scanner, which keeps a carriage return
    // inside the line and joins no lines after a backslash.
    {"TopLevelValueWithCarriageReturnInside", [](KhProject& p) { p.acquisitionHost = "a\rb"; },
     "ACQUISITION_HOST:                  a\rb\n"},
    {"UserValueEndingInBackslash", [](KhProject& p) { p.userValues.setValue("FOO", "x\\"); },
     "FOO: x\\ \n"},
    {"QuotedNameWithQuotesBackslashesAndComment",
     [](KhProject& p) {
         KhProject::FrameRange r;
         r.start = 1;
         r.end = 2;
         r.name = "say \"hi\" \\ # {";
         p.frameRanges.append(r);
     },
     "FRAME_RANGE {\n  START: 1\n  END: 2\n  NAME: \"say \\\"hi\\\" \\\\ # {\"\n}\n"},
    {"NotesWithIndentCommentsAndBalancedBraces",
     [](KhProject& p) { p.notes = "  indented\n# kept\nloop {\n  }\r\n"; },
     "NOTES {\n  indented\n# kept\nloop {\n  }\r\n}\n"},
    {"NestedUserValues",
     [](KhProject& p) {
         // The dot makes a child: both calls add to the same FOO, so one block with two lines is
         // written.
         p.userValues.setValue("FOO.BAR", "a");
         p.userValues.setValue("FOO.BAZ", "b ");
     },
     "FOO {\n  BAR: a\n  BAZ: b \n}\n"},
    {"NotesLeftOpen", [](KhProject& p) { p.notes = "deep {"; }, "NOTES {\ndeep {\n*END*\n"},
};

class KeptValueTest : public ProjectFileTest, public ::testing::WithParamInterface<KeptCase> {};

// Bytes are compared and not the projects, because memory may differ harmlessly: the notes "deep
// {" are written with a line feed at the end and are read back with it.
TEST_P(KeptValueTest, IsWrittenAndReadsBackToTheSameBytes) {
    KhProject p;
    GetParam().set(p);
    std::ostringstream os;
    EXPECT_TRUE(p.write(os)) << takeJoinedMessages();
    EXPECT_EQ(os.str(), header + GetParam().entries);
    KhProject again;
    ASSERT_TRUE(read(again, os.str())) << takeJoinedMessages();
    EXPECT_EQ(written(again), os.str());
    // Covers both writes and the read between them, so a value that is kept but draws a warning
    // fails as well.
    EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << takeJoinedMessages();
}

INSTANTIATE_TEST_SUITE_P(Project, KeptValueTest, ::testing::ValuesIn(keptCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProjectFileTest, AnAddressReadWithAVerticalTabIsRefusedWhenWritten) {
    // The address token ends at a blank, so it keeps the vertical tab before it, which a
    // written "ADDRESS:" line would lose.
    KhProject p;
    // The first PROBLEM_TYPE stands on the address line and counts as extra text behind the
    // address. The second one, on its own line, gives the device its type.
    ASSERT_TRUE(read(p, header + "DEVICE {\n  ADDRESS: 10.0.0.1\v  PROBLEM_TYPE: glove\n  "
                                 "PROBLEM_TYPE: glove\n}\n"))
        << takeJoinedMessages();
    // The extra text on the address line leaves a message although the read succeeds, so the list
    // is emptied before the write is tried.
    KtDefaultMessageList.clear();
    ASSERT_EQ(p.devices.count(), 1);
    EXPECT_EQ(testsupport::str(p.devices[0].address), "10.0.0.1\v");
    std::ostringstream os;
    EXPECT_FALSE(p.write(os));
    EXPECT_EQ(os.str(), "");
    EXPECT_EQ(newestText(), "The DEVICE.ADDRESS value \"10.0.0.1\v\" cannot be written: it "
                            "begins or ends with white space.");
}

// Covers all three ways of saving to an existing file. Each must fail before the old content is
// touched, as the unchanged bytes and the single name in the folder show.
TEST_F(ProjectFileTest, ARefusedSaveKeepsTheOldFile) {
    testsupport::ScratchDir dir;
    std::string path = dir.file("take.prj");
    const std::string old = header + "FLOOR_Y:                           2\n";
    testsupport::writeFile(path, old);
    KhProject p;
    p.setFileName(path.c_str());
    p.devices.append(device("10.0.0.1\v", "glove"));
    EXPECT_FALSE(p.saveAs(path.c_str()));
    EXPECT_EQ(testsupport::readFile(path), old);
    EXPECT_EQ(testsupport::listNames(dir.path()).size(), 1u); // no temporary file left
    std::vector<std::string> messages = takeMessages();
    // front() and back() on an empty vector are undefined, so the test has to stop here when
    // nothing was reported.
    ASSERT_FALSE(messages.empty());
    // Newest first: the front holds the failure of the save with its path, and the back holds the
    // refused value that caused it.
    EXPECT_EQ(messages.front(), "Unable to write " + path + ".");
    EXPECT_EQ(messages.back(), "The DEVICE.ADDRESS value \"10.0.0.1\v\" cannot be written: it "
                               "begins or ends with white space.");
    // The path is that of the project file itself, so saving a temporary copy over it must be just
    // as careful as a normal save.
    EXPECT_FALSE(p.saveTemporary(path.c_str()));
    EXPECT_EQ(testsupport::readFile(path), old);
    KtDefaultMessageList.clear();
    EXPECT_FALSE(p.save());
    EXPECT_EQ(testsupport::readFile(path), old);
    // The note has to outlast all three failures, because the project in memory still differs from
    // the file.
    EXPECT_FALSE(p.changes.isNull());
}

} // namespace
