/*
 * A file dialog for problem specification files that shows, below the file list, which member
 * files the chosen file names. create() builds two parallel columns of six labels, and
 * showPreview() fills them by parsing the chosen file into a temporary KhProbSpec. run() shows the
 * dialog modally and, after OK, reads the file again into the caller's object and checks its
 * members. Preview problems appear only in the labels, whereas run() reports on the default
 * message list. The label arrays, the captions and member() share one index order, which differs
 * from the order of the rows on screen.
 */
#include "app/KhwProbSpecOpenDialog.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/ScrolledW.h>

#include <sstream>
#include <string>

#include "toolkit/KtFile.h"
#include "toolkit/KtFileDescriptor.h"
#include "toolkit/KtMessageList.h"
#include "widgets/KwArgList.h"
#include "widgets/KwConstruct.h"
#include "widgets/KwStyle.h"
#include "widgets/KwXUtil.h"

namespace {

// Indexes of the six members in the order of the label names.
enum { kModel, kProbDef, kBodyDef, kScaleDef, kLimits, kSearch };

// The order the rows are stacked in, top to bottom.
const int kStackOrder[6] = {kModel, kSearch, kProbDef, kBodyDef, kScaleDef, kLimits};

// Indexed by the member enum and not by screen row, so a new member needs its text at the same
// position as its enum value.
const char* const kCaptionTexts[6] = {"Graphics Model:",     "Problem Definition:",
                                      "Body Definition:",    "Scaling Definition:",
                                      "Limits:",             "Search Parameters:"};

// The default case stands for kSearch. The reference points into spec and is valid only as long as
// spec is.
const KtFileTimestamp& member(const KhProbSpec& spec, int i) {
    switch (i) {
    case kModel: return spec.model;
    case kProbDef: return spec.probDef;
    case kBodyDef: return spec.unscaledBodyDef;
    case kScaleDef: return spec.scaleDef;
    case kLimits: return spec.limits;
    default: return spec.searchParameters;
    }
}

Pixel backgroundOf(Widget w) {
    Pixel p = 0;
    XtVaGetValues(w, XmNbackground, &p, nullptr);
    return p;
}

// One stacked column of labels named "<prefix>_<n>", each under the one before.
void buildColumn(Widget form, const char* prefix, Widget* labels) {
    // The widget name carries the member index plus one, not the row. With kStackOrder the names
    // run from top to bottom as label_1, label_6, label_2, label_3, label_4, label_5, and resource
    // settings that address a label by name depend on this.
    Widget above = nullptr;
    for (int row = 0; row < 6; ++row) {
        const int i = kStackOrder[row];
        KtStr name;
        name.format("%s_%d", prefix, i + 1);
        KwArgList args;
        args.attachForm("L");
        if (above)
            args.attachWidgetNoOffset("T", above);
        else
            args.attachForm("T");
        args.add(XmNlabelString, XtArgVal(args.xmString("")));
        labels[i] = KwCreateManagedWidgetWithArgList(XmCreateLabel, form, name.chars(), args);
        above = labels[i];
    }
}

// A member the specification does not name is no error. Existence is tested before read access, so
// a missing file gets its own message and at most one message is added for a member.
void checkMember(const KtFileTimestamp& entry, const char* name, bool tryCompressed) {
    if (entry.path.isNull())
        return;
    if (!KtFileExists(entry.path, tryCompressed))
        KtDefaultMessageList.error("Specified %s does not exist.", name);
    else if (!KtFileReadable(entry.path, tryCompressed))
        KtDefaultMessageList.error("You do not have read access to the %s.", name);
}

} // namespace

KhwProbSpecOpenDialog::KhwProbSpecOpenDialog() : KwFSDialog(KtStr("ProblemSpec")) {}

KhwProbSpecOpenDialog::~KhwProbSpecOpenDialog() = default;

