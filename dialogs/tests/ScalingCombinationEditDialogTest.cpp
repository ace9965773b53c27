// The scaling-combination term dialog: its widgets by name, the items' texts (with and without
// a description), selection by variable number, the percentage shown selected and read back as
// a factor, Return pressing OK, and a percentage that does not parse keeping the dialog open
// with the factor unchanged.
#include "DialogTestSupport.h"

#include <string>
#include <vector>

#include "dialogs/ScalingCombinationEditDialog.h"
#include "widgets/KwTextField.h"

namespace {

// A null entry becomes a default-constructed KtStr, while "" goes through KtStr(t). The dialog
// shows the two differently: a null description gives "arm " and an empty one gives "only ()".
KtArray<KtStr> strings(std::initializer_list<const char*> texts) {
    KtArray<KtStr> out;
    out.resize(int(texts.size()));
    int i = 0;
    for (const char* t : texts)
        out[i++] = t ? KtStr(t) : KtStr();
    return out;
}

// The dialog and its counter are members, so each test starts with a newly built dialog and oks at
// 0.
struct TermFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        dialog.setModality(0);
        // The callback gets this pointer back as void* and casts it to int*, so oks has to stay an
        // int.
        dialog.setUserData(&oks);
        dialog.setOkCallback([](ScalingCombinationEditDialog* d, void* data) {
            ++*static_cast<int*>(data);
            // The callback hides the dialog itself. After a refused entry the tests therefore
            // expect both oks at 0 and the dialog still shown.
            d->hide();
        });
        dialog.create(kwtest::topLevel(), "scaleVarCombinationEditDialog");
        dialog.setTitle("Append Linear Combination Term");
    }
    void TearDown() override {
        if (kwtest::testApp())
            kwtest::waitIdle();
        // The message list is global. Clearing it keeps the messages of one test out of the next.
        KtDefaultMessageList.clear();
    }
    void showUp() {
        dialog.show();
        // Pending events are handled before a test looks at the field's selection or sends keys.
        kwtest::waitIdle();
    }
    ScalingCombinationEditDialog dialog;
    int oks = 0;
};

TEST_F(TermFixture, buildsItsTreeByName) {
    EXPECT_EQ(dialog.buttonSet(), 2);
    Widget content = dialog.contentForm();
    EXPECT_EQ(XtNameToWidget(content, "percentage"), dialog.percentageField());
    short columns = 0;
    XtVaGetValues(dialog.percentageField(), XmNcolumns, &columns, nullptr);
    EXPECT_EQ(columns, 7);
    Widget percent = XtNameToWidget(content, "percentLabel");
    ASSERT_TRUE(percent);
    EXPECT_EQ(kwtest::labelText(percent), "%");
    Widget box = XtNameToWidget(content, "cbSB");
    ASSERT_TRUE(box);
    Widget leftOfBox = nullptr;
    int offset = 0;
    // The attachment resources give the layout without depending on pixel positions: the box hangs
    // 15 to the right of the percent label.
    XtVaGetValues(box, XmNleftWidget, &leftOfBox, XmNleftOffset, &offset, nullptr);
    EXPECT_EQ(leftOfBox, percent);
    EXPECT_EQ(offset, 15);
    EXPECT_EQ(XtNameToWidget(box, "comboBox"), dialog.comboBox().widget());
    EXPECT_EQ(dialog.comboBox().columns(), 40);
    EXPECT_EQ(dialogtest::fieldText(dialog.percentageField()), "0");
    showUp();
    // The selection is read after showing the dialog. The initial "0" is selected whole, so that
    // typing replaces it.
    EXPECT_STREQ(KwTextFieldGetSelection(dialog.percentageField()).chars(), "0");
}

