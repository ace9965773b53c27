// Saving and loading motions by path in both forms, plain and compressed, and the prediction
// file.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "math/KtTimecode.h"
#include "motion/KaMotion.h"
#include "motion/KaMotionFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

KaMotion sampleMotion(int form) {
    KaMotion motion(2, 0);
    motion.setForm(form);
    for (int id : {1, 2, 3, 9}) {
        KaFrame f(id, 2);
        f.setValueAt(0, 0.1f * float(id));
        f.setValueAt(1, -float(id));
        if (id < 4)
            f.setMasterTimecode(KtPackTimecode(1, 0, 0, id, 0));
        if (id == 2)
            KaSetTag(f.tags(), KtStr("take"), KtStr("2"));
        motion.appendFrame(f);
    }
    motion.setTag(KtStr("FRAME_RATE"), KtStr("30"));
    return motion;
}

class KaMotionLoadSave : public ::testing::TestWithParam<std::tuple<int, const char*>> {
protected:
    void TearDown() override { KtDefaultMessageList.clear(); }
    testsupport::ScratchDir dir;
};

TEST_P(KaMotionLoadSave, savedMotionLoadsEqualAndSavesAgainByteForByte) {
    const int form = std::get<0>(GetParam());
    const std::string path = dir.file(std::string("m.kmo") + std::get<1>(GetParam()));
    const std::string again = dir.file(std::string("n.kmo") + std::get<1>(GetParam()));
    KaMotion motion = sampleMotion(form);
    KtMessageList list;
    ASSERT_TRUE(motion.save(path.c_str(), &list)) << testsupport::messages(list);
    KaMotion back;
    ASSERT_TRUE(back.load(path.c_str(), 0.0f)) << testsupport::messages();
    EXPECT_EQ(back.form(), form);
    ASSERT_EQ(back.numFrames(), motion.numFrames());
    for (int i = 0; i < back.numFrames(); ++i) {
        EXPECT_EQ(back.frameAt(i)->id(), motion.frameAt(i)->id());
        EXPECT_EQ(back.frameAt(i)->value(0), motion.frameAt(i)->value(0));
        EXPECT_EQ(back.frameAt(i)->hasMasterTimecode(), motion.frameAt(i)->hasMasterTimecode());
        EXPECT_TRUE(KaTagsEqual(back.frameAt(i)->tags(), motion.frameAt(i)->tags()));
    }
    ASSERT_TRUE(back.save(again.c_str(), &list)) << testsupport::messages(list);
    EXPECT_EQ(testsupport::readWhole(again).empty(), false);
    // Compressed outputs may differ in their stored names; compare what they hold.
    KaMotion third;
    ASSERT_TRUE(third.load(again.c_str(), 0.0f));
    std::ostringstream a, b;
    back.write(a, &list);
    third.write(b, &list);
    EXPECT_EQ(a.str(), b.str());
    if (std::string(std::get<1>(GetParam())).empty()) {
        EXPECT_EQ(testsupport::readWhole(path), testsupport::readWhole(again));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, KaMotionLoadSave,
    ::testing::Combine(::testing::Values(1, 2), ::testing::Values("", ".gz", ".Z")),
    [](const ::testing::TestParamInfo<std::tuple<int, const char*>>& info) {
        std::string s = std::get<0>(info.param) == 1 ? "text" : "binary";
        const std::string suffix = std::get<1>(info.param);
        return s + (suffix.empty() ? "Plain" : suffix == ".gz" ? "Gzip" : "Compress");
    });

TEST(KaMotionSave, failuresKeepTheOldFile) {
    testsupport::ScratchDir dir;
    const std::string path = dir.file("m.kmo");
    ASSERT_TRUE(testsupport::writeWhole(path, "old"));
    KaMotion motion = sampleMotion(1);
    KaSetTag(motion.frameAt(0)->tags(), KtStr("note"), KtStr("a\rb"));
    KtMessageList list;
    KtMessageMark m = list.mark();
    EXPECT_FALSE(motion.save(path.c_str(), &list));
    EXPECT_TRUE(list.errorSince(m));
    EXPECT_EQ(testsupport::readWhole(path), "old");
    EXPECT_EQ(testsupport::directoryEntries(dir.path()).size(), 1u);

    m = list.mark();
    EXPECT_FALSE(sampleMotion(1).save(dir.file("missing/m.kmo").c_str(), &list));
    EXPECT_TRUE(list.errorSince(m));
}

TEST(KaMotionLoad, missingAndInvalidFiles) {
    testsupport::ScratchDir dir;
    KaMotion motion;
    EXPECT_FALSE(motion.load(dir.file("none.kmo").c_str(), 0.0f));
    EXPECT_TRUE(KtDefaultMessageList.newestIsError());
    KtDefaultMessageList.clear();
    const std::string bad = dir.file("bad.kmo");
    ASSERT_TRUE(testsupport::writeWhole(bad, "Kyn System Variable File extra\nv1.00\n"));
    EXPECT_FALSE(motion.load(bad.c_str(), 0.0f));
    EXPECT_EQ(testsupport::takeInOrder(),
              (std::vector<std::string>{
                  "Invalid datafile header id.", "Unable to validate datafile header.",
                  "Not a valid Kyn System Variable File.", "Unable to read file '" + bad + "'."}));
}

class KaPredictionFile : public ::testing::Test {
protected:
    void TearDown() override { KtDefaultMessageList.clear(); }
};

const char kPredHead[] =
    "Kyn System Variable Prediction File and more\nv1.00\n Results for frame 6\n"
    "    Value      #   Description\n";

TEST_F(KaPredictionFile, valuesRunToTheEndOfTheFile) {
    KtMessageList& list = KtDefaultMessageList;
    list.warning("an earlier warning");
    std::istringstream in(std::string(kPredHead) + "    1.5 1\n    2 2 extra\n    -3 3\n\n");
    KaMotion motion;
    ASSERT_TRUE(motion.readPrediction(in)) << testsupport::messages();
    ASSERT_EQ(motion.numFrames(), 1);
    EXPECT_EQ(motion.numSysVars(), 3);
    EXPECT_EQ(motion.frameAt(0)->id(), 6);
    EXPECT_EQ(motion.frameAt(0)->value(2), -3.0f);
    // Only its own messages are the reader's business: the earlier one stays.
    EXPECT_EQ(testsupport::takeInOrder(), std::vector<std::string>{"an earlier warning"});
}

TEST_F(KaPredictionFile, badInput) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> newest;
    } cases[] = {
        {"wrongId",
         std::string(kPredHead) + "1 1\n2 2\n9 5\n",
         {"Unable to read frame.", "Unable to the read system variable after system variable id 2.",
          "Invalid id for system variable 3."}},
        {"badValueLine",
         std::string(kPredHead) + "1 1\nxyz\n",
         {"Unable to read frame.",
          "Unable to the read system variable after system variable id 1."}},
        {"badMagic",
         "Kyn System Variable File\nv1.00\n",
         {"Not a valid Kyn System Variable Prediction File.", "Unable to validate datafile header.",
          "Invalid datafile header id."}},
        {"frameIdZero",
         "Kyn System Variable Prediction File\nv1.00\n Results for frame 0\nx\n",
         {"Unable to read frame.", "Invalid frame id 0."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        KaMotion motion;
        EXPECT_FALSE(motion.readPrediction(in));
        EXPECT_EQ(motion.numFrames(), 0);
        std::vector<std::string> got = testsupport::takeMessages();
        ASSERT_GE(got.size(), c.newest.size());
        for (size_t i = 0; i < c.newest.size(); ++i)
            EXPECT_EQ(got[i], c.newest[i]);
    }
}

} // namespace
