// The body-map dialog: edits the ordered translations and rotations of one body, each driven
// by one variable or by a linear combination, on copies of the body map, of the whole mapping
// and of the variable table, and writes them back only when OK is pressed. In system-variable
// mode the variables are the model's system variables; in scaling mode they are the scaling
// variables and the body map is a position constraint's transform list.
#pragma once

#include "dialogs/VarChooserDialogs.h"
#include "editor/SysVar.h"
#include "model/KaBodyMap.h"
#include "model/KaGraphicMapping.h"
#include "probdata/KhScaleDefData.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"
#include "widgets/KwDialog.h"
#include "widgets/KwHList.h"
#include "widgets/KwLayout.h"

class ProbSpecModel;

// Fills the map (emptied first) for the body id from a position constraint's transform order
// (degree-of-freedom codes 1 to 6) and its six mappings (the mapping of code c at c - 1): a
// code value of 0 or more gives a single-variable transform on that id (0 locked), a negative
// one a combination of the mapping's terms (factor values as coefficients) and its constant's
// value. Offsets and measured-constant numbers are not carried. Codes outside 1 to 6, or
// without a mapping, are passed over.
void BodyMapFromVarMappings(KaUnlockedBodyMap& map, int bodyId, const KtArray<int>& order,
                            const KtArray<KhScaleDefData::Mapping>& mappings);

// The inverse: order[i] becomes the code of the map's i-th transform and the mapping of that
// code gets its variable (code max(id, 0), constant 0, no terms) or its combination (code
// -(n + 1), the constant, the n terms). Offsets and measured numbers become 0. An order shorter
// than the map and fewer than six mappings are grown so that nothing is lost.
void BodyMapToVarMappings(KtArray<int>& order, KtArray<KhScaleDefData::Mapping>& mappings,
                          const KaUnlockedBodyMap& map);

class MotifBodyMapEditDialog : public KwDialog<MotifBodyMapEditDialog> {
public:
    // A row of the transform list. Rows point into the edited body map and the dialog and own
    // neither; the list is rebuilt whenever a transform they point to goes.
    class TransformItem : public KwHListItem {
    public:
        TransformItem(KaUnlockedTransform* transform, MotifBodyMapEditDialog* dialog)
            : _transform(transform), _dialog(dialog) {}
        ~TransformItem() override;
        // Rows are never cloned.
        KwHListItem* clone() const override { return nullptr; }
        virtual TransformItem* itself() { return this; }
        virtual bool canMove() const = 0;
        virtual bool canRemove() const = 0;
        virtual bool canEdit() const = 0;
        virtual bool canConvert() const = 0;
        virtual void remove(KwHList& list) = 0;
        virtual void edit() = 0;

        KaUnlockedTransform* transform() const { return _transform; }
        MotifBodyMapEditDialog* dialog() const { return _dialog; }

    protected:
        KaUnlockedTransform* _transform;
        MotifBodyMapEditDialog* _dialog;
    };

    // A translation or rotation on one variable.
    class StandardTrans : public TransformItem {
    public:
        StandardTrans(KaUnlockedTransform* transform, MotifBodyMapEditDialog* dialog);
        ~StandardTrans() override;
        KtStr text() const override;
        bool canMove() const override { return true; }
        bool canRemove() const override { return true; }
        bool canEdit() const override { return true; }
        bool canConvert() const override { return true; }
        // Warns when a type-one body names the variable and no other transform shares it.
        void remove(KwHList& list) override;
        // Opens the variable chooser on the transform.
        void edit() override;
    };

    // A combination translation or rotation; its children are the terms and the constant.
    class CombinationTrans : public TransformItem {
    public:
        CombinationTrans(KaUnlockedTransform* transform, MotifBodyMapEditDialog* dialog);
        ~CombinationTrans() override;
        KtStr text() const override;
        bool canMove() const override { return true; }
        bool canRemove() const override { return true; }
        bool canEdit() const override { return false; }
        bool canConvert() const override { return false; }
        void remove(KwHList& list) override;
        void edit() override {}
    };

    // One term of a combination.
    class SysVarComb : public CombinationTrans {
    public:
        SysVarComb(KaUnlockedTransform* transform, MotifBodyMapEditDialog* dialog, int position);
        ~SysVarComb() override;
        KtStr text() const override;
        bool canMove() const override { return false; }
        bool canRemove() const override { return true; }
        bool canEdit() const override { return true; }
        // Removes the term at the row's position; the others keep their order.
        void remove(KwHList& list) override;
        // Opens the combination-term dialog on the term.
        void edit() override;
        int position() const { return _position; }

    private:
        int _position;
    };

    // The constant of a combination.
    class SysVarConst : public CombinationTrans {
    public:
        SysVarConst(KaUnlockedTransform* transform, MotifBodyMapEditDialog* dialog);
        ~SysVarConst() override;
        KtStr text() const override;
        bool canMove() const override { return false; }
        bool canRemove() const override { return false; }
        bool canEdit() const override { return true; }
        void remove(KwHList&) override {}
        // Opens the constant dialog, in degrees for a rotation.
        void edit() override;
    };

    MotifBodyMapEditDialog();
    ~MotifBodyMapEditDialog() override;

    // Rebuilds the list, then shows the dialog.
    void show() override;
    // Writes the copies back into the model; always lets OK go on.
    int preOk() override;
    void createContents(Widget contentForm) override;

