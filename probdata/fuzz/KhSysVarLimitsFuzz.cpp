// Fuzzing the limits reader (tagged and untagged forms) on a memory buffer, includes left
// unresolved. Whatever the writer accepts must read back without an error, compare equal and
// write the same bytes again; the untagged writer's output must read back too. The input is
// also read as the body of a tagged file, with and without the tag reader doing all of it: the
// two reads must leave the same result, messages and records, also from a stream that hands
// the text over in pieces and ends it with a fault. Read as the untagged form from a buffer
// that holds it whole, it must read as it does one character at a time.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "probdata/KhSysVarLimits.h"
#include "probdata/testsupport/LimitsReadOutcome.h"
#include "probdata/testsupport/ProbDataFuzzSupport.h"

namespace {
const char* const kName = "limits fuzz";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (limitsReadOutcome(text, false) != limitsReadOutcome(text, true))
        fuzzFail(kName, "plain entries read otherwise than through the tag reader", text);
    // Once more in pieces of a size, and ended by a fault at a place, both taken from the input.
    if (size > 0) {
        const size_t chunk = 1 + data[0] % 64;
        const size_t faultAt = data[size - 1] % 2 ? size * data[size / 2] / 256 : std::string::npos;
        if (limitsReadOutcome(text, false, chunk, faultAt) !=
            limitsReadOutcome(text, true, chunk, faultAt))
            fuzzFail(kName, "a stream in pieces is read otherwise than through the tag reader",
                     text);
    }
    if (untaggedLimitsReadOutcome(text, size_t(1) << 20, std::string::npos, true) !=
        untaggedLimitsReadOutcome(text, 1, std::string::npos, true))
        fuzzFail(kName, "untagged records held whole read otherwise than one at a time", text);
    KtDefaultMessageList.clear();
    KtMessageList list;
    KhSysVarLimits limits;
    bool ok;
    {
        std::istringstream is(text);
        ok = limits.read(is, false, &list);
    }
    list.clear();
    KtDefaultMessageList.clear();
    if (ok) {
        KhSysVarLimits copy(limits);
        if (copy != limits)
            fuzzFail(kName, "a copy differs from its original", text);
        std::ostringstream first;
        if (limits.write(first)) {
            KhSysVarLimits again;
            std::istringstream is(first.str());
            if (!again.read(is, false, &list) || list.hasMessages() ||
                KtDefaultMessageList.hasMessages())
                fuzzFail(kName, "written file does not read back", first.str());
            std::ostringstream second;
            if (!again.write(second) || second.str() != first.str())
                fuzzFail(kName, "writing what was read back changes the file", first.str());
        }
        KtDefaultMessageList.clear();
        std::ostringstream untagged;
        if (limits.writeUntagged(untagged)) {
            KhSysVarLimits again;
            std::istringstream is(untagged.str());
            if (!again.read(is, false, &list) || fuzzNewestIsError() || list.newestIsError())
                fuzzFail(kName, "written untagged file does not read back", untagged.str());
        }
    }
    list.clear();
    KtDefaultMessageList.clear();
    return 0;
}
