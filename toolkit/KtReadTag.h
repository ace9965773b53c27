// Reader of the line-oriented tagged text format shared by the data files: simple entries
// ("TAG: value", continued by a trailing backslash) and blocks ("TAG {" ... "}").
#pragma once

#include <cstddef>
#include <istream>
#include <string>

#include "toolkit/KtStr.h"

class KtMessageList;

// Growable text buffer in which a block's inner text is collected: a chain of 1024-byte
// chunks, so that a long block is never copied while it grows.
class KtTextChunkList {
public:
    static const int chunkSize = 1024;

    KtTextChunkList();
    ~KtTextChunkList();
    KtTextChunkList(const KtTextChunkList&) = delete;
    KtTextChunkList& operator=(const KtTextChunkList&) = delete;

    // Both return false when no further chunk could be allocated.
    bool append(char c);
    bool append(const char* text, size_t count);

    size_t length() const;
    // Copies the collected text to `out`, which holds at least length() bytes (no zero byte
    // is added).
    void copyTo(char* out) const;
    // The collected text as a new string (one allocation, one copy).
    KtStr toStr() const;

private:
    struct Chunk {
        char text[chunkSize];
        Chunk* next;
    };

    char* _writePos; // next free byte of the last chunk
    char* _lastEnd;  // end of the last chunk's text area
    Chunk* _first;
    Chunk* _last;

    bool _grow();
};

// The longest line of a simple entry, its continuation lines included, that KtReadTag takes
// (16 MiB); a longer one is an error. Blocks are not capped.
constexpr size_t KtMaxTagLineLength = size_t(16) << 20;

// std::getline with a cap: the next line without its line feed, never more than max characters
// taken into memory. False, with the stream's fail state set, at the end of the input (nothing
// read) and for a line longer than max (the rest of that line stays unread).
bool KtGetLineCapped(std::istream& is, std::string& line, size_t max = KtMaxTagLineLength);

// Reads the next entry from the stream. For a simple entry the value is the joined and
// trimmed text after the first ':' and *isSimpleValue becomes true; for a block the value is
// the block's inner text (indentation and comment lines removed) to be parsed again through a
// KtISStream, and *isSimpleValue becomes false. At the end of the input the result is true and
// the tag is left as it was: callers set it to the null string before each call. On a syntax
// error a message is pushed onto the list and the result is false. isSimpleValue may be null.
bool KtReadTag(std::istream& is, KtStr* tag, KtStr* value, bool* isSimpleValue,
               KtMessageList* list);

// An entry as KtReadTagView reads it. A simple entry's tag and value are byte ranges, as
// KtReadTag would make them into strings: the tag never holds a zero byte, the value may. They
// lie on this object's buffers or on the stream's own buffer and stay valid until the next
// read from the stream. A block's tag and inner text are strings, as KtReadTag gives them.
struct KtTagView {
    enum Kind { End, Simple, Block };
    Kind kind = End;
    const char* tag = nullptr;
    size_t tagLength = 0;
    const char* value = nullptr;
    size_t valueLength = 0;
    bool valueHoldsZeroByte = false;
    KtStr blockTag;
    KtStr blockValue;

    // The reader's buffers, kept from one entry to the next.
    char piece[256];
    std::string pieces;
    std::string joined;
    std::string tagText;
    std::string firstLine;
};

// KtReadTag without making the simple entry's strings: the same lines are read, with the
// same messages and the same stream state. At the end of the input the result is true and
// the kind End. The block strings are null but for a block: its tag is set before its text is
// read, also when that fails.
bool KtReadTagView(std::istream& is, KtTagView* entry, KtMessageList* list);

// Where a block held in memory ends: `end` is the closing '}' (the inner text runs from the
// scan start up to there) and `next` is where scanning may continue, after the closing line.
struct KtBlockEnd {
    const char* end;
    const char* next;
};

// Applies the block rules of KtReadTag to zero-terminated text that starts at the first line
// of a block's inner text, without copying. On an error an error is pushed onto the list and
// both pointers are where the scan stopped.
KtBlockEnd KtScanBlock(const char* text, const KtStr& tag, KtMessageList* list);

// "No ':' or '{' following tag '<line>'." as an error; the line is never used as a format.
void KtReportTagSyntaxError(const KtStr& line, KtMessageList* list);
// "Hit end of file without reading '}' for tag <tag>" as an error.
void KtReportUnclosedBlock(const KtStr& tag, KtMessageList* list);
