// KaMuscle: a named record that ties a material to a set of bodies.
#pragma once

#include <cstdint>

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

    KtStr name;
    int32_t materialId = -1;
    KtList<int> bodyIds; // insertion order, duplicates allowed
};
