// Tests of the shared editing helpers: the text of a number and the check of a save file
// dialog.
#include "widgets/testsupport/KwTestApp.h"

#include <sys/stat.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>

#include <memory>

#include "dialogs/EditingHelpers.h"
#include "toolkit/testsupport/OtherUserSupport.h"
#include "toolkit/testsupport/ProcessTestSupport.h"
#include "widgets/KwFSDialog.h"
#include "widgets/tests/KwBoxAnswer.h"

namespace {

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
    VANDRA_REQUIRE_OTHER_USER();
    testsupport::OtherUserFixture fixture;
    const std::string program = fixture.addProgram(VANDRA_SAVE_FILE_CHECK_PROGRAM);
    ASSERT_FALSE(program.empty()) << "the check program could not be placed in the fixture";
    const std::string path = fixture.file("locked.pdf");
    testsupport::writeFile(path, "x");
    chmod(path.c_str(), 0444);
    ASSERT_TRUE(fixture.otherUserCan(path, R_OK)) << "the file is out of the other user's reach";
    const testsupport::ProgramRun run = fixture.run(program, {path});
    ASSERT_FALSE(run.out.empty()) << "the check program did not run: " << run.err;
    EXPECT_EQ(run.out, "refused\nYou do not have write access to this file.\n") << run.err;
}
#endif

} // namespace
