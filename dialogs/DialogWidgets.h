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
