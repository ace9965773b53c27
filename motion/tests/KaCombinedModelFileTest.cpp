// Tests of the combined model, mapping, motion and scaling file.
#include "motion/KaCombinedModelFile.h"

#include <cstdio>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>

#include "model/KaGraphicMapping.h"
#include "model/KaGraphicScaling.h"
#include "model/KaModelData.h"
#include "motion/KaMotion.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

// The root is built with its own name as parent ("root", "root"). A null name makes the unnamed
// body that the failure tests add, which the model writer rejects.
KaMDBody body(const char* name, const char* parent) {
    KaMDBody b;
    b.name = name;
    b.parentName = parent;
    return b;
}

// A small set of sections that all write without a message, with the scaling left empty. The tests
// add to one section to get a scaling part or to make a single writer fail, so each case starts
// from a new Parts.
struct Parts {
    Parts() {
        model.addBody(body("root", "root"));
        model.addBody(body("arm", "root"));
        KaUnlockedBodyMap map;
        map.setBodyId(1);
        // One transform per degree of freedom, the rotation about X driven.
        for (int dof = 1; dof <= 6; ++dof)
            map.addTransform(dof, dof == 4 ? 1 : 0);
        mapping.addBodyMap(map);
        // Done once the body map is in place. The map's highest variable id is 1, so the motion
        // and its frame below hold one value each.
        mapping.updateNumSysVars();
        motion.setNumSysVars(1);
        KaFrame frame(0, 1);
        frame.setValueAt(0, 0.25f);
        motion.appendFrame(frame);
    }

    // What each writer gives on its own.
    std::string modelText() const {
        std::ostringstream s;
        model.write(s);
        return s.str();
    }
    std::string mappingText() const {
        std::ostringstream s;
        mapping.write(s);
        return s.str();
    }
    std::string motionText() const {
        std::ostringstream s;
        // Messages go to the shared default list, so a writer that fails here shows up in the
        // test's check of that list.
        motion.write(s, &KtDefaultMessageList);
        return s.str();
    }
    std::string scalingText() {
        std::ostringstream s;
        scaling.write(s);
        return s.str();
    }

    KaModelData model;
    KaGraphicMapping mapping;
    KaMotion motion;
    KaGraphicScaling scaling;
};

// The default message list is shared by the whole process, so it is emptied on both sides of a
// test to keep messages from leaking into the next one. Each test gets its own fixture object and
// with it its own scratch directory.
class CombinedFile : public ::testing::Test {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
    testsupport::ScratchDir dir;
};

