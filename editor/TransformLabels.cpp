/*
 * Builds the label text of body transforms and of combination terms by appending pieces to a
 * RowTextFormat. A transform's label is settled by early returns: a combination names just its
 * axis and kind, while a simple transform goes on to look up its variable in the model. A system
 * variable's term is the general term with the formatted id as its name.
 */
#include "editor/TransformLabels.h"

#include "editor/ProbSpecModel.h"
#include "editor/RowTextFormat.h"
#include "model/KaTransform.h"

namespace {

const char* axisLetter(int axis) {
    switch (axis) {
    case 0:
        return "X";
    case 1:
        return "Y";
    case 2:
        return "Z";
    default:
        return "";
    }
}

} // namespace

KtStr FormatTransformLabel(const KaUnlockedTransform* transform, const ProbSpecModel* model,
                           bool scalingVariables) {
    RowTextFormat label;
    if (!transform)
        return label.text();
    if (transform->isComb()) {
        label.add(axisLetter(transform->axis()));
        label.add(transform->typeCode() == KaUnlockedTransform::combTranslation ? "T" : "R");
        label.add(": Combination");
        return label.text();
    }
    KtStr kind = transform->typeName(true);
    kind += axisLetter(transform->axis());
    kind.toLower();
    label.add(kind).add(": ");

    const int id = transform->sysVarId();
    // With scalingVariables set, an id outside 1 to scaleVarCount() drops to "[ New ]" and is not
    // tried as a system variable, since the else belongs to this outer test. A null model ends
    // there too.
    if (model && scalingVariables) {
        if (id >= 1 && id <= model->scaleVarCount()) {
            const KhScaleDefData::ScaleVar& var = model->scaleVar(id);
            label.add('[').add(var.name).add(' ');
            if (!var.description.isNull())
                label.add('"').add(var.description).add('"');
            label.add("] ");
            return label.text();
        }
    } else if (model && model->isSysVarValid(id)) {
        label.format("[%3d ", id).add('"').add(model->sysVarDescription(id)).add("\"] ");
        return label.text();
    }
    label.add("[ New ] ");
    return label.text();
}

KtStr FormatCombinationTermLabel(const char* name, const char* description, bool parenthesised,
                                 float fraction) {
    RowTextFormat label;
    const float percent = fraction * 100.0f;
    const KtStr percentText = RowFormat("%g%%", double(percent));
    // The width grows with the text: "50%" is padded to 6, while "33.3333%" asks for its own 8.
    label.padded(percentText, percentText.length() > 6 ? percentText.length() : 6);
    label.add(" [ ").add(name);
    KtStr decoration("");
    if (parenthesised) {
        if (description)
            decoration = KtStr("(") + description + ")";
    } else {
        // A null description still yields the two quotes here, so the length test below drops only
        // the parenthesised form.
        decoration = KtStr("\"") + (description ? description : "") + "\"";
    }
    if (decoration.length() > 0)
        label.add(' ').add(decoration);
    label.add(" ]");
    return label.text();
}

KtStr FormatSysVarTermLabel(int id, const char* description, float fraction) {
    const KtStr name = RowFormat("%3d", id);
    return FormatCombinationTermLabel(name.chars(), description, false, fraction);
}
