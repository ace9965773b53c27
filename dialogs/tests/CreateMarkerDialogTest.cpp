// The create-marker dialog while the user edits: its widget tree by name in both modes, the
// groups mapped for each kind (never both partner groups), the "Double" button rule, the fields
// and lists filled from a marker, kind changes that replace the held marker keeping its body
// and position with new ids, and Return in a coordinate field.
#include "DialogTestSupport.h"

#include <Xm/RowColumn.h>

#include <memory>
#include <string>
#include <vector>

#include "dialogs/CreateMarkerDialog.h"
#include "dialogs/DialogWidgets.h"
#include "editor/MarkerTexts.h"

#include "MarkerDialogTestSupport.h"

namespace {

using markertest::near;

// Reads the XmNmappedWhenManaged resource, not whether the window is on screen, so it gives an
// answer for a dialog that was never shown. The variable must be a Boolean, because XtVaGetValues
// writes a value of the resource's own size through the pointer.
bool mapped(Widget w) {
    Boolean on = False;
    XtVaGetValues(w, XmNmappedWhenManaged, &on, nullptr);
    return on;
}

// The item table fetched here still belongs to the list widget, so it is only read and never
// freed. Each entry is copied into a std::string, and the result stays valid after the list is
// refilled.
std::vector<std::string> itemTexts(KwComboBox2& comboBox) {
    std::vector<std::string> texts;
    XmStringTable items = nullptr;
    int count = 0;
    XtVaGetValues(comboBox.listWidget(), XmNitems, &items, XmNitemCount, &count, nullptr);
    for (int i = 0; i < count; ++i)
        texts.push_back(KwXmStringText(items[i]).charsOrEmpty());
    return texts;
}

// A dialog of either mode on the small problem; the owner's side disposes of the marker a
// kind change replaced, as the owners do.
struct MarkerDialogFixture : ::testing::Test {
    // The mode is fixed when the dialog is constructed, so a fixture for the other mode passes it
    // up through this constructor. The default one also lets the parameterized fixtures below
    // derive without a constructor of their own.
    explicit MarkerDialogFixture(
        MotifCreateMarkerDialog::Mode mode = MotifCreateMarkerDialog::CreateMode)
        : dialog(mode) {}
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        KtDefaultMessageList.clear();
        // Modality, user data and callbacks are set before create(). The model comes after it,
        // once the widgets exist.
        dialog.setModality(0);
        dialog.setUserData(this);
        // The lambda captures nothing and finds the fixture through the user data pointer. The
        // dialog must already hold the new marker when this runs: the reset then deletes the old
        // marker and takes over the new one. If marker() still returned the old one, the reset
        // would delete the very marker that held goes on pointing to.
        dialog.setTypeChangedCallback([](MotifCreateMarkerDialog* d, void* data) {
            auto* self = static_cast<MarkerDialogFixture*>(data);
            KtNullable<float> w;
            self->typeChanges.push_back(d->marker(w));
            self->held.reset(d->marker(w));
        });
        dialog.setPositionChangedCallback([](MotifCreateMarkerDialog*, void* data) {
            ++static_cast<MarkerDialogFixture*>(data)->positionChanges;
        });
        dialog.create(kwtest::topLevel(), "CreateMarkerDialog");
        dialog.setModel(&m.model);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp has failed or skipped, so there may be no
        // application whose events could be drained.
        if (kwtest::testApp())
            kwtest::waitIdle();
        KtDefaultMessageList.clear();
    }
    // A new marker of the kind on the pelvis at (1, 2, 3), numbered, held by the dialog.
    TempMarker* hold(int code, KtNullable<float> weight = {}) {
        // The codes are 0 Real, 1 Double, 2 Artificial and 3 Temp, the same numbers that
        // kindButton() takes. The marker gets its ids from the model but is not added to it, so a
        // held marker does not count among the model's markers. setMarker() comes last because it
        // fills the fields from the marker as it is at that moment.
        held.reset(editortest::newMarkerOfType(code));
        held->setBody(m.body(1));
        held->setLocalPosition(KtPoint(1, 2, 3));
        m.model.assignNewMarkerIds(held.get());
        dialog.setMarker(held.get(), weight);
        return held.get();
    }
    void choose(int kind) { dialogtest::press(dialog.kindButton(kind)); }

