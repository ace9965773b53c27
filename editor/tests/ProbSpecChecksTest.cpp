/*
 * These tests check the error tree that checkErrors() builds for a set of problem files. Each
 * table row starts from a consistent set, damages it through a function and compares the resulting
 * tree, flattened to indented text, with the complete expected report. An extra finding therefore
 * fails a row just as a missing one does. One table covers faults within and between the files,
 * the other covers bodies that have no counterpart in the graphic model. The last tests cover an
 * empty set and the order of findings from several members.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "editor/ProbSpecFileSet.h"

#include "FileSetTestSupport.h"

using namespace filesettest;

namespace {

// The tree as indented lines, two blanks a level, so a whole report compares at once.
void outline(const StrTree& tree, int level, std::string& out) {
    // A node is written before its children, so headers stand above their findings. At level 2 the
    // text gets four blanks; a null text gives a line with only the indent.
    out += std::string(size_t(2 * level), ' ') + tree.text().charsOrEmpty() + "\n";
    KtDLListReadCursor cursor(tree.children());
    for (cursor.first(); !cursor.atEnd(); cursor.next())
        outline(*static_cast<const StrTree*>(cursor.data()), level + 1, out);
}

// An empty tree gets a visible word, which the tables use as the expected report where nothing is
// to be found.
std::string outline(const StrTree& tree) {
    if (tree.isEmpty())
        return "(empty)";
    std::string out;
    outline(tree, 0, out);
    return out;
}

// Builds a new set on each call, so the damage done by one row cannot reach the next.
ProbSpecFileSet consistentSet() {
    return setOf(SmallProblem());
}

struct Finding {
    const char* name;
    // Edits the set in place. Where one fault would cause others, the function also adjusts the
    // dependent data, so that the report shows just the finding in question.
    std::function<void(ProbSpecFileSet&)> spoil;
    const char* report;
};

// gtest finds this by argument lookup and prints the row's name in failure messages instead of the
// bytes of the struct.
void PrintTo(const Finding& f, std::ostream* os) {
    *os << f.name;
}

class FileSetChecks : public ::testing::TestWithParam<Finding> {};

TEST_P(FileSetChecks, ReportsTheFindingUnderItsHeaders) {
    ProbSpecFileSet set = consistentSet();
    GetParam().spoil(set);
    EXPECT_EQ(outline(set.checkErrors()), GetParam().report);
}

// Gives the first variables the listed ids and removes the rest, so the set must hold at least as
// many variables as there are ids. With {1, 2, 4} three variables stay, with a gap at 3.
void renumberSysVars(ProbSpecFileSet& s, std::initializer_list<int> ids) {
    int i = 0;
    for (int id : ids)
        s.probDef.sysVars[i++]->id = id;
    while (s.probDef.sysVars.count() > i) {
        // The array holds plain pointers, so the last object is deleted before its slot goes.
        delete s.probDef.sysVars[s.probDef.sysVars.count() - 1];
        s.probDef.sysVars.resize(s.probDef.sysVars.count() - 1);
    }
}

// System variables numbered 2, 3, 4 give only the finding about the start, as they do follow one
// another. Markers numbered from 2 give both findings.
const Finding findings[] = {
    {"Consistent", [](ProbSpecFileSet&) {}, "(empty)"},
    {"SysVarsStartAtTwo", [](ProbSpecFileSet& s) { renumberSysVars(s, {2, 3, 4}); },
     "Errors\n  PROBDEF Errors\n    System Variables\n      IDs do not start at one\n"},
    {"SysVarsWithAGap", [](ProbSpecFileSet& s) { renumberSysVars(s, {1, 2, 4}); },
     "Errors\n  PROBDEF Errors\n    System Variables\n      IDs are not consecutive\n"},
    {"ThreeBodiesOfOneName",
     [](ProbSpecFileSet& s) {
         s.probDef.bodyMaps[2]->name = "Thigh";
         s.probDef.bodyMaps[3]->name = "Thigh";
         // The names in the body definition now differ from those in the problem definition, and
         // that alone is not reported.
         s.bodyDef.bodies[2]->name = "Thigh2";
         s.bodyDef.bodies[3]->name = "Thigh3";
         // The markers move along with their renamed bodies; otherwise they would name unknown
         // bodies and add marker findings. Three bodies of one name give two lines, one for each
         // body beyond the first.
         s.probDef.artificialMarkers[0]->body = "Thigh";
         s.probDef.artificialMarkers[0]->secondBody = "Thigh";
         s.probDef.realMarkers[2]->body = "Thigh";
     },
     "Errors\n  PROBDEF Errors\n    Bodies\n      Duplicate Body Names Exist\n        Thigh\n"
     "        Thigh\n"},
    {"MarkerIdsFromTwo",
     [](ProbSpecFileSet& s) {
         s.probDef.realMarkers[0]->id = 2;
         s.probDef.realMarkers[1]->id = 3;
         s.probDef.realMarkers[2]->id = 4;
         s.probDef.doubleMarkers[0]->id = 5;
         s.probDef.artificialMarkers[0]->id = 6;
         // The pair's second id and the double's reference to the first real marker, now 2, are
         // shifted too. The links stay whole and only the numbering is reported.
         s.probDef.artificialMarkers[0]->secondId = 7;
         s.probDef.doubleMarkers[0]->doubleId = 2;
     },
     // The ids must run 1, 2, 3 ...: from 2 on they are not consecutive either.
     "Errors\n  PROBDEF Errors\n    Markers\n      IDs do not start at one\n"
     "      IDs are not consecutive\n"},
    {"PairSecondIdTaken",
     [](ProbSpecFileSet& s) { s.probDef.artificialMarkers[0]->secondId = 2; },
     "Errors\n  PROBDEF Errors\n    Markers\n      IDs are not consecutive\n"
     "      Some Artificial markers aren't paired with other Artificials\n"},
    {"UnknownMarkerBodies",
     [](ProbSpecFileSet& s) {
         // One unknown body for each kind of marker. The pair is printed with both ends although
         // only the second, Fin, is unknown.
         s.probDef.realMarkers[1]->body = "Tail";
         s.probDef.doubleMarkers[0]->body = "Wing";
         s.probDef.artificialMarkers[0]->secondBody = "Fin";
     },
     "Errors\n  PROBDEF Errors\n    Markers\n      Invalid Real marker body names\n"
     "        ID: 2,\tbodyname:\"Tail\"\n      Invalid Double marker body names\n"
     "        ID: 4,\tbodyname:\"Wing\"\n      Invalid Artificial marker body names\n"
     "        ID: 5  bodyname:\"Arm\",  ID2: 6  bodyname:\"Fin\"\n"},
    {"ReferenceSystemIsAValidPairBody",
     [](ProbSpecFileSet& s) { s.probDef.artificialMarkers[0]->secondBody = "ReferenceSystemZero"; },
     "(empty)"},
    {"BodyDefinitionDuplicatesAndCount",
     [](ProbSpecFileSet& s) {
         s.bodyDef.bodies[1]->name = "Pelvis";
         s.bodyDef.bodies[2]->name = "Pelvis";
         // Three bodies remain, fewer than the problem definition has, so the count finding joins
         // the duplicates. The object is deleted before the array shrinks, since the array holds
         // plain pointers.
         delete s.bodyDef.bodies[3];
         s.bodyDef.bodies.resize(3);
     },
     "Errors\n  BODYDEF Errors\n    Bodies\n      Duplicate body names\n        Pelvis\n"
     "        Pelvis\n        Pelvis\n        Pelvis\n        Pelvis\n"
     "      There are fewer bodies than in the Prob Def file\n"},
    {"MoreBodiesThanTheProblemDefinition",
     [](ProbSpecFileSet& s) {
         // The extra body has a name of its own, so only the count is reported; that Tail is
         // unknown to the problem definition is not.
         KhBDBody tail;
         tail.name = "Tail";
         s.bodyDef.addBody(tail);
     },
     "Errors\n  BODYDEF Errors\n    Bodies\n      There are more bodies than in the Prob Def file\n"},
    {"NoBodyCountWithoutAProblemDefinitionPath",
     [](ProbSpecFileSet& s) {
         // Only the entry is cleared and the problem definition's data stays in the set: the count
         // comparison depends on the entry.
         s.probSpec.probDef = KtFileTimestamp();
         KhBDBody tail;
         tail.name = "Tail";
         s.bodyDef.addBody(tail);
     },
     "(empty)"},
    {"BodyDefinitionMarkers",
     [](ProbSpecFileSet& s) {
         // The ids become 2 to 6, 8 and 9: they miss 1 at the start and 7 in between, and there
         // are seven markers against six.
         s.bodyDef.realMarkers[0]->id = 8;
         s.bodyDef.addRealMarker(KhBDMarker(9, 0, 0, 0));
     },
     "Errors\n  BODYDEF Errors\n    Markers\n      IDs do not start at one\n"
     "      IDs are not consecutive\n"
     "      There are 7 markers in the body definition, but 6 markers in the problem definition\n"},
    // Without markers in the problem definition its marker checks say nothing; the count
    // stands under the body definition.
    {"ProblemDefinitionWithoutMarkers",
     [](ProbSpecFileSet& s) {
         s.probDef.realMarkers.deleteAll();
         s.probDef.doubleMarkers.deleteAll();
         s.probDef.artificialMarkers.deleteAll();
     },
     "Errors\n  BODYDEF Errors\n    Markers\n"
     "      There are 6 markers in the body definition, but 0 markers in the problem definition\n"},
    {"TempMarkersOnUnknownBodies",
     [](ProbSpecFileSet& s) {
         s.scaleDef.temps[0].bodyName = "Tail";
         // Marker 5 is absent from the report because ReferenceSystemZero is accepted as a body;
         // only marker 4 on Tail is listed.
         KhScaleDefData::TempData_t global;
         global.id = 5;
         global.bodyName = "ReferenceSystemZero";
         s.scaleDef.addTemp(global);
     },
     "Errors\n  SCALEDEF Errors\n    The Following Temp markers reference bodies that aren't in "
     "the Problem Definition\n      4\n"},
};

INSTANTIATE_TEST_SUITE_P(Findings, FileSetChecks, ::testing::ValuesIn(findings),
                         [](const ::testing::TestParamInfo<Finding>& info) {
                             // gtest builds the test's name from this, so row names must be unique
                             // within a table and free of blanks and punctuation.
                             return std::string(info.param.name);
                         });

// Bodies of the problem definition that the graphic model lacks: the markers on them have no
// body in the editor and are dropped by the next save, so the load reports them with those
// markers. Bodies the model still finds (an unmatched ancestor of a matched body keeps its
// own name) are no finding, and a set without a graphic model entry (one generated for
// saving) is not held against its empty graphic model.
struct LackingBodies {
    const char* name;
    // Whether bodies are matched to the graphic model by name or by graphics id. In the rows
    // matched by id, the report adds that id after the body's name.
    int matchMode;
    std::function<void(ProbSpecFileSet&)> spoil;
    const char* report;
};

void PrintTo(const LackingBodies& c, std::ostream* os) {
    *os << c.name;
}

class BodiesTheGraphicModelLacks : public ::testing::TestWithParam<LackingBodies> {};

TEST_P(BodiesTheGraphicModelLacks, AreReportedWithTheirMarkers) {
    ProbSpecFileSet set = setOf(SmallProblem(), GetParam().matchMode);
    GetParam().spoil(set);
    EXPECT_EQ(outline(set.checkErrors()), GetParam().report);
}

const char* const lackingHeader =
    "Errors\n  PROBDEF Errors\n    Bodies\n      The Following Bodies are not in the Graphic "
    "Model; their markers would be lost on saving\n";

// Matching by name prints no graphics id. The pair is listed in full although only its second end
// is on Shin.
const std::string shinRenamed = std::string(lackingHeader) +
                                "        Shin\n"
                                "          ID: 3,\tbodyname:\"Shin\"\n"
                                "          ID: 5  bodyname:\"Arm\",  ID2: 6  bodyname:\"Shin\"\n";
const std::string armWithoutId = std::string(lackingHeader) +
                                 "        Arm (graphics id 9)\n"
                                 "          ID: 5  bodyname:\"Arm\",  ID2: 6  bodyname:\"Shin\"\n";
// Bodies come in the order of the problem definition, which puts Arm before Shin. The pair 5 and 6
// has an end on each and so appears under both, and a temporary marker follows the other markers
// of its body.
const std::string noBodies =
    std::string(lackingHeader) +
    "        Pelvis (graphics id 1)\n          ID: 1,\tbodyname:\"Pelvis\"\n"
    "          ID: 4,\tbodyname:\"Pelvis\"\n"
    "        Thigh (graphics id 2)\n          ID: 2,\tbodyname:\"Thigh\"\n          Temp ID: 4\n"
    "        Arm (graphics id 4)\n"
    "          ID: 5  bodyname:\"Arm\",  ID2: 6  bodyname:\"Shin\"\n"
    "        Shin (graphics id 3)\n          ID: 3,\tbodyname:\"Shin\"\n"
    "          ID: 5  bodyname:\"Arm\",  ID2: 6  bodyname:\"Shin\"\n";
// Thigh comes first and keeps graphics id 2; Arm, later in the list with the same id, is the one
// reported.
const std::string twoOnOneId = std::string(lackingHeader) +
                               "        Arm (graphics id 2)\n"
                               "          ID: 5  bodyname:\"Arm\",  ID2: 6  bodyname:\"Shin\"\n";

// The rows keep c_str() pointers into the strings above, so those must be constructed first and
// stay unchanged. Within one source file, the order of definition ensures the former.
const LackingBodies lackingBodies[] = {
    {"RenamedInTheGraphicModel", KhProbSpec::kMatchBodyName,
     [](ProbSpecFileSet& s) { s.graphicModel.bodies[3]->setName("Calf"); }, shinRenamed.c_str()},
    {"GraphicsIdOfNoBody", KhProbSpec::kMatchBodyId,
     [](ProbSpecFileSet& s) { s.probDef.bodyMaps[2]->graphicsId = 9; }, armWithoutId.c_str()},
    {"GraphicsIdOfAnotherBody", KhProbSpec::kMatchBodyId,
     [](ProbSpecFileSet& s) { s.probDef.bodyMaps[2]->graphicsId = 2; }, twoOnOneId.c_str()},
    {"AModelWithNoBodies", KhProbSpec::kMatchBodyId,
     [](ProbSpecFileSet& s) { s.graphicModel = KaGraphicModel(); }, noBodies.c_str()},
    {"AnUnmatchedAncestorKeepsItsName", KhProbSpec::kMatchBodyId,
     [](ProbSpecFileSet& s) { s.probDef.bodyMaps[1]->graphicsId = 9; }, "(empty)"},
    {"ASetWithoutAGraphicModelEntry", KhProbSpec::kMatchBodyId,
     [](ProbSpecFileSet& s) {
         s.graphicModel = KaGraphicModel();
         // The empty graphic model alone would give the four findings of AModelWithNoBodies;
         // clearing its entry is what turns the comparison off.
         s.probSpec.model = KtFileTimestamp();
     },
     "(empty)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BodiesTheGraphicModelLacks, ::testing::ValuesIn(lackingBodies),
                         [](const ::testing::TestParamInfo<LackingBodies>& info) {
                             return std::string(info.param.name);
                         });

TEST(FileSetChecksEmpty, AnEmptySetGivesAnEmptyTree) {
    ProbSpecFileSet set;
    const StrTree tree = set.checkErrors();
    EXPECT_TRUE(tree.isEmpty());
    // Without findings not even the root text "Errors" is set.
    EXPECT_TRUE(tree.text().isNull());
}

// One fault in each of three members shows that their sections share a single root and come in a
// fixed order. Id 9 in first place breaks both the start and the sequence, hence two findings from
// one edit.
TEST(FileSetChecksEmpty, FindingsOfEveryMemberInOrder) {
    ProbSpecFileSet set = consistentSet();
    set.probDef.sysVars[0]->id = 9;
    set.bodyDef.bodies[1]->name = "Pelvis";
    set.scaleDef.temps[0].bodyName = "Tail";
    EXPECT_EQ(outline(set.checkErrors()),
              "Errors\n  PROBDEF Errors\n    System Variables\n      IDs do not start at one\n"
              "      IDs are not consecutive\n  BODYDEF Errors\n    Bodies\n"
              "      Duplicate body names\n        Pelvis\n        Pelvis\n  SCALEDEF Errors\n"
              "    The Following Temp markers reference bodies that aren't in the Problem "
              "Definition\n      4\n");
}

} // namespace
