// The scaling-variable dialog: a scaling variable's name, optional description and upper and
// lower limit rows. OK reads the fields and, when any of them is refused, shows the messages
// and stays open; the owner reads the variable again with scaleVar.
#pragma once

#include "dialogs/ScaleLimitRow.h"
#include "probdata/KhScaleDefData.h"
#include "widgets/KwDialog.h"

class MotifEditScaleVarDialog : public KwDialog<MotifEditScaleVarDialog> {
public:
    MotifEditScaleVarDialog();
    ~MotifEditScaleVarDialog() override;

    void createContents(Widget contentForm) override;
    // Reads the fields; errors shown, the dialog stays open, otherwise OK goes on as usual.
    void okPressed() override;

    void setScaleVar(const KhScaleDefData::ScaleVar& var);
    // The variable as typed: the name without any white space, the description trimmed (null
    // when empty), the limits of the rows. Problems go onto the default message list as
    // errors, each row's own message followed by the one naming the row; without a name the
    // rest is not read and the limits stay unbounded.
    KhScaleDefData::ScaleVar scaleVar() const;

    Widget nameField() const { return _nameField; }
    Widget descriptionField() const { return _descriptionField; }
    ScaleLimitRow& upperRow() { return _upper; }
    ScaleLimitRow& lowerRow() { return _lower; }

private:
    Widget _nameField;
    Widget _descriptionField;
    ScaleLimitRow _upper;
    ScaleLimitRow _lower;
};
