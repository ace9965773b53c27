// The commands of the body rows.
#include "dialogs/EditorBodyCommands.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "dialogs/MotifTextInfoWidget.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "model/KaBodyMap.h"
#include "model/KaTransform.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "scene/KagBody.h"
#include "toolkit/KtList.h"
#include "widgets/KwMessageBox.h"

namespace {

// A problem-definition body name holds at most this many characters.
const int kMaxProbDefNameLength = 20;

// The markers bound to the body, then those of its problem-definition children, depth first.
void collectMarkers(const ProbSpecModel& model, const KagBody* body,
                    KtDArray<TempMarker*>& markers) {
    if (model.hasMarkersOnBody(body)) {
        std::unique_ptr<KtList<TempMarker*>> on(model.markersOnBody(body));
        for (KtDLListReadCursor cursor(*on); !cursor.atEnd(); cursor.next())
            markers.append(*static_cast<TempMarker* const*>(cursor.data()));
    }
    for (int i = 0; i < body->numChildren(); ++i)
        if (model.isBodyInProbDef(body->child(i)))
            collectMarkers(model, body->child(i), markers);
}

// Translations and rotations of the map that something drives, each axis counted once.
int drivenAxisCount(const KaUnlockedBodyMap* map) {
    if (!map)
        return 0;
    return int(map->hasTranslationX()) + int(map->hasTranslationY()) +
           int(map->hasTranslationZ()) + int(map->hasRotationX()) + int(map->hasRotationY()) +
           int(map->hasRotationZ());
}

int degreesOfFreedom(const ProbSpecModel& model, const KagBody* body) {
    int count = drivenAxisCount(model.unlockedBodyMap(body));
    for (int i = 0; i < body->numChildren(); ++i)
        if (model.isBodyInProbDef(body->child(i)))
            count += degreesOfFreedom(model, body->child(i));
    return count;
}

// Every driven axis of the body and of its problem-definition descendants (children first)
// becomes undriven. Each driven transform is replaced, so that an axis that two transforms
// drive (a repeated axis) is left undriven as well.
void detachDrivenAxes(ProbSpecModel& model, const KagBody* body) {
    for (int i = 0; i < body->numChildren(); ++i)
        if (model.isBodyInProbDef(body->child(i)))
            detachDrivenAxes(model, body->child(i));
    KaUnlockedBodyMap* map = model.unlockedBodyMap(body);
    if (!map || (!map->hasTranslation() && !map->hasRotation()))
        return;
    for (int position = 0; position < map->count(); ++position) {
        KaUnlockedTransform* t = (*map)[position];
        if (!t || !t->isDriven())
            continue;
        std::unique_ptr<KaUnlockedTransform> undriven(
            KaUnlockedTransform::createSimple(t->dofCode(), 0));
        if (!undriven)
            continue;
        // The map holds the new transform; the driven one it held goes here.
        const std::unique_ptr<KaUnlockedTransform> replaced(t);
        (*map)[position] = undriven.release();
    }
}

// What deleting m markers, d degrees of freedom and b bodies asks; empty when nothing but a
// bare body goes.
KtStr deletionQuestion(int m, int d, int b) {
    KtStr message("");
    if (m > 0) {
        if (d < 1)
            message.format("%d markers will be deleted.", m);
        else
            message.format("%d markers and %d degrees of freedom will be deleted.", m, d);
    } else if (d > 0) {
        message.format("%d degrees of freedom will be deleted.", d);
    }
    if (b > 1) {
        const bool alone = message.length() == 0;
        message = KtStr().format("%i bodies will be deleted from the problem definition%s%s", b,
                                 alone ? "." : ", also ", alone ? "" : message.chars());
    }
    return message;
}

// The new name of a problem-definition body under Rename Descendants.
KtStr renamedDescendant(const KtStr& name, const KtStr& search, const KtStr& replacement) {
    KtStr renamed(name);
    renamed.replaceAll(search.charsOrEmpty(), replacement.charsOrEmpty());
    if (renamed.length() > kMaxProbDefNameLength)
        renamed = renamed.left(kMaxProbDefNameLength);
    return renamed;
}

// One body's new name under Rename Descendants.
struct DescendantRename {
    const KagBody* body;
    KtStr name;
};

// The new names of the problem-definition bodies below `body`, parents before their children.
void planRenamesBelow(const ProbSpecModel& model, const KagBody* body, const KtStr& search,
                      const KtStr& replacement, std::vector<DescendantRename>& plan) {
    for (int i = 0; i < body->numChildren(); ++i) {
        const KagBody* child = body->child(i);
        if (model.isBodyInProbDef(child)) {
            const KtStr& current = model.probDefBodyName(child);
            const KtStr renamed = renamedDescendant(current, search, replacement);
            // An empty name would take the body out of the problem definition and leave its
            // markers and transforms behind; such a body keeps its name.
            if (renamed.length() > 0 && renamed != current)
                plan.push_back({child, renamed});
        }
        planRenamesBelow(model, child, search, replacement, plan);
    }
}

// The root of the body's tree.
const KagBody* topOf(const KagBody* body) {
    while (body->parent())
        body = body->parent();
    return body;
}

// Every body of the scene model below and including `body`.
void collectBodies(const KagBody* body, std::vector<const KagBody*>& out) {
    out.push_back(body);
    for (int i = 0; i < body->numChildren(); ++i)
        collectBodies(body->child(i), out);
}

// Why the planned names could not be saved and read back, or an empty text: a name the problem
// definition or body definition file would not give back, or one that another body of the
// problem definition would have too.
KtStr renamesProblem(const ProbSpecModel& model, const KagBody* body,
                     const std::vector<DescendantRename>& plan) {
    for (const DescendantRename& r : plan) {
        const char* why = KhNameFieldProblem(r.name, false);
        if (!why)
            why = KhBodyDefNameProblem(r.name);
        if (why)
            return KtStr("The Problem Definition body name '") + r.name + "' cannot be saved: it " +
                   why + ".";
    }
    std::vector<const KagBody*> bodies;
    collectBodies(topOf(body), bodies);
    auto finalName = [&](const KagBody* b) -> KtStr {
        for (const DescendantRename& r : plan)
            if (r.body == b)
                return r.name;
        return model.isBodyInProbDef(b) ? model.probDefBodyName(b) : KtStr();
    };
    for (const DescendantRename& r : plan)
        for (const KagBody* other : bodies)
            if (other != r.body && finalName(other) == r.name)
                return KtStr("Two bodies of the Problem Definition would have the name '") +
                       r.name + "'.";
    return KtStr();
}

// The problem-definition names of the body and its member descendants.
void collectProbDefNames(const ProbSpecModel& model, const KagBody* body,
                         std::vector<KtStr>& names) {
    if (model.isBodyInProbDef(body))
        names.push_back(model.probDefBodyName(body));
    for (int i = 0; i < body->numChildren(); ++i)
        collectProbDefNames(model, body->child(i), names);
}

// Takes out of the scale definition the body scaling and the constraints that name a body no
// longer in the problem definition: the file would keep them and its reader drop them, so a
// reload would lose them without the user having asked.
void dropScalingOf(KhScaleDefData& scaleDef, const KtStr& name) {
    typedef KhScaleDefData::PositionConst_t Position;
    typedef KhScaleDefData::GlobalConst_t Global;
    while (scaleDef.findBodyScaling(name))
        scaleDef.removeBodyScaling(name);
    // The records that name the body, copied out before they are removed one by one.
    auto positions = [&name](const KtDArray<Position>& list) {
        std::vector<Position> named;
        for (int i = 0; i < list.count(); ++i)
            if (list[i].bodyName == name || list[i].parentName == name)
                named.push_back(list[i]);
        return named;
    };
    auto globals = [&name](const KtDArray<Global>& list) {
        std::vector<Global> named;
        for (int i = 0; i < list.count(); ++i)
            if (list[i].bodyName == name)
                named.push_back(list[i]);
        return named;
    };
    for (const Position& c : positions(scaleDef.positionConstraints))
        scaleDef.removePositionConstraint(c);
    for (const Global& c : globals(scaleDef.globalConstraints))
        scaleDef.removeGlobalConstraint(c);
    for (int p = 0; p < scaleDef.poses.count(); ++p) {
        if (!scaleDef.poses[p])
            continue;
        for (const Position& c : positions(scaleDef.poses[p]->positionConstraints))
            scaleDef.removePosePositionConstraint(c, p);
        for (const Global& c : globals(scaleDef.poses[p]->globalConstraints))
            scaleDef.removePoseGlobalConstraint(c, p);
    }
}

// One problem-definition name changed by Rename or Rename Descendants; what names `from` stays
// when a body that was not renamed still has that name.
struct NameChange {
    KtStr from, to;
    bool stays;
};

// Moves what the scale definition names bodies by (body scalings, constraints on a body or with
// it as parent, definition-wide and in poses, temps) from the old names to the new ones, all in
// one pass so that one change does not carry on into the next. The file's reader drops what
// names a body the problem definition does not have.
void renameScalingBodies(KhScaleDefData& scaleDef, const std::vector<NameChange>& changes) {
    auto rename = [&](KtStr& name) {
        for (const NameChange& c : changes)
            if (name == c.from) {
                if (!c.stays)
                    name = c.to;
                return;
            }
    };
    auto positions = [&](KtDArray<KhScaleDefData::PositionConst_t>& list) {
        for (int i = 0; i < list.count(); ++i) {
            rename(list[i].bodyName);
            rename(list[i].parentName);
        }
    };
    auto globals = [&](KtDArray<KhScaleDefData::GlobalConst_t>& list) {
        for (int i = 0; i < list.count(); ++i)
            rename(list[i].bodyName);
    };
    for (int i = 0; i < scaleDef.bodyScalings.count(); ++i)
        rename(scaleDef.bodyScalings[i].bodyName);
    for (int i = 0; i < scaleDef.temps.count(); ++i) {
        rename(scaleDef.temps[i].bodyName);
        rename(scaleDef.temps[i].relativeBodyName);
    }
    positions(scaleDef.positionConstraints);
    globals(scaleDef.globalConstraints);
    for (int p = 0; p < scaleDef.poses.count(); ++p)
        if (KhScaleDefData::Pose_t* pose = scaleDef.poses[p]) {
            positions(pose->positionConstraints);
            globals(pose->globalConstraints);
        }
}

} // namespace

