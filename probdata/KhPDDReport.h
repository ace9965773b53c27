// Small helpers shared by the problem definition sources: pushing finished message texts onto
// the default message list and skipping the rest of an input line.
#pragma once

#include <istream>
#include <limits>

#include "toolkit/KtMessageList.h"
#include "toolkit/KtStr.h"
#include "toolkit/KtStringStream.h"

// Pushes a finished text as an error; the text is never used as a format.
inline void KhPDDReportError(const char* text) {
    KtReportErrorStr(KtStr(text));
}
inline void KhPDDReportError(const KtStr& text) {
    KtReportErrorStr(text);
}
inline void KhPDDReportError(KtOSStream& text) {
    KtReportErrorStr(KtStr(text.text()));
}

// Skips the rest of the line, up to and including its line break or to the end of input.
inline void KhPDDSkipLine(std::istream& is) {
    is.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

// Skips at most n characters of the rest of the line, its line break included.
inline void KhPDDSkipLine(std::istream& is, int n) {
    is.ignore(n, '\n');
}
