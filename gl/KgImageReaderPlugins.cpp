/*
 * Loads shared libraries that read pictures and forwards image queries to the first one that
 * accepts the path. The queries go through _pluginFor, which runs _scan; _scan checks the plug-in
 * directory and hands its files to _load, which resolves the entry points, initialises the library
 * and appends it to _plugins. Two members carry the state: _scanned stops a second scan, and the
 * order of _plugins decides who is asked first. Failures reported by a plug-in become messages in
 * the caller's KtMessageList.
 */
#include "gl/KgImageReaderPlugins.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "toolkit/KtDirList.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"

namespace {

// What a plug-in's entry points answer for failure, "no" and "not supported"; any other value
// is success or "yes".
constexpr int kPluginNo = 0;
// The timestamp a plug-in gives when it has none to give.
constexpr int64_t kPluginNoTimestamp = 0;

// A library handle closed on every exit that does not keep the plug-in.
struct LibraryOwner {
    void* handle;
    ~LibraryOwner() {
        if (handle)
            dlclose(handle);
    }
    // Hands the handle to the caller and forgets it, so the destructor no longer closes the
    // library.
    void* release() {
        void* h = handle;
        handle = nullptr;
        return h;
    }
};

// The result is converted to the type of the variable passed as out. dlsym knows no types, so the
// declared signature has to match the plug-in's; a missing name leaves out null.
template <class F> bool resolve(void* handle, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(handle, name));
    return out != nullptr;
}

