// The checks before saving on the loaded sample with one fault put in at a time: the exact
// messages in the order they were added, warnings followed by their errors, and the limits
// check on a table of its own.
#include "app/tests/AppTestSupport.h"

#include "editor/ProbSpecModel.h"
#include "editor/SysVar.h"
#include "editor/TempMarker.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"

namespace {

using apptest::MainWindowShell;

// The default list's messages, oldest first, each "E: " or "W: " and its text.
std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const KtMessage* m = KtDefaultMessageList.first(); m; m = m->next())
        out.insert(out.begin(), std::string(m->isWarning() ? "W: " : "E: ") + m->text().charsOrEmpty());
    return out;
}

std::vector<TempMarker*> markersOf(ProbSpecModel& model) {
    std::vector<TempMarker*> out;
    KtDLListReadCursor cursor(model.markers());
    for (cursor.first(); !cursor.atEnd(); cursor.next())
        out.push_back(*static_cast<TempMarker* const*>(cursor.data()));
    return out;
}

TempMarker* firstOfType(ProbSpecModel& model, int typeCode) {
    for (TempMarker* m : markersOf(model))
        if (m->typeCode() == typeCode)
            return m;
    return nullptr;
}

int fixedCount(ProbSpecModel& model) {
    int n = 0;
    for (TempMarker* m : markersOf(model))
        n += m->isFixed() ? 1 : 0;
    return n;
}

FixMarker* withFirstFieldId(ProbSpecModel& model, int id) {
    for (TempMarker* m : markersOf(model))
        if (m->isFixed() && static_cast<FixMarker*>(m)->firstFieldId() == id)
            return static_cast<FixMarker*>(m);
    return nullptr;
}

// The loaded sample; the model's own bodies and markers are changed by the cases.
class SaveValidationTest : public apptest::GuiTest {
protected:
    void SetUp() override {
        apptest::GuiTest::SetUp();
        if (IsSkipped())
            return;
        main = std::make_unique<MainWindowShell>();
        ASSERT_FALSE(apptest::loadSample(*main, workspace).empty());
        KtDefaultMessageList.clear();
    }
    void TearDown() override {
        main.reset();
        apptest::GuiTest::TearDown();
    }
    ProbSpecModel& model() { return *main->window->model(); }
    std::vector<std::string> validate() {
        KtDefaultMessageList.clear();
        MainWindowFileCommands::validateForSave(model().markers(), model(), model().sceneModel());
        return messages();
    }
    std::unique_ptr<MainWindowShell> main;
};

