// Tag lines through the one-line tag parser in both modes; whatever reads must write back
// and read again to the same list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/KaTag.h"
#include "toolkit/KtMessageList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos)
        return 0;
    for (bool colon : {true, false}) {
        KtMessageList messages;
        KtStr line(text.c_str());
        KaTagList* list = nullptr;
        KaParseTags(line, list, colon, &messages);
        if (list) {
            // Values with line breaks are kept as they are; only single-line lists must read
            // back unchanged.
            KtStr written = KaTagsToString(*list, colon);
            if (!written.findChar('\n') && !written.findChar('\r')) {
                KaTagList* back = nullptr;
                KtMessageList again;
                KtStr copy = written;
                if (!KaParseTags(copy, back, colon, &again) || !KaTagsEqual(list, back))
                    std::abort();
                delete back;
            }
        }
        delete list;
    }
    return 0;
}
