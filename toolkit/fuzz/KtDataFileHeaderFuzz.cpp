// Fuzzing the datafile header: the input is checked as a header under two application
// versions, and a header written with a version taken from the input must read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "toolkit/KtDataFileHeader.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FuzzSupport.h"

namespace {

const char* const kMagic = "Kyn Problem Definition File";

const char* const kName = "datafile header fuzz";

// The header check either pushes nothing or leaves an error as the newest message.
void check(const std::string& text, float applicationVersion) {
    KtMessageList list;
    std::istringstream is(text);
    KtReadDataFileHeader(is, KtStr(kMagic), &list, applicationVersion);
    if (list.hasMessages() && !list.newestIsError())
        fuzzFail(kName, "header check left a warning", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    check(text, 1.0f);
    check(text, 22.5f);

    // Versions as the formats use them: hundredths, written with two decimals.
    if (size >= 2) {
        int hundredths = int(int16_t(uint16_t(data[0]) | uint16_t(data[1]) << 8));
        float version = float(hundredths) / 100.0f;
        std::ostringstream os;
        os.precision(7);
        KtWriteDataFileHeader(os, kMagic, version);
        os << "ENTRY: 1\n";
        if (!os || os.precision() != 7)
            fuzzFail(kName, "writer changed the stream's state", os.str());
        KtMessageList list;
        std::istringstream is(os.str());
        KtReadDataFileHeader(is, KtStr(kMagic), &list, version);
        if (list.hasMessages())
            fuzzFail(kName, "a written header does not read back", os.str());
        std::string rest;
        std::getline(is, rest);
        if (rest != "ENTRY: 1")
            fuzzFail(kName, "the header check did not stop after the version line", os.str());
    }
    KtDefaultMessageList.clear();
    return 0;
}
