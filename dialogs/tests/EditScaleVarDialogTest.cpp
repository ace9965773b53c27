// The scaling-variable dialog: its widgets by name, the variable shown and read back (name
// without white space, trimmed description or none, limits unbounded, plain or measured), the
// messages of each refused field with the row's own message before the one naming the row, the
// lower row not read after a refused upper row, and OK staying open on a refusal.
#include "DialogTestSupport.h"

#include <Xm/ToggleB.h>

#include <string>

#include "dialogs/MotifEditScaleVarDialog.h"
#include "toolkit/KtTextValidator.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

// Puts the scaling-variable dialog through its paces in a live Xt application. Each test gets a
// fixture with its own dialog; showWith() loads a variable and shows it, the test types into
// fields or flips toggles, and the result is read either by calling scaleVar() directly or by
// pressing OK, whose callback stores it in the fixture. The two ways differ in what happens to
// errors: a direct read leaves its messages on the shared default list, while OK shows them in a
// box and leaves the list empty. Variables are compared as the one-line text of describe(), so a
// mismatch can be read straight from the failure output.
typedef KhScaleDefData::ScaleFloat ScaleFloat;
typedef KhScaleDefData::ScaleVar ScaleVar;
// One magnitude serves both limits: a lower limit is unbounded at minus this value, an upper one
// at plus this value. It prints as 3.40282e+38, the text that the expected strings below contain.
const float unbounded = KhScaleDefData::kUnbounded;

// A null name or description leaves that member as the ScaleVar constructor made it, which is not
// the same as assigning an empty string.
ScaleVar makeVar(const char* name, const char* description, ScaleFloat lower, ScaleFloat upper) {
    ScaleVar v;
    if (name)
        v.name = name;
    if (description)
        v.description = description;
    v.lower = lower;
    v.upper = upper;
    return v;
}

// The quotes keep an empty string apart from a null one and make blanks at either end visible in a
// failure.
std::string text(const KtStr& s) {
    return s.isNull() ? "<null>" : "\"" + std::string(s.chars()) + "\"";
}

// A measured number is written as value#id, so ScaleFloat(0.5f, 0, 3) gives "0.5#3"; an id of 0
// means a plain number and adds nothing. The offset is left out, so describe() cannot tell two
// numbers apart that differ in it alone.
std::string number(const ScaleFloat& f) {
    std::string s = KtFormatFloat(nullptr, f.value).chars();
    if (f.measuredId)
        s += "#" + std::to_string(f.measuredId);
    return s;
}

// The variable in one line: name, description, lower..upper.
std::string describe(const ScaleVar& v) {
    return text(v.name) + " " + text(v.description) + " " + number(v.lower) + ".." +
           number(v.upper);
}

struct ScaleVarFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        dialog.setModality(0);
        dialog.setUserData(this);
        // The callback captures nothing and finds its fixture through the user data set above. It
        // runs only for accepted input, which is why the tests take a count of 0 in oks as a
        // refusal.
        dialog.setOkCallback([](MotifEditScaleVarDialog* d, void* data) {
            ScaleVarFixture* f = static_cast<ScaleVarFixture*>(data);
            ++f->oks;
            f->taken = d->scaleVar();
            d->hide();
        });
        dialog.create(kwtest::topLevel(), "editScaleVarDialog");
        dialog.setTitle("Edit Scaling Variable");
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp ended early, so the application is checked
        // before its events are waited for.
        if (kwtest::testApp())
            kwtest::waitIdle();
        // The message list is shared by the whole process; a message left on it would turn up in
        // the next test's expectations.
        KtDefaultMessageList.clear();
    }
    void showWith(const ScaleVar& v) {
        // The variable is set before the dialog is shown, and the pending events are then handled,
        // so a test begins with settled widgets.
        dialog.setScaleVar(v);
        dialog.show();
        kwtest::waitIdle();
    }
    MotifEditScaleVarDialog dialog;
    int oks = 0;
    ScaleVar taken;
};

