// Shared pieces of the problem data fuzz harnesses: the default message list tests and a small
// fixed problem definition that the readers check against (with the failure report and the
// scratch directory of the toolkit's fuzz support).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "probdata/KhProbDefData.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FuzzSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"

inline bool fuzzNewestIsError() {
    return KtDefaultMessageList.newestIsError();
}

// The newest message's text; empty for an empty list.
inline std::string fuzzNewestText() {
    return testsupport::newestText();
}

// Variables "Torso X", "Torso Rot Z" and "Arm Bend"; bodies Pelvis (plain), Arm (type one) and
// Hand (type two); real markers 1 to 3, fix marker 4, double marker 5, artificial pair 6 and 7.
inline const KhProbDefData& fuzzProbDef() {
    static KhProbDefData* def = [] {
        static const char* const text =
            "Kyn Problem Definition File\n"
            "v1.00\n"
            "  3    # of variables -- var num, description\n"
            "    1    Torso X\n"
            "    2    Torso Rot Z\n"
            "    3    Arm Bend\n"
            "  3    # of bodies, body names, parent names, graphics #, type\n"
            " Pelvis              ReferenceSystemZero        0   0\n"
            "    1   2   3   6   5   4\n"
            "   1\n   0\n   0\n   0\n   0\n   2\n"
            " Arm                 Pelvis                     1   1\n"
            "    1   2   3   6   5   4\n"
            "   0\n   0\n   0\n   3\n   0\n   0\n"
            "   3\n"
            " Hand                Arm                        2   2\n"
            "    1   2   3   6   5   4\n"
            "   0\n   0\n   0\n   0\n   0\n   0\n"
            "   1\n"
            "  3    # real markers, marker#, pred type #, weight, body name\n"
            "    1   0   1.000    Pelvis              \n"
            "    2   0   1.000    Arm                 \n"
            "    3   0   1.000    Hand                \n"
            "  1    # fix markers, ID, weight, body name\n"
            "    4   1.000  Arm                 \n"
            "  1    # double markers, ID, double ID, weight, body name\n"
            "    5   1   1.000    Hand                \n"
            "  1    # artificial pairs, pt1#, pt2#, weight, body1 name, "
            "body2 name\n"
            "    6   7   1.000    Pelvis                  Hand                \n";
        KhProbDefData* d = new KhProbDefData;
        std::istringstream is(text);
        d->readContents(is, false);
        if (KtDefaultMessageList.hasMessages() || d->bodyMaps.count() != 3)
            fuzzFail("fuzz support", "the fixed problem definition does not read", text);
        return d;
    }();
    return *def;
}
