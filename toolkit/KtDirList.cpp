// Directory listing, recursive file search and directory tree removal.
#include "toolkit/KtDirList.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "toolkit/KtFile.h"
#include "toolkit/KtStrMatcher.h"

namespace {

// The entry names of dir, in the order the directory yields them; false when it cannot be
// opened.
bool readEntries(const char* dir, std::vector<KtStr>& names) {
    DIR* d = opendir(dir);
    if (!d)
        return false;
    // The vector grows geometrically, so a large directory is not copied once per entry.
    while (struct dirent* e = readdir(d)) {
        // These two name the directory itself and its parent; if they were passed on, the
        // recursive removal below would descend into them and climb out of the tree.
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        names.push_back(KtStr(e->d_name));
    }
    closedir(d);
    return true;
}

// Adds the slash only when dir does not end in one: "/tmp" and "/tmp/" with "a" both give
// "/tmp/a". An empty dir gives "/a", a path from the root.
KtStr entryPath(const char* dir, const KtStr& name) {
    KtStr path(dir);
    if (path.length() == 0 || path.chars()[path.length() - 1] != '/')
        path += "/";
    path += name;
    return path;
}

void toArray(const std::vector<KtStr>& names, KtDArray<KtStr>& out) {
    KtDArray<KtStr> result;
    result.resize(int(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        result[int(i)] = names[i];
    out = result;
}

// Reduces names in up to three steps: by type, by pattern, then sorting. A which of 0 drops
// directories, 2 keeps only directories, and other values keep both. A sortBy of 0 keeps the given
// order and ignores order, 1 compares names by locale, and 2 compares modification times. The
// output is assigned only at the end.
void filterAndSort(KtDArray<KtStr>& out, const char* dir, const std::vector<KtStr>& names,
                   int which, int sortBy, int order, const char* pattern) {
    // An out-of-range sortBy ends the program, even when there are no names to sort.
    if (sortBy < 0 || sortBy > 2) {
        fputs("Unknown sort by type.\n", stderr);
        abort();
    }
    std::vector<KtStr> kept;
    std::vector<KtDirDetails::FileStats> stats;
    // One stat per name is spent only when the type or the time is needed.
    bool needStatus = which == 0 || which == 2 || sortBy == 2;
    for (const KtStr& name : names) {
        KtDirDetails::FileStats s;
        if (needStatus) {
            struct stat st;
            KtStr path = KtStr(dir) + "/" + name;
            // stat follows symbolic links, so a link to a directory counts as a directory. A name
            // whose stat fails, such as a dangling link, is dropped for which 2 but otherwise
            // stays with its initial stats.
            if (stat(path.chars(), &st) != 0) {
                if (which == 2)
                    continue;
            } else {
                bool isDir = S_ISDIR(st.st_mode);
                if ((which == 2 && !isDir) || (which == 0 && isDir))
                    continue;
                s.modTime = st.st_mtime;
                s.isDirectory = isDir;
            }
        }
        // kept and stats run in parallel: index i must mean the same file in both, because the
        // time comparison looks up stats by an index into kept.
        kept.push_back(name);
        stats.push_back(s);
    }

    if (pattern) {
        KtStrMatcher matcher;
        matcher.setPattern(pattern, true, false);
        std::vector<KtStr> matched;
        std::vector<KtDirDetails::FileStats> matchedStats;
        for (size_t i = 0; i < kept.size(); ++i) {
            // With a pattern, a name must also pass the existence check; without one, neither test
            // is made.
            if (KtFileExists(entryPath(dir, kept[i]).chars()) && matcher.matches(kept[i].chars())) {
                matched.push_back(kept[i]);
                matchedStats.push_back(stats[i]);
            }
        }
        kept.swap(matched);
        stats.swap(matchedStats);
    }

    if (sortBy != 0) {
        // A stable sort of indexes: O(n log n) whatever the keys, equal keys in the order given.
        bool descending = order == 1 || (order < 0 && sortBy == 2);
        std::vector<size_t> index(kept.size());
        for (size_t i = 0; i < index.size(); ++i)
            index[i] = i;
        auto less = [&](size_t a, size_t b) {
            if (sortBy == 1)
                return kept[a].compareLocale(kept[b].chars()) < 0;
            return stats[a].modTime < stats[b].modTime;
        };
        // Descending swaps the arguments instead of reversing the result, so ties keep their
        // order: times 5, 9 (a), 9 (b) become a, b, 5.
        if (descending)
            std::stable_sort(index.begin(), index.end(),
                             [&](size_t a, size_t b) { return less(b, a); });
        else
            std::stable_sort(index.begin(), index.end(), less);
        std::vector<KtStr> sorted;
        sorted.reserve(kept.size());
        for (size_t i : index)
            sorted.push_back(kept[i]);
        kept.swap(sorted);
    }
    toArray(kept, out);
}

// Searches depth first, so matches inside a directory precede the directory itself. Mode 0 reports
// only non-directories, 2 only directories, and other values both. The pattern is tested against
// the bare name, while the whole path is stored.
void findFiles(const char* dir, KtStrMatcher& matcher, int mode, std::vector<KtStr>& found,
               std::set<std::pair<dev_t, ino_t>>& entered) {
    std::vector<KtStr> names;
    readEntries(dir, names);
    for (const KtStr& name : names) {
        KtStr path = KtStr(dir) + "/" + name;
        struct stat st;
        bool isDir = stat(path.chars(), &st) == 0 && S_ISDIR(st.st_mode);
        if (isDir) {
            // Device and inode identify a directory however it is reached, so a link cycle ends
            // here. A second path to it is not searched again but can still be reported as a
            // match.
            if (entered.insert(std::make_pair(st.st_dev, st.st_ino)).second)
                findFiles(path.chars(), matcher, mode, found, entered);
            if (mode == 0)
                continue;
        } else if (mode == 2) {
            continue;
        }
        if (matcher.matches(name.chars()))
            found.push_back(path);
    }
}

} // namespace

void KtListDirectory(KtDArray<KtStr>& out, const char* dir, int which, int sortBy, int order,
                     const char* pattern) {
    std::vector<KtStr> names;
    readEntries(dir, names);
    filterAndSort(out, dir, names, which, sortBy, order, pattern);
}

// Passing -1 leaves the direction to the sort key: names ascend, times run newest first.
void KtListDirectoryAll(KtDArray<KtStr>& out, const char* dir, int which, int sortBy,
                        const char* pattern) {
    std::vector<KtStr> names;
    readEntries(dir, names);
    filterAndSort(out, dir, names, which, sortBy, -1, pattern);
}

void KtFilterDirectoryEntries(KtDArray<KtStr>& out, const char* dir, const KtDArray<KtStr>& names,
                              int which, int sortBy, int order, const char* pattern) {
    // The names are copied before out is written, so out may be the same array; the count check
    // avoids indexing an empty one.
    std::vector<KtStr> given(names.count() > 0 ? &names[0] : nullptr,
                             names.count() > 0 ? &names[0] + names.count() : nullptr);
    filterAndSort(out, dir, given, which, sortBy, order, pattern);
}

void KtFilterDirectoryEntries(KtDArray<KtStr>& out, const char* dir, const KtDArray<KtStr>& names,
                              int which, int sortBy, const char* pattern) {
    KtFilterDirectoryEntries(out, dir, names, which, sortBy, -1, pattern);
}

void KtFindFiles(KtArray<KtStr>& out, const char* dir, const char* pattern, int mode) {
    std::vector<KtStr> found;
    struct stat st;
    if (dir && stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) {
        KtStrMatcher matcher;
        matcher.setPattern(pattern, true, false);
        std::set<std::pair<dev_t, ino_t>> entered;
        // The starting directory is entered first, so a link leading back to it is not searched
        // again.
        entered.insert(std::make_pair(st.st_dev, st.st_ino));
        findFiles(dir, matcher, mode, found, entered);
    }
    KtDArray<KtStr> result;
    toArray(found, result);
    out = result;
}

// lstat does not follow links, so a path that is itself a symbolic link to a directory is refused.
// The first failure stops the removal, and whatever was deleted before it stays deleted.
bool KtRemoveDirectoryTree(const char* path) {
    struct stat st;
    if (!path || lstat(path, &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    std::vector<KtStr> names;
    readEntries(path, names);
    // Subdirectories go first, so a subtree that cannot be removed leaves the files beside it.
    std::vector<KtStr> others;
    for (const KtStr& name : names) {
        KtStr entry = KtStr(path) + "/" + name;
        struct stat es;
        if (lstat(entry.chars(), &es) == 0 && S_ISDIR(es.st_mode)) {
            if (!KtRemoveDirectoryTree(entry.chars()))
                return false;
        } else {
            others.push_back(entry);
        }
    }
    // Files and symbolic links; a link is removed itself, never followed.
    for (const KtStr& entry : others)
        if (unlink(entry.chars()) != 0)
            return false;
    // rmdir succeeds only on an empty directory, so a directory whose entries could not be listed
    // gives false unless it really was empty.
    return rmdir(path) == 0;
}
