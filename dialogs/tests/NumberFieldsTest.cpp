// Every number field of the dialogs reads its text through the toolkit's float parse: empty,
// blank, unreadable, NaN, infinite and huge texts are refused with its messages, named after
// the field, and the dialog stays open. A field of the limits dialog that reads "mixed" leaves
// the values as they are; anywhere else "mixed" is unreadable.
#include "DialogTestSupport.h"

#include <Xm/ToggleB.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include "dialogs/CreateMarkerDialog.h"
#include "dialogs/EditLimitsDialog.h"
#include "dialogs/MotifEditScaleLimitsDialog.h"
#include "dialogs/ScalingCombinationEditDialog.h"
#include "dialogs/VarChooserDialogs.h"
#include "dialogs/VectorDialogs.h"

#include "MarkerDialogTestSupport.h"

namespace {

// A dialog shown with one field to type into; pressing OK tells whether the dialog took it.
struct FieldUnderTest {
    // The test owns each case through a pointer to this base, so the destructor has to be virtual
    // for the derived struct and the dialog inside it to be torn down.
    virtual ~FieldUnderTest() = default;
    virtual Widget field() = 0;
    virtual KwDialogBase& dialog() = 0;
    // Clears the flag before pressing, so an acceptance counts only if the OK callback runs during
    // this press. A refused text never reaches that callback and the result stays false. The
    // refusal opens a message box, so the caller must have something ready to answer it.
    bool ok() {
        accepted = false;
        dialogtest::press(dialog().okButton());
        return accepted;
    }
    // The dialog holds this address as its user data. As a base member it outlives the dialog,
    // which is a member of the derived struct and is destroyed first.
    bool accepted = false;
};

// Has to run before the dialog is shown, and the fixtures here call it even before create. D is
// the concrete dialog type because the callback's first parameter is a pointer to it.
template <class D> void acceptInto(D& d, bool* accepted) {
    d.setModality(0);
    d.setUserData(accepted);
    // The lambda captures nothing, so the flag reaches it through the user data pointer.
    d.setOkCallback([](D* dialog, void* data) {
        *static_cast<bool*>(data) = true;
        // An accepted dialog closes itself here. After a refusal nothing hides it, which is what
        // the isShown check in the test relies on.
        dialog->hide();
    });
}

// The limits dialog on one variable with both limits and their weights on.
struct LimitsField final : FieldUnderTest {
    // The caller's function chooses the widget, which lets one struct serve all six fields of the
    // limits dialog. It runs last, once the variable is loaded and the dialog is on screen.
    LimitsField(std::function<Widget(EditLimitsDialog::FrameDelegate&)> pick) {
        acceptInto(d, &accepted);
        d.create(kwtest::topLevel(), "editLimitsDialog");
        // A member and not a local, because the dialog is handed its address and the test goes on
        // using the dialog after this constructor returns.
        var = dialogtest::makeVar({1, 3, 10, -10, 0, 1, 1, 1});
        KtDArray<SysVar*> vars;
        vars.append(&var);
        d.setSysVars(vars);
        d.show();
        kwtest::waitIdle();
        chosen = pick(d.frames());
    }
    Widget field() override { return chosen; }
    KwDialogBase& dialog() override { return d; }
    MotifEditLimitsDialog d;
    SysVar var;
    Widget chosen = nullptr;
};

// The scaling-limits dialog with a variable loaded and the guide switched on.
struct ScaleGuideField final : FieldUnderTest {
    // The flag chooses between the two fields of the guide row: true gives the weight, false the
    // value.
    explicit ScaleGuideField(bool weight) {
        acceptInto(d, &accepted);
        d.create(kwtest::topLevel(), "EditScaleLimitsDialog");
        KhScaleDefData::LimitOverride_t limits;
        limits.sysVarId = 1;
        limits.lower = KhScaleDefData::ScaleFloat(-1);
        limits.upper = KhScaleDefData::ScaleFloat(1);
        d.setLimits(limits);
        // Comes after setLimits, so the override is switched on for the variable that was just
        // loaded.
        d.setGuideOverride(true);
        d.show();
        kwtest::waitIdle();
        chosen = weight ? d.guideRow().weightField() : d.guideRow().valueField();
    }
    Widget field() override { return chosen; }
    KwDialogBase& dialog() override { return d; }
    MotifEditScaleLimitsDialog d;
    Widget chosen = nullptr;
};

// Loads no value of its own, and the field under test is typed over before OK is pressed. There is
// one field to offer, so field() asks the dialog for it and no widget is stored.
struct PercentageField final : FieldUnderTest {
    PercentageField() {
        acceptInto(d, &accepted);
        d.create(kwtest::topLevel(), "sysVarCombinationEditDialog");
        d.show();
        kwtest::waitIdle();
    }
    Widget field() override { return d.percentageField(); }
    KwDialogBase& dialog() override { return d; }
    MotifCombinationEditDialog d;
};

struct OffsetField final : FieldUnderTest {
    OffsetField() {
        acceptInto(d, &accepted);
        d.create(kwtest::topLevel(), "constantEditDialog");
        d.show();
        kwtest::waitIdle();
    }
    Widget field() override { return d.constantField(); }
    KwDialogBase& dialog() override { return d; }
    ConstantEditDialog d;
};

// The vector dialog filled with (1, 2, 3).
struct VectorField final : FieldUnderTest {
    // Axis 0 is x, 1 is y and any other number z. The case table uses 0 and 2.
    explicit VectorField(int axis) {
        acceptInto(d, &accepted);
        d.setButtons(2);
        d.create(kwtest::topLevel(), "posConstLocalDialog");
        // All three coordinates are readable, so after one is typed over, the single message the
        // test expects can only be about that one.
        d.setVector(KtPoint(1, 2, 3));
        d.show();
        kwtest::waitIdle();
        chosen = axis == 0 ? d.xField() : axis == 1 ? d.yField() : d.zField();
    }
    Widget field() override { return chosen; }
    KwDialogBase& dialog() override { return d; }
    VectorDialog d;
    Widget chosen = nullptr;
};

// The point dialog on a direction.
struct PointField final : FieldUnderTest {
    // Takes the axis numbers of VectorField: 0 for x, 1 for y, anything else for z.
    explicit PointField(int axis) {
        acceptInto(d, &accepted);
        d.setZeroRefused(true);
        // The zero vector is refused in this dialog, so it starts from a nonzero one. The table
        // types into y, which leaves x at 1 and keeps the text in y the only thing to refuse.
        d.setPoint(KtPoint(1, 0, 0));
        d.create(kwtest::topLevel(), "pointEditDialog");
        d.show();
        kwtest::waitIdle();
        chosen = axis == 0 ? d.xField() : axis == 1 ? d.yField() : d.zField();
    }
    Widget field() override { return chosen; }
    KwDialogBase& dialog() override { return d; }
    PointEditDialog d;
    Widget chosen = nullptr;
};

// The vector-constraint dialog with valid vectors and weight; 0 to 2 pick a local field, 3 to
// 5 a global one, 6 the weight.
struct VectorConstraintField final : FieldUnderTest {
    explicit VectorConstraintField(int which) {
        acceptInto(d, &accepted);
        d.setButtons(2);
        d.create(kwtest::topLevel(), "editGlobalConstDialog");
        d.setLocal(KtPoint(1, 0, 0));
        d.setGlobal(KtPoint(0, 1, 0));
        d.setWeight(1);
        d.show();
        kwtest::waitIdle();
        // Global fields are numbered from 3 here but from 0 in the dialog: 5 becomes
        // globalField(2), the one the table calls "Global Z".
        chosen = which < 3 ? d.localField(which) : which < 6 ? d.globalField(which - 3)
                                                             : d.weightField();
    }
    Widget field() override { return chosen; }
    KwDialogBase& dialog() override { return d; }
    EditGlobalConstDialog d;
    Widget chosen = nullptr;
};

// Like PercentageField, it has one field to offer and loads nothing beforehand.
struct ScalingPercentageField final : FieldUnderTest {
    ScalingPercentageField() {
        acceptInto(d, &accepted);
        d.create(kwtest::topLevel(), "scaleVarCombinationEditDialog");
        d.show();
        kwtest::waitIdle();
    }
    Widget field() override { return d.percentageField(); }
    KwDialogBase& dialog() override { return d; }
    ScalingCombinationEditDialog d;
};

// The create-marker dialog on a Temp marker whose other fields all read: field 0 the weight,
// 1 to 3 the coordinates.
struct MarkerField final : FieldUnderTest {
    explicit MarkerField(int which) : d(MotifCreateMarkerDialog::CreateMode) {
        acceptInto(d, &accepted);
        d.create(kwtest::topLevel(), "CreateMarkerDialog");
        d.setModel(&m.model);
        marker.reset(new TempMarker);
        marker->setLocalPosition(KtPoint(1, 2, 3));
        // The marker gets its ids from the model before the dialog sees it, and the dialog already
        // has that model by then.
        m.model.assignNewMarkerIds(marker.get());
        d.setMarker(marker.get(), {});
        d.show();
        kwtest::waitIdle();
        // Coordinates count from 1 here and from 0 in the dialog, so 3 becomes coordinateField(2),
        // the z coordinate.
        chosen = which == 0 ? d.weightTextField() : d.coordinateField(which - 1);
    }
    Widget field() override { return chosen; }
    KwDialogBase& dialog() override { return d; }
    // The order of these members matters. They are destroyed from the last to the first, so the
    // dialog goes before the marker and the model it was given pointers to.
    markertest::MarkerModel m;
    std::unique_ptr<TempMarker> marker;
    MotifCreateMarkerDialog d;
    Widget chosen = nullptr;
};

// One row of the field table. It holds a factory and not a finished dialog because the table is
// built at program start, before a fixture has checked that there is an Xt application; the test
// body calls make after SetUp.
struct FieldCase {
    const char* label;
    const char* name; // the field name in the messages
    // Decides what "mixed" means for the field: true expects OK to succeed without a box, false
    // expects the message for unreadable input.
    bool mixedLeavesValues;
    std::function<FieldUnderTest*()> make;
};

// Labels become part of the test names, so they must be unique and made of letters, digits or
// underscores. The names are compared with the message text letter by letter and may repeat:
// "Percentage" and "Weight" each belong to two dialogs.
const FieldCase fieldCases[] = {
    {"UpperLimit", "Upper Limit", true,
     [] { return new LimitsField([](EditLimitsDialog::FrameDelegate& f) { return f.upper.valueField(); }); }},
    {"UpperLimitWeight", "Upper Limit Weight", true,
     [] { return new LimitsField([](EditLimitsDialog::FrameDelegate& f) { return f.upper.weightField(); }); }},
    {"LowerLimit", "Lower Limit", true,
     [] { return new LimitsField([](EditLimitsDialog::FrameDelegate& f) { return f.lower.valueField(); }); }},
    {"LowerLimitWeight", "Lower Limit Weight", true,
     [] { return new LimitsField([](EditLimitsDialog::FrameDelegate& f) { return f.lower.weightField(); }); }},
    {"Guide", "Guide", true,
     [] { return new LimitsField([](EditLimitsDialog::FrameDelegate& f) { return f.guide.valueField(); }); }},
    {"GuideWeight", "Guide Weight", true,
     [] { return new LimitsField([](EditLimitsDialog::FrameDelegate& f) { return f.guide.weightField(); }); }},
    {"ScalingGuideValue", "Guide Value", false, [] { return new ScaleGuideField(false); }},
    {"ScalingGuideWeight", "Guide Weight", false, [] { return new ScaleGuideField(true); }},
    {"Percentage", "Percentage", false, [] { return new PercentageField; }},
    {"Offset", "Offset", false, [] { return new OffsetField; }},
    {"VectorX", "X", false, [] { return new VectorField(0); }},
    {"VectorZ", "Z", false, [] { return new VectorField(2); }},
    {"PointYAxis", "Y Axis", false, [] { return new PointField(1); }},
    {"VectorConstraintLocalX", "Local X", false, [] { return new VectorConstraintField(0); }},
    {"VectorConstraintGlobalZ", "Global Z", false, [] { return new VectorConstraintField(5); }},
    {"VectorConstraintWeight", "Weight", false, [] { return new VectorConstraintField(6); }},
    {"ScalingPercentage", "Percentage", false, [] { return new ScalingPercentageField; }},
    {"MarkerWeight", "Weight", false, [] { return new MarkerField(0); }},
    {"MarkerX", "X Coordinate", false, [] { return new MarkerField(1); }},
    {"MarkerY", "Y Coordinate", false, [] { return new MarkerField(2); }},
    {"MarkerZ", "Z Coordinate", false, [] { return new MarkerField(3); }},
};

// The first three name a refusal and its message. ExpectMixed is settled by the field: acceptance
// where mixedLeavesValues is set, otherwise the same message as ExpectInvalid.
enum Expect { ExpectEmpty, ExpectInvalid, ExpectTooLarge, ExpectMixed };

struct TextCase {
    const char* label;
    const char* text;
    Expect expect;
};

// "1.5x" shows that the whole text must be a number, not just its start. 1e39 is finite as a
// double but above the largest float, about 3.4e38, so it is too large, while "inf" counts as
// unreadable.
const TextCase textCases[] = {
    {"Empty", "", ExpectEmpty},          {"Blank", "   ", ExpectEmpty},      {"Word", "abc", ExpectInvalid},
    {"TrailingJunk", "1.5x", ExpectInvalid}, {"NaN", "nan", ExpectInvalid},       {"Infinite", "inf", ExpectInvalid},
    {"NegativeInfinite", "-inf", ExpectInvalid}, {"Huge", "1e39", ExpectTooLarge}, {"Mixed", "mixed", ExpectMixed},
};

// GoogleTest finds this overload by the argument's type and prints the label when a case fails;
// without it the struct would appear as raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.label;
}

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.label;
}

