// Fuzzing the body definition reader on a memory buffer against a small fixed problem
// definition, includes left unresolved. Whatever the writer accepts must read back without an
// error and write the same bytes again. A read from a buffer that holds the whole text must
// leave what a read one character at a time leaves. A last read is cancelled part-way.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "probdata/KhBodyDefData.h"
#include "probdata/testsupport/BodyDefReadOutcome.h"
#include "probdata/testsupport/ProbDataFuzzSupport.h"
#include "probdata/testsupport/StreamExtractionSteps.h"

namespace {

const char* const kName = "body definition fuzz";

int cancelCountdown = 0;

bool cancelAfterCountdown(void*) {
    return --cancelCountdown == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const KhProbDefData& probDef = fuzzProbDef();
    std::string text(reinterpret_cast<const char*>(data), size);
    KhBodyDefData body;
    {
        std::istringstream is(text);
        body.read(is, &probDef, false);
    }
    bool failed = fuzzNewestIsError();
    KtDefaultMessageList.clear();
    if (!failed) {
        KhBodyDefData copy(body);
        if (copy != body)
            fuzzFail(kName, "a copy differs from its original", text);
        body.validate();
        KtDefaultMessageList.clear();
        std::ostringstream first;
        if (body.write(first, &probDef)) {
            KhBodyDefData again;
            std::istringstream is(first.str());
            again.read(is, &probDef, false);
            if (fuzzNewestIsError())
                fuzzFail(kName, "written file does not read back: " + fuzzNewestText(),
                         first.str());
            KtDefaultMessageList.clear();
            std::ostringstream second;
            if (!again.write(second, &probDef) || second.str() != first.str())
                fuzzFail(kName, "writing what was read back changes the file", first.str());
        }
        KtDefaultMessageList.clear();
    }

    {
        std::istringstream held(text);
        LoggingChunkBuf oneByOne(text, 0);
        std::istream general(&oneByOne);
        if (bodyDefReadOutcome(held, &probDef) != bodyDefReadOutcome(general, &probDef))
            fuzzFail(kName,
                     "a buffer holding the text reads otherwise than one character at a time",
                     text);
        KtDefaultMessageList.clear();
    }

    cancelCountdown = 3;
    KtCancelHook = cancelAfterCountdown;
    {
        KhBodyDefData cancelled;
        std::istringstream is(text);
        cancelled.read(is, &probDef, false);
    }
    KtCancelHook = nullptr;
    KtDefaultMessageList.clear();
    return 0;
}
