// The cameras dialog: its widgets, the number stored before and after the widgets exist, and
// the count read on OK (0 and above; negative, empty, unreadable and huge texts refused with
// the field reader's message, the dialog open and the stored number unchanged).
#include "DialogTestSupport.h"

#include <string>

#include "dialogs/CamerasDialog.h"

namespace {

struct CamerasFixture : ::testing::Test {
    void SetUp() override { VANDRA_REQUIRE_XT_APP(); }
    void TearDown() override {
        if (kwtest::testApp())
            kwtest::waitIdle();
        KtDefaultMessageList.clear();
    }

    // A modeless dialog whose OK callback counts and hides.
    void make() {
        dialog.setModality(0);
        dialog.setUserData(&oks);
        dialog.setOkCallback([](CamerasDialog* d, void* data) {
            ++*static_cast<int*>(data);
            d->hide();
        });
        dialog.create(kwtest::topLevel(), "camerasDialog");
        dialog.setTitle("Edit Cameras");
    }

    CamerasDialog dialog;
    int oks = 0;
};

TEST_F(CamerasFixture, buildsItsLabelAndFieldAndShowsTheNumberStoredBefore) {
    EXPECT_EQ(dialog.numberOfCameras(), 4);
    dialog.setNumberOfCameras(7);
    EXPECT_EQ(dialog.numberOfCameras(), 7);
    make();
    Widget content = dialog.contentForm();
    EXPECT_EQ(kwtest::labelText(XtNameToWidget(content, "label")),
              "Number of Cameras in Problem Definition:");
    ASSERT_EQ(XtNameToWidget(content, "textField"), dialog.textField());
    short columns = 0;
    XtVaGetValues(dialog.textField(), XmNcolumns, &columns, nullptr);
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(dialogtest::fieldText(dialog.textField()), "7");
    dialog.setNumberOfCameras(0);
    EXPECT_EQ(dialogtest::fieldText(dialog.textField()), "0");
    EXPECT_EQ(dialog.buttonSet(), 2);
}

TEST_F(CamerasFixture, okStoresACountFromZeroUp) {
    make();
    for (const char* text : {"12", "0", "65535", "  3  "}) {
        dialog.show();
        kwtest::waitIdle();
        dialogtest::setFieldText(dialog.textField(), text);
        dialogtest::press(dialog.okButton());
        EXPECT_FALSE(dialog.isShown()) << text;
    }
    EXPECT_EQ(oks, 4);
    EXPECT_EQ(dialog.numberOfCameras(), 3);
}

struct RefusedCase {
    const char* label;
    const char* text;
    const char* message; // null: the one box the field reader shows
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.label;
}

class RefusedCounts : public CamerasFixture, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedCounts, keepTheDialogOpenAndTheNumber) {
    const RefusedCase& c = GetParam();
    make();
    dialog.setNumberOfCameras(5);
    dialog.show();
    kwtest::waitIdle();
    dialogtest::setFieldText(dialog.textField(), c.text);
    kwtest::ModalDeadline deadline;
    dialogtest::BoxAnswerer boxes;
    dialogtest::press(dialog.okButton());
    if (c.message)
        EXPECT_EQ(boxes.joined(), c.message);
    else
        EXPECT_EQ(boxes.texts().size(), 1u) << boxes.joined();
    EXPECT_EQ(oks, 0);
    EXPECT_TRUE(dialog.isShown());
    EXPECT_EQ(dialog.numberOfCameras(), 5);
    EXPECT_EQ(dialogtest::fieldText(dialog.textField()), c.text);
}

const RefusedCase refusedCases[] = {
    {"Negative", "-1", "The value of Integer must be greater than or equal to 0."},
    {"Empty", "", "No value entered for Integer."},
    {"Blank", "  ", "No value entered for Integer."},
    {"Word", "four", "Invalid input for Integer."},
    {"Fraction", "2.5", "Invalid input for Integer."},
    {"BeyondTheIntRange", "99999999999", nullptr}, // the reader's own range message
    // More cameras than a capture counts: the body definition writes a line per camera for
    // every real marker, which for such a count would fill the disk before the save ended.
    {"MoreThanACaptureHolds", "65536", "The number of cameras must be at most 65535."},
    {"TwoThousandMillion", "2000000000", "The number of cameras must be at most 65535."},
};

INSTANTIATE_TEST_SUITE_P(Texts, RefusedCounts, ::testing::ValuesIn(refusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(CamerasFixture, okWhileHiddenDoesNothing) {
    make();
    dialogtest::setFieldText(dialog.textField(), "9");
    dialog.okPressed();
    EXPECT_EQ(oks, 0);
    EXPECT_EQ(dialog.numberOfCameras(), 4);
}

} // namespace