// Plug-ins run with the program's rights: they are taken only from a directory that no one but
// the user (or root) can change.
bool isSafeDirectory(const KtStr& dir, KtMessageList& list) {
    // A relative path would depend on the current working directory. The length test comes first
    // and also catches an empty string.
    if (dir.length() == 0 || dir.chars()[0] != '/') {
        list.warning("Image reading plugins not loaded: the plugin directory %s is not an "
                     "absolute path.",
                     dir.chars());
        return false;
    }
    // stat follows symbolic links, so the owner and mode tested below belong to the directory
    // finally reached. A failure here returns without a message.
    struct stat st;
    if (stat(dir.chars(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // The owner must be the effective user or root, and neither group nor others may write: mode
    // 0755 passes, 0775 is refused.
    if ((st.st_uid != geteuid() && st.st_uid != 0) || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        list.warning("Image reading plugins not loaded: the plugin directory %s is writable by "
                     "others or not owned by the user.",
                     dir.chars());
        return false;
    }
    return true;
}

// The plug-in directory; a set-uid program does not take it from the environment.
KtStr pluginDirectory() {
    // Differing real and effective ids mark a program running with borrowed rights. If
    // TOVAK_PLUGINS is set, it then uses lib/plugins under the base directory.
    const bool setId = getuid() != geteuid() || getgid() != getegid();
    if (setId && getenv("TOVAK_PLUGINS"))
        return KtJoinPath(KtBaseDir(), "lib/plugins");
    return KtPluginDir();
}

} // namespace

void KgImageReaderPlugin::unload() {
    // The release function lives in the library, so it has to run before dlclose. Clearing the
    // handle makes a second call do nothing.
    if (handle) {
        if (release)
            release();
        dlclose(handle);
    }
    handle = nullptr;
    path = KtStr();
}

KgImageReaderPlugins& KgImageReaderPlugins::instance() {
    static KgImageReaderPlugins manager;
    return manager;
}

KgImageReaderPlugins::~KgImageReaderPlugins() {
    resetForTesting();
}

void KgImageReaderPlugins::resetForTesting() {
    // KgImageReaderPlugin has no destructor that closes its library, so unload must run before the
    // entries are dropped.
    for (const std::unique_ptr<KgImageReaderPlugin>& plugin : _plugins)
        plugin->unload();
    _plugins.clear();
    _scanned = false;
}

void KgImageReaderPlugins::_scan(KtMessageList& list) {
    if (_scanned)
        return;
    KtStr dir = pluginDirectory();
    if (dir.isNull())
        return; // asked again by the next query
    // Set before the directory is examined, so an unusable directory is reported once and not
    // again by later queries.
    _scanned = true;
    // Trailing separators do not change the directory; they would only double in the joins.
    while (dir.length() > 1 && dir.chars()[dir.length() - 1] == '/')
        dir = dir.left(dir.length() - 1);
    // The existence test comes first, so a missing directory passes without a warning.
    if (!KtIsDirectory(dir.chars(), true) || !isSafeDirectory(dir, list))
        return;
    KtDArray<KtStr> names;
    // Sorting by name fixes the load order: when a.so and b.so both support a path, a.so is asked
    // first and wins.
    KtListDirectoryAll(names, dir.chars(), KtListFiles, KtSortByName, "*.so");
    for (int i = 0; i < names.count(); ++i) {
        const KtStr path = KtJoinPath(dir, names[i].chars());
        struct stat st;
        // lstat does not follow links, so a symbolic link to a library is skipped too.
        if (lstat(path.chars(), &st) != 0 || !S_ISREG(st.st_mode)) {
            list.warning("Image reading plugin %s skipped: not a regular file.", path.chars());
            continue;
        }
        _load(path, list);
    }
}

void KgImageReaderPlugins::_load(const KtStr& path, KtMessageList& list) {
    if (!KtFileReadable(path.chars())) {
        list.error("No read permission.");
        list.error("Error loading plugin: %s", path.chars());
        list.first()->setWarning();
        return;
    }
    // Clears an older error, so that the dlerror check after dlopen sees just what this call left.
    dlerror();
    LibraryOwner library{dlopen(path.chars(), RTLD_LAZY)};
    if (!library.handle || dlerror())
        return;
    dlerror();

    auto plugin = std::make_unique<KgImageReaderPlugin>();
    auto fail = [&](const char* what) {
        list.error("%s", what);
        list.error("Error loading image reading plugin: %s", path.chars());
        // A failed plug-in does not stop the image query that loaded it.
        list.first()->setWarning();
    };
    int (*init)() = nullptr;
    void (*release)() = nullptr;
    // A library without the init function is passed over silently; once it has one, other missing
    // functions are reported.
    if (!resolve(library.handle, "tovak_init_image_reader_plugin", init))
        return;
    if (!resolve(library.handle, "tovak_release_image_reader_plugin", release)) {
        fail("Plugin does not contain the function: tovak_release_image_reader_plugin.");
        return;
    }
    // Every entry point is resolved before init, so that a plug-in that cannot be used is never
    // initialised and needs no release.
    KgImageReaderPlugin& p = *plugin;
    // The initialisers do the resolving and store the addresses in p; the loop below then reports
    // the first name not found.
    struct Entry {
        const char* name;
        bool found;
    } entries[] = {
        {"tovak_image_reader_image_is_supported",
         resolve(library.handle, "tovak_image_reader_image_is_supported", p.imageIsSupported)},
        {"tovak_image_reader_check_image_read_access",
         resolve(library.handle, "tovak_image_reader_check_image_read_access",
                 p.checkImageReadAccess)},
        {"tovak_image_reader_open_image",
         resolve(library.handle, "tovak_image_reader_open_image", p.openImage)},
        {"tovak_image_reader_get_image_timestamp",
         resolve(library.handle, "tovak_image_reader_get_image_timestamp", p.getImageTimestamp)},
        {"tovak_image_reader_get_image_width",
         resolve(library.handle, "tovak_image_reader_get_image_width", p.getImageWidth)},
        {"tovak_image_reader_get_image_height",
         resolve(library.handle, "tovak_image_reader_get_image_height", p.getImageHeight)},
        {"tovak_image_reader_fill_image_pixel_buffer",
         resolve(library.handle, "tovak_image_reader_fill_image_pixel_buffer",
                 p.fillImagePixelBuffer)},
        {"tovak_image_reader_close_image",
         resolve(library.handle, "tovak_image_reader_close_image", p.closeImage)},
        {"tovak_image_reader_get_error_message",
         resolve(library.handle, "tovak_image_reader_get_error_message", p.getErrorMessage)},
    };
    for (const Entry& entry : entries) {
        if (!entry.found) {
            KtStr text;
            text.format("Plugin does not contain the function: %s.", entry.name);
            fail(text.chars());
            return;
        }
    }
    // The release function is recorded after this succeeds, so a plug-in whose init failed is
    // closed without being released.
    if (init() == kPluginNo) {
        fail("Failure status received from tovak_init_image_reader_plugin.");
        return;
    }
    p.release = release;
    p.path = path;
    // Taking the handle out of library keeps the plug-in open past this function; unload closes it
    // later.
    p.handle = library.release();
    _plugins.push_back(std::move(plugin));
}

// The scan runs even for a null path. The pointer returned belongs to _plugins and is valid until
// resetForTesting.
KgImageReaderPlugin* KgImageReaderPlugins::_pluginFor(const char* path, KtMessageList& list) {
    _scan(list);
    if (!path)
        return nullptr;
    for (const std::unique_ptr<KgImageReaderPlugin>& plugin : _plugins)
        if (plugin->imageIsSupported(path) != kPluginNo)
            return plugin.get();
    return nullptr;
}

void KgImageReaderPlugins::_report(const KgImageReaderPlugin& plugin, KtMessageList& list) {
    const char* text = plugin.getErrorMessage();
    list.addError(KtStr(text ? text : "Image reading plugin gave no error message."));
}

uint32_t* KgImageReaderPlugins::read(const char* path, int& width, int& height, Allocator allocator,
                                     void* allocatorData, KtMessageList& list) {
    KgImageReaderPlugin* plugin = _pluginFor(path, list);
    if (!plugin)
        return nullptr;
    // Zero is a valid handle. A negative one means that nothing was opened, so there is nothing to
    // close.
    const int handle = plugin->openImage(path);
    if (handle < 0) {
        _report(*plugin, list);
        return nullptr;
    }
    const int w = plugin->getImageWidth(handle);
    // The height is not asked for after a bad width, so the error text fetched next still concerns
    // the width.
    const int h = w > 0 ? plugin->getImageHeight(handle) : 0;
    if (w <= 0 || h <= 0) {
        _report(*plugin, list);
        plugin->closeImage(handle);
        return nullptr;
    }
    // Widened before multiplying: 70000 x 70000 is 4900000000, beyond a 32-bit int.
    const int64_t count = int64_t(w) * int64_t(h);
    uint32_t* buffer = allocator(count, allocatorData);
    if (!buffer) {
        list.addError(KtStr("Unable to open \"") + KtStr(path) + KtStr("\"."));
        plugin->closeImage(handle);
        return nullptr;
    }
    // On failure the buffer is not freed here; it stays with the caller, whose allocator supplied
    // it. The error text is fetched before the image is closed, while it still belongs to the
    // failed call.
    if (plugin->fillImagePixelBuffer(handle, buffer, count) == kPluginNo) {
        _report(*plugin, list);
        plugin->closeImage(handle);
        return nullptr;
    }
    // Written on success alone; after a null return the caller's values are as before.
    width = w;
    height = h;
    plugin->closeImage(handle);
    return buffer;
}

bool KgImageReaderPlugins::checkReadAccess(const char* path, bool& readable, KtMessageList& list) {
    KgImageReaderPlugin* plugin = _pluginFor(path, list);
    if (!plugin)
        return false;
    // The return value says whether a plug-in took the path, and readable holds its answer, so a
    // refusal returns true with readable false.
    readable = plugin->checkImageReadAccess(path) != kPluginNo;
    if (!readable) {
        _report(*plugin, list);
        list.addError(KtStr("Unable to open \"") + KtStr(path) + KtStr("\"."));
    }
    return true;
}

bool KgImageReaderPlugins::getTimestamp(const char* path, int64_t& stamp, KtMessageList& list) {
    KgImageReaderPlugin* plugin = _pluginFor(path, list);
    if (!plugin)
        return false;
    const int64_t answer = plugin->getImageTimestamp(path);
    // This failure leaves a message, whereas a path without a plug-in returns false silently. The
    // caller's stamp is unchanged in both cases.
    if (answer == kPluginNoTimestamp) {
        _report(*plugin, list);
        return false;
    }
    stamp = answer;
    return true;
}
