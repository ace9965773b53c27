// Shared pieces of the problem data fuzz harnesses: the failure report, the default message
// list tests, a small fixed problem definition that the readers check against, and a private
// scratch directory for readers that take a path.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "probdata/KhProbDefData.h"
#include "toolkit/testsupport/ScratchDirAtExit.h"
#include "toolkit/KtMessageList.h"

// Prints what went wrong with the input's text and aborts, so that libFuzzer keeps the input.
[[noreturn]] inline void fuzzFail(const char* harness, const std::string& what,
                                  const std::string& text) {
    fprintf(stderr, "%s: %s\n%s\n", harness, what.c_str(), text.c_str());
    abort();
}

inline bool fuzzNewestIsError() {
    const KtMessage* m = KtDefaultMessageList.first();
    return m && m->isError();
}

inline std::string fuzzNewestText() {
    const KtMessage* m = KtDefaultMessageList.first();
    return m && m->text().chars() ? std::string(m->text().chars()) : std::string();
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

// A private directory made once per process (removed at exit with what is left in it).
inline const std::string& fuzzScratchDir() {
    const std::string& dir = scratchDirAtExit("/tmp/vandra-fuzz-XXXXXX");
    if (dir.empty())
        fuzzFail("fuzz support", "cannot make a scratch directory", "/tmp/vandra-fuzz-XXXXXX");
    return dir;
}

// Writes bytes to a file of the scratch directory and gives its path.
inline std::string fuzzWriteFile(const std::string& name, const std::string& bytes) {
    std::string path = fuzzScratchDir() + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        fuzzFail("fuzz support", "cannot write a scratch file", path);
    fclose(f);
    return path;
}
