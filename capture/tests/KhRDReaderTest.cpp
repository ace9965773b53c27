// The frame-by-frame raw data reader: sequential reading, the frame index over plain,
// compressed and in-memory files, missing frames, and readers whose file did not open.
#include "capture/KhRDReader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "RawDataTestUtil.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

using namespace capturetest;

namespace {

// Frames with the given numbers, three cameras; frame 2 has a timecode.
KhRawData sampleTake(std::initializer_list<int> numbers, int form) {
    // The numbers may leave gaps, which the tests on missing frames use. A timecode argument of -1
    // stands for none.
    KhRawData d;
    for (int n : numbers)
        d.addFrame(frame(n, 3, n == 2 ? 4321 * 158 : -1));
    // bytesOf passes no form to write, so the form set here decides which kind of file comes out.
    d.form = form;
    return d;
}

std::string bytesOf(const KhRawData& d) {
    std::ostringstream os;
    d.write(os);
    return os.str();
}

struct FormCase {
    const char* name;
    int form;
};
// Tests that loop over this table put the name into their failure output, since the same checks
// run once for text and once for binary.
const FormCase kForms[] = {{"text", KhRDTextForm}, {"binary", KhRDBinaryForm}};

// What a frame reads back as in the given form (the binary form keeps no pixel counts).
KhRDFrame expected(const KhRawData& d, int n) {
    // The take is written out and read back whole by KhRawData, so the frame reader is measured
    // against the whole-file reader. Frame n sits in slot n - 1. The number must belong to a frame
    // of the take, because the slot of a gap holds a null pointer, which the return line would
    // dereference.
    std::istringstream is(bytesOf(d));
    KhRawData back;
    back.read(is);
    return *back.frames[n - 1];
}

TEST(KhRDReader, ReadsFramesInOrder) {
    for (const FormCase& c : kForms) {
        KhRawData d = sampleTake({1, 2, 3, 4, 5}, c.form);
        // The stream has to outlive the reader, which goes on reading from it after construction.
        std::istringstream is(bytesOf(d));
        KhRDReader reader(is);
        // The constructor has already read the header, so form and counts are known before the
        // first frame is asked for.
        EXPECT_EQ(c.form == KhRDBinaryForm, reader.binary);
        EXPECT_EQ(5, reader.frameCount);
        EXPECT_EQ(3, reader.cameraCount);
        // The frame starts with another number, a single camera and a timecode. Since it is reused
        // for all five frames, anything readFrameBody failed to overwrite would show in the
        // comparison.
        KhRDFrame f = frame(9, 1, 77);
        for (int n = 1; n <= 5; ++n) {
            // Starts at 0, which is neither expected value, so the reader must store the -1 of a
            // frame without timecode itself.
            int tc = 0;
            EXPECT_EQ(n, reader.readNextFrameNumber(&tc)) << c.name;
            EXPECT_EQ(n == 2 ? 4321 * 158 : -1, tc) << c.name;
            // The number and the body are read by two calls that belong together: the header is
            // already consumed, and the body call has to put the number found there into f.
            reader.readFrameBody(f);
            EXPECT_EQ(n, f.number);
            EXPECT_EQ(n != 2, f.noTimecode) << c.name << " " << n;
            EXPECT_TRUE(f == expected(d, n)) << c.name << " " << n;
        }
        EXPECT_EQ(5, reader.framesRead);
        EXPECT_EQ("", takeJoinedMessages()) << c.name;
        // readNextFrame returns true on failure, the reverse of readFrame, which returns true when
        // the frame was found. Reading past the last frame is such a failure and leaves an error.
        EXPECT_TRUE(reader.readNextFrame(f));
        EXPECT_TRUE(newestIsError());
        takeMessages();
    }
}

TEST(KhRDReader, IndexJumpsToAnyFrame) {
    for (const FormCase& c : kForms) {
        // Frame 3 is left out. The index still has five slots, one for each number up to the
        // highest, and slot 2 holds 0. No real frame can have that position, because the header
        // comes first in the file.
        KhRawData d = sampleTake({1, 2, 4, 5}, c.form);
        std::istringstream is(bytesOf(d));
        KhRDReader reader(is);
        reader.buildIndex();
        EXPECT_EQ(5, reader.index.count());
        EXPECT_EQ(0, reader.index[2]);
        // Frames visited by the index pass do not count as read.
        EXPECT_EQ(0, reader.framesRead);
        KhRDFrame f;
        // The order makes the reader jump backward and forward, and fetch one frame twice in a
        // row.
        for (int n : {5, 1, 4, 2, 2}) {
            EXPECT_TRUE(reader.readFrame(n, f)) << c.name << " " << n;
            EXPECT_EQ(n, f.number);
            EXPECT_TRUE(f == expected(d, n)) << c.name << " " << n;
        }
        EXPECT_EQ("", takeJoinedMessages());
        // A gap inside the index gives false without a message, while a number outside 1 to 5
        // gives false and is reported. A caller that needs to tell the user about a gap must do so
        // itself.
        EXPECT_FALSE(reader.readFrame(3, f));
        EXPECT_EQ("", takeJoinedMessages());
        for (int n : {0, 6, -4}) {
            EXPECT_FALSE(reader.readFrame(n, f));
            EXPECT_EQ("Frame " + std::to_string(n) + " does not exist.", takeJoinedMessages());
        }
        // After the index, sequential reading starts again at the first frame.
        KhRawData other = sampleTake({1, 2}, c.form);
        // A second reader on a fresh stream is used, because the first has already jumped around
        // in its own.
        std::istringstream again(bytesOf(other));
        KhRDReader second(again);
        second.buildIndex();
        EXPECT_EQ(1, second.readNextFrameNumber());
    }
}

TEST(KhRDReader, FailedIndexPassLeavesTheIndex) {
    const std::string text = bytesOf(sampleTake({1, 2, 3}, KhRDTextForm));
    // rfind finds the header of the last frame together with its first glob count, "3", "1".
    // Keeping those 4 characters and nothing after them ends the file just where the pixel count
    // of the first glob should stand.
    std::istringstream is(text.substr(0, text.rfind("3\n1\n") + 4));
    KhRDReader reader(is);
    reader.buildIndex();
    EXPECT_EQ("Unable to read frame 3 | An error occurred reading the first camera. | Cannot "
              "read data for camera. | Unable to read data for glob. | Unable to read number of "
              "pixels.",
              takeJoinedMessages());
    // Frames 1 and 2 were intact, but a failed pass leaves no partial index behind.
    EXPECT_EQ(0, reader.index.count());
}

// The index pass checks each frame without keeping it; whatever a file holds, it must accept
// exactly the files that reading the frames one by one accepts, with the same messages, and
// its positions must lead to the frames that reading finds. The glob of frame 2, camera 1 is
// replaced by each case's text.
std::string handMadeTake(const std::string& glob) {
    // Two cameras and three frames. Frame 1 has one glob and then an empty camera. Frame 2 has a
    // timecode and two globs in camera 1, the second of them the replaced one, then one glob in
    // camera 2. Frame 3 is empty. The frames after the replaced text show whether the pass goes on
    // at the right place.
    return "2\n3\n1\n1\n4 10.5 20.25\n0\n2 00:00:01:05\n2\n1 1 1\n" + glob +
           "\n1\n7 -0.5 +3.25\n3\n0\n0\n";
}

// Reads every frame one after the other and gives the frames, the messages and whether an
// error ended the reading.
std::string readOneByOne(const std::string& bytes, std::vector<KhRDFrame>& frames,
                         bool* failed = nullptr) {
    std::istringstream is(bytes);
    KhRDReader reader(is);
    KhRDFrame f;
    // Stops at the promised number of frames or at the first failure. readNextFrame returning true
    // means failure, so the frame that failed is not added to the list.
    while (reader.framesRead < reader.frameCount && !reader.readNextFrame(f))
        frames.push_back(f);
    // Has to be asked before the messages are taken below, since taking them leaves no newest one
    // to look at.
    if (failed)
        *failed = newestIsError();
    return takeJoinedMessages();
}

TEST(KhRDReader, IndexPassAcceptsWhatReadingAccepts) {
    struct Case {
        const char* name;
        std::string bytes;
        bool reads;
    };
    // A complete take from which a row below cuts its text: ending 5 characters after the start of
    // "2 2.0" keeps the pixel count and x and drops y.
    const std::string cut = handMadeTake("2 2.0 3.0");
    // The last value says whether reading ends without an error. Ints are tried on both sides of
    // their limit: 2147483647 reads, 2147483648 does not. x is bounded by float, so 1e39 fails,
    // and so does a 1 with 39 zeros, while 37 digits pass. "1.5.3" reads as 1.5 and .3, because a
    // number ends at the second point; "15.x" leaves no number for y. A bad timecode only warns,
    // so its row still reads.
    const Case cases[] = {
        {"plain", handMadeTake("2 2.0 3.0"), true},
        {"one line per camera", handMadeTake("2 2.0\t3.0  \n\n"), true},
        {"largest int", handMadeTake("2147483647 2.0 3.0"), true},
        {"smallest int", handMadeTake("-2147483648 2.0 3.0"), true},
        {"int too large", handMadeTake("2147483648 2.0 3.0"), false},
        {"long int", handMadeTake("99999999999 2.0 3.0"), false},
        {"pixel count not a number", handMadeTake("x 2.0 3.0"), false},
        {"30 characters", handMadeTake("2 123456789012345678901234567.50 3"), true},
        {"long but in range", handMadeTake("2 1234567890123456789012345678901234567 3"), true},
        {"long beyond float", handMadeTake("2 1" + std::string(39, '0') + " 3"), false},
        {"tiny fraction", handMadeTake("2 0.00000000000000000000000000001 3"), true},
        {"exponent in range", handMadeTake("2 3.4e38 -1E-30"), true},
        {"x beyond float", handMadeTake("2 1e39 3.0"), false},
        {"y beyond double", handMadeTake("2 2.0 1e400"), false},
        {"y below double", handMadeTake("2 2.0 -1e-400"), false},
        {"bare point forms", handMadeTake("2 5. .5"), true},
        {"signs", handMadeTake("+2 +5 -.5"), true},
        {"sign alone", handMadeTake("2 - 3"), false},
        {"exponent without digits", handMadeTake("2 1e 3"), false},
        {"negative glob count", "2\n1\n1\n-1\n0\n", false},
        {"glob count not a number", "2\n1\n1\nn\n0\n", false},
        {"cut in a glob", cut.substr(0, cut.find("2 2.0") + 5), false},
        {"cut in the second camera", "2\n1\n1\n0\n", false},
        {"bad frame number", "2\n1\nx\n0\n0\n", false},
        {"bad timecode", "2\n1\n1 99:99\n0\n0\n", true},
        {"two points", handMadeTake("2 1.5.3"), true},
        {"point then letter", handMadeTake("2 15.x 3"), false},
        {"no line break at the end", "1\n1\n1\n1\n3 1.5 2.5", true},
        {"cut after a sign", "1\n1\n1\n1\n3 1.5 -", false},
    };
    for (const Case& c : cases) {
        std::vector<KhRDFrame> frames;
        bool failed = false;
        // The expected messages come from reading the same bytes frame by frame, not from the
        // table, so the two paths are held to each other.
        const std::string reading = readOneByOne(c.bytes, frames, &failed);
        std::istringstream is(c.bytes);
        KhRDReader reader(is);
        reader.buildIndex();
        EXPECT_EQ(reading, takeJoinedMessages()) << c.name;
        // Compared after the messages, so that a wrong verdict in the table is shown together with
        // what the reading said.
        EXPECT_EQ(c.reads, !failed) << c.name << ": " << reading;
        if (!c.reads) {
            EXPECT_EQ(0, reader.index.count()) << c.name;
            continue;
        }
        // The hand-made frames are numbered from 1 without gaps, so the number of frames read
        // equals the number of index slots. The loop below relies on this, hence the assertion
        // that ends the test.
        ASSERT_EQ(int(frames.size()), reader.index.count()) << c.name;
        KhRDFrame f;
        // From the last frame to the first, so each call has to use its index position and cannot
        // simply read on.
        for (int n = int(frames.size()); n >= 1; --n) {
            EXPECT_TRUE(reader.readFrame(n, f)) << c.name << " " << n;
            EXPECT_TRUE(f == frames[size_t(n) - 1]) << c.name << " " << n;
        }
        takeMessages(); // the warning of a bad timecode, again
    }
}

// Frames of a few megabytes, so that the pass reads its pieces across numbers and frames.
TEST(KhRDReader, IndexOfFramesLargerThanThePassesPieces) {
    KhRawData d;
    d.cameraCount = 2;
    for (int n = 1; n <= 3; ++n) {
        KhRDFrame f = frame(n, 2);
        for (KhRDCamera* camera : {f.cameras[0], f.cameras[1]}) {
            // From 40777 globs per camera in frame 1 to 42331 in frame 3. The differing counts
            // make a mix-up of frames visible.
            camera->globs.resize(40000 + 777 * n);
            // x is a multiple of an eighth and y a whole number. Both survive the four decimals of
            // the text form exactly, so the frames can be compared with the originals directly,
            // without going through expected.
            for (int g = 0; g < camera->globs.count(); ++g)
                camera->globs[g] = KhRDGlob{g % 97, float(g % 5000) * 0.125f, float(n) + g};
        }
        d.addFrame(f);
    }
    d.form = KhRDTextForm;
    const std::string bytes = bytesOf(d);
    // Guards the purpose of the test: if the text ever became smaller than 3 MiB, the frames might
    // no longer span several pieces.
    ASSERT_GT(bytes.size(), size_t(3) << 20);
    std::istringstream is(bytes);
    KhRDReader reader(is);
    reader.buildIndex();
    ASSERT_EQ(3, reader.index.count()) << takeJoinedMessages();
    KhRDFrame f;
    for (int n : {3, 1, 2}) {
        EXPECT_TRUE(reader.readFrame(n, f)) << n;
        EXPECT_TRUE(f == *d.frames[n - 1]) << n;
    }
    EXPECT_EQ("", takeJoinedMessages());

    // A damaged first glob fails the pass, and reading on fails too, rather than starting
    // wherever the pass had read ahead to.
    std::string damaged = bytes;
    size_t at = 0;
    // Skips the lines with the camera count, the frame count, the frame number and the first glob
    // count, so that the position ends on the pixel count of the first glob, which then becomes an
    // x.
    for (int line = 0; line < 4; ++line)
        at = damaged.find('\n', at) + 1;
    damaged[at] = 'x';
    std::istringstream bad(damaged);
    KhRDReader broken(bad);
    broken.buildIndex();
    EXPECT_EQ(0, broken.index.count());
    EXPECT_EQ("Unable to read frame 1", newestText());
    takeMessages();
    // True is the failure result. The frame must be refused, and the message shows that it already
    // fails at the frame number.
    EXPECT_TRUE(broken.readNextFrame(f));
    EXPECT_EQ("Unable to read frame number.", takeJoinedMessages());
}

TEST(KhRDReader, IndexPassOverCutBinaryFilesReportsAsReading) {
    const std::string whole = bytesOf(sampleTake({1, 2, 3}, KhRDBinaryForm));
    // Cuts inside the last frame's header, a glob count and a glob.
    for (size_t keep : {whole.size() - 1, whole.size() - 3, whole.size() - 6, whole.size() - 20}) {
        const std::string bytes = whole.substr(0, keep);
        std::vector<KhRDFrame> frames;
        const std::string reading = readOneByOne(bytes, frames);
        // Makes sure the cut really damaged the file. Two empty message lists would match below
        // and prove nothing.
        ASSERT_NE("", reading) << keep;
        std::istringstream is(bytes);
        KhRDReader reader(is);
        reader.buildIndex();
        EXPECT_EQ(reading, takeJoinedMessages()) << keep;
        EXPECT_EQ(0, reader.index.count()) << keep;
    }
}

TEST(KhRDReader, OpeningReportsBadFiles) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* messages;
    };
    // The first two texts begin with the binary magic's first letter and are checked as binary
    // files, the last one is read as text. There the 3 passes as the camera count and the frame
    // count is missing.
    const Case cases[] = {
        {"bad magic", "Kyn Nonsense\nv1.00\n",
         "File is not a a Kyn Raw Data file. | Invalid datafile header id."},
        {"no header", "Kyn Raw Data File Binary\nv1.00\n",
         "Unable to read raw data statistics. | Unable to read header information."},
        {"text header", "3\n",
         "Unable to read raw data statistics. | Unable to read number of frames."},
    };
    for (const Case& c : cases) {
        std::istringstream is(c.bytes);
        // Constructing the reader is enough to get these messages; no frame has been asked for.
        KhRDReader reader(is);
        EXPECT_EQ(c.messages, takeJoinedMessages()) << c.name;
    }
}

