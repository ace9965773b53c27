// Glob-id records: the two ids-line forms, whole-file and single-frame reading with their
// messages, sorted and unique insertion, the array operations, glob tables and saving.
#include "capture/KhGIDFrameCam.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

KhGIDFrameCam record(int frame, int camera, std::vector<int> ids) {
    KhGIDFrameCam r(frame, camera);
    KtList<int> list;
    for (int id : ids)
        list.append(id);
    r.setGlobIds(list);
    return r;
}

std::vector<int> idsOf(const KhGIDFrameCam& r) {
    std::vector<int> out;
    for (int i = 0; i < r.globIds.count(); ++i)
        out.push_back(r.globIds[i]);
    return out;
}

std::vector<std::pair<int, int>> keys(const KhGIDRecords& records) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < records.count(); ++i)
        out.emplace_back(records[i] ? records[i]->frame : -1, records[i] ? records[i]->camera : -1);
    return out;
}

// An owning record array for the tests.
struct Records {
    KhGIDRecords a;
    ~Records() { KhGIDFrameCam::clearAll(a); }
    void add(const KhGIDFrameCam& r) { KhGIDFrameCam::addCopy(a, r); }
};

std::string writtenText(const KhGIDRecords& records) {
    std::ostringstream os;
    EXPECT_TRUE(KhGIDFrameCam::writeAll(os, records));
    return os.str();
}

void readAllText(const std::string& text, KhGIDRecords& records) {
    std::istringstream is(text);
    KhGIDFrameCam::readAll(is, records);
}

TEST(KhGIDFrameCam, RecordLinesInBothForms) {
    struct Case {
        const char* name;
        KhGIDFrameCam record;
        const char* text;
    };
    std::vector<int> wide(10000, 7);
    const Case cases[] = {
        {"three-character form", record(1, 2, {1, 54, 128}), "    1   2\n  1 54128\n"},
        {"free form", record(12, 3, {5, 1000}), "   12   3\n!5 1000\n"},
        {"wide numbers", record(12345, 16, {0, 3}), "  12345  16\n  0  3\n"},
        {"no ids", KhGIDFrameCam(4, 1), "    4   1\n\n"},
        {"longer than the reader takes", record(1, 1, wide), nullptr},
    };
    for (const Case& c : cases) {
        std::ostringstream os;
        EXPECT_TRUE(c.record.writeText(os)) << c.name;
        if (c.text)
            EXPECT_EQ(c.text, os.str()) << c.name;
        else
            EXPECT_EQ('!', os.str()[10]) << c.name;
        Records back;
        readAllText(os.str(), back.a);
        EXPECT_EQ("", takeJoinedMessages()) << c.name;
        ASSERT_EQ(1, back.a.count()) << c.name;
        EXPECT_EQ(c.record.frame, back.a[0]->frame);
        EXPECT_EQ(c.record.camera, back.a[0]->camera);
        EXPECT_EQ(idsOf(c.record), idsOf(*back.a[0])) << c.name;
    }
    std::ostringstream os;
    EXPECT_FALSE(record(3, 1, {4, -1}).writeText(os));
    EXPECT_EQ("Frame 3, Camera 1:  The glob id -1 cannot be saved.", takeJoinedMessages());
}

TEST(KhGIDFrameCam, ThreeCharacterFields) {
    struct Case {
        const char* line;
        std::vector<int> ids;
        const char* messages;
    };
    const Case cases[] = {
        {"007 12  7", {7, 12, 7}, ""},
        {"  1 54128   ", {1, 54, 128}, ""},
        {"      ", {}, ""},
        {"1 2", {0}, "Invalid glob id."},
        {"  1 x3", {1, 0}, "Invalid glob id."},
    };
    for (const Case& c : cases) {
        std::istringstream is(std::string(" 1\n") + c.line + "\n");
        KhGIDFrameCam r(5, 0);
        r.flag = true;
        r.readText(is);
        EXPECT_EQ(c.messages, takeJoinedMessages()) << c.line;
        EXPECT_EQ(c.ids, idsOf(r)) << c.line;
        EXPECT_FALSE(r.flag);
    }
}

