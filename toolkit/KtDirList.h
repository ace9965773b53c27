// Directory listing for file dialogs and plug-in loading: the names in a directory, filtered by
// kind and glob pattern and sorted by name or modification time; a recursive file search and a
// recursive removal of a directory tree.
#pragma once

#include <ctime>

#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

namespace KtDirDetails {

// What the listing learns about one entry.
struct FileStats {
    time_t modTime = 0; // 0 when not gathered or when stat failed
    int isDirectory = 0;
};

} // namespace KtDirDetails

// Which entries a listing keeps.
enum { KtListFiles = 0, KtListAll = 1, KtListDirectories = 2 };
// The sort keys; any other value is a programming error and aborts.
enum { KtSortNone = 0, KtSortByName = 1, KtSortByTime = 2 };

// The entry names of dir (without "." and ".."), filtered and sorted as
// KtFilterDirectoryEntries does. A directory that cannot be opened gives an empty list.
// order: 0 ascending, 1 descending.
void KtListDirectory(KtDArray<KtStr>& out, const char* dir, int which, int sortBy, int order,
                     const char* pattern);
// As above with the default order: names ascending, times descending (newest first).
void KtListDirectoryAll(KtDArray<KtStr>& out, const char* dir, int which, int sortBy,
                        const char* pattern);

// Filters the names of entries of dir by kind (which: 0 non-directories, 1 all, 2 directories
// only, links followed) and by a glob pattern matched against the whole name (null keeps
// every name), then sorts them (sortBy: 0 as given, 1 by name in locale order, 2 by
// modification time). Entries with equal keys keep the order they were given in.
void KtFilterDirectoryEntries(KtDArray<KtStr>& out, const char* dir, const KtDArray<KtStr>& names,
                              int which, int sortBy, int order, const char* pattern);
void KtFilterDirectoryEntries(KtDArray<KtStr>& out, const char* dir, const KtDArray<KtStr>& names,
                              int which, int sortBy, const char* pattern);

// Every path below dir (dir + "/" + names, recursively) whose last component matches the glob
// pattern; mode 0 only non-directories, 1 both, 2 only directories. A directory reached a
// second time (through a link) is not entered again. Empty when dir is not a directory.
void KtFindFiles(KtArray<KtStr>& out, const char* dir, const char* pattern, int mode);

// Removes a directory with everything in it; symbolic links are removed, never followed.
bool KtRemoveDirectoryTree(const char* path);
