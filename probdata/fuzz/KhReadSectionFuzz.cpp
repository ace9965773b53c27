// Fuzzing the stream number helpers against the stream extractions they stand for: the first
// byte picks how the buffer hands the text over (in pieces of a size, or without a get area),
// the next up to six bytes a sequence of steps, the rest is the text. Every step must give the
// same success, value and state on both sides, the buffer must be asked for more at the same
// positions, and the next character must be the same. The same text and number steps go through
// the window of plain numbers too, which must take what the stream extractions take.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

#include "probdata/testsupport/StreamExtractionSteps.h"
#include "toolkit/testsupport/FuzzSupport.h"

namespace {
const char* const kName = "stream number helpers fuzz";
const size_t kPieces[] = {0, 1, 2, 3, 5, 8, 16, 4096};
const char kSteps[] = {'d', 'f', 'i', 'w', 'l'};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const size_t piece = kPieces[data[0] % 8];
    std::string steps;
    size_t at = 1;
    // Step bytes up to the first one at or above 0xf0, at most six of them.
    for (; at < size && steps.size() < 6 && data[at] < 0xf0; ++at)
        steps += kSteps[data[at] % 5];
    if (at < size)
        ++at;
    const std::string text(reinterpret_cast<const char*>(data) + at, size - at);
    LoggingChunkBuf mineBuf(text, piece), theirsBuf(text, piece);
    std::istream mine(&mineBuf), theirs(&theirsBuf);
    std::string mineOut, theirsOut;
    for (char step : steps) {
        mineOut += stepByHelper(mine, step);
        theirsOut += stepByStream(theirs, step);
    }
    mine.clear();
    theirs.clear();
    mineOut += "next " + std::to_string(mine.peek());
    theirsOut += "next " + std::to_string(theirs.peek());
    if (mineOut != theirsOut)
        fuzzFail(kName, "steps " + steps + ": " + mineOut + " | " + theirsOut, text);
    if (mineBuf.log() != theirsBuf.log())
        fuzzFail(kName, "steps " + steps + ": the buffer is asked at other positions", text);
    std::string numbers;
    for (char step : steps)
        if (step == 'd' || step == 'f' || step == 'i')
            numbers += step;
    if (!numbers.empty() && numbers.size() <= 4) {
        bool taken = false;
        const std::string window =
            windowAgainstStream(text, numbers, &taken, 16 * (1 + int(data[0] / 8 % 4)));
        if (!window.empty())
            fuzzFail(kName, "window " + numbers + ": " + window, text);
    }
    return 0;
}
