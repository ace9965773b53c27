// File streams that read and write ".gz", ".Z" and ".jpeg" files through the external filter
// programs (gunzip/gzip, uncompress/compress, djpeg/cjpeg), and the plain output file stream.
// KtCompOFStream saves safely: the data goes to a temporary file beside the target, which
// replaces the target only once everything was written and the filter succeeded.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <memory>

#include "toolkit/KtStr.h"

class KtMessageList;

// The toolkit's plain output file stream.
class KtOFStream : public std::ofstream {
public:
    KtOFStream() {}
    explicit KtOFStream(const char* path, std::ios::openmode mode = std::ios::out)
        : std::ofstream(path, mode) {}
    virtual ~KtOFStream() {}
};

// Input file stream that also reads compressed files. A name without a compression suffix is
// read from its ".gz" or ".Z" variant when only that exists. Only regular files are read
// (links followed); anything else is refused before it is opened. A compressed file is read
// through its filter program, connected by an anonymous pipe; at the end of the data the filter's
// exit status is checked and a failure (a corrupt file) is reported on the list given to open,
// which must stay alive while the stream is read.
class KtCompIFStream : public std::ifstream {
public:
    KtCompIFStream();
    virtual ~KtCompIFStream();

    // Opens for reading (mode is combined with "in"); failures set fail and push messages onto
    // the list (the default list when it is null).
    void open(const char* path, KtMessageList* list, std::ios::openmode mode = std::ios::in);

    // For text files, set before open: a zero byte ends the data, with the error "Line N of
    // "path" holds a zero byte." on the list given to open.
    void refuseZeroBytes() { _refuseZeroBytes = true; }

    // For a file whose header tells whether the rest is text: after open, the same refusal
    // from the next character read on (the line count still starts at the file's beginning).
    void refuseZeroBytesFromHere();

    // Whether the last open went through a filter.
    bool isCompressed() const { return _compressed; }

    // For a reader that has taken all it wants: reads what a filter still delivers, to the
    // end, so that its exit status is checked (a corrupt end of a compressed file is reported
    // on the list given to open). True when no fault was seen; a plain file gives true.
    bool finish();

    // These hide the std::ifstream members so that they act on the filter's pipe as well.
    bool is_open() const;
    // Closes the file; a filter that has not delivered all its data yet is stopped.
    void close();
    std::streambuf* rdbuf() const { return std::ios::rdbuf(); }

    class InputBuf;

private:
    bool _compressed;
    bool _refuseZeroBytes;
    std::unique_ptr<InputBuf> _input; // owns the file or the filter it is read through
};

// Output file stream that writes a name ending in ".gz", ".Z" or ".jpeg" compressed through its
// filter program, and any other name plainly. Either way the data first goes to a new
// temporary file in the directory of the target (a symbolic link is followed, also when it
// leads nowhere yet; a target that is not a regular file is refused); close() (or the destructor)
// renames it over the target only when the stream is still good after flushing and closing and the
// filter ended with status 0. Otherwise the temporary file is removed, the previous file stays as
// it was, errors go onto the list given to open (which must stay alive until the stream is closed)
// and the stream's fail state is set.
class KtCompOFStream : public KtOFStream {
public:
    KtCompOFStream();
    virtual ~KtCompOFStream();

    // Whether the name's suffix chooses a compression filter, or the file is written plainly
    // whatever its name (for a file kind that is never compressed).
    enum Compression { BySuffix, Plain };

    // Opens for writing (mode is combined with "out"); failures set fail and push messages onto
    // the list (the default list when it is null).
    void open(const char* path, KtMessageList* list, std::ios::openmode mode = std::ios::out,
              Compression compression = BySuffix);

    bool isCompressed() const { return _compressed; }

    // These hide the std::ofstream members so that they act on the filter's pipe as well.
    bool is_open() const;
    // Finishes the file and puts it in place; true when the file was saved.
    bool close();
    std::streambuf* rdbuf() const { return std::ios::rdbuf(); }

    class OutputBuf;

private:
    bool _finish();

    KtMessageList* _list;
    KtStr _target;   // the file to replace (links followed)
    KtStr _tempPath; // the temporary file that takes its place
    bool _open;
    bool _compressed;
    std::unique_ptr<OutputBuf> _output; // owns the temporary file and the filter
};

// KtCheckReadable of the path or of the compressed variant that would be read in its place.
bool KtCheckReadableCompressed(const char* path, KtMessageList* list);