TEST(KhRDReader, ReadFrameByNumberReadsForward) {
    for (const FormCase& c : kForms) {
        KhRawData d = sampleTake({1, 2, 4, 5}, c.form);
        KhRDFrame f;
        std::istringstream is(bytesOf(d));
        // This function works without an index: it reads from the start until it meets the wanted
        // number or a higher one. Each call below therefore gets a stream of its own.
        KhRDReadFrameByNumber(is, 4, f);
        EXPECT_EQ("", takeJoinedMessages());
        EXPECT_EQ(4, f.number);
        EXPECT_TRUE(f == expected(d, 4));

        std::istringstream gap(bytesOf(d));
        KhRDReadFrameByNumber(gap, 3, f);
        EXPECT_EQ("Frame 3 does not exist.", takeJoinedMessages());
        EXPECT_EQ(4, f.number); // the next higher frame

        std::istringstream beyond(bytesOf(d));
        // When the file ends before the number is reached, no message appears and the frame holds
        // the last one read, 5. A caller has to compare f.number with what it asked for.
        KhRDReadFrameByNumber(beyond, 9, f);
        EXPECT_EQ("", takeJoinedMessages());
        EXPECT_EQ(5, f.number);
    }
}

// The private directories of decompressed copies in the temporary directory.
std::vector<std::string> privateCopies() {
    std::vector<std::string> out;
    // The directory is shared with other programs, so only names that begin with the prefix are
    // kept; rfind with position 0 tests just the start of the name.
    for (const std::string& name : directoryEntries("/var/tmp"))
        if (name.rfind("vandra-raw-", 0) == 0)
            out.push_back(name);
    return out;
}

