// KhRunInfo: the info operation of specprobe: loads a problem specification with its member
// files and dumps what was loaded.
#pragma once

#include "toolkit/KtStr.h"

// Reads the ".psp" at `path`, then its problem definition, body definition, limits and scale
// definition, writing "Read <path>" to standard error after each clean read. Stops at the
// first error left on the default message list; otherwise dumps everything to standard output.
// The readers' messages stay on the default list for the caller to print.
void KhRunInfo(const KtStr& path);
