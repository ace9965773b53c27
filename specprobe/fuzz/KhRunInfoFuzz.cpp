// Fuzzing the info operation as a whole. The input holds the member files of one problem,
// separated by lines of "%%": problem definition, body definition, limits, scale definition.
// They are written into a private scratch directory, which becomes the working directory, so
// that INCLUDE entries name further member files (or the files themselves). A fixed problem
// specification names them; the dump goes to a null stream.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "probdata/testsupport/ProbDataFuzzSupport.h"
#include "specprobe/KhRunInfo.h"

namespace {

const char* const kMembers[] = {"p.pdf", "p.bdf", "p.lmt", "p.sdf"};

std::vector<std::string> splitMembers(const std::string& text) {
    std::vector<std::string> parts(1);
    size_t pos = 0;
    while (parts.size() < 4) {
        size_t sep = text.find("\n%%\n", pos);
        if (sep == std::string::npos)
            break;
        parts.back() = text.substr(pos, sep + 1 - pos);
        parts.emplace_back();
        pos = sep + 4;
    }
    parts.back() = text.substr(pos);
    parts.resize(4);
    return parts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool inScratch = [] {
        if (chdir(fuzzScratchDir().c_str()) != 0)
            fuzzFail("info fuzz", "cannot enter the scratch directory", fuzzScratchDir());
        fuzzWriteFile("p.psp", "Kyn Problem Specification File\nv1.00\n"
                               "PROBDEF: p.pdf\nUNSCALEDBODYDEF: p.bdf\nLIMITS: p.lmt\n"
                               "SCALEDEF: p.sdf\nMatch: BodyName\n");
        return true;
    }();
    (void)inScratch;

    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts = splitMembers(text);
    for (size_t i = 0; i < parts.size(); ++i)
        fuzzWriteFile(kMembers[i], parts[i]);

    std::streambuf* out = std::cout.rdbuf(nullptr);
    std::streambuf* err = std::cerr.rdbuf(nullptr);
    KhRunInfo(KtStr("p.psp"));
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    std::cout.clear();
    std::cerr.clear();
    KtDefaultMessageList.clear();
    return 0;
}
