// Where things live: the base, data and plug-in directories and their fixed sub-folders,
// derived from environment variables on first use; the names of the variables in force, the
// workspace-change notification and the sibling application's directory export.
#pragma once

#include "toolkit/KtEnv.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

// The directory layout. The process-wide one is instance(); its data-directory slots and
// plug-in directory start from TOVAK_DATA_DIR, KYN_DATA_DIR and TOVAK_PLUGINS as they were
// when the program started. Every directory returned ends in '/' (a plug-in directory taken
// unchanged from TOVAK_PLUGINS at start excepted).
class KtDirectories {
public:
    static KtDirectories& instance();

    // A layout over an environment object with the given start values (null when the variable
    // was not set); suiteMode is read whenever the layout needs it.
    KtDirectories(KtAbstractEnv& env, const bool& suiteMode, const KtStr& tovakDataDirAtStart,
                  const KtStr& kynDataDirAtStart, const KtStr& pluginDirAtStart);
    KtDirectories(const KtDirectories&) = delete;
    KtDirectories& operator=(const KtDirectories&) = delete;

    // TOVAK_DIR, then QU_DIR in suite mode, then KYN_DIR, else HOME/Documents/tovak; read
    // once and cached.
    KtStr baseDir();
    // The same choice made afresh, without the trailing '/'.
    KtStr baseDirFor();
    // HOME with a trailing '/', or "/" when HOME is not set.
    static KtStr homeDir(KtAbstractEnv& env);
    void setBaseDir(const KtStr& dir);
    void setBaseDir(const char* dir);

    // The data-directory slot in force (TOVAK_DATA_DIR at start, else KYN_DATA_DIR at start);
    // when neither was set, the base directory's workspace/default, which is then exported
    // as KYN_DATA_DIR, TOVAK_DATA_DIR and QU_DATA_DIR.
    KtStr dataDir();
    // Stores into the slot in force, without exporting.
    void setDataDir(const KtStr& dir);
    void setDataDir(const char* dir);
    // Empties the slot in force: the next request takes the other slot or the default.
    void resetDataDir();
    bool dataDirVarIsSet() const;

    // TOVAK_PLUGINS at start as it was; else TOVAK_PLUGINS now or the base directory's
    // lib/plugins, computed once.
    KtStr pluginDir();
    void setPluginDir(const KtStr& dir);
    void setPluginDir(const char* dir);
    void resetPluginDir();

    KtStr captureDir();
    KtStr subjectDir();
    KtStr scalingDir();
    // T_CONFIG_DIR when set, else the data directory's "default" folder.
    KtStr configDir();

    KtAbstractEnv& env() const { return _env; }
    bool suiteMode() const { return _suiteMode; }

private:
    KtStr _tovakDataDirAtStart;
    KtStr _kynDataDirAtStart;
    KtStr _defaultDataDir;
    KtStr _baseDir;
    KtStr _pluginDir;
    KtAbstractEnv& _env;
    const bool& _suiteMode;
    KtStr _homeDefault;

    KtStr& _dataDirSlot();
};

// An environment over a layout: TOVAK_DATA_DIR and TOVAK_DIR answer the layout's data and
// base directories (without their trailing '/'), so $TOVAK_DATA_DIR and $TOVAK_DIR expand
// even when the variables are not set; other names go to the layout's environment. Setting
// and unsetting do nothing.
class VirtualEnv : public KtAbstractEnv {
public:
    explicit VirtualEnv(KtDirectories* layout) : _layout(layout) {}
    char* get(const char* name) override;
    void set(const char* name, const char* value) override;
    void unset(const char* name) override;

private:
    KtDirectories* _layout; // not owned
};

// Accessors of the process-wide layout.
KtStr KtBaseDir();
KtStr KtHomeDir();
KtStr KtDataDir();
KtStr KtPluginDir();
bool KtDataDirVarIsSet();
// Whether QU_DIR (in suite mode), TOVAK_DIR or KYN_DIR is set in the process environment.
bool KtBaseDirVarIsSet();
bool KtBaseDirAvailable();
// The base directory's text, owned by the layout.
const char* KtBaseDirChars();

