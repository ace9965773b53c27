// Image-reader plug-ins: shared objects in the plug-in directory exporting the tovak_ entry
// points, loaded once on the first image query and asked in load order whether they read a path.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

class KtMessageList;

// One loaded plug-in and its entry points; owned by the manager.
struct KgImageReaderPlugin {
    void* handle = nullptr;
    KtStr path;
    int (*imageIsSupported)(const char*) = nullptr;
    int (*checkImageReadAccess)(const char*) = nullptr;
    int (*openImage)(const char*) = nullptr;
    int64_t (*getImageTimestamp)(const char*) = nullptr;
    int (*getImageWidth)(int) = nullptr;
    int (*getImageHeight)(int) = nullptr;
    int (*fillImagePixelBuffer)(int, uint32_t*, int64_t) = nullptr;
    void (*closeImage)(int) = nullptr;
    void (*release)() = nullptr; // recorded once loading succeeded
    const char* (*getErrorMessage)() = nullptr;

    // Calls the release function when recorded and closes the library.
    void unload();
};

class KgImageReaderPlugins {
public:
    // Sizes the pixel-word buffer the caller owns: returns room for `count` words, or null to
    // refuse the picture (too large for the caller, or no memory).
    typedef uint32_t* (*Allocator)(int64_t count, void* data);

    static KgImageReaderPlugins& instance();
    ~KgImageReaderPlugins();

    // Each query first loads the plug-ins (once); without a plug-in for the path it returns
    // null or false and reports nothing.
    // Pixel words (alpha, blue, green, red bytes; bottom row first) in the allocator's buffer.
    uint32_t* read(const char* path, int& width, int& height, Allocator allocator,
                   void* allocatorData, KtMessageList& list);
    bool checkReadAccess(const char* path, bool& readable, KtMessageList& list);
    bool getTimestamp(const char* path, int64_t& stamp, KtMessageList& list);

    int count() const { return int(_plugins.size()); }
    // Unloads every plug-in and forgets the scan, so that a test can load another directory.
    void resetForTesting();

private:
    KgImageReaderPlugins() = default;
    void _scan(KtMessageList& list);
    void _load(const KtStr& path, KtMessageList& list);
    KgImageReaderPlugin* _pluginFor(const char* path, KtMessageList& list);
    void _report(const KgImageReaderPlugin& plugin, KtMessageList& list);

    std::vector<std::unique_ptr<KgImageReaderPlugin>> _plugins; // in load order
    bool _scanned = false;
};
