// The commands of the mapping and transform rows ("Mapping" and "Transform" tabs, and the
// mapping rows under the bodies): the body-map dialog, the variable of a single-variable
// transform, the terms and the constant of a linear combination. The editor widget forwards
// those rows' menu callbacks here; this class owns their dialogs and the transform they were
// opened on.
#pragma once

#include "dialogs/CapturedTarget.h"
#include "dialogs/MotifBodyMapEditDialog.h"
#include "dialogs/VarChooserDialogs.h"
#include "editor/SysVar.h"

class KagBody;
class KaUnlockedTransform;
class MotifMappingGroupItem;
class MotifTextInfoWidget;
class MotifTFCombSingleItem;
class MotifTFConstItem;
class MotifTFItem;
class MotifTFLinCombItem;

class EditorTransformCommands {
public:
    explicit EditorTransformCommands(MotifTextInfoWidget& editor);
    EditorTransformCommands(const EditorTransformCommands&) = delete;
    EditorTransformCommands& operator=(const EditorTransformCommands&) = delete;

    // The body-map dialog on the row's body.
    void edit(MotifMappingGroupItem* row);
    // The variable chooser on a single-variable transform.
    void edit(MotifTFItem* row);
    void convertToLinearCombination(MotifTFItem* row);
    // "Append Term...": the editor's term step, which comes back through
    // appendCombinationTerm with the variables to choose from.
    void appendTerm(MotifTFLinCombItem* row);
    void appendCombinationTerm(const KtArray<SysVar>& sysVars, int newId);
    void edit(MotifTFCombSingleItem* row);
    void removeTerm(MotifTFCombSingleItem* row);
    void edit(MotifTFConstItem* row);

    // Before system variables are renumbered: the variable chooser, the term and constant
    // dialogs and the body-map dialog (whose copies are dropped) close.
    void closeSysVarIdDialogs();

    MotifBodyMapEditDialog& bodyMapDialog() { return _bodyMapDialog; }
    StdSysVarChooserDialog& variableChooser() { return _variableChooser; }
    MotifCombinationEditDialog& combinationDialog() { return _combinationDialog; }
    ConstantEditDialog& constantDialog() { return _constantDialog; }

private:
    // The three transform dialogs made on first use, the Cancel of each only hiding it.
    void _createTransformDialogs();
    // Hides the three transform dialogs, which share one target, and releases it.
    void _closeTransformDialogs();
    // Captures the row's transform for the dialog about to open.
    void _captureTransform(KagBody* body, KaUnlockedTransform* transform);
    // After a change of a body map: the 3D view takes the mapping again and the lists follow.
    void _mappingEdited();

    MotifTextInfoWidget& _editor;
    MotifBodyMapEditDialog _bodyMapDialog;         // "bodyMapEditDialog"
    StdSysVarChooserDialog _variableChooser;       // "editTransformVariableDialog"
    MotifCombinationEditDialog _combinationDialog; // "sysVarCombinationEditDialog"
    ConstantEditDialog _constantDialog;            // "constantEditDialog"
    // The transform (and term) the variable chooser, the term dialog and the constant dialog
    // were opened on.
    CapturedTarget<BodyTransformTarget> _transformTarget;
    int _termIndex = -1;
};