// Each parameter pairs a field with a text, so the dialog is built afresh for every text and no
// typed value carries over.
class NumberFields : public ::testing::TestWithParam<std::tuple<FieldCase, TextCase>> {
protected:
    void SetUp() override { VANDRA_REQUIRE_XT_APP(); }
    void TearDown() override {
        // TearDown runs even when SetUp stopped the test for want of an application, hence the
        // check. The dialog is already gone here, as it was local to the test body, and this lets
        // its remaining events be handled.
        if (kwtest::testApp())
            kwtest::waitIdle();
        // The list is shared by the whole program, so what one test leaves on it would show up in
        // the next.
        KtDefaultMessageList.clear();
    }
};

TEST_P(NumberFields, refuseTextsThatAreNoFiniteFloat) {
    const FieldCase& f = std::get<0>(GetParam());
    const TextCase& t = std::get<1>(GetParam());
    std::unique_ptr<FieldUnderTest> under(f.make());
    // Typed after the dialog has been filled and shown, so that loading the values can't overwrite
    // it.
    dialogtest::setFieldText(under->field(), t.text);
    // The deadline and the answerer must both exist before OK is pressed, since a refusal opens
    // its box inside that call.
    kwtest::ModalDeadline deadline;
    dialogtest::BoxAnswerer boxes;
    const bool accepted = under->ok();
    const std::string name = f.name;
    // "mixed" in Upper Limit ends here with OK taken and no box. "mixed" in Offset goes on to the
    // refusal checks and the "Invalid input" message.
    if (t.expect == ExpectMixed && f.mixedLeavesValues) {
        EXPECT_TRUE(accepted);
        EXPECT_TRUE(boxes.texts().empty()) << boxes.joined();
        return;
    }
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(under->dialog().isShown());
    // Stops the test on failure because the checks below index the first text. Exactly one box
    // also means that no other field complained.
    ASSERT_EQ(boxes.texts().size(), 1u) << boxes.joined();
    switch (t.expect) {
    case ExpectEmpty:
        EXPECT_EQ(boxes.texts()[0], "No value entered for " + name + ".");
        break;
    case ExpectInvalid:
    case ExpectMixed:
        EXPECT_EQ(boxes.texts()[0], "Invalid input for " + name + ".");
        break;
    case ExpectTooLarge:
        // rfind from position 0 matches only at the start, which makes this a prefix test. The
        // limit that follows in the message is not compared.
        EXPECT_EQ(boxes.texts()[0].rfind("The value of " + name + " must be less than or equal to", 0),
                  0u)
            << boxes.texts()[0];
        break;
    }
    // What was typed stays for the user to correct.
    EXPECT_EQ(dialogtest::fieldText(under->field()), t.text);
}

// Crosses 21 fields with 9 texts, which makes 189 tests. A new row in either table is run against
// the whole of the other.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, NumberFields,
    ::testing::Combine(::testing::ValuesIn(fieldCases), ::testing::ValuesIn(textCases)),
    [](const ::testing::TestParamInfo<NumberFields::ParamType>& info) {
        // Gives names such as UpperLimit_Empty, so a failure tells both the field and the text.
        return std::string(std::get<0>(info.param).label) + "_" + std::get<1>(info.param).label;
    });

} // namespace
