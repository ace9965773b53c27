// The rows that show how a body's transforms are driven by system variables: the mapping group
// of a body (and its variant of the "Mapping" list), one row per driven transform (and the
// flat variants of the "Transform" list, which also name the body), and under a transform
// driven by a linear combination one row per term and one for the constant offset.
#pragma once

#include "editor/motif/MotifProbSpecItem.h"

class KagBody;
class KaUnlockedBodyMap;
class KaUnlockedTransform;
class MotifMappingGroupItem;
class MotifTFItem;
class MotifTFLinCombItem;
class MotifTFCombSingleItem;
class MotifTFConstItem;
class MotifMappingRowTargets;

// ---- Menu-callbacks interfaces ----
class MotifMappingGroupItemMenuCallbacks {
public:
    virtual void edit(MotifMappingGroupItem* row) = 0;
};

class MotifTFItemMenuCallbacks {
public:
    virtual void edit(MotifTFItem* row) = 0;
    virtual void convertToLinearCombination(MotifTFItem* row) = 0;
};

class MotifTFLinCombItemMenuCallbacks {
public:
    virtual void appendTerm(MotifTFLinCombItem* row) = 0;
};

class MotifTFCombSingleItemMenuCallbacks {
public:
    virtual void edit(MotifTFCombSingleItem* row) = 0;
    virtual void removeTerm(MotifTFCombSingleItem* row) = 0;
};

class MotifTFConstItemMenuCallbacks {
public:
    virtual void edit(MotifTFConstItem* row) = 0;
};

// ---- Shared menu records ----
class MotifTFItemShared : public MotifItemShared<MotifTFItem, MotifTFItemMenuCallbacks> {
public:
    // "editBtn" "Edit...", "convertBtn" "Convert to Linear Combination".
    void create(Widget parent);
};

class MotifTFLinCombItemShared
    : public MotifItemShared<MotifTFLinCombItem, MotifTFLinCombItemMenuCallbacks> {
public:
    // "reservedBtn" "Append Term...".
    void create(Widget parent);
};

class MotifTFCombSingleItemShared
    : public MotifItemShared<MotifTFCombSingleItem, MotifTFCombSingleItemMenuCallbacks> {
public:
    // "editBtn" "Edit...", "removeBtn" "Remove Term".
    void create(Widget parent);
};

class MotifTFConstItemShared
    : public MotifItemShared<MotifTFConstItem, MotifTFConstItemMenuCallbacks> {
public:
    // "editBtn" "Edit...".
    void create(Widget parent);
};

class MotifMappingGroupItemShared
    : public MotifItemShared<MotifMappingGroupItem, MotifMappingGroupItemMenuCallbacks> {
public:
    Widget editButton = nullptr;

    // "editBtn" "Edit...".
    void create(Widget parent);
    // The body's mapping row with its transform rows (the body's map from the model).
    MotifMappingGroupItem* newRow(KagBody* body, MotifTFItemShared* transforms,
                                  MotifTFLinCombItemShared* combinations,
                                  MotifTFCombSingleItemShared* terms,
                                  MotifTFConstItemShared* constants);
    // The same as a row of the "Mapping" list, which also names the body.
    MotifMappingGroupItem* newMappingRow(KagBody* body, MotifTFItemShared* transforms,
                                         MotifTFLinCombItemShared* combinations,
                                         MotifTFCombSingleItemShared* terms,
                                         MotifTFConstItemShared* constants);
};

// ---- Rows ----
class MotifMappingGroupItem
    : public MotifSharedItem<MotifMappingGroupItem, MotifMappingGroupItemShared> {
    friend class MotifMappingRowTargets;

public:
    MotifMappingGroupItem(KagBody* body, KaUnlockedBodyMap* map, MotifMappingGroupItemShared* shared);
    // "Mapping: %i" with the combinations and the simple transforms of an id other than 0.
    KtStr text() const override;
    KagBody* body() const { return _body; }
    KaUnlockedBodyMap* map() const { return _map; }
    // The number the row's text shows.
    virtual int drivenCount() const;

private:
    KagBody* _body;          // not owned
    KaUnlockedBodyMap* _map; // not owned; may be null
};

class MotifMappingItem : public MotifMappingGroupItem {
public:
    using MotifMappingGroupItem::MotifMappingGroupItem;
    // The body's name and " Mapping: %i", counting simple transforms of an id above 0.
    KtStr text() const override;
    int drivenCount() const override;
};

