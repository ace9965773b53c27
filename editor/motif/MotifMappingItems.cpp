/*
 * Builds and serves the rows that show how the transforms of one body are tied to variables. A
 * mapping row takes the body's unlocked map from the model and gets a child for each driven
 * transform; a combination in turn gets one row per term and one for its constant. The rows keep
 * pointers into the map, and the term rows read and write the combination through them, so they
 * depend on that map staying alive. When a new map arrives, MotifMappingRowTargets compares a
 * freshly built tree with the shown one and, if their shapes agree, moves the pointers over.
 */
#include "editor/motif/MotifMappingItems.h"

#include <typeinfo>

#include "editor/ProbSpecModel.h"
#include "editor/RowTextFormat.h"
#include "editor/TransformLabels.h"
#include "model/KaBodyMap.h"
#include "model/KaTransform.h"
#include "scene/KagBody.h"

namespace {

// Radians to degrees in single precision, as the rows show angles.
const float kDegreesPerRadian = 57.295776f;

// Transforms that get a row: combinations, and simple transforms whose id passes the test.
template <class IdTest> int countDriven(const KaUnlockedBodyMap* map, IdTest drivenId) {
    if (!map)
        return 0;
    int n = 0;
    for (int i = 0; i < map->count(); ++i) {
        const KaUnlockedTransform* t = (*map)[i];
        // The id test applies to simple transforms alone; a combination counts whatever its id.
        // With the simple ids 0, 4 and -2 and one combination, the test id != 0 gives 3 and the
        // test id > 0 gives 2.
        if (t->isComb() || (t->isSimple() && drivenId(t->sysVarId())))
            ++n;
    }
    return n;
}

// The two public builders differ only in the Row they pass. The map is looked up once and handed
// to the row, so the row's count and its children come from the same map.
template <class Row>
Row* buildMappingRow(KagBody* body, MotifMappingGroupItemShared* shared,
                     MotifTFItemShared* transforms, MotifTFLinCombItemShared* combinations,
                     MotifTFCombSingleItemShared* terms, MotifTFConstItemShared* constants) {
    // The record itself must not be null, but its model may be. The row then has neither a map nor
    // children, and its count is 0.
    KaUnlockedBodyMap* map = shared->model ? shared->model->unlockedBodyMap(body) : nullptr;
    Row* row = new Row(body, map, shared);
    if (!map)
        return row;
    for (int i = 0; i < map->count(); ++i) {
        KaUnlockedTransform* t = (*map)[i];
        // A simple transform with id 0 gets no row; any other id gets one, negative ids included.
        if (t->isSimple() && t->sysVarId() != 0)
            row->appendChild(new MotifTFItem(body, t, transforms));
        else if (t->isComb())
            row->appendChild(NewLinCombRow(combinations, body, t, terms, constants));
    }
    return row;
}

// Serves both the plain combination row and the one that puts the body name in front, which works
// because their constructors take the same arguments.
template <class Row>
Row* buildLinCombRow(MotifTFLinCombItemShared* combinations, KagBody* body,
                     KaUnlockedTransform* transform, MotifTFCombSingleItemShared* terms,
                     MotifTFConstItemShared* constants) {
    Row* row = new Row(body, transform, combinations);
    // A null transform, or one without a combination, gives a row with neither term rows nor a
    // constant row.
    const KaSysVarComb* comb = transform ? transform->sysVarComb() : nullptr;
    if (!comb)
        return row;
    // A term row stores just its index and looks up the id and coefficient when asked. The
    // constant row comes last and receives the constant by value.
    for (int i = 0; i < comb->numTerms(); ++i)
        row->appendChild(new MotifTFCombSingleItem(body, transform, i, terms));
    row->appendChild(new MotifTFConstItem(body, transform, constants, comb->constant()));
    return row;
}

// Gives an empty string when the model or the body is missing, so callers can add the result
// without a test of their own.
KtStr probDefNameOf(const ProbSpecModel* model, const KagBody* body) {
    return model && body ? model->probDefBodyName(body) : KtStr();
}

} // namespace

// ---- Records ----

void MotifTFItemShared::create(Widget parent) {
    _createMenu(parent);
    _addCommand("editBtn", "Edit...", &MotifTFItemMenuCallbacks::edit);
    _addCommand("convertBtn", "Convert to Linear Combination",
                &MotifTFItemMenuCallbacks::convertToLinearCombination);
}

