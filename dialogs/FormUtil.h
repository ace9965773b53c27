// Form builders of the small vector dialogs: a labelled text field in its own form, a column
// of X, Y and Z fields, the same column in a titled frame, and reading such a column back as
// a point.
#pragma once

#include <X11/Intrinsic.h>

#include "math/KtPoint.h"

class KwArgList;

namespace FormUtil {

// A managed form `name`Form (with the arguments) holding the label `name`Label and the text
// field `name`TextField (8 columns) to its right; the field is stored in `out`.
Widget createLabeledTextField(Widget& out, Widget parent, const char* name, const char* label,
                              const KwArgList& args);

// A managed form `name`Form with the labelled fields "x", "y" and "z" ("X:", "Y:", "Z:")
// stacked top to bottom. With a pad width above 0, unmapped labels "lxPad" and "rxPad" of that
// width stand left and right of the fields.
Widget createXYZRow(Widget& x, Widget& y, Widget& z, Widget parent, const char* name,
                    int padWidth);

// A managed frame `name`Frame titled by the label `name`TitleLabel, holding an X, Y, Z row
// named `name`; attached at the top of the parent form and at its left, or right of the
// neighbour when one is given.
Widget createXYZFrame(Widget& x, Widget& y, Widget& z, Widget parent, const char* name,
                      const char* title, Widget leftNeighbour);

// Parses the three fields in order over the whole float range, each failure shown with its
// field name; `out` is written only when all three parse.
bool readVector(KtPoint& out, Widget x, const char* xName, Widget y, const char* yName, Widget z,
                const char* zName);
// The same without showing anything.
bool readVectorQuietly(KtPoint& out, Widget x, Widget y, Widget z);

} // namespace FormUtil
