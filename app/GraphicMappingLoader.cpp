#include "app/GraphicMappingLoader.h"

#include "model/KaGraphicMapping.h"
#include "toolkit/KtMessageList.h"
#include "widgets/KwFSDialog.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwXUtil.h"

bool loadGraphicMappingFile(KwFSDialog& dialog, KaGraphicMapping& target, Widget parent) {
    for (;;) {
        // The framework's modal run shows the dialog as every file dialog is shown (history,
        // rescan, stored name selected) and waits for OK (1) or Cancel and window close (2).
        const int answer = dialog.runModal();
        dialog.close();
        if (dialog.widget())
            KwFlushEvents(dialog.widget());
        // A dialog that went away unanswered counts as Cancel, so that the loop cannot spin.
        if (answer != KwResultOk)
            return false;
        // The reader does not empty the mapping it reads into: every attempt starts from a
        // fresh one, so that a retry after a failed read holds nothing of that read.
        KaGraphicMapping attempt;
        const KtMessageMark mark = KtDefaultMessageList.mark();
        const bool read = attempt.readFile(dialog.selectedPath(), true);
        const bool failed = !read || KtDefaultMessageList.errorSince(mark);
        if (KtDefaultMessageList.hasMessages()) {
            KwShowGlobalMessages(parent);
            KtDefaultMessageList.clear();
        }
        if (!failed) {
            target = attempt;
            return true;
        }
    }
}
