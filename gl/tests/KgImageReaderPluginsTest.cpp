// Image-reader plug-ins: loading from the plug-in directory (and every way a plug-in is left
// out), the order in which plug-ins are asked, and each query's results and messages. The
// plug-ins are the test plug-in's variants, copied into a scratch directory per test.
#include "gl/KgImageReaderPlugins.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "gl/KgImage.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ProcessTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

// Runs KgImageReaderPlugins, and the reading functions of gl/KgImage.h that ask it, against real
// shared libraries. A test copies plug-in variants into a scratch directory with install(), which
// also points KtDirectories there; the first query afterwards scans the directory, and the result
// stays in force until resetForTesting(). Messages, returned pixels and a log file written by the
// plug-ins' init and release functions then show what happened. The plug-in singleton, the plug-in
// directory and the default message list are process-wide, so the fixture resets them after each
// test.
class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        pluginDir = dir.file("plugins");
        mkdir(pluginDir.c_str(), 0700);
        logPath = dir.file("log");
        // The plug-ins find the log file through the environment, so this has to be set before a
        // query loads them.
        setenv("TEST_IMAGE_PLUGIN_LOG", logPath.c_str(), 1);
        KtDefaultMessageList.clear();
    }
    void TearDown() override {
        // Releasing a plug-in writes to the log, so the reset comes while the scratch directory
        // still exists; the fixture's members are destroyed after TearDown.
        KgImageReaderPlugins::instance().resetForTesting();
        KtDirectories::instance().resetPluginDir();
        KtDefaultMessageList.clear();
    }

    // Copies variants in under the given names (the load order is the name order).
    void install(const std::vector<std::pair<std::string, std::string>>& plugins) {
        for (const auto& [name, variant] : plugins) {
            const std::string target = pluginDir + "/" + name;
            // A failed assertion here leaves install() but not the calling test, which carries on
            // with the plug-ins copied so far.
            ASSERT_TRUE(testsupport::writeFile(
                target, testsupport::readFile(std::string(VANDRA_TEST_PLUGIN_DIR) + "/" + variant +
                                              ".so")));
            chmod(target.c_str(), 0755);
        }
        // Comes after the copying, so that the next query scans a complete directory. Nothing is
        // loaded yet, which lets tests add files or change modes between install() and load().
        use(pluginDir);
    }
    void use(const std::string& directory) {
        KgImageReaderPlugins::instance().resetForTesting();
        KtDirectories::instance().setPluginDir(directory.c_str());
    }
    std::string log() const { return testsupport::readFile(logPath); }
    // Loads the plug-ins through a query that no plug-in serves.
    std::vector<std::string> load() {
        // The false result just confirms that no plug-in took the path; the scan it sets off is
        // what matters. A local list keeps the load messages apart from the default list. A second
        // call without use() in between scans nothing and gives no load messages.
        KtMessageList list;
        bool readable = false;
        EXPECT_FALSE(KgImageReaderPlugins::instance().checkReadAccess("none.xyz", readable, list));
        std::vector<std::string> texts;
        for (const KtMessage* m = list.first(); m; m = m->next())
            texts.push_back((m->isWarning() ? "W: " : "E: ") + messageText(*m));
        return texts;
    }

    ScratchDir dir;
    std::string pluginDir, logPath;
};

// One plug-in that fails to load, with the messages it causes and the log lines it writes before
// "init good" of its working neighbour.
struct LoadCase {
    const char* name;
    const char* variant;
    std::vector<std::string> messages; // newest first, with the plug-in's path as @
    const char* log;
};

class PluginLoadTest : public PluginTest, public ::testing::WithParamInterface<LoadCase> {};

// a.so fails and b.so loads after it. For InitFails the log reads "init initfail", "init good",
// and after the reset "release good": a plug-in whose init failed gets no release call.
TEST_P(PluginLoadTest, FailedPluginIsLeftOutWithItsMessagesAndTheNextOneStillLoads) {
    const LoadCase& c = GetParam();
    install({{"a.so", c.variant}, {"b.so", "good"}});
    std::vector<std::string> expected;
    for (std::string m : c.messages) {
        // The scratch path is known only at run time, so the table holds a placeholder for it. A
        // message without one is compared as it stands.
        const size_t at = m.find('@');
        if (at != std::string::npos)
            m.replace(at, 1, pluginDir + "/a.so");
        expected.push_back(m);
    }
    EXPECT_EQ(expected, load());
    EXPECT_EQ(1, KgImageReaderPlugins::instance().count());
    EXPECT_EQ(std::string(c.log) + "init good\n", log());
    KgImageReaderPlugins::instance().resetForTesting();
    // Only the plug-in that loaded is released.
    EXPECT_EQ(std::string(c.log) + "init good\nrelease good\n", log());
}

