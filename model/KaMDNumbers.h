// Stream-extraction style numbers over the text of a model definition section: white space
// skipped, an optional '+', then a number.
#pragma once

#include <cctype>
#include <charconv>
#include <system_error>

inline const char* KaMDSkipSpace(const char* p) {
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

// A number as stream extraction reads it; `p` is moved past it. False when there is none.
template <class T> bool KaMDExtract(const char*& p, T& value) {
    const char* q = KaMDSkipSpace(p);
    if (*q == '+' && q[1] != '-' && q[1] != '+')
        ++q;
    // The number ends at the first white space (or the text's end); no need to measure the
    // whole rest of the text.
    const char* end = q;
    while (*end && !std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    std::from_chars_result r = std::from_chars(q, end, value);
    if (r.ec != std::errc())
        return false;
    p = r.ptr;
    return true;
}
