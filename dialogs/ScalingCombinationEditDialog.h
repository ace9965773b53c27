// The scaling-combination term dialog: one term of a linear combination of scaling variables,
// the variable picked from a combo box and its factor typed as a percentage. The percentage is
// parsed before OK goes on (a failure keeps the dialog open); the variable is not checked.
#pragma once

#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"
#include "widgets/KwComboBox2.h"
#include "widgets/KwDialog.h"
#include "widgets/KwLayout.h"

class ScalingCombinationEditDialog : public KwDialog<ScalingCombinationEditDialog> {
public:
    ScalingCombinationEditDialog();
    ~ScalingCombinationEditDialog() override;

    void createContents(Widget contentForm) override;
    // Shows the dialog with the percentage's whole text selected.
    void show() override;
    // Parses the percentage ("Percentage"); a failure keeps the dialog open.
    int preOk() override;

    // Refills the combo box: index i stands for scaling variable i + 1, shown as its name and
    // a blank, then its description within parentheses when it has one.
    void setVariables(const KtArray<KtStr>& names, const KtArray<KtStr>& descriptions);
    // Selects the item of that variable number (with notification) and shows its text.
    void select(int variable);
    // The variable number of the selected item; 0 when none is selected.
    int selectedVariable() const;
    // Shows factor x 100 with the whole text selected.
    void setPercentage(float factor);
    // The factor set or last accepted by OK: the percentage divided by 100.
    float percentage() const { return _factor; }

    Widget percentageField() const { return _percentageField; }
    KwComboBox2& comboBox() { return _comboBox; }

private:
    void _returnPressed(XtPointer, XtPointer);

    Widget _percentageField;
    KwSpringBox _springBox;
    KwComboBox2 _comboBox;
    float _factor;
};
