/*
 * Loads image files as 2D, sphere-mapped or cube-mapped OpenGL textures and shares them through a
 * cache keyed by file paths and modification times. KgCreateTexture reads the pixels into memory;
 * realize later uploads them, scaled down when the size query refuses their size, and activate
 * binds them to their texture unit. A path whose file name contains %N becomes a sequence whose
 * frames are cache entries of their own, and activate follows the frame index down to one of them.
 * boundTextures records what activate bound, so that repeated binds are skipped and a texture is
 * unbound before its GL name is deleted.
 */
#include "gl/KgTexture.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gl/KgExtensions.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStrMatcher.h"

namespace {

// Size of boundTextures and the limit activate sets on a texture's unit: 0 to 4, or fewer when
// KgMaxTextureUnits is lower.
const int unitCount = 5;
// The texture activate last bound on each unit, null for none; not owned. An entry must be cleared
// before its texture dies, because KgUnbindAllTextures calls the virtual unbind through it.
KgTexture* boundTextures[unitCount] = {};

typedef std::map<KgTextureFiles, KgTexture*> TextureMap;
// Built on the first call, so it can be used while other globals are still being initialised. The
// map holds plain pointers, but its textures are deleted by KgReleaseTexture and
// KgClearTextureCache.
TextureMap& cache() {
    static TextureMap map;
    return map;
}

std::vector<KgTextureCacheObserver*>& observers() {
    static std::vector<KgTextureCacheObserver*> list;
    return list;
}

enum Event { Created, Reused, Released };
void tell(Event event, const KgTextureFiles& files) {
    // Walks a copy of the list, so an observer can add or remove observers from within its
    // callback without invalidating the loop.
    for (KgTextureCacheObserver* o : std::vector<KgTextureCacheObserver*>(observers())) {
        if (event == Created)
            o->textureCreated(files);
        else if (event == Reused)
            o->textureReused(files);
        else
            o->textureReleased(files);
    }
}

// A proxy target checks a size without creating a texture image: when the size is refused, the
// proxy's width and height read back as 0.
bool liveProxyQuery(unsigned proxyTarget, int width, int height, int components) {
    static const GLenum formats[5] = {GL_RGB, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    // Entry 0 is the fallback for component counts outside 1 to 4, matching the RGB default of
    // glFormat.
    const GLenum format = formats[components >= 1 && components <= 4 ? components : 0];
    // Errors left by earlier calls must not be taken for this query's answer.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (proxyTarget == GL_PROXY_TEXTURE_1D)
        glTexImage1D(GL_PROXY_TEXTURE_1D, 0, GL_RGBA8, width, 0, format, GL_UNSIGNED_BYTE, nullptr);
    else
        glTexImage2D(proxyTarget, 0, GL_RGBA8, width, height, 0, format, GL_UNSIGNED_BYTE, nullptr);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(proxyTarget, 0, GL_TEXTURE_WIDTH, &w);
    // An accepted 1D level reports a height of 1, so the same test on both sides serves 1D and 2D.
    glGetTexLevelParameteriv(proxyTarget, 0, GL_TEXTURE_HEIGHT, &h);
    // Errors raised by the query itself are dropped too, so that a later glGetError does not
    // report them.
    while (glGetError() != GL_NO_ERROR) {
    }
    return w != 0 && h != 0;
}

// The upload methods ask for sizes through this pointer, so KgSetTextureProxyQuery can replace the
// driver's answer.
KgTextureProxyQuery proxyQuery = liveProxyQuery;

GLenum glFormat(int components) {
    switch (components) {
    case 1:
        return GL_LUMINANCE;
    case 2:
        return GL_LUMINANCE_ALPHA;
    case 4:
        return GL_RGBA;
    default:
        return GL_RGB;
    }
}

int largestPowerOfTwo(int n) {
    int p = 1;
    // Comparing with n / 2 keeps p from overflowing. For n = 300 the limit is 150, so 128 is
    // doubled to 256 and the loop stops; n below 2 gives 1.
    while (p <= n / 2)
        p *= 2;
    return p;
}

// Halves each side of 2 or more after every refusal; 0 x 0 when even 1 x 1 is refused.
void searchAccepted(unsigned proxyTarget, int& w, int& h, int components) {
    // A side that has reached 1 stays there while the other goes on halving: 4 x 1 becomes 2 x 1,
    // then 1 x 1, and only then gives 0 x 0.
    while (!proxyQuery(proxyTarget, w, h, components)) {
        if (w <= 1 && h <= 1) {
            w = h = 0;
            return;
        }
        if (w >= 2)
            w /= 2;
        if (h >= 2)
            h /= 2;
    }
}

// Uploads level 0 of target, scaled to w x h through a temporary buffer when the size differs.
void uploadLevel(GLenum target, const unsigned char* pixels, int width, int height, int components,
                 int w, int h) {
    const GLenum format = glFormat(components);
    // Rows are padded to multiples of 4 bytes: 5 RGB texels take 15 bytes and occupy 16. The
    // setting applies to the source of gluScaleImage as well as to the upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    std::vector<unsigned char> scaled;
    const unsigned char* data = pixels;
    // A size of 0 x 0 from searchAccepted skips the scaling and defines an empty level.
    if ((w != width || h != height) && w > 0 && h > 0) {
        scaled.resize(size_t(KgPackedRowStride(w, components)) * size_t(h));
        // gluScaleImage writes its result with the pack alignment, which must agree with the row
        // stride the buffer was sized for. The caller's value is put back afterwards.
        GLint packAlignment = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gluScaleImage(format, width, height, GL_UNSIGNED_BYTE, pixels, w, h, GL_UNSIGNED_BYTE,
                      scaled.data());
        glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
        data = scaled.data();
    }
    if (target == GL_TEXTURE_1D)
        glTexImage1D(target, 0, GL_RGBA8, w, 0, format, GL_UNSIGNED_BYTE, data);
    else
        glTexImage2D(target, 0, GL_RGBA8, w, h, 0, format, GL_UNSIGNED_BYTE, data);
}

typedef void (*GenerateMipmapFunc)(GLenum);
GenerateMipmapFunc generateMipmap() {
    static bool asked = false;
    static GenerateMipmapFunc proc = nullptr;
    // A separate flag, because a null result is also an answer and must not cause another lookup.
    if (!asked) {
        asked = true;
        proc = reinterpret_cast<GenerateMipmapFunc>(KgGLProcAddress("glGenerateMipmap"));
    }
    return proc;
}

// Digit runs compare by value, everything else by character; a name that ends first sorts first.
bool naturalLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // The casts matter: isdigit is undefined for negative values, which plain char can hold
        // for non-ASCII bytes.
        if (isdigit((unsigned char)a[i]) && isdigit((unsigned char)b[j])) {
            size_t ie = i, je = j;
            while (ie < a.size() && isdigit((unsigned char)a[ie]))
                ++ie;
            while (je < b.size() && isdigit((unsigned char)b[je]))
                ++je;
            // Compare the runs as numbers without overflow: strip leading zeros, then by length.
            size_t is = i, js = j;
            // At least one digit is kept, so "000" becomes "0" and equals "0".
            while (is + 1 < ie && a[is] == '0')
                ++is;
            while (js + 1 < je && b[js] == '0')
                ++js;
            // Without leading zeros the longer run is the larger number: 9 sorts before 10. Only
            // runs of equal length need a character comparison.
            if (ie - is != je - js)
                return ie - is < je - js;
            const int c = a.compare(is, ie - is, b, js, je - js);
            if (c != 0)
                return c < 0;
            i = ie, j = je;
        } else {
            if (a[i] != b[j])
                return (unsigned char)a[i] < (unsigned char)b[j];
            ++i, ++j;
        }
    }
    // At least one name is used up here. Names that differ only in leading zeros, such as "a07"
    // and "a7", compare as equivalent.
    return a.size() - i < b.size() - j;
}

