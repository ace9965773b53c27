// The scaling limit row: its widget tree by name, setValue and value over unbounded, plain and
// measured numbers (the offset not kept), its three messages on the default list, the toggle
// handler that always runs, the option menu's two forms, and its callbacks.
#include "DialogTestSupport.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleB.h>

#include <memory>
#include <string>
#include <vector>

#include "dialogs/ScaleLimitRow.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "widgets/KwArgList.h"
#include "widgets/KwXUtil.h"

namespace {

typedef KhScaleDefData::ScaleFloat ScaleFloat;
// The number that stands for no limit. An upper limit uses it as it is and a lower limit uses its
// negative.
const float unbounded = KhScaleDefData::kUnbounded;

// Reads the mappedWhenManaged resource, which tells which form the row has chosen to show, and not
// whether a window is visible. The local has to be an Xt Boolean because the toolkit writes a
// value of that size through the pointer.
bool mapped(Widget w) {
    Boolean m = False;
    XtVaGetValues(w, XmNmappedWhenManaged, &m, nullptr);
    return m;
}

// Builds a fresh row in its own form for each test and records what its two callbacks report, so
// tests can compare whole sequences of events.
struct RowFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        form = XtVaCreateWidget("rowTestForm", xmFormWidgetClass, kwtest::topLevel(), nullptr);
        row.reset(new ScaleLimitRow);
        // The callbacks capture nothing; the fixture travels as the data pointer and is cast back
        // inside them.
        row->setCallbacks(
            [](ScaleLimitRow* r, void* data) {
                static_cast<RowFixture*>(data)->focusEvents.push_back(r->hasFocus());
            },
            [](ScaleLimitRow*, void* data, float v) {
                static_cast<RowFixture*>(data)->values.push_back(v);
            },
            this);
        KwArgList args;
        args.attachForm("TLR");
        row->create(form, "Upper Limit", args);
        row->manage();
        // The form was created unmanaged and is managed only now, with the row complete, so it is
        // laid out with its children in place.
        XtManageChild(form);
        kwtest::waitIdle();
    }
    void TearDown() override {
        // The row goes before the form, since its widgets are children of that form.
        row.reset();
        // Still null when SetUp gave up before creating it, as TearDown runs in that case too.
        if (form) {
            XtDestroyWidget(form);
            kwtest::waitIdle();
        }
        KtDefaultMessageList.clear();
    }
    Widget form = nullptr;
    std::unique_ptr<ScaleLimitRow> row;
    // Holds the row's focus flag as it stood inside each focus callback, in order.
    std::vector<bool> focusEvents;
    std::vector<float> values;
};

TEST_F(RowFixture, buildsItsTreeByName) {
    Widget frame = row->frame();
    EXPECT_STREQ(XtName(frame), "frame");
    // Paths are relative to the frame and spell out each level, so a widget that moves to another
    // parent fails even if it keeps its name.
    const char* const paths[] = {"toggle",
                                 "form",
                                 "form.optionMenu",
                                 "form.value_form",
                                 "form.value_form.thumbwheel",
                                 "form.value_form.text",
                                 "form.reference_form",
                                 "form.reference_form.idLabel",
                                 "form.reference_form.idText",
                                 "form.reference_form.referenceLabel",
                                 "form.reference_form.referenceText"};
    for (const char* path : paths)
        EXPECT_TRUE(XtNameToWidget(frame, path)) << path;
    Widget pane = kwtest::find(frame, "optionPane");
    // Stops here on failure, as the lookups below need the pane as their starting widget.
    ASSERT_TRUE(pane);
    EXPECT_EQ(XtNameToWidget(pane, "ValueItem"), row->valueItem());
    EXPECT_EQ(XtNameToWidget(pane, "ReferenceItem"), row->referenceItem());
    EXPECT_EQ(kwtest::labelText(row->valueItem()), "Value");
    EXPECT_EQ(kwtest::labelText(row->referenceItem()), "Measured");
    EXPECT_EQ(kwtest::labelText(row->toggle()), "Upper Limit");
    EXPECT_EQ(kwtest::labelText(XtNameToWidget(frame, "form.reference_form.idLabel")), "ID :");
    EXPECT_EQ(kwtest::labelText(XtNameToWidget(frame, "form.reference_form.referenceLabel")),
              "Reference :");
    // A new row: off, insensitive, "Value" chosen and only the value form mapped.
    EXPECT_FALSE(XmToggleButtonGetState(row->toggle()));
    EXPECT_FALSE(XtIsSensitive(row->form()));
    EXPECT_FALSE(XtIsSensitive(row->valueField()));
    EXPECT_FALSE(row->isMeasured());
    EXPECT_TRUE(mapped(row->valueForm()));
    EXPECT_FALSE(mapped(row->referenceForm()));
    // Wheel units are hundredths of the value, so one full turn is worth 4.8.
    EXPECT_EQ(row->wheel().unitsPerTurn, 480);
}

