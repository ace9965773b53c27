// Fuzzing the project file reader through a file in a private directory. Whatever reads
// without an error must either be refused by the writer with an error and nothing written, or
// write a file that reads back and writes the same bytes again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "project/KhProject.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/ProcessTestSupport.h"

namespace {

std::streambuf* standardError = nullptr;

void fail(const char* what, const std::string& text) {
    fprintf(stderr, "project file fuzz: %s\n---\n%s\n---\n", what, text.c_str());
    std::cerr.rdbuf(standardError);
    KtFlushDefaultMessages();
    abort();
}

const testsupport::ScratchDir& scratch() {
    static testsupport::ScratchDir dir;
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::ostringstream sink; // section warnings
    if (!standardError)
        standardError = std::cerr.rdbuf();
    std::cerr.rdbuf(sink.rdbuf());
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string path = scratch().file("fuzz.prj");
    testsupport::writeFile(path, text);
    KtDefaultMessageList.clear();
    KhProject p;
    bool ok = p.readFile(path.c_str());
    bool error = KtDefaultMessageList.first() && KtDefaultMessageList.first()->isError();
    KtDefaultMessageList.clear();
    if (ok && !error) {
        std::ostringstream first;
        if (!p.write(first)) {
            // A value that would not read back is refused with a message, before anything
            // is written.
            if (!first.str().empty())
                fail("a refused write wrote text", first.str());
            if (!KtDefaultMessageList.first() || !KtDefaultMessageList.first()->isError())
                fail("a refused write gave no error", text);
            KtDefaultMessageList.clear();
            sink.str("");
            return 0;
        }
        KhProject again;
        std::istringstream in(first.str());
        testsupport::MapEnv env;
        std::ostringstream warnings;
        if (!again.readStream(in, env, warnings))
            fail("the written file does not read back", first.str());
        std::ostringstream second;
        again.write(second);
        if (second.str() != first.str())
            fail("writing what was read back changes the file", first.str());
    }
    KtDefaultMessageList.clear();
    sink.str("");
    return 0;
}
