// The "Scaling" tab: body scalings, vector and position constraints, global and
// per pose.
//
// Every dialog of these commands is modeless: what its OK edits is captured when the command
// fills it (a body scaling by name, a constraint by the row's copy, a pose by its position and
// name), and OK changes nothing when that record is gone meanwhile, whatever row is selected
// by then. A constraint that no longer equals the row's copy (one holding a NaN never does)
// counts as gone.
#include "dialogs/EditorConstraintCommands.h"

#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

#include "dialogs/MotifTextInfoWidget.h"
#include "editor/ProbSpecModel.h"
#include "model/KaBodyMap.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/KtList.h"
#include "widgets/KwMessageBox.h"

namespace {

using Mapping = KhScaleDefData::Mapping;
using Term = KhScaleDefData::MappingTerm;
using ScaleFloat = KhScaleDefData::ScaleFloat;
using GlobalConst = KhScaleDefData::GlobalConst_t;
using PositionConst = KhScaleDefData::PositionConst_t;

// Copies the terms out of the linked list into a vector, where they can be indexed, changed and
// erased by position. A change to the copy reaches a mapping when setCombinationTerms writes it
// back, which also brings the mapping's code in line with the new number of terms.
std::vector<Term> termsOf(const Mapping& m) {
    std::vector<Term> out;
    for (KtDLListReadCursor c(m.terms); !c.atEnd(); c.next())
        out.push_back(*static_cast<const Term*>(c.data()));
    return out;
}

// The terms replaced, and the code that of a combination of that many terms.
void setCombinationTerms(Mapping& m, const std::vector<Term>& terms) {
    // The old terms go first, because appendTerm adds behind what is there. The passed vector is a
    // copy made by termsOf, or an empty one, and so does not suffer from the clearing.
    m.terms.clear();
    for (const Term& t : terms)
        m.appendTerm(t.sysVar, t.factor);
    // The bitwise complement of n is -(n + 1): no terms give -1, one term -2, three terms -4. An
    // empty combination therefore still has a code below 0 and cannot be taken for code 0, a
    // simple mapping without a variable, or for a positive code, which is a variable.
    m.code = ~int(terms.size());
}

// A combination of one term on the variable with factor 1 and the constant 0.
Mapping linearFromSimple(int variable) {
    // The mapping first becomes an empty combination with code -1, then gets its term, and at last
    // the code -2, which is the complement of 1. The code has to be set again because the term is
    // added here directly and not through setCombinationTerms.
    Mapping m;
    m.constant = ScaleFloat();
    setCombinationTerms(m, {});
    m.appendTerm(variable, ScaleFloat(1.0f));
    m.code = -2;
    return m;
}

// The single variable a combination becomes: the term with the greatest factor above 0 among
// those whose factor is not a measured constant (the first of equal ones), or none.
Mapping simpleFromLinear(const Mapping& combination) {
    // Both start values matter. A best of 0 is the code that remains when no term qualifies, and a
    // bestValue of 0 keeps out terms whose factor is zero or negative.
    int best = 0;
    float bestValue = 0.0f;
    for (const Term& t : termsOf(combination)) {
        // Written as a negated comparison so that a factor that is not a number is skipped too.
        // With the factors 0.4, 0.7 and 0.7 the second term wins: 0.7 is above 0.4, and the third
        // is not above the second.
        if (t.factor.measuredId != 0 || !(t.factor.value > bestValue))
            continue;
        best = t.sysVar;
        bestValue = t.factor.value;
    }
    // Starts from a default mapping, so neither the terms nor the constant of the combination is
    // carried over; just the chosen variable survives the conversion.
    Mapping m;
    m.code = best;
    return m;
}

// Compares the floats exactly, since the row's copy is expected to hold the very values of the
// stored record. The weight needs no comparison of its own: it lies in the lengths of the two
// vectors, as _editVectorConstraint shows.
bool sameVector(const GlobalConst& a, const GlobalConst& b) {
    return a.bodyName == b.bodyName && a.local.x == b.local.x && a.local.y == b.local.y &&
           a.local.z == b.local.z && a.global.x == b.global.x && a.global.y == b.global.y &&
           a.global.z == b.global.z;
}

float lengthOf(const KtPoint& p) {
    return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
}

// Serves both directions of the vector dialog: unitOrAsIs shrinks a stored vector to length 1 with
// it, and the OK step stretches a typed one to the length that carries the weight.
KtPoint scaled(const KtPoint& p, float factor) {
    return KtPoint(p.x * factor, p.y * factor, p.z * factor);
}

// The vector divided by its length; a zero vector (which has no direction) as it is, so that
// the dialog shows it and refuses it instead of showing numbers that are not numbers.
KtPoint unitOrAsIs(const KtPoint& p, float length) {
    // The vector (0, 3, 4) of length 5 becomes (0, 0.6, 0.8). A length that overflowed to infinity
    // is excluded along with zero, since its reciprocal is 0 and would wipe out the finite
    // components.
    return length > 0.0f && std::isfinite(length) ? scaled(p, 1.0f / length) : p;
}

// The index of a position constraint's mapping for a transform type (the mapping of
// transform number n is at n - 1); -1 for a type no number has.
int mappingIndexOfType(int typeCode) {
    // Searches the numbers 1 to 6 for the one whose type code matches, which inverts
    // TransformTypeOfNumber without a second table to keep in step. A match at number 4 gives
    // index 3.
    for (int number = 1; number <= 6; ++number)
        if (TransformTypeOfNumber(number) == typeCode)
            return number - 1;
    // Callers have to test for this value before they index the mappings; _scalingTargetThere
    // would not stop it, because it compares the axis just with the upper end of the array.
    return -1;
}

// The stored constraints of a target's place; null when its pose is gone or holds another
// name now.
template <class T>
const KtDArray<T>* listOfPlace(const ProbSpecModel& model, const PoseKey& pose,
                               const KtDArray<T> KhScaleDefData::*global,
                               const KtDArray<T> KhScaleDefData::Pose_t::*inPose) {
    // The two member pointers name the same kind of list in the scale definition and in a pose, so
    // one function serves vector and position constraints. The result points into the model's own
    // data and is meant for immediate reading, not for keeping while the lists may change.
    const KhScaleDefData& sd = model.scaleDef();
    // A negative pose position stands for the definition-wide list throughout these commands. This
    // is why the functions that build a target refuse a pose row whose position turns out
    // negative: the edit would otherwise land in the wrong list.
    if (pose.position < 0)
        return &(sd.*global);
    // This has to come before the indexing below, since the position was captured earlier and
    // poses may have been removed meanwhile.
    if (!scalingcommands::ModelHoldsPose(model, pose))
        return nullptr;
    return &(sd.poses[pose.position]->*inPose);
}

const char* const kConvertQuestion = "Convert linear combination to a simple mapping?";

} // namespace

// ---- The row callbacks the editor widget inherits ----