// Escapes every character that a POSIX extended expression gives a meaning.
KtStr regexEscaped(const KtStr& text) {
    KtStr out("");
    for (int i = 0; i < text.length(); ++i) {
        const char c = text.chars()[i];
        if (std::strchr("\\|.+$^*?(){}[]", c))
            out.appendChars(1, '\\');
        out.appendChars(1, c);
    }
    return out;
}

// Indexed by face number, which upload adds to GL_TEXTURE_CUBE_MAP_POSITIVE_X: right and left are
// +X and -X, up and down +Y and -Y, front and back +Z and -Z. sequenceCandidates relies on each
// suffix being two characters long.
const char* const faceSuffixes[6] = {"_r", "_l", "_u", "_d", "_f", "_b"};

void splitName(const std::string& name, std::string& stem, std::string& extension) {
    const size_t dot = name.rfind('.');
    // A name whose only dot comes first, such as ".hidden", is all stem and has no extension.
    if (dot == std::string::npos || dot == 0) {
        stem = name;
        extension.clear();
    } else {
        stem = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
}

// Alpha values close to opaque count as opaque, so that nearly opaque texels sort as opaque.
void snapNearlyOpaque(unsigned char* pixels, int width, int height, int components) {
    if (components != 2 && components != 4)
        return;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (KgPackedImageAlpha(pixels, width, height, components, x, y) >= 250)
                KgSetPackedImageAlpha(pixels, width, height, components, x, y, 255);
}

} // namespace

