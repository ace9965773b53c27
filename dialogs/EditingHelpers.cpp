#include "dialogs/EditingHelpers.h"

#include <charconv>

#include "model/KaBodyMap.h"
#include "model/KaTransform.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtFile.h"
#include "widgets/KwFSDialog.h"
#include "widgets/KwMessageBox.h"

namespace {

KaUnlockedTransform* newCombinationFor(const KaUnlockedTransform& simple) {
    KtArray<float> coefficients;
    coefficients.resize(1, 1.0f);
    KtArray<int> ids;
    ids.resize(1, simple.sysVarId());
    if (simple.typeCode() == KaUnlockedTransform::translation)
        return new KaCombTranslation(simple.axis(), coefficients, ids, 0.0f);
    return new KaCombRotation(simple.axis(), coefficients, ids, 0.0f);
}

} // namespace

void ConvertTransformToCombination(KaUnlockedTransformList& transforms,
                                   KaUnlockedTransform* transform) {
    if (!transform)
        return;
    for (int i = 0; i < transforms.count(); ++i)
        if (transforms[i] == transform)
            transforms[i] = newCombinationFor(*transform);
}

int TransformSysVarId(const KaUnlockedTransform* transform) {
    if (!transform || transform->isComb())
        return -1;
    return transform->sysVarId();
}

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
    return KwAskQuestion(parent, "Overwrite existing file?", "Yes", "No", 50) == 1;
}

KtStr IntToText(int n) {
    char text[16];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, n);
    return KtStr(text, int(end.ptr - text));
}