void MotifTextInfoWidget::add(MotifBodyParamGroupItem* row) { _constraintCommands->add(row); }
void MotifTextInfoWidget::remove(MotifBodyParamItem* row) { _constraintCommands->remove(row); }
void MotifTextInfoWidget::matchSelectedBodyScalingAxes(MotifBodyParamItem* row) {
    _constraintCommands->matchSelectedBodyScalingAxes(row);
}
void MotifTextInfoWidget::setAxis(MotifBodyParamAxisItem* row) {
    _constraintCommands->setAxis(row);
}
void MotifTextInfoWidget::setScalingVariable(MotifBodyParamAxisItem* row, int scaleVar) {
    _constraintCommands->setScalingVariable(row, scaleVar);
}
void MotifTextInfoWidget::convertToLinearCombination(MotifBodyParamAxisItem* row) {
    _constraintCommands->convertToLinearCombination(row);
}
void MotifTextInfoWidget::setAxis(MotifBodyParamAxisLinCombItem* row) {
    _constraintCommands->setAxis(row);
}
void MotifTextInfoWidget::appendTerm(MotifBodyParamAxisLinCombItem* row) {
    _constraintCommands->appendTerm(row);
}
void MotifTextInfoWidget::convertToSimple(MotifBodyParamAxisLinCombItem* row) {
    _constraintCommands->convertToSimple(row);
}
void MotifTextInfoWidget::editCoefficient(MotifScaleCoefItem* row) {
    _constraintCommands->editCoefficient(row);
}
void MotifTextInfoWidget::removeCoefficient(MotifScaleCoefItem* row) {
    _constraintCommands->removeCoefficient(row);
}
void MotifTextInfoWidget::editConstant(MotifScaleConstItem* row) {
    _constraintCommands->editConstant(row);
}
void MotifTextInfoWidget::appendLinCombTerm(MotifScaleLinCombItem* row) {
    _constraintCommands->appendLinCombTerm(row);
}
void MotifTextInfoWidget::convertLinCombToSimple(MotifScaleLinCombItem* row) {
    _constraintCommands->convertLinCombToSimple(row);
}
void MotifTextInfoWidget::removeLinComb(MotifScaleLinCombItem* row) {
    _constraintCommands->removeLinComb(row);
}
void MotifTextInfoWidget::add(MotifGlobalConstGroupItem* row) { _constraintCommands->add(row); }
void MotifTextInfoWidget::edit(MotifGlobalConstItem* row) { _constraintCommands->edit(row); }
void MotifTextInfoWidget::remove(MotifGlobalConstItem* row) { _constraintCommands->remove(row); }
void MotifTextInfoWidget::add(MotifPoseGlobalConstGroupItem* row) { _constraintCommands->add(row); }
void MotifTextInfoWidget::edit(MotifPoseGlobalConstItem* row) { _constraintCommands->edit(row); }
void MotifTextInfoWidget::remove(MotifPoseGlobalConstItem* row) {
    _constraintCommands->remove(row);
}
void MotifTextInfoWidget::add(MotifPosConstGroupItem* row) { _constraintCommands->add(row); }
void MotifTextInfoWidget::remove(MotifPosConstItem* row) { _constraintCommands->remove(row); }
void MotifTextInfoWidget::edit(MotifPosConstLocalItem* row) { _constraintCommands->edit(row); }
void MotifTextInfoWidget::edit(MotifPosConstWeightItem* row) { _constraintCommands->edit(row); }
void MotifTextInfoWidget::edit(MotifPosConstBaseTItem* row) { _constraintCommands->edit(row); }
void MotifTextInfoWidget::edit(MotifPosConstBaseRItem* row) { _constraintCommands->edit(row); }
void MotifTextInfoWidget::edit(MotifPosConstMapGroupItem* row) { _constraintCommands->edit(row); }
void MotifTextInfoWidget::edit(MotifPosConstTFItem* row) { _constraintCommands->edit(row); }
void MotifTextInfoWidget::convertToLinearCombination(MotifPosConstTFItem* row) {
    _constraintCommands->convertToLinearCombination(row);
}
void MotifTextInfoWidget::remove(MotifPosConstTFItem* row) { _constraintCommands->remove(row); }
void MotifTextInfoWidget::add(MotifPosePosConstGroupItem* row) { _constraintCommands->add(row); }
void MotifTextInfoWidget::remove(MotifPosePosConstItem* row) { _constraintCommands->remove(row); }
void MotifTextInfoWidget::edit(MotifPosePosConstLocalItem* row) { _constraintCommands->edit(row); }
void MotifTextInfoWidget::edit(MotifPosePosConstWeightItem* row) { _constraintCommands->edit(row); }
void MotifTextInfoWidget::edit(MotifPosePosConstBaseTItem* row) { _constraintCommands->edit(row); }
void MotifTextInfoWidget::edit(MotifPosePosConstBaseRItem* row) { _constraintCommands->edit(row); }
void MotifTextInfoWidget::edit(MotifPosePosConstMapGroupItem* row) {
    _constraintCommands->edit(row);
}
void MotifTextInfoWidget::edit(MotifPosePosConstTFItem* row) { _constraintCommands->edit(row); }
void MotifTextInfoWidget::convertToLinearCombination(MotifPosePosConstTFItem* row) {
    _constraintCommands->convertToLinearCombination(row);
}
void MotifTextInfoWidget::remove(MotifPosePosConstTFItem* row) { _constraintCommands->remove(row); }

// These accessors hand out the dialogs that the command object owns, not copies. What a caller
// sets on one of them therefore acts on the same dialog that the commands fill, arm and show.
PointEditDialog& MotifTextInfoWidget::axisDirectionDialog() {
    return _constraintCommands->axisDirectionDialog();
}
ScalingCombinationEditDialog& MotifTextInfoWidget::scalingTermDialog() {
    return _constraintCommands->scalingTermDialog();
}
KwListDialog& MotifTextInfoWidget::scalingBodyChooser() {
    return _constraintCommands->scalingBodyChooser();
}
EditGlobalConstDialog& MotifTextInfoWidget::vectorConstraintDialog() {
    return _constraintCommands->vectorConstraintDialog();
}
BodyPairDialog& MotifTextInfoWidget::bodyPairDialog() {
    return _constraintCommands->bodyPairDialog();
}
MotifBodyMapEditDialog& MotifTextInfoWidget::posConstMapDialog() {
    return _constraintCommands->posConstMapDialog();
}
StdScaleVarChooserDialog& MotifTextInfoWidget::scaleVarChooser() {
    return _constraintCommands->scaleVarChooser();
}
VectorDialog& MotifTextInfoWidget::posConstVectorDialog(int which) {
    return _constraintCommands->posConstVectorDialog(which);
}

// Nothing but the reference is stored here. The widgets of the dialogs are made by the first
// command that needs them: it tests dialogWidget(), sets modality, buttons and the like, and then
// creates. Later commands find the widget there and just refill the dialog.
EditorConstraintCommands::EditorConstraintCommands(MotifTextInfoWidget& editor) : _editor(editor) {}

// ---- Pending edits of the modeless dialogs ----

bool EditorConstraintCommands::_scalingTargetThere(const ProbSpecModel& model,
                                              const ScalingEditTarget& t) {
    // Used in two ways: _armScalingEdit hands it over as the test for a captured target, and
    // commands that change the model without an armed dialog call it themselves. The kind decides
    // which fields of the target count.
    switch (t.kind) {
    case ScalingEditTarget::kNone:
        // Commands that add something have no record to find again. A definition-wide addition
        // needs nothing, while one to a pose needs that pose to be there still.
        return t.pose.position < 0 || scalingcommands::ModelHoldsPose(model, t.pose);
    case ScalingEditTarget::kBodyScaling: {
        if (!model.hasBodyScaling(t.bodyName))
            return false;
        // A negative term means that the edit concerns the axis as a whole or its constant. The
        // existence of the scaling is then enough, because the edit reads the axis anew from the
        // model before it changes it.
        if (t.term < 0)
            return true;
        Mapping m;
        model.bodyScalingAxis(t.bodyName, t.axis, m);
        // The axis must still be a combination and long enough for the term: with three terms,
        // index 2 passes and index 3 fails. The functions that edit a coefficient index their
        // vector without a test of their own and depend on this one.
        return m.code < 0 && t.term < m.terms.count();
    }
    case ScalingEditTarget::kVector: {
        const KtDArray<GlobalConst>* list =
            listOfPlace(model, t.pose, &KhScaleDefData::globalConstraints,
                        &KhScaleDefData::Pose_t::globalConstraints);
        if (!list)
            return false;
        // A search by value, not by position: constraints may have been added or removed before
        // this one since the row was drawn, which shifts its index but not its content.
        for (int i = 0; i < list->count(); ++i)
            if (sameVector((*list)[i], t.vector))
                return true;
        return false;
    }
    case ScalingEditTarget::kPosition: {
        const KtDArray<PositionConst>* list =
            listOfPlace(model, t.pose, &KhScaleDefData::positionConstraints,
                        &KhScaleDefData::Pose_t::positionConstraints);
        if (!list)
            return false;
        // Axis and term are tested against the captured copy, not against the list. That is
        // sufficient, because the loop below accepts a stored constraint only when it equals the
        // copy, so both have the same mappings and terms.
        if (t.axis >= t.position.mappings.count())
            return false;
        // A term needs an axis to belong to, so a negative axis is refused here before it can be
        // used as an index. Without a term a negative axis is let through, as for edits of the
        // weight or of a vector.
        if (t.term >= 0 && (t.axis < 0 || t.term >= t.position.mappings[t.axis].terms.count()))
            return false;
        for (int i = 0; i < list->count(); ++i)
            if ((*list)[i] == t.position)
                return true;
        return false;
    }
    }
    return false;
}

