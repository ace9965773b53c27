// KhRunInfo: the info operation of specprobe: loads a problem specification with its member
// files and dumps what was loaded.
#pragma once

#include <string>

#include "toolkit/KtStr.h"

// Reads the ".psp" at `path`, then its problem definition, body definition, limits and scale
// definition, writing "Read <path>" to standard error after each clean read. Stops at the
// first error left on the default message list; otherwise dumps everything to standard output.
// The readers' messages stay on the default list for the caller to print.
void KhRunInfo(const KtStr& path);

// Writes `text` to standard output in one go and flushes it. A write that does not reach the
// reader (a full device, a closed descriptor) is reported as an error on the default message
// list with its reason; false then.
bool KhWriteStandardOutput(const std::string& text);
