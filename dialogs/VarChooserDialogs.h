// Small single-purpose dialogs that the editor's mapping and scaling commands reuse: the
// variable choosers that pick one system variable or scaling variable from a combo box, the
// dialog that edits one term of a linear combination of system variables, and the dialog that
// edits a combination's constant. They accept OK without checking the choice; their numbers
// are parsed before OK goes on, and a number that does not parse keeps the dialog open.
#pragma once

#include "editor/SysVar.h"
#include "probdata/KhScaleDefData.h"
#include "toolkit/KtArray.h"
#include "widgets/KwComboBox2.h"
#include "widgets/KwDialog.h"

// Picks one item of a combo box; each item carries an int (an id or a 1-based index).
class StdVarChooserDialog : public KwDialog<StdVarChooserDialog> {
public:
    StdVarChooserDialog();
    ~StdVarChooserDialog() override;

    void createContents(Widget contentForm) override;
    // Closes an open popup list without taking its selection; the Cancel goes on.
    int preCancel() override;

    // Selects the item of that closure (with notification) and shows its text.
    void select(int closure);
    // The closure of the selected item; 0 when none is selected.
    int selectedId() const;

    KwComboBox2& comboBox() { return _comboBox; }

protected:
    KwComboBox2 _comboBox;
};

class StdSysVarChooserDialog : public StdVarChooserDialog {
public:
    ~StdSysVarChooserDialog() override;
    // One item per variable in use, in table order, closure the id: the name (showNames) or
    // the id in "%3d", a blank, then "New" in double quotes for a variable not applied yet,
    // the description in double quotes, or nothing without a description.
    void setSysVars(const KtArray<SysVar>& vars, bool showNames);
    bool showsNames() const { return _showNames; }

private:
    bool _showNames = false;
};

class StdScaleVarChooserDialog : public StdVarChooserDialog {
public:
    ~StdScaleVarChooserDialog() override;
    // One item per scaling variable, closure its 1-based index: the name, a blank, and the
    // display name within parentheses.
    void setScaleVars(const KtArray<KhScaleDefData::ScaleVar>& vars);
};

// One term of a linear combination: a percentage and a system variable.
class MotifCombinationEditDialog : public KwDialog<MotifCombinationEditDialog> {
public:
    MotifCombinationEditDialog();
    ~MotifCombinationEditDialog() override;

    void createContents(Widget contentForm) override;
    // Shows the dialog with the percentage's whole text selected.
    void show() override;
    // Parses the percentage ("Percentage"); a failure, or a factor the problem definition file
    // would not give back, keeps the dialog open.
    int preOk() override;

    // One item per variable in use: the id in "%3d", a blank and the description in double
    // quotes ("New" in its place when there is none).
    void setSysVars(const KtArray<SysVar>& vars);
    void select(int id);
    // Shows f x 100 and selects the whole text.
    void setFactor(float f);
    // The factor set or last accepted by OK: the percentage divided by 100.
    float factor() const { return _factor; }
    int selectedId() const;

    Widget percentageField() const { return _percentageField; }
    KwComboBox2& comboBox() { return _comboBox; }

private:
    Widget _percentageField;
    KwComboBox2 _comboBox;
    float _factor;
};

// The constant of a combination; Return in its field presses OK.
class ConstantEditDialog : public KwDialog<ConstantEditDialog> {
public:
    ConstantEditDialog();
    ~ConstantEditDialog() override;

    void createContents(Widget contentForm) override;
    // Shows the dialog with the constant's whole text selected.
    void show() override;
    // Parses the constant ("Offset"); a failure, or an offset whose stored value the problem
    // definition file would not give back, keeps the dialog open.
    int preOk() override;

    // Shows the value and selects the whole text.
    void setConstant(float value);
    // What the shown offset is multiplied by to be stored (1 until set).
    void setStoredPerShown(float factor) { _storedPerShown = factor; }
    // The constant set or last accepted by OK.
    float constant() const { return _constant; }

    Widget constantField() const { return _constantField; }

private:
    void _returnPressed(XtPointer, XtPointer);

    Widget _constantField;
    float _constant;
    float _storedPerShown;
};