void MotifTFLinCombItemShared::create(Widget parent) {
    _createMenu(parent);
    _addCommand("reservedBtn", "Append Term...", &MotifTFLinCombItemMenuCallbacks::appendTerm);
}

void MotifTFCombSingleItemShared::create(Widget parent) {
    _createMenu(parent);
    _addCommand("editBtn", "Edit...", &MotifTFCombSingleItemMenuCallbacks::edit);
    _addCommand("removeBtn", "Remove Term", &MotifTFCombSingleItemMenuCallbacks::removeTerm);
}

void MotifTFConstItemShared::create(Widget parent) {
    _createMenu(parent);
    _addCommand("editBtn", "Edit...", &MotifTFConstItemMenuCallbacks::edit);
}

void MotifMappingGroupItemShared::create(Widget parent) {
    _createMenu(parent);
    // Unlike the other commands here, this one has its button kept in the record, so it can be
    // reached after create() has run.
    editButton = _addCommand("editBtn", "Edit...", &MotifMappingGroupItemMenuCallbacks::edit);
}

MotifMappingGroupItem* MotifMappingGroupItemShared::newRow(KagBody* body,
                                                           MotifTFItemShared* transforms,
                                                           MotifTFLinCombItemShared* combinations,
                                                           MotifTFCombSingleItemShared* terms,
                                                           MotifTFConstItemShared* constants) {
    return buildMappingRow<MotifMappingGroupItem>(body, this, transforms, combinations, terms,
                                                  constants);
}

MotifMappingGroupItem* MotifMappingGroupItemShared::newMappingRow(
    KagBody* body, MotifTFItemShared* transforms, MotifTFLinCombItemShared* combinations,
    MotifTFCombSingleItemShared* terms, MotifTFConstItemShared* constants) {
    // The return type is the base class, but the object is a MotifMappingItem, whose text begins
    // with the body's name. sameRows() tells the two apart by their dynamic type.
    return buildMappingRow<MotifMappingItem>(body, this, transforms, combinations, terms,
                                             constants);
}

MotifTFLinCombItem* NewLinCombRow(MotifTFLinCombItemShared* combinations, KagBody* body,
                                  KaUnlockedTransform* transform, MotifTFCombSingleItemShared* terms,
                                  MotifTFConstItemShared* constants) {
    return buildLinCombRow<MotifTFLinCombItem>(combinations, body, transform, terms, constants);
}

MotifTFLinCombItemGroup* NewLinCombGroupRow(MotifTFLinCombItemShared* combinations, KagBody* body,
                                            KaUnlockedTransform* transform,
                                            MotifTFCombSingleItemShared* terms,
                                            MotifTFConstItemShared* constants) {
    return buildLinCombRow<MotifTFLinCombItemGroup>(combinations, body, transform, terms,
                                                    constants);
}

// ---- Mapping rows ----

MotifMappingGroupItem::MotifMappingGroupItem(KagBody* body, KaUnlockedBodyMap* map,
                                             MotifMappingGroupItemShared* shared)
    : MotifSharedItem(shared, false, false), _body(body), _map(map) {}

int MotifMappingGroupItem::drivenCount() const {
    return countDriven(_map, [](int id) { return id != 0; });
}

KtStr MotifMappingGroupItem::text() const {
    return RowFormat("Mapping: %i", drivenCount());
}

int MotifMappingItem::drivenCount() const {
    // Takes positive ids only, where the base row takes every nonzero id.
    return countDriven(map(), [](int id) { return id > 0; });
}

KtStr MotifMappingItem::text() const {
    RowTextFormat text;
    text.add(body() ? body()->name() : KtStr()).format(" Mapping: %i", drivenCount());
    return text.text();
}

// ---- Transform rows ----

MotifTFItem::MotifTFItem(KagBody* body, KaUnlockedTransform* transform, MotifTFItemShared* shared)
    : MotifSharedItem(shared, true, true), _body(body), _transform(transform) {}

KtStr MotifTFItem::text() const {
    return FormatTransformLabel(_transform, _model(), false);
}

void MotifTFItem::activate() {
    _activateWith(&MotifTFItemMenuCallbacks::edit);
}