void KhwProbSpecOpenDialog::create(Widget parent, const char* name) {
    // The child area is requested before the base class builds the dialog and fetched afterwards.
    // Without one, the method stops here and no preview labels are built.
    requestChildArea();
    KwDialogBase::create(parent, name);
    Widget area = childArea();
    if (!area)
        return;
    // A double click in the directory list changes the directory, which rescans and so
    // blanks the preview; a file chosen in the file list reaches onFileSelected.
    XtVaSetValues(area, XmNresizePolicy, XmRESIZE_ANY, XmNnoResize, False, nullptr);
    KwArgList childArgs;
    childArgs.attachForm("LRTB");
    childArgs.add(XmNresizePolicy, XmRESIZE_ANY);
    childArgs.add(XmNnoResize, False);
    Widget childForm = KwCreateManagedWidgetWithArgList(XmCreateForm, area, "childForm", childArgs);

    KwArgList headerArgs;
    headerArgs.attachForm("LRT");
    Widget header = KwCreateManagedWidgetWithArgList(XmCreateForm, childForm, "headerForm", headerArgs);
    KwArgList contentsArgs;
    contentsArgs.attachForm("LT");
    contentsArgs.add(XmNlabelString, XtArgVal(contentsArgs.xmString("Contents")));
    KwCreateManagedWidgetWithArgList(XmCreateLabel, header, "contentsLabel", contentsArgs);

    KwArgList scrolledArgs;
    scrolledArgs.attachForm("LRB");
    scrolledArgs.attachWidgetNoOffset("T", header);
    // With automatic scrolling Motif manages the clipping and the scroll bars itself, and these
    // appear only when the labels need more room than the window has.
    scrolledArgs.add(XmNscrollingPolicy, XmAUTOMATIC);
    scrolledArgs.add(XmNscrollBarDisplayPolicy, XmAS_NEEDED);
    scrolledArgs.add(XmNshadowThickness, 2);
    scrolledArgs.add(XmNheight, 145);
    _scrolledWindow = KwCreateManagedWidgetWithArgList(XmCreateScrolledWindow, childForm,
                                                       "detailsScrolledWindow", scrolledArgs);
    KwApplyScrolledWindowStyle(_scrolledWindow);

    KwArgList areaArgs;
    // The background is read after the style was applied, so that the forms inside the window take
    // on whatever colour it has by then.
    areaArgs.add(XmNbackground, XtArgVal(backgroundOf(_scrolledWindow)));
    Widget scrolledArea = KwCreateManagedWidgetWithArgList(XmCreateForm, _scrolledWindow,
                                                           "scrolledArea", areaArgs);
    const Pixel background = backgroundOf(scrolledArea);
    KwArgList labelFormArgs;
    labelFormArgs.attachForm("LT");
    labelFormArgs.add(XmNbackground, XtArgVal(background));
    Widget labelForm = KwCreateManagedWidgetWithArgList(XmCreateForm, scrolledArea, "labelForm", labelFormArgs);
    KwArgList valueFormArgs;
    valueFormArgs.attachWidget("L", labelForm, 5);
    valueFormArgs.attachForm("T");
    valueFormArgs.add(XmNbackground, XtArgVal(background));
    Widget valueForm = KwCreateManagedWidgetWithArgList(XmCreateForm, scrolledArea, "value_form", valueFormArgs);
    buildColumn(labelForm, "label", _captions);
    buildColumn(valueForm, "value", _values);
}

// Either column may lack its widgets, so each label is tested before it is set.
void KhwProbSpecOpenDialog::_setAll(const char* text) {
    for (int i = 0; i < 6; ++i) {
        if (_captions[i])
            KwSetLabelString(_captions[i], text);
        if (_values[i])
            KwSetLabelString(_values[i], text);
    }
}

void KhwProbSpecOpenDialog::clearPreview() { _setAll(" "); }

// The text goes into the caption of the model, which is the top row. Blanking everything first
// removes the entries of the file previewed before.
void KhwProbSpecOpenDialog::_showMessage(const char* text) {
    _setAll(" ");
    if (_captions[kModel])
        KwSetLabelString(_captions[kModel], text);
}

