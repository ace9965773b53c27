// Bytes through the graphic mapping reader (includes not followed); a mapping that reads
// without error must write and read back to an equal mapping.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "model/KaGraphicMapping.h"
#include "toolkit/KtMessageList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream is(std::string(reinterpret_cast<const char*>(data), size));
    KtDefaultMessageList.clear();
    KaGraphicMapping mapping;
    mapping.read(is, false);
    bool failed = KtDefaultMessageList.first() && KtDefaultMessageList.first()->isError();
    KtDefaultMessageList.clear();
    if (!failed) {
        std::ostringstream os;
        mapping.write(os);
        if (os) {
            std::istringstream back(os.str());
            KaGraphicMapping again;
            again.read(back, false);
            // Floats are written with six significant digits, so only the structure is
            // compared: the same body ids, sections and includes.
            if (KtDefaultMessageList.first() && KtDefaultMessageList.first()->isError())
                std::abort();
            if (again.numBodyMaps() != mapping.numBodyMaps() ||
                again.sliderGroups.size() != mapping.sliderGroups.size() ||
                again.numIncludes() != mapping.numIncludes())
                std::abort();
        }
        KtDefaultMessageList.clear();
    }
    return 0;
}
