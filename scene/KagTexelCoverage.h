// Whether the texels a textured element shows include one that is not fully opaque: the
// summed-area tables of the texture images one pass over the model's bodies uses (each kept
// with its texture, so that later builds over the same image reuse it), and the coverage test
// of a polygon in texture coordinates.
#pragma once

#include <map>

#include "model/KaTextureCoords.h"

class KgTexture;
class KgTexture2d;
class KgTranslucentPixelTable;

class KagTexelCoverageCache {
public:
    KagTexelCoverageCache() = default;
    KagTexelCoverageCache(const KagTexelCoverageCache&) = delete;
    KagTexelCoverageCache& operator=(const KagTexelCoverageCache&) = delete;

    // The table of the texture's image (the texture's own, made on its first use); null for a
    // texture without pixels of its own (a numbered sequence keeps them in its frames).
    const KgTranslucentPixelTable* table(const KgTexture2d& texture);
    // Forgets the tables of the pass; the textures keep them.
    void clear() { _tables.clear(); }
    // The images the pass has asked for.
    int count() const { return int(_tables.size()); }

private:
    std::map<const unsigned char*, const KgTranslucentPixelTable*> _tables; // not owned, by image
};

// Whether the polygon with the n texture coordinates, over the repeating image of a plain 2D
// texture, covers a texel whose alpha is below 255. False for other texture kinds and for no
// corners; coordinates that are not finite, or a polygon wider or taller than one repeat of the
// image, cover the whole image.
bool KagTexturedAreaHasTranslucency(const KgTexture& texture, const KaTextureCoords* coords, int n,
                                    const KgTranslucentPixelTable& table);
