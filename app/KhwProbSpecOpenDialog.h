// KhwProbSpecOpenDialog: the file dialog of File > Open... with a preview pane that lists the
// member files named in the selected ".psp". `run` shows it modally, reads the chosen file
// into a descriptor and checks that every named member file exists and can be read; every
// problem goes onto the default message list, which the caller shows.
#pragma once

#include <X11/Intrinsic.h>

#include "probdata/KhProbSpec.h"
#include "toolkit/KtStr.h"
#include "widgets/KwFSDialog.h"

class KhwProbSpecOpenDialog : public KwFSDialog {
public:
    KhwProbSpecOpenDialog();
    ~KhwProbSpecOpenDialog() override;

    // Builds the file dialog with its preview pane under the parent.
    void create(Widget parent, const char* name);

    // Runs the dialog modally with the initial path preselected (null for none). True when
    // OK was pressed and the file was read as a problem specification, whatever the member
    // checks found; false after Cancel, a window close or a failed read.
    bool run(KhProbSpec& target, const KtStr& initialPath);

    // Fills the preview from the selected file, or blanks it.
    void showPreview();
    void clearPreview();

    // Blanks the preview, then reads the directory again.
    void rescan() override;

    // The preview's caption and value labels in the order of their names: 0 graphics model,
    // 1 problem definition, 2 body definition, 3 scaling definition, 4 limits, 5 search
    // parameters.
    Widget caption(int i) const { return _captions[i]; }
    Widget value(int i) const { return _values[i]; }
    Widget scrolledWindow() const { return _scrolledWindow; }

    // Checks the member files the descriptor names, in the order MODEL, SEARCHPARAMETERS,
    // PROBDEF, UNSCALEDBODYDEF, SCALEDEF, LIMITS, pushing the first failure of each onto the
    // default list, and "Unable to load Problem Specification file." after them when one of
    // them failed.
    static void checkMemberFiles(const KhProbSpec& spec);

protected:
    void onFileSelected() override { showPreview(); }

private:
    void _showMessage(const char* text);
    void _setAll(const char* text);

    Widget _scrolledWindow = nullptr;
    Widget _captions[6] = {};
    Widget _values[6] = {};
};
