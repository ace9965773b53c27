// Everything a read of a tagged limits file leaves behind, as one text: the result, every
// message with its kind, newest first, and every record and include entry with all its fields
// (floats in hexadecimal, so that two outcomes are equal only when every bit is). The text
// after the header is read as given, and once more behind an extra first line holding only
// a carriage return: the tag reader skips that line as empty, while the reader of plain
// entries leaves everything after it to the tag reader, so the two reads must agree.
//
// When a chunk size is given the text comes through a stream that hands over the header, then
// that many characters of the body at a time, and, like a file stream meeting a zero byte or a
// failing filter, ends the data at `faultAt` (an offset into the body) with the error "Stream
// fault." on the list, pushed when the reading first asks for the data beyond it.
#pragma once

#include <algorithm>
#include <streambuf>

#include <cstdio>
#include <sstream>
#include <string>

#include "probdata/KhSysVarLimits.h"
#include "toolkit/KtMessageList.h"

class FaultingLimitsBuf : public std::streambuf {
public:
    // The first `first` characters come in one piece, the rest `chunk` at a time.
    FaultingLimitsBuf(const std::string& text, size_t first, size_t chunk, size_t faultAt,
                      KtMessageList* list)
        : _text(text), _first(first), _chunk(chunk), _faultAt(std::min(faultAt, text.size())),
          _list(list) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (_given >= _text.size() || (_given == _faultAt && _faulted))
            return traits_type::eof();
        size_t n = _given < _first ? _first - _given : std::min(_chunk, _text.size() - _given);
        if (_given + n > _faultAt) {
            _list->error("Stream fault.");
            _faulted = true;
            n = _faultAt - _given;
            if (n == 0)
                return traits_type::eof();
        }
        char* at = const_cast<char*>(_text.data()) + _given;
        setg(at, at, at + n);
        _given += n;
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string _text;
    size_t _first;
    size_t _chunk;
    size_t _faultAt;
    KtMessageList* _list;
    size_t _given = 0;
    bool _faulted = false;
};

inline std::string limitsReadOutcome(const std::string& body, bool allThroughTagReader,
                                     size_t chunk = 0, size_t faultAt = std::string::npos) {
    const std::string header =
        std::string(KhSysVarLimits::kMagic) + "\nv2.00\n" + (allThroughTagReader ? "\r\n" : "");
    const std::string text = header + body;
    KhSysVarLimits set;
    KtMessageList list;
    std::istringstream whole(text);
    FaultingLimitsBuf faulting(text, header.size(), chunk,
                               faultAt == std::string::npos ? faultAt : header.size() + faultAt,
                               &list);
    std::istream chunked(&faulting);
    std::istream& is = chunk ? chunked : static_cast<std::istream&>(whole);
    std::string out = set.readTagged(is, &list) ? "read" : "failed";
    for (const KtMessage* m = list.first(); m; m = m->next())
        out += std::string(m->isError() ? "\nerror: " : "\nwarning: ") + m->text().charsOrEmpty();
    for (KtDLListReadCursor c(set.limits); !c.atEnd(); c.next()) {
        const KhSysVarLimit& l = **static_cast<KhSysVarLimit* const*>(c.data());
        char line[400];
        std::snprintf(line, sizeof line,
                      "\nid %d mode %d upper %a %a %d lower %a %a %d guide %a %a", l.id, l.mode,
                      double(l.upper), double(l.upperWeight), int(l.upperWeightGiven),
                      double(l.lower), double(l.lowerWeight), int(l.lowerWeightGiven),
                      double(l.guideValue), double(l.guideWeight));
        out += line;
    }
    for (KtDLListReadCursor c(set.includes); !c.atEnd(); c.next()) {
        const KhSysVarLimitsInclude& e = **static_cast<KhSysVarLimitsInclude* const*>(c.data());
        out +=
            "\ninclude " + std::string(e.fileName.charsOrEmpty()) + " " + std::to_string(e.offset);
    }
    return out;
}

// The same for the untagged form, shorter: the result, every message with its kind and the
// ids kept (with `values`, every field of each record as well). The first line comes in one
// piece, the rest `chunk` characters at a time, and the data ends at `faultAt` (an offset into
// the body) with the error "Stream fault.".
inline std::string untaggedLimitsReadOutcome(const std::string& body, size_t chunk,
                                             size_t faultAt = std::string::npos,
                                             bool values = false) {
    const std::string header = "            1               Field Number\n";
    const std::string text = header + body;
    KhSysVarLimits set;
    KtMessageList list;
    FaultingLimitsBuf faulting(text, header.size(), chunk,
                               faultAt == std::string::npos ? faultAt : header.size() + faultAt,
                               &list);
    std::istream is(&faulting);
    std::string out = set.readUntagged(is, &list) ? "read" : "failed";
    for (const KtMessage* m = list.first(); m; m = m->next())
        out += std::string(m->isError() ? "\nerror: " : "\nwarning: ") + m->text().charsOrEmpty();
    out += "\nids";
    for (KtDLListReadCursor c(set.limits); !c.atEnd(); c.next()) {
        const KhSysVarLimit& l = **static_cast<KhSysVarLimit* const*>(c.data());
        out += " " + std::to_string(l.id);
        char fields[200];
        std::snprintf(fields, sizeof fields, " (mode %d lower %a upper %a)", l.mode,
                      double(l.lower), double(l.upper));
        if (values)
            out += fields;
    }
    return out;
}