// A broken file reads not at all: these messages, newest first, and an empty array.
TEST(KhGIDFrameCam, ReadAllErrors) {
    const std::string three =
        "This line must contain sets of three characters that indicate glob ids.  For example "
        "'  1 54128' means glob 1,54, and 128.  The number of characters in this line is not "
        "divisible by three, which indicates that possibly a glob id greater than 999 has been "
        "saved in the glob id data file which is invalid.";
    struct Case {
        const char* name;
        std::string text;
        std::string messages;
    };
    const Case cases[] = {
        {"eight characters", "  1   1\n  1  2 3\n",
         "Unable to read frame. | Frame 1, Camera 1: Invalid data file formatting. | " + three},
        {"duplicate", "  4   2\n  1\n  4   2\n  2\n",
         "Unable to read frame. | Frame 4, camera 2 is duplicated."},
        {"camera 0", "  9   0\n  1\n", "Unable to read frame. | Frame 9:  Invalid camera ID."},
        {"camera too large", "  9 70000\n  1\n",
         "Unable to read frame. | Frame 9:  Invalid camera ID."},
        {"no camera", "  9 x\n", "Unable to read frame. | Frame 9:  Error reading camera ID."},
        {"no ids line", "  9   1",
         "Unable to read frame. | Frame 9, Camera 1:  Error reading glob ids."},
        {"line too long", "  9   1\n" + std::string(30000, ' ') + "\n",
         "Unable to read frame. | Frame 9, Camera 1:  Error reading glob ids."},
        {"bad free id", "  9   1\n!4 x\n",
         "Unable to read frame. | Frame 9, Camera 1:  Error reading glob ids."},
        {"bad field", "  2   1\n  1\n  3   1\n1 2\n", "Unable to read frame. | Invalid glob id."},
    };
    for (const Case& c : cases) {
        Records r;
        r.add(record(1, 1, {1}));
        readAllText(c.text, r.a);
        EXPECT_EQ(c.messages, takeJoinedMessages()) << c.name;
        EXPECT_EQ(0, r.a.count()) << c.name;
    }
}

TEST(KhGIDFrameCam, ReadAllSortsAndFreeFormKeepsTheNextRecord) {
    Records r;
    readAllText("  2   1\n  1\n  1   2\n!3 1000 \n  1   1\n  5\n", r.a);
    EXPECT_EQ("", takeJoinedMessages());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {2, 1}}), keys(r.a));
    EXPECT_EQ((std::vector<int>{3, 1000}), idsOf(*r.a[1]));
    EXPECT_EQ("    1   1\n  5\n    1   2\n!3 1000\n    2   1\n  1\n", writtenText(r.a));
    // A record whose ids are all 0 is not written.
    KhGIDFrameCam::create(r.a, 3, 1, 4);
    EXPECT_EQ(4, r.a.count());
    EXPECT_EQ("    1   1\n  5\n    1   2\n!3 1000\n    2   1\n  1\n", writtenText(r.a));
}

TEST(KhGIDFrameCam, LargeFilesCrossReadBuffers) {
    Records r;
    for (int f = 1; f <= 4000; ++f)
        for (int c = 1; c <= 4; ++c) {
            std::vector<int> ids;
            for (int g = 0; g < 60 + (f + c) % 40; ++g)
                ids.push_back((f * 31 + g * 17 + c) % (f % 50 == 0 ? 4000 : 900));
            r.add(record(f, c, ids));
        }
    const std::string text = writtenText(r.a);
    ASSERT_GT(text.size(), size_t(3) << 20);
    Records back;
    readAllText(text, back.a);
    EXPECT_EQ("", takeJoinedMessages());
    EXPECT_TRUE(KhGIDFrameCam::equal(r.a, back.a));
}

