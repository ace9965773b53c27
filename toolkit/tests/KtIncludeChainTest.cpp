// Tests of the include chain: a file met again, a chain too deep and a fan-out too wide are
// refused with the texts of the file kind, and each top-level read counts afresh.
#include "toolkit/KtIncludeChain.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

// The first text is for a cycle and takes the path; the second takes the depth bound and then the
// path. The lone percent sign in (100%) must come out unchanged.
const KtIncludeTexts texts = {"'%s' includes itself.", "Nested more than %d deep at '%s' (100%)."};

// Turns the null text that means no refusal into an empty string, so that results can be compared
// directly.
std::string refusal(const KtIncludeChain& chain, const std::string& path) {
    KtStr text = chain.refusal(path.c_str(), texts);
    return text.isNull() ? "" : text.chars();
}

TEST(KtIncludeChain, AFileMetAgainIsACycleHoweverItsPathIsSpelt) {
    ScratchDir dir;
    writeWhole(dir.file("a.txt"), "a");
    writeWhole(dir.file("b.txt.gz"), "b");
    ASSERT_EQ(0, symlink(dir.file("a.txt").c_str(), dir.file("link.txt").c_str()));
    KtIncludeChain chain;
    EXPECT_EQ(refusal(chain, dir.file("a.txt")), "");
    KtIncludeChain::Entry a(chain, dir.file("a.txt").c_str());
    // Only b.txt.gz exists on disk, yet b.txt is entered; the check of b.txt.gz below must still
    // recognise the same file.
    KtIncludeChain::Entry b(chain, dir.file("b.txt").c_str());
    for (const std::string& again :
         {dir.file("a.txt"), dir.file("link.txt"), dir.path() + "/./a.txt", dir.file("b.txt.gz")}) {
        EXPECT_EQ(chain.check(again.c_str()), KtIncludeChain::kCycle) << again;
        EXPECT_EQ(refusal(chain, again), "'" + again + "' includes itself.");
    }
    EXPECT_EQ(chain.check(dir.file("c.txt").c_str()), KtIncludeChain::kMayRead);
}

TEST(KtIncludeChain, AChainOfTheDepthBoundRefusesTheNextFile) {
    ScratchDir dir;
    KtIncludeChain chain;
    // A file counts as open while its Entry lives, so the entries are kept on the heap to outlast
    // the loop round that made them.
    std::vector<std::unique_ptr<KtIncludeChain::Entry>> open;
    for (int i = 0; i < KtIncludeChain::kMaxDepth; ++i) {
        const std::string path = dir.file("f" + std::to_string(i));
        ASSERT_EQ(chain.check(path.c_str()), KtIncludeChain::kMayRead) << i;
        open.push_back(std::make_unique<KtIncludeChain::Entry>(chain, path.c_str()));
    }
    const std::string next = dir.file("next");
    EXPECT_EQ(chain.check(next.c_str()), KtIncludeChain::kTooDeep);
    EXPECT_EQ(refusal(chain, next), "Nested more than 32 deep at '" + next + "' (100%).");
    // Destroying the last entry leaves 31 files open, one below the bound of 32, so the next file
    // may be read again.
    open.pop_back();
    EXPECT_EQ(chain.check(next.c_str()), KtIncludeChain::kMayRead);
}

TEST(KtIncludeChain, ATopLevelReadReadsAtMostTheFileBoundThroughIncludes) {
    ScratchDir dir;
    KtIncludeChain chain;
    const std::string top = dir.file("top"), sub = dir.file("sub");
    for (int read = 0; read < 2; ++read) {
        KtIncludeChain::Entry outer(chain, top.c_str());
        for (int i = 0; i < KtIncludeChain::kMaxIncludedFiles; ++i) {
            ASSERT_EQ(chain.check(sub.c_str()), KtIncludeChain::kMayRead) << i;
            // The inner entry ends with each round, so sub is never open when it is checked and
            // the depth does not grow. What adds up is the number of files read, which reaches
            // 1000 while outer stays open.
            KtIncludeChain::Entry inner(chain, sub.c_str());
        }
        EXPECT_EQ(chain.check(sub.c_str()), KtIncludeChain::kTooMany);
        EXPECT_EQ(refusal(chain, sub),
                  "More than 1000 files are read through includes; '" + sub + "' is not read.");
        // The next top-level read (the loop's second round) counts afresh.
    }
}

} // namespace
