// Writes the repository's example problems into examples/sample and examples/features below
// the directory given (the repository root; the working directory when none is given),
// replacing the files there.
// Exits with status 0 when every file was written, 1 after printing the messages otherwise.
#include <cstdio>
#include <string>

#include "editor/testsupport/FixtureProblems.h"
#include "toolkit/KtMessageList.h"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "Usage: %s [repository root]\n", argv[0]);
        return 1;
    }
    const std::string root = argc == 2 ? argv[1] : ".";
    if (!editortest::writeExampleProblems(root)) {
        KtDefaultMessageList.printToStderr();
        return 1;
    }
    return 0;
}