TEST(KhGIDFrameCam, CancelingStopsTheReadAtFiftyRecords) {
    Records r;
    for (int f = 1; f <= 60; ++f)
        r.add(record(f, 1, {1}));
    int asked = 0;
    KtCancelHook = [](void* count) { return ++*static_cast<int*>(count) > 0; };
    KtCancelHookData = &asked;
    Records back;
    readAllText(writtenText(r.a), back.a);
    KtCancelHook = nullptr;
    KtCancelHookData = nullptr;
    EXPECT_EQ(1, asked);
    EXPECT_EQ("Canceled.", takeJoinedMessages());
    EXPECT_EQ(0, back.a.count());
}

TEST(KhGIDFrameCam, ReadFrameByCamera) {
    const std::string file = "  1   1\n  1\n  2   3\n  4  5\n  2   1\n!9\n  3   1\n  8\n";
    Records r;
    std::istringstream is(file);
    KhGIDFrameCam::readFrame(is, 2, r.a);
    EXPECT_EQ("", takeJoinedMessages());
    ASSERT_EQ(3, r.a.count());
    EXPECT_EQ((std::vector<int>{9}), idsOf(*r.a[0]));
    EXPECT_EQ(nullptr, r.a[1]);
    EXPECT_EQ((std::vector<int>{4, 5}), idsOf(*r.a[2]));

    struct Case {
        const char* name;
        std::string text;
        int stored;
        const char* messages;
    };
    const Case cases[] = {
        {"duplicate camera", "  2   1\n  1\n  2   1\n  2\n", 1,
         "Duplicate data for camera 1, frame 2."},
        {"camera 0", "  2   1\n  1\n  2   0\n  2\n", 1,
         "Invalid camera id (0) | Frame 2:  Invalid camera ID."},
        {"broken ids", "  2   1\n  1\n  2   2\n", 1,
         "Unable to read frame. | Frame 2, Camera 2:  Error reading glob ids."},
        {"missing frame", "  1   1\n  1\n  3   1\n  1\n", 0, ""},
        {"long skipped record", "  1   1\n!" + std::string(20000, '1') + "\n  2   1\n  1\n", 1, ""},
    };
    for (const Case& c : cases) {
        Records got;
        std::istringstream in(c.text);
        KhGIDFrameCam::readFrame(in, 2, got.a);
        EXPECT_EQ(c.messages, takeJoinedMessages()) << c.name;
        int stored = 0;
        for (int i = 0; i < got.a.count(); ++i)
            stored += got.a[i] != nullptr;
        EXPECT_EQ(c.stored, stored) << c.name;
    }
}

TEST(KhGIDFrameCam, FileStatisticsCountsFramesAndCameras) {
    std::istringstream is("  1   1\n  1\n  1   4\n!2\n  2   1\n\n  2   2\n  1\n  2   3\n  1\n"
                          "  5   2\n  7\n");
    int frames = -1, cameras = -1;
    KhGIDFrameCam::fileStatistics(is, frames, cameras);
    EXPECT_EQ(3, frames);
    EXPECT_EQ(4, cameras);
    std::istringstream zero("  0   1\n  1\n");
    KhGIDFrameCam::fileStatistics(zero, frames, cameras);
    EXPECT_EQ(0, frames);
    EXPECT_EQ(1, cameras);
}