bool KtSuiteMode();
// Switches suite mode on for good and names the suite "Quillo".
void KtEnableSuiteMode();
KtStr KtSuiteName();
void KtSetSuiteName(const KtStr& name);

// Names of the directory variables.
KtStr KtTovakDirVarName();
KtStr KtKynDirVarName();
KtStr KtQuDirVarName();
// The variable the base directory is taken from (TOVAK_DIR when none is set).
KtStr KtBaseDirVarName();
KtStr KtTovakDataDirVarName();
KtStr KtKynDataDirVarName();
KtStr KtQuDataDirVarName();
// The data-directory variable in force in the process environment, the name under which
// written paths inside the data directory are abbreviated.
KtStr KtDataDirVarName();
KtStr KtPluginDirVarName();
KtStr KtMaterialLibVarName();

// Sub-folders of the base directory.
KtStr KtBinDir();
KtStr KtTclLibDir();
// Sub-folders of the data directory.
KtStr KtAnimDir();
KtStr KtWorkspaceMetaDir();
// The directory history file in the workspace's meta folder (a file, no trailing '/').
KtStr KtDirHistoryDir();
KtStr KtCaptureDir();
KtStr KtProbSpecDir();
KtStr KtSubjectDir();
KtStr KtCalibDir();
KtStr KtModelDir();
KtStr KtDofDir();
KtStr KtScalingDir();
KtStr KtHtrDir();
KtStr KtBvhDir();
KtStr KtMotionDir();
KtStr KtViewpointDir();
KtStr KtFlipbookDir();
KtStr KtAudioDir();
KtStr KtCameraDir();
KtStr KtThresholdsDir();
KtStr KtMasksDir();
KtStr KtCharmapDir();
KtStr KtSliderProjectDir();
KtStr KtCspDir();
KtStr KtFfdDir();
KtStr KtCdfDir();
KtStr KtMarkerDir();
KtStr KtVolumeDir();
KtStr KtConfigDir();

// Announces a change of the data directory to the clients registered with it (not owned).
class KtWorkspaceHandler {
public:
    class Client {
    public:
        virtual void workspaceChanged(const KtStr& oldDataDir) = 0;
        virtual ~Client();
    };

    // The process-wide handler, null unless one was installed; clients register with it in
    // their constructors only when it exists.
    static KtWorkspaceHandler* instance();
    static void setInstance(KtWorkspaceHandler* handler);

    // Appends the client unless it is registered already.
    void addClient(Client* client);
    // Removes the client's first registration, if any.
    void removeClient(Client* client);
    // Makes newDataDir the data directory of the process-wide layout, exports it as
    // KYN_DATA_DIR, QU_DATA_DIR and TOVAK_DATA_DIR and tells every client, in registration
    // order, the data directory that was in force before.
    void changeWorkspace(const KtStr& newDataDir);

private:
    KtList<Client*> _clients;
};

// Sets the variable through the environment object to dir without one trailing '/'.
void KtSetEnvDir(KtAbstractEnv& env, const char* name, const KtStr& dir);
// Sets TOVAK_ZEPHRAK_DIR and KYN_ZEPHRAK_DIR to dir.
void KtSetZephrakDir(const KtStr& dir);
void KtSetZephrakDir(const KtStr& dir, KtAbstractEnv& env);
// Takes TOVAK_ZEPHRAK_DIR, else KYN_ZEPHRAK_DIR, else /var/tmp/zephrak, and writes it back to
// both variables.
void KtExportZephrakDir();
void KtExportZephrakDir(KtAbstractEnv& env);

// The effective user's login and full name (either output may be null); false when the user
// has no password entry.
bool KtUserName(KtStr* login, KtStr* fullName);
// The host name, at most 79 characters.
KtStr KtHostName();
