// KhProbSpec: the contents of a problem specification file (".psp"): the paths of its member
// files with the modification times seen last, the body match mode and free user entries.
#pragma once

#include <iosfwd>

#include "toolkit/KtFile.h"
#include "toolkit/KtSortedMap.h"
#include "toolkit/KtStr.h"

class KtMessageList;

class KhProbSpec {
public:
    // How problem-definition bodies are matched with graphic-model bodies.
    enum { kMatchBodyId = 0, kMatchBodyName = 1 };

    // The user values, in strcmp order of the keys (KtStr's operator<); a file may hold
    // thousands of them, written in key order, so they are kept in one sorted array.
    using UserValueMap = KtSortedMap<KtStr, KtStr>;

    KtFileTimestamp model;            // "MODEL:"
    KtFileTimestamp probDef;          // "PROBDEF:"
    KtFileTimestamp unscaledBodyDef;  // "UNSCALEDBODYDEF:" (also read as "UNSCALEDMODELS:")
    KtFileTimestamp scaleDef;         // "SCALEDEF:"
    KtFileTimestamp limits;           // "LIMITS:"
    KtFileTimestamp searchParameters; // "SEARCHPARAMETERS:"
    UserValueMap userValues;          // every other simple entry

    static const char* const kMagic; // "Kyn Problem Specification File"

    KhProbSpec();
    KhProbSpec(const KhProbSpec&) = default;
    KhProbSpec& operator=(const KhProbSpec&) = default;
    ~KhProbSpec() = default;

    // Paths, recorded times, match modes and user values all equal.
    bool operator==(const KhProbSpec& other) const;
    bool operator!=(const KhProbSpec& other) const { return !(*this == other); }

    // True when none of the six member files is set (a set path is any non-null one).
    bool isEmpty() const;
    // The match mode: kMatchBodyId or kMatchBodyName.
    int matchMode() const { return _matchMode; }
    void setMatchMode(int mode) { _matchMode = mode; }

    // Records the current modification time of every set member file.
    void updateFileTimes();

    // Reading; problems go to `list` (the default list when null), the tag reader's and the
    // stream's own messages to the default list.
    void readFile(const char* path, KtMessageList* list);
    // Clears the six member files (match mode and user values stay), checks the header and
    // reads the entries.
    void read(std::istream& is, KtMessageList* list);
    bool readHeader(std::istream& is, float* version, KtMessageList* list);
    bool readMagic(std::istream& is, KtMessageList* list);
    bool readVersion(std::istream& is, float* version, KtMessageList* list);
    void readEntries(std::istream& is, KtMessageList* list);

    // Writing. writeFile refuses, with an error and before anything is written, contents that
    // the reader would not take back unchanged; it replaces the file only when everything was
    // written, and gives true then.
    bool writeFile(const char* path, KtMessageList* list) const;
    // The stream forms write nothing, after an error on the default list, when checkWritable
    // fails; they give false then.
    bool write(std::ostream& os) const;
    bool writeEntries(std::ostream& os) const;
    // Whether every line writeEntries makes reads back as the same entry; the first entry that
    // does not is reported as an error.
    bool checkWritable(KtMessageList* list) const;

private:
    int _matchMode;
};

// The path with a leading data directory written as "$" and the data-directory variable's name.
KtStr KhAbbreviateDataPath(const KtStr& path);
// The path with every "$NAME" reference replaced by the variable's value (unset ones kept).
KtStr KhExpandPath(const KtStr& path);
