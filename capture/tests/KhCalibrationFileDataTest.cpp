// The camera calibration file: the exact writer layout, reading back byte for byte, frames
// with skipped numbers, and every reader message.
#include "capture/KhCalibrationFileData.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

// These are also the exact bytes written for data with no cameras, as WriterLayout checks.
const char kHeader[] = "Kyn Camera Calibration File\nv1.00\n";

// Builds the block as the writer lays it out, one value to a line and two blanks deeper than the
// braces. Values are given as text so that the number format is compared too.
std::string dltBlock(const char* indent, std::initializer_list<const char*> values) {
    std::string out = std::string(indent) + "DLT {\n";
    for (const char* v : values)
        out += std::string(indent) + "  " + v + "\n";
    return out + indent + "}\n";
}

std::string written(const KhCalibrationFileData& d) {
    std::ostringstream os;
    d.write(os);
    return os.str();
}

// The camera count set before reading is the number the file must contain; 0 accepts any number.
// Messages stay in the list, so callers have to take them before the next check.
KhCalibrationFileData readText(const std::string& text, int expected = 0) {
    KhCalibrationFileData d;
    d.numCameras = expected;
    std::istringstream is(text);
    d.read(is);
    return d;
}

TEST(KhCalibrationFile, WriterLayout) {
    KhCalibrationFileData d;
    d.setNumCameras(3);
    d.dlt[0][0] = 1.5f;
    // 0.1f is written as 0.100000001: nine significant digits are enough to get the same float
    // back, which is why the value read is compared exactly below.
    d.dlt[10][0] = 0.1f;
    d.cameras[1].name = "Left wall";
    d.cameras[1].k = 0.25f;
    d.cameras[1].region = KhImageRegion(0, 512, 10.5f, 440);
    // Only this value differs from the lens defaults, so the DISTORTION block holds CENTER_Y
    // alone. Camera 0 has neither name, K, region nor lens and gets only its DLT.
    d.cameras[2].distortion.cy = 250;
    // A camera that was never calibrated still gets all eleven values, written as zeros.
    const std::string zeros =
        dltBlock("  ", {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"});
    const std::string expected =
        std::string(kHeader) + "CAMERA {\n" +
        dltBlock("  ", {"1.5", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0.100000001"}) +
        "}\nCAMERA {\n  NAME: Left wall\n" + zeros +
        "  K: 0.25\n  IMAGE_REGION {\n    LEFT_EDGE_X: 0\n    RIGHT_EDGE_X: 512\n    "
        "TOP_EDGE_Y: 10.5\n    BOTTOM_EDGE_Y: 440\n  }\n}\nCAMERA {\n" +
        zeros + "  DISTORTION {\n    CENTER_Y: 250\n  }\n}\n";
    EXPECT_EQ(expected, written(d));

    KhCalibrationFileData back = readText(expected);
    EXPECT_EQ("", takeJoinedMessages());
    EXPECT_EQ(3, back.numCameras);
    EXPECT_EQ("Left wall", std::string(back.cameras[1].name.chars()));
    EXPECT_EQ(0.1f, back.dlt[10][0]);
    EXPECT_EQ(250.0f, back.cameras[2].distortion.cy);
    EXPECT_TRUE(back.cameras[1].name == d.cameras[1].name);
    EXPECT_EQ(expected, written(back));

    KhCalibrationFileData none;
    EXPECT_EQ(kHeader, written(none));
    KhCalibrationFileData fromHeader = readText(kHeader);
    EXPECT_EQ("", takeJoinedMessages());
    EXPECT_EQ(0, fromHeader.numCameras);
}

TEST(KhCalibrationFile, FramesFillSkippedNumbersAndWriteConsecutively) {
    // The first frame is number 2 and the next is 5, so 1, 3 and 4 are missing. The second frame
    // also puts its DLT before FRAME_ID, splits the values over lines and has a word after the
    // eleventh, all of which the reader accepts.
    const std::string text =
        std::string(kHeader) +
        "CAMERA {\n  FRAME {\n    FRAME_ID: 2\n    DLT {\n 1 2 3 4 5 6 7 8 9 10 11\n    }\n"
        "  }\n  # a comment\n  FRAME {\n    DLT {\n 21 22 23 24\n 25 26 27 28 29 30 31 "
        "trailing\n }\n    FRAME_ID: 5\n  }\n}\n";
    KhCalibrationFileData d = readText(text);
    EXPECT_EQ("", takeJoinedMessages());
    ASSERT_EQ(1, d.numCameras);
    ASSERT_EQ(5, d.frames[0].count());
    // Frame 1 has nothing before it and takes the values of frame 2; frames 3 and 4 repeat frame
    // 2. Only entry 4, which is frame 5, starts with 21.
    const float expectedFirst[5] = {1, 1, 1, 1, 21};
    for (int f = 0; f < 5; ++f)
        EXPECT_EQ(expectedFirst[f], d.frames[0][f][0]) << f;
    EXPECT_EQ(31.0f, d.frames[0][4][10]);
    EXPECT_TRUE(d.hasFrames(0));
    EXPECT_TRUE(d.hasCalibration(0));
    KtDArray<float> out;
    // A frame beyond the last gives the last one, so asking for 9 returns the values of frame 5.
    d.cameraDltAtFrame(out, 0, 9);
    EXPECT_EQ(21.0f, out[0]);
    d.cameraDltAtFrame(out, 0, 1);
    EXPECT_EQ(1.0f, out[0]);

    const std::string again = written(d);
    // A DLT indented by two blanks would belong to the camera itself. A camera with frames writes
    // only the deeper ones inside its FRAME blocks.
    EXPECT_EQ(std::string::npos, again.find("\n  DLT {"));
    // The filled frames are written out as frames of their own, so the file now numbers 1 to 5
    // without gaps and the second round trip has nothing left to fill.
    for (int f = 1; f <= 5; ++f)
        EXPECT_NE(std::string::npos, again.find("    FRAME_ID: " + std::to_string(f) + "\n"));
    EXPECT_NE(std::string::npos, again.find("    DLT {\n      1\n      2\n"));
    EXPECT_EQ(again, written(readText(again)));
}

TEST(KhCalibrationFile, ReadErrors) {
    struct Case {
        const char* name;
        std::string body;
        std::string messages;
    };
    const std::string h = kHeader;
    const std::string dlt = "  DLT {\n 1 2 3 4 5 6 7 8 9 10 11\n  }\n";
    // Expected messages are joined with the newest first, so the outer message naming the camera
    // stands before the detail that caused it. Cameras are counted from 1. In the case about all
    // cameras, the first 600000 is accepted and the second is refused, so the bound applies to the
    // sum over the cameras. The out of order case repeats frame 3, which shows that an equal
    // number is refused too.
    const Case cases[] = {
        {"not a calibration file", "Xyn Camera Calibration File\nv1.00\n",
         "Invalid calibration file header."},
        {"bad magic", "Kyn Camera Data\nv1.00\n",
         "File is not a Kyn Camera Calibration File | Invalid datafile header id."},
        {"other keyword", h + "LENS {\n}\n", "Invalid keyword \"LENS\"."},
        {"both K and distortion",
         h + "CAMERA {\n  K: 0.2\n  DISTORTION {\n    RADIAL2: 0.1\n  }\n}\n",
         "A camera cannot have both K and DISTORTION values\n"},
        {"K not a number", h + "CAMERA {\n  K: abc\n}\n", "Invalid K value in camera 1."},
        {"K infinite", h + "CAMERA {\n  K: inf\n}\n", "Invalid K value in camera 1."},
        {"ten DLT values", h + "CAMERA {\n  DLT {\n1 2 3 4 5 6 7 8 9 10\n  }\n}\n",
         "Error reading DLT parameters in camera 1."},
        {"bad distortion value",
         h + "CAMERA {\n" + dlt + "}\nCAMERA {\n  DISTORTION {\n    SCALE_X: x\n  }\n}\n",
         "Error reading DISTORTION parameters in camera 2. | Invalid SCALE_X value."},
        {"bad region value", h + "CAMERA {\n  IMAGE_REGION {\n    TOP_EDGE_Y: nan\n  }\n}\n",
         "Error reading IMAGE_REGION parameters in camera 1. | Invalid TOP_EDGE_Y value."},
        {"FRAME_ID twice", h + "CAMERA {\n  FRAME {\n    FRAME_ID: 1\n    FRAME_ID: 2\n  }\n}\n",
         "Error reading FRAME parameters in camera 1. | FRAME_ID specified multiple times."},
        {"DLT twice", h + "CAMERA {\n  FRAME {\n  " + dlt + "  " + dlt + "  }\n}\n",
         "Error reading FRAME parameters in camera 1. | DLT specified multiple times."},
        {"frame DLT short",
         h + "CAMERA {\n  FRAME {\n    FRAME_ID: 1\n    DLT {\n 1 2\n }\n  }\n}\n",
         "Error reading FRAME parameters in camera 1. | Error reading DLT parameters in camera 1."},
        {"FRAME_ID not a number", h + "CAMERA {\n  FRAME {\n    FRAME_ID: one\n  }\n}\n",
         "Error reading FRAME parameters in camera 1. | Error reading FRAME_ID. | Invalid integer "
         "value."},
        {"FRAME_ID 0", h + "CAMERA {\n  FRAME {\n    FRAME_ID: 0\n  }\n}\n",
         "Error reading FRAME parameters in camera 1. | Invalid value for FRAME_ID."},
        {"FRAME_ID huge", h + "CAMERA {\n  FRAME {\n    FRAME_ID: 2000000000\n" + dlt + "  }\n}\n",
         "Error reading FRAME parameters in camera 1. | Invalid value for FRAME_ID."},
        {"frames of all cameras beyond the bound",
         h + "CAMERA {\n  FRAME {\n    FRAME_ID: 600000\n" + dlt +
             "  }\n}\nCAMERA {\n  FRAME {\n    FRAME_ID: 600000\n" + dlt + "  }\n}\n",
         "Error reading FRAME parameters in camera 2. | Invalid value for FRAME_ID."},
        {"frame keyword", h + "CAMERA {\n  FRAME {\n    WHEN: 3\n  }\n}\n",
         "Error reading FRAME parameters in camera 1. | Unknown keyword WHEN."},
        {"no FRAME_ID", h + "CAMERA {\n  FRAME {\n  " + dlt + "  }\n}\n",
         "Error reading FRAME parameters in camera 1. | No FRAME_ID specified."},
        {"no frame DLT", h + "CAMERA {\n  FRAME {\n    FRAME_ID: 3\n  }\n}\n",
         "Error reading FRAME parameters in camera 1. | No DLT specified."},
        {"frames out of order",
         h + "CAMERA {\n  FRAME {\n    FRAME_ID: 3\n  " + dlt +
             "  }\n  FRAME {\n    FRAME_ID: 3\n  " + dlt + "  }\n}\n",
         "Error reading FRAME parameters in camera 1. | Camera frames must be in order."},
        {"unclosed block", h + "CAMERA {\n  NAME: a\n",
         "Hit end of file without reading '}' for tag CAMERA"},
    };
    for (const Case& c : cases) {
        KhCalibrationFileData d = readText(c.body);
        EXPECT_EQ(c.messages, takeJoinedMessages()) << c.name;
        // Even a failed read may not leave the arrays at different lengths, since code that loops
        // to numCameras indexes all of them.
        EXPECT_EQ(d.cameras.count(), d.numCameras) << c.name;
        EXPECT_EQ(d.cameras.count(), d.dlt[10].count()) << c.name;
    }
}

TEST(KhCalibrationFile, UnknownKeywordsAndExpectedCounts) {
    const std::string h = kHeader;
    // The name stays "a" although a second NAME follows the unknown LENS. In the nested blocks
    // reading goes on after an unknown keyword: RADIAL1 and LEFT_EDGE_X are still taken. WARP
    // brings no message, while MIDDLE and LENS do, the newest first.
    KhCalibrationFileData d = readText(
        h + "CAMERA {\n  NAME: a\n  LENS: 3\n  NAME: b\n}\nCAMERA {\n  NAME: c\n  DISTORTION "
            "{\n    WARP: 1\n    RADIAL1: 0.5\n  }\n  IMAGE_REGION {\n    MIDDLE: 3\n    "
            "LEFT_EDGE_X: 2\n  }\n}\n");
    EXPECT_EQ("Unknown keyword MIDDLE. | Unknown keyword \"LENS\" in camera 1.",
              takeJoinedMessages());
    ASSERT_EQ(2, d.numCameras);
    EXPECT_EQ("a", std::string(d.cameras[0].name.chars()));
    EXPECT_EQ("c", std::string(d.cameras[1].name.chars()));
    EXPECT_EQ(0.5f, d.cameras[1].distortion.k1);
    EXPECT_EQ(2.0f, d.cameras[1].region.left);

    const std::string two = h + "CAMERA {\n}\nCAMERA {\n}\n";
    // The same two cameras are refused when 3 are expected and accepted when 2 are.
    readText(two, 3);
    EXPECT_EQ("The calibration file contains 2 cameras, but 3 cameras were expected.",
              takeJoinedMessages());
    EXPECT_EQ(2, readText(two, 2).numCameras);
    EXPECT_EQ("", takeJoinedMessages());
    // K with a distortion block at its defaults is accepted.
    KhCalibrationFileData k =
        readText(h + "CAMERA {\n  K: 0.2\n  DISTORTION {\n    SCALE_X: 1\n  }\n}\n");
    // A scale of 1 is the default, so the block adds no lens of its own and does not clash with K.
    // A RADIAL2 of 0.1 next to K is an error in ReadErrors.
    EXPECT_EQ("", takeJoinedMessages());
    EXPECT_EQ(0.2f, k.cameras[0].k);
}

TEST(KhCalibrationFile, NamesThatWouldNotReadBackAreRefused) {
    for (const char* name :
         {"two\nlines", " blank first", "opens {", "continued \\", "tab\there"}) {
        KhCalibrationFileData d;
        d.setNumCameras(2);
        // The bad name is on the second camera on purpose. The output must still be empty, so
        // names have to be checked before the first byte goes out and not as each camera is
        // written.
        d.cameras[1].name = name;
        std::ostringstream os;
        d.write(os);
        EXPECT_TRUE(os.fail()) << name;
        EXPECT_EQ("", os.str()) << name;
        EXPECT_EQ("The name of camera 2 cannot be written to a calibration file.",
                  takeJoinedMessages());
    }
    KhCalibrationFileData d;
    d.setNumCameras(1);
    // Braces, quotes and a colon within the name are harmless; it is the brace at the end, as in
    // "opens {", that is refused.
    d.cameras[0].name = "Camera {3} \"left\": x";
    KhCalibrationFileData back = readText(written(d));
    EXPECT_EQ("", takeJoinedMessages());
    EXPECT_TRUE(back.cameras[0].name == d.cameras[0].name);
}

TEST(KhCalibrationFile, CameraRecordsAndReset) {
    KhCalibrationFileData d;
    d.setNumCameras(2);
    // A Camera record gathers one camera's values from the arrays, which are indexed by parameter
    // first and camera second. So c.dlt[3] comes back from setCamera as d.dlt[3][1].
    KhCalibrationFileData::Camera c = d.camera(1);
    ASSERT_EQ(11, c.dlt.count());
    c.dlt[3] = 4;
    c.k = 0.5f;
    c.name = "cam";
    c.frames.resize(2);
    // Frame 1 of the record is left without values; only frame 2 gets its eleven.
    c.frames[1].resize(11, 7.0f);
    d.setCamera(1, c);
    EXPECT_EQ(4.0f, d.dlt[3][1]);
    EXPECT_TRUE(d.anyFrames());
    EXPECT_FALSE(d.hasCalibration(0));
    // The reset takes away the calibration but keeps K and the name.
    d.resetCamera(1);
    EXPECT_FALSE(d.hasCalibration(1));
    EXPECT_EQ(0.5f, d.cameras[1].k);
    EXPECT_TRUE(d.cameras[1].name == "cam");
    // One array for each parameter with one entry for each camera, in the same order as dlt.
    // Filling array k with k shows whether a parameter lands in the wrong place.
    KtDArray<float> values[11];
    for (int k = 0; k < 11; ++k)
        values[k].resize(2, float(k));
    d.setDlt(values);
    EXPECT_EQ(10.0f, d.dlt[10][1]);
    // Lowering the count must also shorten the parameter arrays, or they would disagree with
    // numCameras.
    d.setNumCameras(1);
    EXPECT_EQ(1, d.dlt[4].count());
}

TEST(KhCalibrationFile, FilesSaveAndRead) {
    ScratchDir dir;
    KhCalibrationFileData d;
    d.setNumCameras(1);
    d.dlt[5][0] = 3.25f;
    // The same calls handle both names, and the data read back has to write the same text in
    // either case.
    for (const char* name : {"cams.cal", "cams.cal.gz"}) {
        const std::string path = dir.file(name);
        ASSERT_TRUE(d.writeFile(path.c_str()));
        KhCalibrationFileData back;
        back.readFile(path.c_str());
        EXPECT_EQ("", takeJoinedMessages());
        EXPECT_EQ(written(d), written(back));
    }
    const std::string missing = dir.file("none.cal");
    KhCalibrationFileData back;
    back.readFile(missing.c_str());
    EXPECT_EQ("Cannot open calibration data file '" + missing + "'.", takeJoinedMessages());
    const std::string broken = dir.file("broken.cal");
    // The header is valid and the fault lies in a camera, so the message about the file is
    // followed by the reader's own. For the missing file above there is only the message about
    // opening it.
    writeWhole(broken, std::string(kHeader) + "CAMERA {\n  K: x\n}\n");
    back.readFile(broken.c_str());
    EXPECT_EQ("Unable to read calibration file '" + broken + "'. | Invalid K value in camera 1.",
              takeJoinedMessages());
    EXPECT_FALSE(d.writeFile((dir.path() + "/no/dir/x.cal").c_str()));
    EXPECT_TRUE(newestIsError());
    takeMessages();
}

} // namespace
