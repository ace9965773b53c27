/*
 * Decides which textured polygons and strips count as translucent, and replaces strips that are so
 * only in part by single triangles. The body hands its textured elements on one by one; a polygon
 * gets the image's table from the cache and runs the area test, provided its material is marked
 * textureTransparent. The area test tries rectangle counts first and looks at single texels only
 * when the counts leave the answer open. A strip is judged through temporary polygons, one per
 * triangle.
 */
#include "scene/KagTexelCoverage.h"

#include <cmath>
#include <vector>

#include "gl/KgImage.h"
#include "gl/KgTexture.h"
#include "math/KtGeometry.h"
#include "math/KtPoint.h"
#include "scene/KagBody.h"
#include "scene/KagMaterial.h"
#include "scene/KagPolygon.h"
#include "scene/KagTMesh.h"
#include "toolkit/KtArray.h"

namespace {

// Texel coordinates stay far inside the int range, so that tile arithmetic cannot overflow.
const double kTexelLimit = 1 << 29;

int clampedTexel(double v) {
    return int(v < -kTexelLimit ? -kTexelLimit : v > kTexelLimit ? kTexelLimit : v);
}

// Division rounding towards minus infinity.
int floorDiv(int a, int b) {
    // C++ division truncates towards zero: -1 / 4 is 0 with remainder -1, and the differing signs
    // then lower it to tile -1.
    const int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int positiveMod(int a, int b) {
    // The remainder takes the sign of a, so texel -1 of an image 4 wide comes out as -1 and is
    // wrapped to 3.
    const int r = a % b;
    return r < 0 ? r + b : r;
}

} // namespace

const KgTranslucentPixelTable* KagTexelCoverageCache::table(const KgTexture2d& texture) {
    if (!texture.pixels || texture.width <= 0 || texture.height <= 0)
        return nullptr;
    // The reference writes into the map itself. A repeated call asks the texture again and
    // overwrites the entry, so one image, known by its pixel address, takes one entry.
    const KgTranslucentPixelTable*& entry = _tables[texture.pixels];
    entry = texture.translucentPixelTable();
    return entry;
}

// The table must belong to this texture's image, since its counts are combined with alphas read
// from the pixels.
bool KagTexturedAreaHasTranslucency(const KgTexture& texture, const KaTextureCoords* coords, int n,
                                    const KgTranslucentPixelTable& table) {
    if (texture.kind() != KgTextureKind2d || n <= 0)
        return false;
    const int W = texture.width, H = texture.height;
    if (W <= 0 || H <= 0)
        return false;
    const bool anyInImage = table.countInRect(0, 0, W, H) > 0;

    KtArray<KtPoint2D> polygon;
    polygon.allocate(n);
    double lowX = HUGE_VAL, highX = -HUGE_VAL, lowY = HUGE_VAL, highY = -HUGE_VAL;
    for (int i = 0; i < n; ++i) {
        const double x = double(coords[i].s) * W, y = double(coords[i].t) * H;
        // Infinity or NaN would spoil the box below, and converting NaN to int is undefined, so
        // this returns before either is used.
        if (!std::isfinite(x) || !std::isfinite(y))
            return anyInImage;
        polygon[i] = KtPoint2D(float(x), float(y));
        lowX = std::min(lowX, x);
        highX = std::max(highX, x);
        lowY = std::min(lowY, y);
        highY = std::max(highY, y);
    }
    // A box wider or taller than the image repeats every texel position inside it: it is
    // decided as a whole, without walking its tiles.
    if (std::ceil(highX) - std::floor(lowX) > W || std::ceil(highY) - std::floor(lowY) > H)
        return anyInImage;
    const int xmin = clampedTexel(std::floor(lowX)), xmax = clampedTexel(std::ceil(highX));
    const int ymin = clampedTexel(std::floor(lowY)), ymax = clampedTexel(std::ceil(highY));

    bool allClear = true, allFull = true;
    for (int r = floorDiv(ymin, H); r <= floorDiv(ymax, H); ++r)
        for (int c = floorDiv(xmin, W); c <= floorDiv(xmax, W); ++c) {
            // The tile's part of the box is moved into image coordinates. With W = 64 and a box
            // from 48 to 80, tile 0 gives 48 to 64 and tile 1 gives 0 to 16.
            const int x0 = std::max(xmin, c * W) - c * W, x1 = std::min(xmax, c * W + W) - c * W;
            const int y0 = std::max(ymin, r * H) - r * H, y1 = std::min(ymax, r * H + H) - r * H;
            // A box that ends exactly on a tile edge also reaches the next tile, with nothing in
            // it: xmax = 64 gives tile 1 the range 0 to 0.
            if (x1 <= x0 || y1 <= y0)
                continue;
            if (x0 == 0 && x1 == W && y0 == 0 && y1 == H) {
                const float cx = float(c) * W, cy = float(r) * H;
                if (KtPointInPolygon2D(polygon, cx, cy) &&
                    KtPointInPolygon2D(polygon, cx, cy + H) &&
                    KtPointInPolygon2D(polygon, cx + W, cy + H) &&
                    KtPointInPolygon2D(polygon, cx + W, cy))
                    return true;
            }
            const int count = table.countInRect(x0, y0, x1 - x0, y1 - y0);
            if (count != 0)
                allClear = false;
            if (count != (x1 - x0) * (y1 - y0))
                allFull = false;
        }
    // A box without area leaves both flags true, so this test has to come before the one for
    // allFull.
    if (allClear)
        return false;
    if (allFull)
        return true;

    // The kind test at the top is what makes this cast valid.
    const auto& image = static_cast<const KgTexture2d&>(texture);
    for (int y = ymin; y < ymax; ++y)
        for (int x = xmin; x < xmax; ++x)
            if (KgPackedImageAlpha(image.pixels, W, H, image.components, positiveMod(x, W),
                                   positiveMod(y, H)) < 255 &&
                KtPointInPolygon2D(polygon, float(x) + 0.5f, float(y) + 0.5f))
                return true;
    return false;
}

void KagTexturedPolygon::updateTranslucentTexture(KagTexelCoverageCache& cache) {
    // Resetting first means that the early returns below leave the flag false, even if an earlier
    // pass had set it.
    translucentTexture = false;
    if (!material || !material->textureTransparent)
        return;
    KgTexture* texture = material->enabledTexture();
    if (!texture || texture->kind() != KgTextureKind2d)
        return;
    const auto* table = cache.table(static_cast<const KgTexture2d&>(*texture));
    if (!table)
        return;
    translucentTexture = KagTexturedAreaHasTranslucency(*texture, textureCoords.items(),
                                                        textureCoords.count(), *table);
}

void KagBody::classifyTexturedElements(KagTexelCoverageCache& cache) {
    std::vector<Kag_BodyElement*> split;
    for (int i = 0; i < elementCount; ++i) {
        Kag_BodyElement* e = elements[i];
        if (e->elementType() == Kag_BodyElement::TexturedPolygonType) {
            static_cast<KagTexturedPolygon*>(e)->updateTranslucentTexture(cache);
            continue;
        }
        if (e->elementType() != Kag_BodyElement::TexturedTMeshType)
            continue;
        auto* mesh = static_cast<KagTexturedTMesh*>(e);
        mesh->translucentTexture = false;
        if (!mesh->material || !mesh->material->textureTransparent)
            continue;
        KagTexturedPolygonList triangles;
        triangles.addStrip(*mesh);
        int translucent = 0;
        for (int t = 0; t < triangles.count(); ++t) {
            triangles[t]->updateTranslucentTexture(cache);
            translucent += triangles[t]->translucentTexture ? 1 : 0;
        }
        // Of 4 triangles, 4 translucent ones mark the whole mesh, 1 to 3 split it, and 0 leave it
        // opaque. The test for more than 0 keeps a strip without triangles, where 0 equals 0, from
        // being marked.
        if (translucent > 0 && translucent == triangles.count()) {
            mesh->translucentTexture = true;
        } else if (translucent > 0) {
            // Removal waits until the loop is over, since taking an element out here would disturb
            // the array being walked.
            split.push_back(mesh);
            for (int t = 0; t < triangles.count(); ++t)
                copyElement(*triangles[t], id(), parentId());
        }
        for (int t = 0; t < triangles.count(); ++t)
            delete triangles[t];
    }
    // A body in which no mesh was split keeps its vertices and normals as they are.
    if (split.empty())
        return;
    for (Kag_BodyElement* mesh : split)
        removeElement(mesh);
    adoptBuildVertices();
    mergeVerticesByPosition();
    dropUnusedVertices();
    if (vertices.count() > 0)
        recomputeNormals();
}
