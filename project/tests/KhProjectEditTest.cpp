// The project record: its entry table and labels, defaults, change notes of the setters and
// resets, clearing and emptiness, equality, curve setters, user values and the removal of a
// project's files.
#include "project/KhProject.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ProcessTestSupport.h"

namespace {

using testsupport::str;

// With 60 rows, types from 0 to 59 and no type twice, each type must have exactly one row.
TEST(KhProjectModelTest, EntryTableNamesAndLabels) {
    const KtDArray<EntryTypeLookupRec_t>& rows = KhProject::entryTypes();
    ASSERT_EQ(rows.count(), 60);
    std::vector<bool> seen(60, false);
    for (int i = 0; i < rows.count(); ++i) {
        ASSERT_GE(rows[i].type, 0);
        ASSERT_LT(rows[i].type, 60);
        EXPECT_FALSE(seen[rows[i].type]) << rows[i].name;
        seen[rows[i].type] = true;
    }
    EXPECT_STREQ(rows[53].name, "GUIDE_WEIGHT_SCALE");
    EXPECT_STREQ(rows[59].name, "GUIDE_WEIGHT_FCURVE");
    struct Row {
        int type;
        const char* name;
    };
    for (Row r : {Row{8, "FRAMES_PER_SEC"}, Row{13, "GLOB_IDS"}, Row{15, "BODY_DEF"},
                  Row{26, "UNSCALED_BODY_DEF"}, Row{9, "FIRST_FRAME_TC"}})
        EXPECT_EQ(str(KhProject::entryName(r.type)), r.name);
    // Labels are padded with blanks to a width of 35: PROBLEM_SPEC and its colon take 13
    // characters and get 22 blanks, the longer name takes 33 and gets 2.
    EXPECT_EQ(str(KhProject::entryLabel(KhProject::PROBLEM_SPEC)),
              "PROBLEM_SPEC:" + std::string(22, ' '));
    EXPECT_EQ(str(KhProject::entryLabel(KhProject::IDENTIFIED_POINT_COLOR_OVERRIDES)),
              "IDENTIFIED_POINT_COLOR_OVERRIDES:  ");
    ::testing::internal::CaptureStderr();
    // A type outside the table gives a null name and a message on standard error without a line
    // end, so the two texts run together.
    EXPECT_TRUE(KhProject::entryName(60).isNull());
    EXPECT_TRUE(KhProject::entryName(-1).isNull());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "No name found for entry type 60.No name found for entry type -1.");
    // The lookup accepts lower case and a second spelling for the frame rate entry.
    ASSERT_NE(KhProject::lookupEntry("fields_per_sec"), nullptr);
    EXPECT_EQ(KhProject::lookupEntry("fields_per_sec")->type, KhProject::FRAMES_PER_SEC);
}

TEST(KhProjectModelTest, DefaultsAndNaNInequality) {
    KhProject p;
    // Here -1 marks a number that has not been set, where the marker radius uses an empty
    // optional.
    EXPECT_EQ(p.numCameras, -1);
    EXPECT_EQ(p.framesPerSec, -1);
    EXPECT_EQ(p.maxPointError, 0.4f);
    EXPECT_EQ(p.imageDisplayGamma, 2.0f);
    EXPECT_EQ(p.minVisibility, 2);
    EXPECT_EQ(p.minKeepVisibility, 1);
    EXPECT_FALSE(p.markerRadius.has_value());
    const KhProject::BackgroundSettings& s = p.backgroundMovie.settings;
    EXPECT_EQ(s.timeScaling[0], 60.0f);
    EXPECT_EQ(s.timeScaling[1], 30.0f);
    EXPECT_TRUE(s.enabled && s.isFilmPlate && !s.cycle && s.rotation == 0);
    EXPECT_TRUE(p.backgroundMovie.movie.isNull());
    EXPECT_TRUE(p == p);
    // Comparison goes by value, and NaN differs from itself. A shortcut in operator== for the same
    // object would change this result.
    p.floorY = std::nanf("");
    EXPECT_FALSE(p == p);
}

