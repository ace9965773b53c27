// Fuzzing the unscaled body data reader on a memory buffer: every check runs on what was read,
// and a set that read without an error must read back from its written form without one,
// unless the writer refuses it with an error and writes nothing.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "probdata/KhUnscaledData.h"
#include "probdata/testsupport/ProbDataFuzzSupport.h"

namespace {
const char* const kName = "unscaled body data fuzz";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    KhUnscaledData unscaled;
    {
        std::istringstream is(text);
        unscaled.read(is);
    }
    bool failed = fuzzNewestIsError();
    KtDefaultMessageList.clear();
    if (!failed) {
        KhUnscaledData copy(unscaled);
        // The checks write the first gap they find to the standard error stream.
        std::streambuf* saved = std::cerr.rdbuf(nullptr);
        copy.hasDuplicateMarkerIds();
        copy.markerIdsStartAtOne();
        copy.markerIdsConsecutive();
        copy.frameIdsStartAtOne();
        copy.hasDuplicateFrameIds();
        copy.frameIdsConsecutive();
        copy.hasDuplicateBodyNames();
        copy.bodyNumbersStartAtOne();
        copy.bodyNumbersConsecutive();
        copy.weightedBodiesPrecede();
        copy.sortBodies();
        std::cerr.rdbuf(saved);
        std::cerr.clear();

        std::ostringstream first;
        if (!unscaled.write(first)) {
            // A refused set leaves its reason and writes nothing.
            if (!fuzzNewestIsError() || !first.str().empty())
                fuzzFail(kName, "a refused write left no error or wrote text", first.str());
            KtDefaultMessageList.clear();
            return 0;
        }
        KhUnscaledData again;
        std::istringstream is(first.str());
        again.read(is);
        if (fuzzNewestIsError())
            fuzzFail(kName, "written file does not read back: " + fuzzNewestText(), first.str());
    }
    KtDefaultMessageList.clear();
    return 0;
}