int MotifTFItem::sysVarId() const {
    // A row without a transform answers 0, the id for which the mapping builder makes no row.
    return _transform ? _transform->sysVarId() : 0;
}

void MotifTFItem::setSysVarId(int id) {
    // Writes straight into the transform that the row points to, so other rows on the same
    // transform read the new id as well.
    if (_transform)
        _transform->setSysVarId(id);
}

KtStr MotifTFItemGroup::text() const {
    RowTextFormat text;
    text.add(probDefNameOf(_model(), _body)).add(' ');
    text.add(MotifTFItem::text());
    return text.text();
}

MotifTFLinCombItem::MotifTFLinCombItem(KagBody* body, KaUnlockedTransform* transform,
                                       MotifTFLinCombItemShared* shared)
    : MotifSharedItem(shared, false, true), _body(body), _transform(transform) {}

KtStr MotifTFLinCombItem::text() const {
    return FormatTransformLabel(_transform, _model(), false);
}

KtStr MotifTFLinCombItemGroup::text() const {
    RowTextFormat text;
    text.add(probDefNameOf(_model(), _body)).add(' ');
    text.add(MotifTFLinCombItem::text());
    return text.text();
}

// ---- Term and constant rows ----

MotifTFCombSingleItem::MotifTFCombSingleItem(KagBody* body, KaUnlockedTransform* transform,
                                             int termIndex, MotifTFCombSingleItemShared* shared)
    : MotifSharedItem(shared, true, true), _body(body), _transform(transform),
      _termIndex(termIndex) {}

namespace {

// Returns the combination only if the index names an existing term. The two readers below rely on
// this as their one check, so a missing combination or an index out of range reads as 0.
const KaSysVarComb* termOwner(const KaUnlockedTransform* transform, int index) {
    const KaSysVarComb* comb = transform ? transform->sysVarComb() : nullptr;
    return comb && index >= 0 && index < comb->numTerms() ? comb : nullptr;
}

// Replaces one term of the combination (the combination keeps no per-term setters).
void replaceTerm(KaUnlockedTransform* transform, int index, int id, float coefficient) {
    KaSysVarComb* comb = transform ? transform->sysVarComb() : nullptr;
    if (!comb || index < 0 || index >= comb->numTerms())
        return;
    // One entry is changed in each list, and a new combination built from them is assigned over
    // the old one. The constant has to be passed along or it would be lost. The assignment happens
    // in place, so the transform still refers to the same object.
    KtDArray<int> ids = comb->ids();
    KtDArray<float> coefficients = comb->coefficients();
    ids[index] = id;
    coefficients[index] = coefficient;
    *comb = KaSysVarComb(coefficients, ids, comb->constant());
}

} // namespace

float MotifTFCombSingleItem::factor() const {
    const KaSysVarComb* comb = termOwner(_transform, _termIndex);
    return comb ? comb->termCoefficient(_termIndex) : 0.0f;
}

void MotifTFCombSingleItem::setFactor(float factor) {
    // Each setter reads back the half of the term it does not change, so the id survives a new
    // factor and the factor survives a new id. With an index out of range the 0 read here is never
    // stored, because replaceTerm() returns first.
    replaceTerm(_transform, _termIndex, sysVarId(), factor);
}

int MotifTFCombSingleItem::sysVarId() const {
    const KaSysVarComb* comb = termOwner(_transform, _termIndex);
    return comb ? comb->termId(_termIndex) : 0;
}

void MotifTFCombSingleItem::setSysVarId(int id) {
    replaceTerm(_transform, _termIndex, id, factor());
}

KtStr MotifTFCombSingleItem::text() const {
    const int id = sysVarId();
    const ProbSpecModel* model = _model();
    // Stays null when there is no model or the id lies outside its variable list; the label then
    // has only the id and the factor to go by.
    const char* description = nullptr;
    if (model && id >= 0 && id < model->sysVars.elementCount())
        description = model->sysVars[id].description.chars();
    return FormatSysVarTermLabel(id, description, factor());
}

void MotifTFCombSingleItem::activate() {
    _activateWith(&MotifTFCombSingleItemMenuCallbacks::edit);
}

