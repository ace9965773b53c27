// The measured data file: a header, the number of constants and that many reals.
#include "probdata/KhMeasuredData.h"

#include <algorithm>
#include <vector>

#include "probdata/KhScaleDefTokens.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"

namespace {
// Loads a list of reals from a stream or a file into the array itself. readFile() checks and opens
// the path, passes the stream to read() and judges the outcome by the errors pushed to the default
// message list since its mark. read() accepts the header, then the count, and touches the array
// only once the values are gathered, so a bad header or count leaves the old contents in place.
const char* const kMagic = "Kyn Measured File";
} // namespace

bool KhMeasuredData::read(std::istream& in) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    if (!KhReadScaleFileHeader(in, kMagic, &KtDefaultMessageList)) {
        KtReportError("File does not contain measured data.");
        return false;
    }
    KhScaleStreamTokens tokens(in);
    int count = 0;
    if (!tokens.readInt(count, "measured count"))
        return false;
    if (count < 0) {
        KtReportError("Invalid measured count %d.", count);
        return false;
    }
    // The values are gathered first, so that a count larger than the file does not size the
    // array beyond what the file holds.
    std::vector<float> values;
    values.reserve(size_t(std::min(count, 1 << 16)));
    bool complete = true;
    for (int i = 0; i < count; ++i) {
        float v = 0;
        if (!tokens.readReal(v, "measured entry")) {
            complete = false;
            break;
        }
        values.push_back(v);
    }
    // A read that breaks off keeps what it got. With 5 declared and 3 read, an array already
    // holding 5 keeps its size and has only its first 3 elements replaced; one holding 2 is
    // resized to 3.
    int size = complete ? count : int(values.size());
    if (size != this->count() && !(!complete && count == this->count()))
        resize(size);
    for (size_t i = 0; i < values.size(); ++i)
        (*this)[int(i)] = values[i];
    return complete && !KtDefaultMessageList.errorSince(mark);
}

bool KhMeasuredData::readFile(const char* path) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    if (!KtCheckReadableCompressed(path, &KtDefaultMessageList))
        return false;
    KtCompIFStream in;
    in.refuseZeroBytes();
    in.open(path, &KtDefaultMessageList);
    if (!in.is_open() || !in) {
        KtReportError("Unable to open \"%s\".", path);
        return false;
    }
    read(in);
    // The verdict waits until after finish(), so an error pushed while the stream is finished
    // fails the file too.
    in.finish();
    if (KtDefaultMessageList.errorSince(mark)) {
        KtReportError("Unable to read \"%s\".", path);
        return false;
    }
    return true;
}

bool KhMeasuredData::isMeasuredFile(const char* path) {
    return KhIsScaleFile(path, kMagic);
}
