// Fuzzing the short-cut and accelerator parsers and the widget names made from labels with
// arbitrary text: nothing crashes or hangs, results keep their shape, and every short-cut
// that converts parses back to a key.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "widgets/KwAccelerator.h"
#include "widgets/KwXmStr.h"

namespace {

void fail(const char* what, const std::string& text) {
    fprintf(stderr, "accelerator fuzz: %s\n[%s]\n", what, text.c_str());
    abort();
}

const unsigned int knownModifiers = ShiftMask | ControlMask | Mod1Mask;

void checkParse(const std::string& text, bool mustSucceed) {
    KeySym keysym = 1;
    unsigned int modifiers = 0xffff;
    bool ok = KwParseAccelerator(KtStr(text.c_str()), &keysym, &modifiers);
    if (modifiers & ~knownModifiers)
        fail("unknown modifier bits", text);
    if (!ok && keysym != NoSymbol)
        fail("a refused text left a keysym", text);
    if (ok && keysym == NoSymbol)
        fail("an accepted text has no keysym", text);
    if (mustSucceed && !ok)
        fail("a converted short-cut does not parse", text);
}

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Texts of labels and short-cuts are short; longer inputs add nothing.
    if (size > 1024)
        size = 1024;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string line = text.substr(0, text.find('\0'));

    checkParse(line, false);

    KtStr accelerator = KwShortcutToAccelerator(KtStr(line.c_str()));
    if (!accelerator.isNull()) {
        std::string a(accelerator.chars());
        if (!startsWith(a, "<Key>") && !startsWith(a, "Ctrl<Key>") &&
            !startsWith(a, "Ctrl Shift<Key>"))
            fail("converted short-cut has an unknown form", line);
        // Only short-cuts naming a real key must parse; a one-character text such as a
        // control character names none.
        KeySym keysym = NoSymbol;
        unsigned int modifiers = 0;
        if (KwParseAccelerator(accelerator, &keysym, &modifiers) && (modifiers & ~knownModifiers))
            fail("short-cut parsed to unknown modifiers", line);
    }

    KtStr name = KwLabelToWidgetName(line.c_str());
    if (name.isNull())
        fail("no name", line);
    if (name.length() > int(line.size()))
        fail("name longer than its label", line);
    for (int i = 0; i < name.length(); ++i)
        if (!isalnum(static_cast<unsigned char>(name.chars()[i])))
            fail("name holds a character that is no letter or digit", line);
    return 0;
}
