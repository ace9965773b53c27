// Rows of the scale definition's constraints: "Vector Constraints" (a body's local vector held
// parallel to a global vector) and "Position Constraints" (a body placed relative to a parent
// with a weight, a base translation and rotation and the scaling mapping of each of its six
// transforms). The poses show the same layout with classes of their own; the row and record
// templates here serve both, and the builders walk the constraints the same way for both.
#pragma once

#include <cmath>

#include "editor/motif/MotifScalingItems.h"
#include "editor/RowTextFormat.h"
#include "math/KtPoint.h"
#include "math/KtRotation.h"

// ---- Interface and record templates of the simple menus ----
template <class Item> class MotifAddCallbacks {
public:
    // The interface is a template over the row class, so the handler receives a pointer of its own
    // row type and the implementation needs no cast.
    virtual void add(Item* row) = 0;
};

// For rows whose single command is an edit. Activating such a row calls the same function as the
// menu entry.
template <class Item> class MotifEditCallbacks {
public:
    virtual void edit(Item* row) = 0;
};

// Vector constraint rows use this pair. Activation runs edit, while remove is offered through the
// menu entry.
template <class Item> class MotifEditRemoveCallbacks {
public:
    virtual void edit(Item* row) = 0;
    virtual void remove(Item* row) = 0;
};

// Position constraint rows use this one. They offer no edit of the whole constraint; its vector,
// weight, base values and mapping are edited through the child rows.
template <class Item> class MotifRemoveCallbacks {
public:
    virtual void remove(Item* row) = 0;
};

// For a transform driven by one variable. A row does not change its kind by itself: the builder
// picks the class from the sign of the mapping code, so a converted transform needs a newly built
// row.
template <class Item> class MotifTransformCallbacks {
public:
    virtual void edit(Item* row) = 0;
    virtual void convertToLinearCombination(Item* row) = 0;
    virtual void remove(Item* row) = 0;
};

// "addBtn" "Add...".
template <class Item, class Callbacks> class MotifAddRecord : public MotifItemShared<Item, Callbacks> {
public:
    void create(Widget parent) {
        // The base class depends on the template parameters, so its members have to be reached
        // through this->; the bare names would not be found when the template is parsed. The menu
        // is made first because the commands are added to it.
        this->_createMenu(parent);
        this->_addCommand("Add...", &Callbacks::add);
    }
};

// "editBtn" "Edit...".
template <class Item, class Callbacks> class MotifEditRecord : public MotifItemShared<Item, Callbacks> {
public:
    void create(Widget parent) {
        this->_createMenu(parent);
        // The member pointer may name a function that Callbacks inherits from its interface
        // template, since a pointer to a base member converts to one of the derived class. A
        // Callbacks class used here needs an edit that takes an Item pointer.
        this->_addCommand("Edit...", &Callbacks::edit);
    }
};

// "editBtn" "Edit...", "removeBtn" "Remove".
template <class Item, class Callbacks>
class MotifEditRemoveRecord : public MotifItemShared<Item, Callbacks> {
public:
    void create(Widget parent) {
        this->_createMenu(parent);
        this->_addCommand("Edit...", &Callbacks::edit);
        this->_addCommand("Remove", &Callbacks::remove);
    }
};

// "removeBtn" "Remove".
template <class Item, class Callbacks>
class MotifRemoveRecord : public MotifItemShared<Item, Callbacks> {
public:
    void create(Widget parent) {
        this->_createMenu(parent);
        this->_addCommand("Remove", &Callbacks::remove);
    }
};

// "editBtn" "Edit...", "convertToLinearBtn" "Convert To Linear Combination", "removeBtn" "Remove".
template <class Item, class Callbacks>
class MotifTransformRecord : public MotifItemShared<Item, Callbacks> {
public:
    void create(Widget parent) {
        this->_createMenu(parent);
        this->_addCommand("Edit...", &Callbacks::edit);
        // This entry passes a widget name as well as a label; its two neighbours pass the label
        // alone.
        this->_addCommand("convertToLinearBtn", "Convert To Linear Combination",
                          &Callbacks::convertToLinearCombination);
        this->_addCommand("Remove", &Callbacks::remove);
    }
};

// ---- Row templates ----

