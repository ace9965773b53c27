// KaTextureCoords: one texture-coordinate pair s, t of a textured element's vertex.
#pragma once

#include <cstdint>

struct KaTextureCoords {
    static const uint64_t kRecordTag = 0x97819;

    uint64_t recordTag = kRecordTag;
    float s = 0.0f;
    float t = 0.0f;

    KaTextureCoords() = default;
    KaTextureCoords(float s_, float t_) : s(s_), t(t_) {}
};