// ---- The row callbacks the editor widget inherits ----

void MotifTextInfoWidget::deleteFromProbDef(KagBody* b) { _bodyCommands->deleteFromProbDef(b); }
void MotifTextInfoWidget::addToProbDef(KagBody* b) { _bodyCommands->addToProbDef(b); }
void MotifTextInfoWidget::setHidden(KagBody* b, bool hidden) {
    _bodyCommands->setHidden(b, hidden);
}
void MotifTextInfoWidget::editType(KagBody* b) { _bodyCommands->editType(b); }
void MotifTextInfoWidget::rename(KagBody* b) { _bodyCommands->rename(b); }
void MotifTextInfoWidget::renameDescendants(KagBody* b) { _bodyCommands->renameDescendants(b); }
void MotifTextInfoWidget::hideToRoot(KagBody* b) { _bodyCommands->hideToRoot(b); }
void MotifTextInfoWidget::hideWithDescendants(KagBody* b) { _bodyCommands->hideWithDescendants(b); }
void MotifTextInfoWidget::setAxesShown(KagBody* b, bool shown) {
    _bodyCommands->setAxesShown(b, shown);
}
MotifBodyTypeEditDialog& MotifTextInfoWidget::bodyTypeDialog() {
    return _bodyCommands->bodyTypeDialog();
}