// The lists are newest first, so the warning that names the plug-in was reported after the error
// that gives the reason. An empty log for norelease and noerrmsg shows that the required functions
// are looked up before init is called.
const LoadCase loadCases[] = {
    {"WithoutInitSkippedSilently", "noinit", {}, ""},
    {"WithoutRelease",
     "norelease",
     {"W: Error loading image reading plugin: @",
      "E: Plugin does not contain the function: tovak_release_image_reader_plugin."},
     ""},
    {"InitFails",
     "initfail",
     {"W: Error loading image reading plugin: @",
      "E: Failure status received from tovak_init_image_reader_plugin."},
     "init initfail\n"},
    {"WithoutErrorMessageNeverInitialised",
     "noerrmsg",
     {"W: Error loading image reading plugin: @",
      "E: Plugin does not contain the function: tovak_image_reader_get_error_message."},
     ""},
};

// The case name becomes part of the test's name, so it must be unique within the table and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, PluginLoadTest, ::testing::ValuesIn(loadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Three directories yield no plug-in: a missing one silently, one open to writing by others and a
// relative one with a warning each. The log stays empty throughout, so no init function ran.
TEST_F(PluginTest, DirectoriesThatAreMissingOrUnsafeLoadNothing) {
    use(dir.file("missing"));
    EXPECT_TRUE(load().empty());
    EXPECT_EQ(0, KgImageReaderPlugins::instance().count());
    // The scan happened: a plug-in put there now is not seen.
    mkdir(dir.file("missing").c_str(), 0700);
    testsupport::writeFile(dir.file("missing/good.so"),
                           testsupport::readFile(std::string(VANDRA_TEST_PLUGIN_DIR) + "/good.so"));
    EXPECT_TRUE(load().empty());
    EXPECT_EQ(0, KgImageReaderPlugins::instance().count());

    install({{"good.so", "good"}});
    // install() has not scanned the directory yet, so the mode is already 0777 when load() looks
    // at it.
    chmod(pluginDir.c_str(), 0777);
    EXPECT_EQ(
        std::vector<std::string>{"W: Image reading plugins not loaded: the plugin directory " +
                                 pluginDir + " is writable by others or not owned by the user."},
        load());
    EXPECT_EQ(0, KgImageReaderPlugins::instance().count());
    chmod(pluginDir.c_str(), 0700);

    use("relative/plugins");
    // The directories are really created, so that the refusal comes from the form of the path and
    // not from a missing directory. They lie in the working directory, outside the scratch
    // directory, and have to be removed by hand, the inner one first.
    mkdir("relative", 0700);
    mkdir("relative/plugins", 0700);
    EXPECT_EQ(std::vector<std::string>{"W: Image reading plugins not loaded: the plugin directory "
                                       "relative/plugins is not an absolute path."},
              load());
    rmdir("relative/plugins");
    rmdir("relative");
    EXPECT_EQ("", log());
}

TEST_F(PluginTest, LinksAndUnreadableFilesAreSkipped) {
    install({{"b.so", "good"}});
    // The link points to a working plug-in, so being a link is the one reason to skip it.
    symlink((std::string(VANDRA_TEST_PLUGIN_DIR) + "/claimpng.so").c_str(),
            (pluginDir + "/a.so").c_str());
    testsupport::writeFile(pluginDir + "/c.so", "not a library");
    testsupport::writeFile(pluginDir + "/d.so", "unreadable");
    chmod((pluginDir + "/d.so").c_str(), 0);
    // c.so is left out without a message. d.so comes last in load order, so its two messages go to
    // the front of this newest-first list. For root d.so is readable, and like c.so it leaves no
    // message.
    std::vector<std::string> expected = {"W: Image reading plugin " + pluginDir +
                                         "/a.so skipped: not a regular file."};
    if (access((pluginDir + "/d.so").c_str(), R_OK) != 0) // root reads everything
        expected.insert(expected.begin(), {"W: Error loading plugin: " + pluginDir + "/d.so",
                                           "E: No read permission."});
    EXPECT_EQ(expected, load());
    EXPECT_EQ(1, KgImageReaderPlugins::instance().count());
    EXPECT_EQ("init good\n", log());
}

// Both variants serve picture.tpl but give different blue values, 0xaa from claimpng and 0x80 from
// good, so the pixel tells which one answered. Both orders are tried to show that the name order
// decides, not the variant.
TEST_F(PluginTest, FirstPluginInLoadOrderServesAPath) {
    for (bool claimingFirst : {true, false}) {
        if (claimingFirst)
            install({{"a.so", "claimpng"}, {"b.so", "good"}});
        else
            install({{"a.so", "good"}, {"b.so", "claimpng"}});
        int width = 0, height = 0;
        std::vector<uint32_t> words;
        // The reader asks for the number of words it needs, here 3 * 2 = 6, and passes the data
        // pointer through, so the vector reaches the lambda without a capture.
        auto allocator = [](int64_t n, void* data) {
            auto& v = *static_cast<std::vector<uint32_t>*>(data);
            v.resize(size_t(n));
            return v.data();
        };
        KtMessageList list;
        ASSERT_NE(nullptr, KgImageReaderPlugins::instance().read("picture.tpl", width, height,
                                                                 allocator, &words, list));
        EXPECT_EQ(3, width);
        EXPECT_EQ(2, height);
        ASSERT_EQ(6u, words.size());
        // Bytes alpha, blue, green, red: pixel (1, 1) of the top row.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(&words[4]);
        EXPECT_EQ(claimingFirst ? 0xaa : 0x80, p[1]);
        EXPECT_EQ(0x80, p[2]);
        EXPECT_EQ(0x20, p[3]);
        EXPECT_FALSE(list.hasMessages());
        // Paths no plug-in serves are not handled and leave no message.
        EXPECT_EQ(nullptr, KgImageReaderPlugins::instance().read("picture.xyz", width, height,
                                                                 allocator, &words, list));
        EXPECT_FALSE(list.hasMessages());
        // Releases the loaded plug-ins before the next round writes over a.so and b.so; install()
        // resets only after copying.
        KgImageReaderPlugins::instance().resetForTesting();
    }
}