KgTexture::KgTexture(int kind) : _kind(kind) {}

KgTexture::~KgTexture() {
    // The destructors of the derived classes below have already called this, so for them the
    // second call finds neither a name nor a record and does nothing.
    _releaseGL();
    // The frames belong to the cache.
    subTextures.resize(0);
}

void KgTexture::_releaseGL() {
    // A texture can be recorded without a GL name, when it was activated before realize. Its
    // pointer must leave boundTextures all the same.
    const bool recorded =
        std::find(boundTextures, boundTextures + unitCount, this) != boundTextures + unitCount;
    if (glName != 0 || recorded) {
        // Clears every unit, not just this texture's; the others are bound again by their next
        // activate.
        KgUnbindAllTextures();
        if (glName != 0)
            glDeleteTextures(1, &glName);
        glName = 0;
    }
}

// The names loadSequence matches against its pattern. Here each file stands for itself;
// KgTextureCube folds six face files into one name.
KtDArray<KtStr> KgTexture::sequenceCandidates(const KtDArray<KtStr>& entries) const {
    return entries;
}

// Returns true when the path was handled as a sequence, even if a frame failed, so that load does
// not go on to read the path as a single image. False means no %N in the file name, an unusable
// pattern or no matching file.
bool KgTexture::loadSequence(const char* path) {
    if (!path)
        return false;
    const KtStr directory = KtDirName(path);
    const std::string file = KtBaseName(path).chars() ? KtBaseName(path).chars() : "";
    const size_t marker = file.find("%N");
    if (marker == std::string::npos)
        return false;
    const KtStr prefix(file.substr(0, marker).c_str());
    const KtStr suffix(file.substr(marker + 2).c_str());
    // Whole names only: the prefix, digits and the suffix, nothing before or after.
    KtStr pattern("^");
    pattern += regexEscaped(prefix);
    // "fire%N.png" gives ^fire[0-9]*\.png$, which matches fire7.png and fire12.png, and also
    // fire.png, since the digits may be absent.
    pattern += "[0-9]*";
    pattern += regexEscaped(suffix);
    pattern += "$";
    KtStrMatcher matcher;
    if (!matcher.setPattern(pattern.chars(), false, false))
        return false;

    // A directory that cannot be opened leaves names empty, which ends in the "no match" return
    // below.
    const std::string dir = directory.isNull() || directory.length() == 0 ? "." : directory.chars();
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    // readdir returns names in no useful order. Sorting by number puts frame 2 before frame 10,
    // and it brings the face files of a cube together for sequenceCandidates.
    std::sort(names.begin(), names.end(), naturalLess);
    KtDArray<KtStr> entries;
    for (const std::string& n : names)
        entries.append(KtStr(n.c_str()));
    const KtDArray<KtStr> candidates = sequenceCandidates(entries);
    std::vector<KtStr> matches;
    for (int i = 0; i < candidates.count(); ++i)
        if (matcher.matches(candidates[i].chars()))
            matches.push_back(KtStr((dir + "/" + candidates[i].chars()).c_str()));
    if (matches.empty())
        return false;

    KtMessageList& list = KtDefaultMessageList;
    const KtMessageMark mark = list.mark();
    subTextures.resize(int(matches.size()));
    bool failed = false;
    for (size_t i = 0; i < matches.size(); ++i) {
        // Each frame goes through the cache under its own path, so sequences and single textures
        // can share it. No alpha path is passed on to the frames.
        subTextures[int(i)] = KgCreateTexture(KgTextureFiles(matches[i].chars()), kind());
        if (list.errorSince(mark) || !subTextures[int(i)]) {
            failed = true;
            break;
        }
    }
    if (failed)
        subTextures.resize(0); // frames already made stay in the cache
    computeTransparency();
    // After a failed frame the errors are still in the message list, which makes KgCreateTexture
    // discard the sequence.
    return true;
}

