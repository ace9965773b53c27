// Runs the built specprobe program on fixed arguments and compares its standard output, its
// standard error and its exit status with the expected ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/ProcessTestSupport.h"

namespace {

// Drives the built program as a separate process and checks its exact text and exit status. Most
// tests list their runs as a table of Case values, which expectRuns passes one by one to run, and
// run adds the fixed program path. The test for unwritable output calls run directly, because it
// has to choose what the standard output is connected to. File names in the arguments and in the
// expected messages are relative, so the directory handed to run is part of what each test
// expects.
const std::string kProgram = std::string(VANDRA_BINARY_DIR) + "/specprobe/specprobe";

using testsupport::ProgramOutput;

// The output mode defaults to Collected, so only a test that needs a failing standard output has
// to name one.
testsupport::ProgramRun run(const std::vector<std::string>& args, const std::string& directory,
                            ProgramOutput output = ProgramOutput::Collected) {
    return testsupport::runProgram(kProgram, args, directory, output);
}

const std::string kData = VANDRA_TEST_DATA_DIR;

// The tables fill this by position: arguments, standard output, standard error, status. The two
// texts have the same type, so swapping them in a row still compiles and shows up only as a
// failing comparison.
struct Case {
    std::vector<std::string> args;
    std::string out, err;
    int status;
};

// The checks are EXPECT rather than ASSERT, so one mismatch hides neither the other two results of
// the same run nor the cases after it.
void expectRuns(const std::vector<Case>& cases, const std::string& directory) {
    for (const Case& c : cases) {
        std::string label;
        // Brackets keep the argument boundaries visible in a failure message: {"info", "a.psp"}
        // becomes [info][a.psp]. A single empty argument shows as [] while no arguments at all
        // give an empty label, and the usage table has both cases.
        for (const std::string& a : c.args)
            label += "[" + a + "]";
        testsupport::ProgramRun r = run(c.args, directory);
        EXPECT_EQ(r.out, c.out) << label;
        EXPECT_EQ(r.err, c.err) << label;
        EXPECT_EQ(r.status, c.status) << label;
    }
}

// The rows pin how the first argument is matched: case matters, and -v and -changes count only
// when they stand alone, so "-v x" is reported as an unknown operation. An unknown word gives the
// same message with or without a parameter, whereas info separates a missing parameter from
// surplus ones. No row expects a "Read" line, so a.psp does not have to exist.
TEST(SpecprobeCommandLine, UsageTable) {
    const std::string unknown = "Unknown operation: ";
    expectRuns(
        {
            {{}, "", "Usage: specprobe info <.psp>\n", 1},
            {{"-v"}, std::string("specprobe ") + VANDRA_RELEASE + "\n", "", 0},
            {{"-changes"}, "", "", 0},
            {{"-v", "x"}, "", unknown + "-v\n", 1},
            {{"-changes", "x"}, "", unknown + "-changes\n", 1},
            {{"list", "a.psp"}, "", unknown + "list\n", 1},
            {{"list"}, "", unknown + "list\n", 1},
            {{"Info", "a.psp"}, "", unknown + "Info\n", 1},
            {{"--v"}, "", unknown + "--v\n", 1},
            {{"-V"}, "", unknown + "-V\n", 1},
            {{""}, "", unknown + "\n", 1},
            {{"info"}, "", "No value given for <.psp>\n", 1},
            {{"info", "a.psp", "b.psp"}, "", "Too many parameters given.\n", 1},
            {{"info", "a.psp", "b.psp", "c.psp"}, "", "Too many parameters given.\n", 1},
        },
        kData);
}

// Both examples load from the repository root, their member paths relative to it.
TEST(SpecprobeInfo, ExampleProblemsFromTheRepositoryRoot) {
    // Builds the progress text of a clean load, one line for each file. The extensions stand in
    // the order the files are read, and the text is compared as a whole, so reordering them breaks
    // the match.
    auto reads = [](const std::string& base) {
        std::string text;
        for (const char* extension : {".psp", ".pdf", ".bdf", ".lmt", ".sdf"})
            text += "Read " + base + extension + "\n";
        return text;
    };
    expectRuns({{{"info", "examples/sample/sample.psp"},
                 readWhole(testData("sample.out")),
                 reads("examples/sample/sample"),
                 0},
                {{"info", "examples/features/features.psp"},
                 readWhole(testData("features.out")),
                 reads("examples/features/features"),
                 0}},
               VANDRA_SOURCE_DIR);
}

TEST(SpecprobeInfo, AnOutputThatCannotBeWrittenIsAnError) {
    // Progress goes to the standard error, so all five lines are still expected when the dump
    // itself cannot be written.
    const std::string reads = "Read examples/sample/sample.psp\n"
                              "Read examples/sample/sample.pdf\n"
                              "Read examples/sample/sample.bdf\n"
                              "Read examples/sample/sample.lmt\n"
                              "Read examples/sample/sample.sdf\n";
    // Pairs a way of making the standard output fail with the system's error text that the program
    // has to quote.
    struct Where {
        ProgramOutput output;
        std::string reason;
    };
    // The dump and the version text each go to the standard output alone.
    struct Run {
        std::vector<std::string> args;
        // Text expected ahead of the error message; empty for -v, which loads no files.
        std::string progress;
    };
    // Two commands against two kinds of failure make four runs.
    for (const Run& what : {Run{{"info", "examples/sample/sample.psp"}, reads}, Run{{"-v"}, ""}}) {
        for (const Where& w : {Where{ProgramOutput::FullDevice, "No space left on device"},
                               Where{ProgramOutput::Closed, "Bad file descriptor"}}) {
            // Adds the command and the reason, such as "-v, Bad file descriptor", to any failure
            // in this pass of the loop.
            SCOPED_TRACE(what.args[0] + ", " + w.reason);
            testsupport::ProgramRun r = run(what.args, VANDRA_SOURCE_DIR, w.output);
            EXPECT_EQ(1, r.status);
            EXPECT_EQ("", r.out);
            // For -v the progress part is empty, so the error block has to be the entire standard
            // error.
            EXPECT_EQ(what.progress + "\n\nERROR: Unable to write to the standard output: " +
                          w.reason + ".\n\n",
                      r.err);
        }
    }
}

// The member files of each fixture are named relative to the fixture directory, where the
// program runs.
TEST(SpecprobeInfo, LoadsWithWarningsAndDumps) {
    // Several messages share one WARNING heading. Later lines are indented by nine spaces, the
    // width of "WARNING: ", and the block closes with a line holding only that indentation, so the
    // trailing spaces are significant.
    const std::string mixedWarnings =
        "\n\n"
        "WARNING: A global constraint was specified for body Root which has differing\n"
        "         magnitudes for the local and global vectors.  Adjusting the vectors.\n"
        "         Variable 'Nope' is not in the problem definition.\n"
        "         The SCALE_REAL_COUNT (5) is greater than the number of reals in the\n"
        "         problem definition (3).\n"
        "         \n\n";
    // Warnings leave the status at 0 and the dump is still printed. The first two cases share
    // mixed.lmt and mixed.sdf, so an edit to either fixture affects both: with the problem
    // definition only 'Nope' is unknown and 3 reals are counted, without it 'Bend' is unknown too
    // and the count is 0.
    expectRuns(
        {
            // Every member file read; the dump's own warnings come before the message list.
            {{"info", "mixed.psp"},
             readWhole(testData("mixed.out")),
             "Read mixed.psp\nRead mixed.pdf\nRead mixed.bdf\nRead mixed.lmt\nRead mixed.sdf\n"
             "Body Loose is missing in the unscaled body def\n"
             "Marker 3 is not in the unscaled bodydef.\n" +
                 mixedWarnings,
             0},
            // Without a problem definition the scale definition's references become warnings.
            {{"info", "noprobdef.psp"},
             "scaling_var s1 name=Free\n"
             "scaling_params scale_real_count=5 default_real_weight=1\n"
             "temp_marker id=6 body=Arm weight=1 local=(0 0 0)\n"
             "scaling_vector_constraint body=Root local_direction=(0 0 1) "
             "global_direction=(1 0 0) weight=6\n"
             "scaling_pose Stand\n",
             "Read noprobdef.psp\nRead mixed.lmt\nRead mixed.sdf\n"
             "\n\n"
             "WARNING: Temp 6 is relative to body Arm, which is not in the problem\n"
             "         definition.\n"
             "         Temp 6 is attached to body Arm, which is not in the problem\n"
             "         definition.\n"
             "         A global constraint was specified for body Root which has differing\n"
             "         magnitudes for the local and global vectors.  Adjusting the vectors.\n"
             "         A global constraint was specified for body Root, but this body is not\n"
             "         in the problem definition.\n"
             "         Variable 'Nope' is not in the problem definition.\n"
             "         Variable 'Bend' is not in the problem definition.\n"
             "         The SCALE_REAL_COUNT (5) is greater than the number of reals in the\n"
             "         problem definition (0).\n"
             "         \n\n",
             0},
            // Included problem definitions are merged; an empty scale definition dumps nothing.
            {{"info", "include.psp"},
             "sys_var v1 description=\"Top Turn\"\n"
             "sys_var v2 description=\"Limb Bend_L\"\n"
             "body Top id=1 transforms=(rz=v1)\n"
             "body Limb_L id=12 transforms=(rx=v2)\n"
             "real_marker id=1 body=Top weight=1\n"
             "real_marker id=2 body=Limb_L weight=0.5\n",
             "Read include.psp\nRead include.pdf\nRead empty.lmt\nRead empty.sdf\n"
             "Body Top is missing in the unscaled body def\n"
             "Body Limb_L is missing in the unscaled body def\n"
             "Marker 1 is not in the unscaled bodydef.\n"
             "Marker 2 is not in the unscaled bodydef.\n",
             0},
        },
        kData);
}

// Each case expects an empty standard output and status 1, so a failed load must not leave a
// partial dump. The "Read" lines show how far loading got: a file is listed only once it has been
// read successfully, which is why bad.lmt appears in its error but not in the progress.
TEST(SpecprobeInfo, StopsAtTheFirstErrorWithoutADump) {
    const std::string read = "Read ";
    // Most cases borrow the mixed.* files for the members that load before the faulty one, so
    // those must stay valid. Where an error has several lines, the outermost context comes first
    // and the rest are indented by seven spaces, the width of "ERROR: ".
    expectRuns(
        {
            {{"info", "absent.psp"},
             "",
             "\n\nERROR: Unable to open \"absent.psp\".\n       File does not exist.\n\n",
             1},
            {{"info", "badversion.psp"},
             "",
             "\n\nERROR: File is not a valid problem specification file.\n"
             "       Unsupported datafile version 2.00.  Application supports version 1.00.\n\n",
             1},
            {{"info", "noprobdeffile.psp"},
             "",
             "Read noprobdeffile.psp\n"
             "\n\nERROR: Unable to open \"absent.pdf\".\n       File does not exist.\n\n",
             1},
            {{"info", "nobodydef.psp"},
             "",
             "Read nobodydef.psp\nRead mixed.pdf\n"
             "\n\nERROR: Unable to open \"absent.bdf\".\n       File does not exist.\n\n",
             1},
            {{"info", "badlimits.psp"},
             "",
             "Read badlimits.psp\nRead mixed.pdf\nRead mixed.bdf\n"
             "\n\nERROR: Unable to read limit data file \"bad.lmt\".\n"
             "       Unable to read limits for variable.\n"
             "       Lower limit is greater than upper limit for system variable 1\n\n",
             1},
            {{"info", "badscaledef.psp"},
             "",
             "Read badscaledef.psp\nRead mixed.pdf\nRead mixed.bdf\nRead mixed.lmt\n"
             "\n\nERROR: Unable to read \"bad.sdf\".\n"
             "       Expecting TEMPS in scale definition file, but found end of file.\n\n",
             1},
            // LIMITS and SCALEDEF are always read, so a specification must name them.
            {{"info", "nolimits.psp"},
             "",
             "Read nolimits.psp\nRead mixed.pdf\nRead mixed.bdf\n"
             "\n\nERROR: The problem specification 'nolimits.psp' names no LIMITS file.\n\n",
             1},
            {{"info", "noscaledef.psp"},
             "",
             "Read noscaledef.psp\nRead mixed.pdf\nRead mixed.bdf\nRead mixed.lmt\n"
             "\n\nERROR: The problem specification 'noscaledef.psp' names no SCALEDEF file.\n\n",
             1},
        },
        kData);
}

} // namespace