TEST_F(TermFixture, listsEachVariableByNameAndDescriptionAndSelectsByNumber) {
    // The third description holds "%" and "%s" on purpose: it has to come out unchanged, which it
    // would not if the text were used as a format.
    dialog.setVariables(strings({"len", "arm", "odd"}), strings({"Leg length", nullptr, "50% (%s)"}));
    EXPECT_EQ(dialogtest::comboItemTexts(dialog.comboBox()),
              std::vector<std::string>({"len (Leg length)", "arm ", "odd (50% (%s))"}));
    // Variable numbers count from 1, so 3 is the last of the three names, at array index 2.
    dialog.select(3);
    EXPECT_EQ(dialog.selectedVariable(), 3);
    EXPECT_STREQ(dialog.comboBox().text().chars(), "odd (50% (%s))");
    dialog.select(2);
    EXPECT_EQ(dialog.selectedVariable(), 2);
    dialog.setVariables(strings({"only"}), strings({""}));
    EXPECT_EQ(dialogtest::comboItemTexts(dialog.comboBox()), std::vector<std::string>({"only ()"}));
    dialog.setVariables(strings({}), strings({}));
    EXPECT_TRUE(dialogtest::comboItemTexts(dialog.comboBox()).empty());
}

TEST_F(TermFixture, showsTheFactorAsAPercentageAndReadsTypedPercentagesAsFactors) {
    dialog.setVariables(strings({"len"}), strings({nullptr}));
    dialog.select(1);
    // The factor is shown times 100: 0.25 appears as "25", and reading the field back divides by
    // 100 again.
    dialog.setPercentage(0.25f);
    EXPECT_EQ(dialogtest::fieldText(dialog.percentageField()), "25");
    EXPECT_FLOAT_EQ(dialog.percentage(), 0.25f);
    showUp();
    EXPECT_STREQ(KwTextFieldGetSelection(dialog.percentageField()).chars(), "25");
    dialogtest::setFieldText(dialog.percentageField(), "50");
    dialogtest::press(dialog.okButton());
    EXPECT_EQ(oks, 1);
    EXPECT_FLOAT_EQ(dialog.percentage(), 0.5f);
    EXPECT_EQ(dialog.selectedVariable(), 1);

    // Return in the field has the effect of the OK button.
    showUp();
    // Percentages may be negative and beyond 100: "-150" reads back as -1.5.
    dialogtest::setFieldText(dialog.percentageField(), "-150");
    dialogtest::activate(dialog.percentageField());
    EXPECT_EQ(oks, 2);
    EXPECT_FALSE(dialog.isShown());
    EXPECT_FLOAT_EQ(dialog.percentage(), -1.5f);
}

TEST_F(TermFixture, aPercentageThatDoesNotParseKeepsTheDialogOpenAndTheFactor) {
    dialog.setPercentage(1);
    showUp();
    // Runs parallel to shown: typed[i] has to raise shown[i]. An empty field has a message of its
    // own, and "nan" counts as invalid although C number parsing accepts it.
    const char* const typed[] = {"half", "", "nan"};
    const char* const shown[] = {"Invalid input for Percentage.", "No value entered for Percentage.",
                                 "Invalid input for Percentage."};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(typed[i]);
        dialogtest::setFieldText(dialog.percentageField(), typed[i]);
        // The deadline and the answerer live until the end of each round, so they cover the press
        // and any box it raises.
        kwtest::ModalDeadline deadline;
        dialogtest::BoxAnswerer boxes;
        // The empty entry goes through Return and the other two through the button, so both ways
        // of accepting are refused alike.
        if (i == 1)
            dialogtest::activate(dialog.percentageField());
        else
            dialogtest::press(dialog.okButton());
        EXPECT_EQ(boxes.joined(), shown[i]);
        EXPECT_EQ(oks, 0);
        EXPECT_TRUE(dialog.isShown());
        // The factor is still the 1 set before the loop (100%), and the next check finds the
        // rejected text left in the field to be corrected.
        EXPECT_FLOAT_EQ(dialog.percentage(), 1.0f);
        EXPECT_EQ(dialogtest::fieldText(dialog.percentageField()), typed[i]);
    }
}

TEST_F(TermFixture, theReturnKeyTypedInThePercentageAcceptsTheTerm) {
    showUp();
    // Typed keys go to the widget with the focus, so the shell and then the field are given it
    // before any key is sent.
    kwtest::focusShell(dialog.shell());
    XmProcessTraversal(dialog.percentageField(), XmTRAVERSE_CURRENT);
    kwtest::waitIdle();
    // The typed 75 replaces the selected "0", and Return then reads it as 0.75.
    kwtest::typeText("75");
    kwtest::typeKey(XK_Return);
    kwtest::waitIdle();
    EXPECT_EQ(oks, 1);
    EXPECT_FLOAT_EQ(dialog.percentage(), 0.75f);
}

} // namespace