void KgTexture::realize() {
    // An existing name is kept, so calling realize again uploads the pixels afresh into the same
    // GL texture.
    if (glName == 0)
        glGenTextures(1, &glName);
    if (subTextures.count() > 0) {
        for (int i = 0; i < subTextures.count(); ++i)
            if (subTextures[i] && !subTextures[i]->isRealized())
                subTextures[i]->realize();
        return;
    }
    upload();
}

// Binds the current frame of a sequence, or the texture itself, to its unit. A frame index out of
// range or a null frame leaves the bindings as they are.
void KgTexture::activate() {
    KgTexture* leaf = this;
    while (leaf->subTextures.count() > 0) {
        if (leaf->frame < 0 || leaf->frame >= leaf->subTextures.count() ||
            !leaf->subTextures[leaf->frame])
            return;
        leaf = leaf->subTextures[leaf->frame];
    }
    const int u = leaf->unit;
    if (u < 0 || u >= unitCount || u >= KgMaxTextureUnits())
        return;
    if (KgHasMultitexture()) {
        // Skips the GL calls when this texture is already recorded on the unit; _releaseGL and
        // KgUnbindAllTextures clear the record to force a new bind.
        if (boundTextures[u] == leaf)
            return;
        KgActiveTexture(u);
        leaf->bind();
        // Unit 0 is left active, here and in KgUnbindAllTextures, so that texture calls made
        // elsewhere act on unit 0.
        KgActiveTexture(0);
        boundTextures[u] = leaf;
    } else {
        // Without multitexturing only unit 0 exists, so textures meant for other units are not
        // drawn.
        if (u != 0 || boundTextures[0] == leaf)
            return;
        leaf->bind();
        boundTextures[0] = leaf;
    }
}

void KgUnbindAllTextures() {
    for (int u = 0; u < unitCount; ++u) {
        if (!boundTextures[u])
            continue;
        KgActiveTexture(u);
        // Virtual, so the recorded texture must still be whole: this is why the derived
        // destructors call _releaseGL themselves instead of leaving it to the base class.
        boundTextures[u]->unbind();
        boundTextures[u] = nullptr;
    }
    KgActiveTexture(0);
}

// 2D textures.

KgTexture2d::~KgTexture2d() {
    _releaseGL(); // while this texture can still unbind itself
    KgFreeImage(pixels);
}

void KgTexture2d::computeTransparency() {
    // A sequence is transparent when at least one frame is. Every frame is recomputed, with no
    // early exit, so that each has its own flag up to date.
    if (subTextures.count() > 0) {
        bool any = false;
        for (int i = 0; i < subTextures.count(); ++i) {
            subTextures[i]->computeTransparency();
            any = any || subTextures[i]->hasTransparency();
        }
        _hasTransparency = any;
        return;
    }
    _hasTransparency = KgPackedImageHasTranslucency(pixels, width, height, components);
}

