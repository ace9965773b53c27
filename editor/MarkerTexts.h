// The texts of markers: type names, the bracketed id, the optional First Field ID and scaling
// weight, the weight text and the fixed-width row of the "Marker" list. Numbers are written in
// the "C" numeric locale whatever the process locale.
#pragma once

#include "toolkit/KtNullable.h"
#include "toolkit/KtStr.h"

class ProbSpecModel;
class TempMarker;

// "Real", "Dbl", "Artfl", "Temp" for 0 to 3; a null string otherwise.
KtStr MarkerTypeName(int typeCode);
// "<n>" with the Scale ID of a temporary marker or the First Field ID of a fixed one; "<??>"
// for 0.
KtStr FormatFirstFieldId(const TempMarker& marker);
// The First Field ID of a fixed marker when not 0; null otherwise.
KtNullable<int> MarkerFirstFieldId(const TempMarker& marker);
// The scaling weight: a real marker's weight override (by its Scale ID), a temporary marker's
// own weight; null for the other kinds and a real marker without override.
KtNullable<float> MarkerWeight(const TempMarker& marker, const ProbSpecModel& model);
// Fixed notation with two decimals.
KtStr FormatWeight(float weight);
// The type name in 6 columns and the bracketed id in 9.
KtStr FormatMarkerTypeColumn(const TempMarker& marker);
// Type column, weight right-aligned in 6, two blanks, scaling weight right-aligned in 14, two
// blanks, the body's problem-definition name in parentheses or "(Global)".
KtStr FormatMarkerRow(const TempMarker& marker, const ProbSpecModel& model);