TEST_F(ScaleVarFixture, buildsItsTreeByName) {
    Widget content = dialog.contentForm();
    EXPECT_EQ(dialog.buttonSet(), 2);
    EXPECT_EQ(XtNameToWidget(content, "nameForm.nameText"), dialog.nameField());
    EXPECT_EQ(XtNameToWidget(content, "descForm.descText"), dialog.descriptionField());
    Widget nameLabel = XtNameToWidget(content, "nameForm.nameLabel");
    Widget descLabel = XtNameToWidget(content, "descForm.descLabel");
    // Stops here on a missing label, because the next checks read the text of both widgets.
    ASSERT_TRUE(nameLabel && descLabel);
    EXPECT_EQ(kwtest::labelText(nameLabel), "Name:");
    EXPECT_EQ(kwtest::labelText(descLabel), "Description:\n(Optional)");
    // The form works out child positions when it is laid out, so the dialog has to be shown before
    // XmNx is compared.
    showWith(ScaleVar());
    // Both fields start at one column.
    Position nameX = 0, descX = 0;
    XtVaGetValues(dialog.nameField(), XmNx, &nameX, nullptr);
    XtVaGetValues(dialog.descriptionField(), XmNx, &descX, nullptr);
    EXPECT_EQ(nameX, descX);
    EXPECT_EQ(kwtest::labelText(dialog.upperRow().toggle()), "Upper Limit");
    EXPECT_EQ(kwtest::labelText(dialog.lowerRow().toggle()), "Lower Limit");
    // XmNtopWidget names the widget a form child hangs from, which proves the order of the rows
    // without comparing pixels.
    Widget belowUpper = nullptr;
    XtVaGetValues(dialog.lowerRow().frame(), XmNtopWidget, &belowUpper, nullptr);
    EXPECT_EQ(belowUpper, dialog.upperRow().frame());
    EXPECT_TRUE(XtIsManaged(dialog.upperRow().frame()) && XtIsManaged(dialog.lowerRow().frame()));
}

TEST_F(ScaleVarFixture, showsTheVariableAndReadsTheSameBack) {
    const ScaleVar shown[] = {
        makeVar("len", "Leg length", ScaleFloat(-1.5f), ScaleFloat(2)),
        makeVar("arm", nullptr, ScaleFloat(-unbounded), ScaleFloat(unbounded)),
        makeVar("m", "Measured", ScaleFloat(0.5f, 0, 3), ScaleFloat(1.25f, 0, 12)),
    };
    for (const ScaleVar& v : shown) {
        SCOPED_TRACE(describe(v));
        // The same dialog shows all three variables in turn, so a description, limit or id left
        // over from the one before would appear in the text read back.
        showWith(v);
        EXPECT_EQ(describe(dialog.scaleVar()), describe(v));
        EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    }
    // A null name shows as an empty field; the offset of a number is not kept.
    showWith(makeVar(nullptr, nullptr, ScaleFloat(1, 0.25f, 2), ScaleFloat(unbounded)));
    EXPECT_EQ(dialogtest::fieldText(dialog.nameField()), "");
    EXPECT_EQ(dialogtest::fieldText(dialog.lowerRow().referenceField()), "1");
    // Without a name the read would be refused before it reached the limits.
    dialogtest::setFieldText(dialog.nameField(), "n");
    EXPECT_EQ(describe(dialog.scaleVar()), "\"n\" <null> 1#2..3.40282e+38");
    // describe() does not print the offset, so the limit itself is compared: 0.25 went in and 0 is
    // expected back.
    EXPECT_EQ(dialog.scaleVar().lower, ScaleFloat(1, 0, 2));
}

struct TypedCase {
    const char* label;
    const char* name;
    const char* description;
    const char* read; // describe() of scaleVar
    const char* messages; // the default list after scaleVar, newest first; "" for none
};

// GoogleTest finds this overload by argument type and prints the label instead of the raw bytes of
// the struct.
void PrintTo(const TypedCase& c, std::ostream* os) {
    *os << c.label;
}