    // The model (not owned); reloads the mapping copy and the variable table copy from it.
    void setModel(ProbSpecModel* model);
    // The edited body map becomes a copy of the map without its locked single-variable
    // transforms.
    void setBodyMap(const KaUnlockedBodyMap& map);
    // The edited body map becomes an empty one (body id -1).
    void clearBodyMap();
    // Completes the edited body map to six degrees of freedom in place and returns it.
    KaUnlockedBodyMap& bodyMap();

    // Appends a translation (or rotation) along the axis (0 X, 1 Y, 2 Z) driven by a new
    // variable; nothing when the map already has that kind along that axis.
    void addTransform(bool rotation, int axis);
    // The list's commands on the selected row; nothing when it does not apply.
    void removeSelected();
    void convertSelected();
    void editSelected();
    // The selected row, or null (none or several).
    TransformItem* selectedRow();

    // What the dialog is working on.
    const KaUnlockedBodyMap& editedBodyMap() const { return _bodyMap; }
    const KaGraphicMapping& mappingCopy() const { return _mapping; }
    const SysVarList& sysVarCopy() const { return _sysVars; }
    KwHList& list() { return _list; }
    ProbSpecModel* model() const { return _model; }
    // The shared-use suffix of a transform of the edited body map: " (also used by: ...)" or
    // empty.
    KtStr sharedUseSuffix(const KaUnlockedTransform* t) const;

    // Widgets and sub-dialogs, for the owner's and the tests' use.
    Widget translationButton(int axis) const { return _transButtons[axis]; }
    Widget rotationButton(int axis) const { return _rotButtons[axis]; }
    Widget removeButton() const;
    Widget convertButton() const;
    Widget editButton() const;
    StdSysVarChooserDialog& variableChooser() { return _chooser; }
    MotifCombinationEditDialog& termDialog() { return _termDialog; }
    ConstantEditDialog& constantDialog() { return _constantDialog; }

    // Two transforms are equivalent when of the same type and axis and driven alike (equal
    // ids; combinations with the same set of term ids), or when one is a single-variable
    // transform and the other a combination of the same kind and axis that is exactly that
    // variable (one term, coefficient 1, constant 0).
    static bool equivalent(const KaUnlockedTransform& a, const KaUnlockedTransform& b);

private:
    KwHList _list;
    KwAlignedColumn _noColumn;
    KwAlignedColumn _rotColumn;
    KwAlignedColumn _transColumn;

public:
    bool scalingMode = false; // set by the owner before first use

private:
    KaUnlockedBodyMap _bodyMap;
    KaGraphicMapping _mapping;
    SysVarList _sysVars;
    ProbSpecModel* _model = nullptr; // not owned

public:
    KtStr referenceName; // the body the transforms are relative to (scaling mode)

private:
    ConstantEditDialog _constantDialog;
    MotifCombinationEditDialog _termDialog;
    StdSysVarChooserDialog _chooser;

    // The transform (and term) a sub-dialog was opened on.
    KaUnlockedTransform* _editTarget = nullptr;
    int _editTermPosition = -1;

    Widget _transButtons[3] = {nullptr, nullptr, nullptr};
    Widget _rotButtons[3] = {nullptr, nullptr, nullptr};
    KwListButton<KwList>* _removeButton = nullptr;  // owned by the list
    KwListButton<KwList>* _convertButton = nullptr; // owned by the list
    KwListButton<KwList>* _editButton = nullptr;    // owned by the list

    void _rebuildList();
    void _addRows(KaUnlockedTransform* t, bool expanded);
    void _refreshMappingCopy();
    void _removeUnusedNewSysVars();
    // After a row's removal: the copies brought up to date and the list rebuilt.
    void _afterRemoval();
    bool _holds(const KaUnlockedTransform* t) const;
    bool _isProtected(int id) const;
    void _hideSubDialogs();
    void _createSubDialogs();
    bool _hasRowFor(const KaUnlockedTransform* t, int before) const;
    void _followRows();

    void _addPressed(XtPointer clientData, XtPointer);
    void _editVariable(KaUnlockedTransform* t);
    void _editTerm(KaUnlockedTransform* t, int position);
    void _editConstant(KaUnlockedTransform* t);
    static void _chooserOk(StdVarChooserDialog* chooser, void* self);
    static void _termOk(MotifCombinationEditDialog* dialog, void* self);
    static void _constantOk(ConstantEditDialog* dialog, void* self);
    static void _hideTerm(MotifCombinationEditDialog* dialog, void*);
    static void _hideConstant(ConstantEditDialog* dialog, void*);
    static void _selectionChanged(KwHList* list, void* self);
    static void _removeActivated(KwList*, void* self, void*);
    static void _convertActivated(KwList*, void* self, void*);
    static void _editActivated(KwList*, void* self, void*);
    static bool _mayRemove(KwList*, void* self, KuListBtnsClient<KwList>*);
    static bool _mayConvert(KwList*, void* self, KuListBtnsClient<KwList>*);
    static bool _mayEdit(KwList*, void* self, KuListBtnsClient<KwList>*);
    static int _mayMove(KwHList*, void* self, int direction);
    static int _moveState(KwList*, void* self);
    static void _afterMove(KwList*, void* self, int direction);
};
