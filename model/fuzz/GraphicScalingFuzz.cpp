// Fuzzing the graphic scaling file reader (INCLUDE entries recorded, not followed). A scaling
// that reads without an error must write out in its fixed layout, read back without an error
// and write the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "model/KaGraphicScaling.h"
#include "toolkit/KtMessageList.h"

namespace {

bool newestIsError() {
    return KtDefaultMessageList.first() && KtDefaultMessageList.first()->isError();
}

std::string written(KaGraphicScaling& g) {
    std::ostringstream out;
    g.write(out);
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    KtDefaultMessageList.clear();
    KaGraphicScaling g;
    {
        std::istringstream in(text);
        g.read(in, false);
    }
    if (newestIsError()) {
        KtDefaultMessageList.clear();
        return 0;
    }
    std::string first = written(g);
    if (newestIsError()) { // a file name that cannot be written as one value
        KtDefaultMessageList.clear();
        return 0;
    }
    KaGraphicScaling back;
    std::istringstream in(first);
    back.read(in, false);
    if (newestIsError()) {
        fprintf(stderr, "written scaling does not read back: %s\n",
                KtDefaultMessageList.first()->text().chars());
        abort();
    }
    if (written(back) != first) {
        fprintf(stderr, "the written form is not stable\n");
        abort();
    }
    KtDefaultMessageList.clear();
    return 0;
}