    // Members are destroyed in reverse order, so the model outlives the dialog that points into
    // it.
    markertest::MarkerModel m;
    MotifCreateMarkerDialog dialog;
    // Owns the marker the dialog is showing; the dialog itself works on a plain pointer. A test in
    // which the dialog deletes the marker must release this one.
    std::unique_ptr<TempMarker> held;
    // What marker() returned at each kind change, in order. The pointers are not owned, and an
    // entry dangles once a later change has replaced its marker.
    std::vector<TempMarker*> typeChanges;
    int positionChanges = 0;
};

struct EditDialogFixture : MarkerDialogFixture {
    EditDialogFixture() : MarkerDialogFixture(MotifCreateMarkerDialog::EditMode) {}
};

// Looks up a dotted path of widget names below root. A missing widget fails the test with the path
// in the message, but the test carries on with null, so use XtNameToWidget directly where absence
// is the expected result.
Widget at(Widget root, const char* path) {
    Widget w = XtNameToWidget(root, path);
    EXPECT_NE(w, nullptr) << path;
    return w;
}

// Motif stores XmNcolumns as a short, so the variable must be a short as well.
short columnsOf(Widget field) {
    short columns = 0;
    XtVaGetValues(field, XmNcolumns, &columns, nullptr);
    return columns;
}

// The parts both modes share below the type.
void expectCommonTree(MotifCreateMarkerDialog& d) {
    Widget c = d.contentForm();
    EXPECT_EQ(kwtest::labelText(at(c, "upper_form.IDsFrame.title")), "ID");
    EXPECT_EQ(at(c, "upper_form.IDsFrame"), d.idsFrame());
    EXPECT_EQ(at(c, "upper_form.IDsFrame.workarea.scaleTextField"), d.scaleTextField());
    EXPECT_EQ(columnsOf(d.scaleTextField()), 3);
    EXPECT_EQ(kwtest::labelText(at(c, "upper_form.WeightFrame.title")), "Weight");
    EXPECT_EQ(at(c, "upper_form.WeightFrame.workarea.weightTextField"), d.weightTextField());
    EXPECT_EQ(columnsOf(d.weightTextField()), 10);
    EXPECT_EQ(at(c, "coordinatesFrame"), d.coordinatesFrame());
    EXPECT_EQ(kwtest::labelText(at(c, "coordinatesFrame.title")), "Coordinates");
    EXPECT_EQ(at(c, "coordinatesFrame.workarea.form"), d.relativeToForm());
    EXPECT_EQ(kwtest::labelText(at(c, "coordinatesFrame.workarea.form.label")), "Relative to");
    EXPECT_EQ(at(c, "coordinatesFrame.workarea.form.bodies"), d.bodiesComboBox().widget());
    EXPECT_EQ(d.bodiesComboBox().columns(), 20);
    const char* fields[3] = {"x", "y", "z"};
    const char* labels[3] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis) {
        const std::string base = std::string("coordinatesFrame.workarea.") + fields[axis];
        EXPECT_EQ(at(c, base.c_str()), d.coordinateField(axis));
        EXPECT_EQ(columnsOf(d.coordinateField(axis)), 15);
        EXPECT_EQ(kwtest::labelText(at(c, (base + "_label").c_str())), labels[axis]);
    }
    // The artificial group is the second frame of that name.
    EXPECT_STREQ(XtName(d.artificialFrame()), "coordinatesFrame");
    // Two children of the content form share the name "coordinatesFrame", and a path from the form
    // can lead to only one of them. The path checks above expect that to be the coordinates group,
    // so this frame is reached through its accessor and its parent is compared instead.
    EXPECT_EQ(XtParent(d.artificialFrame()), c);
    EXPECT_EQ(kwtest::labelText(XtNameToWidget(d.artificialFrame(), "title")), "Other Marker");
    EXPECT_EQ(XtNameToWidget(d.artificialFrame(), "workarea.optionMenu"), d.useMenu());
    EXPECT_EQ(kwtest::labelText(XmOptionLabelGadget(d.useMenu())), "Use ");
    EXPECT_STREQ(XtName(d.localCoordsItem()), "LocalCoordsItem");
    EXPECT_EQ(kwtest::labelText(d.localCoordsItem()), "Local Coordinates");
    EXPECT_STREQ(XtName(d.globalCoordsItem()), "GlobalCoordsItem");
    EXPECT_EQ(kwtest::labelText(d.globalCoordsItem()), "Global Coordinates");
    EXPECT_EQ(XtNameToWidget(d.artificialFrame(), "workarea.comboBox"),
              d.artificialBodiesComboBox().widget());
    EXPECT_TRUE(d.artificialBodiesComboBox().hasLabel());
    EXPECT_EQ(d.artificialBodiesComboBox().columns(), 20);
    EXPECT_EQ(at(c, "doubleMarkerOtherFrame"), d.doubleFrame());
    EXPECT_EQ(kwtest::labelText(at(c, "doubleMarkerOtherFrame.title")), "Other Marker");
    EXPECT_EQ(at(c, "doubleMarkerOtherFrame.workarea.comboBox"),
              d.doublePartnersComboBox().widget());
    EXPECT_EQ(d.doublePartnersComboBox().columns(), 42);
    // Both partner groups start out hidden, before any marker has been handed in.
    EXPECT_FALSE(mapped(d.artificialFrame()));
    EXPECT_FALSE(mapped(d.doubleFrame()));
    EXPECT_EQ(d.buttonSet(), 2);
}