TEST(KhGIDFrameCam, InsertionKeepsKeyOrder) {
    Records r;
    KhGIDFrameCam::create(r.a, 2, 1, 0);
    KhGIDFrameCam::create(r.a, 1, 2, 0);
    KhGIDFrameCam::create(r.a, 1, 1, 0);
    KhGIDFrameCam* second = KhGIDFrameCam::create(r.a, 1, 2, 1);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {1, 2}, {2, 1}}), keys(r.a));
    EXPECT_EQ(second, r.a[2]);
    KhGIDFrameCam* dup = new KhGIDFrameCam(1, 1);
    EXPECT_FALSE(KhGIDFrameCam::insertUnique(r.a, dup));
    EXPECT_EQ("Frame 1, camera 1 is duplicated.", takeJoinedMessages());
    delete dup;
    EXPECT_TRUE(KhGIDFrameCam::insertUnique(r.a, new KhGIDFrameCam(1, 3)));
    EXPECT_TRUE(KhGIDFrameCam::insertUnique(r.a, new KhGIDFrameCam(3, 1)));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {1, 2}, {1, 3}, {2, 1}, {3, 1}}),
              keys(r.a));

    Records other;
    other.add(record(0, 5, {1}));
    other.add(record(2, 2, {2}));
    KhGIDFrameCam::moveAll(r.a, other.a);
    EXPECT_EQ(0, other.a.count());
    EXPECT_EQ(8, r.a.count());
    EXPECT_EQ(0, r.a[0]->frame);
    EXPECT_EQ(2, r.a[6]->camera);
    KhGIDFrameCam::moveAll(r.a, r.a);
    EXPECT_EQ(8, r.a.count());
}

TEST(KhGIDFrameCam, ArrayQueries) {
    Records r;
    r.add(record(1, 1, {0, 0}));
    r.add(record(1, 3, {4, 0, 12}));
    r.add(record(2, 2, {-3, 7}));
    KhGIDFrameCam::find(r.a, 1, 3)->flag = true;
    EXPECT_EQ(r.a[1], KhGIDFrameCam::find(r.a, 1, 3));
    EXPECT_EQ(nullptr, KhGIDFrameCam::find(r.a, 2, 1));
    EXPECT_TRUE(KhGIDFrameCam::hasFrame(r.a, 2));
    EXPECT_FALSE(KhGIDFrameCam::hasFrame(r.a, 3));
    KtList<KhGIDFrameCam*> ofFrame;
    KhGIDFrameCam::recordsOfFrame(r.a, 1, ofFrame);
    EXPECT_EQ(2, ofFrame.count());
    EXPECT_TRUE(KhGIDFrameCam::anyFlagged(r.a));
    EXPECT_TRUE(KhGIDFrameCam::anyIdentified(r.a));
    EXPECT_EQ(r.a[1], KhGIDFrameCam::firstIdentified(r.a));
    EXPECT_EQ(12, KhGIDFrameCam::maxGlobIdOf(r.a));
    EXPECT_EQ(2, KhGIDFrameCam::maxFrame(r.a));
    EXPECT_EQ(3, KhGIDFrameCam::maxCamera(r.a));
    EXPECT_EQ(0, r.a[0]->maxGlobId());
    int at = -1;
    EXPECT_TRUE(r.a[1]->indexOfGlobId(12, &at));
    EXPECT_EQ(2, at);
    EXPECT_FALSE(r.a[1]->indexOfGlobId(5, &at));

    Records copy;
    KhGIDFrameCam::copyAll(copy.a, r.a);
    EXPECT_TRUE(KhGIDFrameCam::equal(copy.a, r.a));
    EXPECT_FALSE(KhGIDFrameCam::anyFlagged(copy.a));
    copy.a[2]->globIds[1] = 8;
    EXPECT_FALSE(KhGIDFrameCam::equal(copy.a, r.a));
    KhGIDFrameCam::clearFlags(r.a);
    EXPECT_FALSE(KhGIDFrameCam::anyFlagged(r.a));

    KhGIDFrameCam cut = record(1, 1, {70000, 32768});
    EXPECT_EQ((std::vector<int>{4464, -32768}), idsOf(cut));

    KhGIDRecords empty;
    EXPECT_EQ(0, KhGIDFrameCam::maxFrame(empty));
    EXPECT_EQ(nullptr, KhGIDFrameCam::firstIdentified(empty));
}