// Binds a dialog to one edit: the pending record takes the function that applies it, the optional
// check and the captured target, and becomes the dialog's user data. Arming again overwrites the
// record, so a dialog carries one edit at a time, the last one armed. The record has to live as
// long as the dialog can answer, which is why callers pass members and not locals.
template <class Dialog>
void EditorConstraintCommands::_armScalingEdit(Dialog& dialog, PendingScalingEdit& pending,
                                          const ScalingEditTarget& target,
                                          std::function<void(const ScalingEditTarget&)> apply,
                                          std::function<bool()> check) {
    pending.commands = this;
    pending.apply = std::move(apply);
    pending.check = std::move(check);
    _editor.captureTarget(pending.target, target, _scalingTargetThere);
    dialog.setUserData(&pending);
    // The lambda captures nothing and finds its state through the user data. Its auto parameter
    // lets the same line serve the different dialog classes, each of which converts to the common
    // base that _runScalingEdit takes.
    dialog.setOkCallback([](auto* shown, void* data) { _runScalingEdit(shown, data); });
}

void EditorConstraintCommands::_runScalingEdit(KwDialogBase* dialog, void* data) {
    PendingScalingEdit* pending = static_cast<PendingScalingEdit*>(data);
    // A check that fails has told the user why. Returning here leaves the dialog up with its
    // entries and the pending edit in place, so that the user can correct the choice and press OK
    // again.
    if (pending->check && !pending->check())
        return;
    // Hidden before the edit runs. The apply functions still read their values from the dialog
    // afterwards, so they must not depend on its being shown.
    dialog->hide();
    // The edit may show further dialogs; its own copy outlives a new arming meanwhile.
    const std::function<void(const ScalingEditTarget&)> apply = pending->apply;
    MotifTextInfoWidget& editor = pending->commands->_editor;
    editor.actOnTarget(pending->target, [&](const ScalingEditTarget& target) {
        apply(target);
        // Done here for every armed edit, so the apply functions need not mark the lists
        // themselves. The one that adds body scalings does so all the same, since it goes on to
        // work with the new rows.
        editor.markAllListsDirty();
    });
}

// Prefers the form of the scaling tree as the parent of dialogs and questions; as long as the tree
// has no form, the editor's own widget stands in.
Widget EditorConstraintCommands::_scalingParent() {
    return _editor.scalingList().tree().form() ? _editor.scalingList().tree().form()
                                               : _editor.widget();
}

void EditorConstraintCommands::_showScalingTermDialog(const char* title, int variable,
                                                      float factor) {
    // Creation and its settings happen once, while the title, variables and values below are set
    // at each call, because appending and editing terms of body scalings and of position
    // constraints share this dialog.
    if (!_scalingTermDialog.dialogWidget()) {
        // Modeless, as the editor's dialogs are unless they say otherwise: the lists stay usable.
        _scalingTermDialog.setModality(0);
        _scalingTermDialog.create(_editor.widget(), "scaleVarCombinationEditDialog");
    }
    _scalingTermDialog.setTitle(title);
    const KhScaleDefData& sd = _editor.model->scaleDef();
    KtDArray<KtStr> names, descriptions;
    for (int i = 0; i < sd.scalingVars.count(); ++i) {
        names.append(sd.scalingVars[i].name);
        descriptions.append(sd.scalingVars[i].description);
    }
    // The variables have to be in the dialog before one of them can be selected. They are read
    // anew at each call, since the scale definition may have gained or lost some since the last
    // showing.
    _scalingTermDialog.setVariables(names, descriptions);
    if (sd.scalingVars.count() > 0)
        _scalingTermDialog.select(variable);
    // Despite the name the number is the factor itself and is not multiplied by 100: the append
    // commands pass 1.0 for a factor of 1, and what percentage() returns is stored as the factor
    // unchanged.
    _scalingTermDialog.setPercentage(factor);
    _scalingTermDialog.show();
}

void EditorConstraintCommands::_createBodyChooser(const char* name, int modality) {
    // One list dialog serves both the adding of body scalings and that of vector constraints, so
    // only the first call creates it. Title, items and the pending edit belong to the command,
    // which sets them after this call.
    if (_bodyChooser.dialogWidget())
        return;
    _bodyChooser.list()->setSelectionPolicy(3);
    // The list is filled after it is made: it is sized for ten rows of names as wide as a name
    // field, not for the empty list it starts as (one row of a few pixels).
    _bodyChooser.list()->sampleWidth = 20;
    _bodyChooser.list()->visibleItemCount = 10;
    _bodyChooser.setButtons(2);
    _bodyChooser.setModality(modality);
    _bodyChooser.create(_scalingParent(), name);
}

// ---- Body scalings ----

void EditorConstraintCommands::add(MotifBodyParamGroupItem*) {
    if (!_editor.model)
        return;
    _createBodyChooser("addPDBodiesDialog", 0);
    _bodyChooser.setTitle("Add Bodies for Scaling");
    KwList* list = _bodyChooser.list();
    list->removeAllItems();
    // The list is handed over to the caller, hence the unique_ptr, which also covers a null
    // result: the dialog then comes up without entries.
    if (const std::unique_ptr<KtList<KagBody*>> bodies{_editor.model->probDefBodies()}) {
        for (KtDLListReadCursor c(*bodies); !c.atEnd(); c.next()) {
            KagBody* body = *static_cast<KagBody* const*>(c.data());
            const KtStr& name = _editor.model->probDefBodyName(body);
            // A body that has a scaling already is left out, so the dialog offers just those for
            // which a new one can be made.
            if (_editor.model->hasBodyScaling(name))
                continue;
            // The body's id, not its address, travels as the item's closure. The selection below
            // builds its closure from the id in the same way, through intptr_t, so that the two
            // compare equal.
            list->addItem(name, reinterpret_cast<void*>(intptr_t(body->id())));
        }
    }
    if (_editor.selectedBody())
        list->selectClosure(reinterpret_cast<void*>(intptr_t(_editor.selectedBody()->id())), true);
    // The default target has neither a record nor a pose, so nothing can go missing before OK.
    // There is no check either: with nothing selected the loops run zero times and no scaling is
    // added.
    _armScalingEdit(_bodyChooser, _bodyChooserEdit, ScalingEditTarget(),
                    [this](const ScalingEditTarget&) {
                        const KtDArray<KtStr> names = _bodyChooser.list()->selectedTexts();
                        for (int i = 0; i < names.count(); ++i)
                            _editor.model->addBodyScalings(names[i]);
                        // Needed before the rows of the new scalings are expanded and selected by
                        // name; the marking in _runScalingEdit comes only after this function has
                        // returned.
                        _editor.markAllListsDirty();
                        for (int i = 0; i < names.count(); ++i)
                            _editor.scalingList().expandBodyParams(names[i]);
                        _editor.scalingList().expandBodyParamsGroup();
                        // A single new scaling becomes the selected row. With several there is no
                        // one row to prefer, and the selection is left alone.
                        if (names.count() == 1)
                            _editor.scalingList().selectBodyParams(names[0], true);
                    });
    _bodyChooser.show();
}

void EditorConstraintCommands::remove(MotifBodyParamItem* row) {
    if (!_editor.model || !row)
        return;
    // A copy of the name, so that neither the question nor the removal after it has to go back to
    // the row.
    const KtStr name = row->scaling().bodyName;
    KtStr question;
    question.format("Remove scaling parameters for %s?", name.charsOrEmpty());
    if (KwAskYesNo(_scalingParent(), question.chars()) != KwAnswerYes)
        return;
    _editor.model->removeBodyScaling(name);
    _editor.markAllListsDirty();
}

void EditorConstraintCommands::matchSelectedBodyScalingAxes(MotifBodyParamItem* row) {
    if (!_editor.model || !row)
        return;
    // Besides the row this command needs a body selected in the editor, whose axes are taken over.
    // Without one it writes to the error stream and changes nothing; no box is shown.
    if (!_editor.selectedBody()) {
        std::cerr << "No body is selected\n";
        return;
    }
    _editor.model->matchBodyScalingAxes(row->scaling().bodyName, _editor.selectedBody());
    _editor.markAllListsDirty();
}

