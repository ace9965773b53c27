/*
 * Decides by a chain of early returns whether a chosen save path may be used, showing the reason
 * for a refusal itself, so that a caller needs just the result; it also formats whole numbers.
 */
#include "dialogs/EditingHelpers.h"

#include <charconv>

#include "toolkit/KtFile.h"
#include "widgets/KwFSDialog.h"
#include "widgets/KwMessageBox.h"

bool SaveFileCheck(KwFSDialog* dialog, void*) {
    if (!dialog)
        return false;
    const KtStr path = dialog->selectedPath();
    Widget parent = dialog->dialogWidget();
    if (KtIsDirectory(path.charsOrEmpty(), true)) {
        KwReportError(parent, "Filename must not be a directory.");
        return false;
    }
    if (!KtFileExists(path, false))
        return true;
    if (!KtFileWritable(path, false)) {
        KwReportError(parent, "You do not have write access to this file.");
        return false;
    }
    return KwAskQuestion(parent, "Overwrite existing file?", "Yes", "No", 50) == KwAnswerFirst;
}

KtStr IntToText(int n) {
    // The longest 32-bit value, -2147483648, takes 11 characters, so 16 are enough.
    char text[16];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, n);
    return KtStr(text, int(end.ptr - text));
}
