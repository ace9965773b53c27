// The body-pair dialog: its two lists by name and place, the items' texts with and without
// "GLOBAL" for the body of id 0, refilling, the chosen bodies (none when nothing is selected),
// and OK going through unchecked.
#include "DialogTestSupport.h"

#include <Xm/Form.h>

#include <memory>
#include <string>
#include <vector>

#include "dialogs/BodyPairDialog.h"
#include "scene/KagBody.h"

namespace {

// Runs the body-pair dialog against four bodies with ids 0 to 3 and checks its layout, row texts,
// selection and OK button. Each test creates the dialog itself, because options such as the titles
// and the "GLOBAL" text are set before creation. Bodies go in through setBodies and come back as
// the same pointers from leftBody and rightBody. OK reaches the fixture through a callback that
// counts in oks and hides the dialog.
struct BodyPairFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        const char* const names[] = {"world", "pelvis", "thigh", "shin"};
        // The index in the vector equals the body's id, which lets the tests use bodies[id]
        // directly.
        for (int id = 0; id < 4; ++id) {
            bodies.emplace_back(new KagBody);
            bodies.back()->setId(id);
            bodies.back()->setName(names[id]);
        }
        dialog.setButtons(2);
        dialog.setModality(0);
        dialog.setResizable(true);
        dialog.setUserData(&oks);
        dialog.setOkCallback([](BodyPairDialog* d, void* data) {
            ++*static_cast<int*>(data);
            d->hide();
        });
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp ended early, so there may be no application to
        // wait for.
        if (kwtest::testApp())
            kwtest::waitIdle();
    }
    KtList<KagBody*> list(std::initializer_list<int> ids) {
        KtList<KagBody*> out;
        for (int id : ids)
            out.append(bodies[id].get());
        return out;
    }
    // Declared before the dialog and so destroyed after it: the lists hold plain pointers to these
    // bodies.
    std::vector<std::unique_ptr<KagBody>> bodies;
    BodyPairDialog dialog;
    int oks = 0;
};

std::vector<std::string> texts(KwList& list) {
    std::vector<std::string> out;
    const KtDArray<KtStr> items = list.itemTexts();
    for (int i = 0; i < items.count(); ++i)
        out.push_back(items[i].charsOrEmpty());
    return out;
}

TEST_F(BodyPairFixture, placesItsListsSideBySide) {
    dialog.leftList().title.titleText = "Body";
    dialog.rightList().title.titleText = "Constrained To";
    dialog.create(kwtest::topLevel(), "addGlobalConstScalingDialog");
    Widget content = dialog.contentForm();
    Widget left = XtNameToWidget(content, "leftList");
    Widget right = XtNameToWidget(content, "rightList");
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left, dialog.leftList().widget());
    EXPECT_TRUE(XtIsManaged(left) && XtIsManaged(right));
    unsigned char leftRight = 0;
    int position = 0, offset = 0;
    // XtVaGetValues writes through untyped pointers, so each variable must have its resource's
    // exact type: unsigned char for an attachment, int for a position or offset, Dimension for a
    // width.
    XtVaGetValues(left, XmNrightAttachment, &leftRight, XmNrightPosition, &position,
                  XmNrightOffset, &offset, nullptr);
    EXPECT_EQ(leftRight, XmATTACH_POSITION);
    EXPECT_EQ(position, 50);
    EXPECT_EQ(offset, 2);
    Widget leftOfRight = nullptr;
    XtVaGetValues(right, XmNleftWidget, &leftOfRight, nullptr);
    EXPECT_EQ(leftOfRight, left);
    dialog.show();
    kwtest::waitIdle();
    // Widths are read only after the dialog is shown and the events have run, when the form has
    // laid out its children. They may differ by up to 6 pixels.
    Dimension leftWidth = 0, rightWidth = 0;
    XtVaGetValues(left, XmNwidth, &leftWidth, nullptr);
    XtVaGetValues(right, XmNwidth, &rightWidth, nullptr);
    EXPECT_NEAR(leftWidth, rightWidth, 6);
    dialog.hide();
}

// Body 0 appears only in the right list here: it reads "world" with the option off and "GLOBAL"
// with it on, while the other names stay the same.
TEST_F(BodyPairFixture, listsBodyZeroAsGlobalOnlyWhenAskedTo) {
    for (bool global : {false, true}) {
        SCOPED_TRACE(global);
        BodyPairDialog d;
        d.setShowGlobal(global);
        d.create(kwtest::topLevel(), "addGlobalConstScalingDialog");
        d.setBodies(list({1, 2, 3}), list({0, 1, 2}));
        EXPECT_EQ(texts(d.leftList()), std::vector<std::string>({"pelvis", "thigh", "shin"}));
        EXPECT_EQ(texts(d.rightList()),
                  std::vector<std::string>({global ? "GLOBAL" : "world", "pelvis", "thigh"}));
    }
}

TEST_F(BodyPairFixture, yieldsTheSelectedBodiesOrNoneAndRefillsFromScratch) {
    dialog.setShowGlobal(true);
    dialog.create(kwtest::topLevel(), "addGlobalConstScalingDialog");
    dialog.setBodies(list({1, 2, 3}), list({0, 1, 2, 3}));
    EXPECT_EQ(dialog.leftBody(), nullptr);
    EXPECT_EQ(dialog.rightBody(), nullptr);
    dialog.leftList().selectClosure(bodies[3].get(), true);
    dialog.rightList().selectClosure(bodies[0].get(), true);
    EXPECT_EQ(dialog.leftBody(), bodies[3].get());
    EXPECT_EQ(dialog.rightBody(), bodies[0].get());

    // OK goes through without a check, even for the same body on both sides.
    dialog.rightList().selectClosure(bodies[3].get(), true);
    dialog.show();
    kwtest::waitIdle();
    dialogtest::press(dialog.okButton());
    EXPECT_EQ(oks, 1);

    // Body 3 was selected on both sides and is in neither new list. The refill must drop that
    // selection without choosing body 2 in its place.
    dialog.setBodies(list({2}), list({}));
    EXPECT_EQ(texts(dialog.leftList()), std::vector<std::string>({"thigh"}));
    EXPECT_TRUE(texts(dialog.rightList()).empty());
    EXPECT_EQ(dialog.leftBody(), nullptr);
    EXPECT_EQ(dialog.rightBody(), nullptr);
}

TEST_F(BodyPairFixture, aBodyWithoutANameIsListedWithAnEmptyText) {
    KagBody unnamed;
    unnamed.setId(5);
    dialog.create(kwtest::topLevel(), "addGlobalConstScalingDialog");
    KtList<KagBody*> left;
    left.append(&unnamed);
    dialog.setBodies(left, list({1}));
    // One row with an empty text, not an empty list: the nameless body keeps its row and can still
    // be selected.
    EXPECT_EQ(texts(dialog.leftList()), std::vector<std::string>({""}));
}

} // namespace