TEST(KhRDReader, FilesPlainAndCompressed) {
    // Copies that are already there are noted first, and the checks below compare with this list
    // instead of expecting none.
    const std::vector<std::string> before = privateCopies();
    ScratchDir dir;
    for (const char* name : {"take.raw", "take.raw.gz"}) {
        for (const FormCase& c : kForms) {
            KhRawData d = sampleTake({1, 2, 3, 7}, c.form);
            const std::string path = dir.file(name);
            ASSERT_TRUE(d.save(path.c_str()));
            KhRDFrame f;
            {
                // The reader lives in a block of its own, so that its destructor has run before
                // the directories are looked at again.
                KhRDReader reader(path.c_str());
                ASSERT_TRUE(reader.isOpen());
                // The comparison adds 1 for the compressed file and 0 for the plain one: only the
                // compressed file needs a copy that can be jumped around in.
                EXPECT_EQ(before.size() + (std::string(name) == "take.raw.gz"),
                          privateCopies().size());
                reader.buildIndex();
                // Jumping to frame 7 and back to 2 needs a seekable source, which the decompressed
                // copy provides for the .gz file.
                EXPECT_TRUE(reader.readFrame(7, f)) << name << " " << c.name;
                EXPECT_TRUE(f == expected(d, 7));
                EXPECT_TRUE(reader.readFrame(2, f));
                EXPECT_TRUE(f == expected(d, 2));
            }
            // The decompressed copy went with the reader.
            EXPECT_EQ(std::vector<std::string>({name}), directoryEntries(dir.path()));
            EXPECT_EQ(before, privateCopies());
            // Opens the path anew, so it also covers reading forward through a compressed file
            // without an index.
            KhRDReadFrameByNumber(path.c_str(), 3, f);
            EXPECT_EQ(3, f.number);
            EXPECT_EQ("", takeJoinedMessages()) << name << " " << c.name;
            // The listing above expects the current name alone, so each round has to leave an
            // empty directory.
            std::remove(path.c_str());
        }
    }
}