MotifTFConstItem::MotifTFConstItem(KagBody* body, KaUnlockedTransform* transform,
                                   MotifTFConstItemShared* shared, float offset)
    : MotifSharedItem(shared, true, true), _body(body), _transform(transform), _offset(offset) {}

KtStr MotifTFConstItem::text() const {
    // The row holds a rotation offset in radians and converts it for the text alone: 1.570796
    // reads "Offset: 90 Degrees". Other type codes show the number as it is.
    if (_transform && _transform->typeCode() == KaUnlockedTransform::combRotation)
        return RowFormat("Offset: %g Degrees", double(_offset * kDegreesPerRadian));
    return RowFormat("Offset: %g", double(_offset));
}

void MotifTFConstItem::activate() {
    _activateWith(&MotifTFConstItemMenuCallbacks::edit);
}

void MotifTFConstItem::setOffset(float offset) {
    // Changes the constant in the combination. The _offset that text() prints is the row's own
    // copy, which MotifMappingRowTargets::take() replaces with that of a fresh row.
    if (KaSysVarComb* comb = _transform ? _transform->sysVarComb() : nullptr)
        comb->setConstant(offset);
}

bool MotifTFConstItem::isRotation() const {
    // Any type code other than combTranslation counts as a rotation. Without a transform both this
    // and isTranslation() are false, so neither can stand in for the negation of the other.
    return _transform && _transform->typeCode() != KaUnlockedTransform::combTranslation;
}

bool MotifTFConstItem::isTranslation() const {
    return _transform && _transform->typeCode() == KaUnlockedTransform::combTranslation;
}

// ---- Taking the targets of a new mapping ----

bool MotifMappingRowTargets::sameRows(const KwHListItem* shown, const KwHListItem* fresh) {
    // Compares dynamic types and child counts, then the children pair by pair, but no ids or
    // coefficients, so trees that differ in values alone still match. A simple transform that
    // became a combination changes its row type, and a removed term changes a count; both make the
    // comparison fail.
    if (typeid(*shown) != typeid(*fresh) || shown->childCount() != fresh->childCount())
        return false;
    const std::vector<KwHListItem*> a = shown->childVector(), b = fresh->childVector();
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameRows(a[i], b[i]))
            return false;
    return true;
}

void MotifMappingRowTargets::take(KwHListItem* shown, const KwHListItem* fresh) {
    // The static casts hold because sameRows() has found equal dynamic types, so take() must not
    // run without that check. The dynamic casts also match derived rows such as MotifTFItemGroup,
    // whose pointers sit in the base class.
    if (auto* group = dynamic_cast<MotifMappingGroupItem*>(shown)) {
        group->_map = static_cast<const MotifMappingGroupItem*>(fresh)->_map;
    } else if (auto* transform = dynamic_cast<MotifTFItem*>(shown)) {
        transform->_transform = static_cast<const MotifTFItem*>(fresh)->_transform;
    } else if (auto* combination = dynamic_cast<MotifTFLinCombItem*>(shown)) {
        combination->_transform = static_cast<const MotifTFLinCombItem*>(fresh)->_transform;
    } else if (auto* term = dynamic_cast<MotifTFCombSingleItem*>(shown)) {
        const auto* from = static_cast<const MotifTFCombSingleItem*>(fresh);
        term->_transform = from->_transform;
        term->_termIndex = from->_termIndex;
    } else if (auto* constant = dynamic_cast<MotifTFConstItem*>(shown)) {
        const auto* from = static_cast<const MotifTFConstItem*>(fresh);
        constant->_transform = from->_transform;
        constant->_offset = from->_offset;
    }
    const std::vector<KwHListItem*> a = shown->childVector(), b = fresh->childVector();
    // b has an entry for each one in a, because sameRows() has compared the child counts at every
    // level.
    for (size_t i = 0; i < a.size(); ++i)
        take(a[i], b[i]);
}

bool MotifMappingRowTargets::adopt(MotifMappingGroupItem* shown,
                                   const MotifMappingGroupItem* fresh) {
    // The full comparison runs before anything is changed, so a false result leaves the shown rows
    // as they were. The bodies must be the same object, because take() does not copy _body.
    // Neither tree is deleted here; fresh stays with the caller whatever the result.
    if (!shown || !fresh || shown->body() != fresh->body() || !sameRows(shown, fresh))
        return false;
    take(shown, fresh);
    return true;
}
