// The form builders of the vector dialogs: their widgets by name and place (labelled fields,
// X, Y, Z rows with and without pads, titled frames beside a neighbour), and reading a row
// back: the first field that does not parse is the one reported, and nothing is written then.
#include "DialogTestSupport.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>

#include <string>

#include "dialogs/FormUtil.h"
#include "widgets/KwArgList.h"

namespace {

// Builds widgets with FormUtil under a form in a popup shell, then finds them by name and reads
// their resources back through the small getters below. The layout tests leave the shell popped
// down, since names, parents and attachments can be read without showing it. The parameterised
// test pops it up, types three texts and runs the quiet and the reporting reader on the same
// fields, so the two must agree. Teardown destroys the shell and empties the shared message list,
// so a case leaves neither widgets nor messages to the next.
unsigned char attachment(Widget w, const char* side) {
    // XtVaGetValues writes through the address in the resource's own size. Attachments are
    // unsigned chars, so a wider variable would be filled only in part.
    unsigned char a = XmATTACH_NONE;
    XtVaGetValues(w, side, &a, nullptr);
    return a;
}

Widget attachedWidget(Widget w, const char* side) {
    Widget other = nullptr;
    XtVaGetValues(w, side, &other, nullptr);
    return other;
}

// The value starts at 0 because a resource narrower than an int fills only some of its bytes.
int intResource(Widget w, const char* name) {
    int value = 0;
    XtVaGetValues(w, name, &value, nullptr);
    return value;
}

bool mappedWhenManaged(Widget w) {
    // Starts as True, so a False result must have come from the widget.
    Boolean mapped = True;
    XtVaGetValues(w, XmNmappedWhenManaged, &mapped, nullptr);
    return mapped;
}

struct FormFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        shell = XtVaCreatePopupShell("formShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     nullptr);
        form = XtVaCreateManagedWidget("testForm", xmFormWidgetClass, shell, nullptr);
    }
    void TearDown() override {
        // Null when SetUp ended before creating the shell; TearDown runs even then.
        if (shell) {
            // Destroying the shell takes the form and the widgets built in it along.
            XtDestroyWidget(shell);
            kwtest::waitIdle();
        }
        KtDefaultMessageList.clear();
    }
    void popup() {
        XtPopup(shell, XtGrabNone);
        kwtest::waitIdle();
    }
    Widget shell = nullptr;
    Widget form = nullptr;
};

TEST_F(FormFixture, aLabeledTextFieldSitsRightOfItsLabelInItsOwnForm) {
    Widget field = nullptr;
    KwArgList args;
    args.attachForm("T");
    Widget made = FormUtil::createLabeledTextField(field, form, "weight", "Weight:", args);
    EXPECT_STREQ(XtName(made), "weightForm");
    EXPECT_TRUE(XtIsManaged(made));
    EXPECT_EQ(attachment(made, XmNtopAttachment), XmATTACH_FORM);
    Widget label = XtNameToWidget(made, "weightLabel");
    ASSERT_TRUE(label);
    EXPECT_EQ(kwtest::labelText(label), "Weight:");
    EXPECT_EQ(XtNameToWidget(made, "weightTextField"), field);
    // XmNcolumns is a short, so just two bytes of the helper's int are written; the mask keeps
    // those low 16 bits.
    EXPECT_EQ(intResource(field, XmNcolumns) & 0xffff, 8);
    EXPECT_EQ(attachment(field, XmNleftAttachment), XmATTACH_WIDGET);
    EXPECT_EQ(attachedWidget(field, XmNleftWidget), label);
    EXPECT_EQ(intResource(field, XmNleftOffset), 5);
}

TEST_F(FormFixture, anXYZRowStacksItsFieldsAndPadsThemOnlyWhenAskedTo) {
    // Both rows go into the same form; their different names keep the lookups apart.
    for (int pad : {0, 10}) {
        SCOPED_TRACE(pad);
        Widget x = nullptr, y = nullptr, z = nullptr;
        Widget row = FormUtil::createXYZRow(x, y, z, form, pad ? "padded" : "plain", pad);
        EXPECT_STREQ(XtName(row), pad ? "paddedForm" : "plainForm");
        EXPECT_TRUE(XtIsManaged(row));
        const char* const forms[] = {"xForm", "yForm", "zForm"};
        const char* const labels[] = {"X:", "Y:", "Z:"};
        Widget fields[] = {x, y, z};
        for (int i = 0; i < 3; ++i) {
            Widget f = XtNameToWidget(row, forms[i]);
            ASSERT_TRUE(f) << forms[i];
            EXPECT_EQ(XtParent(fields[i]), f);
            // "xyz"[i] picks one letter, so i = 1 looks up "yLabel".
            EXPECT_EQ(kwtest::labelText(XtNameToWidget(f, (std::string(1, "xyz"[i]) + "Label").c_str())),
                      labels[i]);
            // Rows are chained through the labelled forms, not the text fields: Y hangs below the
            // form that holds the X field.
            if (i == 0)
                EXPECT_EQ(attachment(f, XmNtopAttachment), XmATTACH_FORM);
            else
                EXPECT_EQ(attachedWidget(f, XmNtopWidget), XtParent(fields[i - 1]));
        }
        Widget leftPad = XtNameToWidget(row, "lxPad");
        Widget rightPad = XtNameToWidget(row, "rxPad");
        if (pad == 0) {
            EXPECT_FALSE(leftPad);
            EXPECT_FALSE(rightPad);
            EXPECT_EQ(attachment(XtParent(x), XmNleftAttachment), XmATTACH_FORM);
            continue;
        }
        // Fatal, because the loop below reads resources of both pads and a null widget would crash
        // it.
        ASSERT_TRUE(leftPad && rightPad);
        for (Widget p : {leftPad, rightPad}) {
            // A managed but unmapped widget keeps its place in the form's layout while staying
            // invisible, which makes it a spacer.
            EXPECT_FALSE(mappedWhenManaged(p));
            Dimension width = 0;
            Boolean recompute = True;
            XtVaGetValues(p, XmNwidth, &width, XmNrecomputeSize, &recompute, nullptr);
            EXPECT_EQ(width, pad);
            // With XmNrecomputeSize on, a label resizes itself to its text and would lose the
            // width set as padding.
            EXPECT_FALSE(recompute);
        }
        EXPECT_EQ(attachedWidget(XtParent(x), XmNleftWidget), leftPad);
        EXPECT_EQ(attachedWidget(rightPad, XmNleftWidget), XtParent(x));
    }
}

