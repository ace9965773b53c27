// The chooser, combination-term and constant dialogs: the items' texts by table (names shown
// or not, variables not applied yet, no description, odd descriptions), selection by closure,
// the pre-Cancel closing an open popup list, and the percentage and constant fields parsed
// before OK goes on, values the problem definition file would write as 0 refused.
#include "DialogTestSupport.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs/VarChooserDialogs.h"
#include "widgets/KwTextField.h"

namespace {

// A null description leaves the field as SysVar's constructor set it, while "" is assigned, so the
// cases can tell a description that was never given from an empty one. Variables count as
// committed unless a case says otherwise.
SysVar var(int id, const char* name, const char* description, bool committed = true) {
    SysVar v;
    v.id = id;
    v.name = name;
    if (description)
        v.description = description;
    v.committed = committed;
    return v;
}

// Copies the variables in the order given. The array is sized first because the elements are then
// assigned by index. Position and id are independent here: a table may start with id 3.
KtArray<SysVar> table(const std::vector<SysVar>& vars) {
    KtArray<SysVar> t;
    t.resize(int(vars.size()));
    for (size_t i = 0; i < vars.size(); ++i)
        t[int(i)] = vars[i];
    return t;
}

// The default message list is shared by the whole process, so it is emptied after each test to
// keep one test's messages out of the next.
struct ChooserFixture : ::testing::Test {
    void SetUp() override { VANDRA_REQUIRE_XT_APP(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

// The label becomes part of the test's name, so it must be unique and made of letters and digits.
// The text is only a pointer, so whatever it points to has to outlive the table of cases.
struct SysVarItemCase {
    const char* label;
    SysVar var;
    bool showNames;
    const char* text;
};

void PrintTo(const SysVarItemCase& c, std::ostream* os) {
    *os << c.label;
}

// Both strings must stay defined above sysVarItemCases: the table takes their c_str() during
// static initialization, which runs in order of definition within a file. The expected item has
// 307 characters, 6 before the 300 of the description and the closing quote, so a text cut to a
// shorter buffer would fail.
const std::string longDescription(300, 'd');
const std::string longItem = "1000 \"" + longDescription + "\"";

// ChooserFixture is already a ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SysVarItems : public ChooserFixture, public ::testing::WithParamInterface<SysVarItemCase> {};

TEST_P(SysVarItems, showTheIdOrNameAndTheQuotedPart) {
    const SysVarItemCase& c = GetParam();
    StdSysVarChooserDialog dialog;
    dialog.create(kwtest::topLevel(), "sysVarChooser");
    // The entry with id 0 gets no item: the expected list holds the text of c.var alone, though
    // slot 0 has a name and a description.
    dialog.setSysVars(table({var(0, "unused", "slot 0"), c.var}), c.showNames);
    EXPECT_EQ(dialogtest::comboItemTexts(dialog.comboBox()), std::vector<std::string>({c.text}));
    EXPECT_EQ(dialog.showsNames(), c.showNames);
}

// Ids are padded on the left to three places, so 7 gets two blanks, 12 gets one and 1000 none. A
// variable not committed shows "New" in place of its own description. Without a description the
// blank after the id or name remains. The percent signs must come through unchanged, which fails
// if the description is ever used as a format string.
const SysVarItemCase sysVarItemCases[] = {
    {"IdAndDescription", var(7, "kneeX", "Knee angle"), false, "  7 \"Knee angle\""},
    {"NameAndDescription", var(7, "kneeX", "Knee angle"), true, "kneeX \"Knee angle\""},
    {"NotAppliedYet", var(12, "hipY", "Hip", false), false, " 12 \"New\""},
    {"NoDescription", var(7, "kneeX", nullptr), false, "  7 "},
    {"EmptyDescription", var(7, "kneeX", ""), true, "kneeX "},
    {"PercentInDescription", var(7, "kneeX", "100% %s %d"), false, "  7 \"100% %s %d\""},
    {"LongDescription", var(1000, "x", longDescription.c_str()), false,
     longItem.c_str()},
};

INSTANTIATE_TEST_SUITE_P(Texts, SysVarItems, ::testing::ValuesIn(sysVarItemCases),
                         [](const ::testing::TestParamInfo<SysVarItemCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(ChooserFixture, theSysVarChooserSelectsByIdAndRefillsFromScratch) {
    StdSysVarChooserDialog dialog;
    dialog.create(kwtest::topLevel(), "sysVarChooser");
    EXPECT_STREQ(XtName(dialog.comboBox().widget()), "comboBox");
    EXPECT_FALSE(dialog.comboBox().hasLabel());
    EXPECT_EQ(dialog.comboBox().columns(), 40);
    // Id 5 stands at position 2 of the table, so selecting 5 shows that the chooser goes by id and
    // not by position.
    dialog.setSysVars(table({var(0, "", nullptr), var(2, "a", "Ankle"), var(5, "b", "Back")}),
                      false);
    dialog.select(5);
    EXPECT_EQ(dialog.selectedId(), 5);
    EXPECT_STREQ(dialog.comboBox().text().chars(), "  5 \"Back\"");
    // The second fill has to drop the items of the first and take the new showNames value, which
    // is why one item is expected, with the name in front.
    dialog.setSysVars(table({var(3, "c", "Chest")}), true);
    EXPECT_EQ(dialogtest::comboItemTexts(dialog.comboBox()), std::vector<std::string>({"c \"Chest\""}));
}

TEST_F(ChooserFixture, theScaleVarChooserShowsNamesAndDisplayNamesByIndex) {
    StdScaleVarChooserDialog dialog;
    dialog.create(kwtest::topLevel(), "scaleVarChooser");
    KtArray<KhScaleDefData::ScaleVar> vars;
    vars.resize(2);
    vars[0].name = "len";
    vars[0].description = "Leg length";
    // The second variable gets no description, so its display name is made from its name: "Scale
    // Var arm".
    vars[1].name = "arm";
    dialog.setScaleVars(vars);
    EXPECT_EQ(dialogtest::comboItemTexts(dialog.comboBox()),
              std::vector<std::string>({"len (Leg length)", "arm (Scale Var arm)"}));
    // These variables carry no id of their own. With two entries, 2 can only mean the second one,
    // so the ids count from 1.
    dialog.select(2);
    EXPECT_EQ(dialog.selectedId(), 2);
}

TEST_F(ChooserFixture, cancelClosesAnOpenPopupListWithoutTakingItsSelection) {
    StdSysVarChooserDialog dialog;
    // With modality 0 the test goes on after show() while the dialog is up, and can then work its
    // widgets.
    dialog.setModality(0);
    dialog.create(kwtest::topLevel(), "sysVarChooser");
    dialog.setSysVars(table({var(1, "a", "Ankle"), var(2, "b", "Back")}), false);
    dialog.select(1);
    dialog.show();
    kwtest::waitIdle();
    dialog.comboBox().popup();
    kwtest::waitIdle();
    // An assertion that stops the test: if the list had never opened, the check after Cancel that
    // it is closed would pass without proving anything.
    ASSERT_TRUE(dialog.comboBox().isPopupShown());
    dialogtest::press(dialog.cancelButton());
    kwtest::waitIdle();
    EXPECT_FALSE(dialog.comboBox().isPopupShown());
    EXPECT_FALSE(dialog.isShown());
    EXPECT_EQ(dialog.selectedId(), 1);
}

TEST_F(ChooserFixture, theCombinationDialogBuildsItsRowAndListsIdsWithDescriptions) {
    MotifCombinationEditDialog dialog;
    dialog.create(kwtest::topLevel(), "sysVarCombinationEditDialog");
    Widget content = dialog.contentForm();
    EXPECT_EQ(XtNameToWidget(content, "form.percentageTextField"), dialog.percentageField());
    EXPECT_EQ(kwtest::labelText(XtNameToWidget(content, "form.percentLabel")), "%");
    EXPECT_EQ(XtNameToWidget(content, "form.sysvarComboBox"), dialog.comboBox().widget());
    EXPECT_EQ(dialogtest::fieldText(dialog.percentageField()), "0");
    dialog.setSysVars(table({var(0, "", nullptr), var(3, "h", "Hip"), var(4, "k", nullptr)}));
    // Id 0 is left out here too, but a variable without a description reads "New" in this dialog,
    // where the plain chooser shows just its id.
    EXPECT_EQ(dialogtest::comboItemTexts(dialog.comboBox()), std::vector<std::string>({"  3 \"Hip\"", "  4 \"New\""}));
    dialog.select(4);
    EXPECT_EQ(dialog.selectedId(), 4);
    // The field shows the factor times 100: 0.25 becomes "25", and -1.5 further down becomes
    // "-150".
    dialog.setFactor(0.25f);
    EXPECT_EQ(dialogtest::fieldText(dialog.percentageField()), "25");
    dialog.setModality(0);
    dialog.show();
    kwtest::waitIdle();
    // The whole number is selected once the dialog is up, so typing replaces it. A setFactor() on
    // the shown dialog must select its new text as well.
    EXPECT_STREQ(KwTextFieldGetSelection(dialog.percentageField()).chars(), "25");
    dialog.setFactor(-1.5f);
    EXPECT_STREQ(KwTextFieldGetSelection(dialog.percentageField()).chars(), "-150");
    dialog.hide();
}

TEST_F(ChooserFixture, thePercentageIsParsedBeforeOkAndAFailureKeepsTheDialogOpen) {
    MotifCombinationEditDialog dialog;
    int oks = 0;
    dialog.setModality(0);
    dialog.setUserData(&oks);
    // Hiding is left to the callback, so a dialog still shown after a press goes together with an
    // OK that was not passed on. The counter arrives through the user data because the lambda
    // captures nothing.
    dialog.setOkCallback([](MotifCombinationEditDialog* d, void* data) {
        ++*static_cast<int*>(data);
        d->hide();
    });
    dialog.create(kwtest::topLevel(), "sysVarCombinationEditDialog");
    dialog.setFactor(0.25f);
    dialog.show();
    kwtest::waitIdle();
    dialogtest::setFieldText(dialog.percentageField(), "50");
    dialogtest::press(dialog.okButton());
    EXPECT_EQ(oks, 1);
    // The typed 50 is divided by 100 when OK is accepted.
    EXPECT_FLOAT_EQ(dialog.factor(), 0.5f);

    dialog.show();
    kwtest::waitIdle();
    dialogtest::setFieldText(dialog.percentageField(), "half");
    // Both helpers must exist before the press, since the message box comes and goes within it:
    // its text is read straight afterwards.
    kwtest::ModalDeadline deadline;
    dialogtest::BoxAnswerer boxes;
    dialogtest::press(dialog.okButton());
    EXPECT_EQ(boxes.joined(), "Invalid input for Percentage.");
    EXPECT_EQ(oks, 1);
    EXPECT_TRUE(dialog.isShown());
    // factor() still gives the value of the last accepted OK, not what stands in the field.
    EXPECT_FLOAT_EQ(dialog.factor(), 0.5f);
}

TEST_F(ChooserFixture, theConstantDialogParsesOnOkAndReturnPressesOk) {
    ConstantEditDialog dialog;
    int oks = 0;
    dialog.setModality(0);
    dialog.setUserData(&oks);
    dialog.setOkCallback([](ConstantEditDialog* d, void* data) {
        ++*static_cast<int*>(data);
        d->hide();
    });
    dialog.create(kwtest::topLevel(), "constantEditDialog");
    EXPECT_STREQ(dialog.title().chars(), "Edit Constant");
    Widget content = dialog.contentForm();
    EXPECT_EQ(kwtest::labelText(XtNameToWidget(content, "constant")), "Offset:");
    EXPECT_EQ(dialogtest::fieldText(dialog.constantField()), "0");
    dialog.setConstant(1.5f);
    EXPECT_EQ(dialogtest::fieldText(dialog.constantField()), "1.5");
    dialog.show();
    kwtest::waitIdle();
    EXPECT_STREQ(KwTextFieldGetSelection(dialog.constantField()).chars(), "1.5");
    dialogtest::setFieldText(dialog.constantField(), "-2");
    // Activating the field stands for Return in it and must take the same way as the button: parse
    // first, then run the callback.
    dialogtest::activate(dialog.constantField());
    EXPECT_EQ(oks, 1);
    EXPECT_FLOAT_EQ(dialog.constant(), -2.0f);

    dialog.show();
    kwtest::waitIdle();
    // An empty field has its own message, distinct from the one for text that is no number, and
    // leaves the constant at -2.
    dialogtest::setFieldText(dialog.constantField(), "");
    kwtest::ModalDeadline deadline;
    dialogtest::BoxAnswerer boxes;
    dialogtest::activate(dialog.constantField());
    EXPECT_EQ(boxes.joined(), "No value entered for Offset.");
    EXPECT_EQ(oks, 1);
    EXPECT_TRUE(dialog.isShown());
    EXPECT_FLOAT_EQ(dialog.constant(), -2.0f);
}

// The common end of both refusals; the percentage and the offset each put their own beginning
// before it.
const char* const nearZero =
    "it is nearer to 0 than the 6 decimals the file keeps, which would write it as 0.";

// A value the file's 6 decimals would write as 0, though it is not 0, is refused before OK: the
// reload would give 0 back. 0 itself, -0, the smallest value kept and the largest are taken.
TEST_F(ChooserFixture, aPercentageWhoseFactorTheFileWouldWriteAsZeroIsRefused) {
    // The typed text is a percentage, but the factor is what gets judged. 0.00004 gives 0.0000004,
    // which six decimals round to 0.000000; 0.0001 gives 0.000001, the last decimal kept.
    struct Case {
        const char* typed;
        bool taken;
    } cases[] = {
        {"0.00004", false}, {"-0.00004", false}, {"1e-30", false}, {"0.0001", true},
        {"-0.0001", true},  {"0", true},         {"-0", true},     {"1e38", true},
    };
    MotifCombinationEditDialog dialog;
    int oks = 0;
    dialog.setModality(0);
    dialog.setUserData(&oks);
    dialog.setOkCallback([](MotifCombinationEditDialog* d, void* data) {
        ++*static_cast<int*>(data);
        d->hide();
    });
    dialog.create(kwtest::topLevel(), "sysVarCombinationEditDialog");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Every round starts from 0.25, so that a refused value can be seen to have left the
        // factor alone.
        dialog.setFactor(0.25f);
        dialog.show();
        kwtest::waitIdle();
        dialogtest::setFieldText(dialog.percentageField(), c.typed);
        // The count runs on through all the cases, so each one compares with its own starting
        // value.
        const int before = oks;
        kwtest::ModalDeadline deadline;
        dialogtest::BoxAnswerer boxes;
        dialogtest::press(dialog.okButton());
        if (c.taken) {
            EXPECT_EQ(boxes.joined(), "");
            EXPECT_EQ(oks, before + 1);
            // EXPECT_FLOAT_EQ takes -0 and 0 as equal, so the sign of a typed "-0" is not checked.
            EXPECT_FLOAT_EQ(dialog.factor(), std::strtof(c.typed, nullptr) / 100.0f);
            continue;
        }
        EXPECT_EQ(boxes.joined(), std::string("The factor of this percentage cannot be saved: ") +
                                      nearZero);
        EXPECT_EQ(oks, before);
        EXPECT_TRUE(dialog.isShown());
        EXPECT_FLOAT_EQ(dialog.factor(), 0.25f);
        // No callback ran for a refused value, so the dialog is hidden here before the next round
        // shows it again.
        dialog.hide();
    }
}

// The offset is judged as it is stored: a rotation's degrees are turned into radians first, so
// an offset kept in model units may be refused in degrees.
TEST_F(ChooserFixture, anOffsetWhoseStoredValueTheFileWouldWriteAsZeroIsRefused) {
    // Pi / 180, the stored radians for one degree shown.
    const float radiansPerDegree = 0.017453292f;
    struct Case {
        const char* typed;
        // The shown number times this is the stored one. 0.00002 as it is stays 0.00002 and is
        // kept; as degrees it becomes about 0.00000035 and would be written as 0. 0.0001 degrees
        // becomes about 0.0000017, which still leaves a digit.
        float storedPerShown;
        bool taken;
    } cases[] = {
        {"1e-7", 1.0f, false},  {"-4e-7", 1.0f, false},           {"0.000001", 1.0f, true},
        {"-0", 1.0f, true},     {"3e38", 1.0f, true},             {"0.00002", 1.0f, true},
        {"0.00002", radiansPerDegree, false}, {"0.0001", radiansPerDegree, true},
        {"0", radiansPerDegree, true},
    };
    ConstantEditDialog dialog;
    int oks = 0;
    dialog.setModality(0);
    dialog.setUserData(&oks);
    dialog.setOkCallback([](ConstantEditDialog* d, void* data) {
        ++*static_cast<int*>(data);
        d->hide();
    });
    dialog.create(kwtest::topLevel(), "constantEditDialog");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.storedPerShown == 1.0f ? " as is" : " degrees"));
        dialog.setConstant(1.5f);
        // The dialog is reused, so the scale is set anew in each round; otherwise that of the
        // previous case could still apply.
        dialog.setStoredPerShown(c.storedPerShown);
        dialog.show();
        kwtest::waitIdle();
        dialogtest::setFieldText(dialog.constantField(), c.typed);
        const int before = oks;
        kwtest::ModalDeadline deadline;
        dialogtest::BoxAnswerer boxes;
        dialogtest::activate(dialog.constantField());
        if (c.taken) {
            EXPECT_EQ(boxes.joined(), "");
            EXPECT_EQ(oks, before + 1);
            // constant() answers in the shown unit: 0.0001 typed as degrees comes back as 0.0001,
            // not as radians. The scale serves the check only.
            EXPECT_FLOAT_EQ(dialog.constant(), std::strtof(c.typed, nullptr));
            continue;
        }
        EXPECT_EQ(boxes.joined(), std::string("The offset cannot be saved: ") + nearZero);
        EXPECT_EQ(oks, before);
        EXPECT_TRUE(dialog.isShown());
        EXPECT_FLOAT_EQ(dialog.constant(), 1.5f);
        dialog.hide();
    }
}

} // namespace
