// Hostile input for the project reader: a named pipe, a device or a directory given as the file
// is refused at once, and a zero byte or an over-long line stops the read with its error before
// any entry is changed, each read under a deadline.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "project/KhProject.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/HostileInputSupport.h"

namespace {

using testsupport::HostileInputCase;
using testsupport::HostileRead;

HostileRead readProject(const std::string& path) {
    KhProject p;
    const KtStr before = p.fileName;
    HostileRead r;
    r.succeeded = p.readFile(path.c_str());
    r.previousKept = p.fileName == before;
    return r;
}

HostileRead checkProject(const std::string& path) {
    HostileRead r;
    r.succeeded = KhProject::isProjectFile(path.c_str());
    return r;
}

const std::string header = "Kyn Project File\nv3.00\n";

// A project file of the header and the text, written in pieces of the given count.
std::function<std::string(const testsupport::ScratchDir&)>
projectFile(const std::string& text, int copies = 1, const std::string& end = "") {
    return [text, copies, end](const testsupport::ScratchDir& dir) {
        const std::string path = dir.file("p.prj");
        FILE* f = std::fopen(path.c_str(), "w");
        std::fwrite(header.data(), 1, header.size(), f);
        for (int i = 0; i < copies; ++i)
            std::fwrite(text.data(), 1, text.size(), f);
        std::fwrite(end.data(), 1, end.size(), f);
        std::fclose(f);
        return path;
    };
}

using ProjectHostileInput = testsupport::HostileInputTest;

TEST_P(ProjectHostileInput, IsRefusedAtOnce) {
    expectRefused();
}

using testsupport::directoryNamed;
using testsupport::namedPipe;
using testsupport::zeroDevice;

const char* const notRegular = testsupport::kNotRegular;
const char* const unableToOpen = "Unable to open file '@'.";

INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectHostileInput,
    ::testing::Values(
        HostileInputCase{
            "ProjectFromPipe", namedPipe("p.prj"), readProject, {notRegular, unableToOpen}},
        HostileInputCase{
            "ProjectFromDevice", zeroDevice("p.prj"), readProject, {notRegular, unableToOpen}},
        HostileInputCase{
            "ProjectFromDirectory", directoryNamed("p.prj"), readProject, {unableToOpen}},
        HostileInputCase{
            "ProjectCheckFromPipe", namedPipe("p.prj"), checkProject, {notRegular, unableToOpen}},
        HostileInputCase{"ZeroByteInAName",
                         projectFile("COMMENT: fine\n" + std::string("PROBLEM_SPEC: a\0b\n", 17)),
                         readProject,
                         {"Line 4 of \"@\" holds a zero byte.", "Error reading @."}},
        // 17 MiB on one line, beyond the tag reader's cap of 16 MiB.
        HostileInputCase{
            "LineBeyondTheCap",
            projectFile("COMMENT: " + std::string(1 << 20, 'x'), 17, "\n"),
            readProject,
            {"Line 3 of \"@\" is longer than 16777216 characters.", "Error reading @."}}),
    testsupport::hostileInputName);

} // namespace
