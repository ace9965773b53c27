// Fuzzing the tagged text reader: the input is read entry by entry (blocks parsed again from
// their inner text, values taken apart with the token readers), and the same bytes are
// scanned as a block's inner text by both the stream reader and the in-memory scanner, which
// must agree on where the block ends. The entries read the same whether the stream's buffer
// holds all of the input or hands it out in small pieces, and read as views as they do as strings.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>

#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/testsupport/FuzzSupport.h"
#include "toolkit/testsupport/ChunkStreamBuf.h"

namespace {

const char* const kName = "tagged text fuzz";

// Takes a simple value apart with every token reader, one after the other on copies, as the
// data file readers do with their fields.
void readTokens(const KtStr& value, KtMessageList* list) {
    KtStr s = value;
    double d;
    s.readDouble(&d, true, list);
    s = value;
    int i;
    s.readInt(&i, list);
    s = value;
    unsigned long u;
    s.readUnsigned(&u, list);
    s = value;
    bool b;
    s.readBool(&b, list);
    s = value;
    KtStr out;
    s.readQuoted(&out, list);
    s = value;
    s.readIdentifier(list);
    s = value;
    s.readDelimited('\'', &out, list);
    s = value;
    s.skipComments(true, true);
    // Reads whole lists of fields until the text is used up; each read removes at least one
    // character or fails.
    s = value;
    for (int n = 0; !s.isNull() && s.length() > 0; ++n) {
        if (n > value.length())
            fuzzFail(kName, "token reader made no progress");
        if (!s.readToken(&out, " \t,", list))
            break;
    }
}

// Reads every entry of the stream, descending into blocks; gives the number of entries or -1
// after a syntax error, which must have left an error as the newest message.
int readEntries(std::istream& is, int depth, size_t inputSize, KtMessageList* list) {
    int count = 0;
    for (;;) {
        KtStr tag, value;
        bool isSimple = false;
        if (!KtReadTag(is, &tag, &value, &isSimple, list)) {
            if (!list->newestIsError())
                fuzzFail(kName, "a failed read left no error");
            return -1;
        }
        if (tag.isNull())
            return count;
        // Every entry takes at least one line feed or the last line of the input.
        if (size_t(++count) > inputSize + 1)
            fuzzFail(kName, "reader returned entries without consuming input");
        if (isSimple) {
            readTokens(value, list);
        } else if (depth < 32) {
            // The inner text holds no zero byte, so the string stream sees all of it.
            KtISStream inner(value.charsOrEmpty());
            readEntries(inner, depth + 1, size_t(value.length()), list);
        }
        list->clear();
    }
}

// The input as a block's inner text: read through a stream after an opening line, and scanned
// in memory. Both follow the same rules, so they must succeed and fail together and stop at
// the same place.
void compareBlockReaders(const std::string& text, KtMessageList* list) {
    const std::string opening = "B {\n";
    std::istringstream is(opening + text);
    KtStr tag, value;
    bool streamOk = KtReadTag(is, &tag, &value, nullptr, list);
    list->clear();

    KtBlockEnd end = KtScanBlock(text.c_str(), KtStr("B"), list);
    bool scanOk = !list->newestIsError();
    list->clear();

    const char* start = text.c_str();
    if (end.end < start || end.next < end.end || end.next > start + text.size())
        fuzzFail(kName, "scanner positions outside the text");
    if (streamOk != scanOk)
        fuzzFail(kName, "stream reader and in-memory scanner disagree on the block");
    if (!scanOk)
        return;
    if (*end.end != '}')
        fuzzFail(kName, "scanner end is not a closing brace");
    is.clear();
    std::streamoff streamPos = is.tellg();
    if (streamPos < 0)
        streamPos = std::streamoff(opening.size() + text.size());
    if (streamPos != std::streamoff(opening.size() + size_t(end.next - start)))
        fuzzFail(kName, "stream reader and scanner continue at different places");
    // The copied inner text is never longer than the raw text before the closing brace.
    if (size_t(value.length()) > size_t(end.end - start) + 1)
        fuzzFail(kName, "inner text longer than the block");
}

std::string bytes(const KtStr& s) {
    return s.isNull() ? std::string("<null>") : std::string(s.chars(), size_t(s.length()));
}

// Every top-level entry with its result, bytes, kind and stream state, the messages, and the
// text left unread. Views are read when `views` is set.
std::string readTrace(std::istream& is, bool views) {
    std::string trace;
    KtMessageList list;
    KtTagView entry;
    for (int guard = 0; guard < 100000; ++guard) {
        KtStr tag, value;
        bool simple = false;
        bool read;
        if (views) {
            read = KtReadTagView(is, &entry, &list);
            if (entry.kind == KtTagView::Simple) {
                tag = KtStr(entry.tag, int(entry.tagLength));
                value = KtStr("");
                if (entry.valueLength > 0) {
                    value.resize(int(entry.valueLength));
                    memcpy(const_cast<char*>(value.chars()), entry.value, entry.valueLength);
                }
                simple = true;
            } else if (entry.kind == KtTagView::Block || !read) {
                tag = entry.blockTag;
                value = entry.blockValue;
            }
        } else {
            read = KtReadTag(is, &tag, &value, &simple, &list);
        }
        trace += (read ? "ok " : "failed ") + bytes(tag) + "=" + bytes(value) +
                 (simple ? " simple" : "") + " state " + std::to_string(int(is.rdstate())) + "\n";
        if (!read || tag.isNull())
            break;
    }
    for (const KtMessage* m = list.first(); m; m = m->next())
        trace += std::string("message ") + m->text().charsOrEmpty() + "\n";
    is.clear();
    trace += std::string(std::istreambuf_iterator<char>(is), {});
    return trace;
}

void compareBuffers(const std::string& text, size_t areaSize) {
    std::istringstream whole(text);
    const std::string expected = readTrace(whole, false);
    testsupport::ChunkStreamBuf buffer(text, areaSize);
    std::istream pieces(&buffer);
    if (readTrace(pieces, false) != expected)
        fuzzFail(kName, "a stream buffer of small pieces reads differently");
    std::istringstream viewed(text);
    if (readTrace(viewed, true) != expected)
        fuzzFail(kName, "the views read differently from the strings");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KtMessageList list;
    std::string raw(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream is(raw);
        readEntries(is, 0, size, &list);
    }
    list.clear();
    compareBuffers(raw, size > 0 ? 1 + size_t(data[0]) % 300 : 1);
    // The scanner works on zero-terminated text: compare both on the part before any zero.
    compareBlockReaders(std::string(raw.c_str()), &list);
    list.clear();
    // Token readers that report on the default list.
    KtDefaultMessageList.clear();
    return 0;
}
