// Fuzzing the measured data reader on a memory buffer.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "probdata/KhMeasuredData.h"
#include "probdata/testsupport/ProbDataFuzzSupport.h"

// Reads each input once as measured data and holds the returned flag against the default message
// list.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    KhMeasuredData measured;
    std::istringstream is(text);
    // Equal values are the failure: true beside a newest error, or false without one.
    if (measured.read(is) == fuzzNewestIsError())
        fuzzFail("measured data fuzz", "the result disagrees with the message list", text);
    // An error left here could decide the next input's comparison.
    KtDefaultMessageList.clear();
    return 0;
}
