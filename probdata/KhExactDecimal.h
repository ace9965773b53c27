// Short decimals converted exactly: when the digits of a decimal without exponent, read as one
// integer, are exact in a floating type and so is the power of ten of its decimals, the value is
// the IEEE quotient of the two, which is rounded correctly: the value from_chars gives for the
// text. The readers' number scanners gather the digits their own way and finish here.
#pragma once

template <class T> struct KhExactDecimals;
template <> struct KhExactDecimals<double> {
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    static constexpr unsigned long long kMaxDigits = 1ULL << 53;
    static constexpr int kMaxDecimals = 22;
};
template <> struct KhExactDecimals<float> {
    static constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                             1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    static constexpr unsigned long long kMaxDigits = 1ULL << 24;
    static constexpr int kMaxDecimals = 10;
};

// The value of the decimal whose digits spell `digits` with `decimals` (0 or more) of them after
// the point; false, with *value untouched, when the quotient would not be exact.
template <class T>
inline bool KhExactDecimal(unsigned long long digits, int decimals, bool negative, T* value) {
    typedef KhExactDecimals<T> Exact;
    if (digits > Exact::kMaxDigits || decimals > Exact::kMaxDecimals)
        return false;
    const T v = T(digits) / Exact::kPowersOfTen[decimals];
    *value = negative ? -v : v;
    return true;
}
