// Fuzzing the body search parameters reader on a memory buffer; written values must read
// back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "probdata/KhBodySearchData.h"
#include "probdata/testsupport/ProbDataFuzzSupport.h"

namespace {
const char* const kName = "body search parameters fuzz";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    KtMessageList list;
    KhBodySearchData search;
    {
        std::istringstream is(text);
        search.read(is, &list);
    }
    // Messages about the raw input are dropped here, so that the test after reading back does not
    // count them.
    list.clear();
    KtDefaultMessageList.clear();
    // Whether the first read reported an error is not asked: whatever values it left are written
    // once checkWritable accepts them.
    if (search.checkWritable()) {
        std::ostringstream first;
        search.write(first);
        KhBodySearchData again;
        std::istringstream is(first.str());
        again.read(is, &list);
        // A message of any kind in either list fails here, not just an error.
        if (list.hasMessages() || KtDefaultMessageList.hasMessages())
            fuzzFail(kName, "written file does not read back", first.str());
        std::ostringstream second;
        again.write(second);
        if (second.str() != first.str())
            fuzzFail(kName, "writing what was read back changes the file", first.str());
    }
    // The default list outlives this call, so it is emptied before the next input.
    list.clear();
    KtDefaultMessageList.clear();
    return 0;
}
