// Widget helpers and texts shared by the edit dialogs.
#pragma once

#include <X11/Intrinsic.h>

class KwArgList;
class KwComboBox2;

// A managed text field of the given width in columns (none set when columns is 0 or less),
// with the process-wide shadow and highlight thickness added to the caller's arguments.
Widget CreateDialogTextField(Widget parent, const char* name, int columns, KwArgList& args);

// Attaches the side to the widget with the offset or, without a widget, to the form.
void AttachToWidgetOrForm(KwArgList& args, const char* side, Widget widget, int offset);

// A managed label showing the text, with the caller's arguments.
Widget CreateDialogLabel(Widget parent, const char* name, const char* text, KwArgList& args);

// Shows the value in "%g" form with the whole text selected, ready to be typed over.
void ShowSelectedFloat(Widget field, float value);

// Reads a percentage field in the whole float range under the field name "Percentage" and
// gives the factor (the percentage divided by 100); a failure is shown and leaves the factor.
bool ReadPercentageFactor(Widget field, float* factor);

// Combo-box items that carry an int (an id or a 1-based number) as their closure: the closure
// of a number, and the number of the selected item (0 when none is selected).
void* IntClosure(int number);
int SelectedIntClosure(const KwComboBox2& comboBox);

// The refusal of a direction whose three components are all zero.
extern const char* const ZeroDirectionMessage;

// A managed frame (margins 5) titled by a label "title", holding a managed work-area form of
// the given name, which is returned; the frame itself goes to *frame when asked for.
Widget CreateTitledFrame(Widget parent, const char* name, const char* title,
                         const char* workAreaName, const KwArgList& args, Widget* frame);

// One push button of an option menu: its widget name and its label.
struct OptionMenuItem {
    const char* name;
    const char* label;
};

// A managed option menu "optionMenu" with the label and the pull-down "optionPane" holding one
// push button per item, in order; the buttons go to buttons[0 .. count - 1] and the first one
// is shown.
Widget CreateDialogOptionMenu(Widget parent, const char* label, const OptionMenuItem* items,
                              int count, Widget* buttons, const KwArgList& args);
// The button the option menu shows.
Widget OptionMenuShown(Widget optionMenu);
void ShowInOptionMenu(Widget optionMenu, Widget button);

class ProbSpecModel;

// Leaves the combo box with no item selected and an empty text (a box that is not editable
// shows its first item once it is filled).
void UnselectComboBox(KwComboBox2& comboBox);
// Empties the combo box and lists the model's problem-definition bodies in model order: text
// the body's problem-definition name, closure the body; nothing selected. A null model leaves
// the box empty.
void FillProbDefBodies(KwComboBox2& comboBox, const ProbSpecModel* model);
