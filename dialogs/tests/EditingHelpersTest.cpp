// Tests of the shared editing helpers: converting a transform to a linear combination, the
// variable of a transform, the text of a number, and the check of a save file dialog.
#include "widgets/testsupport/KwTestApp.h"

#include <sys/stat.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>

#include <memory>

#include "dialogs/EditingHelpers.h"
#include "model/KaBodyMap.h"
#include "model/KaTransform.h"
#include "toolkit/testsupport/ProcessTestSupport.h"
#include "widgets/KwFSDialog.h"
#include "widgets/tests/KwBoxAnswer.h"

namespace {

// A body map's list of a translation on Y (variable 4), a rotation on Z (variable 7) and a
// combination; the list owns them.
struct TransformList {
    KaUnlockedTransformList list;
    TransformList() {
        list.append(new KaTranslation(1, 4));
        list.append(new KaRotation(2, 7));
        KtArray<float> coefficients;
        coefficients.resize(1, 2.0f);
        KtArray<int> ids;
        ids.resize(1, 3);
        list.append(new KaCombRotation(0, coefficients, ids, 1.0f));
    }
    ~TransformList() { list.deleteAll(); }
};

TEST(ConvertTransformToCombination, ReplacesTheVeryObjectByAOneTermCombination) {
    struct Case {
        const char* name;
        int index;
        int typeCode;
    };
    const Case cases[] = {{"translation", 0, KaUnlockedTransform::combTranslation},
                          {"rotation", 1, KaUnlockedTransform::combRotation}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransformList transforms;
        KaUnlockedTransform* old = transforms.list[c.index];
        const int id = old->sysVarId();
        const int axis = old->axis();
        ConvertTransformToCombination(transforms.list, old);
        ASSERT_EQ(transforms.list.count(), 3);
        KaUnlockedTransform* made = transforms.list[c.index];
        ASSERT_NE(made, old);
        EXPECT_EQ(made->typeCode(), c.typeCode);
        EXPECT_EQ(made->axis(), axis);
        const KaSysVarComb* combination = made->sysVarComb();
        ASSERT_NE(combination, nullptr);
        ASSERT_EQ(combination->numTerms(), 1);
        EXPECT_EQ(combination->termId(0), id);
        EXPECT_EQ(combination->termCoefficient(0), 1.0f);
        EXPECT_EQ(combination->constant(), 0.0f);
        delete old; // the caller frees the replaced transform
    }
}

TEST(ConvertTransformToCombination, LeavesEqualCopiesAndForeignTransformsAlone) {
    TransformList transforms;
    KaTranslation copy(1, 4); // equal to the first element, but another object
    ConvertTransformToCombination(transforms.list, &copy);
    ConvertTransformToCombination(transforms.list, nullptr);
    ASSERT_EQ(transforms.list.count(), 3);
    EXPECT_EQ(transforms.list[0]->typeCode(), KaUnlockedTransform::translation);
    EXPECT_EQ(transforms.list[1]->typeCode(), KaUnlockedTransform::rotation);
}

TEST(TransformSysVarId, GivesTheVariableOfASimpleTransformAndMinusOneForACombination) {
    TransformList transforms;
    const int wanted[] = {4, 7, -1};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(TransformSysVarId(transforms.list[i]), wanted[i]) << i;
    KaTranslation undriven(0);
    EXPECT_EQ(TransformSysVarId(&undriven), 0);
    EXPECT_EQ(TransformSysVarId(nullptr), -1);
}

TEST(IntToText, WritesTheNumberInDecimal) {
    const std::pair<int, const char*> cases[] = {
        {0, "0"}, {7, "7"}, {-12, "-12"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
    for (const auto& c : cases)
        EXPECT_STREQ(IntToText(c.first).chars(), c.second);
}

// The check in a real file dialog: a directory and an existing file (Yes and No from a
// time-out), and a path that does not exist yet.
class SaveFileCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        dialog.reset(new KwFSDialog());
        dialog->create(kwtest::topLevel(), "saveFileDialog");
        dialog->show();
        kwtest::waitIdle();
        testsupport::writeFile(dir.file("existing.pdf"), "x");
    }
    void TearDown() override {
        dialog.reset();
        if (kwtest::testApp())
            kwtest::waitIdle();
    }
    // The check on the path; the box named (if any) is answered with the button.
    bool check(const std::string& path, const char* box, int button, std::string* text) {
        XmTextFieldSetString(dialog->selectionTextField(), const_cast<char*>(path.c_str()));
        kwtest::ModalDeadline deadline(8000);
        if (box)
            kwtest::answerBoxLater(box, button, text);
        const bool accepted = SaveFileCheck(dialog.get(), nullptr);
        EXPECT_FALSE(deadline.expired());
        return accepted;
    }

    testsupport::ScratchDir dir;
    std::unique_ptr<KwFSDialog> dialog;
};

TEST_F(SaveFileCheckTest, RefusesADirectoryAndAsksBeforeOverwriting) {
    struct Case {
        const char* name;
        std::string path;
        const char* box;
        int button;
        bool accepted;
        const char* message;
    };
    const Case cases[] = {
        {"directory", dir.path(), "errorMessageBox", XmDIALOG_OK_BUTTON, false,
         "Filename must not be a directory."},
        {"new path", dir.file("new.pdf"), nullptr, 0, true, ""},
        {"existing file, Yes", dir.file("existing.pdf"), "questionMessageBox", XmDIALOG_OK_BUTTON,
         true, "Overwrite existing file?"},
        {"existing file, No", dir.file("existing.pdf"), "questionMessageBox",
         XmDIALOG_CANCEL_BUTTON, false, "Overwrite existing file?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        EXPECT_EQ(check(c.path, c.box, c.button, &text), c.accepted);
        EXPECT_EQ(text, c.message);
        kwtest::waitIdle();
    }
    EXPECT_FALSE(testsupport::exists(dir.file("new.pdf"))) << "the check writes nothing";
}

#ifdef VANDRA_SAVE_FILE_CHECK_PROGRAM
// Root may write every file, so the unwritable file is checked by a program run as nobody.
TEST_F(SaveFileCheckTest, RefusesAFileTheUserMayNotWrite) {
    chmod(dir.path().c_str(), 0755);
    const std::string path = dir.file("locked.pdf");
    testsupport::writeFile(path, "x");
    chmod(path.c_str(), 0444);
    const testsupport::ProgramRun run = testsupport::runProgram(
        "/usr/bin/setpriv",
        {"--reuid=65534", "--regid=65534", "--clear-groups", VANDRA_SAVE_FILE_CHECK_PROGRAM, path},
        "/");
    if (run.status != 0 && run.out.empty())
        GTEST_SKIP() << "cannot run as nobody: " << run.err;
    EXPECT_EQ(run.out, "refused\nYou do not have write access to this file.\n") << run.err;
}
#endif

} // namespace