// One number to show and the state the row must then have: its toggle, the form it maps, its three
// texts, the wheel's home and the number read back.
struct ValueCase {
    const char* label;
    ScaleFloat shown;
    // Passed to both setValue and value; its sign makes the row an upper or a lower limit.
    float unbounded;
    bool on;
    bool measured;
    const char* value;
    const char* id;
    const char* reference;
    // In wheel units: 1.5 gives 150 and -2 gives -200. It is 0 when the limit is off or measured.
    int home;
    ScaleFloat readBack;
};

void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.label;
}

// A nonzero third number makes a limit measured, and -2 counts as well as 3. An offset is lost on
// the way through the row: (-2, 0.5) comes back as plain -2.
const ValueCase valueCases[] = {
    {"UnboundedUpper", ScaleFloat(unbounded), unbounded, false, false, "", "", "", 0,
     ScaleFloat(unbounded)},
    {"UnboundedLower", ScaleFloat(-unbounded), -unbounded, false, false, "", "", "", 0,
     ScaleFloat(-unbounded)},
    {"Plain", ScaleFloat(1.5f), unbounded, true, false, "1.5", "", "", 150, ScaleFloat(1.5f)},
    {"PlainDropsItsOffset", ScaleFloat(-2, 0.5f), -unbounded, true, false, "-2", "", "", -200,
     ScaleFloat(-2)},
    {"Measured", ScaleFloat(0.9f, 0.2f, 3), unbounded, true, true, "", "3", "0.9", 0,
     ScaleFloat(0.9f, 0, 3)},
    {"MeasuredWithANegativeNumber", ScaleFloat(1, 0, -2), unbounded, true, true, "", "-2", "1", 0,
     ScaleFloat(1, 0, -2)},
};

class RowValues : public RowFixture, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(RowValues, showAndReadBack) {
    const ValueCase& c = GetParam();
    // From a different state first, so that nothing is left from the row's start.
    row->setValue(ScaleFloat(7, 0, 9), c.unbounded);
    // The row was on and measured with id 9 just before. A plain or unbounded number must
    // therefore clear the id and reference texts and bring the value form back.
    row->setValue(c.shown, c.unbounded);
    EXPECT_EQ(bool(XmToggleButtonGetState(row->toggle())), c.on);
    EXPECT_EQ(bool(XtIsSensitive(row->form())), c.on);
    EXPECT_EQ(bool(XtIsSensitive(row->valueField())), c.on);
    EXPECT_EQ(row->isMeasured(), c.measured);
    EXPECT_EQ(mapped(row->referenceForm()), c.measured);
    EXPECT_EQ(mapped(row->valueForm()), !c.measured);
    EXPECT_EQ(dialogtest::fieldText(row->valueField()), c.value);
    EXPECT_EQ(dialogtest::fieldText(row->idField()), c.id);
    EXPECT_EQ(dialogtest::fieldText(row->referenceField()), c.reference);
    EXPECT_EQ(row->wheel().homeValue, c.home);
    // Goes through the wheel's own conversion, so the test fixes the home value without depending
    // on how units turn into positions.
    EXPECT_EQ(row->wheel().position, row->wheel().valueToPosition(c.home));
    // A row that is off answers with the number passed in, so the lower unbounded case must get
    // its negative number back.
    const ScaleFloat read = row->value(c.unbounded);
    EXPECT_EQ(read.value, c.readBack.value);
    EXPECT_EQ(read.offset, 0.0f);
    EXPECT_EQ(read.measuredId, c.readBack.measuredId);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

INSTANTIATE_TEST_SUITE_P(Numbers, RowValues, ::testing::ValuesIn(valueCases),
                         [](const ::testing::TestParamInfo<ValueCase>& info) {
                             return std::string(info.param.label);
                         });

// Texts to put into a row that is switched on, and the one message that reading it must leave.
struct MessageCase {
    const char* label;
    bool measured;
    const char* value;
    const char* id;
    const char* reference;
    const char* message;
};

void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.label;
}

// Each row spoils one field and keeps the others it needs readable: the two bad ids come with
// reference "1", the bad reference with id "2". Here 1e39 gets the same message as an unreadable
// text.
const MessageCase messageCases[] = {
    {"EmptyValue", false, "", "", "", "Invalid value."},
    {"NaNValue", false, "nan", "", "", "Invalid value."},
    {"InfiniteValue", false, "-inf", "", "", "Invalid value."},
    {"HugeValue", false, "1e39", "", "", "Invalid value."},
    {"EmptyId", true, "", "", "1", "Invalid ID"},
    {"FractionalId", true, "", "2.5", "1", "Invalid ID"},
    {"UnreadableReference", true, "", "2", "one", "Invalid Reference"},
};

