// Fuzzing the model definition's header reader and text-position lexer: the input is read as a
// header, and its text is walked with every lexer function in turn. Each call must keep the
// position inside the text, leave it unmoved when it fails, report a failure with an error,
// and the quick float conversion must agree with strtof on everything it accepts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "model/KaModelDataLexer.h"
#include "toolkit/KtMessageList.h"

namespace {

void fail(const char* what) {
    fprintf(stderr, "model definition lexer fuzz: %s\n", what);
    abort();
}

struct Walk {
    char* start;
    char* end; // the terminating zero
    KtMessageList list;

    void inside(const char* p) const {
        if (p < start || p > end)
            fail("position outside the text");
    }
    void errorPushed(const KtMessageMark& mark) const {
        if (!list.errorSince(mark))
            fail("a failure left no error");
    }
};

// One lexer call at the position; returns where the walk goes on.
char* step(Walk& w, char* pos, unsigned which) {
    char* p = pos;
    KtMessageMark mark = w.list.mark();
    switch (which % 12) {
    case 0:
        KaMDSkipBlanks(&p);
        break;
    case 1:
        if (!KaMDEndLine(&p, &w.list)) {
            w.errorPushed(mark);
            if (p != pos)
                fail("end of line moved on failure");
        }
        break;
    case 2:
        if (!KaMDOpenBlock(&p) && p != pos)
            fail("block opener moved on failure");
        break;
    case 3:
        if (!KaMDMatchKeyword(&p, "COORDINATES") && p != pos)
            fail("keyword match moved on failure");
        break;
    case 4:
        if (!KaMDMatchBlock(&p, "BLEND") && p != pos)
            fail("block match moved on failure");
        break;
    case 5: {
        KtStr name("unchanged");
        if (!KaMDReadNameEntry("NAME", &name, &p, &w.list) && p != pos)
            fail("name entry moved without a keyword");
        break;
    }
    case 6: {
        KtStr name;
        if (!KaMDReadKeyName(&p, &name, "NAME", &w.list)) {
            w.errorPushed(mark);
            if (p != pos)
                fail("name reader moved on failure");
        } else if (*p != '\n' && *p != '\0') {
            fail("name reader stopped before the line end");
        }
        break;
    }
    case 7:
        KaMDReadPoint(&p, &w.list);
        break;
    case 8: {
        int index = KaMDReadVertexIndex(&p, &w.list);
        if (index == 0) {
            w.errorPushed(mark);
            if (p != pos)
                fail("vertex index moved on failure");
        } else if (index < 1 || index > 999999999) {
            fail("vertex index out of range");
        }
        KaMDCheckVertexIndex(index, 100, "POLYGON", &w.list);
        break;
    }
    case 9: {
        KtStr text;
        if (!KaMDReadBlockText(&text, &p, "T", &w.list)) {
            w.errorPushed(mark);
            if (p != pos || !text.isNull())
                fail("block text failure moved or kept a result");
        } else if (text.isNull() || size_t(text.length()) > size_t(p - pos)) {
            fail("block text longer than what was consumed");
        }
        break;
    }
    case 10:
        p = KaMDSkipEntry(p, &w.list);
        break;
    case 11: {
        float quick = 0;
        const char* quickEnd = nullptr;
        char* strtofEnd = nullptr;
        float general = std::strtof(p, &strtofEnd);
        if (KaMDQuickFloat(p, &quick, &quickEnd)) {
            if (quickEnd != strtofEnd)
                fail("quick float ends elsewhere than strtof");
            if (std::memcmp(&quick, &general, sizeof quick) != 0)
                fail("quick float differs from strtof");
        }
        KaMDReadFloat(&p, &w.list);
        break;
    }
    }
    w.inside(p);
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string raw(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream in(raw);
        KtMessageList list;
        float version = -1;
        bool ok = KaReadModelDataHeader(in, &version, &list);
        if (ok != (version == 2.0f))
            fail("header result and version disagree");
        if (!ok && !(list.first() && list.first()->isError()))
            fail("a refused header left no error");
        KtPoint point;
        KaMDStreamReadPoint(in, point);
    }
    // The lexer works on zero-terminated text: walk the part before any zero.
    std::vector<char> text(raw.c_str(), raw.c_str() + std::strlen(raw.c_str()) + 1);
    Walk w;
    w.start = text.data();
    w.end = text.data() + text.size() - 1;
    char* pos = w.start;
    unsigned which = size > 0 ? data[0] : 0;
    for (size_t steps = 0; pos < w.end && steps < 4 * text.size() + 16; ++steps) {
        char* next = step(w, pos, which++);
        // A call that consumed nothing lets the walk move on by one character.
        pos = next > pos ? next : pos + 1;
        if (steps % 64 == 0)
            w.list.clear();
    }
    KtDefaultMessageList.clear();
    return 0;
}