// The base fixture is already a Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class TypedNames : public ScaleVarFixture, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedNames, loseTheirWhiteSpaceAndDescriptionsTheirEnds) {
    const TypedCase& c = GetParam();
    // Starts from a complete variable, so an "x" or "y" that survives the typing, or a limit other
    // than 0..1 in an accepted case, shows as an error.
    showWith(makeVar("x", "y", ScaleFloat(0), ScaleFloat(1)));
    dialogtest::setFieldText(dialog.nameField(), c.name);
    dialogtest::setFieldText(dialog.descriptionField(), c.description);
    // The read comes before the check of the list because it is the read that reports the
    // messages.
    EXPECT_EQ(describe(dialog.scaleVar()), c.read);
    EXPECT_EQ(testsupport::messages(), c.messages);
}

// The refused rows show how far a read gets. A refused name leaves everything at its default; a
// refused description keeps the name "n" but has a null description and unbounded limits, although
// 0..1 was on screen. So the fields are read in the order name, description, limits, and the first
// refusal ends the read.
const TypedCase typedCases[] = {
    {"InnerBlanksRemoved", " left arm ", "d", "\"leftarm\" \"d\" 0..1", ""},
    {"TabsAndNewlinesRemoved", "\tleft\narm\t", "d", "\"leftarm\" \"d\" 0..1", ""},
    {"DescriptionTrimmed", "n", "  upper  arm\t", "\"n\" \"upper  arm\" 0..1", ""},
    {"EmptyDescriptionIsNull", "n", "", "\"n\" <null> 0..1", ""},
    {"BlankDescriptionIsNull", "n", " \t ", "\"n\" <null> 0..1", ""},
    {"BlankName", "   ", "d", "<null> <null> -3.40282e+38..3.40282e+38",
     "No value given for Name."},
    {"EmptyName", "", "", "<null> <null> -3.40282e+38..3.40282e+38", "No value given for Name."},
    // What the scale definition file could not give back is refused while typed.
    {"NameBeginningWithAQuote", "\"x", "d", "<null> <null> -3.40282e+38..3.40282e+38",
     "The name '\"x' cannot be saved so that it reads back unchanged."},
    {"NameOfAMappingCode", "-1", "d", "<null> <null> -3.40282e+38..3.40282e+38",
     "The name '-1' cannot be saved so that it reads back unchanged."},
    {"DescriptionWithQuotesAndBlanks", "n", "say \"hi\"", "\"n\" <null> -3.40282e+38..3.40282e+38",
     "The description 'say \"hi\"' cannot be saved so that it reads back unchanged."},
    {"DescriptionOpeningABlockBeforeAComment", "n", "a{ #b", "\"n\" <null> -3.40282e+38..3.40282e+38",
     "The description 'a{ #b' cannot be saved so that it reads back unchanged."},
    {"PunctuationAndUtf8Kept", "\xc3\xa9;:#}", "upper {arm} \\", "\"\xc3\xa9;:#}\" \"upper {arm} \\\" 0..1",
     ""},
};

INSTANTIATE_TEST_SUITE_P(Fields, TypedNames, ::testing::ValuesIn(typedCases),
                         [](const ::testing::TestParamInfo<TypedCase>& info) {
                             // The label becomes part of the test's name, so it must be unique in
                             // its table and free of blanks and punctuation.
                             return std::string(info.param.label);
                         });

TEST_F(ScaleVarFixture, bothTogglesOffGiveAnUnboundedVariable) {
    showWith(makeVar("v", nullptr, ScaleFloat(-2), ScaleFloat(2)));
    // The last argument makes Motif call the value-changed callbacks, as a click would; without it
    // only the button's own state changes.
    XmToggleButtonSetState(dialog.upperRow().toggle(), False, True);
    XmToggleButtonSetState(dialog.lowerRow().toggle(), False, True);
    dialogtest::press(dialog.okButton());
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(taken.lower, ScaleFloat(-unbounded));
    EXPECT_EQ(taken.upper, ScaleFloat(unbounded));
}

