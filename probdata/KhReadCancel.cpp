// The cancel poll of the long data-file reads.
#include "probdata/KhReadCancel.h"

#include "toolkit/KtMessageList.h"

bool KhPollCancel(long stored, KtMessageList* list, KhCancelCadence cadence) {
    if (stored < cadence.first || (stored - cadence.first) % cadence.step != 0)
        return false;
    if (!KtCheckCanceled())
        return false;
    KtWarning(list ? list : &KtDefaultMessageList, "Read aborted.");
    return true;
}
