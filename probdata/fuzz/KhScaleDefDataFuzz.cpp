// Fuzzing the scale definition reader on a memory buffer against a small fixed problem
// definition, leniently and strictly. Whatever the writer accepts must read back without an
// error. (The bytes may change in the last digit: body scaling axes are normalised again on
// every read.)
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "probdata/KhScaleDefData.h"
#include "probdata/testsupport/ProbDataFuzzSupport.h"

namespace {
const char* const kName = "scale definition fuzz";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const KhProbDefData& probDef = fuzzProbDef();
    std::string text(reinterpret_cast<const char*>(data), size);
    {
        KhScaleDefData strict;
        std::istringstream is(text);
        strict.read(is, probDef, false);
        KtDefaultMessageList.clear();
    }
    KhScaleDefData scale;
    {
        std::istringstream is(text);
        scale.read(is, probDef, true);
    }
    bool failed = fuzzNewestIsError();
    KtDefaultMessageList.clear();
    if (!failed) {
        std::ostringstream first;
        if (scale.write(first, probDef) && !fuzzNewestIsError()) {
            KhScaleDefData again;
            std::istringstream is(first.str());
            again.read(is, probDef, true);
            if (fuzzNewestIsError())
                fuzzFail(kName, "written file does not read back: " + fuzzNewestText(),
                         first.str());
        }
    }
    KtDefaultMessageList.clear();
    return 0;
}
