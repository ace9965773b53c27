// The labels of body transforms and of the terms of their linear combinations, as the editor's
// transform rows and the body-map dialog show them.
#pragma once

#include "toolkit/KtStr.h"

class KaUnlockedTransform;
class ProbSpecModel;

// A combination: axis letter, "T" or "R", ": Combination". A simple transform: its short type
// and axis in lower case ("tx", "ry"), ": ", then its variable: "[%3d \"%s\"] " with the id
// and description of a system variable in use (or, with scalingVariables, "[%s %s] " with
// the name and quoted description of scaling variable id), "[ New ] " for one that is not.
KtStr FormatTransformLabel(const KaUnlockedTransform* transform, const ProbSpecModel* model,
                           bool scalingVariables);
// "%-6s [ %s" of the percentage ("%g%%" of fraction x 100 in single precision) and the name,
// then " " and the decoration unless it is empty, then " ]". The decoration is "(%s)" of a
// description when parenthesised (empty for a null description), else the description in
// double quotes.
KtStr FormatCombinationTermLabel(const char* name, const char* description, bool parenthesised,
                                 float fraction);
// The term label of a system variable: "%3d" of the id as its name, the description quoted.
KtStr FormatSysVarTermLabel(int id, const char* description, float fraction);
