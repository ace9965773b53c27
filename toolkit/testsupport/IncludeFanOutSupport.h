// Includes that fan out, for the reader tests of every library that follows includes: twenty
// levels of files, each including the next one twice, would make a million reads without the
// include chain's bound on files read through includes. The read must stop at the bound, under a
// deadline, with the bound's message followed by the includer's, and the next top-level read
// must count afresh.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace testsupport {

struct IncludeFanOutKind {
    const char* name;
    const char* extension;
    // Writes the file at path, including next twice (a leaf when next is empty).
    std::function<void(const std::string& path, const std::string& next)> write;
    std::function<void(const std::string&)> read;
    const char* unableToInclude; // the includer's message after the refused file
    // The message that the refused file's own read adds before it ("%s" the refused path), or
    // null when there is none.
    const char* refusedNote;
};

inline void PrintTo(const IncludeFanOutKind& kind, std::ostream* os) {
    *os << kind.name;
}

inline std::string includeFanOutName(const ::testing::TestParamInfo<IncludeFanOutKind>& info) {
    return info.param.name;
}

inline void expectFanOutStopsAtTheBound(const IncludeFanOutKind& kind, const ScratchDir& dir) {
    const int levels = 20;
    auto level = [&](int i) { return dir.file("level" + std::to_string(i) + kind.extension); };
    for (int i = 0; i <= levels; ++i)
        kind.write(level(i), i < levels ? level(i + 1) : "");
    ASSERT_EQ(std::vector<std::string>(), takeMessages());

    alarm(120); // a read that does not stop fails the test instead of hanging it
    const auto start = std::chrono::steady_clock::now();
    kind.read(level(0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    alarm(0);
    EXPECT_TRUE(newestIsError());
    std::vector<std::string> texts = takeInOrder();
    ASSERT_FALSE(texts.empty());
    const std::string capped = "More than 1000 files are read through includes; '";
    size_t at = 0;
    while (at < texts.size() && texts[at].find(capped + dir.path() + "/level") != 0)
        ++at;
    ASSERT_LT(at, texts.size()) << ::testing::PrintToString(texts);
    if (kind.refusedNote) {
        const std::string refused =
            texts[at].substr(capped.size(), texts[at].size() - capped.size() - 14);
        std::string note = kind.refusedNote;
        note.replace(note.find("%s"), 2, refused);
        ASSERT_LT(++at, texts.size());
        EXPECT_EQ(note, texts[at]);
    }
    ASSERT_LT(at + 1, texts.size());
    EXPECT_EQ(kind.unableToInclude, texts[at + 1]);

    // Eight levels read 510 files through includes: within the bound, once the count starts over.
    kind.read(level(levels - 8));
    EXPECT_EQ(std::vector<std::string>(), takeMessages());
}

} // namespace testsupport