// A simple and a combination axis get their direction alike.
void EditorConstraintCommands::_setBodyScalingAxis(MotifBodyParamAxisItemBase* row) {
    ScalingEditTarget target;
    if (!_editor.model || !_axisTargetOf(row, target))
        return;
    if (!_pointDialog.dialogWidget()) {
        _pointDialog.setModality(0);
        _pointDialog.create(_scalingParent(), "pointEditDialog");
    }
    _pointDialog.setZeroRefused(true);
    _pointDialog.setTitle("Set Axis");
    // The row supplies just the direction shown at first. What OK writes goes to the axis found by
    // body name and axis number, so the row itself may be gone by then.
    _pointDialog.setPoint(row->direction());
    _armScalingEdit(_pointDialog, _pointEdit, target, [this](const ScalingEditTarget& t) {
        _editor.model->setBodyScalingAxisDirection(t.bodyName, t.axis, _pointDialog.point());
    });
    _pointDialog.show();
}

void EditorConstraintCommands::setAxis(MotifBodyParamAxisItem* row) { _setBodyScalingAxis(row); }
void EditorConstraintCommands::setAxis(MotifBodyParamAxisLinCombItem* row) {
    _setBodyScalingAxis(row);
}

void EditorConstraintCommands::setScalingVariable(MotifBodyParamAxisItem* row, int scaleVar) {
    ScalingEditTarget target;
    if (!_editor.model || !_axisTargetOf(row, target))
        return;
    // The upper bound is included because the codes of the variables start at 1, with 0 for none:
    // with four scaling variables 0 to 4 are accepted. Negative codes are refused because they
    // would mark the mapping as a combination.
    if (scaleVar < 0 || scaleVar > _editor.model->scaleVarCount())
        return;
    // Starts from the row's whole mapping so that only the variable changes and the rest is
    // written back as it was.
    Mapping m = row->mapping();
    m.code = scaleVar;
    _editor.model->setBodyScalingAxis(target.bodyName, target.axis, m);
    _editor.markAllListsDirty();
}

void EditorConstraintCommands::convertToLinearCombination(MotifBodyParamAxisItem* row) {
    // A code of 0 has no variable to make a term of, and a negative one is a combination already;
    // both leave the axis alone. A code of 3 becomes one term on variable 3 with factor 1, code
    // -2, which scales as before.
    ScalingEditTarget target;
    if (!_editor.model || !_axisTargetOf(row, target) || row->mapping().code <= 0)
        return;
    _editor.model->setBodyScalingAxis(target.bodyName, target.axis,
                                      linearFromSimple(row->mapping().code));
    _editor.markAllListsDirty();
}

void EditorConstraintCommands::appendTerm(MotifBodyParamAxisLinCombItem* row) {
    ScalingEditTarget target;
    if (!_editor.model || !_axisTargetOf(row, target))
        return;
    _showScalingTermDialog("Append Linear Combination Term", 1, 1.0f);
    _armScalingEdit(
        _scalingTermDialog, _scalingTermEdit, target,
        [this](const ScalingEditTarget& t) {
            // The axis is read from the model at OK and not from the row, so terms that were added
            // or changed while the modeless dialog was up are kept. With two terms present the new
            // one becomes the third, and the code goes to -4.
            Mapping m;
            _editor.model->bodyScalingAxis(t.bodyName, t.axis, m);
            std::vector<Term> terms = termsOf(m);
            Term term;
            term.sysVar = _scalingTermDialog.selectedVariable();
            term.factor = ScaleFloat(_scalingTermDialog.percentage());
            terms.push_back(term);
            setCombinationTerms(m, terms);
            _editor.model->setBodyScalingAxis(t.bodyName, t.axis, m);
        },
        [this] {
            // Guards against an OK without a chosen variable, as when the scale definition has
            // none to offer. A term with code 0 or less would name no variable.
            if (_scalingTermDialog.selectedVariable() >= 1)
                return true;
            KwReportError(_scalingTermDialog.dialogWidget(), "Select a scaling variable.");
            return false;
        });
}

void EditorConstraintCommands::convertToSimple(MotifBodyParamAxisLinCombItem* row) {
    ScalingEditTarget target;
    if (!_editor.model || !_axisTargetOf(row, target))
        return;
    if (KwAskYesNo(_scalingParent(), "Convert linear combination to simple mapping?") !=
        KwAnswerYes)
        return;
    // Unlike convertLinCombToSimple this asks for no terms: an empty combination, or one without a
    // positive factor that is not measured, becomes code 0, a simple mapping without a variable.
    _editor.model->setBodyScalingAxis(target.bodyName, target.axis,
                                      simpleFromLinear(row->mapping()));
    _editor.markAllListsDirty();
}

bool EditorConstraintCommands::_axisTargetOf(MotifBodyParamAxisItemBase* row,
                                             ScalingEditTarget& target) {
    // Null is an expected argument: callers pass the result of a dynamic_cast straight on, which
    // is null when the parent is no combination row.
    if (!row)
        return false;
    MotifBodyParamItem* scaling = _editor.scalingList().bodyParamOfAxis(row);
    if (!scaling)
        return false;
    target.kind = ScalingEditTarget::kBodyScaling;
    target.bodyName = scaling->scaling().bodyName;
    target.axis = row->axis();
    // A body scaling has three axes, 0 to 2. The target is filled even when this fails, so callers
    // must go by the result. Its term is not set here; editCoefficient adds that itself.
    return target.axis >= 0 && target.axis < 3;
}

// ---- Terms, constants and combinations of every context ----

bool EditorConstraintCommands::_positionTargetOf(KwHListItem* row, ScalingEditTarget& target) {
    // Resets the target first, so that nothing from an earlier use stays in it. The row may be the
    // constraint's own or one below it, since rowOrAncestor climbs the tree; this lets the rows
    // for weight, vectors, transforms and terms share the function.
    target = ScalingEditTarget();
    target.kind = ScalingEditTarget::kPosition;
    if (MotifPosePosConstItem* c = scalingcommands::rowOrAncestor<MotifPosePosConstItem>(row)) {
        target.pose = PoseKeyOfRow(c);
        target.position = c->constraint();
        // A pose row without a valid position is refused, because a negative position would direct
        // the edit to the definition-wide constraints.
        return target.pose.position >= 0;
    }
    if (MotifPosConstItem* c = scalingcommands::rowOrAncestor<MotifPosConstItem>(row)) {
        target.position = c->constraint();
        return true;
    }
    return false;
}

void EditorConstraintCommands::_replacePosition(const ScalingEditTarget& t,
                                                const PositionConst& repl) {
    KhScaleDefData& sd = _editor.model->scaleDef();
    // The captured constraint is the key and repl the new value. Callers make repl from a copy of
    // the key and change one part of it, so the other parts stay as stored. The choice between
    // definition and pose follows the sign of the position once more.
    if (t.pose.position < 0)
        sd.replacePositionConstraint(t.position, repl);
    else
        sd.replacePosePositionConstraint(t.position, repl, t.pose.position);
}

namespace {

// The mapping and term addressed by a term or constant row below a combination: the
// combination row's transform, and the term's position among its siblings.
bool termPlace(const KwHListItem* row, int* mapping, int* term) {
    // Just the direct parent is looked at, and a cast that fails covers both a null row and a row
    // that hangs elsewhere. The term's index is its place among the siblings, so the term rows
    // have to come first below the combination and in the order of the mapping's terms.
    const MotifScaleLinCombItem* combination =
        row ? dynamic_cast<const MotifScaleLinCombItem*>(row->parent()) : nullptr;
    if (!combination)
        return false;
    *mapping = mappingIndexOfType(combination->typeCode());
    *term = row->indexInParent();
    return *mapping >= 0;
}

} // namespace

