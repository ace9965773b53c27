// Stream-extraction style numbers over the text of a model definition section: white space
// skipped, an optional '+', then a number.
#pragma once

#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <system_error>
#include <type_traits>

inline const char* KaMDSkipSpace(const char* p) {
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

// True when a double read for a float member is stored as a finite float.
inline bool KaMDFitsFloat(double v) {
    return std::fabs(v) <= double(FLT_MAX);
}

// A number as stream extraction reads it; `p` is moved past it. False when there is none, and
// (as for stream extraction) for the words of infinity and NaN.
template <class T> bool KaMDExtract(const char*& p, T& value) {
    const char* q = KaMDSkipSpace(p);
    if (*q == '+' && q[1] != '-' && q[1] != '+')
        ++q;
    // The number ends at the first white space (or the text's end); no need to measure the
    // whole rest of the text.
    const char* end = q;
    while (*end && !std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    T v{};
    std::from_chars_result r = std::from_chars(q, end, v);
    if (r.ec != std::errc())
        return false;
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(v))
            return false;
    value = v;
    p = r.ptr;
    return true;
}
