// KhBodySearchData: the four numbers of a body search parameters file (".sch") with their
// reader and writer, and the collection of one record per body read from a list of files.
#pragma once

#include <iosfwd>

#include "probdata/KhBodySearchParamsPaths.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

class KtMessageList;

class KhBodySearchData {
public:
    // The member order differs from the file order: entry #1 is the first line.
    float entry3 = 0; // third line
    float entry2 = 0; // second line
    float entry1 = 0; // first line
    float entry4 = 0; // fourth line

    // One body's record.
    struct Entry;

    // Readers; messages go to the default list, or to the list given. A failing entry and the
    // ones after it keep the values they had.
    void readFile(const char* path);
    void readFile(const char* path, KtMessageList* list);
    void read(std::istream& is);
    void read(std::istream& is, KtMessageList* list);

    // Writers; messages go to the default list. writeFile gives true when the file was saved; a
    // failed save leaves the previous file as it was. Values that would not read back (not
    // finite) are refused with an error before anything is written.
    bool writeFile(const char* path) const;
    void write(std::ostream& os) const;
    void writeEntry(std::ostream& os, float value) const;
    bool checkWritable() const;

    // Reads one record per (body name, path) pair, reporting to `list` (the default list when
    // null). On the first file that fails `out` is left as it was; otherwise it becomes the
    // records in pair order.
    static void readFiles(KtDArray<Entry>& out,
                          const KtDArray<KhBodySearchParamsPaths::Entry>& paths,
                          KtMessageList* list);
};

struct KhBodySearchData::Entry {
    KtStr name;
    KhBodySearchData data;
};