TEST_F(MarkerDialogFixture, buildsTheCreateModeTreeByName) {
    Widget c = dialog.contentForm();
    EXPECT_EQ(at(c, "upper_form.spring_box.optionMenu"), dialog.kindMenu());
    EXPECT_EQ(kwtest::labelText(XmOptionLabelGadget(dialog.kindMenu())), "Type:");
    Widget pane = nullptr;
    // The option menu is a row column of its own; its buttons are children of the pulldown pane
    // that this resource names.
    XtVaGetValues(dialog.kindMenu(), XmNsubMenuId, &pane, nullptr);
    ASSERT_NE(pane, nullptr);
    EXPECT_STREQ(XtName(pane), "optionPane");
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(pane, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    std::vector<std::string> buttons;
    for (Cardinal i = 0; i < count; ++i)
        buttons.push_back(std::string(XtName(children[i])) + " " + kwtest::labelText(children[i]));
    // Name and label are joined into one string, so a single comparison covers the order, the
    // names and the labels. The menu order is not the code order: Temporary comes first but has
    // code 3, which is why the buttons are also checked by code below.
    EXPECT_EQ(buttons, (std::vector<std::string>{"temporaryItem Temporary", "realItem Real",
                                                  "doubleItem Double", "artificialItem Artificial"}));
    EXPECT_STREQ(XtName(dialog.kindButton(3)), "temporaryItem");
    EXPECT_STREQ(XtName(dialog.kindButton(0)), "realItem");
    EXPECT_STREQ(XtName(dialog.kindButton(1)), "doubleItem");
    EXPECT_STREQ(XtName(dialog.kindButton(2)), "artificialItem");
    EXPECT_EQ(dialog.descriptionLabel(), nullptr);
    expectCommonTree(dialog);
}

TEST_F(EditDialogFixture, buildsTheEditModeTreeByName) {
    Widget c = dialog.contentForm();
    // The kind menu must be absent here, so the lookup avoids at(), which would report the null as
    // a failure.
    EXPECT_EQ(XtNameToWidget(c, "upper_form.spring_box.optionMenu"), nullptr);
    EXPECT_EQ(dialog.kindMenu(), nullptr);
    EXPECT_EQ(kwtest::labelText(at(c, "upper_form.spring_box.label")), "Type:");
    EXPECT_EQ(at(c, "upper_form.spring_box.description"), dialog.descriptionLabel());
    // The text before any marker is set. Once a marker is handed in, the label shows a short form
    // of its kind, such as "Dbl".
    EXPECT_EQ(kwtest::labelText(dialog.descriptionLabel()), "WWWWWWWW");
    expectCommonTree(dialog);
}

// One row per mode and kind. The description is compared only in edit mode; the create mode rows
// leave it empty.
struct GroupCase {
    const char* label;
    MotifCreateMarkerDialog::Mode mode;
    MarkerType kind;
    const char* description; // edit mode
};

// GoogleTest finds this overload by the argument's type and prints the label instead of the raw
// bytes of the struct. It has to stay in the same namespace as the type.
void PrintTo(const GroupCase& c, std::ostream* os) {
    *os << c.label;
}

// Does not derive from MarkerDialogFixture, because the mode comes from the parameter and the
// dialog is therefore built in the test body.
class Groups : public ::testing::TestWithParam<GroupCase> {
protected:
    void SetUp() override { VANDRA_REQUIRE_XT_APP(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

TEST_P(Groups, areMappedForTheKindShown) {
    const GroupCase& c = GetParam();
    markertest::MarkerModel m;
    m.add(0);
    MotifCreateMarkerDialog dialog(c.mode);
    dialog.setModality(0);
    dialog.create(kwtest::topLevel(), "markerDialog");
    dialog.setModel(&m.model);
    // Start from another kind so that every group has to change.
    std::unique_ptr<TempMarker> other(
        editortest::newMarkerOfType(c.kind == kDoubleMarker ? kArtificialMarker : kDoubleMarker));
    // A Double case starts from an Artificial marker and the other kinds start from a Double. For
    // a Real marker, for example, the Double group is mapped first and the second setMarker() has
    // to hide it again.
    dialog.setMarker(other.get(), {});
    std::unique_ptr<TempMarker> shown(editortest::newMarkerOfType(c.kind));
    dialog.setMarker(shown.get(), {});
    EXPECT_EQ(dialog.currentKind(), c.kind);
    EXPECT_EQ(mapped(dialog.doubleFrame()), c.kind == kDoubleMarker);
    EXPECT_EQ(mapped(dialog.artificialFrame()), c.kind == kArtificialMarker);
    // This form is managed and unmanaged, unlike the partner groups, which stay managed and only
    // change their mapping. That is why the check differs from the two above.
    EXPECT_EQ(bool(XtIsManaged(dialog.relativeToForm())), c.kind == kTempMarker);
    // XtIsSensitive also takes the ancestors into account, so a disabled frame around a field
    // would fail here too.
    EXPECT_TRUE(XtIsSensitive(dialog.scaleTextField()));
    EXPECT_TRUE(XtIsSensitive(dialog.idsFrame()));
    EXPECT_TRUE(XtIsSensitive(dialog.weightTextField()));
    Boolean editable = False;
    XtVaGetValues(dialog.weightTextField(), XmNeditable, &editable, nullptr);
    EXPECT_TRUE(editable);
    if (c.mode == MotifCreateMarkerDialog::EditMode) {
        EXPECT_EQ(kwtest::labelText(dialog.descriptionLabel()), c.description);
        // Sensitivity of the Artificial group follows the mode and not the kind: in edit mode it
        // is disabled even while it is shown, and in create mode it is enabled even while it is
        // hidden.
        EXPECT_FALSE(XtIsSensitive(dialog.artificialFrame()));
    } else {
        EXPECT_EQ(OptionMenuShown(dialog.kindMenu()), dialog.kindButton(c.kind));
        EXPECT_TRUE(XtIsSensitive(dialog.artificialFrame()));
    }
}

const GroupCase groupCases[] = {
    {"CreateReal", MotifCreateMarkerDialog::CreateMode, kRealMarker, ""},
    {"CreateDouble", MotifCreateMarkerDialog::CreateMode, kDoubleMarker, ""},
    {"CreateArtificial", MotifCreateMarkerDialog::CreateMode, kArtificialMarker, ""},
    {"CreateTemp", MotifCreateMarkerDialog::CreateMode, kTempMarker, ""},
    {"EditReal", MotifCreateMarkerDialog::EditMode, kRealMarker, "Real"},
    {"EditDouble", MotifCreateMarkerDialog::EditMode, kDoubleMarker, "Dbl"},
    {"EditArtificial", MotifCreateMarkerDialog::EditMode, kArtificialMarker, "Artfl"},
    {"EditTemp", MotifCreateMarkerDialog::EditMode, kTempMarker, "Temp"},
};

// The label becomes the last part of the test name, as in
// Kinds/Groups.areMappedForTheKindShown/CreateReal. GoogleTest requires it to be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, Groups, ::testing::ValuesIn(groupCases),
                         [](const ::testing::TestParamInfo<GroupCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(MarkerDialogFixture, doubleCannotBeChosenAgainWhileItIsShownWithNoPartnerToChoose) {
    // The model has no markers here, so the partner list of a Double is bound to be empty.
    hold(0);
    EXPECT_TRUE(XtIsSensitive(dialog.kindButton(1)));
    choose(1);
    EXPECT_EQ(dialog.currentKind(), 1);
    EXPECT_FALSE(XtIsSensitive(dialog.kindButton(1)));
    choose(3);
    // Leaving Double makes it available again, even though there is still no partner in the model.
    EXPECT_TRUE(XtIsSensitive(dialog.kindButton(1)));
}

TEST_F(MarkerDialogFixture, aDoubleHandedInWithPartnersToChooseKeepsDoubleSensitive) {
    m.add(0);
    hold(1);
    // The one entry is the Real marker in the model. The held Double is not in the model and adds
    // nothing to the count.
    EXPECT_EQ(dialog.doublePartnersComboBox().itemCount(), 1);
    EXPECT_TRUE(XtIsSensitive(dialog.kindButton(1)));
}

TEST_F(MarkerDialogFixture, fillsIdWeightPositionAndTheListsFromAFixedMarker) {
    TempMarker* real = m.add(0, m.body(1));
    TempMarker* temp = m.add(3);
    TempMarker* art = m.add(2);
    // The cast is valid because hold(1) creates a DoubleMarker. It is changed after hold() has
    // already filled the dialog, so the second setMarker() below is needed to bring the partner,
    // weight and id into the fields.
    DoubleMarker* dbl = static_cast<DoubleMarker*>(hold(1));
    dbl->pairedMarker = real;
    dbl->weight = 3.25f;
    SetMarkerFirstFieldId(*dbl, 7);
    dialog.setMarker(dbl, {});
    // A fixed marker shows its first field ID here, not its Scale ID.
    EXPECT_EQ(dialogtest::fieldText(dialog.scaleTextField()), "7");
    EXPECT_EQ(dialogtest::fieldText(dialog.weightTextField()), "3.25");
    EXPECT_EQ(dialogtest::fieldText(dialog.coordinateField(0)), "1");
    EXPECT_EQ(dialogtest::fieldText(dialog.coordinateField(1)), "2");
    EXPECT_EQ(dialogtest::fieldText(dialog.coordinateField(2)), "3");
    // Problem-definition names, in model order.
    EXPECT_EQ(itemTexts(dialog.bodiesComboBox()), (std::vector<std::string>{"Pelvis", "ThighPD"}));
    EXPECT_EQ(itemTexts(dialog.artificialBodiesComboBox()),
              (std::vector<std::string>{"Pelvis", "ThighPD"}));
    EXPECT_FALSE(dialog.artificialBodiesComboBox().hasSelection());
    // The fixed markers of the model in list order, the Double's partner selected.
    EXPECT_EQ(itemTexts(dialog.doublePartnersComboBox()),
              (std::vector<std::string>{FormatMarkerRow(*real, m.model).chars(),
                                        FormatMarkerRow(*art, m.model).chars()}));
    // Positions in the combo box count from 1, as in a Motif list, and 0 means not found. The Temp
    // marker added between the two is skipped, so the Artificial one is at position 2.
    EXPECT_EQ(dialog.doublePartnersComboBox().closureAt(2), art);
    ASSERT_TRUE(dialog.doublePartnersComboBox().hasSelection());
    EXPECT_EQ(dialog.doublePartnersComboBox().selectedClosure(), real);
    EXPECT_EQ(dialog.doublePartnersComboBox().positionOf(temp), 0) << "a Temp marker is no partner";
}

TEST_F(MarkerDialogFixture, fillsATempMarkerWithItsScaleIdAndReferenceBody) {
    m.add(0);
    TempMarker* temp = hold(3);
    // A Temp marker shows its Scale ID in the same field where a fixed marker shows its field ID.
    EXPECT_EQ(dialogtest::fieldText(dialog.scaleTextField()), std::to_string(temp->scaleId()));
    // Bound to the pelvis, which is its reference body too.
    ASSERT_TRUE(dialog.bodiesComboBox().hasSelection());
    EXPECT_EQ(dialog.bodiesComboBox().selectedClosure(), m.body(1));
    EXPECT_FALSE(dialog.doublePartnersComboBox().hasSelection());

    // The thigh's entry reads "ThighPD", not its model name "Thigh": found all the same.
    temp->referenceBody = m.body(2);
    dialog.setMarker(temp, {});
    ASSERT_TRUE(dialog.bodiesComboBox().hasSelection());
    EXPECT_EQ(dialog.bodiesComboBox().selectedClosure(), m.body(2));

    // With no reference body the selection must be cleared, not left on the thigh from the
    // previous call.
    temp->referenceBody = nullptr;
    dialog.setMarker(temp, {});
    EXPECT_FALSE(dialog.bodiesComboBox().hasSelection());
}

TEST_F(MarkerDialogFixture, anUnsetCoordinateShowsAsAnEmptyField) {
    // This marker is created directly instead of through hold(), so no position was ever set.
    // Empty fields keep that state apart from a real position of 0.
    held.reset(new RealMarker);
    dialog.setMarker(held.get(), {});
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(dialogtest::fieldText(dialog.coordinateField(axis)), "");
}

TEST_F(EditDialogFixture, anEditedMarkerIsNotListedAsItsOwnPartner) {
    TempMarker* real = m.add(0);
    // Here the Double is part of the model, so without the exclusion it would be listed next to
    // the Real marker and the count would be 2.
    TempMarker* dbl = m.add(1);
    dialog.setMarker(dbl, {});
    ASSERT_EQ(dialog.doublePartnersComboBox().itemCount(), 1);
    EXPECT_EQ(dialog.doublePartnersComboBox().closureAt(1), real);
}

TEST_F(MarkerDialogFixture, theScalingWeightTravelsWithTheMarkerUnshown) {
    TempMarker* real = hold(0, 4.5f);
    // The typed 1.5 must not reach the scaling weight: marker() returns the 4.5 that came in with
    // setMarker().
    dialogtest::setFieldText(dialog.weightTextField(), "1.5");
    KtNullable<float> w;
    EXPECT_EQ(dialog.marker(w), real);
    ASSERT_TRUE(w.hasValue());
    EXPECT_FLOAT_EQ(w.value, 4.5f);
    dialog.setMarker(real, {});
    // w still holds 4.5 from the first call, so marker() has to clear it when there is no weight,
    // not just leave it alone.
    dialog.marker(w);
    EXPECT_FALSE(w.hasValue());
}

TEST_F(MarkerDialogFixture, clearFieldsEmptiesAllButTheWeight) {
    m.add(0);
    hold(1);
    dialog.clearFields();
    EXPECT_EQ(dialogtest::fieldText(dialog.scaleTextField()), "");
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(dialogtest::fieldText(dialog.coordinateField(axis)), "");
    // The weight field keeps its text while the ID, the coordinates and all three lists are
    // emptied.
    EXPECT_EQ(dialogtest::fieldText(dialog.weightTextField()), "2");
    EXPECT_EQ(dialog.bodiesComboBox().itemCount(), 0);
    EXPECT_EQ(dialog.artificialBodiesComboBox().itemCount(), 0);
    EXPECT_EQ(dialog.doublePartnersComboBox().itemCount(), 0);
}

struct KindChangeCase {
    const char* label;
    int from, to;
    int scaleId, firstFieldId; // of the new marker
};

void PrintTo(const KindChangeCase& c, std::ostream* os) {
    *os << c.label;
}

// MarkerDialogFixture is already a GoogleTest test class, so only the parameter interface is
// added. Deriving from TestWithParam would bring in a second Test base.
class KindChange : public MarkerDialogFixture,
                   public ::testing::WithParamInterface<KindChangeCase> {};

// Over Real markers 1 and 2 (Scale IDs 1, 2) and a Temp marker (Scale ID 3).
TEST_P(KindChange, replacesTheMarkerKeepingBodyAndPositionWithNewIds) {
    const KindChangeCase& c = GetParam();
    m.add(0);
    m.add(0);
    m.add(3);
    TempMarker* before = hold(c.from);
    // Changed on the marker after hold() filled the fields, which still read 1, 2, 3. The new
    // marker must therefore get its position from the old marker and not from the text on screen.
    before->setLocalPosition(KtPoint(-1, 0.5f, 8));
    choose(c.to);
    // Exactly one callback per change, and asserted so that typeChanges[0] exists below.
    ASSERT_EQ(typeChanges.size(), 1u);
    KtNullable<float> w;
    TempMarker* now = dialog.marker(w);
    EXPECT_EQ(typeChanges[0], now);
    // The type change callback has deleted the old marker by now, so before may be compared but
    // not dereferenced.
    EXPECT_NE(now, before);
    EXPECT_EQ(now->typeCode(), c.to);
    EXPECT_EQ(dialog.currentKind(), c.to);
    EXPECT_EQ(now->body, m.body(1));
    EXPECT_TRUE(now->positionSet);
    EXPECT_TRUE(near(now->localPosition, KtPoint(-1, 0.5f, 8)));
    EXPECT_EQ(now->scaleId(), c.scaleId);
    EXPECT_EQ(MarkerFirstFieldIdOf(*now), c.firstFieldId);
    EXPECT_EQ(MarkerPairOf(*now), nullptr);
    // With RealToDouble the field reads "3", the field ID, although the Scale ID is 4. With
    // RealToTemp it reads "4", the Scale ID.
    EXPECT_EQ(dialogtest::fieldText(dialog.scaleTextField()),
              std::to_string(now->isFixed() ? c.firstFieldId : c.scaleId));
    EXPECT_EQ(mapped(dialog.doubleFrame()), c.to == 1);
    EXPECT_EQ(mapped(dialog.artificialFrame()), c.to == 2);
    EXPECT_EQ(bool(XtIsManaged(dialog.relativeToForm())), c.to == 3);
}

// The columns after the label are the old kind, the new kind, the Scale ID and the first field ID.
// A Temp marker has no field ID, hence 0. A new fixed marker gets field ID 3, after the two Real
// markers. The Scale ID depends on the kind: a new Real expects 3, which the model's Temp marker
// carries too, while the others expect 4.
const KindChangeCase kindChangeCases[] = {
    {"RealToTemp", 0, 3, 4, 0},
    {"TempToReal", 3, 0, 3, 3},
    {"RealToDouble", 0, 1, 4, 3},
    {"DoubleToArtificial", 1, 2, 4, 3},
    {"ArtificialToTemp", 2, 3, 4, 0},
};

INSTANTIATE_TEST_SUITE_P(Kinds, KindChange, ::testing::ValuesIn(kindChangeCases),
                         [](const ::testing::TestParamInfo<KindChangeCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(MarkerDialogFixture, choosingTheKindShownChangesNothing) {
    TempMarker* real = hold(0);
    const int scaleId = real->scaleId();
    // Text that is typed but not yet applied. It must survive choosing the same kind, which shows
    // that the fields are not refilled, and the marker's own Scale ID must not pick it up.
    dialogtest::setFieldText(dialog.scaleTextField(), "17");
    choose(0);
    KtNullable<float> w;
    EXPECT_EQ(dialog.marker(w), real);
    EXPECT_TRUE(typeChanges.empty());
    EXPECT_EQ(real->scaleId(), scaleId);
    EXPECT_EQ(dialogtest::fieldText(dialog.scaleTextField()), "17");
}

TEST_F(MarkerDialogFixture, aKindWithNoIdLeftShowsTheMessageAndKeepsTheMarker) {
    TempMarker* full = m.add(3);
    // 999 is the highest Scale ID allowed, so a new Temp marker would need 1000 and cannot be
    // created.
    full->setScaleId(999);
    TempMarker* real = hold(0);
    kwtest::ModalDeadline deadline;
    // Has to exist before the kind is chosen: the message box comes up and is answered during
    // choose(), and its text is checked right after.
    dialogtest::BoxAnswerer boxes;
    dialog.show();
    kwtest::waitIdle();
    choose(3);
    ASSERT_EQ(boxes.texts().size(), 1u) << boxes.joined();
    EXPECT_NE(boxes.texts()[0].find("Cannot create a new marker because a marker's Scale ID "
                                    "cannot be greater than 999."),
              std::string::npos)
        << boxes.texts()[0];
    KtNullable<float> w;
    EXPECT_EQ(dialog.marker(w), real);
    EXPECT_TRUE(typeChanges.empty());
    // The dialog must fall back to Real completely, with the kind and the groups matching the
    // marker it still holds.
    EXPECT_EQ(dialog.currentKind(), 0);
    EXPECT_FALSE(XtIsManaged(dialog.relativeToForm()));
    // The message has been shown, so it must not stay queued and turn up again with a later one.
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    dialog.hide();
}

TEST_F(MarkerDialogFixture, showAlwaysStartsTheArtificialGroupAtGlobalCoordinates) {
    hold(2);
    // Moves the menu away from Global first; otherwise the check could pass without show() doing
    // anything.
    ShowInOptionMenu(dialog.useMenu(), dialog.localCoordsItem());
    dialog.show();
    kwtest::waitIdle();
    EXPECT_EQ(OptionMenuShown(dialog.useMenu()), dialog.globalCoordsItem());
    dialog.hide();
}

// The texts typed into the three fields and the message box expected on Return. The position is
// accepted exactly when the message is empty.
struct ReturnCase {
    const char* label;
    const char* x;
    const char* y;
    const char* z;
    const char* message; // empty: taken
};

void PrintTo(const ReturnCase& c, std::ostream* os) {
    *os << c.label;
}

class ReturnInCoordinates : public MarkerDialogFixture,
                            public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(ReturnInCoordinates, setsThePositionOnlyWhenAllThreeParse) {
    const ReturnCase& c = GetParam();
    TempMarker* marker = hold(0);
    dialog.show();
    kwtest::waitIdle();
    dialogtest::setFieldText(dialog.coordinateField(0), c.x);
    dialogtest::setFieldText(dialog.coordinateField(1), c.y);
    dialogtest::setFieldText(dialog.coordinateField(2), c.z);
    kwtest::ModalDeadline deadline;
    dialogtest::BoxAnswerer boxes;
    // Return is pressed in each field in turn, because each must read all three. In the EmptyY
    // case, Return in X also reports the missing Y.
    for (int axis = 0; axis < 3; ++axis) {
        boxes.clear();
        const int changesBefore = positionChanges;
        dialogtest::activate(dialog.coordinateField(axis));
        // For an accepted position the expected message is empty, so this also checks that no box
        // came up.
        EXPECT_EQ(boxes.joined(), c.message);
        if (*c.message) {
            EXPECT_EQ(positionChanges, changesBefore);
            // Still the position from hold(): the fields that could be read must not be stored on
            // their own.
            EXPECT_TRUE(near(marker->localPosition, KtPoint(1, 2, 3)));
        } else {
            // The callback runs on every accepted Return, even when the position is the same as
            // before, so the counter goes from 0 to 3 over the loop.
            EXPECT_EQ(positionChanges, changesBefore + 1);
            EXPECT_TRUE(near(marker->localPosition, KtPoint(4, -5.5f, 1e-3f)));
        }
    }
    // Neither outcome rewrites the field, so the user can correct the text that was typed.
    EXPECT_EQ(dialogtest::fieldText(dialog.coordinateField(1)), c.y);
    dialog.hide();
}

// The "nan" row matters because the C number functions accept that text as a number, so a
// successful parse alone is not enough to take a coordinate.
const ReturnCase returnCases[] = {
    {"AllThree", "4", "-5.5", "0.001", ""},
    {"EmptyY", "4", "", "0.001", "No value entered for Y Coordinate."},
    {"UnreadableX", "four", "-5.5", "0.001", "Invalid input for X Coordinate."},
    {"NaNZ", "4", "-5.5", "nan", "Invalid input for Z Coordinate."},
};

INSTANTIATE_TEST_SUITE_P(Texts, ReturnInCoordinates, ::testing::ValuesIn(returnCases),
                         [](const ::testing::TestParamInfo<ReturnCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(MarkerDialogFixture, deleteMarkerTakesAnArtificialPartnerWithIt) {
    ArtificialMarker* art = static_cast<ArtificialMarker*>(hold(2));
    // Nothing in the test owns this partner, so deleteMarker() is expected to free it together
    // with the held marker.
    art->pairedMarker = new ArtificialMarker;
    dialog.deleteMarker();
    // Gives up ownership without deleting; otherwise the fixture would delete the marker a second
    // time.
    held.release(); // deleted by the dialog
    KtNullable<float> w;
    EXPECT_EQ(dialog.marker(w), nullptr);
    dialog.deleteMarker(); // nothing held: nothing happens
}

TEST_F(MarkerDialogFixture, anotherModelEmptiesTheListsThatPointIntoTheOldOne) {
    m.add(0);
    hold(1);
    // Makes sure there is something to clear, since the checks for empty lists below would
    // otherwise prove nothing.
    ASSERT_GT(dialog.doublePartnersComboBox().itemCount(), 0);
    markertest::MarkerModel other;
    dialog.setModel(&other.model);
    EXPECT_EQ(dialog.bodiesComboBox().itemCount(), 0);
    EXPECT_EQ(dialog.artificialBodiesComboBox().itemCount(), 0);
    EXPECT_EQ(dialog.doublePartnersComboBox().itemCount(), 0);
    // The second model is a local and is destroyed before the fixture's dialog, so the dialog must
    // let go of it first.
    dialog.setModel(nullptr);
}

} // namespace
