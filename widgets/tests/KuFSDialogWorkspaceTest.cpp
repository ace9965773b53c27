// The file selection state when the workspace moves: a start directory inside the old data
// directory moves into the new one and is shown; one outside stays; a dialog without widgets
// ignores the move. Its own program, since moving the workspace sets the data directory of
// the whole process.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "toolkit/KtDirHistLib.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/testsupport/ScratchDir.h"
#include "widgets/testsupport/KuFSDialogFake.h"

namespace {

TEST(FSStateWorkspace, theStartDirectoryMovesWithTheWorkspace) {
    ScratchDir scratch;
    ASSERT_FALSE(scratch.path().empty());
    const std::string oldData = scratch.file("ws1") + "/", newData = scratch.file("ws2") + "/";
    for (const std::string& d : {oldData, newData, oldData + "probspec/", newData + "probspec/",
                                 scratch.file("elsewhere")})
        mkdir(d.c_str(), 0755);
    KtDirHistLib::instance();
    KtWorkspaceHandler handler;
    KtWorkspaceHandler::setInstance(&handler);
    handler.changeWorkspace(KtStr(oldData.c_str()));
    {
        kwtest::FakeFSDialog inside, outside, unbuilt;
        unbuilt.created = false;
        inside.setDirectory(KtStr((oldData + "probspec").c_str()), false, true);
        outside.setDirectory(KtStr(scratch.file("elsewhere").c_str()), false, true);
        unbuilt.setDirectory(KtStr((oldData + "probspec").c_str()), true, true);
        for (kwtest::FakeFSDialog* d : {&inside, &outside, &unbuilt})
            d->refresh();
        ASSERT_EQ(oldData + "probspec/", std::string(inside.startDirectory().chars()));

        handler.changeWorkspace(KtStr(newData.c_str()));
        EXPECT_EQ(newData + "probspec/", std::string(inside.startDirectory().chars()));
        EXPECT_EQ(newData + "probspec/", std::string(inside.directory().chars()));
        EXPECT_EQ(scratch.file("elsewhere") + "/", std::string(outside.directory().chars()));
        EXPECT_EQ(oldData + "probspec/", std::string(unbuilt.startDirectory().chars()));
    }
    KtWorkspaceHandler::setInstance(nullptr);
}

} // namespace