// A group row: its fixed text, "Add..." on activation.
template <class Self, class Shared> class MotifAddGroupRow : public MotifSharedItem<Self, Shared> {
public:
    explicit MotifAddGroupRow(Shared* shared) : MotifSharedItem<Self, Shared>(shared, false, false) {}
    // Self supplies kText, so a group row derived from this template must declare a static member
    // of that name. The template reads it directly from the derived class, without a virtual call.
    KtStr text() const override { return KtStr(Self::kText); }
    void activate() override { this->_activateWith(&Shared::CallbackInterface::add); }
};

// "Local: ", "Base Trans: ": three values with "%g".
template <class Self, class Shared> class MotifConstraintVectorRow : public MotifSharedItem<Self, Shared> {
public:
    // The value is copied into the row. Later changes to the constraint do not reach it, so the
    // row has to be built again to show them.
    MotifConstraintVectorRow(const KtPoint& value, Shared* shared)
        : MotifSharedItem<Self, Shared>(shared, true, true), _value(value) {}
    KtStr text() const override {
        // kLabel already ends in a colon and the format adds the space, so the point (1, 0.5, 0)
        // under "Local:" reads "Local: 1 0.5 0".
        return RowFormat("%s %g %g %g", Self::kLabel, double(_value.x), double(_value.y),
                         double(_value.z));
    }
    // CallbackInterface is looked up in the record when the template is instantiated. The record
    // class must be complete by then, and its interface must have an edit function.
    void activate() override { this->_activateWith(&Shared::CallbackInterface::edit); }
    const KtPoint& value() const { return _value; }

private:
    KtPoint _value;
};

// "Weight: %g".
template <class Self, class Shared> class MotifConstraintWeightRow : public MotifSharedItem<Self, Shared> {
public:
    // The record comes first here, whereas the vector and rotation rows take the value first.
    // MotifPosConstRowSet::newRow() has to follow this difference.
    MotifConstraintWeightRow(Shared* shared, float weight)
        : MotifSharedItem<Self, Shared>(shared, true, true), _weight(weight) {}
    KtStr text() const override { return RowFormat("Weight: %g", double(_weight)); }
    void activate() override { this->_activateWith(&Shared::CallbackInterface::edit); }
    float weight() const { return _weight; }

private:
    float _weight;
};

// "Base Rot: %g %g %g": three Euler angles kept in radians, shown in degrees.
template <class Self, class Shared>
class MotifConstraintRotationRow : public MotifSharedItem<Self, Shared> {
public:
    // The array parameter is really a pointer, so the caller must supply at least three floats.
    // They are copied one by one into the row, and the caller's array may go away afterwards.
    MotifConstraintRotationRow(const float angles[3], Shared* shared)
        : MotifSharedItem<Self, Shared>(shared, true, true), _angles{angles[0], angles[1], angles[2]} {}
    KtStr text() const override {
        const float degrees = 57.295776f;
        // The conversion is for the text alone; angle() still returns radians. An angle of
        // 1.570796 is shown as 90, since %g rounds to six significant digits.
        return RowFormat("Base Rot: %g %g %g", double(_angles[0] * degrees),
                         double(_angles[1] * degrees), double(_angles[2] * degrees));
    }
    void activate() override { this->_activateWith(&Shared::CallbackInterface::edit); }
    // The index must be 0, 1 or 2, the extent of the array.
    float angle(int i) const { return _angles[i]; }

private:
    float _angles[3];
};

// A vector constraint: the body name padded to the longest problem-definition body name, the
// two unit directions and the product of the two lengths as the weight.
template <class Self, class Shared> class MotifVectorConstraintRow : public MotifSharedItem<Self, Shared> {
public:
    // The row holds a copy of the whole constraint, so a callback can read both vectors with their
    // full lengths although the text shows unit directions.
    MotifVectorConstraintRow(const KhScaleDefData::GlobalConst_t& constraint, Shared* shared)
        : MotifSharedItem<Self, Shared>(shared, true, true), _constraint(constraint) {}
    KtStr text() const override;
    void activate() override { this->_activateWith(&Shared::CallbackInterface::edit); }
    const KhScaleDefData::GlobalConst_t& constraint() const { return _constraint; }

private:
    KhScaleDefData::GlobalConst_t _constraint;
};

