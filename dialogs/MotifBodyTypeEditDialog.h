// The body-type dialog: switches a body between type 0 and type 1 and, for type 1, edits the
// twist direction, the length and the driving system variable. Switching to type 1 proposes
// values from the body's single-child chain down to a driven body.
#pragma once

#include "math/KtCoordSystem.h"
#include "toolkit/KtNullable.h"
#include "widgets/KwDialog.h"
#include "widgets/KwLayout.h"
#include "widgets/KwList.h"

class KagBody;
class KaGraphicMapping;
class ProbSpecModel;

// The nearest body below the body along a chain of only children whose body map in the mapping
// lists a system variable, with its placement relative to the body (the deeper placement
// applied first). Null when the chain forks or ends before a driven body.
struct DrivenDescendant {
    int bodyId = 0;
    KtCoordSystem placement;
};
KtNullable<DrivenDescendant> FindDrivenDescendant(const KaGraphicMapping& mapping,
                                                  const KagBody* body);

class MotifBodyTypeEditDialog : public KwDialog<MotifBodyTypeEditDialog> {
public:
    MotifBodyTypeEditDialog();
    ~MotifBodyTypeEditDialog() override;

    void show() override;
    // Stores the type the user chose; a refused entry keeps the dialog open with a message.
    int preOk() override;
    void createContents(Widget contentForm) override;

    // Neither is owned.
    void setModel(ProbSpecModel* model) { _model = model; }
    // The edited body; the widgets, when they exist, are refreshed without showing them.
    void setBody(KagBody* body);
    KagBody* body() const { return _body; }

    Widget typeZeroToggle() const { return _typeZero; }
    Widget typeOneToggle() const { return _typeOne; }
    Widget typeOneForm() const { return _typeOneForm; }
    Widget xField() const { return _xText; }
    Widget yField() const { return _yText; }
    Widget zField() const { return _zText; }
    Widget lengthField() const { return _lengthText; }
    KwList& sysVarList() { return _list; }

private:
    void _refresh();
    void _typeZeroChanged(XtPointer, XtPointer);
    void _typeOneChanged(XtPointer, XtPointer);
    void _returnPressed(XtPointer, XtPointer);
    void _propose();
    bool _fieldsEmpty() const;
    void _selectSysVar(int id);

    Widget _typeZero = nullptr;
    Widget _typeOne = nullptr;
    Widget _typeOneForm = nullptr;
    Widget _xText = nullptr;
    Widget _yText = nullptr;
    Widget _zText = nullptr;
    Widget _lengthText = nullptr;
    KwList _list;
    KwSpringBox _dirBox;
    KwSpringBox _lengthBox;
    KagBody* _body = nullptr;       // not owned
    ProbSpecModel* _model = nullptr; // not owned
};