TEST_F(FormFixture, anXYZFrameIsTitledAndStandsBesideItsNeighbour) {
    Widget lx, ly, lz, gx, gy, gz;
    // Made first because the second frame attaches to it; the null neighbour puts this one at the
    // form's left edge.
    Widget local = FormUtil::createXYZFrame(lx, ly, lz, form, "local", "Local", nullptr);
    Widget global = FormUtil::createXYZFrame(gx, gy, gz, form, "global", "Global", local);
    EXPECT_STREQ(XtName(local), "localFrame");
    EXPECT_STREQ(XtName(global), "globalFrame");
    EXPECT_TRUE(XtIsManaged(local) && XtIsManaged(global));
    EXPECT_EQ(attachment(local, XmNleftAttachment), XmATTACH_FORM);
    EXPECT_EQ(attachment(local, XmNtopAttachment), XmATTACH_FORM);
    EXPECT_EQ(attachedWidget(global, XmNleftWidget), local);
    EXPECT_EQ(intResource(global, XmNleftOffset), 2);
    EXPECT_EQ(attachment(global, XmNtopAttachment), XmATTACH_FORM);
    Widget title = XtNameToWidget(global, "globalTitleLabel");
    ASSERT_TRUE(title);
    EXPECT_EQ(kwtest::labelText(title), "Global");
    unsigned char childType = 0;
    XtVaGetValues(title, XmNchildType, &childType, nullptr);
    EXPECT_EQ(childType, XmFRAME_TITLE_CHILD);
    // The dotted path is followed level by level, which proves the nesting as well as the names.
    EXPECT_EQ(XtNameToWidget(global, "globalForm.yForm.yTextField"), gy);
    EXPECT_FALSE(XtNameToWidget(global, "globalForm.lxPad"));
}

struct ReadCase {
    const char* label;
    const char* x;
    const char* y;
    const char* z;
    const char* message; // null: all three parse
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.label;
}

class ReadVector : public FormFixture, public ::testing::WithParamInterface<ReadCase> {};

// Each case runs both readers on the same texts. The result, the message and the target point are
// checked together, so a reader that fails after writing some coordinates is caught.
TEST_P(ReadVector, reportsTheFirstFieldThatDoesNotParseAndWritesOnlyAWholeVector) {
    const ReadCase& c = GetParam();
    Widget x, y, z;
    FormUtil::createXYZRow(x, y, z, form, "vec", 0);
    popup();
    dialogtest::setFieldText(x, c.x);
    dialogtest::setFieldText(y, c.y);
    dialogtest::setFieldText(z, c.z);
    // Differs from the coordinates in the table. In SecondInvalid X parses as 1, so a reader
    // storing as it goes would leave (1, 8, 9).
    const KtPoint untouched(7, 8, 9);
    KtPoint quiet = untouched;
    EXPECT_EQ(FormUtil::readVectorQuietly(quiet, x, y, z), c.message == nullptr);
    KtPoint loud = untouched;
    // Set up before the reporting read, so that a message box finds its answerer in place.
    kwtest::ModalDeadline deadline;
    dialogtest::BoxAnswerer boxes;
    const bool read = FormUtil::readVector(loud, x, "Across", y, "Up", z, "Deep");
    kwtest::runFor(150); // a quiet read shows nothing either
    EXPECT_EQ(read, c.message == nullptr);
    if (c.message) {
        EXPECT_EQ(boxes.joined(), c.message);
        EXPECT_EQ(loud, untouched);
        EXPECT_EQ(quiet, untouched);
    } else {
        EXPECT_TRUE(boxes.texts().empty()) << boxes.joined();
        EXPECT_EQ(loud, KtPoint(1.5f, -2, 3e38f));
        EXPECT_EQ(quiet, loud);
    }
}

// FirstEmpty and SecondInvalid hold a second bad field further on, so the message also proves the
// order of checking. "nan" and "-inf" are refused although C's own float parsing takes them, while
// 3e38 passes as it is still below the largest float.
const ReadCase readCases[] = {
    {"AllParse", "1.5", "-2", "3e38", nullptr},
    {"FirstEmpty", "", "junk", "", "No value entered for Across."},
    {"SecondInvalid", "1", "2,5", "x", "Invalid input for Up."},
    {"ThirdNaN", "1", "2", "nan", "Invalid input for Deep."},
    {"SecondInfinite", "0", "-inf", "0", "Invalid input for Up."},
};

INSTANTIATE_TEST_SUITE_P(Fields, ReadVector, ::testing::ValuesIn(readCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                             // The label becomes the end of the test's name, so it must be unique
                             // and made of letters, digits or underscores.
                             return std::string(info.param.label);
                         });

} // namespace
