#include "specprobe/KhRunInfo.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "probdata/KhProbSpec.h"
#include "specprobe/KhDumpInfo.h"
#include "specprobe/KhInfoData.h"
#include "toolkit/KtMessageList.h"

namespace {

bool errorPending() {
    return KtDefaultMessageList.newestIsError();
}

// Writes the progress line of a clean read; true when the load may go on.
bool readDone(const KtStr& path) {
    if (errorPending())
        return false;
    std::cerr << "Read " << path << "\n";
    return true;
}

// The LIMITS and SCALEDEF files are read in every case; a .psp that names none
// cannot be loaded.
bool named(const KtStr& memberPath, const char* entry, const KtStr& specPath) {
    if (!memberPath.isNull())
        return true;
    KtReportError("The problem specification '%s' names no %s file.", specPath.chars(), entry);
    return false;
}

} // namespace

void KhRunInfo(const KtStr& path) {
    KhProbSpec spec;
    KhInfoData data;

    spec.readFile(path.chars(), &KtDefaultMessageList);
    if (!readDone(path))
        return;

    const KtStr& probDefPath = spec.probDef.path;
    if (!probDefPath.isNull()) {
        data.probDef.readFile(probDefPath.chars(), true);
        if (!readDone(probDefPath))
            return;
    }

    const KtStr& bodyDefPath = spec.unscaledBodyDef.path;
    if (!bodyDefPath.isNull()) {
        data.bodyDef.readFile(bodyDefPath.chars(), &data.probDef, true);
        if (!readDone(bodyDefPath))
            return;
    }

    const KtStr& limitsPath = spec.limits.path;
    if (!named(limitsPath, "LIMITS", path))
        return;
    data.limits.readFile(limitsPath.chars(), true);
    if (!readDone(limitsPath))
        return;

    const KtStr& scaleDefPath = spec.scaleDef.path;
    if (!named(scaleDefPath, "SCALEDEF", path))
        return;
    data.scaleDef.readFile(data.probDef, scaleDefPath.chars(), true);
    if (!readDone(scaleDefPath))
        return;

    // A dump that did not reach its reader (a full device, a closed descriptor) is a failure.
    // The dump is made in memory and written in one go, so that the reason reported is that
    // of the failed write even when the dump is larger than the stream's buffer.
    std::ostringstream dump;
    KhDumpInfo(dump, std::cerr, data);
    KhWriteStandardOutput(dump.str());
}

bool KhWriteStandardOutput(const std::string& text) {
    errno = 0;
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout.flush();
    if (std::cout)
        return true;
    int reason = errno;
    if (reason != 0)
        KtReportError("Unable to write to the standard output: %s.", strerror(reason));
    else
        KtReportError("Unable to write to the standard output.");
    return false;
}
