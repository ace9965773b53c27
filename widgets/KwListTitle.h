// The title line above a list or table view: a left-aligned title text and, at the right, a
// small form of selection controls: "U" clears the selection, "S" opens the "Select By
// Pattern" dialog, "All" selects every item, and an optional extra button runs a client
// command. The line reaches its view only through a client that the view implements; T is
// the view.
#pragma once

#include <X11/Intrinsic.h>
#include <Xm/Form.h>
#include <Xm/LabelG.h>
#include <Xm/ToggleB.h>

#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"
#include "toolkit/KtStrMatcher.h"
#include "widgets/KwArgList.h"
#include "widgets/KwListAccessories.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwPatternDialog.h"
#include "widgets/KwStyle.h"

// The view's side of the title line, which works on items only through these calls. Positions are
// 1-based, and itemTexts has to return the texts in item order, because a text's index is turned
// into its position.
template <class T> class KwListTitleClient {
public:
    explicit KwListTitleClient(T* view) : _view(view) {}
    virtual ~KwListTitleClient() {}
    virtual bool isMultiSelect() = 0;
    virtual bool hasSelection() = 0;
    virtual int selectedPosition() = 0;
    virtual void selectPosition(int position, bool notify) = 0;
    virtual void selectPositions(const KtArray<int>& positions, bool notify) = 0;
    virtual void selectAll() = 0;
    virtual void deselectAll(bool notify) = 0;
    virtual void showSelection() = 0;
    virtual KtDArray<KtStr> itemTexts() = 0;
    virtual KtArray<void*> closures() = 0;

    T* view() const { return _view; }

private:
    T* _view;
};