void EditorConstraintCommands::editCoefficient(MotifScaleCoefItem* row) {
    if (!_editor.model || !row)
        return;
    // The same row class serves two owners. The address of the shared record tells them apart:
    // rows below a body scaling axis use bodyParamCoef, and others are treated as parts of a
    // position constraint. The two are stored differently and therefore take separate paths from
    // here on.
    if (row->shared() == &_editor.scalingList().records().bodyParamCoef) {
        MotifBodyParamAxisItemBase* axisRow =
            dynamic_cast<MotifBodyParamAxisLinCombItem*>(row->parent());
        ScalingEditTarget target;
        if (!_axisTargetOf(axisRow, target))
            return;
        // A measured factor does not come from typing, so it is refused before the dialog opens
        // and its stored value stays.
        if (row->factor().measuredId != 0) {
            KwReportError(_scalingParent(),
                          "Editing measured coefficient values is not implemented.");
            return;
        }
        // With the term in the target, OK does nothing when the axis has meanwhile become simple
        // or has fewer terms, and the index used below stays within the vector.
        target.term = row->indexInParent();
        _showScalingTermDialog("Edit Linear Combination Term", row->scaleVar(),
                               row->factor().value);
        _armScalingEdit(_scalingTermDialog, _scalingTermEdit, target,
                        [this](const ScalingEditTarget& t) {
                            Mapping m;
                            _editor.model->bodyScalingAxis(t.bodyName, t.axis, m);
                            std::vector<Term> terms = termsOf(m);
                            // Variable and value are changed in place, which keeps the term's
                            // position; the number of terms and hence the code stay the same after
                            // setCombinationTerms.
                            terms[size_t(t.term)].sysVar = _scalingTermDialog.selectedVariable();
                            terms[size_t(t.term)].factor.value = _scalingTermDialog.percentage();
                            setCombinationTerms(m, terms);
                            _editor.model->setBodyScalingAxis(t.bodyName, t.axis, m);
                        });
        return;
    }
    ScalingEditTarget target;
    if (!_positionTargetOf(row, target) || !termPlace(row, &target.axis, &target.term))
        return;
    _showScalingTermDialog("Edit Linear Combination Term", row->scaleVar(), row->factor().value);
    _armScalingEdit(_scalingTermDialog, _scalingTermEdit, target,
                    [this](const ScalingEditTarget& t) {
                        // Working from the captured copy loses no later change, in contrast to the
                        // body scaling above, which is read anew: the target counts as present
                        // only while a stored constraint equals this copy in full.
                        PositionConst c = t.position;
                        Mapping& m = c.mappings[t.axis];
                        std::vector<Term> terms = termsOf(m);
                        Term& term = terms[size_t(t.term)];
                        term.sysVar = _scalingTermDialog.selectedVariable();
                        term.factor.value = _scalingTermDialog.percentage();
                        // The offset goes to 0 along with the new value, as editConstant does for
                        // the constant of a position constraint.
                        term.factor.offset = 0.0f;
                        setCombinationTerms(m, terms);
                        _replacePosition(t, c);
                    });
}

void EditorConstraintCommands::removeCoefficient(MotifScaleCoefItem* row) {
    if (!_editor.model || !row)
        return;
    if (row->shared() == &_editor.scalingList().records().bodyParamCoef) {
        ScalingEditTarget target;
        if (!_axisTargetOf(dynamic_cast<MotifBodyParamAxisLinCombItem*>(row->parent()),
                        target))
            return;
        if (KwAskYesNo(_scalingParent(), "Remove linear combination coefficient?") != KwAnswerYes)
            return;
        const int position = row->indexInParent();
        Mapping m;
        _editor.model->bodyScalingAxis(target.bodyName, target.axis, m);
        std::vector<Term> terms = termsOf(m);
        // The question was up in between, so the axis is read anew and tested again: it must still
        // be a combination and must still have a term at that place. Otherwise the erase below
        // would reach past the end.
        if (m.code >= 0 || position >= int(terms.size()))
            return;
        terms.erase(terms.begin() + position);
        // Of three terms two remain, and the code goes from -4 to -3. Taking out the last term
        // leaves an empty combination with code -1; the axis does not turn into a simple mapping
        // by itself.
        setCombinationTerms(m, terms);
        _editor.model->setBodyScalingAxis(target.bodyName, target.axis, m);
        _editor.markAllListsDirty();
        return;
    }
    ScalingEditTarget target;
    // Here no question is asked and no dialog is armed, so the presence test is called directly.
    // It also ensures that the term's index fits the mapping before the erase below.
    if (!_positionTargetOf(row, target) || !termPlace(row, &target.axis, &target.term) ||
        !_scalingTargetThere(*_editor.model, target)) {
        // A row whose constraint is gone shows an outdated state; marking the lists brings them up
        // to date even though nothing was removed.
        _editor.markAllListsDirty();
        return;
    }
    PositionConst c = target.position;
    std::vector<Term> terms = termsOf(c.mappings[target.axis]);
    terms.erase(terms.begin() + target.term);
    setCombinationTerms(c.mappings[target.axis], terms);
    _replacePosition(target, c);
    _editor.markAllListsDirty();
}

void EditorConstraintCommands::editConstant(MotifScaleConstItem* row) {
    if (!_editor.model || !row)
        return;
    // Tested ahead of the split into the two contexts, so measured constants are refused in body
    // scalings and position constraints alike.
    if (row->constant().measuredId != 0) {
        KwReportError(_scalingParent(), "Editing measured constants is not implemented.");
        return;
    }
    ScalingEditTarget target;
    if (row->shared() == &_editor.scalingList().records().bodyParamConst) {
        if (!_axisTargetOf(dynamic_cast<MotifBodyParamAxisLinCombItem*>(row->parent()),
                        target))
            return;
        scalingcommands::showNumberDialog(_editor.numberDialog(), _editor.widget(), "Edit Constant",
                                          row->constant().value,
                                          scalingcommands::NumberKind::Constant, nullptr, nullptr);
        // The number dialog is the editor's own and is shared with other commands, among them the
        // weight edit. Arming comes after showNumberDialog, so that the callback and user data set
        // here are the ones in force at OK.
        _armScalingEdit(_editor.numberDialog(), _numberEdit, target,
                        [this](const ScalingEditTarget& t) {
                            float value = 0.0f;
                            // An entry that yields no number ends the edit without a change to the
                            // model, so value is not used unless it was filled.
                            if (!_editor.numberDialog().getValue(&value, true))
                                return;
                            Mapping m;
                            _editor.model->bodyScalingAxis(t.bodyName, t.axis, m);
                            m.constant.value = value;
                            _editor.model->setBodyScalingAxis(t.bodyName, t.axis, m);
                        });
        return;
    }
    // The constant's place among its siblings is no term index and is kept out of the target.
    // Behind two terms the row has index 2; stored as the term it would fail the presence test,
    // since 2 is not below 2, and OK would do nothing.
    int unusedTerm = -1;
    if (!_positionTargetOf(row, target) || !termPlace(row, &target.axis, &unusedTerm))
        return;
    scalingcommands::showNumberDialog(_editor.numberDialog(), _editor.widget(), "Edit Constant",
                                          row->constant().value,
                                          scalingcommands::NumberKind::Constant, nullptr, nullptr);
    _armScalingEdit(_editor.numberDialog(), _numberEdit, target,
                    [this](const ScalingEditTarget& t) {
                        float value = 0.0f;
                        if (!_editor.numberDialog().getValue(&value, true))
                            return;
                        PositionConst c = t.position;
                        c.mappings[t.axis].constant.value = value;
                        c.mappings[t.axis].constant.offset = 0.0f;
                        _replacePosition(t, c);
                    });
}

void EditorConstraintCommands::appendLinCombTerm(MotifScaleLinCombItem* row) {
    ScalingEditTarget target;
    if (!_editor.model || !_positionTargetOf(row, target))
        return;
    // The row is the combination's own and not one below it, so its type code gives the mapping
    // directly and termPlace is not needed. The term stays unset, because a new one has no place
    // yet.
    target.axis = mappingIndexOfType(row->typeCode());
    if (target.axis < 0)
        return;
    _showScalingTermDialog("Append Linear Combination Term", 1, 1.0f);
    _armScalingEdit(
        _scalingTermDialog, _scalingTermEdit, target,
        [this](const ScalingEditTarget& t) {
            PositionConst c = t.position;
            std::vector<Term> terms = termsOf(c.mappings[t.axis]);
            Term term;
            term.sysVar = _scalingTermDialog.selectedVariable();
            term.factor = ScaleFloat(_scalingTermDialog.percentage());
            terms.push_back(term);
            // Setting the terms also moves the code on: a combination of one term goes from -2 to
            // -3. _replacePosition then stores the changed copy in place of the constraint it was
            // made from.
            setCombinationTerms(c.mappings[t.axis], terms);
            _replacePosition(t, c);
        },
        [this] {
            if (_scalingTermDialog.selectedVariable() >= 1)
                return true;
            KwReportError(_scalingTermDialog.dialogWidget(), "Select a scaling variable.");
            return false;
        });
}

