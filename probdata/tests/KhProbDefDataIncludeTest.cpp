/*
 * Checks how one problem definition is combined with others, first by calling merge on two
 * definitions in memory, then by resolving include entries that name files. Most cases build
 * definitions with PDDBuilder, and the include tests write them into a scratch directory, then
 * load or resolve them and compare ids, names and messages. The including definition keeps its ids
 * and names apart from its fix markers, while the included one is suffixed, shifted and appended.
 * Messages pass through the shared KtDefaultMessageList, so leftovers from an earlier step would
 * upset the exact comparisons.
 */
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <unistd.h>

#include "KhPDDTestUtil.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

// Clears the shared message list before writing, so that text printed on failure belongs to this
// write. The fatal assertion needs a void function and ends only this helper: after a failed write
// the calling test carries on.
void save(const KhProbDefData& def, const std::string& path) {
    KtDefaultMessageList.clear();
    ASSERT_TRUE(def.writeFile(path.c_str())) << newestText();
}

// The including definition: variables 1 to 3, bodies Torso and Arm, real markers 1 to 3 and a
// fix marker 4.
PDDBuilder including() {
    // The ids overlap those of included() on purpose: both definitions have variables 1 and 2,
    // real markers 1 and 2 and bodies named Torso and Arm, so a merge without renumbering and
    // suffixes would collide.
    PDDBuilder b;
    b.sysVar(1, "Torso X").sysVar(2, "Torso Y").sysVar(3, "Arm Z");
    b.body("Torso", "ReferenceSystemZero", 0, {1, 2}).body("Arm", "Torso", 1, {0, 0, 3});
    b.real(1, "Torso").real(2, "Arm").real(3, "ReferenceSystemZero").fix(4, "Arm");
    return b;
}

// The included definition: variables 1 and 2, bodies Arm (parent Torso) and Torso, real
// markers 1 and 2, fix marker 3 and a pair (4, 5).
PDDBuilder included() {
    PDDBuilder b;
    b.sysVar(1, "Arm X").sysVar(2, "Arm Y");
    // Torso uses variable 1 directly, while mapping 3 combines variables 2 and 1 and typeOneSysVar
    // names variable 2. Each of these is a separate place where a merge must shift a variable id.
    b.body("Torso", "ReferenceSystemZero", 3, {1});
    b.lastBody().setMapping(3, combination(0.5f, {{2, 1}, {1, -1}}));
    b.lastBody().type = 1;
    b.lastBody().typeOneSysVar = 2;
    b.body("Arm", "Torso", 4, {0, 2});
    b.real(1, "Arm").real(2, "ReferenceSystemZero").fix(3, "Torso");
    b.pair(4, 5, "ReferenceSystemZero", "Arm");
    return b;
}

