// The two-line header that begins every data file: the file type's magic text and the
// format version ("v" and the version with two decimals).
#pragma once

#include <iosfwd>

#include "toolkit/KtStr.h"

class KtMessageList;

// Writes the magic, a line feed, "v", the version in fixed notation with two decimals and a
// line feed; the stream's precision and format flags are restored afterwards. A null magic
// sets the stream's bad state. Failures show only in the stream's state.
void KtWriteDataFileHeader(std::ostream& os, const char* magic, float version);

// Reads and checks the header: the first line must begin with the magic, and the version's
// whole-number part must equal that of the application's version. On failure errors are
// pushed onto the list (the default list when it is null); success pushes nothing.
void KtReadDataFileHeader(std::istream& is, const KtStr& magic, KtMessageList* list,
                          float applicationVersion);