// A position constraint: "<body> constrained to <parent>"; activation only records the row.
template <class Self, class Shared>
class MotifPositionConstraintRow : public MotifSharedItem<Self, Shared> {
public:
    // The first flag is false here, as in the other row kinds that receive children, and true in
    // the kinds that stay leaves.
    MotifPositionConstraintRow(const KhScaleDefData::PositionConst_t& constraint, Shared* shared)
        : MotifSharedItem<Self, Shared>(shared, false, true), _constraint(constraint) {}
    KtStr text() const override {
        RowTextFormat text;
        text.add(_constraint.bodyName).add(" constrained to ").add(_constraint.parentName);
        return text.text();
    }
    void activate() override { this->_becomeCurrent(); }
    // The reference points into the row's own copy, so it is valid no longer than the row, and it
    // does not follow later changes in the model.
    const KhScaleDefData::PositionConst_t& constraint() const { return _constraint; }

private:
    KhScaleDefData::PositionConst_t _constraint;
};

// The mapping group of a position constraint.
template <class Self, class Shared>
class MotifConstraintMappingGroupRow : public MotifSharedItem<Self, Shared> {
public:
    MotifConstraintMappingGroupRow(const KhScaleDefData::PositionConst_t& constraint, Shared* shared)
        : MotifSharedItem<Self, Shared>(shared, false, false), _constraint(constraint) {}
    void activate() override { this->_activateWith(&Shared::CallbackInterface::edit); }
    const KhScaleDefData::PositionConst_t& constraint() const { return _constraint; }

protected:
    // Protected rather than private because the derived row composes its text from the parent name
    // stored here.
    KhScaleDefData::PositionConst_t _constraint;
};

// A transform of a position constraint driven by one scaling variable.
template <class Self, class Shared>
class MotifConstraintTransformRow : public MotifSharedItem<Self, Shared> {
public:
    // The type code is the result of TransformTypeOfNumber(), not the number from the transform
    // order. Passing the number itself would label translation X, which is number 1, as RY, which
    // is code 1.
    MotifConstraintTransformRow(int typeCode, const KhScaleDefData::Mapping& mapping, Shared* shared)
        : MotifSharedItem<Self, Shared>(shared, true, true), _mapping(mapping), _typeCode(typeCode) {}
    // The transform type, ": [ ", the scaling variable's name column trimmed, " ]".
    KtStr text() const override;
    void activate() override { this->_activateWith(&Shared::CallbackInterface::edit); }
    int typeCode() const { return _typeCode; }
    const KhScaleDefData::Mapping& mapping() const { return _mapping; }

private:
    // The builder makes this kind of row only for a positive code, which text() uses to find the
    // name of the scaling variable.
    KhScaleDefData::Mapping _mapping;
    int _typeCode;
};

// ---- Linear combinations of scaling variables ----
class MotifScaleLinCombItem;

// The menu interface that the combination record is tied to. The constraint contexts reach it
// through MotifContextLinCombCallbacks, so one record class and one row class serve the scale
// definition as well as the poses.
class MotifScaleLinCombItemMenuCallbacks {
public:
    virtual void appendTerm(MotifScaleLinCombItem* row) = 0;
    virtual void convertToSimple(MotifScaleLinCombItem* row) = 0;
    virtual void remove(MotifScaleLinCombItem* row) = 0;
};

// The combination operations of one context.
template <class Context>
class MotifContextLinCombCallbacks : public MotifScaleLinCombItemMenuCallbacks {
public:
    // The menu functions forward to functions with names of their own. An implementer overrides
    // those, and so adds no further overload of remove beside the ones that other row interfaces
    // ask for.
    void appendTerm(MotifScaleLinCombItem* row) override { appendLinCombTerm(row); }
    void convertToSimple(MotifScaleLinCombItem* row) override { convertLinCombToSimple(row); }
    void remove(MotifScaleLinCombItem* row) override { removeLinComb(row); }
    virtual void appendLinCombTerm(MotifScaleLinCombItem* row) = 0;
    virtual void convertLinCombToSimple(MotifScaleLinCombItem* row) = 0;
    virtual void removeLinComb(MotifScaleLinCombItem* row) = 0;
};