TEST(KhGIDFrameCam, GlobTablesListPositionsAndCamerasPerId) {
    Records r;
    r.add(record(1, 1, {2, 0, 1}));
    r.add(record(1, 2, {1, 9, 2, 2}));
    KtDArray<int> counts;
    counts.resize(3);
    counts[2] = 5;
    KtDArray<KtDArray<int>> positions, cameras;
    positions.resize(3);
    cameras.resize(3);
    positions[1].resize(1);
    KhGIDFrameCam::buildGlobTables(r.a, counts, positions, cameras);
    EXPECT_EQ(2, counts[0]);
    EXPECT_EQ(3, counts[1]);
    EXPECT_EQ(0, counts[2]);
    EXPECT_EQ(2, positions[0][0]);
    EXPECT_EQ(0, positions[0][1]);
    EXPECT_EQ(1, cameras[0][0]);
    EXPECT_EQ(2, cameras[0][1]);
    ASSERT_EQ(3, positions[1].count());
    EXPECT_EQ(3, positions[1][2]);
    EXPECT_EQ(2, cameras[1][2]);
}

TEST(KhGIDFrameCam, FilesSaveAndReadPlainAndCompressed) {
    ScratchDir dir;
    Records r;
    r.add(record(1, 1, {1, 54, 128}));
    r.add(record(1, 2, {5, 1000}));
    r.add(record(7, 1, {0}));
    r.add(record(8, 4, {3}));
    for (const char* name : {"ids.gid", "ids.gid.gz"}) {
        const std::string path = dir.file(name);
        ASSERT_TRUE(KhGIDFrameCam::save(path.c_str(), r.a)) << takeJoinedMessages();
        Records back;
        KhGIDFrameCam::readFile(path.c_str(), back.a);
        EXPECT_EQ("", takeJoinedMessages());
        EXPECT_EQ(3, back.a.count());
        EXPECT_EQ(writtenText(r.a), writtenText(back.a)) << name;
        Records frame;
        KhGIDFrameCam::readFrame(path.c_str(), 8, frame.a);
        EXPECT_EQ("", takeJoinedMessages()) << name;
        ASSERT_EQ(4, frame.a.count()) << name;
        EXPECT_EQ((std::vector<int>{3}), idsOf(*frame.a[3]));
        int frames = 0, cameras = 0;
        KhGIDFrameCam::fileStatistics(path.c_str(), frames, cameras);
        EXPECT_EQ(2, frames) << name;
        EXPECT_EQ(4, cameras) << name;
    }
    EXPECT_EQ(writtenText(r.a), readWhole(dir.file("ids.gid")));

    const std::string kept = dir.file("kept.gid");
    writeWhole(kept, "old");
    Records bad;
    bad.add(record(2, 1, {-2, 4}));
    EXPECT_FALSE(KhGIDFrameCam::save(kept.c_str(), bad.a));
    EXPECT_EQ("Unable to save \"" + kept + "\".", newestText());
    takeMessages();
    EXPECT_EQ("old", readWhole(kept));
    EXPECT_EQ((std::vector<std::string>{"ids.gid", "ids.gid.gz", "kept.gid"}),
              directoryEntries(dir.path()));

    writeWhole(kept, "  1   1\n  1 2\n");
    KhGIDFrameCam::readFile(kept.c_str(), bad.a);
    EXPECT_EQ("Unable to read \"" + kept + "\".", newestText());
    takeMessages();
    // The failed read keeps the records that were there.
    ASSERT_EQ(1, bad.a.count());
    EXPECT_EQ(2, bad.a[0]->frame);
    EXPECT_EQ((std::vector<int>{-2, 4}), idsOf(*bad.a[0]));
    KhGIDFrameCam::readFrame(dir.file("none.gid").c_str(), 1, bad.a);
    EXPECT_TRUE(newestIsError());
    takeMessages();
}

} // namespace