class RowMessages : public RowFixture, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(RowMessages, goOntoTheDefaultListWithAZeroNumber) {
    const MessageCase& c = GetParam();
    // Switches the row on and selects the form under test, because a row that is off would answer
    // unbounded without a message. The texts are typed afterwards, since setValue fills the fields
    // itself.
    row->setValue(c.measured ? ScaleFloat(1, 0, 1) : ScaleFloat(1), unbounded);
    dialogtest::setFieldText(row->valueField(), c.value);
    dialogtest::setFieldText(row->idField(), c.id);
    dialogtest::setFieldText(row->referenceField(), c.reference);
    const ScaleFloat read = row->value(unbounded);
    EXPECT_EQ(read.value, 0.0f);
    // Zero even in the UnreadableReference case, where the id "2" could be read: a failed reading
    // gives up the whole number.
    EXPECT_EQ(read.measuredId, 0);
    // Compares the whole list, so a second message would fail as well.
    EXPECT_EQ(testsupport::takeMessages(), std::vector<std::string>({c.message}));
}

INSTANTIATE_TEST_SUITE_P(Fields, RowMessages, ::testing::ValuesIn(messageCases),
                         [](const ::testing::TestParamInfo<MessageCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(RowFixture, settingTheSameStateTwiceStillRunsTheToggleHandler) {
    row->setValue(ScaleFloat(1), unbounded);
    // Puts the field out of step with a toggle that is on. The next setValue leaves the toggle on,
    // so only running the handler regardless can make the field sensitive again.
    KwSetSensitive(row->valueField(), false);
    row->setValue(ScaleFloat(2), unbounded);
    EXPECT_TRUE(XtIsSensitive(row->valueField()));
    row->setValue(ScaleFloat(unbounded), unbounded);
    // The same the other way round: the toggle is off, the form is made sensitive by hand, and
    // setting unbounded again must undo that.
    XtSetSensitive(row->form(), True);
    row->setValue(ScaleFloat(unbounded), unbounded);
    EXPECT_FALSE(XtIsSensitive(row->form()));
}

// Chooses by pressing the menu items, where the table tests switch forms through setValue. Both
// ways must keep isMeasured and the two forms in step.
TEST_F(RowFixture, theOptionMenuMapsOneFormAtATime) {
    row->setValue(ScaleFloat(1), unbounded);
    dialogtest::press(row->referenceItem());
    EXPECT_TRUE(row->isMeasured());
    EXPECT_TRUE(mapped(row->referenceForm()));
    EXPECT_FALSE(mapped(row->valueForm()));
    dialogtest::press(row->valueItem());
    EXPECT_FALSE(row->isMeasured());
    EXPECT_TRUE(mapped(row->valueForm()));
    EXPECT_FALSE(mapped(row->referenceForm()));
}

TEST_F(RowFixture, returnAndTheWheelReportTheValue) {
    row->setValue(ScaleFloat(1), unbounded);
    dialogtest::setFieldText(row->valueField(), "2.345");
    dialogtest::activate(row->valueField());
    // 2.345 is about 234.5 wheel units, and the expected unit is 234.
    EXPECT_EQ(row->wheel().position, row->wheel().valueToPosition(234));
    dialogtest::setFieldText(row->valueField(), "junk");
    dialogtest::activate(row->valueField());
    EXPECT_EQ(row->wheel().position, 0);
    // Unreadable text is still reported, as 0. Unlike value(), this path leaves no message, which
    // the last check of the test confirms.
    EXPECT_EQ(values, std::vector<float>({2.345f, 0.0f}));
    EXPECT_EQ(row->textValue(), 0.0f);

    // A drag of 50 positions from 0: 80 units, 0.8.
    values.clear();
    // The drag starts from 0 because "junk" put the wheel there. Moving x from 10 to 60 is 50
    // positions.
    row->wheel().pointerPressed(10, 5);
    row->wheel().pointerMoved(true, false, false, false, 60, 5);
    // Checked before the release: the text follows the wheel during the drag.
    EXPECT_EQ(dialogtest::fieldText(row->valueField()), "0.8");
    row->wheel().pointerReleased();
    // The drag makes two reports with the same number, so a listener must cope with a repeated
    // value.
    EXPECT_EQ(values, std::vector<float>({0.8f, 0.8f}));
    // Home goes back to the value setValue showed.
    row->wheel().goHome();
    // Home is still the 1 from setValue; neither typing nor dragging has moved it.
    EXPECT_EQ(dialogtest::fieldText(row->valueField()), "1");
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

TEST_F(RowFixture, theFocusFlagFollowsTheValueField) {
    row->setValue(ScaleFloat(1), unbounded);
    // The shell needs the focus first, or moving the traversal between its widgets would produce
    // no real focus events.
    kwtest::focusShell(kwtest::topLevel());
    XmProcessTraversal(row->valueField(), XmTRAVERSE_CURRENT);
    // Focus changes arrive as X events, so the flag can be checked only after they have been
    // handled.
    kwtest::waitIdle();
    EXPECT_TRUE(row->hasFocus());
    XmProcessTraversal(row->toggle(), XmTRAVERSE_CURRENT);
    kwtest::waitIdle();
    EXPECT_FALSE(row->hasFocus());
    // One event for each change, and the flag already has its new state when the callback runs.
    EXPECT_EQ(focusEvents, std::vector<bool>({true, false}));
}

} // namespace