// Context appears in no member of the template. The tag makes the base of this class a different
// type from the base of the pose class below, so the two interfaces cannot be mistaken for one
// another.
class MotifPosConstLinCombItemMenuCallbacks
    : public MotifContextLinCombCallbacks<MotifPositionConstraintContext> {};
class MotifPosePosConstLinCombItemMenuCallbacks
    : public MotifContextLinCombCallbacks<MotifPosePositionConstraintContext> {};

// Tied to the plain interface rather than to the one of a single context, so a callbacks object of
// either context fits this record.
class MotifScaleLinCombItemShared
    : public MotifItemShared<MotifScaleLinCombItem, MotifScaleLinCombItemMenuCallbacks> {
public:
    // "appendTermBtn" "Append Term...", "convertToSimpleBtn" "Convert To Simple", "removeBtn".
    void create(Widget parent);
};

// A transform whose mapping code is negative gets this row instead of a
// MotifConstraintTransformRow. The terms and the constant hang below it as rows with records of
// their own.
class MotifScaleLinCombItem : public MotifSharedItem<MotifScaleLinCombItem, MotifScaleLinCombItemShared> {
public:
    MotifScaleLinCombItem(int typeCode, const KhScaleDefData::Mapping& mapping,
                          MotifScaleLinCombItemShared* shared);
    // The transform type and ": Combination".
    KtStr text() const override;
    // "Append Term...".
    void activate() override;
    int typeCode() const { return _typeCode; }
    const KhScaleDefData::Mapping& mapping() const { return _mapping; }

private:
    int _typeCode;
    // A copy taken when the row is built. The term rows are made from the mapping at the same
    // moment, so a changed mapping calls for a new row with new children.
    KhScaleDefData::Mapping _mapping;
};

// The combination row with its term and constant rows.
MotifScaleLinCombItem* NewScaleLinCombRow(MotifScaleLinCombItemShared* combinations, int typeCode,
                                          const KhScaleDefData::Mapping& mapping,
                                          MotifScaleCoefItemShared* terms,
                                          MotifScaleConstItemShared* constants);

// ---- Transform types ----
// "RX", "RY", "RZ", "TX", "TY", "TZ" for 0 to 5; empty for any other code.
KtStr FormatTransformType(int typeCode);
// The type code of a transform index 0 to 5 (translation X, Y, Z, rotation X, Y, Z): 3, 4, 5,
// 0, 1, 2; any other index is a programming error that ends the program.
int TransformTypeFromIndex(int index);
// The type code of a transform number 1 to 6 of a constraint's order; any other number ends
// the program.
int TransformTypeOfNumber(int number);

// ---- The global constraints ----
class MotifGlobalConstGroupItem;
class MotifGlobalConstItem;
class MotifPosConstGroupItem;
class MotifPosConstItem;
class MotifPosConstLocalItem;
class MotifPosConstWeightItem;
class MotifPosConstBaseTItem;
class MotifPosConstBaseRItem;
class MotifPosConstMapGroupItem;
class MotifPosConstTFItem;

// The order of this section matters: row names are declared first, then come the interfaces, the
// records and at last the full rows. Interfaces and records need only pointers to rows, whereas a
// row template reaches into its record for CallbackInterface.
class MotifGlobalConstGroupItemMenuCallbacks : public MotifAddCallbacks<MotifGlobalConstGroupItem> {};
class MotifGlobalConstItemMenuCallbacks : public MotifEditRemoveCallbacks<MotifGlobalConstItem> {};
class MotifPosConstGroupItemMenuCallbacks : public MotifAddCallbacks<MotifPosConstGroupItem> {};
class MotifPosConstItemMenuCallbacks : public MotifRemoveCallbacks<MotifPosConstItem> {};
class MotifPosConstLocalItemMenuCallbacks : public MotifEditCallbacks<MotifPosConstLocalItem> {};
class MotifPosConstWeightItemMenuCallbacks : public MotifEditCallbacks<MotifPosConstWeightItem> {};
class MotifPosConstBaseTItemMenuCallbacks : public MotifEditCallbacks<MotifPosConstBaseTItem> {};
class MotifPosConstBaseRItemMenuCallbacks : public MotifEditCallbacks<MotifPosConstBaseRItem> {};
class MotifPosConstMapGroupItemMenuCallbacks : public MotifEditCallbacks<MotifPosConstMapGroupItem> {};
class MotifPosConstTFItemMenuCallbacks : public MotifTransformCallbacks<MotifPosConstTFItem> {};

