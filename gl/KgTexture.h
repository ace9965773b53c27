// Textures made from image files: plain 2D (optionally with a grey alpha-override image), sphere
// maps and cube maps, and numbered image sequences ("%N" in the file name). Pixels stay in memory
// so that a texture can be uploaded again in another context. Textures are made only through the
// process-wide cache keyed by the source files and their modification times, which owns them;
// binding goes through five process-wide texture units.
#pragma once

#include <cstdint>
#include <memory>

#include "gl/KgImage.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtStr.h"

// The interface every texture of the program presents; it holds no data.
class KtTexture {
public:
    virtual ~KtTexture() = default;
};

enum KgTextureKind { KgTextureKind2d = 0, KgTextureKindSphere = 1, KgTextureKindCube = 2 };

class KgTexture : public KtTexture {
public:
    explicit KgTexture(int kind);
    ~KgTexture() override;
    KgTexture(const KgTexture&) = delete;
    KgTexture& operator=(const KgTexture&) = delete;

    virtual bool hasTransparency() const = 0;
    virtual void computeTransparency() = 0;
    virtual int kind() const { return _kind; }
    virtual bool isRealized() const { return glName > 0; }
    virtual void setFrame(int index) { frame = index; }
    virtual void setIntSetting(int value) { _intSetting = value; }
    virtual void setFlagSetting(bool value) { _flagSetting = value; }
    virtual bool fileChanged() const = 0;
    virtual void updateTimestamp() {}
    // The directory entries (sorted) that may be frames of a sequence.
    virtual KtDArray<KtStr> sequenceCandidates(const KtDArray<KtStr>& entries) const;
    virtual void upload() = 0;
    virtual void bind() = 0;
    virtual void unbind() = 0;
    // Reads the pixels; failures go to the default message list.
    virtual void load(const char* path, const char* alphaPath) = 0;

    // Gives the texture a GL name and uploads it (a sequence realizes its frames).
    void realize();
    // Binds the texture (the current frame of a sequence) on its unit.
    void activate();

    KtStr name;      // the image file name as the model wrote it
    KtStr alphaName; // the alpha override file name as the model wrote it
    unsigned glName = 0;
    int unit = 0;
    int frame = 0;
    int components = 0;
    KtDArray<KgTexture*> subTextures; // frames of a sequence, owned by the cache
    int width = -1, height = -1;

protected:
    // Loads the frames when the path names a numbered sequence; false when it does not (or no
    // file matches), so that the path is loaded as a plain file name.
    bool loadSequence(const char* path);
    // Unbinds every unit when this texture is bound (or has a GL name) and deletes the name.
    // Each kind's destructor calls it first, while the texture can still unbind itself.
    void _releaseGL();

private:
    int _kind;
    int _intSetting = 1;
    bool _flagSetting = false;
};

class KgTexture2d : public KgTexture {
public:
    KgTexture2d() : KgTexture(KgTextureKind2d) {}
    ~KgTexture2d() override;
    bool hasTransparency() const override { return _hasTransparency; }
    void computeTransparency() override;
    bool fileChanged() const override { return imageStamp.hasChanged(); }
    void updateTimestamp() override { imageStamp.update(); }
    void upload() override;
    void bind() override;
    void unbind() override;
    void load(const char* path, const char* alphaPath) override;

    // The counts of translucent pixels over rectangles of the image, made on first use and
    // kept with the texture, so that every model built over it shares one; made again when
    // the pixels are loaded again or replaced. Null without pixels of its own (a numbered
    // sequence keeps them in its frames).
    const KgTranslucentPixelTable* translucentPixelTable() const;

    KgPackedImage pixels = nullptr; // bottom row first
    KtFileTimestamp imageStamp, alphaStamp;

private:
    bool _hasTransparency = false;
    // The table and the image it was made from.
    mutable std::unique_ptr<KgTranslucentPixelTable> _translucentTable;
    mutable const unsigned char* _tablePixels = nullptr;
    mutable int _tableWidth = 0, _tableHeight = 0, _tableComponents = 0;
};

class KgTextureSphere : public KgTexture {
public:
    KgTextureSphere() : KgTexture(KgTextureKindSphere) {}
    ~KgTextureSphere() override;
    bool hasTransparency() const override { return _hasTransparency; }
    void computeTransparency() override;
    bool fileChanged() const override { return imageStamp.hasChanged(); }
    void upload() override;
    void bind() override;
    void unbind() override;
    void load(const char* path, const char* alphaPath) override;

    KgPackedImage pixels = nullptr;
    KtFileTimestamp imageStamp;

private:
    bool _hasTransparency = false;
};

class KgTextureCube : public KgTexture {
public:
    KgTextureCube() : KgTexture(KgTextureKindCube) {}
    ~KgTextureCube() override;
    bool hasTransparency() const override { return _hasTransparency; }
    void computeTransparency() override;
    bool fileChanged() const override;
    KtDArray<KtStr> sequenceCandidates(const KtDArray<KtStr>& entries) const override;
    void upload() override;
    void bind() override;
    void unbind() override;
    void load(const char* path, const char* alphaPath) override;

    // The file of one face: the path with "_r", "_l", "_u", "_d", "_f" or "_b" before the
    // extension (faces 0 to 5).
    static KtStr faceFileName(const char* path, int face);

    KgPackedImage faces[6] = {}; // top row first, all of one size and component count
    KtDArray<KtFileTimestamp> faceStamps;

private:
    bool _hasTransparency = false;
};

// The cache key: the image file and the optional alpha override, paths expanded, with the
// modification times seen when the key was made. The texture kind is not part of it.
struct KgTextureFiles {
    explicit KgTextureFiles(const char* imagePath);
    KgTextureFiles(const char* imagePath, const char* alphaPath);
    bool operator<(const KgTextureFiles& other) const;

    KtFileTimestamp image;
    KtFileTimestamp alpha; // null path without an alpha override
};

// Told of every texture the cache creates, hands out again or releases.
class KgTextureCacheObserver {
public:
    virtual ~KgTextureCacheObserver() = default;
    virtual void textureCreated(const KgTextureFiles& files) = 0;
    virtual void textureReused(const KgTextureFiles& files) = 0;
    virtual void textureReleased(const KgTextureFiles& files) = 0;
};

namespace KgTextureCache {
void addObserver(KgTextureCacheObserver* observer);
// Removes every registration of the observer.
void removeObserver(KgTextureCacheObserver* observer);
} // namespace KgTextureCache

// The cached texture of these files, made and loaded on first request; null on failure, with
// the reasons on the default message list.
KgTexture* KgCreateTexture(const KgTextureFiles& files, int kind);
void KgReleaseTexture(const KgTextureFiles& files);
void KgClearTextureCache();
// Unbinds the textures recorded on every unit and selects unit 0.
void KgUnbindAllTextures();

// Whether GL accepts a texture of this size for the proxy target (GL_PROXY_TEXTURE_1D, _2D or
// _CUBE_MAP). Null restores the query of the live context; tests put their own in.
typedef bool (*KgTextureProxyQuery)(unsigned proxyTarget, int width, int height, int components);
void KgSetTextureProxyQuery(KgTextureProxyQuery query);
