/*
 * Builds the right-click menus, the rows and the row text for system variables and for limit
 * overrides, both global and per pose. A shared record holds the menu, the callbacks, the current
 * row and the model for its kind of row. The two newRow methods index the override lists by
 * variable id and append one row per variable that is in use and overridden. Global rows keep only
 * an id and look their data up in the model whenever text is asked for, while pose rows carry
 * their own copies. Both kinds end in the same formatter, so their columns agree.
 */
#include "editor/motif/MotifSysVarItems.h"

#include <vector>

#include "editor/ProbSpecModel.h"
#include "editor/RowTextFormat.h"
#include "editor/SysVarRowText.h"

namespace {

const char* const kGroupText = "System Variable Limit Overrides";

// The description of a variable; null for an id outside the table.
KtStr descriptionOf(const ProbSpecModel& model, int id) {
    // The bounds test comes before the indexing, since an override may carry an id that the
    // variable table does not have.
    return id >= 0 && id < model.sysVars.elementCount() ? model.sysVars[id].description : KtStr();
}

// The first override of each id in a list, by id up to the highest id (null where none).
template <class Override>
std::vector<const Override*> firstById(const KtDArray<Override>& list, int highestId) {
    // One slot more than the highest id lets an id index the vector directly; slot 0 stays null.
    // The pointers lead into the list itself, so they hold only while the list is neither changed
    // nor destroyed.
    std::vector<const Override*> byId(size_t(highestId + 1), nullptr);
    for (int i = 0; i < list.count(); ++i) {
        const int id = list[i].sysVarId;
        // With a highest id of 3 and list ids 2, 5, 2, slot 2 gets the first entry, 5 is passed
        // over as out of range, and the later 2 is ignored because its slot is taken.
        if (id >= 1 && id <= highestId && !byId[size_t(id)])
            byId[size_t(id)] = &list[i];
    }
    return byId;
}

} // namespace

// ---- Records ----

void MotifSVItemShared::create(Widget parent) {
    typedef MotifSVItemMenuCallbacks C;
    _createMenu(parent);
    _addCommand("renameBtn", "Rename (Search & Replace)...", &C::rename);
    _addCommand("editLimitsBtn", "Edit Limits...", &C::editLimits);
    _addCommand("editScalingLimitsBtn", "Edit Scaling Limits...", &C::editScalingLimits);
    _addCommand("removeBtn", "Remove", &C::remove);
}

void MotifSVItemShared::setCurrent(MotifSVItem* row) {
    // Set before the notification, so that a listener which asks for the current row already finds
    // the new one.
    current = row;
    notifySelectionChanged();
}

void MotifSVLimitOverrideItemShared::create(Widget parent) {
    _createMenu(parent);
    _addCommand("Edit...", &MotifSVLimitOverrideItemMenuCallbacks::edit);
    _addCommand("Remove", &MotifSVLimitOverrideItemMenuCallbacks::remove);
}

void MotifSVLimitOverrideGroupItemShared::create(Widget parent) {
    _createMenu(parent);
    _addCommand("Add...", &MotifSVLimitOverrideGroupItemMenuCallbacks::add);
}

MotifSVLimitOverrideGroupItem* MotifSVLimitOverrideGroupItemShared::newRow(
    MotifSVLimitOverrideItemShared* items) {
    MotifSVLimitOverrideGroupItem* group = new MotifSVLimitOverrideGroupItem(this);
    // Without a model the caller still gets a group, just one with no rows below it.
    if (!model)
        return group;
    const int highest = model->sysVars.highestId();
    const KhScaleDefData& def = model->scaleDef();
    // These pointers serve only as a test for presence here; the rows created below receive the id
    // and none of the pointers.
    const auto limits = firstById(def.limitOverrides, highest);
    const auto guides = firstById(def.guideOverrides, highest);
    for (int id = 1; id <= highest; ++id)
        if (model->isSysVarValid(id) && (limits[size_t(id)] || guides[size_t(id)]))
            group->appendChild(new MotifSVLimitOverrideItem(id, items));
    return group;
}

void MotifPoseLimitAdjsItemShared::create(Widget parent) {
    _createMenu(parent);
    _addCommand("Edit...", &MotifPoseLimitAdjsItemMenuCallbacks::edit);
    _addCommand("Remove", &MotifPoseLimitAdjsItemMenuCallbacks::remove);
}

void MotifPoseLimitAdjsGroupItemShared::create(Widget parent) {
    _createMenu(parent);
    _addCommand("Add...", &MotifPoseLimitAdjsGroupItemMenuCallbacks::add);
}

// Differs from the global group in that each row is handed the override records, which its
// constructor copies. The rows therefore do not depend on the pose's lists after this call.
MotifPoseLimitAdjsGroupItem* MotifPoseLimitAdjsGroupItemShared::newRow(
    int, const KhScaleDefData::Pose_t& pose, MotifPoseLimitAdjsItemShared* items) {
    MotifPoseLimitAdjsGroupItem* group = new MotifPoseLimitAdjsGroupItem(this);
    if (!model)
        return group;
    const int highest = model->sysVars.highestId();
    const auto limits = firstById(pose.limitOverrides, highest);
    const auto guides = firstById(pose.guideOverrides, highest);
    for (int id = 1; id <= highest; ++id) {
        if (!model->isSysVarValid(id) || (!limits[size_t(id)] && !guides[size_t(id)]))
            continue;
        group->appendChild(
            new MotifPoseLimitAdjsItem(id, limits[size_t(id)], guides[size_t(id)], items));
    }
    return group;
}

// ---- System-variable rows ----

MotifSVItem::MotifSVItem(int id, MotifSVItemShared* shared)
    : MotifSharedItem(shared, true, true), _id(id), _usedAsDegreeOfFreedom(1) {}