// The record adds nothing to its template. The named class still ties one row kind to one callback
// interface, and it is the type that the row passes as its second template argument.
class MotifGlobalConstItemShared
    : public MotifEditRemoveRecord<MotifGlobalConstItem, MotifGlobalConstItemMenuCallbacks> {};
class MotifGlobalConstGroupItemShared
    : public MotifAddRecord<MotifGlobalConstGroupItem, MotifGlobalConstGroupItemMenuCallbacks> {
public:
    // "Vector Constraints" with one row per global constraint of the model.
    MotifGlobalConstGroupItem* newRow(MotifGlobalConstItemShared* items);
};
class MotifPosConstItemShared
    : public MotifRemoveRecord<MotifPosConstItem, MotifPosConstItemMenuCallbacks> {};
class MotifPosConstLocalItemShared
    : public MotifEditRecord<MotifPosConstLocalItem, MotifPosConstLocalItemMenuCallbacks> {};
class MotifPosConstWeightItemShared
    : public MotifEditRecord<MotifPosConstWeightItem, MotifPosConstWeightItemMenuCallbacks> {};
class MotifPosConstBaseTItemShared
    : public MotifEditRecord<MotifPosConstBaseTItem, MotifPosConstBaseTItemMenuCallbacks> {};
class MotifPosConstBaseRItemShared
    : public MotifEditRecord<MotifPosConstBaseRItem, MotifPosConstBaseRItemMenuCallbacks> {};
class MotifPosConstMapGroupItemShared
    : public MotifEditRecord<MotifPosConstMapGroupItem, MotifPosConstMapGroupItemMenuCallbacks> {};
class MotifPosConstTFItemShared
    : public MotifTransformRecord<MotifPosConstTFItem, MotifPosConstTFItemMenuCallbacks> {};
class MotifPosConstGroupItemShared
    : public MotifAddRecord<MotifPosConstGroupItem, MotifPosConstGroupItemMenuCallbacks> {
public:
    // "Position Constraints" with one row per position constraint of the model.
    MotifPosConstGroupItem* newRow(MotifPosConstItemShared* constraints,
                                   MotifPosConstLocalItemShared* locals,
                                   MotifPosConstWeightItemShared* weights,
                                   MotifPosConstBaseTItemShared* translations,
                                   MotifPosConstBaseRItemShared* rotations,
                                   MotifPosConstMapGroupItemShared* mappings,
                                   MotifPosConstTFItemShared* transforms,
                                   MotifScaleLinCombItemShared* combinations,
                                   MotifScaleCoefItemShared* terms,
                                   MotifScaleConstItemShared* constants);
};

// Self must be the class being defined: the template looks up kText in it, and the callbacks of
// the record take a pointer to it.
class MotifGlobalConstGroupItem
    : public MotifAddGroupRow<MotifGlobalConstGroupItem, MotifGlobalConstGroupItemShared> {
public:
    static constexpr const char* kText = "Vector Constraints";
    using MotifAddGroupRow::MotifAddGroupRow;
};

class MotifGlobalConstItem
    : public MotifVectorConstraintRow<MotifGlobalConstItem, MotifGlobalConstItemShared> {
public:
    using MotifVectorConstraintRow::MotifVectorConstraintRow;
};

class MotifPosConstGroupItem
    : public MotifAddGroupRow<MotifPosConstGroupItem, MotifPosConstGroupItemShared> {
public:
    static constexpr const char* kText = "Position Constraints";
    using MotifAddGroupRow::MotifAddGroupRow;
};

class MotifPosConstItem
    : public MotifPositionConstraintRow<MotifPosConstItem, MotifPosConstItemShared> {
public:
    using MotifPositionConstraintRow::MotifPositionConstraintRow;
};

class MotifPosConstLocalItem
    : public MotifConstraintVectorRow<MotifPosConstLocalItem, MotifPosConstLocalItemShared> {
public:
    // The local vector and the base translation share one row template. This label and the record
    // type are what tells the two rows apart.
    static constexpr const char* kLabel = "Local:";
    using MotifConstraintVectorRow::MotifConstraintVectorRow;
};