void EditorConstraintCommands::convertLinCombToSimple(MotifScaleLinCombItem* row) {
    ScalingEditTarget target;
    if (!_editor.model || !_positionTargetOf(row, target))
        return;
    target.axis = mappingIndexOfType(row->typeCode());
    if (target.axis < 0)
        return;
    // Without terms there is no variable to keep, so the command explains itself before it asks
    // for confirmation.
    if (row->mapping().terms.count() == 0) {
        KwReportError(_scalingParent(), "There must be at least one linear combination term in "
                                        "order to convert this to a simple mapping.");
        return;
    }
    if (KwAskYesNo(_scalingParent(), kConvertQuestion) != KwAnswerYes)
        return;
    PositionConst c = target.position;
    // With factor 0.2 on variable 3 and 0.8 on variable 5 the mapping becomes code 5. Both factors
    // and the constant are dropped, which is why the user was asked first.
    c.mappings[target.axis] = simpleFromLinear(c.mappings[target.axis]);
    _replacePosition(target, c);
    _editor.markAllListsDirty();
}

// The combination is not taken out of the constraint: its mapping is reset, as for a simple
// transform.
void EditorConstraintCommands::removeLinComb(MotifScaleLinCombItem* row) {
    if (row)
        _clearPositionTransform(row, row->typeCode());
}

// ---- Vector constraints ----

bool EditorConstraintCommands::_vectorTargetOf(KwHListItem* row, const GlobalConst& copy,
                                               bool inPose, ScalingEditTarget& target) {
    target = ScalingEditTarget();
    target.kind = ScalingEditTarget::kVector;
    // The row's copy of the constraint is the key by which the stored one is found again, so it is
    // kept unchanged until the edit or removal is done.
    target.vector = copy;
    if (!inPose)
        return true;
    target.pose = PoseKeyOfRow(row);
    // As for position constraints, a pose row must yield a position of 0 or more, or the change
    // would go to the definition-wide list.
    return target.pose.position >= 0;
}

void EditorConstraintCommands::_addVectorConstraints(KwHListItem* groupRow, const char* title) {
    if (!_editor.model)
        return;
    ScalingEditTarget target;
    // The row's class decides where the new constraints go. Any other row, and a null one as well,
    // leaves the pose unset and so means the definition-wide list.
    if (dynamic_cast<MotifPoseGlobalConstGroupItem*>(groupRow)) {
        target.pose = PoseKeyOfRow(groupRow);
        if (target.pose.position < 0)
            return;
    }
    _createBodyChooser("pdBodiesDialog", 1);
    _bodyChooser.setTitle(title);
    KwList* list = _bodyChooser.list();
    list->removeAllItems();
    if (const std::unique_ptr<KtList<KagBody*>> bodies{_editor.model->probDefBodies()}) {
        for (KtDLListReadCursor c(*bodies); !c.atEnd(); c.next()) {
            KagBody* body = *static_cast<KagBody* const*>(c.data());
            // Bodies that have a vector constraint already are offered too, unlike in the dialog
            // for body scalings, since a body may have several.
            list->addItem(_editor.model->probDefBodyName(body),
                          reinterpret_cast<void*>(intptr_t(body->id())));
        }
    }
    _armScalingEdit(
        _bodyChooser, _bodyChooserEdit, target,
        [this](const ScalingEditTarget& t) {
            const KtDArray<KtStr> names = _bodyChooser.list()->selectedTexts();
            KhScaleDefData& sd = _editor.model->scaleDef();
            for (int i = 0; i < names.count(); ++i) {
                // A new constraint maps the y direction of the body onto the global y direction.
                // Both vectors have length 1, so the edit dialog shows it with weight 1 * 1 = 1.
                // One constraint is added for each selected name.
                GlobalConst c;
                c.bodyName = names[i];
                c.local = KtPoint(0.0f, 1.0f, 0.0f);
                c.global = KtPoint(0.0f, 1.0f, 0.0f);
                if (t.pose.position < 0)
                    sd.globalConstraints.append(c);
                else
                    sd.addPoseGlobalConstraint(c, t.pose.position);
            }
        },
        [this] {
            // Refuses an OK without a selection, which would otherwise close the dialog and add
            // nothing without a word.
            if (_bodyChooser.list()->hasSelection())
                return true;
            KwReportError(_bodyChooser.dialogWidget(), "Select a body.");
            return false;
        });
    _bodyChooser.show();
}

void EditorConstraintCommands::_editVectorConstraint(KwHListItem* row, const GlobalConst& copy,
                                                bool inPose, const char* title) {
    ScalingEditTarget target;
    if (!_editor.model || !_vectorTargetOf(row, copy, inPose, target))
        return;
    if (!_vectorConstraintDialog.dialogWidget()) {
        _vectorConstraintDialog.setButtons(2);
        // Unlike the editor's other dialogs, it holds the application's input while it is up.
        _vectorConstraintDialog.setModality(1);
        _vectorConstraintDialog.setResizable(false);
        _vectorConstraintDialog.create(_scalingParent(), "editGlobalConstDialog");
    }
    _vectorConstraintDialog.setTitle(title);
    // A vector constraint has no weight field: the weight is the product of the two lengths. Local
    // (0, 2, 0) and global (0, 0, 3) are shown as (0, 1, 0) and (0, 0, 1) with weight 6.
    const float lenLocal = lengthOf(copy.local), lenGlobal = lengthOf(copy.global);
    _vectorConstraintDialog.setLocal(unitOrAsIs(copy.local, lenLocal));
    _vectorConstraintDialog.setGlobal(unitOrAsIs(copy.global, lenGlobal));
    _vectorConstraintDialog.setWeight(lenLocal * lenGlobal);
    _armScalingEdit(_vectorConstraintDialog, _vectorConstraintEdit, target,
                    [this](const ScalingEditTarget& t) {
                        const KtPoint local = _vectorConstraintDialog.local();
                        const KtPoint global = _vectorConstraintDialog.global();
                        // Splits the weight evenly: each vector gets its square root as length, so
                        // that the product of the lengths gives the weight back. For weight 6 both
                        // become about 2.449 long, even if they were 2 and 3 before; the
                        // directions and the weight stay.
                        const float root = std::sqrt(_vectorConstraintDialog.weight());
                        GlobalConst repl;
                        repl.bodyName = t.vector.bodyName;
                        // Dividing by the typed vector's own length means that the user need not
                        // enter unit vectors. It presumes a length other than 0, for which the
                        // dialog's refusal of zero vectors is needed.
                        repl.local = scaled(local, root / lengthOf(local));
                        repl.global = scaled(global, root / lengthOf(global));
                        KhScaleDefData& sd = _editor.model->scaleDef();
                        if (t.pose.position < 0)
                            sd.replaceGlobalConstraint(t.vector, repl);
                        else
                            sd.replacePoseGlobalConstraint(t.vector, repl, t.pose.position);
                    });
    _vectorConstraintDialog.show();
}

void EditorConstraintCommands::_removeVectorConstraint(KwHListItem* row, const GlobalConst& copy,
                                                  bool inPose) {
    ScalingEditTarget target;
    if (!_editor.model || !_vectorTargetOf(row, copy, inPose, target))
        return;
    KtStr question;
    question.format("Remove vector constraint from %s?", copy.bodyName.charsOrEmpty());
    if (KwAskYesNo(_scalingParent(), question.chars()) != KwAnswerYes)
        return;
    // Tested again after the question, since the constraint or its pose may have gone while the
    // box was up. The lists are marked in either case, which also clears away a row that was out
    // of date.
    if (_scalingTargetThere(*_editor.model, target)) {
        KhScaleDefData& sd = _editor.model->scaleDef();
        if (target.pose.position < 0)
            sd.removeGlobalConstraint(copy);
        else
            sd.removePoseGlobalConstraint(copy, target.pose.position);
    }
    _editor.markAllListsDirty();
}

void EditorConstraintCommands::add(MotifGlobalConstGroupItem* row) {
    _addVectorConstraints(row, "Add Vector Constraint");
}
void EditorConstraintCommands::edit(MotifGlobalConstItem* row) {
    if (row)
        _editVectorConstraint(row, row->constraint(), false, "Edit Vector Constraint");
}
void EditorConstraintCommands::remove(MotifGlobalConstItem* row) {
    if (row)
        _removeVectorConstraint(row, row->constraint(), false);
}
void EditorConstraintCommands::add(MotifPoseGlobalConstGroupItem* row) {
    // Without this test a null row would fail the cast in _addVectorConstraints and the constraint
    // would be added to the whole definition instead of to a pose.
    if (row)
        _addVectorConstraints(row, "Add Pose Vector Constraint");
}
void EditorConstraintCommands::edit(MotifPoseGlobalConstItem* row) {
    if (row)
        _editVectorConstraint(row, row->constraint(), true, "Edit Pose Vector Constraint");
}
void EditorConstraintCommands::remove(MotifPoseGlobalConstItem* row) {
    if (row)
        _removeVectorConstraint(row, row->constraint(), true);
}

