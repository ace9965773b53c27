// The directory layout, its virtual environment, the variable names in force, the workspace
// handler and the sibling application's directory export.
#include "toolkit/KtDirectories.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

#include "toolkit/KtFile.h"
#include "toolkit/KtSystem.h"

namespace {

// The variables the layout takes from the program's start, not from later changes.
struct StartValues {
    // A field is null when its variable was not set, and by that null the layout tells whether to
    // fall back to the other slot or to a computed default.
    KtStr tovakDataDir;
    KtStr kynDataDir;
    KtStr plugins;
};

// The function-local static is built on the first call, so a static initialiser in another source
// file can reach the layout before gStartValues is initialised and still find the values filled
// in.
StartValues& startValues() {
    static StartValues values = {KtStr(getenv("TOVAK_DATA_DIR")), KtStr(getenv("KYN_DATA_DIR")),
                                 KtStr(getenv("TOVAK_PLUGINS"))};
    return values;
}

// Reading the start values during static initialisation captures them before main runs.
[[maybe_unused]] const StartValues& gStartValues = startValues();

// The layout built by instance() holds a reference to this flag, not a copy, so switching it on
// later still affects every choice the layout has not cached yet.
bool gSuiteMode = false;

KtStr& suiteName() {
    static KtStr name("Undefined");
    return name;
}

// An empty path becomes "/", since the length is tested before the last character is read. "/w"
// becomes "/w/" and "/w/" stays as it is, so applying this twice changes nothing.
KtStr withTrailingSlash(const KtStr& dir) {
    KtStr result(dir.charsOrEmpty());
    if (result.length() == 0 || result.chars()[result.length() - 1] != '/')
        result += "/";
    return result;
}

// Takes off one slash at most: "/w/" gives "/w" and "/w//" gives "/w/".
KtStr withoutOneTrailingSlash(const KtStr& dir) {
    int n = dir.length();
    if (n > 0 && dir.chars()[n - 1] == '/')
        return dir.left(n - 1);
    return dir;
}

// parent (ending in '/') + folder + '/'.
KtStr folderIn(const KtStr& parent, const char* folder) {
    return withTrailingSlash(KtJoinPath(parent, folder));
}

// The variable's value as it is when set, else the data directory's folder; with a '/'.
KtStr dirFromVariable(KtDirectories& layout, const char* name, const char* folder) {
    // The data directory is asked for only when the variable is unset, because dataDir() may store
    // and export a default as a side effect.
    KtStr value = KtGetEnvVar(layout.env(), name);
    if (!value.isNull())
        return withTrailingSlash(value);
    return folderIn(layout.dataDir(), folder);
}

bool processEnvIsSet(const char* name) {
    return KtEnvIsSet(name);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// KtDirectories

KtDirectories& KtDirectories::instance() {
    // Built once and never freed, so that it outlives every static user.
    static KtSystemEnv* env = new KtSystemEnv;
    // Static initialisation order does not matter here: startValues() builds itself on demand, and
    // env is initialised just before the layout that refers to it.
    static KtDirectories* layout =
        new KtDirectories(*env, gSuiteMode, startValues().tovakDataDir, startValues().kynDataDir,
                          startValues().plugins);
    return *layout;
}

// The start values go into members of the layout, but env and suiteMode are kept as references, so
// both must outlive it. The plug-in directory is stored as given, without a slash being added.
KtDirectories::KtDirectories(KtAbstractEnv& env, const bool& suiteMode,
                             const KtStr& tovakDataDirAtStart, const KtStr& kynDataDirAtStart,
                             const KtStr& pluginDirAtStart)
    : _tovakDataDirAtStart(tovakDataDirAtStart), _kynDataDirAtStart(kynDataDirAtStart),
      _pluginDir(pluginDirAtStart), _env(env), _suiteMode(suiteMode) {}

KtStr KtDirectories::homeDir(KtAbstractEnv& env) {
    KtStr home = KtGetEnvVar(env, "HOME");
    if (home.isNull())
        return KtStr("/");
    return withTrailingSlash(home);
}

// The variables are read again on each call and returned as they stand; only the fallback under
// HOME is cached, so a later change of HOME does not move it. In suite mode QU_DIR beats KYN_DIR
// but still yields to TOVAK_DIR.
KtStr KtDirectories::baseDirFor() {
    KtStr dir = KtGetEnvVar(_env, "TOVAK_DIR");
    if (!dir.isNull())
        return dir;
    if (_suiteMode) {
        dir = KtGetEnvVar(_env, "QU_DIR");
        if (!dir.isNull())
            return dir;
    }
    dir = KtGetEnvVar(_env, "KYN_DIR");
    if (!dir.isNull())
        return dir;
    if (_homeDefault.isNull())
        _homeDefault = KtJoinPath(KtJoinPath(homeDir(_env), "Documents"), "tovak");
    return _homeDefault;
}

// The first answer is final until setBaseDir is called: changing TOVAK_DIR or switching suite mode
// on afterwards has no effect here, although baseDirFor() would already answer differently.
KtStr KtDirectories::baseDir() {
    if (_baseDir.isNull())
        _baseDir = withTrailingSlash(baseDirFor());
    return _baseDir;
}

// Directories already derived from the old base, namely the cached default data directory and the
// cached plug-in directory, are not recomputed. Call this before they are first asked for if they
// should follow.
void KtDirectories::setBaseDir(const KtStr& dir) {
    _baseDir = withTrailingSlash(dir);
}

void KtDirectories::setBaseDir(const char* dir) {
    setBaseDir(KtStr(dir));
}

// When both slots are null this yields the KYN slot, so a default or a directory set by hand lands
// there. The TOVAK slot is written only while it holds a value.
KtStr& KtDirectories::_dataDirSlot() {
    return _tovakDataDirAtStart.isNull() ? _kynDataDirAtStart : _tovakDataDirAtStart;
}

// Returns the slot in force, normalised in place. The slot found is null only when both are, and
// then the default is written to the KYN slot. With base "/b/" the default is
// "/b/workspace/default", exported in that form and returned with a slash added.
KtStr KtDirectories::dataDir() {
    KtStr& slot = _dataDirSlot();
    if (slot.isNull()) {
        if (_defaultDataDir.isNull())
            _defaultDataDir = KtJoinPath(KtJoinPath(baseDir(), "workspace"), "default");
        _kynDataDirAtStart = _defaultDataDir;
        // From now on child processes inherit the data directory and $TOVAK_DATA_DIR in
        // stored paths expands.
        _env.set("KYN_DATA_DIR", _defaultDataDir.chars());
        _env.set("TOVAK_DATA_DIR", _defaultDataDir.chars());
        _env.set("QU_DATA_DIR", _defaultDataDir.chars());
    }
    // The slot is chosen again after the default may have been stored; the TOVAK slot is still
    // null in that case, so this is the KYN slot just filled.
    KtStr& inForce = _dataDirSlot();
    inForce = withTrailingSlash(inForce);
    return inForce;
}

// The environment variables keep their old values; changeWorkspace() is the way to change the
// layout and the variables together.
void KtDirectories::setDataDir(const KtStr& dir) {
    _dataDirSlot() = withTrailingSlash(dir);
}

void KtDirectories::setDataDir(const char* dir) {
    setDataDir(KtStr(dir));
}

// With "/a" in the TOVAK slot and "/b" in the KYN slot, the first reset brings "/b/" into force
// and a second one leaves both null, so that the next dataDir() stores and exports the default
// again. That default is the cached one, even if the base directory has changed since.
void KtDirectories::resetDataDir() {
    _dataDirSlot() = KtStr();
}

// Looks at the slots, not at the environment, so it also answers true once dataDir() has stored
// its default or setDataDir() has been called.
bool KtDirectories::dataDirVarIsSet() const {
    return !_tovakDataDirAtStart.isNull() || !_kynDataDirAtStart.isNull();
}

// A value present from the start is returned untouched. TOVAK_PLUGINS is read from the environment
// here only while the member is null, that is, when it was unset at the start or after
// resetPluginDir(); the result is then cached.
KtStr KtDirectories::pluginDir() {
    if (_pluginDir.isNull()) {
        KtStr dir = KtGetEnvVar(_env, "TOVAK_PLUGINS");
        if (dir.isNull())
            dir = KtJoinPath(KtJoinPath(baseDir(), "lib"), "plugins");
        _pluginDir = withTrailingSlash(dir);
    }
    return _pluginDir;
}

void KtDirectories::setPluginDir(const KtStr& dir) {
    _pluginDir = withTrailingSlash(dir);
}

void KtDirectories::setPluginDir(const char* dir) {
    setPluginDir(KtStr(dir));
}

// Null marks the directory as not computed, so the next pluginDir() looks at the present
// environment instead of the value captured at the start.
void KtDirectories::resetPluginDir() {
    _pluginDir = KtStr();
}

KtStr KtDirectories::captureDir() {
    return folderIn(dataDir(), "capture");
}

KtStr KtDirectories::subjectDir() {
    return folderIn(dataDir(), "subject");
}

KtStr KtDirectories::scalingDir() {
    return folderIn(dataDir(), "scaling");
}

// The fallback folder is named "default": with data directory "/w/" and no T_CONFIG_DIR the answer
// is "/w/default/".
KtStr KtDirectories::configDir() {
    return dirFromVariable(*this, "T_CONFIG_DIR", "default");
}

// ---------------------------------------------------------------------------------------------
// VirtualEnv

char* VirtualEnv::get(const char* name) {
    // The slash is taken off so that "$TOVAK_DATA_DIR/x" expands with a single one. The text is
    // duplicated because the KtStr it comes from is a temporary that ends with the statement.
    // Asking for this name can make the layout store and export its default.
    if (strcmp(name, "TOVAK_DATA_DIR") == 0)
        return KtStrDup(withoutOneTrailingSlash(_layout->dataDir()).chars());
    if (strcmp(name, "TOVAK_DIR") == 0)
        return KtStrDup(withoutOneTrailingSlash(_layout->baseDir()).chars());
    return _layout->env().get(name);
}

// The arguments are dropped, so code that is handed this environment cannot change the layout or
// the environment beneath it by setting variables.
void VirtualEnv::set(const char*, const char*) {}

void VirtualEnv::unset(const char*) {}

// ---------------------------------------------------------------------------------------------
// Accessors of the process-wide layout

KtStr KtBaseDir() {
    return KtDirectories::instance().baseDir();
}

KtStr KtHomeDir() {
    return KtDirectories::homeDir(KtDirectories::instance().env());
}

KtStr KtDataDir() {
    return KtDirectories::instance().dataDir();
}

KtStr KtPluginDir() {
    return KtDirectories::instance().pluginDir();
}

bool KtDataDirVarIsSet() {
    return KtDirectories::instance().dataDirVarIsSet();
}

// Tests the process environment at the moment of the call. A base directory given through
// setBaseDir() does not count, and neither does one already cached from a variable that has since
// been unset.
bool KtBaseDirVarIsSet() {
    return (gSuiteMode && processEnvIsSet("QU_DIR")) || processEnvIsSet("TOVAK_DIR") ||
           processEnvIsSet("KYN_DIR");
}

bool KtBaseDirAvailable() {
    return !KtBaseDir().isNull();
}

// The static keeps the characters alive after the return, which a temporary could not. The next
// call assigns to it again, so a caller that needs the text for longer must copy it.
const char* KtBaseDirChars() {
    static KtStr text;
    text = KtBaseDir();
    return text.chars();
}

bool KtSuiteMode() {
    return gSuiteMode;
}

// Call this before the base directory is first requested: baseDir() caches its choice, and QU_DIR
// is considered only if the flag is already set then. A suite name set earlier is overwritten.
void KtEnableSuiteMode() {
    gSuiteMode = true;
    suiteName() = "Quillo";
}

KtStr KtSuiteName() {
    return suiteName();
}

void KtSetSuiteName(const KtStr& name) {
    suiteName() = name;
}

KtStr KtTovakDirVarName() {
    return KtStr("TOVAK_DIR");
}

KtStr KtKynDirVarName() {
    return KtStr("KYN_DIR");
}

KtStr KtQuDirVarName() {
    return KtStr("QU_DIR");
}

KtStr KtBaseDirVarName() {
    // The variable the base directory is chosen from, in the same order.
    if (processEnvIsSet("TOVAK_DIR"))
        return KtTovakDirVarName();
    if (gSuiteMode && processEnvIsSet("QU_DIR"))
        return KtQuDirVarName();
    if (processEnvIsSet("KYN_DIR"))
        return KtKynDirVarName();
    // With none of the variables set, suite mode still names QU_DIR, and otherwise TOVAK_DIR is
    // named.
    return gSuiteMode ? KtQuDirVarName() : KtTovakDirVarName();
}

KtStr KtTovakDataDirVarName() {
    return KtStr("TOVAK_DATA_DIR");
}

KtStr KtKynDataDirVarName() {
    return KtStr("KYN_DATA_DIR");
}

KtStr KtQuDataDirVarName() {
    return KtStr("QU_DATA_DIR");
}

// Suite mode answers QU_DATA_DIR without testing whether it is set. Otherwise TOVAK_DATA_DIR goes
// before KYN_DATA_DIR, the same precedence the layout gives its two slots.
KtStr KtDataDirVarName() {
    if (gSuiteMode)
        return KtQuDataDirVarName();
    if (processEnvIsSet("TOVAK_DATA_DIR"))
        return KtTovakDataDirVarName();
    if (processEnvIsSet("KYN_DATA_DIR"))
        return KtKynDataDirVarName();
    return KtTovakDataDirVarName();
}

KtStr KtPluginDirVarName() {
    return KtStr("TOVAK_PLUGINS");
}

KtStr KtMaterialLibVarName() {
    return KtStr(gSuiteMode ? "QU_MTL_LIB" : "YV_MTL_LIB");
}

// ---------------------------------------------------------------------------------------------
// Sub-folders

KtStr KtBinDir() {
    return folderIn(KtBaseDir(), "bin");
}
KtStr KtTclLibDir() {
    return folderIn(KtBaseDir(), "tcllib");
}
KtStr KtAnimDir() {
    return folderIn(KtDataDir(), "anim");
}
KtStr KtWorkspaceMetaDir() {
    return folderIn(KtDataDir(), ".workspace");
}
// Plain concatenation is enough because the meta folder already ends in '/': data directory "/w/"
// gives "/w/.workspace/dir_history".
KtStr KtDirHistoryDir() {
    return KtWorkspaceMetaDir() + "dir_history";
}
KtStr KtCaptureDir() {
    return KtDirectories::instance().captureDir();
}
KtStr KtProbSpecDir() {
    return folderIn(KtDataDir(), "probspec");
}
KtStr KtSubjectDir() {
    return KtDirectories::instance().subjectDir();
}
KtStr KtCalibDir() {
    return folderIn(KtDataDir(), "calib");
}
KtStr KtModelDir() {
    return folderIn(KtDataDir(), "model");
}
KtStr KtDofDir() {
    return folderIn(KtDataDir(), "dof");
}
KtStr KtScalingDir() {
    return KtDirectories::instance().scalingDir();
}
KtStr KtHtrDir() {
    return folderIn(KtDataDir(), "htr");
}
KtStr KtBvhDir() {
    return folderIn(KtDataDir(), "bvh");
}
KtStr KtMotionDir() {
    return folderIn(KtDataDir(), "motion");
}
KtStr KtViewpointDir() {
    return folderIn(KtDataDir(), "viewpoint");
}
KtStr KtFlipbookDir() {
    return folderIn(KtDataDir(), "flipbook");
}
KtStr KtAudioDir() {
    return folderIn(KtDataDir(), "audio");
}
KtStr KtCameraDir() {
    return folderIn(KtDataDir(), "camera");
}
KtStr KtThresholdsDir() {
    return folderIn(KtDataDir(), "thresholds");
}
KtStr KtMasksDir() {
    return folderIn(KtDataDir(), "masks");
}
KtStr KtCharmapDir() {
    return folderIn(KtDataDir(), "charmap");
}
KtStr KtSliderProjectDir() {
    return folderIn(KtDataDir(), "sliderproject");
}
KtStr KtCspDir() {
    return folderIn(KtDataDir(), "csp");
}
KtStr KtFfdDir() {
    return folderIn(KtDataDir(), "ffd");
}
KtStr KtCdfDir() {
    return folderIn(KtDataDir(), "cdf");
}
KtStr KtMarkerDir() {
    return folderIn(KtDataDir(), "marker");
}
// Like the configuration directory, and unlike the other data folders here, this one can be moved
// out of the data directory by a variable of its own.
KtStr KtVolumeDir() {
    return dirFromVariable(KtDirectories::instance(), "T_VOLUME_DIR", "volume");
}
KtStr KtConfigDir() {
    return KtDirectories::instance().configDir();
}

// ---------------------------------------------------------------------------------------------
// KtWorkspaceHandler

namespace {
KtWorkspaceHandler* gWorkspaceHandler = nullptr;
}

KtWorkspaceHandler::Client::~Client() {}

KtWorkspaceHandler* KtWorkspaceHandler::instance() {
    return gWorkspaceHandler;
}

// The previous handler is neither deleted nor told, and its clients are not carried over to the
// new one.
void KtWorkspaceHandler::setInstance(KtWorkspaceHandler* handler) {
    gWorkspaceHandler = handler;
}

// The list hands out the address of a slot that holds the client pointer, hence the cast to
// Client** and the extra dereference before comparing.
void KtWorkspaceHandler::addClient(Client* client) {
    for (int i = 0; i < _clients.count(); ++i) {
        if (*static_cast<Client**>(_clients[i]) == client)
            return;
    }
    _clients.append(client);
}

void KtWorkspaceHandler::removeClient(Client* client) {
    for (int i = 0; i < _clients.count(); ++i) {
        if (*static_cast<Client**>(_clients[i]) == client) {
            // removeAt() gives back the slot, and deleting it frees only that pointer-sized cell;
            // the client itself belongs to its creator.
            delete static_cast<Client**>(_clients.removeAt(i));
            return;
        }
    }
}

// The old directory is read first, since it is gone once the slot is overwritten. Layout and
// variables are both updated before the first client is told, so a client that calls KtDataDir()
// from its callback already gets the new directory.
void KtWorkspaceHandler::changeWorkspace(const KtStr& newDataDir) {
    KtStr oldDataDir = KtDataDir();
    KtDirectories::instance().setDataDir(newDataDir);
    // setDataDir() exports nothing, so the three variables are set here, with the text as passed
    // in and without the slash the layout adds to its own copy.
    KtSetEnv("KYN_DATA_DIR", newDataDir.chars());
    KtSetEnv("QU_DATA_DIR", newDataDir.chars());
    KtSetEnv("TOVAK_DATA_DIR", newDataDir.chars());
    // A client may unregister while it is told; the count is read on every step.
    for (int i = 0; i < _clients.count(); ++i)
        (*static_cast<Client**>(_clients[i]))->workspaceChanged(oldDataDir);
}

// ---------------------------------------------------------------------------------------------
// Sibling application and identity

void KtSetEnvDir(KtAbstractEnv& env, const char* name, const KtStr& dir) {
    env.set(name, withoutOneTrailingSlash(dir).chars());
}

void KtSetZephrakDir(const KtStr& dir, KtAbstractEnv& env) {
    KtSetEnvDir(env, "TOVAK_ZEPHRAK_DIR", dir);
    KtSetEnvDir(env, "KYN_ZEPHRAK_DIR", dir);
}

void KtSetZephrakDir(const KtStr& dir) {
    KtSystemEnv env;
    KtSetZephrakDir(dir, env);
}

// TOVAK_ZEPHRAK_DIR wins over KYN_ZEPHRAK_DIR when they differ, and writing the result back brings
// both to the same value. With neither set, a "zephrak" folder under the temporary directory is
// used.
void KtExportZephrakDir(KtAbstractEnv& env) {
    KtStr dir = KtGetEnvVar(env, "TOVAK_ZEPHRAK_DIR");
    if (dir.isNull())
        dir = KtGetEnvVar(env, "KYN_ZEPHRAK_DIR");
    if (dir.isNull())
        dir = KtJoinPath(KtTempDir(), "zephrak");
    KtSetZephrakDir(dir, env);
}

void KtExportZephrakDir() {
    KtSystemEnv env;
    KtExportZephrakDir(env);
}

// The lookup goes by the effective user id, so a set-uid program gets the account it runs as, not
// the one that started it. The full name is the whole comment field of the entry, including any
// comma-separated parts after the name.
bool KtUserName(KtStr* login, KtStr* fullName) {
    struct passwd* entry = getpwuid(geteuid());
    if (!entry)
        return false;
    if (login)
        *login = entry->pw_name;
    if (fullName)
        *fullName = entry->pw_gecos;
    return true;
}

KtStr KtHostName() {
    char name[80];
    // gethostname() need not terminate a name it has to cut off. Clearing the buffer and offering
    // only 79 of its 80 bytes keeps a terminator at the end.
    memset(name, 0, sizeof name);
    gethostname(name, sizeof name - 1);
    name[sizeof name - 1] = '\0';
    return KtStr(name);
}