KtStr MotifSVItem::text() const {
    const ProbSpecModel* model = _model();
    if (!model)
        return KtStr("");
    // Stands in for a variable whose id lies outside the table, so that the row is still
    // formatted, with default values, instead of reading past the end.
    static const SysVar none;
    const bool inTable = _id >= 0 && _id < model->sysVars.elementCount();
    const SysVar& variable = inTable ? model->sysVars[_id] : none;
    return FormatSysVarRow(_id, variable.description, _shared->widths().sysVarDescription,
                           model->scaleDef().findLimitOverride(_id), variable,
                           _usedAsDegreeOfFreedom != 0);
}

void MotifSVItem::_beforeMenuShows() {
    _shared->notifySelectionChanged();
}

// Does nothing when the row cannot become current or no callbacks are set. The selection change is
// announced before the limit editing starts, so listeners have heard of this row by the time the
// command runs.
void MotifSVItem::activate() {
    if (!_becomeCurrent() || !_shared->callbacks)
        return;
    _shared->notifySelectionChanged();
    _shared->run(&MotifSVItemMenuCallbacks::editLimits);
}

// ---- Limit-override rows ----

MotifSVLimitOverrideGroupItem::MotifSVLimitOverrideGroupItem(
    MotifSVLimitOverrideGroupItemShared* shared)
    : MotifSharedItem(shared, false, false) {}

KtStr MotifSVLimitOverrideGroupItem::text() const {
    return KtStr(kGroupText);
}

void MotifSVLimitOverrideGroupItem::activate() {
    _activateWith(&MotifSVLimitOverrideGroupItemMenuCallbacks::add);
}

MotifSVLimitOverrideItem::MotifSVLimitOverrideItem(int id, MotifSVLimitOverrideItemShared* shared)
    : MotifSharedItem(shared, true, true), _id(id) {}

KtStr MotifSVLimitOverrideItem::text() const {
    const ProbSpecModel* model = _model();
    if (!model)
        return KtStr("");
    // Both lookups are made afresh on each call, so an edit of the global overrides shows without
    // a new row. Once neither override is left, the text is empty.
    return FormatLimitOverrideRow(model->scaleDef().findLimitOverride(_id),
                                  model->findGuideOverride(_id, ProbSpecModel::globalScope),
                                  *model, _shared->widths());
}

void MotifSVLimitOverrideItem::activate() {
    _activateWith(&MotifSVLimitOverrideItemMenuCallbacks::edit);
}

MotifPoseLimitAdjsGroupItem::MotifPoseLimitAdjsGroupItem(MotifPoseLimitAdjsGroupItemShared* shared)
    : MotifSharedItem(shared, false, false) {}

KtStr MotifPoseLimitAdjsGroupItem::text() const {
    return KtStr(kGroupText);
}

void MotifPoseLimitAdjsGroupItem::activate() {
    _activateWith(&MotifPoseLimitAdjsGroupItemMenuCallbacks::add);
}

MotifPoseLimitAdjsItem::MotifPoseLimitAdjsItem(int id,
                                               const KhScaleDefData::LimitOverride_t* limit,
                                               const KhScaleDefData::SysVarGuideOverride* guide,
                                               MotifPoseLimitAdjsItemShared* shared)
    : MotifSharedItem(shared, true, true), _id(id), _noLimit(limit == nullptr),
      _noGuide(guide == nullptr) {
    // The members exist whether or not an override was given, so the two flags record which of
    // them count, and the accessors turn a set flag back into null.
    if (limit)
        _limit = *limit;
    if (guide)
        _guide = *guide;
}

KtStr MotifPoseLimitAdjsItem::text() const {
    const ProbSpecModel* model = _model();
    if (!model)
        return KtStr("");
    // Formats the copies taken at construction; the model supplies only the description. Later
    // edits of the pose need a new row to show up.
    return FormatLimitOverrideRow(limitOverride(), guideOverride(), *model, _shared->widths());
}

void MotifPoseLimitAdjsItem::activate() {
    _activateWith(&MotifPoseLimitAdjsItemMenuCallbacks::edit);
}

// ---- Text ----

KtStr FormatLimitOverrideRow(const KhScaleDefData::LimitOverride_t* limit,
                             const KhScaleDefData::SysVarGuideOverride* guide,
                             const ProbSpecModel& model) {
    // Measures the widths anew on each call; a caller formatting many rows can measure once and
    // use the overload below.
    return FormatLimitOverrideRow(limit, guide, model, MotifMeasureRowWidths(&model));
}

KtStr FormatLimitOverrideRow(const KhScaleDefData::LimitOverride_t* limit,
                             const KhScaleDefData::SysVarGuideOverride* guide,
                             const ProbSpecModel& model, const MotifRowWidths& widths) {
    RowTextFormat text;
    if (!limit && !guide)
        return text.text();
    // When both overrides are given, the limit's id is used, so the two must belong to the same
    // variable. With a guide alone, both limit columns stay blank.
    const int id = limit ? limit->sysVarId : guide->sysVarId;
    const KtStr description = descriptionOf(model, id);
    text.format("%-3i ", id);
    if (description.length() > 0) {
        RowTextFormat quoted;
        quoted.add('"').add(description).add('"');
        // The extra 2 makes room for the quotes: with a longest description of 10, the quoted text
        // fills 12 columns. An empty description skips the column, so the limits then start
        // further left.
        text.padded(quoted.text(), widths.sysVarDescription + 2);
    }
    text.add(" Lower: ").leftAligned(limit ? FormatScaleFloat(limit->lower, false) : KtStr(""), 15);
    text.add(" Upper: ").leftAligned(limit ? FormatScaleFloat(limit->upper, true) : KtStr(""), 15);
    return text.text();
}