// ---- Position constraints ----

void EditorConstraintCommands::_addPositionConstraint(KwHListItem* groupRow) {
    if (!_editor.model)
        return;
    ScalingEditTarget target;
    // As with vector constraints, a row of another class leaves the pose unset, and the new
    // constraint becomes definition-wide.
    if (dynamic_cast<MotifPosePosConstGroupItem*>(groupRow)) {
        target.pose = PoseKeyOfRow(groupRow);
        if (target.pose.position < 0)
            return;
    }
    // The column titles, buttons and modality are settled once, before the widget is made. The
    // lists of bodies are filled at each call below, because the problem definition changes
    // between calls.
    if (!_bodyPairDialog.dialogWidget()) {
        _bodyPairDialog.leftList().title.titleText = "Body";
        _bodyPairDialog.rightList().title.titleText = "Constrained To";
        _bodyPairDialog.setShowGlobal(true);
        _bodyPairDialog.setButtons(2);
        // Holds the application's input while it is up; its two lists grow with the window.
        _bodyPairDialog.setModality(1);
        _bodyPairDialog.setResizable(true);
        _bodyPairDialog.create(_editor.tabBox().pageWidget(
                                   MotifTextInfoWidget::kTabLabels[MotifTextInfoWidget::kScaling]),
                               "addGlobalConstScalingDialog");
    }
    _bodyPairDialog.setTitle("Add Position Constraint");
    KtList<KagBody*> left, right;
    if (const std::unique_ptr<KtList<KagBody*>> bodies{_editor.model->probDefBodies()}) {
        for (KtDLListReadCursor c(*bodies); !c.atEnd(); c.next()) {
            left.append(*static_cast<KagBody* const*>(c.data()));
            right.append(*static_cast<KagBody* const*>(c.data()));
        }
    }
    // The scene's root joins only the right list: a body can be constrained to it, but it is not
    // offered as the constrained body.
    if (KagBody* root = _editor.model->rootBody())
        right.append(root);
    _bodyPairDialog.setBodies(left, right);
    _armScalingEdit(
        _bodyPairDialog, _bodyPairEdit, target,
        [this](const ScalingEditTarget& t) {
            KagBody* body = _bodyPairDialog.leftBody();
            KagBody* parent = _bodyPairDialog.rightBody();
            PositionConst c;
            // Holds each transform number from 1 to 6 once, with the last three reversed. The
            // order is separate from the place of the mappings, which follows the number:
            // transform 6 comes fourth in this order, but its mapping is at index 5.
            const int order[6] = {1, 2, 3, 6, 5, 4};
            KtDArray<int> codes;
            for (int number : order)
                codes.append(number);
            c.transformOrder = codes;
            c.bodyName = body->name();
            // The body with id 0 is stored under the fixed name GLOBAL instead of its own; other
            // parents go in by name.
            c.parentName = parent->id() == 0 ? KtStr("GLOBAL") : parent->name();
            KhScaleDefData& sd = _editor.model->scaleDef();
            if (t.pose.position < 0)
                sd.positionConstraints.append(c);
            else
                sd.addPosePositionConstraint(c, t.pose.position);
        },
        [this] {
            // The apply function uses both bodies without a null test and relies on these
            // refusals. The order of the tests matters too: with nothing selected on either side
            // the two pointers would be equal, and the message about a body constrained to itself
            // would mislead.
            const char* refusal = nullptr;
            if (!_bodyPairDialog.leftBody())
                refusal = "Select a body.";
            else if (!_bodyPairDialog.rightBody())
                refusal = "Select a Constrained To body.";
            else if (_bodyPairDialog.leftBody() == _bodyPairDialog.rightBody())
                refusal = "A body cannot be constrained to itself.";
            if (refusal)
                KwReportError(_bodyPairDialog.dialogWidget(), refusal);
            return refusal == nullptr;
        });
    _bodyPairDialog.show();
}

void EditorConstraintCommands::_removePositionConstraint(KwHListItem* row) {
    ScalingEditTarget target;
    if (!_editor.model || !_positionTargetOf(row, target))
        return;
    KtStr question;
    question.format("Remove position constraint for %s?", target.position.bodyName.charsOrEmpty());
    if (KwAskYesNo(_scalingParent(), question.chars()) != KwAnswerYes)
        return;
    // The question may have been up for a while, so presence is checked just before the removal,
    // and the lists are refreshed whatever the outcome.
    if (_scalingTargetThere(*_editor.model, target)) {
        KhScaleDefData& sd = _editor.model->scaleDef();
        if (target.pose.position < 0)
            sd.removePositionConstraint(target.position);
        else
            sd.removePosePositionConstraint(target.position, target.pose.position);
    }
    _editor.markAllListsDirty();
}

void EditorConstraintCommands::_editPositionVector(KwHListItem* row, PositionVector which) {
    ScalingEditTarget target;
    if (!_editor.model || !_positionTargetOf(row, target))
        return;
    static const char* const names[3] = {"posConstLocalDialog", "posConstBaseTDialog",
                                         "posConstBaseRDialog"};
    static const char* const titles[3] = {"Edit Local", "Edit Base Transform",
                                          "Edit Base Rotation"};
    // These arrays and the two above are indexed by the same enumerator and have to keep one
    // order: local position, base translation, base rotation. Each vector has a dialog and a
    // pending record of its own, so arming one does not disturb the target of another.
    VectorDialog* dialogs[3] = {&_localDialog, &_baseTranslationDialog, &_baseRotationDialog};
    PendingScalingEdit* edits[3] = {&_localEdit, &_baseTranslationEdit, &_baseRotationEdit};
    VectorDialog& dialog = *dialogs[which];
    if (!dialog.dialogWidget()) {
        dialog.setTitle(titles[which]);
        dialog.setButtons(2);
        // Holds the application's input while it is up, in a window of fixed size.
        dialog.setModality(1);
        dialog.setResizable(false);
        dialog.setPadWidth(10);
        dialog.create(_scalingParent(), names[which]);
        dialog.setTitle(titles[which]);
    }
    const PositionConst& c = target.position;
    if (which == kLocalPosition) {
        dialog.setVector(c.localPosition);
    } else if (which == kBaseTranslation) {
        dialog.setVector(c.baseTranslation);
    } else {
        float angles[3] = {0.0f, 0.0f, 0.0f};
        const int order[3] = {3, 2, 1};
        // The stored rotation is a matrix, while the dialog shows three angles in degrees. The
        // axis order 3, 2, 1 has to be the same here and in the conversion back at OK, or an
        // unchanged entry would store a different rotation.
        KtMatrix3ToEuler(angles, order, c.baseRotation);
        const float degrees = 57.295776f;
        dialog.setVector(KtPoint(angles[0] * degrees, angles[1] * degrees, angles[2] * degrees));
    }
    _armScalingEdit(dialog, *edits[which], target,
                    [this, which, &dialog](const ScalingEditTarget& t) {
                        PositionConst repl = t.position;
                        // The captured reference is to a member dialog, not to something local to
                        // this function, so it is still valid when OK arrives after the function
                        // has returned.
                        const KtPoint v = dialog.vector();
                        if (which == kLocalPosition) {
                            repl.localPosition = v;
                        } else if (which == kBaseTranslation) {
                            repl.baseTranslation = v;
                        } else {
                            // Undoes the factor used for showing: 0.5 radians appear as about
                            // 28.648 degrees and come back as 0.5. Since only the matrix is
                            // stored, an angle may later be shown by another triple that describes
                            // the same rotation.
                            const float radians = 0.017453292f;
                            const float angles[3] = {v.x * radians, v.y * radians, v.z * radians};
                            const int order[3] = {3, 2, 1};
                            KtEulerToMatrix3(repl.baseRotation, angles, order);
                        }
                        _replacePosition(t, repl);
                    });
    dialog.show();
}

void EditorConstraintCommands::_editPositionWeight(KwHListItem* row) {
    ScalingEditTarget target;
    if (!_editor.model || !_positionTargetOf(row, target))
        return;
    scalingcommands::showNumberDialog(_editor.numberDialog(), _editor.widget(), "Edit Weight",
                                      target.position.weight, scalingcommands::NumberKind::Weight,
                                      nullptr, nullptr);
    // Uses the same dialog and pending record as the edit of a constant. Arming replaces whatever
    // constant edit was pending there, so OK acts on the weight, whose title and value the dialog
    // now shows.
    _armScalingEdit(_editor.numberDialog(), _numberEdit, target,
                    [this](const ScalingEditTarget& t) {
                        float value = 0.0f;
                        if (!_editor.numberDialog().getValue(&value, true))
                            return;
                        PositionConst repl = t.position;
                        repl.weight = value;
                        _replacePosition(t, repl);
                    });
}

