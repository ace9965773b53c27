// ProbSpecComponentChooser: the modal form in which the user names the member files of a
// ".psp": the graphics model, the search parameters, the problem definition with the way its
// bodies are matched to the model's, the body definition, the scaling definition and the
// limits. Every file is checked when it is chosen; the problem definition can be chosen only
// after a valid model, and the three members that depend on it only after a valid problem
// definition. The chooser fills itself from a descriptor and yields a new one; loading the
// members is the main window's business.
#pragma once

#include <X11/Intrinsic.h>

#include <memory>

#include "probdata/KhProbSpec.h"
#include "toolkit/KtStr.h"

class KwAlignedColumn;
class KwDirSpecSelector;
class KwOptDirSpecSelector;

class ProbSpecComponentChooser {
public:
    // The members in the order of the form, top to bottom.
    enum Member { kModel, kSearchParameters, kProbDef, kBodyDef, kScaleDef, kLimits, kMemberCount };

    ProbSpecComponentChooser();
    ~ProbSpecComponentChooser();
    ProbSpecComponentChooser(const ProbSpecComponentChooser&) = delete;
    ProbSpecComponentChooser& operator=(const ProbSpecComponentChooser&) = delete;

    // Builds the form dialog (full application modal, no window-manager close) under the parent.
    void create(Widget parent, const char* name);
    bool notCreated() const { return _dialog == nullptr; }
    void setTitle(const KtStr& title);
    // No model, every optional member off, "Name" matching, the dependent parts insensitive.
    void clear();
    void setSpec(const KhProbSpec& spec);
    // A new descriptor from the form: member times 0, no user values.
    KhProbSpec spec() const;
    // Stores the path and points the six file dialogs at their default directories.
    void setPspPath(const KtStr& path);
    const KtStr& pspPath() const { return _pspPath; }
    // Shows the form and waits: KwResultOk, KwResultCancel, or KwResultWaiting when the form
    // went away unanswered.
    int runModal();
    void show();

    // The parts, for the main window's tests.
    Widget dialog() const { return _dialog; }
    Widget okButton() const { return _okButton; }
    Widget cancelButton() const { return _cancelButton; }
    Widget optionMenu() const { return _optionMenu; }
    Widget idButton() const { return _idButton; }
    Widget nameButton() const { return _nameButton; }
    Widget probDefForm() const { return _probDefForm; }
    KwDirSpecSelector& selector(Member member) const;
    KwOptDirSpecSelector& optionalSelector(Member member) const; // not kModel

private:
    static void _okPressed(Widget, XtPointer self, XtPointer);
    static void _cancelPressed(Widget, XtPointer self, XtPointer);
    static bool _check(KwDirSpecSelector* selector, const char* path, void* self);
    static void _changed(KwDirSpecSelector* selector, void* self);
    bool _checkMember(Member member, KwDirSpecSelector& selector, const char* path);
    void _setDependentsSensitive(bool sensitive);
    void _showPath(Member member, const KtStr& path);
    void _switchOff(Member member);
    Member _memberOf(const KwDirSpecSelector* selector) const;

    Widget _dialog = nullptr;
    Widget _optionMenu = nullptr;
    Widget _idButton = nullptr;
    Widget _nameButton = nullptr;
    Widget _probDefForm = nullptr;
    Widget _okButton = nullptr;
    Widget _cancelButton = nullptr;
    std::unique_ptr<KwAlignedColumn> _buttons;
    std::unique_ptr<KwDirSpecSelector> _selectors[kMemberCount];
    KtStr _pspPath;
    int _result = 0;
};