TEST(KhProbDefDataMerge, SuffixesOffsetsAndRenumbering) {
    PDDBuilder a = including(), b = included();
    KhProbDefData merged;
    // The empty suffix belongs to the including definition and "_L" to the included one. Body ids
    // move by 20, and -1 asks for variables to be numbered on from the including ones, here an
    // offset of 3.
    merged.merge(a.def, b.def, "", "_L", 20, -1);

    std::vector<std::string> vars;
    for (int i = 0; i < merged.sysVars.count(); ++i)
        vars.push_back(std::to_string(merged.sysVars[i]->id) + " " +
                       merged.sysVars[i]->description.chars());
    EXPECT_EQ(vars, (std::vector<std::string>{"1 Torso X", "2 Torso Y", "3 Arm Z", "4 Arm X_L",
                                              "5 Arm Y_L"}));
    ASSERT_EQ(merged.bodyMaps.count(), 4);
    // Included bodies follow the two including ones in their own order, so index 2 is Torso and
    // index 3 is Arm. Graphics id 3 plus 20 gives 23, and variable 1 plus 3 gives code 4.
    const KhPDDBodyMap& torso = *merged.bodyMaps[2];
    EXPECT_EQ(torso.name, "Torso_L");
    EXPECT_EQ(torso.parent, "ReferenceSystemZero");
    EXPECT_EQ(torso.graphicsId, 23);
    EXPECT_EQ(torso.mappings[0].code, 4);
    // References inside a combination shift as well, with factors and order unchanged: variables 2
    // and 1 become 5 and 4.
    EXPECT_TRUE(torso.mappings[3] == combination(0.5f, {{5, 1}, {4, -1}}));
    EXPECT_EQ(torso.typeOneSysVar, 5);
    const KhPDDBodyMap& arm = *merged.bodyMaps[3];
    EXPECT_EQ(arm.name, "Arm_L");
    // A parent that is itself an included body takes the suffix too, which keeps the included tree
    // linked to its own Torso rather than to the including one.
    EXPECT_EQ(arm.parent, "Torso_L");
    // Code 0 stays 0 and is not shifted by the offset, unlike code 2 beside it, which becomes 5.
    EXPECT_EQ(arm.mappings[0].code, 0);
    EXPECT_EQ(arm.mappings[1].code, 5);
    EXPECT_EQ(merged.bodyMaps[1]->parent, "Torso") << "the including bodies keep their names";

    // Markers are renumbered by kind across both definitions. Real markers come first, with the
    // included 1 and 2 becoming 4 and 5; then the fix markers, where the including 4 becomes 6 and
    // the included 3 becomes 7; the pair ends up as 8 and 9.
    EXPECT_EQ(idsOf(merged.realMarkers), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(merged.realMarkers[3]->body, "Arm_L");
    EXPECT_EQ(merged.realMarkers[4]->body, "ReferenceSystemZero")
        << "the reference system is never suffixed";
    EXPECT_EQ(idsOf(merged.fixMarkers), (std::vector<int>{6, 7}));
    EXPECT_EQ(merged.fixMarkers[1]->body, "Torso_L");
    ASSERT_EQ(merged.artificialMarkers.count(), 1);
    EXPECT_EQ(merged.artificialMarkers[0]->id, 8);
    EXPECT_EQ(merged.artificialMarkers[0]->secondId, 9);
    EXPECT_EQ(merged.artificialMarkers[0]->body, "ReferenceSystemZero");
    EXPECT_EQ(merged.artificialMarkers[0]->secondBody, "Arm_L");
    EXPECT_EQ(merged.includes.count(), 0);
    KtMessageList list;
    EXPECT_TRUE(merged.validate(&list)) << newestText(list);
}

TEST(KhProbDefDataMerge, ExplicitSysVarOffset) {
    PDDBuilder a = including(), b = included();
    KhProbDefData merged;
    // An offset other than -1 is added as given: variables 1 and 2 become 11 and 12, leaving ids 4
    // to 10 unused. The merge still goes through; it is validate that rejects the result.
    merged.merge(a.def, b.def, "", "_R", 0, 10);
    EXPECT_EQ(idsOf(merged.sysVars), (std::vector<int>{1, 2, 3, 11, 12}));
    EXPECT_EQ(merged.bodyMaps[2]->mappings[0].code, 11);
    KtMessageList list;
    EXPECT_FALSE(merged.validate(&list));
}

TEST(KhProbDefDataInclude, ResolvesIncludesFromFiles) {
    ScratchDir dir;
    save(included().def, dir.file("arm.pdf"));
    PDDBuilder top = including();
    // The same file is included twice. Distinct suffixes keep the body names apart, and offsets 20
    // and 40 keep the graphics ids apart: 0 and 1, 23 and 24, 43 and 44.
    top.def.addInclude(dir.file("arm.pdf").c_str(), "_L", 20, -1);
    top.def.addInclude(dir.file("arm.pdf").c_str(), "_R", 40, -1);
    save(top.def, dir.file("top.pdf"));

    KhProbDefData kept;
    // With false, the include entries are read but left unresolved, so the result equals the
    // definition that was written.
    kept.readFile(dir.file("top.pdf").c_str(), false);
    EXPECT_EQ(takeMessages(), std::vector<std::string>{});
    EXPECT_TRUE(kept == top.def);

    KhProbDefData flat;
    flat.readFile(dir.file("top.pdf").c_str(), true);
    EXPECT_EQ(takeMessages(), std::vector<std::string>{});
    EXPECT_EQ(flat.includes.count(), 0);
    // Three including variables plus two for each include make 7. The second include is numbered
    // after the first, with offset 5, so variable 1 of Torso_R becomes 6.
    EXPECT_EQ(flat.sysVars.count(), 7);
    ASSERT_EQ(flat.bodyMaps.count(), 6);
    EXPECT_EQ(flat.bodyMaps[4]->name, "Torso_R");
    EXPECT_EQ(flat.bodyMaps[4]->graphicsId, 43);
    EXPECT_EQ(flat.bodyMaps[4]->mappings[0].code, 6);
    EXPECT_EQ(idsOf(flat.realMarkers), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    KtMessageList list;
    EXPECT_TRUE(flat.validate(&list)) << newestText(list);

    // Written back, the flat definition has no INCLUDE block.
    std::ostringstream os;
    ASSERT_TRUE(flat.write(os));
    EXPECT_EQ(os.str().find("INCLUDE"), std::string::npos);
}

TEST(KhProbDefDataInclude, NestedIncludesResolveInnermostFirst) {
    ScratchDir dir;
    PDDBuilder c;
    c.sysVar(1, "c").body("C", "ReferenceSystemZero", 0, {1}).real(1, "C");
    save(c.def, dir.file("c.pdf"));
    PDDBuilder b;
    b.sysVar(1, "b").body("B", "ReferenceSystemZero", 0, {1}).real(1, "B");
    b.def.addInclude(dir.file("c.pdf").c_str(), "_c", 0, -1);
    save(b.def, dir.file("b.pdf"));
    PDDBuilder a;
    a.sysVar(1, "a").body("A", "ReferenceSystemZero", 0, {1}).real(1, "A");
    a.def.addInclude(dir.file("b.pdf").c_str(), "_b", 0, -1);
    KtDefaultMessageList.clear();
    a.def.resolveIncludes();
    EXPECT_EQ(takeMessages(), std::vector<std::string>{});
    std::vector<std::string> names;
    for (int i = 0; i < a.def.bodyMaps.count(); ++i)
        names.push_back(a.def.bodyMaps[i]->name.chars());
    // Suffixes pile up from the inside out: C becomes C_c when merged into b, then C_c_b when b is
    // merged into a. Its variable moves the same way, from 1 to 2 to 3.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B_b", "C_c_b"}));
    EXPECT_EQ(a.def.bodyMaps[2]->mappings[0].code, 3);
}

TEST(KhProbDefDataInclude, OffsetsThatShiftAnIdOutOfRangeAreRefused) {
    ScratchDir dir;
    save(included().def, dir.file("part.pdf"));
    struct Case {
        int bodyIdOffset;
        int sysVarIdOffset;
        std::string message; // empty: the include merges
    };
    // The included file has variables 1 and 2 and body ids 3 and 4, so each limit is met exactly
    // and then passed by one. INT_MAX - 2 takes variable 2 to INT_MAX, while INT_MAX - 1 would
    // overflow it. With INT_MAX, variable 1 already fails and is the one reported. INT_MIN gives
    // negative body ids that still fit an int, and the include merges.
    const Case cases[] = {
        {0, INT_MAX - 2, ""},
        {0, INT_MAX - 1, "Sys var id 2 shifted by 2147483646 lies beyond the range of ids."},
        {0, INT_MAX, "Sys var id 1 shifted by 2147483647 lies beyond the range of ids."},
        {INT_MAX - 4, -1, ""},
        {INT_MAX - 3, -1, "Body id 4 shifted by 2147483644 lies beyond the range of ids."},
        {INT_MIN, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bodyIdOffset) + " " + std::to_string(c.sysVarIdOffset));
        PDDBuilder top = including();
        top.def.addInclude(dir.file("part.pdf").c_str(), "_L", c.bodyIdOffset, c.sysVarIdOffset);
        // A copy taken before resolving, against which a refused include is compared to show that
        // nothing was partly merged.
        KhProbDefData before(top.def);
        KtDefaultMessageList.clear();
        top.def.resolveIncludes();
        std::vector<std::string> messages = takeMessages();
        if (c.message.empty()) {
            EXPECT_EQ(std::vector<std::string>(), messages);
            EXPECT_EQ(5, top.def.sysVars.count());
            continue;
        }
        // resolveIncludes is called directly here, so the list starts with the include error,
        // without the "Unable to read" line that readFile puts in front.
        EXPECT_EQ(
            (std::vector<std::string>{"Unable to include sub-problem definition data.", c.message}),
            messages);
        EXPECT_TRUE(top.def == before) << "the definition stays as it was";
    }
}

TEST(KhProbDefDataInclude, MissingIncludeKeepsTheDefinition) {
    ScratchDir dir;
    PDDBuilder top = including();
    top.def.addInclude(dir.file("absent.pdf").c_str(), "_L", 0, -1);
    save(top.def, dir.file("top.pdf"));
    KhProbDefData def;
    def.readFile(dir.file("top.pdf").c_str(), true);
    std::vector<std::string> messages = takeMessages();
    ASSERT_GE(messages.size(), 3u);
    // Messages run from the general to the specific: the file being read, then the include step,
    // then the text naming the absent file.
    EXPECT_EQ(messages[0], "Unable to read '" + dir.file("top.pdf") + "'.");
    EXPECT_EQ(messages[1], "Unable to include sub-problem definition data.");
    EXPECT_NE(messages[2].find("absent.pdf"), std::string::npos) << messages[2];
    EXPECT_TRUE(def == top.def) << "content and include entries stay as read";
}

TEST(KhProbDefDataInclude, CyclesAndDeepChainsEndWithAnError) {
    ScratchDir dir;
    // self.pdf includes itself; ping.pdf and pong.pdf include each other.
    PDDBuilder self;
    self.sysVar(1, "s").body("S", "ReferenceSystemZero", 0, {1});
    // An include entry is only a name until it is resolved, so it can be added and saved before
    // the file it names exists. Both cycles rely on this.
    self.def.addInclude(dir.file("self.pdf").c_str(), "_x", 0, -1);
    save(self.def, dir.file("self.pdf"));
    PDDBuilder ping;
    ping.def.addInclude(dir.file("pong.pdf").c_str(), "", 0, -1);
    save(ping.def, dir.file("ping.pdf"));
    PDDBuilder pong;
    // The "./" spelling makes the cycle return to ping.pdf under a different name from the one it
    // was first opened by.
    pong.def.addInclude(dir.file("./ping.pdf").c_str(), "", 0, -1);
    save(pong.def, dir.file("pong.pdf"));

    for (const char* name : {"self.pdf", "ping.pdf"}) {
        KhProbDefData def;
        def.readFile(dir.file(name).c_str(), true);
        std::vector<std::string> messages = takeMessages();
        ASSERT_GE(messages.size(), 3u) << name;
        EXPECT_EQ(messages[0], "Unable to read '" + dir.file(name) + "'.");
        EXPECT_EQ(messages[1], "Unable to include sub-problem definition data.");
        bool named = false;
        for (const std::string& m : messages)
            named = named || (m.find("includes itself") != std::string::npos &&
                              m.find(".pdf") != std::string::npos);
        EXPECT_TRUE(named) << name;
        // The failed include entry stays in the definition instead of being dropped.
        EXPECT_EQ(def.includes.count(), 1) << name;
    }

    // A chain of 40 distinct files, each including the next.
    for (int i = 0; i < 40; ++i) {
        PDDBuilder link;
        // No file repeats here, so the chain is not a cycle; it must be stopped by the limit on
        // nesting depth, which lies below these 40 levels.
        link.def.addInclude(dir.file("link" + std::to_string(i + 1) + ".pdf").c_str(), "", 0, -1);
        save(link.def, dir.file("link" + std::to_string(i) + ".pdf"));
    }
    save(KhProbDefData(), dir.file("link40.pdf"));
    KhProbDefData def;
    def.readFile(dir.file("link0.pdf").c_str(), true);
    std::vector<std::string> messages = takeMessages();
    bool deep = false;
    for (const std::string& m : messages)
        deep = deep || m.find("nested more than") != std::string::npos;
    EXPECT_TRUE(deep);
    EXPECT_EQ(messages[0], "Unable to read '" + dir.file("link0.pdf") + "'.");
}

TEST(KhProbDefDataInclude, RelativeNamesAreTakenFromTheCurrentDirectory) {
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    // Two files share the name part.pdf, one in the directory that becomes current and one next to
    // top.pdf. Their variable descriptions reveal which one was opened.
    PDDBuilder inCwd;
    inCwd.sysVar(1, "from cwd");
    save(inCwd.def, dir.file("part.pdf"));
    PDDBuilder beside;
    beside.sysVar(1, "beside the including file");
    save(beside.def, dir.file("sub/part.pdf"));
    PDDBuilder top;
    top.def.addInclude("part.pdf", "", 0, -1);
    save(top.def, dir.file("sub/top.pdf"));

    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    KhProbDefData def;
    def.readFile("sub/top.pdf", true);
    // The old directory is restored before the results are checked. A fatal assertion between the
    // two chdir calls would return early and leave later tests running in the scratch directory.
    EXPECT_EQ(chdir(old), 0);
    EXPECT_EQ(takeMessages(), std::vector<std::string>{});
    ASSERT_EQ(def.sysVars.count(), 1);
    EXPECT_EQ(def.sysVars[0]->description, "from cwd");
}

} // namespace