TEST(KhRDReader, ReaderWithoutAFileFailsEveryRead) {
    ScratchDir dir;
    const std::string path = dir.file("missing.raw");
    KhRDReader reader(path.c_str());
    EXPECT_FALSE(reader.isOpen());
    // Only the newest message is compared; the rest is then dropped, so the checks below start
    // from an empty list.
    EXPECT_EQ("Unable to open raw data file \"" + path + "\".", newestText());
    takeMessages();
    KhRDFrame f;
    // No frame number is 0 here, so the caller can recognise the failure; each later call must
    // fail on its own with the same message.
    EXPECT_EQ(0, reader.readNextFrameNumber());
    EXPECT_EQ("No raw data file is open.", takeJoinedMessages());
    // Four calls, four messages: none of them may touch the stream, and none may stay silent
    // because an earlier one has already reported.
    EXPECT_TRUE(reader.readNextFrame(f));
    reader.readFrameBody(f);
    reader.buildIndex();
    EXPECT_FALSE(reader.readFrame(1, f));
    EXPECT_EQ("No raw data file is open. | No raw data file is open. | No raw data file is "
              "open. | No raw data file is open.",
              takeJoinedMessages());

    KhRDReadFrameByNumber(path.c_str(), 1, f);
    EXPECT_EQ("Unable to open raw data file \"" + path + "\".", newestText());
    takeMessages();
}

TEST(KhRDReader, SkipFrameBodyPassesOverTextCameras) {
    std::istringstream is(bytesOf(sampleTake({1, 2}, KhRDTextForm)));
    KhRDReader reader(is);
    EXPECT_EQ(1, reader.readNextFrameNumber());
    // Skipping takes the place of readFrameBody after the number has been read. It leaves
    // framesRead alone and must stop exactly at the next header, which the 2 below confirms.
    reader.skipFrameBody();
    EXPECT_EQ(0, reader.framesRead);
    EXPECT_EQ(2, reader.readNextFrameNumber());
    EXPECT_EQ("", takeJoinedMessages());

    // One camera, one frame, frame number 1 and a count of two globs, with no glob after it.
    // Skipping must still look at the data and report that it is missing.
    std::istringstream cut("1\n1\n1\n2\n");
    KhRDReader broken(cut);
    broken.readNextFrameNumber();
    broken.skipFrameBody();
    EXPECT_EQ("Unable to read camera data. | Unable to read glob data.", takeJoinedMessages());
}

} // namespace
