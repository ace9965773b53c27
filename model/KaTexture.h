// KaTexture: one texture reference of a material (image file, kind, texture unit and an optional
// image that replaces the alpha channel).
#pragma once

#include <iosfwd>

#include <cstdint>

#include "toolkit/KtStr.h"

struct KaTexture {
    static const uint64_t kRecordTag = 0x9827a;

    // Where the image comes from. Explicit image data is declared only: such a texture holds
    // no image.
    enum Source { FromFile = 0, ExplicitImage = 1 };
    // The texture kinds of the OpenGL layer; the model definition's "2D_DECAL", "2D_ENV" and
    // "CUBE_ENV" are 0, 1 and 2.
    enum Kind { Texture2D = 0, SphereMap = 1, CubeMap = 2 };

    uint64_t recordTag = kRecordTag;
    int32_t source = FromFile;
    int32_t kind = Texture2D;
    int32_t unit = -1; // -1: not assigned
    // The image file; environment-variable references are expanded by whoever loads it.
    KtStr fileName;
    // Optional image whose values replace the alpha channel; null when absent.
    KtStr alphaOverride;

    // Source, kind, unit and both names equal (a null name equals only a null name).
    bool operator==(const KaTexture& other) const {
        return source == other.source && kind == other.kind && unit == other.unit &&
               fileName == other.fileName && alphaOverride == other.alphaOverride;
    }
    bool operator!=(const KaTexture& other) const { return !(*this == other); }

    // Version-1 texture entry (after the attribute code 100).
    bool read(std::istream& in);
    bool write(std::ostream& out) const;
};