// Reads the whole file into memory and parses it in two steps, header first, so that a file of
// another kind is told apart from a damaged specification. Each failure replaces the preview with
// one line of text and ends the method. Nothing is kept from the parse except the label texts.
void KhwProbSpecOpenDialog::showPreview() {
    if (!_captions[kModel])
        return;
    const KtStr path = selectedPath();
    // The preview reads with a list of its own: it leaves nothing behind on the default list
    // and does not disturb what is already there.
    KtMessageList messages;
    // Only a regular file is read: a named pipe or a device chosen in the file list would
    // hold the whole program in the read until something wrote to it.
    KtFileDescriptor file(path.isNull() ? -1 : KtOpenRegularFile(path.chars(), &messages));
    std::string bytes;
    if (!file.isOpen() || !KtReadAll(file.get(), &bytes)) {
        _showMessage("Unable to open file.");
        return;
    }
    // The contents are already in memory, so the descriptor is closed before the parse.
    file.reset();
    std::istringstream in(bytes);
    KhProbSpec spec;
    if (!spec.readHeader(in, nullptr, &messages)) {
        _showMessage("Not a problem specification file.");
        return;
    }
    spec.readEntries(in, &messages);
    // The outcome is judged by the newest message on the local list.
    if (messages.newestIsError()) {
        _showMessage("Error reading problem specification file.");
        return;
    }
    for (int i = 0; i < 6; ++i) {
        KwSetLabelString(_captions[i], kCaptionTexts[i]);
        // Only the model may be present in compressed form, so only its path is resolved, just as
        // checkMemberFiles() allows compression for the model alone. A member without a path is
        // shown as "none".
        KtStr shown = member(spec, i).path;
        if (i == kModel && !shown.isNull())
            shown = KtResolveCompressedPath(shown.chars());
        KwSetLabelString(_values[i], shown.isNull() ? "none" : KtBaseName(shown.chars()).chars());
    }
}

// The preview is cleared first, because the file it describes may not be in the list that the
// rescan produces.
void KhwProbSpecOpenDialog::rescan() {
    clearPreview();
    KwFSDialog::rescan();
}

void KhwProbSpecOpenDialog::checkMemberFiles(const KhProbSpec& spec) {
    // The mark separates errors added by these checks from those already on the list, so the
    // closing summary is added only when one of the six members failed, and it follows the
    // individual messages.
    const KtMessageMark mark = KtDefaultMessageList.mark();
    checkMember(spec.model, "MODEL", true);
    checkMember(spec.searchParameters, "SEARCHPARAMETERS", false);
    checkMember(spec.probDef, "PROBDEF", false);
    checkMember(spec.unscaledBodyDef, "UNSCALEDBODYDEF", false);
    checkMember(spec.scaleDef, "SCALEDEF", false);
    checkMember(spec.limits, "LIMITS", false);
    if (KtDefaultMessageList.anyErrorSince(mark))
        KtDefaultMessageList.addError("Unable to load Problem Specification file.");
}

// Returns true when the user confirmed and the file was read without error. Missing or unreadable
// members do not change that result: they are reported only on the default message list, which the
// caller has to look at as well.
bool KhwProbSpecOpenDialog::run(KhProbSpec& target, const KtStr& initialPath) {
    if (!initialPath.isNull())
        setFileName(initialPath, false);
    // The framework's modal run shows the dialog as every file dialog is shown (history,
    // rescan, stored name selected) and waits for OK (1) or Cancel and window close (2).
    const int result = runModal();
    close();
    if (widget())
        KwFlushEvents(widget());
    // Cancelling returns before the target is touched and without a message.
    if (result != KwResultOk)
        return false;
    const KtMessageMark mark = KtDefaultMessageList.mark();
    // The file is read directly into the target, so after a failed read the caller cannot count on
    // its earlier contents.
    target.readFile(selectedPath().chars(), &KtDefaultMessageList);
    if (KtDefaultMessageList.errorSince(mark))
        return false;
    checkMemberFiles(target);
    return true;
}
