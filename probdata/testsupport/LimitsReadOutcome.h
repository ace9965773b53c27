// Everything a read of a tagged limits file leaves behind, as one text: the result, every
// message with its kind, newest first, and every record and include entry with all its fields
// (floats in hexadecimal, so that two outcomes are equal only when every bit is). The text
// after the header is read as given, and once more behind an extra first line holding only
// a carriage return: the tag reader skips that line as empty, while the reader of plain
// entries leaves everything after it to the tag reader, so the two reads must agree.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

#include "probdata/KhSysVarLimits.h"
#include "toolkit/KtMessageList.h"

inline std::string limitsReadOutcome(const std::string& body, bool allThroughTagReader) {
    const std::string text = std::string(KhSysVarLimits::kMagic) + "\nv2.00\n" +
                             (allThroughTagReader ? "\r\n" : "") + body;
    KhSysVarLimits set;
    KtMessageList list;
    std::istringstream is(text);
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
