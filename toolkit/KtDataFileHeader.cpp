// Writing and checking the datafile header.
#include "toolkit/KtDataFileHeader.h"

#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>

#include "toolkit/KtMessageList.h"

// Writes and checks the two lines at the head of a data file, so that a reader can refuse a
// foreign or incompatible file before parsing the rest. The writer leaves errors in the stream's
// state, while the reader pushes messages and returns early when a read or the magic fails. After
// a header made by the writer, the stream stands at the first byte of the data.
void KtWriteDataFileHeader(std::ostream& os, const char* magic, float version) {
    if (magic)
        os << magic;
    else
        os.setstate(std::ios::badbit);
    os << "\n"
       << "v";
    std::ios::fmtflags flags = os.flags();
    std::streamsize precision = os.precision();
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.precision(2);
    os << version;
    os.flags(flags);
    os.precision(precision);
    os << "\n";
}

void KtReadDataFileHeader(std::istream& is, const KtStr& magic, KtMessageList* list,
                          float applicationVersion) {
    KtMessageList* messages = KtListOrDefault(list);
    const char* expected = magic.charsOrEmpty();

    char line[80];
    // Takes at most 79 characters and leaves the line feed for ignore. An empty first line stores
    // nothing and so fails like an empty file.
    is.get(line, sizeof line);
    if (is.fail()) {
        messages->error("Unable to read data file header.");
        messages->error("File is not a %s", expected);
        return;
    }
    is.ignore(80, '\n');
    if (std::strncmp(line, expected, std::strlen(expected)) != 0) {
        messages->error("Invalid datafile header id.");
        messages->error("File is not a %s", expected);
        return;
    }

    // The marker character ("v" as written) is not checked.
    char marker;
    is >> std::ws;
    is.get(marker);
    if (is.fail()) {
        messages->error("Unable to read data file version.");
        return;
    }
    double fileVersion;
    is >> fileVersion;
    if (is.fail()) {
        messages->error("Unable to read data file version.");
        return;
    }
    is.ignore(80, '\n');

    // A file of version 3.20 passes for application version 3.75, while 4.00 does not.
    if (std::floor(fileVersion) != std::floor(double(applicationVersion))) {
        messages->error("Unsupported datafile version %.2f. Application uses version %.2f.",
                        fileVersion, double(applicationVersion));
    }
}
