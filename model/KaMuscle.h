// KaMuscle: a named record that ties a material to a set of bodies.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

class KaMuscle {
public:
    KaMuscle() = default;
    KaMuscle(const KaMuscle& other) = default;
    KaMuscle& operator=(const KaMuscle& other) = default;
    virtual ~KaMuscle() {}

    bool hasBody(int id) const;
    // Every entry equal to oldId becomes newId.
    void renumberBody(int oldId, int newId);

    // Version-1 record (the letter is the reader's); errors go to the default list.
    bool read(std::istream& in);
    bool write(std::ostream& out) const;

    KtStr name;
    int32_t materialId = -1;
    KtList<int> bodyIds; // insertion order, duplicates allowed
};
