#include "app/AppStartup.h"

#include <X11/StringDefs.h>

#include <cstring>

#include "editor/AppOptions.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"

#ifndef VANDRA_RELEASE
#define VANDRA_RELEASE "0.22.0"
#endif

InfoOption ScanInfoOptions(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "-h") || !strcmp(argv[i], "-?"))
            return InfoOption::Usage;
        if (!strcmp(argv[i], "-v"))
            return InfoOption::Version;
    }
    return InfoOption::Run;
}

const char* VandraUsageText() {
    return "Usage:\n"
           "\n"
           "  vandra [-h|-?]\n"
           "         [-v]\n"
           "         [-applymotion|-am] <boolean value>\n"
           "         [-artificialweightspaired|-awp] <boolean value>\n"
           "         [-autoselectscenebody|-assb] <boolean value>\n"
           "         [-autoselectlistbody|-aslb] <boolean value>\n"
           "         [<problem specification file name>]\n"
           "\n"
           "  Options:\n"
           "\n"
           "    -h,-?\n"
           "\n"
           "      Prints this information.\n"
           "\n"
           "    -v\n"
           "\n"
           "      Prints the current version.\n"
           "\n"
           "    -applymotion <boolean value>\n"
           "\n"
           "      Toggles whether to apply the mapping file to the model at all times.\n"
           "      If True, then linear combinations with offsets will be shown\n"
           "      correctly at all times.\n"
           "      If False, the graphic model will be shown in reference position only.\n"
           "\n"
           "    -artificialwieghtspaired,-awp <boolean value>\n"
           "\n"
           "      When editing a marker, toggles whether to apply the current\n"
           "      edited artificial marker's weight to the \"other\" associated\n"
           "      artificial marker.\n"
           "\n"
           "    -autoselectscenebody,-assb <boolean value>\n"
           "\n"
           "      When selecting a body in the hierarchical list, toggles\n"
           "\n"
           "\n"
           "      whether to automatically select the body in the graphic scene.\n"
           "\n"
           "    -autoselectlistbody,-aslb <boolean value>\n"
           "\n"
           "      When selecting a body in the graphic scene, toggles\n"
           "      whether to automatically select the body in the hierarchical lists.\n"
           "\n";
}

KtStr VandraVersionText() { return KtStr("vandra ") + VANDRA_RELEASE; }

