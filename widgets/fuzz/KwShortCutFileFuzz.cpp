// Fuzzing the short-cut file reader with arbitrary bytes loaded into a fresh table: nothing
// crashes or hangs, a failed load leaves the table exactly as it was and ends with an error, a
// load that succeeds reports nothing, and the table it leaves saves and loads again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FuzzSupport.h"
#include "widgets/KwShortCut.h"
#include "widgets/KwShortCutFile.h"
#include "widgets/testsupport/KwShortCutTestSupport.h"

#include <X11/keysym.h>

namespace {

const char* const kName = "short-cut file fuzz";

// The table every input starts from: a few functions with and without keys, and an alias.
void freshTable() {
    kwtest::clearShortCutTable();
    KwAddShortCut("Open", XK_O, KwControlModifier);
    KwAddShortCut("Plain", XK_F1, 0);
    KwAddShortCutFunction("Nothing");
    KwAddExtraShortCutFunction("Extra");
    KwAddShortCutAlias("OldOpen", "Open");
    KtDefaultMessageList.clear();
}

bool sameTable(const KtDArray<KwShortCut>& a, const KtDArray<KwShortCut>& b) {
    if (a.count() != b.count())
        return false;
    for (int i = 0; i < a.count(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    freshTable();
    KtDArray<KwShortCut> before;
    KwGetShortCuts(before);
    std::string path = fuzzWriteFile("input.cut", text);
    bool loaded = KwLoadShortCuts(path.c_str());
    KtDArray<KwShortCut> after;
    KwGetShortCuts(after);
    if (!loaded) {
        if (!sameTable(before, after))
            fuzzFail(kName, "a failed load changed the table", text);
        if (!KtDefaultMessageList.newestIsError())
            fuzzFail(kName, "a failed load reported no error", text);
        KtDefaultMessageList.clear();
        return 0;
    }
    if (KtDefaultMessageList.hasMessages())
        fuzzFail(kName, "a load that succeeded reported", text);
    for (int i = 0; i < after.count(); ++i)
        for (int j = i + 1; j < after.count(); ++j)
            if (after[i].functionName == after[j].functionName)
                fuzzFail(kName, "a function is in the table twice", text);
    // What a file gave is written again and read back.
    std::string saved = fuzzScratchDir() + "/saved.cut";
    if (!KwSaveShortCuts(saved.c_str()))
        fuzzFail(kName, "a loaded table does not save", text);
    freshTable();
    if (!KwLoadShortCuts(saved.c_str()))
        fuzzFail(kName, "a saved table does not load", text);
    KtDefaultMessageList.clear();
    return 0;
}
