// Fuzzing the problem definition reader on a memory buffer, includes left unresolved. What
// reads without an error is checked, copied and written; whatever the writer accepts must read
// back without an error and write the same bytes again. A second read is cancelled part-way.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "probdata/KhProbDefData.h"
#include "probdata/testsupport/ProbDataFuzzSupport.h"
#include "toolkit/KtMessageList.h"

namespace {

const char* const kName = "problem definition fuzz";

int cancelCountdown = 0;

bool cancelAfterCountdown(void*) {
    return --cancelCountdown == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    KhProbDefData def;
    {
        std::istringstream is(text);
        def.readContents(is, false);
    }
    if (fuzzNewestIsError()) {
        KtDefaultMessageList.clear();
    } else {
        KtDefaultMessageList.clear();
        KtMessageList checks;
        def.validate(&checks);

        KhProbDefData copy(def);
        if (!(copy == def))
            fuzzFail(kName, "a copy differs from its original", text);

        std::ostringstream first;
        if (def.write(first)) {
            KhProbDefData again;
            std::istringstream is(first.str());
            again.readContents(is, false);
            if (KtDefaultMessageList.hasMessages())
                fuzzFail(kName, ("written file does not read back: " + fuzzNewestText()).c_str(),
                         first.str());
            std::ostringstream second;
            if (!again.write(second))
                fuzzFail(kName, "a definition read back from a written file cannot be written",
                         first.str());
            if (second.str() != first.str())
                fuzzFail(kName, "writing what was read back changes the file", first.str());
        }
        KtDefaultMessageList.clear();
    }

    // A cancel at the third poll keeps what was read and ends the read with a warning.
    cancelCountdown = 3;
    KtCancelHook = cancelAfterCountdown;
    {
        KhProbDefData cancelled;
        std::istringstream is(text);
        cancelled.readContents(is, false);
    }
    KtCancelHook = nullptr;
    if (cancelCountdown <= 0 && fuzzNewestText() != "Read aborted.")
        fuzzFail(kName, "a cancelled read did not end with the abort warning", text);
    KtDefaultMessageList.clear();
    return 0;
}
