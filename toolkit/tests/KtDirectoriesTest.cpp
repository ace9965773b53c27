// Tests of the directory layout: variable precedence and defaults over a private environment
// object, and the process-wide layout in child processes started with a private environment.
#include "toolkit/KtDirectories.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "toolkit/KtSystem.h"
#include "toolkit/testsupport/ProcessTestSupport.h"

namespace {

using testsupport::MapEnv;
using testsupport::str;

// A layout over a MapEnv with no start values unless given.
struct TestLayout {
    // Must be declared before layout: members are initialised in declaration order, and the
    // layout's constructor is given env. The layout keeps using this object, so a test can change
    // env.vars later and see how the layout reacts.
    MapEnv env;
    bool suite = false;
    KtDirectories layout;

    // A null start value means that the variable was not set when the program started. It differs
    // from an empty string, which counts as a value.
    explicit TestLayout(MapEnv e, const char* tovakData = nullptr, const char* kynData = nullptr,
                        const char* plugins = nullptr, bool suiteMode = false)
        : env(std::move(e)), suite(suiteMode),
          layout(env, suite, KtStr(tovakData), KtStr(kynData), KtStr(plugins)) {}
};

TEST(KtDirectories, BaseDirectoryPrecedenceAndDefault) {
    // The order is TOVAK_DIR, then QU_DIR in suite mode only, then KYN_DIR, then Documents/tovak
    // under HOME. An empty HOME counts as unset, but an empty TOVAK_DIR still wins over KYN_DIR
    // and gives "/". baseDirFor returns a variable's value as it stands ("/t" or "/k/"), while
    // baseDir makes sure of a closing slash.
    const struct {
        MapEnv env;
        bool suite;
        const char* baseDir;
        const char* baseDirFor;
    } cases[] = {
        {{}, false, "/Documents/tovak/", "/Documents/tovak"},
        {{{"HOME", "/home/u"}}, false, "/home/u/Documents/tovak/", "/home/u/Documents/tovak"},
        {{{"HOME", "/home/u/"}}, false, "/home/u/Documents/tovak/", "/home/u/Documents/tovak"},
        {{{"HOME", ""}}, false, "/Documents/tovak/", "/Documents/tovak"},
        {{{"TOVAK_DIR", "/t"}, {"KYN_DIR", "/k"}}, false, "/t/", "/t"},
        {{{"KYN_DIR", "/k/"}, {"HOME", "/h"}}, false, "/k/", "/k/"},
        {{{"QU_DIR", "/q"}, {"KYN_DIR", "/k"}}, true, "/q/", "/q"},
        {{{"QU_DIR", "/q"}, {"KYN_DIR", "/k"}}, false, "/k/", "/k"},
        {{{"QU_DIR", "/q"}, {"HOME", "/h"}}, false, "/h/Documents/tovak/", "/h/Documents/tovak"},
        {{{"TOVAK_DIR", "/t"}, {"QU_DIR", "/q"}}, true, "/t/", "/t"},
        {{{"TOVAK_DIR", ""}, {"KYN_DIR", "/k"}}, false, "/", ""},
    };
    for (const auto& c : cases) {
        TestLayout t(c.env, nullptr, nullptr, nullptr, c.suite);
        EXPECT_EQ(str(t.layout.baseDirFor()), c.baseDirFor) << c.baseDir;
        EXPECT_EQ(str(t.layout.baseDir()), c.baseDir);
        // Looking up the base directory writes nothing to the environment, unlike the default data
        // directory.
        EXPECT_TRUE(t.env.exported.empty());
    }
}

TEST(KtDirectories, BaseDirectoryIsCachedUntilSet) {
    TestLayout t({{"TOVAK_DIR", "/t"}});
    EXPECT_EQ(str(t.layout.baseDir()), "/t/");
    // baseDir keeps the answer of its first call, while baseDirFor reads the variable anew each
    // time.
    t.env.vars["TOVAK_DIR"] = "/changed";
    EXPECT_EQ(str(t.layout.baseDir()), "/t/");
    EXPECT_EQ(str(t.layout.baseDirFor()), "/changed");
    // A set value replaces the cached one. The closing slash is added only where it is missing, so
    // "/set" becomes "/set/" and "/other/" stays.
    t.layout.setBaseDir("/set");
    EXPECT_EQ(str(t.layout.baseDir()), "/set/");
    t.layout.setBaseDir(KtStr("/other/"));
    EXPECT_EQ(str(t.layout.baseDir()), "/other/");
}

TEST(KtDirectories, HomeDirectory) {
    // An unset and an empty HOME both give the root, and the result ends in exactly one slash in
    // each case.
    const struct {
        MapEnv env;
        const char* home;
    } cases[] = {
        {{}, "/"}, {{{"HOME", ""}}, "/"}, {{{"HOME", "/h"}}, "/h/"}, {{{"HOME", "/h/"}}, "/h/"}};
    for (auto c : cases)
        EXPECT_EQ(str(KtDirectories::homeDir(c.env)), c.home);
}

TEST(KtDirectories, DefaultDataDirectoryIsExported) {
    TestLayout t({{"HOME", "/home/u"}});
    // False at first because neither the environment nor the start values name a data directory.
    // The call to dataDir below changes that by exporting its default, so the order of these
    // checks matters.
    EXPECT_FALSE(t.layout.dataDirVarIsSet());
    EXPECT_EQ(str(t.layout.dataDir()), "/home/u/Documents/tovak/workspace/default/");
    EXPECT_TRUE(t.layout.dataDirVarIsSet());
    // The exported list holds the names written, in order. The variables get the path without the
    // closing slash that dataDir returns.
    EXPECT_EQ(t.env.exported,
              (std::vector<std::string>{"KYN_DATA_DIR", "TOVAK_DATA_DIR", "QU_DATA_DIR"}));
    for (const char* name : {"KYN_DATA_DIR", "TOVAK_DATA_DIR", "QU_DATA_DIR"})
        EXPECT_EQ(t.env.value(name), "/home/u/Documents/tovak/workspace/default") << name;
    // Asked again, nothing more is exported.
    EXPECT_EQ(str(t.layout.dataDir()), "/home/u/Documents/tovak/workspace/default/");
    EXPECT_EQ(t.env.exported.size(), 3u);
}

TEST(KtDirectories, DataDirectorySlots) {
    // Two start values are given, and the first is in force while it lasts. setDataDir replaces
    // the value in force; resetDataDir drops it and uncovers the next. Here that runs from /d to
    // /n, then /e, and finally the default under /b.
    TestLayout t({{"TOVAK_DIR", "/b"}}, "/d", "/e");
    EXPECT_TRUE(t.layout.dataDirVarIsSet());
    EXPECT_EQ(str(t.layout.dataDir()), "/d/");
    EXPECT_TRUE(t.env.exported.empty());
    t.layout.setDataDir("/n");
    EXPECT_EQ(str(t.layout.dataDir()), "/n/");
    t.layout.resetDataDir();
    EXPECT_EQ(str(t.layout.dataDir()), "/e/");
    // Moving between given values exports nothing; only falling back to the computed default,
    // after the second reset, does.
    EXPECT_TRUE(t.env.exported.empty());
    t.layout.resetDataDir();
    EXPECT_EQ(str(t.layout.dataDir()), "/b/workspace/default/");
    EXPECT_EQ(t.env.value("TOVAK_DATA_DIR"), "/b/workspace/default");

    // With only the second value given, that is the one in force, and setDataDir replaces it.
    TestLayout kynOnly({}, nullptr, "/e/");
    EXPECT_EQ(str(kynOnly.layout.dataDir()), "/e/");
    kynOnly.layout.setDataDir(KtStr("/k"));
    EXPECT_EQ(str(kynOnly.layout.dataDir()), "/k/");

    // An empty start value is used as it is and gives "/", not the default directory.
    TestLayout empty({}, "");
    EXPECT_EQ(str(empty.layout.dataDir()), "/");
}

TEST(KtDirectories, PluginDirectory) {
    TestLayout atStart({{"TOVAK_DIR", "/b"}}, nullptr, nullptr, "/p");
    // A plugin directory given at the start comes back untouched, without an added slash. Values
    // read or set later do get one, as the checks below show.
    EXPECT_EQ(str(atStart.layout.pluginDir()), "/p");

    TestLayout computed({{"TOVAK_DIR", "/b"}});
    EXPECT_EQ(str(computed.layout.pluginDir()), "/b/lib/plugins/");
    // The computed path is kept, so the new variable has no effect until resetPluginDir makes the
    // next call look again.
    computed.env.vars["TOVAK_PLUGINS"] = "/later";
    EXPECT_EQ(str(computed.layout.pluginDir()), "/b/lib/plugins/");
    computed.layout.resetPluginDir();
    EXPECT_EQ(str(computed.layout.pluginDir()), "/later/");
    computed.layout.setPluginDir("/s");
    EXPECT_EQ(str(computed.layout.pluginDir()), "/s/");
}

TEST(KtDirectories, SubFoldersOfTheLayout) {
    TestLayout t({{"T_CONFIG_DIR", "/c"}}, "/d");
    EXPECT_EQ(str(t.layout.captureDir()), "/d/capture/");
    EXPECT_EQ(str(t.layout.subjectDir()), "/d/subject/");
    EXPECT_EQ(str(t.layout.scalingDir()), "/d/scaling/");
    EXPECT_EQ(str(t.layout.configDir()), "/c/");
    // configDir looks at T_CONFIG_DIR on each call and caches nothing, so removing the variable
    // takes effect at once and the answer falls back to a folder under the data directory.
    t.env.vars.erase("T_CONFIG_DIR");
    EXPECT_EQ(str(t.layout.configDir()), "/d/default/");
}

TEST(KtDirectories, VirtualEnvAnswersFromTheLayout) {
    // The data variable in the environment disagrees with the start value on purpose, to show
    // which of the two VirtualEnv reports.
    TestLayout t({{"TOVAK_DIR", "/b/"}, {"HOME", "/h"}, {"TOVAK_DATA_DIR", "/ignored"}}, "/d/");
    VirtualEnv env(&t.layout);
    // The directory variables are answered from the layout, without the closing slash: "/d/" is
    // reported as "/d" and "/b/" as "/b". Other names come from the environment beneath. Names are
    // case-sensitive, so the lower-case spelling is unknown and gives null.
    const struct {
        const char* name;
        const char* value;
    } cases[] = {{"TOVAK_DATA_DIR", "/d"},
                 {"TOVAK_DIR", "/b"},
                 {"HOME", "/h"},
                 {"tovak_data_dir", nullptr},
                 {"UNSET", nullptr}};
    for (const auto& c : cases) {
        char* value = env.get(c.name);
        if (c.value) {
            ASSERT_NE(value, nullptr) << c.name;
            EXPECT_STREQ(value, c.value);
        } else {
            EXPECT_EQ(value, nullptr) << c.name;
        }
        // The caller owns the returned string and releases it with free, which accepts the null of
        // an unknown name.
        free(value);
    }
    // Writing through VirtualEnv leaves the underlying environment as it was: HOME and TOVAK_DIR
    // keep their values and nothing is exported.
    env.set("HOME", "/x");
    env.unset("TOVAK_DIR");
    EXPECT_EQ(t.env.value("HOME"), "/h");
    EXPECT_EQ(t.env.value("TOVAK_DIR"), "/b/");
    EXPECT_TRUE(t.env.exported.empty());
}

TEST(KtDirectories, EnvironmentHelpersAndSiblingDirectory) {
    MapEnv env{{"A", "a"}, {"EMPTY", ""}};
    EXPECT_EQ(str(KtGetEnvVar(env, "A")), "a");
    EXPECT_EQ(str(KtGetEnvVar(env, "EMPTY")), "");
    // An unset variable stays distinguishable from an empty one, which gives an empty string.
    EXPECT_EQ(str(KtGetEnvVar(env, "NONE")), "<null>");
    EXPECT_EQ(str(KtGetEnvVarRequiredStr(env, "A")), "a");

    // Exactly one closing slash is removed before storing: "/a//" keeps one, and the root
    // directory becomes an empty string.
    const struct {
        const char* dir;
        const char* stored;
    } dirs[] = {{"/a/", "/a"}, {"/a//", "/a/"}, {"/a", "/a"}, {"", ""}, {"/", ""}};
    for (const auto& c : dirs) {
        KtSetEnvDir(env, "D", KtStr(c.dir));
        EXPECT_EQ(env.value("D"), c.stored) << c.dir;
    }

    // TOVAK_ZEPHRAK_DIR wins over KYN_ZEPHRAK_DIR, and a fixed path serves when neither is set.
    // The chosen path loses its closing slash and is written to both variables, so both agree
    // afterwards even if they differed before.
    const struct {
        MapEnv env;
        const char* dir;
    } zephrak[] = {
        {{}, "/var/tmp/zephrak"},
        {{{"KYN_ZEPHRAK_DIR", "/k/"}}, "/k"},
        {{{"KYN_ZEPHRAK_DIR", "/k"}, {"TOVAK_ZEPHRAK_DIR", "/t"}}, "/t"},
    };
    // Each case is copied because the call writes to the environment and the table is const.
    for (auto c : zephrak) {
        KtExportZephrakDir(c.env);
        EXPECT_EQ(c.env.value("TOVAK_ZEPHRAK_DIR"), c.dir);
        EXPECT_EQ(c.env.value("KYN_ZEPHRAK_DIR"), c.dir);
        EXPECT_EQ(c.env.exported,
                  (std::vector<std::string>{"TOVAK_ZEPHRAK_DIR", "KYN_ZEPHRAK_DIR"}));
    }
}

TEST(KtDirectoriesDeathTest, RequiredVariableThatIsNotSetEndsTheProcess) {
    MapEnv env;
    // The call ends the process, so it runs in a child; the exit code and the message on the error
    // stream are both checked.
    EXPECT_EXIT(KtGetEnvVarRequired(env, "NOT_THERE"), testing::ExitedWithCode(1),
                "Environment variable 'NOT_THERE' not defined.");
}

TEST(KtDirectories, UserAndHostName) {
    KtStr login, fullName;
    struct passwd* entry = getpwuid(geteuid());
    // A user id may have no password entry, as can happen in a container. KtUserName must then
    // return false, and the comparisons of names are skipped.
    ASSERT_EQ(KtUserName(&login, &fullName), entry != nullptr);
    if (entry) {
        EXPECT_EQ(str(login), entry->pw_name);
        EXPECT_EQ(str(fullName), entry->pw_gecos);
        // Both outputs are optional: a caller may pass null and use only the result.
        EXPECT_TRUE(KtUserName(nullptr, nullptr));
    }
    // gethostname need not terminate a name that it cuts short. Zeroing the buffer and offering
    // one byte less than its size keeps the last byte zero.
    char host[256] = {0};
    gethostname(host, sizeof host - 1);
    // At most 79 characters of the host name are expected, so a longer name is cut here before
    // comparing.
    EXPECT_EQ(str(KtHostName()), std::string(host).substr(0, 79));
}

// ---------------------------------------------------------------------------------------------
// The process-wide layout reads its start values before main, so each test sets a private
// environment and runs its checks in a freshly started copy of this program.

const char* const layoutVariables[] = {
    "HOME",         "TOVAK_DIR",   "KYN_DIR",           "QU_DIR",          "TOVAK_DATA_DIR",
    "KYN_DATA_DIR", "QU_DATA_DIR", "TOVAK_PLUGINS",     "T_CONFIG_DIR",    "T_VOLUME_DIR",
    "QU_MTL_LIB",   "YV_MTL_LIB",  "TOVAK_ZEPHRAK_DIR", "KYN_ZEPHRAK_DIR",
};

// A test sets its variables before EXPECT_EXIT, because the child inherits them as it starts. The
// child then runs SetUp and the test body again up to that statement, by which time its start
// values have already been read.
class ProcessLayout : public testing::Test {
protected:
    void SetUp() override {
        // The "fast" style only forks, so the child would keep the start values that the parent
        // read before the test set its own.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // Clears every listed variable, so settings from the developer's shell cannot reach the
        // child. HOME is on the list too, so the private home has to be set after this loop.
        for (const char* name : layoutVariables)
            _saved.emplace_back(name, nullptr);
        // A home that no test writes to: the layout never touches the disk.
        setenv("HOME", "/home/layout-test", 1);
    }
    void TearDown() override { _saved.clear(); }

private:
    std::deque<testsupport::EnvGuard> _saved; // a deque: the guards never move
};

// Child-side checks: report every mismatch on the error stream and remember the failure.
struct ChildChecks {
    bool ok = true;
    // Does not stop at a mismatch, so one run shows all the wrong values together.
    void equal(const char* what, const std::string& got, const std::string& want) {
        if (got != want) {
            fprintf(stderr, "%s: got '%s', want '%s'\n", what, got.c_str(), want.c_str());
            ok = false;
        }
    }
    void equal(const char* what, const KtStr& got, const std::string& want) {
        equal(what, str(got), want);
    }
    void truth(const char* what, bool got, bool want) {
        equal(what, std::string(got ? "true" : "false"), std::string(want ? "true" : "false"));
    }
    // A variable that is not set is reported as "<unset>", which keeps it apart from an empty one.
    void env(const char* name, const std::string& want) {
        const char* value = getenv(name);
        equal(name, std::string(value ? value : "<unset>"), want);
    }
    // The parent sees the child's checks only through this exit code, so each child block must end
    // here. exit does not destroy the local objects of the block.
    [[noreturn]] void finish() { exit(ok ? 0 : 1); }
};

TEST_F(ProcessLayout, DefaultsUnderHome) {
    // The first check has to precede KtDataDir, which exports its default and so turns
    // KtDataDirVarIsSet true. The base directory is available although no base variable is set,
    // since HOME is enough to derive it. The folder paths end in a slash, but the history path and
    // the exported values do not.
    EXPECT_EXIT(
        {
            ChildChecks check;
            const std::string base = "/home/layout-test/Documents/tovak";
            const std::string data = base + "/workspace/default";
            check.truth("var set before", KtDataDirVarIsSet(), false);
            check.truth("base var set", KtBaseDirVarIsSet(), false);
            check.truth("base available", KtBaseDirAvailable(), true);
            check.equal("home", KtHomeDir(), "/home/layout-test/");
            check.equal("base", KtBaseDir(), base + "/");
            check.equal("base chars", std::string(KtBaseDirChars()), base + "/");
            check.equal("data", KtDataDir(), data + "/");
            check.env("KYN_DATA_DIR", data);
            check.env("TOVAK_DATA_DIR", data);
            check.env("QU_DATA_DIR", data);
            check.truth("var set after", KtDataDirVarIsSet(), true);
            check.equal("data var name", KtDataDirVarName(), "TOVAK_DATA_DIR");
            check.equal("base var name", KtBaseDirVarName(), "TOVAK_DIR");
            check.equal("plugins", KtPluginDir(), base + "/lib/plugins/");
            check.equal("bin", KtBinDir(), base + "/bin/");
            check.equal("tcllib", KtTclLibDir(), base + "/tcllib/");
            check.equal("probspec", KtProbSpecDir(), data + "/probspec/");
            check.equal("history", KtDirHistoryDir(), data + "/.workspace/dir_history");
            check.equal("capture", KtCaptureDir(), data + "/capture/");
            check.equal("volume", KtVolumeDir(), data + "/volume/");
            check.equal("config", KtConfigDir(), data + "/default/");
            check.finish();
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ProcessLayout, DataDirectoryFromTheStartValues) {
    setenv("TOVAK_DATA_DIR", "/d", 1);
    setenv("KYN_DATA_DIR", "/e", 1);
    // /d is in force from the start, so the later value of TOVAK_DATA_DIR is ignored. No default
    // is computed either, which is why QU_DATA_DIR stays unset and TOVAK_DATA_DIR keeps "/later".
    // Resetting the shared instance drops /d, and the free functions then answer with the second
    // start value, /e.
    EXPECT_EXIT(
        {
            ChildChecks check;
            // Changes after the start are not seen.
            setenv("TOVAK_DATA_DIR", "/later", 1);
            check.equal("data", KtDataDir(), "/d/");
            check.env("QU_DATA_DIR", "<unset>");
            check.env("TOVAK_DATA_DIR", "/later");
            check.equal("history", KtDirHistoryDir(), "/d/.workspace/dir_history");
            check.equal("model", KtModelDir(), "/d/model/");
            KtDirectories::instance().resetDataDir();
            check.equal("after reset", KtDataDir(), "/e/");
            check.finish();
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ProcessLayout, VariableNamesInForce) {
    setenv("KYN_DATA_DIR", "/e", 1);
    setenv("KYN_DIR", "/k", 1);
    setenv("QU_DIR", "/q", 1);
    // Outside suite mode QU_DIR does not count, so removing KYN_DIR leaves no base variable set
    // until the mode is switched on. The variable names follow the mode and the current
    // environment, not the start values: setting TOVAK_DIR late changes the base name at once. In
    // suite mode the data name is QU_DATA_DIR even though only KYN_DATA_DIR holds a value. The
    // suite name can be replaced after the mode has given it one.
    EXPECT_EXIT(
        {
            ChildChecks check;
            check.equal("data", KtDataDir(), "/e/");
            check.equal("base", KtBaseDir(), "/k/");
            check.equal("data var name", KtDataDirVarName(), "KYN_DATA_DIR");
            check.equal("base var name", KtBaseDirVarName(), "KYN_DIR");
            check.equal("material", KtMaterialLibVarName(), "YV_MTL_LIB");
            check.equal("suite", KtSuiteName(), "Undefined");
            check.truth("suite mode", KtSuiteMode(), false);
            unsetenv("KYN_DIR");
            check.truth("base var set without suite", KtBaseDirVarIsSet(), false);
            KtEnableSuiteMode();
            check.truth("suite mode on", KtSuiteMode(), true);
            check.equal("suite on", KtSuiteName(), "Quillo");
            check.truth("base var set in suite", KtBaseDirVarIsSet(), true);
            check.equal("data var name in suite", KtDataDirVarName(), "QU_DATA_DIR");
            check.equal("base var name in suite", KtBaseDirVarName(), "QU_DIR");
            check.equal("material in suite", KtMaterialLibVarName(), "QU_MTL_LIB");
            setenv("TOVAK_DIR", "/t", 1);
            check.equal("base var name with TOVAK_DIR", KtBaseDirVarName(), "TOVAK_DIR");
            KtSetSuiteName("Other");
            check.equal("suite renamed", KtSuiteName(), "Other");
            check.finish();
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ProcessLayout, PluginAndVariableFolders) {
    setenv("TOVAK_PLUGINS", "/p", 1);
    setenv("T_VOLUME_DIR", "/v", 1);
    setenv("T_CONFIG_DIR", "/c/", 1);
    // The plugin directory from the start values is returned as given, without a slash. The volume
    // and config folders end in exactly one: "/v" gains it and "/c/" is unchanged.
    EXPECT_EXIT(
        {
            ChildChecks check;
            check.equal("plugins", KtPluginDir(), "/p");
            check.equal("volume", KtVolumeDir(), "/v/");
            check.equal("config", KtConfigDir(), "/c/");
            check.finish();
        },
        testing::ExitedWithCode(0), "");
}

// Records the notifications it receives, in order, into a shared log.
class RecordingClient : public KtWorkspaceHandler::Client {
public:
    // The log is borrowed, not owned, and must outlive the client. Sharing one log between clients
    // records the order of calls across them.
    RecordingClient(const char* name, std::vector<std::string>* log) : _name(name), _log(log) {}
    // Reads KtDataDir during the call, so the entry shows whether the new directory is already in
    // force when clients are told. The old one is available only through the argument.
    void workspaceChanged(const KtStr& oldDataDir) override {
        _log->push_back(_name + ":" + str(oldDataDir) + "->" + str(KtDataDir()));
    }

private:
    std::string _name;
    std::vector<std::string>* _log;
};

TEST_F(ProcessLayout, WorkspaceChangeNotifiesClientsInOrder) {
    setenv("TOVAK_DATA_DIR", "/d", 1);
    // b is added before a, so the log shows the order of adding, not of names. Adding b again does
    // not notify it twice, and removing c a second time has no effect. Each client sees the change
    // from /d/ to /w/ once. Unlike setDataDir on a layout, changeWorkspace also writes the new
    // path to all three data variables, without a closing slash.
    EXPECT_EXIT(
        {
            ChildChecks check;
            check.truth("no handler", KtWorkspaceHandler::instance() == nullptr, true);
            KtWorkspaceHandler handler;
            KtWorkspaceHandler::setInstance(&handler);
            std::vector<std::string> log;
            RecordingClient a("a", &log);
            RecordingClient b("b", &log);
            RecordingClient c("c", &log);
            handler.addClient(&b);
            handler.addClient(&a);
            handler.addClient(&b);
            handler.addClient(&c);
            handler.removeClient(&c);
            handler.removeClient(&c);
            handler.changeWorkspace(KtStr("/w"));
            check.equal("data", KtDataDir(), "/w/");
            check.env("KYN_DATA_DIR", "/w");
            check.env("QU_DATA_DIR", "/w");
            check.env("TOVAK_DATA_DIR", "/w");
            std::string joined;
            for (const std::string& entry : log)
                joined += entry + ";";
            check.equal("notifications", joined, "b:/d/->/w/;a:/d/->/w/;");
            check.finish();
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