class MotifPosConstWeightItem
    : public MotifConstraintWeightRow<MotifPosConstWeightItem, MotifPosConstWeightItemShared> {
public:
    using MotifConstraintWeightRow::MotifConstraintWeightRow;
};

class MotifPosConstBaseTItem
    : public MotifConstraintVectorRow<MotifPosConstBaseTItem, MotifPosConstBaseTItemShared> {
public:
    static constexpr const char* kLabel = "Base Trans:";
    using MotifConstraintVectorRow::MotifConstraintVectorRow;
};

class MotifPosConstBaseRItem
    : public MotifConstraintRotationRow<MotifPosConstBaseRItem, MotifPosConstBaseRItemShared> {
public:
    using MotifConstraintRotationRow::MotifConstraintRotationRow;
};

// The template provides storage and activation but no text(), so a row kind based on it has to
// word its own heading.
class MotifPosConstMapGroupItem
    : public MotifConstraintMappingGroupRow<MotifPosConstMapGroupItem, MotifPosConstMapGroupItemShared> {
public:
    using MotifConstraintMappingGroupRow::MotifConstraintMappingGroupRow;
    // "Mapping relative to " and the parent name.
    KtStr text() const override;
};

class MotifPosConstTFItem
    : public MotifConstraintTransformRow<MotifPosConstTFItem, MotifPosConstTFItemShared> {
public:
    using MotifConstraintTransformRow::MotifConstraintTransformRow;
};

// The constraint row with its local, weight, base-translation, base-rotation and mapping rows.
MotifPosConstItem* NewPosConstRow(MotifPosConstItemShared* constraints,
                                  MotifPosConstLocalItemShared* locals,
                                  MotifPosConstWeightItemShared* weights,
                                  MotifPosConstBaseTItemShared* translations,
                                  MotifPosConstBaseRItemShared* rotations,
                                  MotifPosConstMapGroupItemShared* mappings,
                                  MotifPosConstTFItemShared* transforms,
                                  MotifScaleLinCombItemShared* combinations,
                                  MotifScaleCoefItemShared* terms, MotifScaleConstItemShared* constants,
                                  const KhScaleDefData::PositionConst_t& constraint);
// The mapping group with one row per driven transform, in the constraint's transform order.
MotifPosConstMapGroupItem* NewPosConstMapRow(MotifPosConstMapGroupItemShared* mappings,
                                             MotifPosConstTFItemShared* transforms,
                                             MotifScaleLinCombItemShared* combinations,
                                             MotifScaleCoefItemShared* terms,
                                             MotifScaleConstItemShared* constants,
                                             const KhScaleDefData::PositionConst_t& constraint);

// ---- Template members and the builders both contexts share ----

template <class Self, class Shared> KtStr MotifVectorConstraintRow<Self, Shared>::text() const {
    // The width belongs to the record, so rows with the same record get the same name column and
    // the vectors after it line up. A row without a record uses width 0.
    const int width = this->_shared ? this->_shared->widths().probDefBodyName : 0;
    const KtPoint& a = _constraint.local;
    const KtPoint& b = _constraint.global;
    // Each length serves twice: it reduces its vector to a unit direction, and it is a factor of
    // the weight. A local vector (0, 0, 2) and a global vector (0, 3, 0) give the directions (0,
    // 0, 1) and (0, 1, 0) and a weight of 6.
    const float la = sqrtf(a.x * a.x + a.y * a.y + a.z * a.z);
    const float lb = sqrtf(b.x * b.x + b.y * b.y + b.z * b.z);
    const KtStr local = RowFormat("Local:  %.3f  %.3f  %.3f", double(a.x / la), double(a.y / la),
                                  double(a.z / la));
    const KtStr global = RowFormat("Global:  %.3f  %.3f  %.3f", double(b.x / lb),
                                   double(b.y / lb), double(b.z / lb));
    RowTextFormat text;
    text.padded(_constraint.bodyName, width).add("  ");
    // Each vector text gets a column of 30. Without minus signs the local text takes 27 characters
    // and the global one 28, so a few places are left for signs.
    text.leftAligned(local, 30).add("  ").leftAligned(global, 30);
    // Only the product is visible here: lengths 2 and 3 read the same as lengths 1 and 6. The
    // separate lengths remain available through constraint().
    text.format("  Weight: %g", double(la * lb));
    return text.text();
}