// The expected text is joined from what the single writers give. An empty scaling adds neither
// text nor a separator, so that file holds two "END:" lines between sections; a body scaling or an
// include alone is enough to bring a third one and the scaling text.
TEST_F(CombinedFile, SectionsFollowEachOtherWithTheirSeparators) {
    struct Case {
        const char* name;
        bool bodyScaling;
        bool include;
        const char* fileName;
    } cases[] = {{"empty scaling", false, false, "combined.kgm"},
                 {"body scaling", true, false, "combined.kgm"},
                 {"include only", false, true, "combined.kgm"},
                 // The combined file is plain text whatever its name ends with.
                 {"compression suffix", false, false, "combined.kgm.gz"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parts parts;
        if (c.bodyScaling) {
            KaBodyScaling s;
            s.id = 1;
            s.scale = KtPoint(1, 2, 3);
            parts.scaling.addBodyScaling(s, nullptr);
        }
        if (c.include)
            parts.scaling.addInclude("other.kgs", 5);
        std::string expected =
            parts.modelText() + "END:\n" + parts.mappingText() + "END:\n" + parts.motionText();
        if (c.bodyScaling || c.include)
            expected += "END:\n" + parts.scalingText();
        // Proves that the single writers succeeded, so the expected text is whole and a message
        // found after the combined write comes from that write.
        ASSERT_TRUE(!KtDefaultMessageList.hasMessages()) << testsupport::messages();

        const std::string path = dir.file(c.fileName);
        EXPECT_TRUE(KaWriteCombinedModelFile(path.c_str(), parts.model, parts.mapping, parts.motion,
                                             parts.scaling));
        EXPECT_TRUE(!KtDefaultMessageList.hasMessages()) << testsupport::messages();
        const std::string written = testsupport::readWhole(path);
        EXPECT_EQ(written, expected);
        // rfind from position 0 can match only at the very start, so the result is 0 or npos.
        EXPECT_EQ(written.rfind("Kyn Graphic Model File", 0), 0u);
        EXPECT_EQ(testsupport::directoryEntries(dir.path()), std::vector<std::string>{c.fileName});
        // The cases share one directory. Without this the "combined.kgm.gz" case would also list
        // the earlier "combined.kgm" and fail the check above.
        std::remove(path.c_str());
    }
}

TEST_F(CombinedFile, AnUnwritableDirectoryGivesOnlyTheWritableCheckReasons) {
    Parts parts;
    // The "missing" directory is not created, and the last check shows that the writer does not
    // create it either.
    const std::string path = dir.file("missing/combined.kgm");
    KtMessageList expected;
    KtCheckWritable(path.c_str(), &expected);
    // Without a reason in the expected list, the comparison below would hold for two empty lists
    // and prove nothing.
    ASSERT_TRUE(expected.hasMessages());

    EXPECT_FALSE(KaWriteCombinedModelFile(path.c_str(), parts.model, parts.mapping, parts.motion,
                                          parts.scaling));
    EXPECT_EQ(testsupport::takeInOrder(), testsupport::takeInOrder(expected));
    EXPECT_TRUE(testsupport::directoryEntries(dir.path()).empty());
}

// A section that fails keeps a file already at the path as it was and leaves no partial file
// or temporary file behind; the messages end with the section's summary.
TEST_F(CombinedFile, AFailingSectionLeavesTheOldFileInPlace) {
    // One case per section, in file order: in the later ones the sections before the spoiled one
    // are still good, so the failure comes after valid content. The lambdas capture nothing, which
    // lets them convert to the plain function pointer.
    struct Case {
        const char* name;
        void (*spoil)(Parts&);
        const char* summary;
    } cases[] = {
        {"model with an unnamed body", [](Parts& p) { p.model.addBody(body(nullptr, "root")); },
         "Unable to write model."},
        {"body map without a transform per degree of freedom",
         [](Parts& p) {
             // Only the rotation with code 4 is mapped, where the map in Parts has all six codes.
             KaUnlockedBodyMap map;
             map.setBodyId(2);
             map.addTransform(4, 1);
             p.mapping.addBodyMap(map);
         },
         "Unable to write mapping."},
        {"motion tag with a line break",
         [](Parts& p) {
             KaFrame* f = p.motion.frameAt(0);
             f->tags() = new KaTagList;
             f->tags()->append(KaTag{"note", "two\nlines"});
         },
         "Unable to write motion."},
        {"scaling include name with a line break",
         [](Parts& p) { p.scaling.addInclude("two\nlines.kgs", 0); }, "Unable to write scaling."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("combined.kgm");
        // Written anew for each case, so that the later comparison detects both a changed and a
        // deleted file.
        ASSERT_TRUE(testsupport::writeWhole(path, "old contents\n"));
        Parts parts;
        c.spoil(parts);
        EXPECT_FALSE(KaWriteCombinedModelFile(path.c_str(), parts.model, parts.mapping,
                                              parts.motion, parts.scaling));
        EXPECT_TRUE(testsupport::newestIsError());
        // The summary has to be the newest message, after any detail the section's writer
        // reported, so it is read before the list is cleared.
        EXPECT_EQ(testsupport::newestText(), c.summary);
        KtDefaultMessageList.clear();
        EXPECT_EQ(testsupport::readWhole(path), "old contents\n");
        EXPECT_EQ(testsupport::directoryEntries(dir.path()),
                  std::vector<std::string>{"combined.kgm"});
    }
}

// The counterpart without an old file: the very first section fails, and the directory must stay
// empty.
TEST_F(CombinedFile, AFailingFirstWriteCreatesNoFile) {
    Parts parts;
    parts.model.addBody(body(nullptr, "root"));
    EXPECT_FALSE(KaWriteCombinedModelFile(dir.file("new.kgm").c_str(), parts.model, parts.mapping,
                                          parts.motion, parts.scaling));
    EXPECT_EQ(testsupport::newestText(), "Unable to write model.");
    EXPECT_TRUE(testsupport::directoryEntries(dir.path()).empty());
}

} // namespace