// Builds the table on first use and again when the pixel address, size or component count differs
// from the last build. Changing pixels in place is not noticed. The table stays owned by the
// texture; null without an image.
const KgTranslucentPixelTable* KgTexture2d::translucentPixelTable() const {
    if (!pixels || width <= 0 || height <= 0)
        return nullptr;
    if (!_translucentTable || _tablePixels != pixels || _tableWidth != width ||
        _tableHeight != height || _tableComponents != components) {
        if (!_translucentTable)
            _translucentTable = std::make_unique<KgTranslucentPixelTable>();
        _translucentTable->build(pixels, width, height, components);
        _tablePixels = pixels;
        _tableWidth = width;
        _tableHeight = height;
        _tableComponents = components;
    }
    return _translucentTable.get();
}

void KgTexture2d::load(const char* path, const char* alphaPath) {
    if (loadSequence(path))
        return;
    KtMessageList& list = KtDefaultMessageList;
    if (!KgCheckImageReadAccess(path, list))
        return;
    const KtMessageMark mark = list.mark();
    int w = 0, h = 0, c = 0;
    KgPackedImage image = alphaPath ? KgReadImageAddAlpha(path, w, h, c, false)
                                    : KgReadImageAsIs(path, w, h, c, false);
    // On failure the members are untouched, so a texture loaded before keeps its previous image.
    if (!image || list.errorSince(mark)) {
        KgFreeImage(image);
        list.error("Unable to read texture '%s'.", path);
        return;
    }
    snapNearlyOpaque(image, w, h, c);
    if (alphaPath) {
        const KtMessageMark alphaMark = list.mark();
        int aw = 0, ah = 0, ac = 0;
        KgPackedImage alpha = KgReadImageGreyResized(alphaPath, aw, ah, ac, false, w, h);
        // The override is read at the size of the main image. KgCreateTexture discards a texture
        // whose load added errors, so a failure here is turned into a warning and the image is
        // still used.
        if (!alpha || list.errorSince(alphaMark)) {
            // The texture keeps its own alpha.
            if (list.errorSince(alphaMark))
                list.first()->setWarning();
        } else if (ac == 1 || ac == 2) {
            for (int y = 0; y < std::min(h, ah); ++y)
                for (int x = 0; x < std::min(w, aw); ++x) {
                    // The override's luminance becomes the alpha, with the same snapping as in
                    // snapNearlyOpaque: 249 stays 249, 250 becomes 255.
                    const unsigned char l = KgPackedImageLuminance(alpha, aw, ah, ac, x, y);
                    KgSetPackedImageAlpha(image, w, h, c, x, y, l >= 250 ? 255 : l);
                }
        } else {
            list.warning("Invalid alpha override image %s. This image has %d components. "
                         "Expecting an image with 1 component (grayscale) or 2 components "
                         "(grayscale+alpha).",
                         alphaPath, ac);
        }
        KgFreeImage(alpha);
        alphaStamp = KtFileTimestamp(KtStr(alphaPath));
        alphaStamp.update();
    }
    KgFreeImage(pixels);
    pixels = image;
    _translucentTable.reset(); // a new image may come at the old one's address
    width = w;
    height = h;
    components = c;
    imageStamp = KtFileTimestamp(KtStr(path));
    imageStamp.update();
    computeTransparency();
}

void KgTexture2d::upload() {
    if (!pixels)
        return;
    // An image one row high is a 1D texture. bind and unbind derive the target from height in the
    // same way, and the three must agree because a GL name keeps the target it was first bound to.
    const bool oneD = height == 1;
    const GLenum target = oneD ? GL_TEXTURE_1D : GL_TEXTURE_2D;
    glBindTexture(target, glName);
    const GenerateMipmapFunc mipmaps = generateMipmap();
    if (oneD) {
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP);
    } else {
        // Without mipmap generation an incomplete mipmap chain would draw nothing.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER,
                        mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    const GLenum proxy = oneD ? GL_PROXY_TEXTURE_1D : GL_PROXY_TEXTURE_2D;
    int w = width, h = height;
    // The original size is tried first, and only a refusal leads to powers of two: 300 x 200 then
    // starts at 256 x 128 and is halved until accepted. A 1D texture keeps height 1.
    if (!proxyQuery(proxy, w, h, components)) {
        w = largestPowerOfTwo(width);
        h = oneD ? 1 : largestPowerOfTwo(height);
        searchAccepted(proxy, w, h, components);
    }
    uploadLevel(target, pixels, width, height, components, w, h);
    // Must follow the upload, as the smaller levels are computed from level 0.
    if (mipmaps && !oneD && w > 0 && h > 0)
        mipmaps(target);
    glBindTexture(target, 0);
}

