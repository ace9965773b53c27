// An input file of the capture readers, plain or compressed. The stream's own reasons for a
// failed open stay private, so that each reader reports its failure in its own words; a
// damaged compressed file, which the filter reports when its data ends, is passed on to the
// default message list.
#pragma once

#include <vector>

#include "toolkit/KtCompStream.h"
#include "toolkit/KtMessageList.h"

class KhInputFile {
public:
    // For a text file, before open: a zero byte ends the data with the error "Line N of
    // "path" holds a zero byte.", passed on by finish().
    void refuseZeroBytes() { _stream.refuseZeroBytes(); }
    bool open(const char* path) {
        _stream.open(path, &_list);
        return _stream.is_open() && !_stream.fail();
    }
    KtCompIFStream& stream() { return _stream; }
    bool isCompressed() const { return _stream.isCompressed(); }
    // Closes the stream and moves the errors it reported onto the default list, oldest first.
    void finish() {
        _stream.close();
        std::vector<KtStr> texts;
        for (const KtMessage* m = _list.first(); m; m = m->next())
            if (m->isError())
                texts.push_back(m->text());
        for (auto it = texts.rbegin(); it != texts.rend(); ++it)
            KtReportErrorStr(*it);
        _list.clear();
    }

private:
    KtMessageList _list; // declared first: the stream reports onto it until it is destroyed
    KtCompIFStream _stream;
};