class MotifTFItem : public MotifSharedItem<MotifTFItem, MotifTFItemShared> {
    friend class MotifMappingRowTargets;

public:
    MotifTFItem(KagBody* body, KaUnlockedTransform* transform, MotifTFItemShared* shared);
    KtStr text() const override;
    void activate() override;
    KagBody* body() const { return _body; }
    KaUnlockedTransform* transform() const { return _transform; }
    // The system variable of the model's transform.
    int sysVarId() const;
    void setSysVarId(int id);

protected:
    KagBody* _body;
    KaUnlockedTransform* _transform;
};

class MotifTFItemGroup : public MotifTFItem {
public:
    using MotifTFItem::MotifTFItem;
    // The body's problem-definition name, a blank, the transform's label.
    KtStr text() const override;
};

class MotifTFLinCombItem : public MotifSharedItem<MotifTFLinCombItem, MotifTFLinCombItemShared> {
    friend class MotifMappingRowTargets;

public:
    MotifTFLinCombItem(KagBody* body, KaUnlockedTransform* transform,
                       MotifTFLinCombItemShared* shared);
    KtStr text() const override;
    KagBody* body() const { return _body; }
    KaUnlockedTransform* transform() const { return _transform; }

protected:
    KagBody* _body;
    KaUnlockedTransform* _transform;
};

class MotifTFLinCombItemGroup : public MotifTFLinCombItem {
public:
    using MotifTFLinCombItem::MotifTFLinCombItem;
    KtStr text() const override;
};

class MotifTFCombSingleItem
    : public MotifSharedItem<MotifTFCombSingleItem, MotifTFCombSingleItemShared> {
    friend class MotifMappingRowTargets;

public:
    MotifTFCombSingleItem(KagBody* body, KaUnlockedTransform* transform, int termIndex,
                          MotifTFCombSingleItemShared* shared);
    // The term's label with the variable's description.
    KtStr text() const override;
    void activate() override;
    KagBody* body() const { return _body; }
    KaUnlockedTransform* transform() const { return _transform; }
    int termIndex() const { return _termIndex; }
    // The row's term of the model's combination (0 when the term is gone).
    float factor() const;
    void setFactor(float factor);
    int sysVarId() const;
    void setSysVarId(int id);

private:
    KagBody* _body;
    KaUnlockedTransform* _transform;
    int _termIndex;
};

class MotifTFConstItem : public MotifSharedItem<MotifTFConstItem, MotifTFConstItemShared> {
    friend class MotifMappingRowTargets;

public:
    MotifTFConstItem(KagBody* body, KaUnlockedTransform* transform,
                     MotifTFConstItemShared* shared, float offset);
    // "Offset: %g Degrees" of a combination rotation (in degrees), else "Offset: %g".
    KtStr text() const override;
    void activate() override;
    KagBody* body() const { return _body; }
    KaUnlockedTransform* transform() const { return _transform; }
    float offset() const { return _offset; }
    // Writes the model transform's offset; the row keeps the offset it was built with.
    void setOffset(float offset);
    bool isRotation() const;
    bool isTranslation() const;

private:
    KagBody* _body;
    KaUnlockedTransform* _transform;
    float _offset;
};

// A combination row with one row per term, then the constant row.
MotifTFLinCombItem* NewLinCombRow(MotifTFLinCombItemShared* combinations, KagBody* body,
                                  KaUnlockedTransform* transform, MotifTFCombSingleItemShared* terms,
                                  MotifTFConstItemShared* constants);
// The same for the "Transform" list.
MotifTFLinCombItemGroup* NewLinCombGroupRow(MotifTFLinCombItemShared* combinations, KagBody* body,
                                            KaUnlockedTransform* transform,
                                            MotifTFCombSingleItemShared* terms,
                                            MotifTFConstItemShared* constants);

// Points the rows of a body's mapping group, built before its mapping was replaced, at the
// objects of the new mapping: when the freshly built group has the same rows (the same kind of
// row at every place), every shown row takes the map, transform, term and offset of its fresh
// counterpart and true is returned; otherwise nothing changes and the group must be replaced.
// The shown rows' old targets are never read (they may be gone).
class MotifMappingRowTargets {
public:
    static bool adopt(MotifMappingGroupItem* shown, const MotifMappingGroupItem* fresh);

private:
    static bool sameRows(const KwHListItem* shown, const KwHListItem* fresh);
    static void take(KwHListItem* shown, const KwHListItem* fresh);
};