struct QueryCase {
    const char* name;
    const char* path;
    std::vector<std::string> readMessages; // newest first; empty: the read succeeds
};

class PluginQueryTest : public PluginTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(PluginQueryTest, ReadThroughTheChainReportsThePluginsTextAndStops) {
    const QueryCase& c = GetParam();
    install({{"good.so", "good"}});
    // Far above the 6 pixels of the served picture, but low enough for huge.tpl to be refused. The
    // cap outlasts the test, so it is set again at the end.
    KgSetImagePixelCap(1000000);
    int width = -1, height = -1, components = -1;
    KgPackedImage image = KgReadImageAsIs(c.path, width, height, components, false);
    if (c.readMessages.empty()) {
        ASSERT_NE(nullptr, image);
        EXPECT_EQ(3, width);
        EXPECT_EQ(2, height);
        EXPECT_EQ(4, components); // plug-in pictures always carry alpha
    } else {
        EXPECT_EQ(nullptr, image);
    }
    KgFreeImage(image);
    KgSetImagePixelCap(-1);
    // The whole list is compared, so a further message from LibTIFF or ImageMagick would fail the
    // test: once a plug-in has taken the path, the chain stops there.
    EXPECT_EQ(c.readMessages, takeMessages());
}

// The "%s" in the open failure must come through unchanged, which it would not if the plug-in's
// text were used as a format string. A null text is replaced by a fixed sentence.
const QueryCase queryCases[] = {
    {"Served", "picture.tpl", {}},
    {"OpenFailsTextKeptAsItIs", "openfail.tpl", {"open failed: 100%s done"}},
    {"NullErrorText", "nullmsg.tpl", {"Image reading plugin gave no error message."}},
    {"NoWidth", "nowidth.tpl", {"picture has no width"}},
    {"FillFails", "fillfail.tpl", {"fill failed"}},
    {"AbovePixelCap", "huge.tpl", {"Unable to open \"huge.tpl\"."}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PluginQueryTest, ::testing::ValuesIn(queryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PluginTest, ReadAccessAndTimestampsAskThePluginFirst) {
    install({{"good.so", "good"}});
    KtMessageList list;
    EXPECT_TRUE(KgCheckImageReadAccess("picture.tpl", list));
    EXPECT_FALSE(list.hasMessages());
    EXPECT_FALSE(KgCheckImageReadAccess("noaccess.tpl", list));
    EXPECT_EQ(
        (std::vector<std::string>{"Unable to open \"noaccess.tpl\".", "no access to this picture"}),
        takeMessages(list));
    // Not served: the file check decides.
    testsupport::writeFile(dir.file("plain.png"), "x");
    // The file holds a single letter and still passes: the check is about access, not about a
    // valid picture.
    EXPECT_TRUE(KgCheckImageReadAccess(dir.file("plain.png").c_str(), list));
    EXPECT_FALSE(KgCheckImageReadAccess(dir.file("absent.png").c_str(), list));
    EXPECT_TRUE(newestIsError(list));
    list.clear();

    EXPECT_EQ(1234567, KgGetImageTimestamp("picture.tpl"));
    // A time stamp query has no message list to fill: a failure gives 0 and prints the plug-in's
    // text to stderr, leaving the default list empty.
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, KgGetImageTimestamp("nostamp.tpl"));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("no time stamp"));
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    struct stat st;
    stat(dir.file("plain.png").c_str(), &st);
    EXPECT_EQ(int64_t(st.st_mtime), KgGetImageTimestamp(dir.file("plain.png").c_str()));
}

TEST_F(PluginTest, PluginClaimingAPngWinsOverImageMagick) {
    install({{"claimpng.so", "claimpng"}});
    int width = 0, height = 0, components = 0;
    // No such file exists: only the plug-in can deliver it.
    KgPackedImage image = KgReadImageAsIs("anything.png", width, height, components, false);
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(3, width);
    EXPECT_EQ(4, components);
    EXPECT_EQ(0xaa, image[2]); // blue of the bottom-left pixel
    KgFreeImage(image);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

} // namespace
