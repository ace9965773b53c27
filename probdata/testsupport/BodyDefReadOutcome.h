// The outcome of a body definition read as text, for comparing two reads of the same text
// through differently shaped stream buffers.
#pragma once

#include <cstdio>
#include <istream>
#include <iterator>
#include <string>

#include "probdata/KhBodyDefData.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"

// Everything a stream read of a body definition leaves behind, as text: every message in
// order, every value (floats in hexadecimal, so that two outcomes are equal only when every
// bit is), the stream's state and the rest of the text the read left in it.
inline std::string bodyDefReadOutcome(std::istream& is, const KhProbDefData* def) {
    KtDefaultMessageList.clear();
    KhBodyDefData d;
    d.read(is, def, false);
    std::string out;
    for (const std::string& m : testsupport::takeInOrder())
        out += "message " + m + "\n";
    char text[64];
    out += "cameras " + std::to_string(d.numCameras) + "\n";
    for (int i = 0; i < d.bodies.count(); ++i) {
        const KhBDBody& b = *d.bodies[i];
        out += std::string("body '") + b.name.charsOrEmpty() + "'";
        for (float v : b.base.m) {
            std::snprintf(text, sizeof text, " %a", double(v));
            out += text;
        }
        for (float v :
             {b.typeOneLength, b.typeOneDirection.x, b.typeOneDirection.y, b.typeOneDirection.z}) {
            std::snprintf(text, sizeof text, " %a", double(v));
            out += text;
        }
        out += "\n";
    }
    for (const KtDArray<KhBDMarker*>* kind :
         {&d.realMarkers, &d.fixedMarkers, &d.doubleMarkers, &d.artificialMarkers}) {
        out += "markers";
        for (int i = 0; i < kind->count(); ++i) {
            const KhBDMarker& m = *(*kind)[i];
            std::snprintf(text, sizeof text, " %d %a %a %a", m.id, double(m.x), double(m.y),
                          double(m.z));
            out += text;
        }
        out += "\n";
    }
    out += "state " + std::to_string(int(is.rdstate())) + " rest ";
    is.clear();
    out += std::string(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>());
    return out;
}
