// The checks the file commands run before they write the problem, body and scaling definitions:
// markers with First Field IDs that run from 1 without gaps, every marker on a body that is in
// the problem definition, no body name used twice, and system-variable limits in order. They
// read the model and only add messages to the default list.
#include "app/MainWindowFileCommands.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/MotifMainWindow.h"
#include "editor/MemberFiles.h"
#include "editor/ProbSpecModel.h"
#include "editor/SysVar.h"
#include "editor/TempMarker.h"
#include "probdata/KhPDDRecords.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/KtMessageList.h"

namespace {

// Copies the list's pointers in cursor order so that the checks can use plain loops; the markers
// stay shared with the list. The cursor gives the address of each stored pointer, hence the cast
// and the dereference.
std::vector<TempMarker*> inOrder(const KtList<TempMarker*>& markers) {
    std::vector<TempMarker*> out;
    KtDLListReadCursor cursor(markers);
    for (cursor.first(); !cursor.atEnd(); cursor.next())
        out.push_back(*static_cast<TempMarker* const*>(cursor.data()));
    return out;
}

// Zero stands for no First Field ID. The isFixed() test guards the cast to FixMarker.
int firstFieldIdOf(const TempMarker* marker) {
    return marker->isFixed() ? static_cast<const FixMarker*>(marker)->firstFieldId() : 0;
}

// Each name in double quotes, joined by ", ".
std::string quotedNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty())
            out += ", ";
        out += "\"" + name + "\"";
    }
    return out;
}

} // namespace

// Stops at the first offender with a single warning. validateForSave counts any message from this
// check as a failure, so a warning is enough to end the validation.
void MainWindowFileCommands::checkFirstFieldIdsSet(const KtList<TempMarker*>& markers) {
    for (const TempMarker* marker : inOrder(markers)) {
        // Temp markers and plain fixed markers carry no First Field ID of their own.
        if (marker->typeCode() != kTempMarker && firstFieldIdOf(marker) == 0) {
            KtDefaultMessageList.addWarning("There are non-Temp markers that have no First Field ID.");
            return;
        }
    }
}

// A null body pointer is what makes a marker Global. checkMarkerBodies passes over such markers,
// so this check has to run before it.
void MainWindowFileCommands::checkMarkersBound(const KtList<TempMarker*>& markers) {
    for (const TempMarker* marker : inOrder(markers)) {
        if (!marker->body) {
            KtDefaultMessageList.addWarning("There are markers that are Global.");
            return;
        }
    }
}

// Pools the markers' ids with those of the kept records; kept may be null, and null entries in it
// are passed over. With no ids at all the check passes.
void MainWindowFileCommands::checkFirstFieldIdsContiguous(const KtList<TempMarker*>& markers,
                                                   const KtDArray<KhPDDFixMarker*>* kept) {
    const std::vector<TempMarker*> all = inOrder(markers);
    std::vector<int> ids;
    for (const TempMarker* marker : all)
        if (marker->isFixed())
            ids.push_back(firstFieldIdOf(marker));
    // The fix markers kept from the loaded problem definition are written with the markers
    // and hold their numbers.
    if (kept)
        for (int i = 0; i < kept->count(); ++i)
            if (const KhPDDFixMarker* fix = (*kept)[i])
                ids.push_back(fix->id);
    // The binary search below needs sorted ids. Because n ids must cover 1 to n, a duplicate also
    // shows up as a gap: 1, 2, 2 has n = 3 and reports 3 as missing, just as 1, 2, 4 does.
    std::sort(ids.begin(), ids.end());
    // The n fixed markers must carry every number from 1 to n.
    for (int expected = 1; expected <= int(ids.size()); ++expected) {
        if (!std::binary_search(ids.begin(), ids.end(), expected)) {
            KtDefaultMessageList.error("Marker with First Field ID %d does not exist.", expected);
            return;
        }
    }
}

// Flags bodies by id while walking the markers, then lists them in id order, so a body with many
// markers is named once. Without a scene nothing is checked.
void MainWindowFileCommands::checkMarkerBodies(const KtList<TempMarker*>& markers,
                                        const ProbSpecModel& names, const KagModel* scene) {
    if (!scene)
        return;
    const int count = scene->bodies.count();
    std::vector<bool> outside(size_t(std::max(count, 0)), false);
    for (const TempMarker* marker : inOrder(markers)) {
        const KagBody* body = marker->body;
        // An empty name from the model marks a body outside the problem definition. The range test
        // on the id keeps the index within the flags.
        if (body && body->id() >= 0 && body->id() < count && names.probDefBodyName(body).length() == 0)
            outside[size_t(body->id())] = true;
    }
    // The root (index 0) is never listed.
    std::vector<std::string> listed;
    for (int id = 1; id < count; ++id)
        if (outside[size_t(id)] && scene->body(id))
            listed.push_back(scene->body(id)->name().charsOrEmpty());
    if (!listed.empty()) {
        char head[96];
        std::snprintf(head, sizeof head,
                      "There were %d bodies that were not in the Problem Definition:\n\n",
                      int(listed.size()));
        KtDefaultMessageList.addError(KtStr((head + quotedNames(listed)).c_str()));
    }
}