template <class Self, class Shared> KtStr MotifConstraintTransformRow<Self, Shared>::text() const {
    RowTextFormat text;
    text.add(FormatTransformType(_typeCode)).add(": [ ");
    // Without a model nothing is put between the brackets, as in "TX: [  ]". The record is
    // dereferenced only inside the branch, after _model() has returned a model.
    const ProbSpecModel* model = this->_model();
    if (model) {
        KtStr column = FormatScaleVarColumn(*model, _mapping.code, this->_shared->widths());
        // Both trims change column itself, so the name added next has exactly one space between it
        // and each bracket.
        column.trimLeading().trimTrailing();
        text.add(column);
    }
    text.add(" ]");
    return text.text();
}

// The kinds and records of one context's position-constraint rows.
template <class Constraint, class Local, class Weight, class BaseT, class BaseR, class MapGroup,
          class Transform>
struct MotifPosConstRowSet {
    // The set neither creates nor deletes these records. The rows keep the pointer they are given
    // and use it in text() and activate(), so a record must outlive its rows. The set is filled as
    // an aggregate, so changing the member order affects each braced list that builds one.
    typename Constraint::SharedRecord* constraints;
    typename Local::SharedRecord* locals;
    typename Weight::SharedRecord* weights;
    typename BaseT::SharedRecord* translations;
    typename BaseR::SharedRecord* rotations;
    typename MapGroup::SharedRecord* mappings;
    typename Transform::SharedRecord* transforms;
    // The combination, term and constant records are the same types in both contexts, so they are
    // not template parameters.
    MotifScaleLinCombItemShared* combinations;
    MotifScaleCoefItemShared* terms;
    MotifScaleConstItemShared* constants;

    // Walks the transform order and makes a row for each transform that is driven. The order holds
    // numbers from 1, and the mappings are indexed by number - 1: for the order 4, 1 the first row
    // uses mappings[3] with type RX and the second uses mappings[0] with type TX.
    MapGroup* newMappingRow(const KhScaleDefData::PositionConst_t& c) const {
        MapGroup* group = new MapGroup(c, mappings);
        // At most six entries are read, one for each transform. A shorter order gives fewer rows,
        // and an empty one gives a group without children.
        const int n = c.transformOrder.count() < 6 ? c.transformOrder.count() : 6;
        for (int i = 0; i < n; ++i) {
            const int number = c.transformOrder[i];
            const int type = TransformTypeOfNumber(number); // ends the program outside 1 to 6
            // An entry may name a transform for which no mapping is stored, and it then gets no
            // row. With four mappings, number 5 is skipped while number 4 is still used. Numbers
            // below 1 never get this far, so the index below cannot be negative.
            if (number > c.mappings.count())
                continue;
            const KhScaleDefData::Mapping& m = c.mappings[number - 1];
            // The sign of the code picks the row: positive for one scaling variable, negative for
            // a linear combination. With code 0 the transform is not driven and gets no row.
            if (m.code > 0)
                group->appendChild(new Transform(type, m, transforms));
            else if (m.code < 0)
                group->appendChild(NewScaleLinCombRow(combinations, type, m, terms, constants));
        }
        return group;
    }

    // Builds the whole subtree of one constraint. The order of the appendChild() calls is the
    // order of the child rows. The result is not attached to anything yet; that is left to the
    // caller.
    Constraint* newRow(const KhScaleDefData::PositionConst_t& c) const {
        Constraint* row = new Constraint(c, constraints);
        row->appendChild(new Local(c.localPosition, locals));
        row->appendChild(new Weight(weights, c.weight));
        row->appendChild(new BaseT(c.baseTranslation, translations));
        float angles[3] = {0.0f, 0.0f, 0.0f};
        const int order[3] = {3, 2, 1};
        // The base rotation is turned into three angles for display. Code that turns edited angles
        // back into a rotation must use the same order 3, 2, 1, or it will arrive at a different
        // rotation.
        KtMatrix3ToEuler(angles, order, c.baseRotation);
        row->appendChild(new BaseR(angles, rotations));
        row->appendChild(newMappingRow(c));
        return row;
    }
};