void KgTexture2d::bind() {
    const GLenum target = height == 1 ? GL_TEXTURE_1D : GL_TEXTURE_2D;
    glEnable(target);
    glBindTexture(target, glName);
}

void KgTexture2d::unbind() {
    const GLenum target = height == 1 ? GL_TEXTURE_1D : GL_TEXTURE_2D;
    glBindTexture(target, 0);
    glDisable(target);
}

// Sphere maps.

KgTextureSphere::~KgTextureSphere() {
    // Must run here, while unbind still resolves to this class; the same holds in KgTextureCube.
    _releaseGL();
    KgFreeImage(pixels);
}

void KgTextureSphere::computeTransparency() {
    _hasTransparency = KgPackedImageHasTranslucency(pixels, width, height, components);
}

void KgTextureSphere::load(const char* path, const char*) {
    if (loadSequence(path))
        return;
    KtMessageList& list = KtDefaultMessageList;
    if (!KtCheckReadable(path, &list))
        return;
    const KtMessageMark mark = list.mark();
    int w = 0, h = 0, c = 0;
    KgPackedImage image = KgReadImageAsIs(path, w, h, c, false);
    if (!image || list.errorSince(mark)) {
        KgFreeImage(image);
        list.error("Unable to read texture '%s'.", path);
        return;
    }
    KgFreeImage(pixels);
    pixels = image;
    width = w;
    height = h;
    components = c;
    imageStamp = KtFileTimestamp(KtStr(path));
    imageStamp.update();
    computeTransparency();
}

