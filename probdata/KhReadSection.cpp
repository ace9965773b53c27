// The section count, and the cancel poll of the long data-file reads.
#include "probdata/KhReadSection.h"

#include <string>

#include "toolkit/KtMessageList.h"

bool KhReadCount(std::istream& is, int* count, const char* readFailure, const char* negative) {
    if (!(is >> *count)) {
        KtReportErrorStr(KtStr(readFailure));
        return false;
    }
    if (*count >= 0)
        return true;
    std::string text(negative);
    size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(*count));
    KtReportErrorStr(KtStr(text.c_str()));
    return false;
}

bool KhPollCancel(long stored, KtMessageList* list, KhCancelCadence cadence) {
    if (stored < cadence.first || (stored - cadence.first) % cadence.step != 0)
        return false;
    if (!KtCheckCanceled())
        return false;
    KtWarning(KtListOrDefault(list), "Read aborted.");
    return true;
}