// Builds the title line and turns its buttons into calls on the client. The title text and the
// flags are read while create runs, so they have to be set before it. The widget callbacks carry
// this object's address, so it must stay in place as long as its widgets can call back; that also
// rules out copying.
template <class T> class KwListTitle : public KwListTitleBase {
public:
    explicit KwListTitle(KwListTitleClient<T>* titleClient)
        : titleLabel(nullptr), controlFormWanted(false), allToggleWanted(false),
          patternButtonWanted(false), unselectButtonWanted(false), matcher(&_ownMatcher),
          client(titleClient) {}
    KwListTitle(const KwListTitle&) = delete;
    KwListTitle& operator=(const KwListTitle&) = delete;

    // Whether the view builds a title line at all.
    bool isWanted() const {
        // The flags for "U", "S" and "All" do not count by themselves: those controls are made
        // only inside the button form, which needs controlFormWanted or an extra button.
        return (!titleText.isNull() && titleText.length() > 0) || controlFormWanted ||
               extraButtonWanted;
    }

    void create(Widget parent, const char* name, const KwArgList& args) {
        titleForm =
            XmCreateForm(parent, const_cast<char*>(name), args.args(), Cardinal(args.count()));
        if (controlFormWanted || extraButtonWanted) {
            KwArgList formArgs;
            // Attached right, top and bottom but not left, so the form keeps its natural width and
            // leaves the rest of the line to the title.
            formArgs.attachForm("RTB");
            buttonForm = XmCreateForm(titleForm, const_cast<char*>("selUnselForm"), formArgs.args(),
                                      Cardinal(formArgs.count()));
            // Tracks the control made last. The "All" toggle attaches its right side to it, or to
            // the form's edge when it is the first, so the order of the blocks below sets the
            // order on screen.
            Widget previous = nullptr;
            if (unselectButtonWanted) {
                Widget button = addButton(buttonForm, &previous, "U");
                XtAddCallback(button, XmNactivateCallback, _unselect, this);
            }
            if (patternButtonWanted) {
                Widget button = addButton(buttonForm, &previous, "S");
                XtAddCallback(button, XmNactivateCallback, _pattern, this);
                // The dialog hands this pointer back to _apply, which has no other way to find its
                // title line.
                patternDialog.setUserData(this);
                patternDialog.applyCallback = _apply;
                patternDialog.setTitle("Select");
                patternDialog.noPatternLabel = true;
                patternDialog.setModality(0);
                patternDialog.create(buttonForm, "patternDialog");
            }
            if (allToggleWanted) {
                KwArgList toggleArgs;
                toggleArgs.add(XmNlabelString, XtArgVal(toggleArgs.xmString("All")));
                toggleArgs.add(XmNshadowThickness, KwGetShadowThickness());
                toggleArgs.add(XmNhighlightThickness, KwGetHighlightThickness());
                // Without an indicator the toggle looks like a push button, and its shadow shows
                // whether it is set.
                toggleArgs.add(XmNindicatorOn, False);
                toggleArgs.attachForm("TB");
                if (previous)
                    toggleArgs.attachWidgetNoOffset("R", previous);
                else
                    toggleArgs.attachForm("R");
                allToggle = XmCreateToggleButton(buttonForm, const_cast<char*>("allToggle"),
                                                 toggleArgs.args(), Cardinal(toggleArgs.count()));
                XtManageChild(allToggle);
                XtAddCallback(allToggle, XmNvalueChangedCallback, _all, this);
                previous = allToggle;
            }
            addExtraButton(&previous);
            XtManageChild(buttonForm);
        }
        // An empty title leaves titleLabel null; the controls made above stay.
        if (titleText.isNull() || titleText.length() == 0)
            return;
        KwArgList labelArgs;
        labelArgs.add(XmNlabelString, XtArgVal(labelArgs.xmString(titleText.chars())));
        labelArgs.add(XmNalignment, XmALIGNMENT_BEGINNING);
        labelArgs.attachForm("LTB");
        // The label ends where the controls begin, which is why they are made first. Without
        // controls it runs to its natural width.
        if (buttonForm)
            labelArgs.attachWidgetNoOffset("R", buttonForm);
        titleLabel = XmCreateLabelGadget(titleForm, const_cast<char*>("titleLabel"),
                                         labelArgs.args(), Cardinal(labelArgs.count()));
        XtManageChild(titleLabel);
    }

    // The line as the top of a view's form: "listTitle", attached left, right and top, managed.
    Widget createAtTop(Widget parent) {
        KwArgList titleArgs;
        titleArgs.attachForm("LRT");
        create(parent, "listTitle", titleArgs);
        // create leaves the line's own form unmanaged, so a caller that uses it directly with
        // other attachments has to do this too.
        XtManageChild(titleForm);
        return titleForm;
    }

    void unselectPressed() {
        // With nothing selected there is no change to notify the client of.
        if (client->hasSelection())
            client->deselectAll(true);
    }
    void patternPressed() { patternDialog.show(); }
    void allToggled() {
        // The callback runs when the toggle is set and when it is released; releasing it leaves
        // the selection alone.
        if (isAllSet())
            client->selectAll();
    }

    // The dialog's Apply: selects the matching items (the next match in the single-selection
    // policies, so that repeated use steps through them).
    void applyPattern(KwPatternDialog* dialog) {
        KtStr pattern = dialog->pattern();
        KtStr upper = pattern;
        upper.toUpper();
        // Tried here first so that a bad pattern can be reported. collectMatches sets the same
        // pattern again but would just return, which looks the same as finding no match.
        if (!matcher->setPattern(upper.charsOrEmpty(), true, false)) {
            KwReportError(dialog->dialogWidget(), "Invalid pattern.");
            return;
        }
        KtDArray<int> matches;
        collectMatches(pattern, &matches, true);
        // No match clears the old selection, with notification, instead of leaving items selected
        // that do not fit the pattern.
        if (matches.count() == 0) {
            if (client->hasSelection())
                client->deselectAll(true);
            return;
        }
        if (client->isMultiSelect()) {
            // Cleared without notifying, because the call that follows notifies once the new
            // selection is in place.
            if (client->hasSelection())
                client->deselectAll(false);
            client->selectPositions(matches, true);
        } else {
            // Steps to the match after the selected item. With matches 2, 5 and 9 and position 5
            // selected, the target is 9. With 9 selected, or an item that does not match, the loop
            // finds no successor and the target stays at the first match, 2.
            int target = matches[0];
            if (client->hasSelection()) {
                const int current = client->selectedPosition();
                for (int i = 0; i + 1 < matches.count(); ++i)
                    if (matches[i] == current) {
                        target = matches[i + 1];
                        break;
                    }
            }
            client->selectPosition(target, true);
        }
        client->showSelection();
    }

    // Appends the 1-based positions of the items whose text matches, ignoring case.
    void collectMatches(const KtStr& pattern, KtDArray<int>* positions, bool isGlob) {
        // The pattern and, below, each text are put in upper case before they are compared, which
        // is what makes the match ignore case.
        KtStr upper = pattern;
        upper.toUpper();
        if (!matcher->setPattern(upper.charsOrEmpty(), isGlob, false))
            return;
        KtDArray<KtStr> texts = client->itemTexts();
        // Index 0 is position 1. Going upwards keeps the appended positions in rising order, which
        // applyPattern relies on to step down the list.
        for (int i = 0; i < texts.count(); ++i) {
            KtStr text = texts[i];
            text.toUpper();
            if (matcher->matches(text.charsOrEmpty()))
                positions->append(i + 1);
        }
    }

    Widget titleLabel;
    KtStr titleText;
    bool controlFormWanted;
    bool allToggleWanted;
    bool patternButtonWanted;
    bool unselectButtonWanted;
    KwPatternDialog patternDialog;
    // Points to _ownMatcher after construction and can be set to another matcher, which then has
    // to outlive its use here; it is not deleted by this class.
    KtStrMatcher* matcher;
    KwListTitleClient<T>* client; // the view's, not owned

private:
    // Xt takes plain function pointers, so these static functions recover the object from the
    // client data and pass the call on.
    static void _unselect(Widget, XtPointer clientData, XtPointer) {
        static_cast<KwListTitle*>(clientData)->unselectPressed();
    }
    static void _pattern(Widget, XtPointer clientData, XtPointer) {
        static_cast<KwListTitle*>(clientData)->patternPressed();
    }
    static void _all(Widget, XtPointer clientData, XtPointer) {
        static_cast<KwListTitle*>(clientData)->allToggled();
    }
    static int _apply(KwPatternDialog* dialog, void* userData) {
        // The user data was stored as a pointer to this very class, so the cast from void* has to
        // name the same class and not its base.
        static_cast<KwListTitle*>(userData)->applyPattern(dialog);
        return 1;
    }

    KtStrMatcher _ownMatcher;
};