// Runs the checks in stages, going on only while the stage before found nothing. A failed marker
// stage leaves its own message followed by a summary error. Nothing is returned, so the caller
// must take a mark first and look for messages after it.
void MainWindowFileCommands::validateForSave(const KtList<TempMarker*>& markers,
                                      const ProbSpecModel& names, const KagModel* scene) {
    KtMessageList& list = KtDefaultMessageList;
    // One mark serves all the stages, so messages already in the list do not count as failures
    // here.
    const KtMessageMark mark = list.mark();
    std::unique_ptr<KtList<KagBody*>> bodies(names.probDefBodies());
    if (!bodies || bodies->count() == 0)
        list.addError("There are NO bodies in the current Problem Definition");
    if (list.hasMessagesSince(mark))
        return;

    checkFirstFieldIdsSet(markers);
    if (list.hasMessagesSince(mark)) {
        list.addError("All non-Temp markers must have First Field IDs.");
        return;
    }
    checkMarkersBound(markers);
    if (list.hasMessagesSince(mark)) {
        list.addError("All markers must be bound to a body.");
        return;
    }
    checkFirstFieldIdsContiguous(markers, &names.keptFixMarkers());
    // The contiguity check reports through error(), so errorSince is asked here instead of
    // hasMessagesSince.
    if (list.errorSince(mark)) {
        list.addError("There must be contiguous First Field IDs for all non-Temp markers.");
        return;
    }
    checkMarkerBodies(markers, names, scene);
    if (list.hasMessagesSince(mark))
        list.addError("There are markers that are bound to bodies that are not in the current "
                      "Problem Definition.");
}

// True lets the save of this member go on, which is also the answer for members not flagged for
// checking. A true result from _showSince counts as a failure, and duplicate names end the checks
// before validateForSave runs.
bool MainWindowFileCommands::_memberChecksPass(const MemberFile& member, bool duplicateNames) {
    if (!member.checkedBeforeSave)
        return true;
    KtMessageMark mark = KtDefaultMessageList.mark();
    if (duplicateNames) {
        checkDuplicateBodyNames();
        if (_showSince(mark))
            return false;
        // A fresh mark limits the second _showSince to what is added from here on.
        mark = KtDefaultMessageList.mark();
    }
    validateForSave(_window._model->markers(), *_window._model, _window._model->sceneModel());
    return !_showSince(mark);
}

void MainWindowFileCommands::checkDuplicateBodyNames() { checkDuplicateBodyNames(*_window._model); }

void MainWindowFileCommands::checkDuplicateBodyNames(const ProbSpecModel& model) {
    std::unique_ptr<KtList<KagBody*>> list(model.probDefBodies());
    if (!list)
        return;
    std::vector<std::string> names;
    for (KagBody* body : [&] {
             std::vector<KagBody*> out;
             KtDLListReadCursor cursor(*list);
             for (cursor.first(); !cursor.atEnd(); cursor.next())
                 out.push_back(*static_cast<KagBody* const*>(cursor.data()));
             return out;
         }())
        names.push_back(model.probDefBodyName(body).charsOrEmpty());
    // A name is reported once however often it repeats, in the order of its first repeat.
    std::vector<std::string> duplicated;
    // Each name is looked for only among those after it, and names already listed are skipped: A,
    // B, B, A gives A, then B.
    for (size_t i = 0; i < names.size(); ++i) {
        if (std::find(duplicated.begin(), duplicated.end(), names[i]) != duplicated.end())
            continue;
        if (std::find(names.begin() + long(i) + 1, names.end(), names[i]) != names.end())
            duplicated.push_back(names[i]);
    }
    if (duplicated.empty())
        return;
    char head[96];
    std::snprintf(head, sizeof head,
                  "The following %d body names in the current Problem Definition were duplicated.\n\n",
                  int(duplicated.size()));
    KtDefaultMessageList.addError(
        KtStr((head + quotedNames(duplicated) + "\n\nPlease correct this.").c_str()));
}

void MainWindowFileCommands::checkSysVarLimits(const SysVarList& table) {
    std::vector<std::string> reported;
    const int highest = table.highestId();
    // Ids start at 1. The second bound keeps table[id] within the table should the highest id
    // reach past its elements.
    for (int id = 1; id <= highest && id < table.elementCount(); ++id) {
        const SysVar& v = table[id];
        // The limits are compared only when the mode is kBoth. Lower 5 with upper 3 is reported,
        // while equal limits pass.
        if (v.isValid() && v.mode == KhSysVarLimit::kBoth && v.lower > v.upper)
            reported.push_back(v.description.charsOrEmpty());
    }
    if (reported.empty())
        return;
    KtDefaultMessageList.addWarning(KtStr(
        ("The following System Variables had lower limits greater than their upper limits:\n\n" +
         quotedNames(reported))
            .c_str()));
}