// ---- Body rows ----

EditorBodyCommands::EditorBodyCommands(MotifTextInfoWidget& editor) : _editor(editor) {}

void EditorBodyCommands::addToProbDef(KagBody* body) {
    ProbSpecModel* model = _editor.model;
    if (!model || !body)
        return;
    model->addBodyToProbDef(body);
    _editor.markAllListsDirty();
    _editor.setSelectedBody(body->id());
}

void EditorBodyCommands::deleteFromProbDef(KagBody* body) {
    ProbSpecModel* model = _editor.model;
    if (!model || !body)
        return;
    KtDArray<TempMarker*> markers;
    collectMarkers(*model, body, markers);
    const int d = degreesOfFreedom(*model, body);
    const int b = model->probDefSubtreeSize(body);
    const KtStr question = deletionQuestion(markers.count(), d, b);
    if (b <= 0)
        return;
    if (question.length() > 0) {
        if (KwAskQuestion(_editor.widget(), question.chars(), "OK", "Cancel", 50) != KwAnswerFirst)
            return;
        _removeMarkerList(markers);
        detachDrivenAxes(*model, body);
    }
    std::vector<KtStr> names;
    collectProbDefNames(*model, body, names);
    model->removeBodyFromProbDef(body);
    // A name another member body still has keeps what names it.
    for (const KtStr& name : names)
        if (!model->isProbDefName(name))
            dropScalingOf(model->scaleDef(), name);
    _editor.markAllListsDirty();
    _editor.setSelectedBody(body->id());
}

