// Fuzzing the section scanner over arbitrary blocks: every tag found is entered, its value
// taken and read as numbers and quoted text, and sections are walked two levels deep.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "project/KhScanner.h"
#include "toolkit/KtMessageList.h"

namespace {

void walk(KhScanner& scanner, int depth) {
    KhScanner::Value* v = scanner.current();
    if (!v)
        return;
    std::vector<KtStr> tags;
    for (const auto& entry : v->children)
        tags.push_back(entry.first);
    for (const KtStr& tag : tags) {
        int n = scanner.count(tag);
        if (scanner.enter(tag))
            scanner.leave();
        for (int i = 0; i < n; ++i) {
            scanner.enter(tag, i);
            scanner.path();
            if (scanner.getValue(&KtDefaultMessageList)) {
                float f;
                KtStr q;
                KtStr copy = scanner.text();
                scanner.text().readFloat(&f);
                scanner.checkEnd(&KtDefaultMessageList);
                copy.readQuoted(&q, &KtDefaultMessageList);
            } else if (depth < 2) {
                scanner.expectSection();
                walk(scanner, depth + 1);
            }
            scanner.warnUnknown();
            scanner.leave();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    {
        KhScanner scanner(in);
        walk(scanner, 0);
        scanner.has("KEY");
    }
    KtDefaultMessageList.clear();
    return 0;
}