void EditorConstraintCommands::_editPositionMapping(KwHListItem* row) {
    ScalingEditTarget target;
    if (!_editor.model || !_positionTargetOf(row, target))
        return;
    KagModel* scene = _editor.model->sceneModel();
    // The mapping dialog works on a body of the scene model, so the constraint's body is looked up
    // by name first. Without a scene, or without a body of that name, no dialog opens.
    KagBody* body = scene ? scene->findBody(target.position.bodyName.charsOrEmpty()) : nullptr;
    if (!body)
        return;
    if (!_posConstMapDialog.dialogWidget()) {
        _posConstMapDialog.scalingMode = true;
        _posConstMapDialog.setModality(0);
        _posConstMapDialog.create(_scalingParent(), "posConstMapEditDialog");
    }
    KtStr title;
    title.format("%s Position Constraint Mapping", body->name().charsOrEmpty());
    _posConstMapDialog.setTitle(title.chars());
    _posConstMapDialog.setModel(_editor.model);
    // The dialog edits a body map, which a constraint does not have. One is built from the
    // transform order and the mappings, and OK turns the edited map back into these two.
    KaUnlockedBodyMap map;
    BodyMapFromVarMappings(map, body->id(), target.position.transformOrder,
                           target.position.mappings);
    _posConstMapDialog.setBodyMap(map);
    _posConstMapDialog.referenceName = target.position.parentName;
    _armScalingEdit(_posConstMapDialog, _posConstMapEdit, target,
                    [this](const ScalingEditTarget& t) {
                        KtArray<int> order;
                        KtArray<Mapping> mappings;
                        BodyMapToVarMappings(order, mappings, _posConstMapDialog.bodyMap());
                        PositionConst repl = t.position;
                        // Order and mappings come out of the same conversion and are replaced
                        // together, so that they still describe the same map; the other parts of
                        // the constraint stay as captured.
                        repl.transformOrder = order;
                        repl.mappings = mappings;
                        _replacePosition(t, repl);
                    });
    _posConstMapDialog.show();
}

void EditorConstraintCommands::_editPositionTransform(KwHListItem* row, int typeCode) {
    ScalingEditTarget target;
    if (!_editor.model || !_positionTargetOf(row, target))
        return;
    target.axis = mappingIndexOfType(typeCode);
    // The index is used at once below to preselect the current variable, before a presence test
    // runs, so both ends of the range are checked here.
    if (target.axis < 0 || target.axis >= target.position.mappings.count())
        return;
    if (!_scaleVarChooser.dialogWidget()) {
        _scaleVarChooser.setModality(0);
        _scaleVarChooser.setResizable(true);
        _scaleVarChooser.setTitle("Edit Scaling Variable");
        _scaleVarChooser.create(_scalingParent(), "editScaleVarDialog");
        _scaleVarChooser.setTitle("Edit Scaling Variable");
    }
    _scaleVarChooser.setScaleVars(_editor.model->scaleDef().scalingVars);
    _scaleVarChooser.select(target.position.mappings[target.axis].code);
    _armScalingEdit(_scaleVarChooser, _scaleVarChooserEdit, target,
                    [this](const ScalingEditTarget& t) {
                        PositionConst repl = t.position;
                        // Just the code changes, on a copy of the captured constraint. The index
                        // is good at OK, because the presence test has compared it with the number
                        // of mappings in this same copy.
                        repl.mappings[t.axis].code = _scaleVarChooser.selectedId();
                        _replacePosition(t, repl);
                    });
    _scaleVarChooser.show();
}

void EditorConstraintCommands::_convertPositionTransform(KwHListItem* row, int typeCode) {
    ScalingEditTarget target;
    if (!_editor.model || !_positionTargetOf(row, target))
        return;
    target.axis = mappingIndexOfType(typeCode);
    // Both tests are needed: _scalingTargetThere rejects an axis beyond the last mapping, but lets
    // -1 pass when no term is set, and that would index in front of the array.
    if (target.axis >= 0 && _scalingTargetThere(*_editor.model, target)) {
        PositionConst repl = target.position;
        repl.mappings[target.axis] = linearFromSimple(repl.mappings[target.axis].code);
        _replacePosition(target, repl);
    }
    _editor.markAllListsDirty();
}

// The transform stays in the order, driven by nothing.
void EditorConstraintCommands::_clearPositionTransform(KwHListItem* row, int typeCode) {
    ScalingEditTarget target;
    if (!_editor.model || !_positionTargetOf(row, target))
        return;
    target.axis = mappingIndexOfType(typeCode);
    // The same pair of tests as in _convertPositionTransform, for the same reason. No question is
    // asked on this path, which both simple transforms and whole combinations take.
    if (target.axis >= 0 && _scalingTargetThere(*_editor.model, target)) {
        PositionConst repl = target.position;
        repl.mappings[target.axis] = Mapping();
        _replacePosition(target, repl);
    }
    _editor.markAllListsDirty();
}

void EditorConstraintCommands::add(MotifPosConstGroupItem* row) { _addPositionConstraint(row); }
void EditorConstraintCommands::remove(MotifPosConstItem* row) { _removePositionConstraint(row); }
void EditorConstraintCommands::edit(MotifPosConstLocalItem* row) {
    _editPositionVector(row, kLocalPosition);
}
void EditorConstraintCommands::edit(MotifPosConstWeightItem* row) { _editPositionWeight(row); }
void EditorConstraintCommands::edit(MotifPosConstBaseTItem* row) {
    _editPositionVector(row, kBaseTranslation);
}
void EditorConstraintCommands::edit(MotifPosConstBaseRItem* row) {
    _editPositionVector(row, kBaseRotation);
}
void EditorConstraintCommands::edit(MotifPosConstMapGroupItem* row) { _editPositionMapping(row); }
void EditorConstraintCommands::edit(MotifPosConstTFItem* row) {
    // The type code is read from the row before the helper is called, so null has to be caught
    // here; the wrappers that pass nothing but the row leave it to the helper.
    if (row)
        _editPositionTransform(row, row->typeCode());
}
void EditorConstraintCommands::convertToLinearCombination(MotifPosConstTFItem* row) {
    if (row)
        _convertPositionTransform(row, row->typeCode());
}
void EditorConstraintCommands::remove(MotifPosConstTFItem* row) {
    if (row)
        _clearPositionTransform(row, row->typeCode());
}

void EditorConstraintCommands::add(MotifPosePosConstGroupItem* row) { _addPositionConstraint(row); }
// Pose rows use the same helpers as definition-wide ones without a flag, unlike the vector
// constraints: _positionTargetOf tells from the row's class whether a pose is meant, and takes the
// pose's key from the row.
void EditorConstraintCommands::remove(MotifPosePosConstItem* row) {
    _removePositionConstraint(row);
}
void EditorConstraintCommands::edit(MotifPosePosConstLocalItem* row) {
    _editPositionVector(row, kLocalPosition);
}
void EditorConstraintCommands::edit(MotifPosePosConstWeightItem* row) { _editPositionWeight(row); }
void EditorConstraintCommands::edit(MotifPosePosConstBaseTItem* row) {
    _editPositionVector(row, kBaseTranslation);
}
void EditorConstraintCommands::edit(MotifPosePosConstBaseRItem* row) {
    _editPositionVector(row, kBaseRotation);
}
void EditorConstraintCommands::edit(MotifPosePosConstMapGroupItem* row) {
    _editPositionMapping(row);
}
void EditorConstraintCommands::edit(MotifPosePosConstTFItem* row) {
    if (row)
        _editPositionTransform(row, row->typeCode());
}
void EditorConstraintCommands::convertToLinearCombination(MotifPosePosConstTFItem* row) {
    if (row)
        _convertPositionTransform(row, row->typeCode());
}
// Removing a transform of a pose's constraint resets its mapping and leaves the constraint itself
// in the pose.
void EditorConstraintCommands::remove(MotifPosePosConstTFItem* row) {
    if (row)
        _clearPositionTransform(row, row->typeCode());
}
