// Hostile input for the capture readers: special files given as the file are refused at once,
// and records in an order that would make the reader slow still read correctly, each read under
// a deadline.
#include <gtest/gtest.h>

#include <string>

#include "capture/KhCalibrationData.h"
#include "capture/KhCalibrationFileData.h"
#include "capture/KhGIDFrameCam.h"
#include "capture/KhRDReader.h"
#include "capture/KhRawData.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/HostileInputSupport.h"

namespace {

using testsupport::failedIfError;
using testsupport::HostileInputCase;
using testsupport::HostileRead;
using testsupport::ScratchDir;

// The reader's own result is not looked at; success or failure is taken from the messages it
// leaves, which failedIfError turns into a HostileRead. The path goes straight to readFile with no
// check of the file's kind, so the refusal must come from the reader itself.
HostileRead readCalibrationFile(const std::string& path) {
    KhCalibrationFileData d;
    d.readFile(path.c_str());
    return failedIfError();
}

// The same calibration path and zero-byte inputs as for readCalibrationFile, sent through the
// other calibration class, whose message list differs: it adds no closing line about the file as a
// whole.
HostileRead readCalibration(const std::string& path) {
    KhCalibrationData d;
    d.readFile(path.c_str());
    return failedIfError();
}

// A failed read keeps the records held before (frame 7, camera 2, ids 4 and 0).
HostileRead readGlobIds(const std::string& path) {
    KhGIDRecords records;
    // The records hold one known entry before the read, so the check below can tell a list left
    // alone from one that was emptied, extended or replaced.
    KhGIDFrameCam::create(records, 7, 2, 2)->globIds[0] = 4;
    KhGIDFrameCam::readFile(path.c_str(), records);
    // The outcome is taken right after the read, before the clean-up below has a chance to add
    // messages of its own.
    HostileRead r = failedIfError();
    // The count is tested first, so records[0] is not touched when the read left the list empty.
    // Exactly one record must remain: a file record added beside the old one also counts as not
    // kept.
    r.previousKept = records.count() == 1 && records[0]->frame == 7 && records[0]->camera == 2 &&
                     records[0]->globIds.count() == 2 && records[0]->globIds[0] == 4;
    // Clearing comes last because the comparison above still looks into the records.
    KhGIDFrameCam::clearAll(records);
    return r;
}

// Asks for frame 1 alone. The list starts empty here, so nothing is said about earlier records and
// previousKept stays as failedIfError set it.
HostileRead readGlobIdFrame(const std::string& path) {
    KhGIDRecords records;
    KhGIDFrameCam::readFrame(path.c_str(), 1, records);
    HostileRead r = failedIfError();
    KhGIDFrameCam::clearAll(records);
    return r;
}

HostileRead readRawData(const std::string& path) {
    KhRawData d;
    d.read(path.c_str());
    return failedIfError();
}

// buildIndex is called without asking isOpen first, so the case also covers a reader whose
// constructor could not open the path.
HostileRead indexRawData(const std::string& path) {
    KhRDReader reader(path.c_str());
    reader.buildIndex();
    return failedIfError();
}

// Goes through the free function, which opens the path itself, instead of through a reader object
// built by the caller.
HostileRead readRawFrame(const std::string& path) {
    KhRDFrame frame;
    KhRDReadFrameByNumber(path.c_str(), 1, frame);
    return failedIfError();
}

using CaptureHostileInput = testsupport::HostileInputTest;

// The one test body for the whole table below; what differs from case to case is carried by the
// HostileInputCase parameter.
TEST_P(CaptureHostileInput, IsRefusedAtOnce) {
    expectRefused();
}

using testsupport::directoryNamed;
using testsupport::fileWith;
using testsupport::gzipFile;
using testsupport::namedPipe;
using testsupport::zeroDevice;

const char* const notRegular = testsupport::kNotRegular;

// A row gives the case name, the maker of the input, the reader to run and the expected messages,
// where "@" takes the place of the path. Texts with a zero byte pass their length to std::string,
// since a plain literal would end at that byte: the 59 covers both header lines and the whole
// CAMERA block, the 12 covers "1 1", its line break and the eight bytes of the id line. A changed
// text needs its length counted again. The last function builds the test names from the cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureHostileInput,
    ::testing::Values(
        HostileInputCase{"CalibrationFileFromPipe", namedPipe("c.cal"), readCalibrationFile, {}},
        HostileInputCase{"CalibrationFileFromDevice", zeroDevice("c.cal"), readCalibrationFile, {}},
        HostileInputCase{"CalibrationFromPipe", namedPipe("c.cal"), readCalibration, {}},
        HostileInputCase{"GlobIdsFromPipe", namedPipe("g.gid"), readGlobIds, {notRegular}},
        HostileInputCase{"GlobIdsFromDevice", zeroDevice("g.gid"), readGlobIds, {notRegular}},
        HostileInputCase{"GlobIdsFromDirectory", directoryNamed("g.gid"), readGlobIds, {}},
        HostileInputCase{"GlobIdFrameFromPipe", namedPipe("g.gid"), readGlobIdFrame, {notRegular}},
        HostileInputCase{"RawDataFromPipe",
                         namedPipe("r.raw"),
                         readRawData,
                         {"Unable to open raw data file \"@\"."}},
        HostileInputCase{"RawDataFromDevice",
                         zeroDevice("r.raw"),
                         readRawData,
                         {"Unable to open raw data file \"@\"."}},
        HostileInputCase{"RawDataIndexFromPipe",
                         namedPipe("r.raw"),
                         indexRawData,
                         {"Unable to open raw data file \"@\"."}},
        HostileInputCase{"RawFrameFromPipe", namedPipe("r.raw"), readRawFrame, {}},
        // Sorted once at the end: a frame and camera given twice, far apart, is still found.
        HostileInputCase{"GlobIdsDuplicatedOutOfOrder",
                         fileWith("d.gid", "2 1\n  1\n1 1\n  2\n3 1\n  3\n2 1\n  4\n"),
                         readGlobIds,
                         {"Frame 2, camera 1 is duplicated.", "Unable to read \"@\"."}},
        // A zero byte would make another name or id of the text.
        HostileInputCase{
            "CalibrationNameWithZeroByte",
            fileWith("z.cal", std::string("Kyn Camera Calibration File\nv1.00\n"
                                          "CAMERA {\n  NAME: Le\0ft\n}\n",
                                          59)),
            readCalibrationFile,
            {"Line 4 of \"@\" holds a zero byte.", "Unable to read calibration file '@'."}},
        HostileInputCase{"CalibrationDataWithZeroByte",
                         fileWith("z.cal", std::string("Kyn Camera Calibration File\nv1.00\n"
                                                       "CAMERA {\n  NAME: Le\0ft\n}\n",
                                                       59)),
                         readCalibration,
                         {"Line 4 of \"@\" holds a zero byte."}},
        HostileInputCase{"GlobIdsWithZeroByte",
                         fileWith("z.gid", std::string("1 1\n  1\0  2\n", 12)),
                         readGlobIds,
                         {"Line 2 of \"@\" holds a zero byte.", "Unable to read \"@\"."}},
        // Lines of gigabytes are never taken whole: 17 MiB of free-form ids, and a
        // three-character line of 1 MiB, stop at their caps.
        HostileInputCase{"GlobIdsFreeFormLineBeyondTheCap",
                         gzipFile("l.gid.gz", "1 1\n!", std::string(1 << 20, ' '), 17, "1\n"),
                         readGlobIds,
                         {"Frame 1, Camera 1:  Error reading glob ids."}},
        HostileInputCase{"GlobIdsFixedLineBeyondTheCap",
                         gzipFile("f.gid.gz", "1 1\n", std::string(1 << 20, ' '), 1, "\n"),
                         readGlobIds,
                         {"Frame 1, Camera 1:  Error reading glob ids."}}),
    testsupport::hostileInputName);

} // namespace
