// Files and paths: existence and access tests, compressed name variants, path splitting
// and joining, absolute paths, directories, modification times, copying, the PATH search,
// and the checks every data-file reader and writer runs before opening a file.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <sys/types.h>

#include "toolkit/KtStr.h"

class KtMessageList;

// A file's path with the modification time seen last (0 when the file was not readable);
// owners keep one per file to notice changes made by other programs.
struct KtFileTimestamp {
    KtStr path;
    time_t modTime = 0;

    KtFileTimestamp() = default;
    explicit KtFileTimestamp(const KtStr& filePath, time_t time = 0)
        : path(filePath), modTime(time) {}

    // Stores and returns the file's current modification time.
    time_t update(bool tryCompressed = false);
    // Whether the file's modification time differs from the stored one; false for a null
    // path. The stored time is not updated.
    bool hasChanged(bool tryCompressed = false) const;
};

// The process-wide default mode for new files (initially 0666).
void KtSetFileCreationMode(int mode);
int KtFileCreationMode();

// Access tests; a null path or a failing call gives false.
bool KtFileExists(const char* path);
bool KtFileReadable(const char* path);
bool KtFileWritable(const char* path);
bool KtFileExecutable(const char* path);
// The same tests, applied to KtResolveCompressedPath of the path when tryCompressed is set.
bool KtFileExists(const KtStr& path, bool tryCompressed = false);
bool KtFileReadable(const KtStr& path, bool tryCompressed = false);
bool KtFileWritable(const KtStr& path, bool tryCompressed = false);

// File type tests.
bool KtIsDirectory(const char* path, bool followLinks = true);
bool KtIsSymlink(const char* path);
bool KtIsFifo(const char* path);
// A regular file with the owner-execute bit set.
bool KtIsExecutableFile(const char* path);
// The file type bits intersect those of regular files and directories.
bool KtHasFileTypeBits(const char* path);

// Compressed variants: the path when it exists, else path + ".gz", else path + ".Z" when
// one of them exists, else the path.
KtStr KtResolveCompressedPath(const char* path);
// The name without a ".gz" or ".Z" ending; the suffix gets the ending removed, or the null
// string. Names shorter than 3 characters come back whole, the suffix untouched.
KtStr KtStripCompressionSuffix(const char* name, KtStr* suffix = nullptr);
// True when the name ends in ".Z", ".gz" or ".jpeg"; type gets "Z", "gz" or "jpeg".
bool KtCompressionSuffix(const char* name, KtStr* type = nullptr);

// Names and paths; "/" is the separator, "\" is accepted where no "/" is present.
KtStr KtBaseName(const char* path);
KtStr KtDirName(const char* path);
void KtSplitPath(const char* path, KtStr* directory, KtStr* stem, KtStr* extension);
KtStr KtJoinPath(const KtStr& directory, const char* name);
KtStr KtJoinPath(const KtStr& directory, const char* stem, const char* extension);

// The working directory. Without a list a failure ends the process with status 1; with
// one it is pushed as an error and the null string returned.
KtStr KtCurrentDirectory(KtMessageList* list = nullptr);
// The absolute form of a path relative to a base directory (the working directory when
// base is null): "." and ".." resolved, repeated and trailing separators dropped.
KtStr KtAbsolutePath(const char* path, const char* base, KtMessageList* list);
KtStr KtAbsolutePath(const char* path);
KtStr KtAbsolutePath(const char* path, const char* base);
KtStr KtAbsolutePath(const char* path, KtMessageList* list);
// The program's own executable, from /proc/self/exe; null on failure.
KtStr KtExecutablePath();
// The first executable regular file of that name in the directories of PATH.
KtStr KtPathLookup(const KtStr& name);

// Operations on the file system.
FILE* KtOpenFile(const char* path, const char* mode);
bool KtRemoveFile(const char* path);
bool KtChangeDirectory(const KtStr& path);
bool KtMakeSymlink(const char* target, const char* linkPath);
// Sets the modification time to now and keeps the access time.
bool KtTouchFile(const char* path);
bool KtRemovePermission(const char* path, mode_t bits);
bool KtRemoveOwnerRead(const char* path);
bool KtRemoveOwnerWrite(const char* path);

// Results of KtMakeDirectory.
enum {
    KtDirectoryCreated = 0,
    KtDirectoryExists = 1,
    KtDirectoryAccessDenied = 2,
    KtDirectoryOtherError = 3
};
// mkdir with mode 0777; for KtDirectoryOtherError the text gets the system's reason,
// otherwise the null string.
int KtMakeDirectory(const KtStr& path, KtStr* text = nullptr);
bool KtRemoveDirectory(const KtStr& path);
// Creates a directory with its missing parents; on failure message gets the reason.
bool KtMakeDirectories(const KtStr& path, KtStr* message = nullptr);

// st_size, 0 when the file cannot be examined.
long KtFileSize(const char* path);
// The modification time of a file that can be opened for reading, 0 otherwise.
time_t KtFileModTime(const char* path, bool tryCompressed = false);
// Copies a file. The copy is written beside the target and moved into place only when
// complete, so a failed copy leaves the target as it was.
bool KtCopyFile(const char* source, const char* target, KtMessageList* list);

// Opens a file for reading without waiting on a named pipe, and keeps it open only when it is a
// regular file (links followed); -1 otherwise. A named pipe, a device, a socket or a directory is
// refused unread with its reason on the list ("File is not a regular file.", "<path> is a
// directory."); a file that is missing or cannot be opened pushes nothing, for the caller to
// report in its own words. The list may be null (the default list).
int KtOpenRegularFile(const char* path, KtMessageList* list);
// Reads everything from the descriptor's position to its end into bytes (replacing what they
// held); false on a read error.
bool KtReadAll(int fd, std::string* bytes);

// The checks run before a data file is read or written: on failure they push the reason
// and then a statement about the file, and return false.
bool KtCheckReadable(const char* path, KtMessageList* list);
bool KtCheckReadableDefault(const char* path);
bool KtCheckWritable(const char* path, KtMessageList* list);
bool KtCheckWritableDefault(const char* path);