void EditorBodyCommands::_removeMarkerList(const KtDArray<TempMarker*>& markers) {
    if (markers.count() == 0)
        return;
    ProbSpecModel* model = _editor.model;
    TextInfoWidgetCallback* callback = _editor.callback;
    if (callback)
        callback->setCurrentMarker(nullptr);
    // Partners go out of the model with the marker that pairs them; when the list names one of
    // them later it is only destroyed, and the rest go when the list is through.
    std::vector<std::unique_ptr<TempMarker>> partners;
    // The model gives a marker it lets go back to the caller.
    auto takeOut = [this, model, callback](TempMarker* marker) {
        model->removeMarker(marker);
        std::unique_ptr<TempMarker> taken(marker);
        _editor.markAllListsDirty();
        if (callback)
            callback->markerRemoved(marker);
        return taken;
    };
    for (int i = 0; i < markers.count(); ++i) {
        TempMarker* marker = markers[i];
        auto partner = std::find_if(
            partners.begin(), partners.end(),
            [marker](const std::unique_ptr<TempMarker>& p) { return p.get() == marker; });
        if (partner != partners.end()) {
            partners.erase(partner);
            continue;
        }
        if (!ModelHoldsMarker(*model, marker))
            continue;
        // Found before the marker goes: its removal forgets who pointed at it.
        KtDArray<TempMarker*> going;
        if (marker->isArtificial()) {
            TempMarker* pair = MarkerPairOf(*marker);
            if (pair && ModelHoldsMarker(*model, pair))
                going.append(pair);
        } else if (marker->typeCode() == kRealMarker) {
            for (KtDLListReadCursor cursor(model->markers()); !cursor.atEnd(); cursor.next()) {
                TempMarker* other = *static_cast<TempMarker* const*>(cursor.data());
                if (other->typeCode() == kDoubleMarker && MarkerPairOf(*other) == marker)
                    going.append(other);
            }
        }
        const std::unique_ptr<TempMarker> taken = takeOut(marker);
        for (int k = 0; k < going.count(); ++k)
            partners.push_back(takeOut(going[k]));
    }
}

void EditorBodyCommands::editType(KagBody* body) {
    ProbSpecModel* model = _editor.model;
    if (!model || !body)
        return;
    if (!_bodyTypeDialog.dialogWidget()) {
        _bodyTypeDialog.setUserData(&_editor);
        _bodyTypeDialog.setOkCallback([](MotifBodyTypeEditDialog* dialog, void* editor) {
            // The dialog has stored the type on the body it was filled with.
            dialog->hide();
            static_cast<MotifTextInfoWidget*>(editor)->markAllListsDirty();
        });
        _bodyTypeDialog.setModality(0);
        _bodyTypeDialog.create(_editor.widget(), "bodyTypeEditDialog");
    }
    _bodyTypeDialog.setModel(model);
    _bodyTypeDialog.setTitle((KtStr("Edit ") + body->name().charsOrEmpty() + " Type").chars());
    _bodyTypeDialog.setBody(body);
    _bodyTypeDialog.show();
}

void EditorBodyCommands::setModel(ProbSpecModel* model) {
    _bodyTypeDialog.setModel(model);
}

void EditorBodyCommands::closeTypeDialog() {
    if (_bodyTypeDialog.dialogWidget() && _bodyTypeDialog.isShown())
        _bodyTypeDialog.hide();
}

void EditorBodyCommands::rename(KagBody* body) {
    ProbSpecModel* model = _editor.model;
    if (!model || !body)
        return;
    ReplaceDialog& dialog = _editor.openRenameDialog(
        [](ReplaceDialog*, void* commands) {
            static_cast<EditorBodyCommands*>(commands)->_renameOk();
        },
        this);
    dialog.setSearchEnabled(false);
    const KtStr& name = model->probDefBodyName(body);
    dialog.setSearchText(name.charsOrEmpty());
    dialog.setReplaceText(name.charsOrEmpty());
    _editor.captureTarget(_renameTarget, body, ModelHoldsBody);
    dialog.show();
}

