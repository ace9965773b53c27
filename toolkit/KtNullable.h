// KtNullable: a value with a flag that says there is none. Optional weights and ids of the
// editing model travel in it; the value comes first, then the flag, and it copies by value.
#pragma once

template <class T> struct KtNullable {
    T value{};
    bool isNull = true; // true when there is no value

    KtNullable() = default;
    KtNullable(const T& v) : value(v), isNull(false) {}

    static KtNullable null() { return KtNullable(); }
    bool hasValue() const { return !isNull; }
    // Two nulls are equal whatever their stored values; else both values must be equal.
    bool operator==(const KtNullable& other) const {
        return isNull == other.isNull && (isNull || value == other.value);
    }
    bool operator!=(const KtNullable& other) const { return !(*this == other); }
};
