// The raw data file in its text and binary forms: exact layouts, form detection, the header
// checks, every reading error with its messages, untrusted counts, and safe saves.
#include "capture/KhRawData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "RawDataTestUtil.h"
#include "math/KtTimecode.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

using namespace capturetest;

namespace {

// Kept separate because tests build damaged files behind it and use its length to find byte
// positions.
const std::string kBinaryHead = std::string("Kyn Raw Data File Binary\nv1.00\n");

// Two cameras; frame 1 without timecode and three globs, frame 2 at 01:02:03:04 without globs.
KhRawData sample() {
    KhRawData d;
    KhRDFrame f;
    f.number = 1;
    f.setCameraCount(2);
    f.cameras[0] = new KhRDCamera(camera(1, {{12, 100.5f, 200.25f}}));
    f.cameras[1] = new KhRDCamera(camera(2, {{3, 5, 7.25f}, {1, 0, 0}}));
    d.addFrame(f);
    // The same frame object is changed and added again. This works because addFrame stores a copy:
    // the expected text below still shows the three globs of frame 1 after they are removed from
    // f.
    f.number = 2;
    f.noTimecode = false;
    f.timecode = KtPackTimecode(1, 2, 3, 4, 0);
    f.cameras[0]->globs.resize(0);
    f.cameras[1]->globs.resize(0);
    d.addFrame(f);
    return d;
}

// Camera count and frame count come first, then for each frame its number with an optional
// timecode and, for each camera, a glob count and the globs. Coordinates have four decimals and
// are filled up with blanks to eight columns, so 5.0000 is followed by two blanks before the
// separator.
const char kSampleText[] =
    "2\n2\n"
    "1\n1\n12 100.5000 200.2500\n2\n3 5.0000   7.2500  \n1 0.0000   0.0000  \n"
    "2 01:02:03:04\n0\n0\n";

std::string sampleBinary() {
    // The first byte of a header block gives the size of the rest: 6 for the file header (two
    // bytes of cameras, four of frames), 4 for a frame number alone, 9 with a timecode.
    // Coordinates are stored in 1/128 units, low byte first: 100.5 * 128 = 12864 = 0x3240, written
    // as 40 32. The timecode is a field count of 4 followed by its four fields. Lengths are given
    // because the bytes contain zeros.
    return kBinaryHead + std::string("\x06\x02\x00\x02\x00\x00\x00", 7) +
           std::string("\x04\x01\x00\x00\x00"
                       "\x01\x00\x40\x32\x20\x64"
                       "\x02\x00\x80\x02\xa0\x03\x00\x00\x00\x00",
                       21) +
           std::string("\x09\x02\x00\x00\x00\x04\x01\x02\x03\x04\x00\x00\x00\x00", 14);
}

// The form is passed explicitly, so one take can be written in either form whatever its own form
// field says. The success of write is checked here for each caller.
std::string written(const KhRawData& d, int form) {
    std::ostringstream os;
    EXPECT_TRUE(d.write(os, form));
    return os.str();
}

// No form is given, so read detects it from the bytes. The tests below use this helper for binary
// data as well.
KhRawData readText(const std::string& text) {
    std::istringstream is(text);
    KhRawData d;
    d.read(is);
    return d;
}

TEST(KhRawDataFile, TextLayoutIsExactAndReadsBack) {
    KhRawData d = sample();
    EXPECT_EQ(kSampleText, written(d, KhRDTextForm));
    KhRawData back = readText(kSampleText);
    EXPECT_EQ("", takeJoinedMessages());
    EXPECT_EQ(KhRDTextForm, back.form);
    EXPECT_TRUE(back == d);
    EXPECT_EQ(2, back.cameraCount);
    EXPECT_EQ(2, back.frameCount);
    // The pixel counts survive the text form, unlike the binary one.
    EXPECT_EQ(3, back.frames[0]->cameras[1]->globs[0].pixelCount);
    EXPECT_EQ(7.25f, back.frames[0]->cameras[1]->globs[0].y);
    // Writing again must give the same text, which also covers the padding and the decimals.
    EXPECT_EQ(kSampleText, written(back, KhRDTextForm));
}

TEST(KhRawDataFile, BinaryLayoutIsLittleEndianByteForByte) {
    KhRawData d = sample();
    EXPECT_EQ(sampleBinary(), written(d, KhRDBinaryForm));
    KhRawData back = readText(sampleBinary());
    EXPECT_EQ("", takeJoinedMessages());
    EXPECT_EQ(KhRDBinaryForm, back.form);
    ASSERT_EQ(2, back.frames.count());
    // A binary glob has no pixel count, so reading fills in 1 instead of the 12 it had.
    EXPECT_EQ(1, back.frames[0]->cameras[0]->globs[0].pixelCount); // not stored
    EXPECT_EQ(100.5f, back.frames[0]->cameras[0]->globs[0].x);
    EXPECT_EQ(KtPackTimecode(1, 2, 3, 4, 0), back.frames[1]->timecode);
    EXPECT_EQ(sampleBinary(), written(back, KhRDBinaryForm));
    back.form = KhRDTextForm;
    // The counts 12 and 3 are set to the 1 that reading supplies; the third glob has 1 already.
    // After that all that remains must be equal, coordinates included.
    d.frames[0]->cameras[0]->globs[0].pixelCount = 1;
    d.frames[0]->cameras[1]->globs[0].pixelCount = 1;
    EXPECT_TRUE(back == d);
}

TEST(KhRawDataFile, BinaryCoordinatesAreRoundedAndClamped) {
    struct Case {
        float in;
        unsigned stored;
        float out;
    };
    // A coordinate is multiplied by 128, rounded and held within 0 to 65535. 100.3 gives 12838.4,
    // stored as 12838 and read as 100.296875. 0.00390625 gives 0.5 and rounds up to 1.
    // 511.99609375 gives 65535.5, which would round to 65536 and wrap to 0 without the limit. NaN
    // is stored as 0.
    const Case cases[] = {{100.3f, 12838, 100.296875f}, {-3, 0, 0},
                          {600, 65535, 511.9921875f},   {511.99609375f, 65535, 511.9921875f},
                          {0.00390625f, 1, 0.0078125f}, {std::nanf(""), 0, 0}};
    for (const Case& c : cases) {
        KhRawData d;
        KhRDFrame f;
        f.number = 1;
        f.setCameraCount(1);
        f.cameras[0] = new KhRDCamera(camera(1, {{5, c.in, 1}}));
        d.addFrame(f);
        std::string bytes = written(d, KhRDBinaryForm);
        // Seven bytes of file header, five of frame header and two of glob count come before the x
        // of the first glob.
        const size_t at = kBinaryHead.size() + 7 + 5 + 2;
        ASSERT_GT(bytes.size(), at + 1);
        // The bytes are made unsigned before they are joined; a negative char would otherwise
        // spread its sign into the higher bits. The low byte comes first.
        EXPECT_EQ(c.stored, unsigned(uint8_t(bytes[at])) | unsigned(uint8_t(bytes[at + 1])) << 8)
            << c.in;
        KhRawData back = readText(bytes);
        EXPECT_EQ(c.out, back.frames[0]->cameras[0]->globs[0].x) << c.in;
    }
}

TEST(KhRawDataFile, TextFramesAndTimecodes) {
    // A header that promises no frames is a complete file and keeps its camera count.
    KhRawData empty = readText("2\n0\n");
    EXPECT_EQ(2, empty.cameraCount);
    EXPECT_EQ(0, empty.frameCount);
    EXPECT_EQ(0, empty.frames.count());

    // The frames come as 10, 3 and 5. The array grows to the highest number and each frame goes to
    // its slot, number - 1, leaving null pointers in between. The timecode "noon" costs frame 5
    // only its timecode and a warning, not the read.
    KhRawData d = readText("1\n3\n10 01:02:03:04\n0\n3\n0\n  5 noon \n0\n");
    EXPECT_EQ("Unable to convert \"noon\" to timecode.", takeJoinedMessages());
    ASSERT_EQ(10, d.frames.count());
    EXPECT_FALSE(d.frames[9]->noTimecode);
    EXPECT_EQ(KtPackTimecode(1, 2, 3, 4, 0), d.frames[9]->timecode);
    EXPECT_TRUE(d.frames[2]->noTimecode);
    EXPECT_TRUE(d.frames[4]->noTimecode);
    EXPECT_EQ(nullptr, d.frames[0]);

    // Frames in falling order: the second, lower number must fill its slot in the array that is
    // already there, not be added at the end.
    KhRawData reversed = readText("1\n2\n3\n0\n1\n0\n");
    ASSERT_EQ(3, reversed.frames.count());
    EXPECT_NE(nullptr, reversed.frames[2]);
    EXPECT_EQ(nullptr, reversed.frames[1]);
    EXPECT_NE(nullptr, reversed.frames[0]);

    // With no cameras a frame is only its header line. A single frame numbered 600 still makes 600
    // slots, so frames.count() is not the number of frames present.
    KhRawData far = readText("0\n1\n600\n");
    EXPECT_EQ(600, far.frames.count());
    EXPECT_EQ("", takeJoinedMessages());
}

// Each broken text file fails the whole read with exactly these messages, newest first, and
// leaves empty raw data.
TEST(KhRawDataFile, TextReadErrors) {
    struct Case {
        const char* name;
        const char* text;
        const char* messages;
    };
    // The messages run from the outermost step to the cause. In the row "glob count" frame 1 is
    // complete and frame 2 fails at the count of its second camera, so the text names frame 1 and
    // camera 1 as the last good ones. In "huge glob count" two billion globs are promised and one
    // is there: the read must end at the missing second glob, not at a request for memory for all
    // of them.
    const Case cases[] = {
        {"no cameras", "", "Unable to read number of cameras."},
        {"negative cameras", "-1 0", "Unable to read number of cameras."},
        {"too many cameras", "70000 1", "Unable to read number of cameras."},
        {"no frames", "1\nx", "Unable to read number of frames."},
        {"no frame number", "1 1\nx",
         "An error occurred while reading the first frame. | Unable to read frame header. | "
         "Unable to read frame number."},
        {"frame number at the end", "1 1\n7",
         "An error occurred while reading the first frame. | Unable to read frame header. | "
         "Unable to read timecode."},
        {"glob count", "2 2\n1\n0\n0\n2\n0\nx",
         "The last successfully read frame was 1. | Unable to read frame data. | The last "
         "successfully read camera was 1. | Cannot read data for camera. | Error reading number "
         "of globs for camera."},
        {"negative glob count", "1 1\n1\n-2\n",
         "An error occurred while reading the first frame. | Unable to read frame data. | An "
         "error occurred reading the first camera. | Cannot read data for camera. | Error "
         "reading number of globs for camera."},
        {"pixels", "1 1\n1\n1\nx",
         "An error occurred while reading the first frame. | Unable to read frame data. | An "
         "error occurred reading the first camera. | Cannot read data for camera. | Unable to "
         "read data for glob. | Unable to read number of pixels."},
        {"x", "1 1\n1\n1\n3 x",
         "An error occurred while reading the first frame. | Unable to "
         "read frame data. | An error occurred reading the first camera. "
         "| Cannot read data for camera. | Unable to read data for glob. "
         "| Error reading value for x."},
        {"y", "1 1\n1\n1\n3 1.5",
         "An error occurred while reading the first frame. | Unable to "
         "read frame data. | An error occurred reading the first "
         "camera. | Cannot read data for camera. | Unable to read data "
         "for glob. | Error reading value for y."},
        {"x beyond the float range", "1 1\n1\n1\n3 1e39 2",
         "An error occurred while reading the first frame. | Unable to read frame data. | An "
         "error occurred reading the first camera. | Cannot read data for camera. | Unable to "
         "read data for glob. | Error reading value for x."},
        {"duplicate", "1 3\n4\n0\n2\n0\n4\n0\n",
         "The last successfully read frame was 4. | Duplicate frame number."},
        {"frame 0", "1 1\n0\n0\n", "Invalid frame number."},
        {"frame beyond the bound", "1 1\n99999999\n0\n", "Invalid frame number."},
        {"huge glob count", "1 1\n1\n2000000000\n1 2 3\n",
         "An error occurred while reading the first frame. | Unable to read frame data. | An "
         "error occurred reading the first camera. | Cannot read data for camera. | Unable to "
         "read data for glob. | Unable to read number of pixels."},
    };
    for (const Case& c : cases) {
        // The raw data holds a frame before the read, so the zero counts below show that a failed
        // read clears it.
        KhRawData d = take({1}, 1);
        std::istringstream is(c.text);
        // The form is given, so the short and empty texts reach the text reader without depending
        // on detection.
        d.read(is, KhRDTextForm);
        EXPECT_EQ(c.messages, takeJoinedMessages()) << c.name;
        EXPECT_EQ(0, d.frames.count()) << c.name;
        EXPECT_EQ(0, d.cameraCount) << c.name;
        EXPECT_EQ(0, d.frameCount) << c.name;
    }
}

TEST(KhRawDataFile, BinaryMagicAndVersionLines) {
    struct Case {
        const char* name;
        std::string head;
        const char* messages;
    };
    // A valid header block of size 6 with no cameras and no frames, so whatever is reported comes
    // from the two lines before it.
    const std::string body("\x06\x00\x00\x00\x00\x00\x00", 7);
    // The short magic and trailing blanks are accepted, a further character is not. Version 1.50
    // is read although the application uses 1.00; 2.00 is refused.
    const Case cases[] = {
        {"whole magic", "Kyn Raw Data File Binary\nv1.00\n", ""},
        {"magic start only", "Kyn Raw Data File\nv1.00\n", ""},
        {"blanks after", "Kyn Raw Data File Binary   \nv1.00\n", ""},
        {"later version one", "Kyn Raw Data File Binary\nv1.50\n", ""},
        {"extra character", "Kyn Raw Data File BinaryX\nv1.00\n",
         "File is not a Kyn Raw Data File. | Invalid datafile header id."},
        {"other text", "Kyn Cooked Data\nv1.00\n",
         "File is not a Kyn Raw Data File. | Invalid datafile header id."},
        {"version two", "Kyn Raw Data File Binary\nv2.00\n",
         "File is not a Kyn Raw Data File. | Unsupported datafile version 2.00.  Application "
         "uses version 1.00."},
        {"no version", "Kyn Raw Data File Binary\nvx\n",
         "File is not a Kyn Raw Data File. | Unable to read datafile version number."},
    };
    for (const Case& c : cases) {
        KhRawData d = readText(c.head + body);
        EXPECT_EQ(c.messages, takeJoinedMessages()) << c.name;
    }
    std::istringstream empty("K\n");
    // Takes the K away, so the check meets an empty line. That must be an invalid id and not a
    // match with the start of the magic.
    empty.get();
    EXPECT_FALSE(KhRDCheckMagic(empty));
    EXPECT_EQ("Invalid datafile header id.", takeJoinedMessages());
}

TEST(KhRawDataFile, BinaryReadErrors) {
    struct Case {
        const char* name;
        std::string body;
        const char* messages;
    };
    // Promises one camera and two frames; each row then adds too little or wrong data behind it.
    const std::string head7("\x06\x01\x00\x02\x00\x00\x00", 7);
    // The row "x" has a glob count of 2, one whole glob and then the single byte 07, so it breaks
    // inside the x of glob 2. In "y" the data ends after the two bytes of x. A header size of 5 is
    // too small for the six bytes needed and is refused by its value. The frame number of four ff
    // bytes is -1 when read as signed.
    const Case cases[] = {
        {"no header", "", "Unable to read header information."},
        {"short header size", std::string("\x05\x01\x00\x01\x00\x00", 6), "Invalid header size."},
        {"short header", std::string("\x06\x01\x00", 3), "Unable to read header information."},
        {"no frame", head7,
         "An error occurred while reading the first frame. | Unable to read frame header. | "
         "Unable to read frame number."},
        {"frame header block", head7 + std::string("\x09\x01\x00", 3),
         "An error occurred while reading the first frame. | Unable to read frame header. | "
         "Unable to read frame number."},
        {"glob count", head7 + std::string("\x04\x01\x00\x00\x00\x01", 6),
         "Unable to read frame data. | Cannot read camera 1 | File read error. | Hit end of "
         "file."},
        {"x", head7 + std::string("\x04\x01\x00\x00\x00\x02\x00\x01\x00\x01\x00\x07", 12),
         "Unable to read frame data. | Cannot read camera 1 | Unable to read glob 2 | Cannot "
         "read X coordinate. | Hit end of file."},
        {"y", head7 + std::string("\x04\x01\x00\x00\x00\x01\x00\x01\x00", 9),
         "Unable to read frame data. | Cannot read camera 1 | Unable to read glob 1 | Cannot "
         "read Y coordinate. | Hit end of file."},
        {"duplicate",
         head7 + std::string("\x04\x01\x00\x00\x00\x00\x00\x04\x01\x00\x00\x00\x00\x00", 14),
         "Duplicate frame number."},
        {"negative frame", head7 + std::string("\x04\xff\xff\xff\xff\x00\x00", 7),
         "Invalid frame number."},
    };
    for (const Case& c : cases) {
        KhRawData d = readText(kBinaryHead + c.body);
        EXPECT_EQ(c.messages, takeJoinedMessages()) << c.name;
        // Frames that were read before the error are dropped too, as in the duplicate row, where
        // the first frame 1 was good.
        EXPECT_EQ(0, d.frames.count()) << c.name;
    }
}

TEST(KhRawDataFile, BinaryTimecodeFieldCounts) {
    // The header block says 8 bytes, two more than are known. The extra aa bb must be skipped, or
    // the first frame would be read from the wrong place.
    const std::string head = kBinaryHead + std::string("\x08\x00\x00\x02\x00\x00\x00\xaa\xbb", 9);
    // A field count of 2 is not a timecode and gives a warning; the count 0 in the next frame just
    // means none and stays silent. In both, the header size of 9 still covers the four unused
    // bytes, so the next frame begins in the right place.
    const std::string frame1("\x09\x01\x00\x00\x00\x02\x01\x02\x03\x04", 10);
    const std::string frame2("\x09\x02\x00\x00\x00\x00\x01\x02\x03\x04", 10);
    KhRawData d = readText(head + frame1 + frame2);
    EXPECT_EQ("Invalid timecode for frame 1", takeJoinedMessages());
    ASSERT_EQ(2, d.frames.count());
    EXPECT_TRUE(d.frames[0]->noTimecode);
    EXPECT_TRUE(d.frames[1]->noTimecode);

    // The field count of 4 is right this time, but the first field, ff, is out of range. The frame
    // is kept and loses only its timecode.
    const std::string wild("\x09\x01\x00\x00\x00\x04\xff\x02\x03\x04", 10);
    KhRawData w = readText(kBinaryHead + std::string("\x06\x00\x00\x01\x00\x00\x00", 7) + wild);
    EXPECT_EQ("Invalid timecode for frame 1", takeJoinedMessages());
    ASSERT_EQ(1, w.frames.count());
    EXPECT_TRUE(w.frames[0]->noTimecode);
}

TEST(KhRawDataFile, WritersEmitTheFramesAndCamerasTheyCount) {
    KhRawData d;
    d.cameraCount = 2;
    KhRDFrame f = frame(2, 1); // one camera fewer than the take has
    // Slot 0 stays empty, so the take holds two frames in three slots. The arrays are filled by
    // hand here, because the mismatched counts are what the writers have to cope with.
    d.frames.resize(3);
    d.frames[1] = new KhRDFrame(f);
    d.frames[2] = new KhRDFrame(frame(3, 3)); // one camera more
    d.frameCount = 7;                         // a stale count is not written
    for (int form : {KhRDTextForm, KhRDBinaryForm}) {
        std::string bytes = written(d, form);
        KhRawData back = readText(bytes);
        EXPECT_EQ("", takeJoinedMessages()) << form;
        // Two frames are present, so 2 is written, not 3 for the slots and not the 7 in the field.
        EXPECT_EQ(2, back.frameCount);
        ASSERT_EQ(3, back.frames.count());
        EXPECT_EQ(2, back.frames[1]->cameraCount());
        // The camera that frame 2 lacks is written as one without globs. Leaving it out would
        // shift everything after it for the reader, which expects two cameras in each frame.
        EXPECT_EQ(0, back.frames[1]->cameras[1]->globs.count());
        EXPECT_EQ(2, back.frames[2]->cameraCount());
        // What was read back is regular, so writing it again must change nothing.
        EXPECT_EQ(bytes, written(back, form));
    }
    // Form 3 puts out no bytes, and write still returns true, as the check inside written
    // requires. An empty result is the only sign.
    EXPECT_EQ(0u, written(d, 3).size());
}

TEST(KhRawDataFile, BinaryWriterRefusesCountsBeyondSixteenBits) {
    KhRawData d;
    KhRDFrame f;
    f.number = 1;
    f.setCameraCount(1);
    f.cameras[0] = new KhRDCamera(1);
    // One more than a two-byte count can hold; cut to 16 bits, it would be stored as 0.
    f.cameras[0]->globs.resize(65536);
    d.addFrame(f);
    std::ostringstream os;
    EXPECT_FALSE(d.write(os, KhRDBinaryForm));
    EXPECT_EQ("Cannot save 65536 globs of camera 1 in frame 1 in a binary raw data file; it "
              "holds at most 65535.",
              takeJoinedMessages());
    // The counts are checked before the first byte is put out, so a refused write leaves no half a
    // file in the stream.
    EXPECT_EQ("", os.str());
    d.cameraCount = 70000;
    // The take still has its 65536 globs, yet only the cameras are reported: their count is
    // checked first and ends the write.
    EXPECT_FALSE(d.write(os, KhRDBinaryForm));
    EXPECT_EQ("Cannot save 70000 cameras in a binary raw data file; it holds at most 65535.",
              takeJoinedMessages());
}

TEST(KhRawDataFile, SavesAndReadsFilesPlainAndCompressed) {
    ScratchDir dir;
    for (const char* name : {"take.raw", "take.raw.gz"}) {
        for (int form : {KhRDTextForm, KhRDBinaryForm}) {
            KhRawData d = sample();
            d.form = form;
            const std::string path = dir.file(name);
            ASSERT_TRUE(d.save(path.c_str())) << takeJoinedMessages();
            // Detection by path also has to look through the compression, since a gzip file does
            // not start with the magic.
            EXPECT_EQ(form == KhRDBinaryForm, KhRDIsBinaryFile(path.c_str()));
            KhRawData back;
            back.read(path.c_str());
            EXPECT_EQ("", takeJoinedMessages()) << name;
            EXPECT_EQ(form, back.form);
            EXPECT_EQ(written(d, form), written(back, form)) << name;
        }
    }
    // The binary form was saved last under each name, so it must have replaced the longer text
    // completely. The plain file holds exactly the written bytes.
    EXPECT_EQ(written(sample(), KhRDBinaryForm), readWhole(dir.file("take.raw")));
    // Saving over an existing file must leave no temporary file beside it.
    EXPECT_EQ(std::vector<std::string>({"take.raw", "take.raw.gz"}), directoryEntries(dir.path()));

    // Starts with frames, so the empty result below shows that a file that cannot be opened clears
    // the old contents too.
    KhRawData missing = sample();
    missing.read(dir.file("none.raw").c_str());
    const std::string path = dir.file("none.raw");
    EXPECT_EQ("Unable to read raw data file \"" + path + "\". | Unable to open raw data file \"" +
                  path + "\".",
              takeJoinedMessages());
    EXPECT_EQ(0, missing.frames.count());

    // A damaged compressed file fails the read with the filter's report.
    const std::string damaged = dir.file("damaged.raw.gz");
    // The content would be a valid text file with two cameras and no frames. It fails because of
    // the .gz name, which sends it through decompression.
    writeWhole(damaged, "2\n0\n");
    KhRawData fromDamaged = sample();
    fromDamaged.read(damaged.c_str());
    // Only the newest message is compared, since the report below it comes from the decompression.
    EXPECT_EQ("Unable to read raw data file \"" + damaged + "\".", newestText());
    EXPECT_TRUE(newestIsError());
    takeMessages();
    EXPECT_EQ(0, fromDamaged.frames.count());
    // The listing further down names the directory's files exactly, so this one has to go.
    std::remove(damaged.c_str());

    // A write that fails keeps the old file.
    const std::string kept = dir.file("kept.raw");
    writeWhole(kept, "old");
    KhRawData tooWide = sample();
    tooWide.form = KhRDBinaryForm;
    // Too many cameras for the binary form make the writer itself fail, after the save has begun.
    tooWide.cameraCount = 70000;
    EXPECT_FALSE(tooWide.save(kept.c_str()));
    EXPECT_EQ("Unable to write raw data file \"" + kept + "\". | Unable to save \"" + kept +
                  "\"; the file was left as it was. | Unable to write \"" + kept +
                  "\". | Cannot save 70000 cameras in a binary raw data file; it holds at most "
                  "65535.",
              takeJoinedMessages());
    // The new content must not reach the old file before it is complete; otherwise the refused
    // write would have emptied it.
    EXPECT_EQ("old", readWhole(kept));
    EXPECT_EQ(std::vector<std::string>({"kept.raw", "take.raw", "take.raw.gz"}),
              directoryEntries(dir.path()));

    // The directory does not exist, so the save cannot even begin. It must return false and leave
    // an error.
    EXPECT_FALSE(sample().save((dir.path() + "/no/such/dir/x.raw").c_str()));
    EXPECT_TRUE(newestIsError());
    takeMessages();
}

// Files of several megabytes are read through a buffer that is refilled many times; records
// that straddle a refill read as any other.
TEST(KhRawDataFile, LargeFilesCrossReadBuffers) {
    KhRawData d;
    for (int n = 1; n <= 400; ++n) {
        KhRDFrame f;
        f.number = n;
        f.setCameraCount(4);
        for (int c = 0; c < 4; ++c) {
            KhRDCamera* camera = new KhRDCamera(c + 1);
            // Between 150 and 250 globs, changing with frame and camera, so record boundaries fall
            // at ever different places relative to the buffer.
            camera->globs.resize(150 + (n * 7 + c) % 101);
            for (int g = 0; g < camera->globs.count(); ++g)
                // Sixteenths: exact in the text form's 4 decimals and in 1/128 units.
                camera->globs[g] = KhRDGlob{1, float((n * 13 + g * 7) % 8190) / 16.0f,
                                            float((n + g * 3 + c) % 7040) / 16.0f};
            f.cameras[c] = camera;
        }
        d.addFrame(f);
    }
    for (int form : {KhRDTextForm, KhRDBinaryForm}) {
        const std::string bytes = written(d, form);
        // Makes sure that the data stays above 1 MiB if the counts above are changed; a smaller
        // file might fit into fewer buffers.
        ASSERT_GT(bytes.size(), size_t(1) << 20) << form;
        KhRawData back = readText(bytes);
        EXPECT_EQ("", takeJoinedMessages()) << form;
        // Holds for the binary form too, because the pixel counts are all 1, as reading supplies
        // them, and the largest x, 8189 / 16 = 511.8125, stays below the binary limit.
        EXPECT_TRUE(back == d) << form;
        EXPECT_EQ(bytes, written(back, form)) << form;
    }
}

TEST(KhRawDataFile, CancelingStopsTheReadAtFiftyFrames) {
    KhRawData d;
    for (int n = 1; n <= 60; ++n)
        d.addFrame(frame(n, 1));
    const std::string bytes = written(d, KhRDTextForm);
    int asked = 0;
    // The hook is a plain function pointer, so the lambda captures nothing and gets its counter
    // through the data pointer. It answers yes from the first call on.
    KtCancelHook = [](void* count) { return ++*static_cast<int*>(count) > 0; };
    KtCancelHookData = &asked;
    KhRawData back = readText(bytes);
    // The hook is global and its data points to a local variable. Left in place, it would cancel
    // later reads and write to a variable that no longer exists.
    KtCancelHook = nullptr;
    KtCancelHookData = nullptr;
    // One question was enough: the reader did not ask again after the first yes.
    EXPECT_EQ(1, asked);
    EXPECT_EQ("Canceled.", takeJoinedMessages());
    // Frames read before the cancel are dropped, so a canceled read cannot be taken for a short
    // file.
    EXPECT_EQ(0, back.frames.count());
}

TEST(KhRawDataFile, FormDetectionPutsTheByteBack) {
    std::istringstream binary(sampleBinary());
    EXPECT_TRUE(KhRDIsBinary(binary));
    // The first letter is still there after the check, so the magic line can be read whole
    // afterwards.
    EXPECT_EQ('K', binary.get());
    std::istringstream text(" 2 0");
    EXPECT_FALSE(KhRDIsBinary(text));
    // Even the leading blank must remain: detection may not skip over white space to find the
    // first character.
    EXPECT_EQ(' ', text.get());
    // An empty stream has no first character to judge by and counts as text, which leads on to the
    // text reader's message about the missing camera count.
    std::istringstream none("");
    EXPECT_FALSE(KhRDIsBinary(none));
}

} // namespace
