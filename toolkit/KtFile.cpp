// File and path helpers over the POSIX file system.
#include "toolkit/KtFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "toolkit/KtMessageList.h"

namespace {

int fileCreationMode = 0666;

// Messages of functions that take an optional list go to the default list without one.
KtMessageList* listOrDefault(KtMessageList* list) {
    return list ? list : &KtDefaultMessageList;
}

// Paths in messages: a null path prints as the empty text.
const char* shown(const char* path) {
    return path ? path : "";
}

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// The path with one trailing separator removed.
std::string withoutTrailingSeparator(const char* path) {
    std::string s(path);
    if (!s.empty() && isSeparator(s.back()))
        s.pop_back();
    return s;
}

// Index of the last "/", or without one of the last "\", or npos.
size_t lastSeparator(const std::string& s) {
    size_t at = s.rfind('/');
    // A backslash counts only when there is no slash at all: "a/b\c" splits into "a" and "b\c",
    // while "a\b" splits into "a" and "b".
    if (at == std::string::npos)
        at = s.rfind('\\');
    return at;
}

bool endsWith(const char* name, size_t length, const char* suffix) {
    size_t n = std::strlen(suffix);
    // The length test comes first, because for a name shorter than the suffix the pointer name +
    // length - n would lie before the string.
    return length >= n && std::strcmp(name + length - n, suffix) == 0;
}

// Opens a file for reading without blocking on a named pipe that has no writer.
int openForReading(const char* path) {
    return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

bool hasDirectoryBit(mode_t mode) {
    return (mode & 0040000) != 0;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Timestamps and the creation mode

time_t KtFileTimestamp::update(bool tryCompressed) {
    modTime = path.isNull() ? 0 : KtFileModTime(path.chars(), tryCompressed);
    return modTime;
}

bool KtFileTimestamp::hasChanged(bool tryCompressed) const {
    if (path.isNull())
        return false;
    // The test is for inequality, so a file replaced by an older one, or removed, counts as
    // changed too. Pass the tryCompressed value given to update: with just "x.gz" on disk,
    // update(true) followed by hasChanged(false) compares its time with 0 and reports a change.
    return KtFileModTime(path.chars(), tryCompressed) != modTime;
}

void KtSetFileCreationMode(int mode) {
    fileCreationMode = mode;
}

int KtFileCreationMode() {
    return fileCreationMode;
}

// ---------------------------------------------------------------------------------------
// Tests

bool KtFileExists(const char* path) {
    return path && access(path, F_OK) == 0;
}
bool KtFileReadable(const char* path) {
    return path && access(path, R_OK) == 0;
}
bool KtFileWritable(const char* path) {
    return path && access(path, W_OK) == 0;
}
bool KtFileExecutable(const char* path) {
    return path && access(path, X_OK) == 0;
}

bool KtFileExists(const KtStr& path, bool tryCompressed) {
    // The string KtResolveCompressedPath returns is a temporary that lives to the end of this full
    // expression, so its chars() stay valid during the inner call.
    return KtFileExists(tryCompressed ? KtResolveCompressedPath(path.chars()).chars()
                                      : path.chars());
}

bool KtFileReadable(const KtStr& path, bool tryCompressed) {
    return KtFileReadable(tryCompressed ? KtResolveCompressedPath(path.chars()).chars()
                                        : path.chars());
}

bool KtFileWritable(const KtStr& path, bool tryCompressed) {
    return KtFileWritable(tryCompressed ? KtResolveCompressedPath(path.chars()).chars()
                                        : path.chars());
}

bool KtIsDirectory(const char* path, bool followLinks) {
    struct stat st;
    if (!path || (followLinks ? stat(path, &st) : lstat(path, &st)) != 0)
        return false;
    return hasDirectoryBit(st.st_mode);
}

bool KtIsSymlink(const char* path) {
    struct stat st;
    return path && lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

bool KtIsFifo(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISFIFO(st.st_mode);
}

bool KtIsExecutableFile(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

bool KtHasFileTypeBits(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && (st.st_mode & (S_IFREG | S_IFDIR)) != 0;
}

bool KtStr::isAbsolutePath() const {
    return length() > 0 && chars()[0] == '/';
}

// ---------------------------------------------------------------------------------------
// Names and paths

KtStr KtResolveCompressedPath(const char* path) {
    if (!path)
        return KtStr();
    KtStr plain(path);
    // The plain name wins over its compressed forms, and ".gz" over ".Z". For "d/x" with "d/x.gz"
    // and "d/x.Z" on disk the result is "d/x.gz". When none exists the given path comes back, so
    // the caller still has a name to open or report.
    if (KtFileExists(path))
        return plain;
    KtStr gz = plain + ".gz";
    if (KtFileExists(gz.chars()))
        return gz;
    KtStr z = plain + ".Z";
    if (KtFileExists(z.chars()))
        return z;
    return plain;
}

KtStr KtStripCompressionSuffix(const char* name, KtStr* suffix) {
    if (!name)
        return KtStr();
    size_t length = std::strlen(name);
    if (length < 3)
        return KtStr(name);
    const char* found = nullptr;
    if (endsWith(name, length, ".gz"))
        found = ".gz";
    else if (endsWith(name, length, ".Z"))
        found = ".Z";
    if (suffix)
        *suffix = found ? KtStr(found) : KtStr();
    if (!found)
        return KtStr(name);
    return KtStr(name, int(length - std::strlen(found)));
}

bool KtCompressionSuffix(const char* name, KtStr* type) {
    if (!name)
        return false;
    size_t length = std::strlen(name);
    const char* found = nullptr;
    // The strict limits ask for at least one character before the suffix, so ".gz" alone, with
    // length 3, has no type.
    if (length > 2 && endsWith(name, length, ".Z"))
        found = "Z";
    else if (length > 3 && endsWith(name, length, ".gz"))
        found = "gz";
    else if (length > 5 && endsWith(name, length, ".jpeg"))
        found = "jpeg";
    if (found && type)
        *type = found;
    return found != nullptr;
}

KtStr KtBaseName(const char* path) {
    if (!path || !*path)
        return KtStr();
    // One trailing separator is dropped first, so "/a/b/" gives "b" just as "/a/b" does.
    std::string s = withoutTrailingSeparator(path);
    size_t at = lastSeparator(s);
    if (at == std::string::npos)
        return KtStr(path);
    return KtStr(s.c_str() + at + 1);
}

KtStr KtDirName(const char* path) {
    if (!path || !*path || std::strcmp(path, "/") == 0)
        return KtStr();
    // "/a/b" and "/a/b/" give "/a"; "/a" gives "/", since its separator is at index 0; "a" has no
    // separator and gives null, as does "/" itself.
    std::string s = withoutTrailingSeparator(path);
    size_t at = lastSeparator(s);
    if (at == std::string::npos)
        return KtStr();
    if (at == 0)
        return KtStr("/");
    return KtStr(s.c_str(), int(at));
}

void KtSplitPath(const char* path, KtStr* directory, KtStr* stem, KtStr* extension) {
    if (directory)
        *directory = KtStr();
    if (stem)
        *stem = KtStr();
    if (extension)
        *extension = KtStr();
    if (!path)
        return;
    KtStr dir = KtDirName(path);
    if (directory)
        *directory = dir;
    const char* rest = path;
    if (!dir.isNull() && std::strncmp(rest, dir.chars(), dir.length()) == 0) {
        rest += dir.length();
        // The separator is skipped conditionally because the root directory already contains it:
        // "/x.c" has directory "/", which leaves rest at "x", while for "/d/x.c" the directory
        // "/d" leaves a "/" to step over.
        if (isSeparator(*rest))
            ++rest;
    }
    // The last dot splits, so "x.tar.gz" gives stem "x.tar" and extension "gz". A leading dot
    // counts too: ".rc" gives an empty stem and "rc".
    const char* dot = std::strrchr(rest, '.');
    if (dot) {
        if (stem)
            *stem = KtStr(rest, int(dot - rest));
        if (extension)
            *extension = KtStr(dot + 1);
    } else if (*rest && stem) {
        *stem = KtStr(rest);
    }
}

KtStr KtJoinPath(const KtStr& directory, const char* name) {
    KtStr joined(directory.charsOrEmpty());
    if (joined.length() == 0 || joined.chars()[joined.length() - 1] != '/')
        joined += "/";
    joined += name ? name : "";
    return joined;
}

KtStr KtJoinPath(const KtStr& directory, const char* stem, const char* extension) {
    KtStr name(stem ? stem : "");
    name += ".";
    name += extension ? extension : "";
    return KtJoinPath(directory, name.chars());
}

KtStr KtCurrentDirectory(KtMessageList* list) {
    static const char failure[] = "Could not get absolute path of current working directory.\n";
    char buffer[4096];
    // Linux may return a path that begins with "(unreachable)" when the directory lies outside the
    // process's root, so a successful call must also show a leading slash.
    if (getcwd(buffer, sizeof buffer) && buffer[0] == '/')
        return KtStr(buffer);
    // Without a list the process ends here with status 1, so callers that pass null need no
    // failure test. With a list the error is added and the result is null.
    if (!list) {
        std::cerr << failure;
        std::cerr.flush();
        std::exit(1);
    }
    list->addError(KtStr(failure));
    return KtStr();
}

namespace {

// The absolute form of a path that begins with "/".
KtStr absoluteForm(const KtStr& candidate) {
    // This works on the text alone, from the last name back to the root, so ".." after a link
    // removes the link's name. Each recursive call gets a shorter directory, which ends the
    // recursion at "/". For "/a/b/../c", the name "c" waits for "/a/b/..", which goes through
    // "/a/b" to "/a", and the result is "/a/c".
    if (candidate == "/")
        return candidate;
    KtStr name = KtBaseName(candidate.chars());
    KtStr directory = KtDirName(candidate.chars());
    if (directory.isNull())
        directory = "/";
    // An empty name comes from a repeated or trailing separator and stands for ".".
    if (name.isNull() || name == "" || name == ".")
        return absoluteForm(directory);
    if (name == "..") {
        KtStr parent = absoluteForm(directory);
        return parent == "/" ? parent : KtDirName(parent.chars());
    }
    if (directory == "/")
        return "/" + name;
    return absoluteForm(directory) + "/" + name;
}

} // namespace

KtStr KtAbsolutePath(const char* path, const char* base, KtMessageList* list) {
    if (!path)
        return KtStr();
    KtStr baseDir;
    if (base) {
        baseDir = base;
    } else {
        // The mark is taken before the call so that errors already in the list are not mistaken
        // for a failure here. A null list needs no test, since KtCurrentDirectory then ends the
        // process itself.
        const KtMessageMark mark = list ? list->mark() : KtMessageMark();
        baseDir = KtCurrentDirectory(list);
        if (list && list->errorSince(mark)) {
            list->error("Unable to determine absolute path for \"%s\".", path);
            return KtStr();
        }
    }
    // An absolute path ignores baseDir. An empty path becomes baseDir + "/", whose empty last name
    // absoluteForm drops, so the result is the base directory itself.
    KtStr candidate = path[0] == '/' ? KtStr(path) : baseDir + "/" + path;
    if (!candidate.isAbsolutePath()) {
        // A relative base: there is nothing to anchor the path to.
        if (list)
            list->error("Unable to determine absolute path for \"%s\".", path);
        return KtStr();
    }
    return absoluteForm(candidate);
}

KtStr KtAbsolutePath(const char* path) {
    return KtAbsolutePath(path, nullptr, nullptr);
}

KtStr KtAbsolutePath(const char* path, const char* base) {
    return KtAbsolutePath(path, base, nullptr);
}

KtStr KtAbsolutePath(const char* path, KtMessageList* list) {
    return KtAbsolutePath(path, nullptr, list);
}

KtStr KtExecutablePath() {
    static const char link[] = "/proc/self/exe";
    std::vector<char> buffer(10);
    for (;;) {
        ssize_t n = readlink(link, buffer.data(), buffer.size());
        if (n < 0) {
            std::cerr << "Unable to read link " << link << "\n";
            return KtStr();
        }
        // A result that fills the buffer may have been cut off, as readlink gives no sign of that,
        // so the link is read again with twice the room. A 25-character path fills 10 and 20 and
        // is accepted at 40. Its length is passed along because readlink adds no terminator.
        if (size_t(n) < buffer.size())
            return KtStr(buffer.data(), int(n));
        buffer.resize(buffer.size() * 2);
    }
}

KtStr KtPathLookup(const KtStr& name) {
    const char* path = std::getenv("PATH");
    if (!path || name.isNull())
        return KtStr();
    const char* entry = path;
    while (*entry) {
        const char* end = std::strchr(entry, ':');
        size_t length = end ? size_t(end - entry) : std::strlen(entry);
        if (length > 0) {
            KtStr candidate(entry, int(length));
            candidate += "/";
            candidate += name;
            if (KtFileExists(candidate.chars()) && KtIsExecutableFile(candidate.chars()))
                return candidate;
        }
        if (!end)
            break;
        entry = end + 1;
    }
    return KtStr();
}

// ---------------------------------------------------------------------------------------
// Operations on the file system

FILE* KtOpenFile(const char* path, const char* mode) {
    return std::fopen(path, mode);
}

bool KtRemoveFile(const char* path) {
    return path && unlink(path) == 0;
}

bool KtChangeDirectory(const KtStr& path) {
    return !path.isNull() && chdir(path.chars()) == 0;
}

bool KtMakeSymlink(const char* target, const char* linkPath) {
    return target && linkPath && symlink(target, linkPath) == 0;
}

bool KtTouchFile(const char* path) {
    struct timespec times[2];
    // Entry 0 is the access time, left as it is, and entry 1 the modification time, set to now.
    // utimensat creates nothing, so a missing file gives false.
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = 0;
    times[1].tv_nsec = UTIME_NOW;
    return path && utimensat(AT_FDCWD, path, times, 0) == 0;
}

bool KtRemovePermission(const char* path, mode_t bits) {
    struct stat st;
    if (!path || stat(path, &st) != 0) {
        std::cerr << "Unable to stat file " << shown(path) << "\n";
        return false;
    }
    // st_mode also holds the file type, so the mask keeps just the permission bits: for a 0644
    // file and bits 0200 the new mode is 0444.
    if (chmod(path, (st.st_mode & 07777) & ~bits) != 0) {
        std::cerr << "Unable to remove permission\n";
        return false;
    }
    return true;
}

bool KtRemoveOwnerRead(const char* path) {
    return KtRemovePermission(path, 0400);
}

bool KtRemoveOwnerWrite(const char* path) {
    return KtRemovePermission(path, 0200);
}

int KtMakeDirectory(const KtStr& path, KtStr* text) {
    if (text)
        *text = KtStr();
    if (path.isNull()) {
        if (text)
            *text = std::strerror(ENOENT);
        return KtDirectoryOtherError;
    }
    if (mkdir(path.chars(), 0777) == 0)
        return KtDirectoryCreated;
    int error = errno;
    // mkdir reports EEXIST for whatever already has the name, a plain file included, so
    // KtDirectoryExists does not prove a directory. An existing or denied path leaves text null;
    // it is filled in for the remaining errors.
    if (error == EEXIST)
        return KtDirectoryExists;
    if (error == EACCES)
        return KtDirectoryAccessDenied;
    if (text)
        *text = std::strerror(error);
    return KtDirectoryOtherError;
}

bool KtRemoveDirectory(const KtStr& path) {
    return !path.isNull() && rmdir(path.chars()) == 0;
}

bool KtMakeDirectories(const KtStr& path, KtStr* message) {
    if (path.isNull() || path.length() == 0) {
        // There is nothing to create; the reason is the one mkdir gives for an empty name.
        if (message)
            *message = KtStr(path.charsOrEmpty()) + " " + std::strerror(ENOENT);
        return false;
    }
    if (KtFileExists(path.chars())) {
        bool isDirectory = KtIsDirectory(path.chars(), true);
        if (!isDirectory && message)
            *message = path + " already exists, but is not a directory.";
        return isDirectory;
    }
    // Missing parents are made first by recursion: with "/a" present, "/a/b/c" leads to a call for
    // "/a/b", which finds "/a" and makes "b", and then "c" follows. A null parent means a bare
    // name in the working directory. When a parent fails, mkdir is not tried and the message left
    // by the inner call stands.
    KtStr parent = KtDirName(path.chars());
    if (parent.isNull() || parent.length() == 0 || KtMakeDirectories(parent, message)) {
        if (mkdir(path.chars(), 0777) != 0 && message) {
            int error = errno;
            if (error == EACCES)
                *message = (parent.isNull() ? KtStr(".") : parent) + " is not writable.";
            else if (error == EEXIST)
                *message = path + " already exists.";
            else
                *message = path + " " + std::strerror(error);
        }
    }
    // The result comes from the disk, not from mkdir, so a directory that another process made in
    // between counts as success even though mkdir failed with EEXIST.
    return KtFileExists(path.chars()) && KtIsDirectory(path.chars(), true);
}

long KtFileSize(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0)
        return 0;
    return long(st.st_size);
}

time_t KtFileModTime(const char* path, bool tryCompressed) {
    if (!path)
        return 0;
    KtStr resolved = tryCompressed ? KtResolveCompressedPath(path) : KtStr(path);
    // The file is opened, not just looked up by name, so one that exists but may not be read also
    // gives 0.
    int fd = openForReading(resolved.chars());
    if (fd < 0)
        return 0;
    struct stat st;
    time_t result = fstat(fd, &st) == 0 ? st.st_mtime : 0;
    close(fd);
    return result;
}

namespace {

// Writes a whole block, going on after partial writes.
bool writeAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t written = write(fd, data, n);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        n -= size_t(written);
    }
    return true;
}

// The mode a newly created file gets from creat(path, 0644).
mode_t newFileMode() {
    // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
    // of 027 the result is 0640.
    mode_t mask = umask(0);
    umask(mask);
    return 0644 & ~mask;
}

} // namespace

bool KtCopyFile(const char* source, const char* target, KtMessageList* list) {
    KtMessageList* messages = listOrDefault(list);
    int in = source ? open(source, O_RDONLY | O_CLOEXEC) : -1;
    if (in < 0) {
        messages->error("Couldn't open %s", shown(source));
        return false;
    }
    // The copy goes to a private file beside the file it replaces (through a link, the
    // file the link points at) and takes its place only once it is complete.
    KtStr finalPath(shown(target));
    // rename would replace a link instead of following it, so the link is resolved first and stays
    // in place. realpath allocates the string, which is freed once finalPath has been set.
    if (KtIsSymlink(target)) {
        char* real = realpath(target, nullptr);
        if (real) {
            finalPath = real;
            std::free(real);
        }
    }
    struct stat existing;
    mode_t mode =
        stat(finalPath.chars(), &existing) == 0 ? (existing.st_mode & 07777) : newFileMode();
    // A name in the same directory stays on the same file system, which rename needs. mkostemp
    // overwrites the six X characters in place, hence the writable copy, terminator included.
    KtStr temporary = finalPath + ".XXXXXX";
    std::vector<char> name(temporary.chars(), temporary.chars() + temporary.length() + 1);
    int out = target ? mkostemp(name.data(), O_CLOEXEC) : -1;
    if (out < 0) {
        messages->error("Couldn't create %s", shown(target));
        close(in);
        return false;
    }
    // mkostemp creates the file with mode 0600; fchmod then sets the wanted bits exactly, without
    // the umask.
    fchmod(out, mode);

    bool ok = true;
    std::vector<char> block(65536);
    for (;;) {
        ssize_t n = read(in, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            messages->error("Error reading from %s.", source);
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!writeAll(out, block.data(), size_t(n))) {
            messages->error("Error writing to %s.", target);
            ok = false;
        }
    }
    close(in);
    // close may report a write error that was held back, so it has a say in the result. It stands
    // before ok in the test so that the file is closed after an earlier failure too, without a
    // second message.
    if (close(out) != 0 && ok) {
        messages->error("Error writing to %s.", target);
        ok = false;
    }
    // Until this point the target is untouched. rename swaps the finished copy in as one step, so
    // another process opening the path gets either the old file or the complete new one.
    if (ok && rename(name.data(), finalPath.chars()) != 0) {
        messages->error("Couldn't create %s", target);
        ok = false;
    }
    if (!ok)
        unlink(name.data());
    return ok;
}

// ---------------------------------------------------------------------------------------
// Checks before reading and writing

bool KtCheckReadable(const char* path, KtMessageList* list) {
    KtMessageList* messages = listOrDefault(list);
    // A named pipe, a device or a socket is refused before anything opens it: reading one
    // may block for ever, and it is no data file. Links are followed.
    struct stat type;
    if (path && stat(path, &type) == 0 && !S_ISREG(type.st_mode) &&
        !hasDirectoryBit(type.st_mode)) {
        messages->error("File is not a regular file.");
        messages->error("Unable to read \"%s\".", path);
        return false;
    }
    int fd = path ? openForReading(path) : -1;
    // errno is saved at once, because the calls below can overwrite it before the message is
    // chosen.
    const int openError = fd < 0 ? errno : 0;
    if (fd >= 0) {
        struct stat st;
        bool isDirectory = fstat(fd, &st) == 0 && hasDirectoryBit(st.st_mode);
        close(fd);
        if (isDirectory) {
            messages->error("%s is a directory.", path);
            return false;
        }
        return true;
    }
    if (KtFileExists(path)) {
        bool readable = KtFileReadable(path);
        bool isDirectory = KtIsDirectory(path, true);
        if (readable && !isDirectory)
            return true;
        if (readable)
            messages->error("File is a directory.");
        else
            messages->error("Insufficient access to read file.  Check permissions.");
        messages->error("Unable to read \"%s\".", path);
        return false;
    }
    // Only a name that is missing (or runs through a file) does not exist; a loop of links, a
    // name too long or a directory that may not be searched is named as it is.
    if (path && openError != ENOENT && openError != ENOTDIR && openError != 0)
        messages->error("%s.", strerror(openError));
    else
        messages->error("File does not exist.");
    messages->error("Unable to open \"%s\".", shown(path));
    return false;
}

// Returns an open descriptor, which the caller must close, or -1. A missing or forbidden file
// gives -1 without a message; the list is told just of files of the wrong kind. The type is
// checked on the open descriptor, so the file checked is the one read later, even if the path is
// replaced meanwhile.
int KtOpenRegularFile(const char* path, KtMessageList* list) {
    if (!path)
        return -1;
    int fd = openForReading(path);
    if (fd < 0) {
        // A socket cannot be opened at all; it is still no data file.
        struct stat type;
        if (stat(path, &type) == 0 && !S_ISREG(type.st_mode) && !S_ISDIR(type.st_mode))
            listOrDefault(list)->error("File is not a regular file.");
        return -1;
    }
    // Zeroed so that after a failed fstat the directory test is false and the general message is
    // used.
    struct stat st = {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool isDirectory = S_ISDIR(st.st_mode);
        close(fd);
        if (isDirectory)
            listOrDefault(list)->error("%s is a directory.", path);
        else
            listOrDefault(list)->error("File is not a regular file.");
        return -1;
    }
    // The data is read with plain blocking reads from here on.
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool KtReadAll(int fd, std::string* bytes) {
    bytes->clear();
    struct stat st;
    // The size is just a hint for the allocation. The loop reads until read returns 0, so a file
    // that has grown since is still read to its end.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        bytes->reserve(size_t(st.st_size));
    char block[65536];
    for (;;) {
        ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        // After an error bytes keeps what was read so far, so callers must go by the result. The
        // descriptor stays open in either case.
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes->append(block, size_t(n));
    }
}

bool KtCheckReadableDefault(const char* path) {
    return KtCheckReadable(path, &KtDefaultMessageList);
}

bool KtCheckWritable(const char* path, KtMessageList* list) {
    KtMessageList* messages = listOrDefault(list);
    // Success is either an existing writable file that is no directory, or a new name in a
    // writable directory. The other branches add their own reason and fall through to the closing
    // "is unwritable" error, so a failure leaves two messages. The directory test comes before
    // KtFileWritable because a writable directory would pass that one.
    if (KtFileExists(path)) {
        if (KtIsDirectory(path, true))
            messages->error("File is a directory.");
        else if (!KtFileWritable(path))
            messages->error("Insufficient access to write to existing file.  Check permissions.");
        else
            return true;
    } else if (!path || !*path) {
        messages->error("Unable to determine the directory for \"%s\".", "");
    } else {
        KtStr fullName(path);
        // A bare name has no directory part, and KtDirName would give null for it. In "/d" the
        // name "x" becomes "/d/x", so "/d" is the directory checked. If getcwd fails, the name
        // stays bare and the null directory is reported below.
        if (!fullName.find("/")) {
            char buffer[4096];
            if (getcwd(buffer, sizeof buffer)) {
                KtStr cwd(buffer);
                if (cwd.length() == 0 || cwd.chars()[cwd.length() - 1] != '/')
                    cwd += "/";
                fullName = cwd + fullName;
            }
        }
        KtStr directory = KtDirName(fullName.chars());
        if (directory.isNull()) {
            messages->error("Unable to determine the directory for \"%s\".", fullName.chars());
        } else {
            if (directory.length() == 0)
                directory = "/";
            if (KtFileExists(directory.chars())) {
                // Creating a file needs write permission on its directory, so that is what is
                // asked; no trial file is made.
                if (KtFileWritable(directory.chars()))
                    return true;
                messages->error("Insufficient access to create file in \"%s\".  Check "
                                "permissions.",
                                directory.chars());
            } else {
                messages->error("Parent directory \"%s\" does not exist.", directory.chars());
            }
        }
    }
    messages->error("File \"%s\" is unwritable.", shown(path));
    return false;
}

bool KtCheckWritableDefault(const char* path) {
    return KtCheckWritable(path, &KtDefaultMessageList);
}