struct Fault {
    const char* name;
    // Puts the fault into the model and gives the messages the check must add.
    std::function<std::vector<std::string>(ProbSpecModel&)> apply;
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class SaveValidationFaultTest : public SaveValidationTest,
                                public ::testing::WithParamInterface<Fault> {};

TEST_P(SaveValidationFaultTest, AddsItsMessagesInOrder) {
    const std::vector<std::string> clean = validate();
    ASSERT_TRUE(clean.empty()) << "the sample passes as loaded: " << ::testing::PrintToString(clean);
    const std::vector<std::string> expected = GetParam().apply(model());
    EXPECT_EQ(validate(), expected);
}

const std::string kNotContiguous = "E: There must be contiguous First Field IDs for all non-Temp markers.";

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveValidationFaultTest,
    ::testing::Values(
        Fault{"NoBodies",
              [](ProbSpecModel& m) {
                  for (int id = 1; id < m.sceneModel()->bodies.count(); ++id)
                      if (KagBody* b = m.sceneModel()->body(id))
                          m.setProbDefBodyName(b, KtStr(""));
                  return std::vector<std::string>{
                      "E: There are NO bodies in the current Problem Definition"};
              }},
        Fault{"RealMarkerWithoutFirstFieldId",
              [](ProbSpecModel& m) {
                  static_cast<FixMarker*>(firstOfType(m, 0))->setFirstFieldId(0);
                  return std::vector<std::string>{
                      "W: There are non-Temp markers that have no First Field ID.",
                      "E: All non-Temp markers must have First Field IDs."};
              }},
        Fault{"GlobalMarker",
              [](ProbSpecModel& m) {
                  firstOfType(m, 0)->body = nullptr;
                  return std::vector<std::string>{"W: There are markers that are Global.",
                                                  "E: All markers must be bound to a body."};
              }},
        Fault{"GapInFirstFieldIds",
              [](ProbSpecModel& m) {
                  // 1..n becomes 2..n, n + 1: the first missing number is 1.
                  withFirstFieldId(m, 1)->setFirstFieldId(fixedCount(m) + 1);
                  return std::vector<std::string>{"E: Marker with First Field ID 1 does not exist.",
                                                  kNotContiguous};
              }},
        Fault{"PlainFixMarkerCountsOnlyInContiguity",
              [](ProbSpecModel& m) {
                  // Exempt from the missing-ID step, but one more fixed marker wants the
                  // next number (the markers' and the kept fix marker's ids run 1..n).
                  auto* fix = new FixMarker;
                  fix->body = firstOfType(m, 0)->body;
                  fix->setFirstFieldId(1000); // added without shifting the others' ids
                  m.addMarker(fix);
                  fix->setFirstFieldId(0);
                  const int slots = fixedCount(m) + m.keptFixMarkers().count();
                  return std::vector<std::string>{"E: Marker with First Field ID " +
                                                      std::to_string(slots) + " does not exist.",
                                                  kNotContiguous};
              }},
        Fault{"TwoMarkersOnABodyOutsideListItOnce",
              [](ProbSpecModel& m) {
                  KagBody* body = firstOfType(m, 0)->body;
                  // A second marker moved onto the same body.
                  for (TempMarker* other : markersOf(m))
                      if (other->body != body) {
                          other->body = body;
                          break;
                      }
                  m.setProbDefBodyName(body, KtStr(""));
                  return std::vector<std::string>{
                      std::string("E: There were 1 bodies that were not in the Problem "
                                  "Definition:\n\n\"") +
                          body->name().chars() + "\"",
                      "E: There are markers that are bound to bodies that are not in the "
                      "current Problem Definition."};
              }},
        Fault{"MarkersOnTheRootAreNeverListed",
              [](ProbSpecModel& m) {
                  firstOfType(m, 0)->body = m.sceneModel()->body(0);
                  return std::vector<std::string>{};
              }}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// The sample's problem definition has a fix marker (49) that the editor keeps aside and writes
// again: its number is taken, so the markers' 1..48 and 50..54 are contiguous.
TEST_F(SaveValidationTest, TheKeptFixMarkerHoldsItsFirstFieldId) {
    EXPECT_TRUE(validate().empty());
    MainWindowFileCommands::checkFirstFieldIdsContiguous(model().markers());
    EXPECT_EQ(messages(), std::vector<std::string>{"E: Marker with First Field ID 49 does not exist."});
}

// Temp markers need no First Field ID and are not counted.
TEST_F(SaveValidationTest, TempMarkersTakeNoPartInTheIdChecks) {
    auto* temp = new TempMarker;
    temp->body = firstOfType(model(), 0)->body;
    temp->referenceBody = temp->body;
    model().addMarker(temp);
    EXPECT_TRUE(validate().empty());
}

TEST_F(SaveValidationTest, ADuplicatedBodyNameIsReportedOnce) {
    std::unique_ptr<KtList<KagBody*>> bodies(model().probDefBodies());
    std::vector<KagBody*> b;
    KtDLListReadCursor cursor(*bodies);
    for (cursor.first(); !cursor.atEnd(); cursor.next())
        b.push_back(*static_cast<KagBody* const*>(cursor.data()));
    ASSERT_GE(b.size(), 5u);
    MainWindowFileCommands::checkDuplicateBodyNames(model());
    EXPECT_TRUE(messages().empty());

    // "twice" three times, "other" twice: two names, each once, in the order of first use.
    for (int i : {1, 2, 4})
        model().setProbDefBodyName(b[size_t(i)], KtStr("twice"));
    for (int i : {0, 3})
        model().setProbDefBodyName(b[size_t(i)], KtStr("other"));
    MainWindowFileCommands::checkDuplicateBodyNames(model());
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "E: The following 2 body names in the current Problem Definition "
                              "were duplicated.\n\n\"other\", \"twice\"\n\nPlease correct this."}));

    KtDefaultMessageList.clear();
    model().setProbDefBodyName(b[0], KtStr("first"));
    model().setProbDefBodyName(b[3], KtStr("fourth"));
    MainWindowFileCommands::checkDuplicateBodyNames(model());
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "E: The following 1 body names in the current Problem Definition "
                              "were duplicated.\n\n\"twice\"\n\nPlease correct this."}));
}

struct LimitsCase {
    const char* name;
    int mode;
    float lower, upper;
    bool reported;
};

TEST(SaveValidationLimits, OnlyCrossedLimitsOfBothKindsAreReported) {
    const LimitsCase cases[] = {
        {"Crossed", KhSysVarLimit::kBoth, 2.0f, 1.0f, true},
        {"InOrder", KhSysVarLimit::kBoth, 1.0f, 2.0f, false},
        {"Equal", KhSysVarLimit::kBoth, 1.0f, 1.0f, false},
        {"UpperOnly", KhSysVarLimit::kUpper, 2.0f, 1.0f, false},
        {"LowerOnly", KhSysVarLimit::kLower, 2.0f, 1.0f, false},
    };
    for (const LimitsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is the highest id in use, after a crossed variable and a gap.
        SysVarList table;
        for (int id : {1, 4}) {
            table.ensure(id);
            table[id].id = id;
        }
        table[1].mode = KhSysVarLimit::kBoth;
        table[1].lower = 5.0f;
        table[1].upper = -5.0f;
        table[1].description = "hip flexion";
        table[4].mode = c.mode;
        table[4].lower = c.lower;
        table[4].upper = c.upper;
        table[4].description = "knee";
        KtDefaultMessageList.clear();
        MainWindowFileCommands::checkSysVarLimits(table);
        EXPECT_EQ(messages(), (std::vector<std::string>{
                                  std::string("W: The following System Variables had lower limits "
                                              "greater than their upper limits:\n\n\"hip flexion\"") +
                                  (c.reported ? ", \"knee\"" : "")}));
        KtDefaultMessageList.clear();
    }
}

} // namespace
