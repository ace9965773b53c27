// Fuzzing the problem specification reader on a memory buffer. Whatever the writer accepts
// must read back without an error, compare equal (user values with an empty value are kept in
// memory but not written) and write the same bytes again. The input is also taken apart into a
// user key and value set directly: if the writer accepts them, they must read back unchanged.
// Every input also reads the same, with the same messages, when the stream hands it over in
// small pieces (whose size comes from the input's length), so that no line lies whole in the
// stream's buffer. The user values read are in key order, and reading the input again into
// what it gave, with other values, gives the same again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>

#include "probdata/KhProbSpec.h"
#include "probdata/testsupport/ProbDataFuzzSupport.h"
#include "probdata/testsupport/StreamExtractionSteps.h"

namespace {
const char* const kName = "problem specification fuzz";

// The first byte gives the key's length; the key and the rest of the input (up to a zero
// byte, where a string ends) are the user value's key and value.
void checkDirectEntry(const std::string& text) {
    if (text.empty())
        return;
    const size_t keyLength = std::min(size_t(static_cast<unsigned char>(text[0])), text.size() - 1);
    const std::string key = text.substr(1, keyLength);
    const std::string value = text.substr(1 + keyLength);
    KhProbSpec spec;
    spec.userValues[KtStr(key.c_str())] = value.c_str();
    std::ostringstream os;
    if (spec.write(os)) {
        KhProbSpec back;
        std::istringstream is(os.str());
        KtMessageList list;
        back.read(is, &list);
        KhProbSpec expected(spec);
        if (expected.userValues.begin()->second.length() == 0)
            expected.userValues.clear();
        if (list.hasMessages() || KtDefaultMessageList.hasMessages() || back != expected)
            fuzzFail(kName, "an accepted entry reads back different", os.str());
    }
    KtDefaultMessageList.clear();
}

// The texts of both lists' messages, oldest first.
std::string allMessages(const KtMessageList& list) {
    std::string text;
    const KtMessageList* const lists[] = {&list, &KtDefaultMessageList};
    for (const KtMessageList* l : lists)
        for (const KtMessage* m = l->first(); m; m = m->next())
            text += std::string(m->text().charsOrEmpty()) + '\n';
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    KtMessageList list;
    KhProbSpec spec;
    {
        std::istringstream is(text);
        spec.read(is, &list);
    }
    bool failed = list.newestIsError() || fuzzNewestIsError();
    {
        const std::string messages = allMessages(list);
        list.clear();
        KtDefaultMessageList.clear();
        LoggingChunkBuf pieces(text, 1 + size % 300);
        std::istream is(&pieces);
        KhProbSpec inPieces;
        inPieces.read(is, &list);
        if (inPieces != spec || allMessages(list) != messages)
            fuzzFail(kName, "the text reads differently in pieces", text);
    }
    {
        // The user values are in strictly ascending key order, and a lookup finds each one.
        const KhProbSpec::UserValueMap& users = spec.userValues;
        for (auto it = users.begin(); it != users.end(); ++it)
            if ((it != users.begin() && !(std::prev(it)->first < it->first)) ||
                users.find(it->first) != it)
                fuzzFail(kName, "the user values are out of order", text);
        // Read again into what the first read gave, with other values, every key of the file
        // is one held already and takes the value of the first read again.
        list.clear();
        KtDefaultMessageList.clear();
        KhProbSpec again(spec);
        for (auto& kv : again.userValues)
            kv.second = "held before";
        std::istringstream is(text);
        again.read(is, &list);
        if (again != spec)
            fuzzFail(kName, "a second read into the result changes it", text);
    }
    list.clear();
    KtDefaultMessageList.clear();
    if (!failed) {
        KhProbSpec copy(spec);
        if (copy != spec)
            fuzzFail(kName, "a copy differs from its original", text);
        std::ostringstream first;
        if (spec.write(first)) {
            KhProbSpec again;
            std::istringstream is(first.str());
            again.read(is, &list);
            if (list.hasMessages() || KtDefaultMessageList.hasMessages())
                fuzzFail(kName, "written file does not read back", first.str());
            KhProbSpec written(spec);
            for (auto it = written.userValues.begin(); it != written.userValues.end();) {
                if (it->second.length() == 0)
                    it = written.userValues.erase(it);
                else
                    ++it;
            }
            if (again != written)
                fuzzFail(kName, "what was written reads back different", first.str());
            std::ostringstream second;
            if (!again.write(second) || second.str() != first.str())
                fuzzFail(kName, "writing what was read back changes the file", first.str());
        }
    }
    list.clear();
    KtDefaultMessageList.clear();
    checkDirectEntry(text);
    return 0;
}