XrmOptionDescRec kVandraOptions[8] = {
    {const_cast<char*>("-applymotion"), const_cast<char*>(".applyMotionAlways"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-am"), const_cast<char*>(".applyMotionAlways"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-artificialweightspaired"), const_cast<char*>(".artificialWeightsPaired"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-awp"), const_cast<char*>(".artificialWeightsPaired"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-autoselectscenebody"), const_cast<char*>(".autoSelectSceneBody"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-assb"), const_cast<char*>(".autoSelectSceneBody"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-autoselectlistbody"), const_cast<char*>(".autoSelectListBody"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-aslb"), const_cast<char*>(".autoSelectListBody"), XrmoptionSepArg, nullptr},
};

String kVandraFallbackResources[15] = {
    const_cast<char*>("*XmTextField.baseTranslations: #override\\n"
                      "Ctrl<Key>a: select-all()\\n"
                      "Ctrl<Key>c: copy-clipboard()\\n"
                      "Ctrl<Key>x: cut-clipboard()\\n"
                      "Ctrl<Key>v: paste-clipboard()\\n"
                      "Ctrl<Key>o:"),
    const_cast<char*>("*XmText.baseTranslations: #override\\n"
                      "Ctrl<Key>a: select-all()\\n"
                      "Ctrl<Key>c: copy-clipboard()\\n"
                      "Ctrl<Key>x: cut-clipboard()\\n"
                      "Ctrl<Key>v: paste-clipboard()\\n"
                      "Ctrl<Key>o:"),
    const_cast<char*>("*XmTextField.translations: #override\\n"
                      "<Key>KP_End: end-of-line()\\n"
                      "<Key>KP_Home: beginning-of-line()\\n"
                      "<Key>KP_Left: backward-character()\\n"
                      "<Key>KP_Right: forward-character()\\n"
                      "Mod2<Key>KP_0: self-insert()\\n"
                      "Mod2<Key>KP_1: self-insert()\\n"
                      "Mod2<Key>KP_2: self-insert()\\n"
                      "Mod2<Key>KP_3: self-insert()\\n"
                      "Mod2<Key>KP_4: self-insert()\\n"
                      "Mod2<Key>KP_5: self-insert()\\n"
                      "Mod2<Key>KP_6: self-insert()\\n"
                      "Mod2<Key>KP_7: self-insert()\\n"
                      "Mod2<Key>KP_8: self-insert()\\n"
                      "Mod2<Key>KP_9: self-insert()\\n"
                      "Mod2<Key>KP_Decimal: self-insert()\\n"
                      "<Key>osfActivate: activate()"),
    const_cast<char*>("*XmText.translations: #override\\n"
                      "<Key>KP_End: end-of-line()\\n"
                      "<Key>KP_Home: beginning-of-line()\\n"
                      "<Key>KP_Left: backward-character()\\n"
                      "<Key>KP_Right: forward-character()\\n"
                      "<Key>KP_Up: process-up()\\n"
                      "<Key>KP_Down: process-down()\\n"
                      "<Key>KP_Prior: previous-page()\\n"
                      "<Key>KP_Next: next-page()\\n"
                      "Mod2<Key>KP_0: self-insert()\\n"
                      "Mod2<Key>KP_1: self-insert()\\n"
                      "Mod2<Key>KP_2: self-insert()\\n"
                      "Mod2<Key>KP_3: self-insert()\\n"
                      "Mod2<Key>KP_4: self-insert()\\n"
                      "Mod2<Key>KP_5: self-insert()\\n"
                      "Mod2<Key>KP_6: self-insert()\\n"
                      "Mod2<Key>KP_7: self-insert()\\n"
                      "Mod2<Key>KP_8: self-insert()\\n"
                      "Mod2<Key>KP_9: self-insert()\\n"
                      "<Key>osfActivate: process-return()"),
    const_cast<char*>("*dragInitiatorProtocolStyle: XmDRAG_NONE"),
    const_cast<char*>("*dragReceiverProtocolStyle: XmDRAG_NONE"),
    const_cast<char*>("*viewSize: 500"),
    const_cast<char*>("*markerDialog.width: 500"),
    const_cast<char*>("*markerDialog.visibleItemCount: 10"),
    const_cast<char*>("*otherMarkerDialog.width: 500"),
    const_cast<char*>("*renderMode: SmoothShaded"),
    const_cast<char*>("*backfaceCulling: on"),
    const_cast<char*>("*perspectiveMode: on"),
    const_cast<char*>("*bodySelectionColor: #ffff00"),
    nullptr,
};

namespace {

struct OptionResources {
    int applyMotionAlways;
    int artificialWeightsPaired;
    int autoSelectSceneBody;
    int autoSelectListBody;
};

XtResource kResources[4] = {
    {const_cast<char*>("applyMotionAlways"), const_cast<char*>("ApplyMotionAlways"), const_cast<char*>(XtRBoolean),
     sizeof(int), XtOffsetOf(OptionResources, applyMotionAlways), const_cast<char*>(XtRImmediate), XtPointer(True)},
    {const_cast<char*>("artificialWeightsPaired"), const_cast<char*>("ArtificialWeightsPaired"), const_cast<char*>(XtRBoolean),
     sizeof(int), XtOffsetOf(OptionResources, artificialWeightsPaired), const_cast<char*>(XtRImmediate), XtPointer(True)},
    {const_cast<char*>("autoSelectSceneBody"), const_cast<char*>("AutoSelectSceneBody"), const_cast<char*>(XtRBoolean),
     sizeof(int), XtOffsetOf(OptionResources, autoSelectSceneBody), const_cast<char*>(XtRImmediate), XtPointer(True)},
    {const_cast<char*>("autoSelectListBody"), const_cast<char*>("AutoSelectListBody"), const_cast<char*>(XtRBoolean),
     sizeof(int), XtOffsetOf(OptionResources, autoSelectListBody), const_cast<char*>(XtRImmediate), XtPointer(True)},
};

} // namespace

void ReadAppOptions(Widget shell, AppOptions& options) {
    OptionResources values = {1, 1, 1, 1};
    XtGetApplicationResources(shell, &values, kResources, 4, nullptr, 0);
    options.applyMotionAlways = values.applyMotionAlways != 0;
    options.artificialWeightsPaired = values.artificialWeightsPaired != 0;
    options.autoSelectSceneBody = values.autoSelectSceneBody != 0;
    options.autoSelectListBody = values.autoSelectListBody != 0;
}

KtStr StartupArgument(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-')
            return KtStr(argv[i]);
    return KtStr();
}

KtStr ResolveStartupFileName(const KtStr& name) {
    if (name.isNull() || name.length() == 0 || KtFileExists(name.chars()))
        return name;
    const char first = name.chars()[0];
    if (first == '.' || first == '/')
        return name;
    return KtProbSpecDir() + name;
}

const char* UnknownOption(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-')
            return argv[i];
    return nullptr;
}