// The two limits are not checked against each other or swapped: 5 and -5 come back just as they
// were entered.
TEST_F(ScaleVarFixture, aLowerLimitAboveTheUpperIsAccepted) {
    showWith(makeVar("v", nullptr, ScaleFloat(5), ScaleFloat(-5)));
    dialogtest::press(dialog.okButton());
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(describe(taken), "\"v\" <null> 5..-5");
}

struct RefusalCase {
    const char* label;
    // Typed in every case and compared again at the end, so unlike the members below it may not be
    // null.
    const char* name;
    const char* upperValue;  // null: left as shown
    const char* upperId;
    const char* lowerValue;
    const char* shown; // the message dialog's text with its details, line breaks as blanks
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.label;
}

class Refusals : public ScaleVarFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, showTheMessagesAndKeepTheDialogOpen) {
    const RefusalCase& c = GetParam();
    // Upper measured, lower a plain value.
    showWith(makeVar("v", "d", ScaleFloat(-1), ScaleFloat(2, 0, 4)));
    dialogtest::setFieldText(dialog.nameField(), c.name);
    if (c.upperValue)
        dialogtest::setFieldText(dialog.upperRow().referenceField(), c.upperValue);
    if (c.upperId)
        dialogtest::setFieldText(dialog.upperRow().idField(), c.upperId);
    if (c.lowerValue)
        dialogtest::setFieldText(dialog.lowerRow().valueField(), c.lowerValue);
    // The box opens while OK is being pressed, so the deadline and the answerer must both exist
    // before the press.
    kwtest::ModalDeadline deadline;
    dialogtest::BoxAnswerer boxes(true);
    dialogtest::press(dialog.okButton());
    EXPECT_EQ(boxes.joined(), c.shown);
    EXPECT_EQ(oks, 0);
    EXPECT_TRUE(dialog.isShown());
    // Showing the messages has also taken them off the list, so they cannot appear a second time
    // with a later error.
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    EXPECT_EQ(dialogtest::fieldText(dialog.nameField()), c.name);
}

// The first two rows also hold bad text in later fields, yet only the first bad field is reported.
// The ID row types 2.5, which is not a whole number, and the last row checks that "nan" is not
// taken as a value.
const RefusalCase refusalCases[] = {
    {"NoName", " ", "x", nullptr, "y", "No value given for Name."},
    {"UpperReference", "v", "x", nullptr, "y", "Error in Upper Limit data.    Invalid Reference"},
    {"UpperId", "v", nullptr, "2.5", nullptr, "Error in Upper Limit data.    Invalid ID"},
    {"LowerValue", "v", nullptr, nullptr, "nan", "Error in Lower Limit data.    Invalid value."},
};

INSTANTIATE_TEST_SUITE_P(Fields, Refusals, ::testing::ValuesIn(refusalCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(ScaleVarFixture, anEmptyUpperValueIsReportedAndTheLowerRowIsNotRead) {
    showWith(makeVar("v", nullptr, ScaleFloat(-1), ScaleFloat(1)));
    dialogtest::setFieldText(dialog.upperRow().valueField(), "");
    dialogtest::setFieldText(dialog.lowerRow().valueField(), "bad");
    const ScaleVar read = dialog.scaleVar();
    // The list reads newest first, so the row reported "Invalid value." before the message naming
    // the row was added; the message box shows them in this same order.
    EXPECT_EQ(testsupport::messages(), "Error in Upper Limit data. | Invalid value.");
    // The lower limit is the default, not the -1 that was shown, and "bad" added no message of its
    // own.
    EXPECT_EQ(read.lower, ScaleFloat(-unbounded));
}

TEST_F(ScaleVarFixture, anOlderErrorOnTheListDoesNotRefuseTheFields) {
    showWith(makeVar("v", nullptr, ScaleFloat(-1), ScaleFloat(1)));
    // Acceptance must depend on what the fields gave and not on whether the list is empty, or this
    // unrelated error would block OK.
    KtReportError("An earlier problem.");
    kwtest::ModalDeadline deadline;
    dialogtest::BoxAnswerer boxes;
    dialogtest::press(dialog.okButton());
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(describe(taken), "\"v\" <null> -1..1");
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

} // namespace