void KgTextureSphere::upload() {
    if (!pixels)
        return;
    // Starts at powers of two without trying the original size, so 300 x 200 becomes 256 x 128 at
    // most.
    int w = largestPowerOfTwo(width), h = largestPowerOfTwo(height);
    searchAccepted(GL_PROXY_TEXTURE_2D, w, h, components);
    glBindTexture(GL_TEXTURE_2D, glName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    uploadLevel(GL_TEXTURE_2D, pixels, width, height, components, w, h);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void KgTextureSphere::bind() {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, glName);
    // GL computes S and T from the view direction and the normal, so the geometry needs no texture
    // coordinates of its own.
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
}

void KgTextureSphere::unbind() {
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
}

// Cube maps.

KgTextureCube::~KgTextureCube() {
    _releaseGL();
    for (KgPackedImage& face : faces)
        KgFreeImage(face);
}

void KgTextureCube::computeTransparency() {
    _hasTransparency = false;
    for (KgPackedImage face : faces)
        if (KgPackedImageHasTranslucency(face, width, height, components)) {
            _hasTransparency = true;
            return;
        }
}

bool KgTextureCube::fileChanged() const {
    for (int i = 0; i < faceStamps.count(); ++i)
        if (faceStamps[i].hasChanged())
            return true;
    return false;
}

// Puts the face suffix before the extension: "env/sky.png" with face 2 gives "env/sky_u.png". The
// slash is added only when the directory lacks one.
KtStr KgTextureCube::faceFileName(const char* path, int face) {
    KtStr directory, stem, extension;
    KtSplitPath(path, &directory, &stem, &extension);
    KtStr name;
    if (!directory.isNull() && directory.length() > 0) {
        name = directory;
        if (directory.chars()[directory.length() - 1] != '/')
            name += "/";
    } else {
        name = "";
    }
    name += stem;
    name += faceSuffixes[face];
    if (!extension.isNull() && extension.length() > 0) {
        name += ".";
        name += extension;
    }
    return name;
}

// Folds sorted face files into the names loadSequence can match: sky1_b.png, sky1_d.png,
// sky1_f.png, sky1_l.png, sky1_r.png and sky1_u.png become sky1.png. load later turns that name
// back into the six files through faceFileName. The six must be adjacent in the list.
KtDArray<KtStr> KgTextureCube::sequenceCandidates(const KtDArray<KtStr>& entries) const {
    KtDArray<KtStr> out;
    int i = 0;
    while (i < entries.count()) {
        std::string stem, extension;
        splitName(entries[i].chars(), stem, extension);
        // Nothing would remain in front of the two-character suffix.
        if (stem.size() <= 2) {
            ++i;
            continue;
        }
        const std::string common = stem.substr(0, stem.size() - 2);
        bool seen[6] = {};
        int taken = 0;
        while (taken < 6 && i + taken < entries.count()) {
            std::string s, e;
            splitName(entries[i + taken].chars(), s, e);
            if (s.size() <= 2 || s.substr(0, s.size() - 2) != common || e != extension)
                break;
            const std::string suffix = s.substr(s.size() - 2);
            int face = -1;
            for (int f = 0; f < 6; ++f)
                if (suffix == faceSuffixes[f])
                    face = f;
            if (face < 0)
                break;
            seen[face] = true;
            ++taken;
        }
        // A group missing a face is dropped without a message.
        if (std::all_of(seen, seen + 6, [](bool b) { return b; }))
            out.append(KtStr((common + (extension.empty() ? "" : "." + extension)).c_str()));
        // Continues after the group just read, or by one entry when the name has no face suffix;
        // without that 1 the loop would never end.
        i += taken > 0 ? taken : 1;
    }
    return out;
}

void KgTextureCube::load(const char* path, const char*) {
    if (loadSequence(path))
        return;
    KtMessageList& list = KtDefaultMessageList;
    for (int face = 0; face < 6; ++face) {
        const KtStr faceName = faceFileName(path, face);
        if (!KtCheckReadable(faceName.chars(), &list))
            return;
        const KtMessageMark mark = list.mark();
        int w = 0, h = 0, c = 0;
        KgPackedImage image = KgReadImageAsIs(faceName.chars(), w, h, c, true);
        // Every face shares face 0's size and components: one upload size serves all six.
        const bool mismatch = face > 0 && (w != width || h != height || c != components);
        if (!image || list.errorSince(mark) || mismatch) {
            KgFreeImage(image);
            list.error("Unable to read texture '%s'.", faceName.chars());
            return;
        }
        KgFreeImage(faces[face]);
        faces[face] = image;
        width = w;
        height = h;
        components = c;
        KtFileTimestamp stamp(faceName);
        stamp.update();
        faceStamps.append(stamp);
    }
    computeTransparency();
}

void KgTextureCube::upload() {
    if (!faces[0])
        return;
    // Cube faces must be square.
    int side = largestPowerOfTwo(std::min(width, height));
    // The faces go to six consecutive GL targets of one texture name.
    for (int i = 0; i < 6; ++i) {
        int w = side, h = side;
        searchAccepted(GL_PROXY_TEXTURE_CUBE_MAP, w, h, components);
        glBindTexture(GL_TEXTURE_CUBE_MAP, glName);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        uploadLevel(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i), faces[i], width, height, components,
                    w, h);
        // The next face starts from the accepted size, because GL needs all six faces at one size.
        // If 1024 is refused and 512 accepted, the remaining faces start at 512.
        side = w;
    }
}

void KgTextureCube::bind() {
    glBindTexture(GL_TEXTURE_CUBE_MAP, glName);
    glEnable(GL_TEXTURE_CUBE_MAP);
    // A reflection vector has three components, so R is generated here as well, unlike the sphere
    // map.
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_R);
    // Reflection vectors are computed from the normals, which a scaling modelview matrix would
    // otherwise leave at the wrong length.
    glEnable(GL_NORMALIZE);
}

void KgTextureCube::unbind() {
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
}

// The cache.

KgTextureFiles::KgTextureFiles(const char* imagePath) : KgTextureFiles(imagePath, nullptr) {}

