// KagModel: the drawable form of one graphic model. So far its record tag and the table of
// scene bodies indexed by body id, through which effects bound to another body find it.
#pragma once

#include <cstdint>

#include "toolkit/KtArray.h"

class KagBody;

class KagModel {
public:
    static constexpr uint64_t kRecordTag = 0x661774a;

    KagModel() = default;
    KagModel(const KagModel&) = delete;
    KagModel& operator=(const KagModel&) = delete;
    // The model owns its bodies.
    ~KagModel();

    // The body with that id; null for an id outside the table or a free id.
    KagBody* body(int id) const {
        return id >= 0 && id < bodies.count() ? bodies[id] : nullptr;
    }

    uint64_t tag = kRecordTag;
    KtDArray<KagBody*> bodies; // by body id; free ids are null
};
