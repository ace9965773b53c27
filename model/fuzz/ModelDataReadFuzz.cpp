// Fuzzing the version-2 model definition reader: the input is read as a whole file (header and
// top-level entries; INCLUDE entries are recorded, never followed). A definition that reads
// without an error must write out, read back without an error, and write the same text again:
// the writer's normal form is stable.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "model/KaModelData.h"
#include "model/KaModelDataLexer.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStringStream.h"

namespace {

bool newestIsError() {
    return KtDefaultMessageList.first() && KtDefaultMessageList.first()->isError();
}

// Reads a whole file text; false when the read reported an error.
bool readDefinition(const std::string& text, KaModelData& d) {
    KtDefaultMessageList.clear();
    KtISStream in(text.c_str());
    if (!KaReadModelDataHeader(in, nullptr, &KtDefaultMessageList))
        return false;
    d.readContents(in, KtStr("/fuzz"));
    return !newestIsError();
}

std::string written(const KaModelData& d) {
    std::ostringstream out;
    d.write(out);
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos)
        return 0; // the reader works on text; a zero byte ends it early
    KaModelData d;
    if (!readDefinition(text, d)) {
        KtDefaultMessageList.clear();
        return 0;
    }
    KaModelData copy(d);
    std::string first = written(copy);
    if (newestIsError()) {
        // Only records the reader refuses too may be refused by the writer.
        KtDefaultMessageList.clear();
        return 0;
    }
    KaModelData again;
    if (!readDefinition(first, again)) {
        fprintf(stderr, "written definition does not read back:\n%s\n",
                KtDefaultMessageList.first()->text().chars());
        abort();
    }
    if (written(again) != first) {
        fprintf(stderr, "the written form is not stable\n");
        abort();
    }
    KtDefaultMessageList.clear();
    return 0;
}