TEST(KhProjectEditTest, NoteChangeKeepsEachTextOnce) {
    KhProject p;
    p.noteChange("Floor Y");
    p.noteChange("Floor Y");
    EXPECT_EQ(str(p.changes), "Floor Y");
    p.noteChange("Notes");
    EXPECT_EQ(str(p.changes), "Floor Y, Notes");
    // A note is looked for anywhere in the text gathered so far. The second one is a part of the
    // first, so it is not added.
    KhProject q;
    q.noteChange("Unscaled Body Definition File");
    q.noteChange("Body Definition File");
    EXPECT_EQ(str(q.changes), "Unscaled Body Definition File");
}

TEST(KhProjectEditTest, SettersNoteTheirChangesAsWritten) {
    struct Row {
        const char* name;
        void (*edit)(KhProject&);
        const char* note; // null: no note
    };
    // A new project has floor 0, so setting 0 leaves no note, while a radius of 0 differs from an
    // unset one and does. setDevices notes even an equal list; addDevice and addPose leave no
    // note.
    const Row rows[] = {
        {"raw data", [](KhProject& p) { p.setRawData("a.raw"); }, "Raw Data File"},
        {"glob ids", [](KhProject& p) { p.setGlobIds("a.gid"); }, "Glob Id File"},
        {"images", [](KhProject& p) { p.setImagesDir("i"); }, "Images Directory"},
        {"floor same", [](KhProject& p) { p.setFloorY(0); }, nullptr},
        {"floor", [](KhProject& p) { p.setFloorY(1); }, "Floor Y"},
        {"radius", [](KhProject& p) { p.setMarkerRadius(0); }, "Marker Radius"},
        {"impulse unset", [](KhProject& p) { p.setImpulse(std::optional<float>()); }, nullptr},
        {"devices same", [](KhProject& p) { p.setDevices(KtDArray<KhProject::Device>()); },
         "Devices"},
        {"add device", [](KhProject& p) { p.addDevice(KhProject::Device()); }, nullptr},
        {"add pose", [](KhProject& p) { p.addPose(KhProject::PoseFrame()); }, nullptr},
        {"movie same", [](KhProject& p) { p.setBackgroundMovie(KhProject::BackgroundMovie()); },
         nullptr},
        {"lower limit curves",
         [](KhProject& p) {
             KhProject::SysVarCurveList list;
             list.append(KhProject::SysVarPropertyFCurve());
             p.setLowerLimitCurves(list);
         },
         "System variable lower limit fcurves"},
        {"curves same", [](KhProject& p) { p.setGuideWeightCurves(KhProject::SysVarCurveList()); },
         nullptr},
        {"unset fps default", [](KhProject& p) { p.unsetEntry(KhProject::FRAMES_PER_SEC); },
         nullptr},
        {"unset fps",
         [](KhProject& p) {
             // Direct assignment leaves no note, so the expected text can come only from
             // unsetEntry, which stays silent when the value is already the default.
             p.framesPerSec = 25;
             p.unsetEntry(KhProject::FRAMES_PER_SEC);
         },
         "Frames Per Second"},
        {"unset problem type",
         [](KhProject& p) {
             p.problemType = "t";
             p.problemDef = "d";
             p.unsetEntry(KhProject::PROBLEM_TYPE);
         },
         "Problem Type"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KhProject p;
        row.edit(p);
        if (row.note)
            EXPECT_EQ(str(p.changes), row.note);
        else
            EXPECT_TRUE(p.changes.isNull()) << str(p.changes);
    }
    KhProject p;
    p.rawData = "a.raw";
    // The .gz ending is cut from the stored name. The note is made even though the stored text
    // stays a.raw.
    p.setRawData("a.raw.gz");
    EXPECT_EQ(str(p.rawData), "a.raw");
    EXPECT_EQ(str(p.changes), "Raw Data File");
}

TEST(KhProjectEditTest, CurveEqualityComparesOnlyFixedSlopes) {
    KhProject::SysVarPropertyFCurve curve;
    curve.description = "knee";
    KhProject::FCurveKey<float> key;
    key.frameId = 1;
    key.value = 2;
    key.hasTangents = true;
    key.tangents.inType = key.tangents.outType = 3;
    curve.keys.append(key);
    KhProject::SysVarCurveList list;
    list.append(curve);
    KhProject p;
    p.setGuideValueCurves(list);
    p.changes = KtStr();
    list[0].keys[0].tangents.inSlope = 7; // a flat side's slope is not compared
    p.setGuideValueCurves(list);
    EXPECT_TRUE(p.changes.isNull());
    list[0].keys[0].tangents.inType = 2; // a fixed one is
    p.setGuideValueCurves(list);
    EXPECT_EQ(str(p.changes), "System variable guide value fcurves");
}

TEST(KhProjectEditTest, ClearKeepsTheMembersOutsideTheCore) {
    KhProject p;
    p.scansDir = "s";
    p.addDevice(KhProject::Device());
    p.imuMaps.append(KhProject::IMUMap());
    p.rawData = "r";
    p.numCameras = 4;
    p.fileName = "/x.prj";
    EXPECT_FALSE(p.isEmpty());
    p.clear();
    // isEmpty does not look at the members that clear keeps, so it is true although the scans
    // directory and the device are still there.
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(str(p.scansDir), "s");
    EXPECT_EQ(p.devices.count(), 1);
    // Change notes and user values are not part of equality, so a project that differs in these
    // alone compares equal.
    KhProject q = p;
    q.noteChange("x");
    q.setUserValue("K", "v");
    EXPECT_TRUE(q == p);
}

TEST(KhProjectUserValueTest, TypedValuesAndTheirMap) {
    KhProject p;
    float rate = -1;
    // A missing value reads as empty text, and as a rate it fails instead of giving a number.
    EXPECT_EQ(str(p.userValue("FRAME_RATE")), "");
    EXPECT_FALSE(p.frameRate(&rate));
    p.setFrameRate("29.97");
    EXPECT_TRUE(p.frameRate(&rate));
    EXPECT_FLOAT_EQ(rate, 29.97f);
    // The whole text must be a number: 30fps is refused and not read as 30. addRateValues passes
    // it on all the same, as text, hence two entries.
    p.setTimecodeRate("30fps");
    EXPECT_FALSE(p.timecodeRate(&rate));
    std::map<KtStr, KtStr> rates;
    p.addRateValues(rates);
    EXPECT_EQ(rates.size(), 2u);
    p.setFrameRate("");
    EXPECT_EQ(str(p.userValue("FRAME_RATE")), "");
    // The values are merged into those already set, so the timecode rate from above stays.
    p.setUserValues({{"A", "1"}, {"B", "2"}});
    std::map<KtStr, KtStr> map = p.userValueMap();
    EXPECT_EQ(str(map["A"]), "1");
    EXPECT_EQ(str(map["TIMECODE_RATE"]), "30fps");
}

TEST(KhProjectUserValueTest, CameraImages) {
    KhProject::AdditionalCamera c;
    EXPECT_TRUE(c.isImageUnset());
    c.image = "/i/still.png";
    EXPECT_FALSE(c.isImageUnset());
    EXPECT_EQ(str(c.imagePath()), "/i/still.png");
    // From here the path is joined from folder and template; image still holds the old name but is
    // no longer used.
    c.single = false;
    c.dir = "/i";
    c.nameTemplate = "f.%04d.png";
    EXPECT_FALSE(c.isImageUnset());
    EXPECT_EQ(str(c.imagePath()), "/i/f.%04d.png");
    c.resetImages();
    EXPECT_TRUE(c.isImageUnset());
    EXPECT_EQ(c.step, 0);
}

// A project folder: dir/take.prj with its capture folder dir/take.
struct RemoveTest : ::testing::Test {
    testsupport::ScratchDir dir;
    // Declared after dir because its initialiser uses it; members are built in this order.
    std::string capture = dir.file("take");
    KhProject p;

    void SetUp() override {
        // The list is shared by the whole program, so messages of an earlier test could otherwise
        // show up in takeMessages.
        KtDefaultMessageList.clear();
        mkdir(capture.c_str(), 0755);
        testsupport::writeFile(dir.file("take.prj"), "Kyn Project File\nv3.00\n");
        p.fileName = dir.file("take.prj").c_str();
    }
};

TEST_F(RemoveTest, DeletesDataInsideTheCaptureFolderAndKeepsLinkTargets) {
    testsupport::writeFile(capture + "/take.raw.gz", "r");
    testsupport::writeFile(capture + "/take.gid", "g");
    testsupport::writeFile(capture + "/take.kmo", "m");
    mkdir((capture + "/images").c_str(), 0755);
    testsupport::writeFile(dir.file("outside.txt"), "keep");
    // Removal must delete the link itself; following it would destroy a file outside the capture
    // folder.
    symlink(dir.file("outside.txt").c_str(), (capture + "/images/link").c_str());
    // Only take.raw.gz exists on disk, so removal has to find the compressed file from the plain
    // name.
    p.rawData = (capture + "/take.raw").c_str();
    p.globIds = (capture + "/take.gid").c_str();
    p.motion = (capture + "/take.kmo").c_str();
    p.imagesDirectory = (capture + "/images").c_str();
    KtStr error;
    KtDArray<KtStr> removed;
    ASSERT_TRUE(p.remove(error, &removed)) << str(error);
    EXPECT_EQ(removed.count(), 5);
    EXPECT_TRUE(testsupport::listNames(capture).empty());
    EXPECT_FALSE(testsupport::exists(dir.file("take.prj")));
    EXPECT_EQ(testsupport::readFile(dir.file("outside.txt")), "keep");
    EXPECT_TRUE(p.isEmpty());
}

TEST_F(RemoveTest, RefusesPathsOutsideTheCaptureFolder) {
    struct Row {
        const char* name;
        std::string path;
        KtStr KhProject::*member;
    };
    testsupport::writeFile(dir.file("other.gid"), "g");
    // The last two folders contain the project file itself, so deleting them would take it along
    // with everything beside it.
    const Row rows[] = {
        {"glob ids beside the project", dir.file("other.gid"), &KhProject::globIds},
        {"images folder holding the project", dir.path(), &KhProject::imagesDirectory},
        {"root", "/", &KhProject::imagesDirectory}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KhProject q;
        q.fileName = p.fileName;
        q.*row.member = row.path.c_str();
        KtStr error;
        EXPECT_FALSE(q.remove(error));
        // rfind from position 0 compares the start only, so the wording after the path is left
        // open.
        EXPECT_EQ(str(error).rfind("Refused to remove " + row.path, 0), 0u) << str(error);
    }
    EXPECT_TRUE(testsupport::exists(dir.file("other.gid")));
    // Paths are judged before the project file is deleted, so a refusal leaves it in place.
    EXPECT_TRUE(testsupport::exists(dir.file("take.prj")));
}

TEST_F(RemoveTest, FileTimeAndChangesOnDisk) {
    EXPECT_FALSE(p.recordFileTime(dir.file("none.prj").c_str()));
    EXPECT_EQ(takeMessages(),
              std::vector<std::string>{"Unable to stat file '" + dir.file("none.prj") + "'."});
    ASSERT_TRUE(p.recordFileTime(p.fileName.chars()));
    EXPECT_FALSE(p.fileChangedOnDisk());
    // Ten seconds are added by hand, so the test need not wait for the clock; the second element
    // is the modification time.
    struct timespec times[2] = {{p.fileTime + 10, 0}, {p.fileTime + 10, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.fileName.chars(), times, 0), 0);
    EXPECT_TRUE(p.fileChangedOnDisk());
}

// Data goes first and the project file last, so a failure there cannot bring the data back: the
// call returns false, yet the member is already cleared.
TEST_F(RemoveTest, MissingProjectFileFailsAfterTheDataWent) {
    testsupport::writeFile(capture + "/take.raw", "r");
    p.rawData = (capture + "/take.raw").c_str();
    unlink(dir.file("take.prj").c_str());
    KtStr error;
    EXPECT_FALSE(p.remove(error));
    EXPECT_EQ(str(error), "Unable to remove " + dir.file("take.prj") + ".");
    EXPECT_TRUE(p.rawData.isNull());
    EXPECT_FALSE(testsupport::exists(capture + "/take.raw"));
}

} // namespace
