// Fuzzing the file selection state with arbitrary texts typed into its filter, directory
// pattern and selection fields, over the in-memory widget side and a fixed scratch tree, with
// every offer to create a missing directory declined: nothing crashes or hangs, and the state
// stays one the dialog can show (a directory ending in "/", patterns without "/", listed files
// that exist, no messages left behind).
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "toolkit/KtDirHistLib.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FuzzSupport.h"
#include "toolkit/testsupport/ScratchDir.h"
#include "widgets/testsupport/KuFSDialogFake.h"

namespace {

const char* const harness = "file selection fuzz";

// The tree, made once: files, a hidden one in the configuration file, subdirectories, links
// to a file and to a directory, a dangling link and a link loop. The working directory is the
// tree, so that relative texts stay inside it.
const std::string& tree() {
    static ScratchDir scratch;
    static const std::string path = [] {
        if (scratch.path().empty())
            fuzzFail(harness, "cannot make a scratch directory");
        const std::string t = scratch.file("tree") + "/";
        for (const std::string& d : {t, t + "sub", t + "sub/deeper", t + "other", t + "[x]",
                                     scratch.file("home")})
            mkdir(d.c_str(), 0755);
        for (const char* f : {"a.txt", "b.psp", "c.txt", "sub/d.txt", "%s.txt", "with space"})
            std::ofstream((t + f).c_str()) << "x";
        symlink((t + "a.txt").c_str(), (t + "filelink").c_str());
        symlink((t + "sub").c_str(), (t + "dirlink").c_str());
        symlink((t + "gone").c_str(), (t + "dangling").c_str());
        symlink((t + "loopB").c_str(), (t + "loopA").c_str());
        symlink((t + "loopA").c_str(), (t + "loopB").c_str());
        KtList<KtStr> hidden;
        hidden.append(KtStr("c.txt"));
        KtSaveHiddenFiles(hidden, KtStr(t.c_str()));
        setenv("HOME", scratch.file("home").c_str(), 1);
        if (chdir(t.c_str()) != 0)
            fuzzFail(harness, "cannot enter the scratch tree", t);
        return t;
    }();
    return path;
}

void check(const kwtest::FakeFSDialog& dialog, const char* step, const std::string& input) {
    const KtStr& dir = dialog.directory();
    if (dir.isNull() || dir.length() == 0 || dir.chars()[dir.length() - 1] != '/')
        fuzzFail(harness, std::string(step) + ": the directory does not end with \"/\"", input);
    if (dialog.filter().isNull() || dialog.filter().findChar('/'))
        fuzzFail(harness, std::string(step) + ": the filter is null or holds \"/\"", input);
    if (dialog.dirPattern().isNull())
        fuzzFail(harness, std::string(step) + ": no directory pattern", input);
    // Only the tree holds still; other directories (/tmp) change under the run.
    const bool inTree = std::string(dir.chars()).rfind(tree(), 0) == 0;
    for (const auto& item : dialog.files.items) {
        const KtStr full = dir + item.first;
        if (!inTree)
            break;
        if (!KtFileExists(full.chars()))
            fuzzFail(harness, std::string(step) + ": a listed file does not exist", input);
    }
    for (const auto& q : dialog.questions)
        if (q.text.rfind("Directory \"", 0) != 0)
            fuzzFail(harness, std::string(step) + ": an unexpected question", q.text);
    if (!dialog.errors.empty() || KtDefaultMessageList.hasMessages())
        fuzzFail(harness, std::string(step) + ": messages were left", input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Typed paths longer than this add nothing but time.
    if (size > 8192)
        size = 8192;
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    const std::string filterText = fuzzSection(input, at);
    const std::string patternText = fuzzSection(input, at);
    const std::string selectionText = fuzzSection(input, at);

    const std::string& t = tree();
    KtDirHistLib::instance().clear();
    kwtest::FakeFSDialog dialog;
    dialog.setDirectory(KtStr(t.c_str()), false, true);
    dialog.rescan();

    dialog.filterField = filterText.c_str();
    dialog.filterEntered();
    check(dialog, "filter", input);

    dialog.dirsField = patternText.c_str();
    dialog.dirPatternEntered();
    check(dialog, "directory pattern", input);

    dialog.selectionField = selectionText.c_str();
    dialog.checkDirectory();
    dialog.setFileName(dialog.selectedPath(), false);
    check(dialog, "selection", input);
    dialog.fileSelectionChanged();
    dialog.recordHistory();
    dialog.sortKeyChosen(2);
    check(dialog, "sorting", input);
    KtDirHistLib::instance().clear();
    return 0;
}