// Environment variables are expanded before the path becomes part of the key, so both spellings of
// a path find the same entry.
KgTextureFiles::KgTextureFiles(const char* imagePath, const char* alphaPath)
    : image(KtStr(imagePath).expandedEnvPath()) {
    image.update();
    if (alphaPath) {
        alpha = KtFileTimestamp(KtStr(alphaPath).expandedEnvPath());
        alpha.update();
    }
}

// Orders by image path, image time, presence of an alpha file, alpha path and alpha time. As times
// count, a changed file makes a different key and is loaded anew, while the older entry stays
// until it is released under its own key.
bool KgTextureFiles::operator<(const KgTextureFiles& other) const {
    auto compare = [](const KtStr& a, const KtStr& b) {
        return std::strcmp(a.chars() ? a.chars() : "", b.chars() ? b.chars() : "");
    };
    if (int c = compare(image.path, other.image.path))
        return c < 0;
    if (image.modTime != other.image.modTime)
        return image.modTime < other.image.modTime;
    // Kept apart from the path comparison, which treats a null path and an empty one as equal.
    if (alpha.path.isNull() != other.alpha.path.isNull())
        return alpha.path.isNull();
    if (int c = compare(alpha.path, other.alpha.path))
        return c < 0;
    return alpha.modTime < other.alpha.modTime;
}

void KgTextureCache::addObserver(KgTextureCacheObserver* observer) {
    observers().push_back(observer);
}

void KgTextureCache::removeObserver(KgTextureCacheObserver* observer) {
    auto& list = observers();
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

// Returns the cached texture for the key or loads one. The cache keeps ownership, so callers must
// not delete the result; null means an error was added to the message list.
KgTexture* KgCreateTexture(const KgTextureFiles& files, int kind) {
    TextureMap& map = cache();
    auto found = map.find(files);
    if (found != map.end()) {
        tell(Reused, files);
        return found->second;
    }
    KtMessageList& list = KtDefaultMessageList;
    const KtMessageMark mark = list.mark();
    std::unique_ptr<KgTexture> texture;
    switch (kind) {
    case KgTextureKind2d:
        texture.reset(new KgTexture2d);
        break;
    case KgTextureKindSphere:
        texture.reset(new KgTextureSphere);
        break;
    case KgTextureKindCube:
        if (!KgHasGLFeature(KgFeatureCubeMap)) {
            list.error("System does not support cube mapping");
            return nullptr;
        }
        texture.reset(new KgTextureCube);
        break;
    default:
        list.error("Not a valid texture type: %d", kind);
        list.error("Insufficient memory to load texture.");
        return nullptr;
    }
    // Only 2D textures are given the alpha file; for the other kinds it still counts in the key.
    if (kind == KgTextureKind2d && !files.alpha.path.isNull())
        texture->load(files.image.path.chars(), files.alpha.path.chars());
    else
        texture->load(files.image.path.chars(), nullptr);
    // Only errors added since the mark count. A failed texture is deleted by the unique_ptr and
    // never cached, so the next call tries again.
    if (list.errorSince(mark))
        return nullptr;
    KgTexture* made = texture.release();
    map.emplace(files, made);
    tell(Created, files);
    return made;
}

// Deletes the texture, so pointers obtained from KgCreateTexture for this key become invalid.
// There is no use count. The key must carry the modification times the texture was created with,
// or nothing is found.
void KgReleaseTexture(const KgTextureFiles& files) {
    TextureMap& map = cache();
    auto found = map.find(files);
    if (found == map.end())
        return;
    KgTexture* texture = found->second;
    map.erase(found);
    delete texture;
    tell(Released, files);
}

void KgClearTextureCache() {
    TextureMap& map = cache();
    // Each entry leaves the map before its texture is deleted. Deleting a sequence does not delete
    // its frames; they have entries of their own and are reached in their turn.
    while (!map.empty()) {
        KgTexture* texture = map.begin()->second;
        map.erase(map.begin());
        delete texture;
    }
}

void KgSetTextureProxyQuery(KgTextureProxyQuery query) {
    // Null restores the driver query.
    proxyQuery = query ? query : liveProxyQuery;
}