void EditorBodyCommands::_renameOk() {
    ReplaceDialog& dialog = _editor.renameDialog();
    const KtStr name = dialog.replaceText();
    if (name.length() > kMaxProbDefNameLength) {
        KwReportError(dialog.dialogWidget(),
                      KtStr()
                          .format("The Problem Definition body name cannot be greater than %d "
                                  "characters.",
                                  kMaxProbDefNameLength)
                          .chars());
        return;
    }
    if (name.length() == 0) {
        // An empty name would take the body out of the problem definition behind the back of
        // Delete From Problem Definition, its markers and transforms left behind.
        KwReportError(dialog.dialogWidget(), "The Problem Definition body name cannot be empty.");
        return;
    }
    // Refused while typed, for what the problem definition and body definition writers would
    // refuse at Save All Changes: there the first file is written before the second refuses.
    const char* why = KhNameFieldProblem(name, false);
    if (!why)
        why = KhBodyDefNameProblem(name);
    if (why) {
        KwReportError(dialog.dialogWidget(),
                      (KtStr("The Problem Definition body name cannot be saved: it ") + why + ".")
                          .chars());
        return;
    }
    KagBody* const* target = _renameTarget.resolve(_editor.model, _editor.modelGeneration());
    if (target && _editor.model->probDefBodyName(*target) != name &&
        _editor.model->isProbDefName(name)) {
        KwReportError(dialog.dialogWidget(),
                      "Another body of the Problem Definition already has that name.");
        return;
    }
    dialog.hide();
    if (_editor.actOnTarget(_renameTarget, [&](KagBody* body) {
            const KtStr from = _editor.model->probDefBodyName(body);
            _editor.model->setProbDefBodyName(body, name);
            // Now only another body can have the old name.
            const bool stays = _editor.model->isProbDefName(from);
            renameScalingBodies(_editor.model->scaleDef(), {{from, name, stays}});
        }))
        _editor.markAllListsDirty();
}

void EditorBodyCommands::renameDescendants(KagBody* body) {
    if (!_editor.model || !body)
        return;
    ReplaceDialog& dialog = _editor.openRenameDialog(
        [](ReplaceDialog*, void* commands) {
            static_cast<EditorBodyCommands*>(commands)->_renameDescendantsOk();
        },
        this);
    dialog.setSearchEnabled(true);
    dialog.setSearchText("");
    dialog.setReplaceText("");
    _editor.captureTarget(_renameTarget, body, ModelHoldsBody);
    dialog.show();
}

void EditorBodyCommands::_renameDescendantsOk() {
    ReplaceDialog& dialog = _editor.renameDialog();
    const KtStr search = dialog.searchText();
    const KtStr replacement = dialog.replaceText();
    // The new names are checked before any is taken: a name the files would not give back, or
    // one two bodies would share, keeps the dialog up with its texts and changes nothing.
    std::vector<DescendantRename> plan;
    if (KagBody* const* target = _renameTarget.resolve(_editor.model, _editor.modelGeneration())) {
        planRenamesBelow(*_editor.model, *target, search, replacement, plan);
        const KtStr why = renamesProblem(*_editor.model, *target, plan);
        if (why.length() > 0) {
            KwReportError(dialog.dialogWidget(), why.chars());
            return;
        }
    }
    dialog.hide();
    if (_editor.actOnTarget(_renameTarget, [&](KagBody* body) {
            std::vector<NameChange> changes;
            for (const DescendantRename& r : plan)
                changes.push_back({_editor.model->probDefBodyName(r.body), r.name, false});
            // An old name stays where a body that is not renamed has it.
            std::vector<const KagBody*> bodies;
            collectBodies(topOf(body), bodies);
            for (NameChange& c : changes)
                for (const KagBody* b : bodies)
                    if (_editor.model->isBodyInProbDef(b) &&
                        _editor.model->probDefBodyName(b) == c.from &&
                        std::none_of(plan.begin(), plan.end(),
                                     [b](const DescendantRename& r) { return r.body == b; }))
                        c.stays = true;
            for (const DescendantRename& r : plan)
                _editor.model->setProbDefBodyName(r.body, r.name);
            renameScalingBodies(_editor.model->scaleDef(), changes);
        }))
        _editor.markAllListsDirty();
}

void EditorBodyCommands::setHidden(KagBody* body, bool hidden) {
    if (_editor.callback)
        _editor.callback->setBodyHidden(body, hidden);
}

void EditorBodyCommands::hideToRoot(KagBody* body) {
    if (_editor.callback)
        _editor.callback->hideBodyToRoot(body);
}

void EditorBodyCommands::hideWithDescendants(KagBody* body) {
    if (_editor.callback)
        _editor.callback->hideBodyWithDescendants(body);
}

void EditorBodyCommands::setAxesShown(KagBody* body, bool shown) {
    if (_editor.callback)
        _editor.callback->setBodyAxesShown(body, shown);
}
