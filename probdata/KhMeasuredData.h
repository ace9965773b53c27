// KhMeasuredData: the measured constants of one subject, referred to by the numbers of a scale
// definition as measured constant 1, 2, ..., and the reader of their file.
#pragma once

#include <iosfwd>

#include "toolkit/KtArray.h"

// Element i is measured constant i + 1.
class KhMeasuredData : public KtDArray<float> {
public:
    KhMeasuredData() {}
    virtual ~KhMeasuredData() {}

    // Messages go to the default list; true when the read pushed no error.
    bool readFile(const char* path);
    bool read(std::istream& in);
    static bool isMeasuredFile(const char* path);
};
