// The open dialog: its widget tree, the preview of a selected file for a table of files, and
// the member checks of a run in their order, with Cancel reading nothing.
#include "app/tests/AppTestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "app/KhwProbSpecOpenDialog.h"
#include "toolkit/KtMessageList.h"

namespace {

using apptest::labelOf;

class OpenDialogTest : public apptest::GuiTest {};

const std::string kHeader = "Kyn Problem Specification File\nv1.00\n";

struct PreviewCase {
    const char* name;
    std::string text;                    // the selected file's contents
    std::vector<std::string> gzMembers;  // members written with ".gz" only
    const char* first;                   // caption 1
    const char* models[2];               // graphics model and search parameters values
};

void PrintTo(const PreviewCase& c, std::ostream* os) { *os << c.name; }

class PreviewTest : public OpenDialogTest, public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(PreviewTest, ShowsTheMembersOrTheReason) {
    const PreviewCase& c = GetParam();
    const std::string dir = workspace.dir.path();
    std::string text = c.text; // "@/" stands for the scratch directory
    for (size_t at; (at = text.find("@/")) != std::string::npos;)
        text.replace(at, 2, dir + "/");
    apptest::writeText(dir + "/chosen.psp", text);
    for (const std::string& m : c.gzMembers)
        apptest::writeText(dir + "/" + m + ".gz", "x");
    KhwProbSpecOpenDialog dialog;
    dialog.create(kwtest::topLevel(), "probSpecDialog");
    dialog.setDirectory(KtStr((dir + "/").c_str()), false, true);
    dialog.setFileName(KtStr((dir + "/chosen.psp").c_str()), false);
    KtDefaultMessageList.addWarning("older");
    dialog.showPreview();
    EXPECT_EQ(labelOf(dialog.caption(0)), c.first);
    EXPECT_EQ(labelOf(dialog.value(0)), c.models[0]);
    EXPECT_EQ(labelOf(dialog.value(5)), c.models[1]);
    if (std::string(c.first) != "Graphics Model:") {
        for (int i = 1; i < 6; ++i)
            EXPECT_EQ(labelOf(dialog.caption(i)), " ");
    } else {
        EXPECT_EQ(labelOf(dialog.caption(5)), "Search Parameters:");
        EXPECT_EQ(labelOf(dialog.caption(1)), "Problem Definition:");
    }
    // The preview leaves nothing of its own on the list and keeps what was there.
    ASSERT_TRUE(KtDefaultMessageList.hasMessages());
    EXPECT_STREQ(KtDefaultMessageList.first()->text().chars(), "older");
    EXPECT_FALSE(KtDefaultMessageList.first()->hasNext());
    dialog.clearPreview();
    EXPECT_EQ(labelOf(dialog.caption(0)), " ");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewTest,
    ::testing::Values(
        PreviewCase{"Members", kHeader + "MODEL: /d/walk.mdl\nPROBDEF: /d/walk.pdf\nMatch: BodyName\n", {}, "Graphics Model:",
                    {"walk.mdl", "none"}},
        PreviewCase{"NotAProblemSpecification", "hello\nworld\n", {}, "Not a problem specification file.",
                    {" ", " "}},
        PreviewCase{"Empty", "", {}, "Not a problem specification file.", {" ", " "}},
        PreviewCase{"Binary", std::string("\x7f" "ELF\0\1\2", 7), {}, "Not a problem specification file.",
                    {" ", " "}},
        PreviewCase{"CompressedModelOnly", kHeader + "MODEL: @/walk.mdl\n", {"walk.mdl"}, "Graphics Model:", {"walk.mdl.gz", "none"}}),
    [](const ::testing::TestParamInfo<PreviewCase>& info) { return std::string(info.param.name); });

TEST_F(OpenDialogTest, PreviewOfAFileThatCannotBeOpened) {
    KhwProbSpecOpenDialog dialog;
    dialog.create(kwtest::topLevel(), "probSpecDialog");
    dialog.setFileName(KtStr((workspace.dir.path() + "/missing.psp").c_str()), false);
    dialog.showPreview();
    EXPECT_EQ(labelOf(dialog.caption(0)), "Unable to open file.");
    EXPECT_EQ(labelOf(dialog.value(0)), " ");
}

// A named pipe chosen in the file list is refused unread: a read would hold the program until
// something wrote to it. A helper thread stands in for a writer that comes late: it feeds one
// problem specification to the first reader of the pipe, so that a preview that waited on the
// pipe ends and shows the members instead of the refusal.
TEST_F(OpenDialogTest, PreviewOfANamedPipeReadsNothing) {
    const std::string fifo = workspace.path("pipe.psp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> previewed{false};
    std::thread writer([&] {
        // A write after the preview let go of the pipe fails with EPIPE in this thread
        // instead of ending the test program.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const std::string text = kHeader + "MODEL: /d/walk.mdl\n";
        while (!previewed) {
            // Opens only while a reader has the pipe open; each reader gets the text and then
            // the end of the data.
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                usleep(1000);
                continue;
            }
            const ssize_t written = write(fd, text.data(), text.size());
            (void)written;
            close(fd);
            usleep(20000);
        }
    });
    KhwProbSpecOpenDialog dialog;
    dialog.create(kwtest::topLevel(), "probSpecDialog");
    dialog.setFileName(KtStr(fifo.c_str()), false);
    dialog.showPreview();
    previewed = true;
    writer.join();
    EXPECT_EQ(labelOf(dialog.caption(0)), "Unable to open file.");
    EXPECT_EQ(labelOf(dialog.value(0)), " ");
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

TEST_F(OpenDialogTest, WidgetNamesAndStackingOrder) {
    KhwProbSpecOpenDialog dialog;
    dialog.create(kwtest::topLevel(), "probSpecDialog");
    const char* names[6] = {"label_1", "label_2", "label_3", "label_4", "label_5", "label_6"};
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(XtName(dialog.caption(i)), names[i]);
    EXPECT_STREQ(XtName(dialog.scrolledWindow()), "detailsScrolledWindow");
    // Top to bottom: graphics model, search parameters, then the rest in number order.
    const int order[6] = {0, 5, 1, 2, 3, 4};
    for (int k = 1; k < 6; ++k) {
        Widget above = nullptr;
        XtVaGetValues(dialog.caption(order[k]), XmNtopWidget, &above, nullptr);
        EXPECT_EQ(above, dialog.caption(order[k - 1])) << k;
    }
}

// A missing PROBDEF and an unreadable LIMITS give their messages in member order, then the
// summary.
TEST_F(OpenDialogTest, MemberChecksInOrder) {
    const std::string dir = workspace.dir.path();
    apptest::writeText(dir + "/walk.mdl.gz", "x");
    apptest::writeText(dir + "/walk.lmt", "x");
    chmod((dir + "/walk.lmt").c_str(), 0);
    const bool root = geteuid() == 0; // root reads every file
    KhProbSpec spec;
    spec.model.path = KtStr((dir + "/walk.mdl").c_str());
    spec.probDef.path = KtStr((dir + "/walk.pdf").c_str());
    spec.limits.path = KtStr((dir + "/walk.lmt").c_str());
    KtDefaultMessageList.addError("older");
    KhwProbSpecOpenDialog::checkMemberFiles(spec);
    std::vector<std::string> texts;
    for (const KtMessage* m = KtDefaultMessageList.first(); m; m = m->next())
        texts.insert(texts.begin(), m->text().chars());
    std::vector<std::string> expected = {"older", "Specified PROBDEF does not exist."};
    if (!root)
        expected.push_back("You do not have read access to the LIMITS.");
    expected.push_back("Unable to load Problem Specification file.");
    EXPECT_EQ(texts, expected);

    // All members there: nothing is added, the older error no reason for a summary.
    apptest::writeText(dir + "/walk.pdf", "x");
    chmod((dir + "/walk.lmt").c_str(), 0644);
    KtDefaultMessageList.clear();
    KtDefaultMessageList.addError("older");
    KhwProbSpecOpenDialog::checkMemberFiles(spec);
    EXPECT_FALSE(KtDefaultMessageList.first()->hasNext());
}

TEST_F(OpenDialogTest, CancelReadsNothingAndOkReadsTheChosenFile) {
    const std::string dir = workspace.dir.path();
    const std::string psp = apptest::copySample(dir);
    KhwProbSpecOpenDialog dialog;
    dialog.create(kwtest::topLevel(), "probSpecDialog");
    dialog.setFilter("*.psp");
    dialog.setDirectory(KtStr((dir + "/").c_str()), false, true);

    KhProbSpec target;
    {
        apptest::DialogAnswerer cancel(kwtest::topLevel(), [](const std::string&) { return true; });
        kwtest::ModalDeadline deadline(10000);
        EXPECT_FALSE(dialog.run(target, KtStr(psp.c_str())));
    }
    EXPECT_TRUE(target.model.path.isNull());
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    {
        apptest::DialogAnswerer ok(kwtest::topLevel());
        kwtest::ModalDeadline deadline(10000);
        EXPECT_TRUE(dialog.run(target, KtStr(psp.c_str())));
    }
    EXPECT_EQ(std::string(target.model.path.chars()), dir + "/sample.mdl");
    EXPECT_FALSE(KtDefaultMessageList.newestIsError());
}

} // namespace
