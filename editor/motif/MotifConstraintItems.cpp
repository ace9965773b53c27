/*
 * Builds the editor rows for a scale definition's vector and position constraints and for linear
 * combinations of scaling variables, and translates between transform indexes, numbers, type codes
 * and labels. The two group builders walk the constraints of the model their record points to and
 * hang one row per constraint under a new group. Position constraints go through the shared
 * row-set template, which receives the menu records bundled into one aggregate. A group built
 * without a model comes back with no rows under it.
 */
#include "editor/motif/MotifConstraintItems.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "editor/ProbSpecModel.h"
#include "project/KhTransformAxis.h"

namespace {

// Binds the shared row-set template to the row classes of the scale definition. It is filled by
// position, so the braced lists below must follow the member order of MotifPosConstRowSet; the
// record types differ, so two swapped records do not compile.
typedef MotifPosConstRowSet<MotifPosConstItem, MotifPosConstLocalItem, MotifPosConstWeightItem,
                            MotifPosConstBaseTItem, MotifPosConstBaseRItem,
                            MotifPosConstMapGroupItem, MotifPosConstTFItem>
    GlobalRowSet;

} // namespace

KtStr FormatTransformType(int typeCode) {
    // The range test relies on RX to TZ being the consecutive codes 0 to 5. A code of 6 or -1
    // gives an empty string here, whereas the two lookups below end the program on a bad argument.
    if (typeCode < RX || typeCode > TZ)
        return KtStr("");
    std::ostringstream out;
    out << KhTransformAxis(typeCode);
    return KtStr(out.str().c_str());
}

int TransformTypeFromIndex(int index) {
    // Indexes put the translations first while the type codes put the rotations first: index 0
    // gives TX (3) and index 3 gives RX (0).
    static const int types[6] = {TX, TY, TZ, RX, RY, RZ};
    if (index < 0 || index > 5) {
        std::fputs("invalid transform type.\n", stderr);
        std::abort();
    }
    return types[index];
}

int TransformTypeOfNumber(int number) {
    if (number < 1 || number > 6) {
        std::fputs("invalid transform type index.\n", stderr);
        std::abort();
    }
    // Numbers count from 1, so number 4 becomes index 3 and yields RX.
    return TransformTypeFromIndex(number - 1);
}

// ---- Linear combinations ----

void MotifScaleLinCombItemShared::create(Widget parent) {
    typedef MotifScaleLinCombItemMenuCallbacks C;
    _createMenu(parent);
    _addCommand("appendTermBtn", "Append Term...", &C::appendTerm);
    _addCommand("convertToSimpleBtn", "Convert To Simple", &C::convertToSimple);
    _addCommand("removeBtn", "Remove", &C::remove);
}

MotifScaleLinCombItem::MotifScaleLinCombItem(int typeCode, const KhScaleDefData::Mapping& mapping,
                                             MotifScaleLinCombItemShared* shared)
    : MotifSharedItem(shared, false, true), _typeCode(typeCode), _mapping(mapping) {}

KtStr MotifScaleLinCombItem::text() const {
    KtStr text = FormatTransformType(_typeCode);
    text += ": Combination";
    return text;
}

void MotifScaleLinCombItem::activate() {
    // Activating the row runs the same callback as its first menu entry.
    _activateWith(&MotifScaleLinCombItemMenuCallbacks::appendTerm);
}

MotifScaleLinCombItem* NewScaleLinCombRow(MotifScaleLinCombItemShared* combinations, int typeCode,
                                          const KhScaleDefData::Mapping& mapping,
                                          MotifScaleCoefItemShared* terms,
                                          MotifScaleConstItemShared* constants) {
    MotifScaleLinCombItem* row = new MotifScaleLinCombItem(typeCode, mapping, combinations);
    AppendScaleTermRows(row, mapping, terms, constants);
    return row;
}

// ---- Global constraints ----

MotifGlobalConstGroupItem* MotifGlobalConstGroupItemShared::newRow(MotifGlobalConstItemShared* items) {
    MotifGlobalConstGroupItem* group = new MotifGlobalConstGroupItem(this);
    // Without a model the group is still made, so its heading and its "Add..." command remain
    // available.
    if (!model)
        return group;
    for (auto c = model->globalConstraintsBegin(); c != model->globalConstraintsEnd(); ++c)
        group->appendChild(new MotifGlobalConstItem(*c, items));
    return group;
}

MotifPosConstGroupItem* MotifPosConstGroupItemShared::newRow(
    MotifPosConstItemShared* constraints, MotifPosConstLocalItemShared* locals,
    MotifPosConstWeightItemShared* weights, MotifPosConstBaseTItemShared* translations,
    MotifPosConstBaseRItemShared* rotations, MotifPosConstMapGroupItemShared* mappings,
    MotifPosConstTFItemShared* transforms, MotifScaleLinCombItemShared* combinations,
    MotifScaleCoefItemShared* terms, MotifScaleConstItemShared* constants) {
    MotifPosConstGroupItem* group = new MotifPosConstGroupItem(this);
    if (!model)
        return group;
    const GlobalRowSet set{constraints, locals,       weights, translations, rotations,
                           mappings,    transforms,   combinations, terms, constants};
    // Rows follow the model's own order, and each one is complete with its subtree before it is
    // attached to the group.
    for (auto c = model->positionConstraintsBegin(); c != model->positionConstraintsEnd(); ++c)
        group->appendChild(set.newRow(*c));
    return group;
}

KtStr MotifPosConstMapGroupItem::text() const {
    KtStr text("Mapping relative to ");
    text += _constraint.parentName;
    return text;
}

MotifPosConstItem* NewPosConstRow(MotifPosConstItemShared* constraints,
                                  MotifPosConstLocalItemShared* locals,
                                  MotifPosConstWeightItemShared* weights,
                                  MotifPosConstBaseTItemShared* translations,
                                  MotifPosConstBaseRItemShared* rotations,
                                  MotifPosConstMapGroupItemShared* mappings,
                                  MotifPosConstTFItemShared* transforms,
                                  MotifScaleLinCombItemShared* combinations,
                                  MotifScaleCoefItemShared* terms, MotifScaleConstItemShared* constants,
                                  const KhScaleDefData::PositionConst_t& constraint) {
    const GlobalRowSet set{constraints, locals,     weights,      translations, rotations,
                           mappings,    transforms, combinations, terms,        constants};
    return set.newRow(constraint);
}

MotifPosConstMapGroupItem* NewPosConstMapRow(MotifPosConstMapGroupItemShared* mappings,
                                             MotifPosConstTFItemShared* transforms,
                                             MotifScaleLinCombItemShared* combinations,
                                             MotifScaleCoefItemShared* terms,
                                             MotifScaleConstItemShared* constants,
                                             const KhScaleDefData::PositionConst_t& constraint) {
    // newMappingRow() reads only the last five records, so the first five may be null. Calling
    // newRow() on this set would create rows without records.
    const GlobalRowSet set{nullptr,  nullptr,    nullptr,      nullptr, nullptr,
                           mappings, transforms, combinations, terms,   constants};
    return set.newMappingRow(constraint);
}
