/*
 * Handles the program's command line on both sides of the toolkit's own parsing. ScanInfoOptions()
 * and BooleanOptionProblem() take the command line with the options still in it; the latter runs
 * trial parses into a throwaway resource database, so nothing it finds reaches the real resources.
 * StartupArgument() and UnknownOption() expect the argument list after the toolkit has removed
 * what it recognised, and ReadAppOptions() takes the flags from the toolkit's resource database.
 * The parts are tied together by kVandraOptions: its order gives the index used throughout the
 * trial parses, and its resource names must match those in kResources.
 */
#include "app/AppStartup.h"

#include <X11/StringDefs.h>
#include <X11/Xresource.h>

#include <strings.h>

#include <cstring>
#include <vector>

#include "editor/AppOptions.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"

#ifndef VANDRA_RELEASE
// This value applies only when the build does not define VANDRA_RELEASE itself. A replacement has
// to be a string, because VandraVersionText() appends it to a KtStr.
#define VANDRA_RELEASE "0.22.0"
#endif

// Compares whole arguments from index 1 on and stops at the first match, so "-v -h" gives Version
// and "-h -v" gives Usage. Abbreviations are not considered here, and with no match or no
// arguments the result is Run.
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
    // The adjacent literals are joined into one constant string, so the caller gets a pointer to
    // static text that must be neither changed nor freed.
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

// The entries come in pairs, a long spelling and a short one that set the same resource, so with
// both given the later one wins in the toolkit's parse. XrmoptionSepArg makes the next argument
// the value, whatever it looks like. The position of an entry is its index in probeTable(),
// parsedValues() and BooleanOptionProblem(): "-applymotion" is 0 and "-am" is 1. The casts are
// there because the X structure has plain char pointers.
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

// The keys both kinds of text widget share, pasted into their translation tables below.
// Select all and the clipboard on Ctrl, and Ctrl+O bound to nothing in the text.
#define VANDRA_TEXT_CLIPBOARD_KEYS                                                                 \
    "Ctrl<Key>a: select-all()\\n"                                                                  \
    "Ctrl<Key>c: copy-clipboard()\\n"                                                              \
    "Ctrl<Key>x: cut-clipboard()\\n"                                                               \
    "Ctrl<Key>v: paste-clipboard()\\n"                                                             \
    "Ctrl<Key>o:"
// With Num Lock (Mod2) on, the keypad's digits type themselves.
#define VANDRA_TEXT_KEYPAD_DIGITS                                                                  \
    "Mod2<Key>KP_0: self-insert()\\n"                                                              \
    "Mod2<Key>KP_1: self-insert()\\n"                                                              \
    "Mod2<Key>KP_2: self-insert()\\n"                                                              \
    "Mod2<Key>KP_3: self-insert()\\n"                                                              \
    "Mod2<Key>KP_4: self-insert()\\n"                                                              \
    "Mod2<Key>KP_5: self-insert()\\n"                                                              \
    "Mod2<Key>KP_6: self-insert()\\n"                                                              \
    "Mod2<Key>KP_7: self-insert()\\n"                                                              \
    "Mod2<Key>KP_8: self-insert()\\n"                                                              \
    "Mod2<Key>KP_9: self-insert()\\n"

// The toolkit turns to fallback resources only when it finds no application defaults file. Each
// entry is parsed like a line of a resource file, which is why the line breaks inside a
// translation table are written as a backslash and an "n" for the resource parser to convert.
// "#override" merges the listed keys into the widget's existing bindings instead of replacing them
// all. The toolkit finds the end of the list by the null entry, so new entries go before it and
// the array size, here and in the header, grows with them.
String kVandraFallbackResources[15] = {
    const_cast<char*>("*XmTextField.baseTranslations: #override\\n" VANDRA_TEXT_CLIPBOARD_KEYS),
    const_cast<char*>("*XmText.baseTranslations: #override\\n" VANDRA_TEXT_CLIPBOARD_KEYS),
    const_cast<char*>("*XmTextField.translations: #override\\n"
                      "<Key>KP_End: end-of-line()\\n"
                      "<Key>KP_Home: beginning-of-line()\\n"
                      "<Key>KP_Left: backward-character()\\n"
                      "<Key>KP_Right: forward-character()\\n" VANDRA_TEXT_KEYPAD_DIGITS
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
                      "<Key>KP_Next: next-page()\\n" VANDRA_TEXT_KEYPAD_DIGITS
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

// The toolkit's own command-line options, which it reads together with the program's, so
// that their values are passed over as the toolkit passes over them.
const XrmOptionDescRec kToolkitOptions[] = {
    {const_cast<char*>("+rv"), const_cast<char*>("*reverseVideo"), XrmoptionNoArg, const_cast<char*>("off")},
    {const_cast<char*>("+synchronous"), const_cast<char*>("*synchronous"), XrmoptionNoArg, const_cast<char*>("off")},
    {const_cast<char*>("-background"), const_cast<char*>("*background"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-bd"), const_cast<char*>("*borderColor"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-bg"), const_cast<char*>("*background"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-bordercolor"), const_cast<char*>("*borderColor"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-borderwidth"), const_cast<char*>(".borderWidth"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-bw"), const_cast<char*>(".borderWidth"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-display"), const_cast<char*>(".display"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-fg"), const_cast<char*>("*foreground"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-fn"), const_cast<char*>("*font"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-font"), const_cast<char*>("*font"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-foreground"), const_cast<char*>("*foreground"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-geometry"), const_cast<char*>(".geometry"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-iconic"), const_cast<char*>(".iconic"), XrmoptionNoArg, const_cast<char*>("on")},
    {const_cast<char*>("-name"), const_cast<char*>(".name"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-reverse"), const_cast<char*>("*reverseVideo"), XrmoptionNoArg, const_cast<char*>("on")},
    {const_cast<char*>("-rv"), const_cast<char*>("*reverseVideo"), XrmoptionNoArg, const_cast<char*>("on")},
    {const_cast<char*>("-selectionTimeout"), const_cast<char*>(".selectionTimeout"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-synchronous"), const_cast<char*>("*synchronous"), XrmoptionNoArg, const_cast<char*>("on")},
    {const_cast<char*>("-title"), const_cast<char*>(".title"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-xnllanguage"), const_cast<char*>(".xnlLanguage"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-xrm"), nullptr, XrmoptionResArg, nullptr},
    {const_cast<char*>("-xtsessionID"), const_cast<char*>(".sessionID"), XrmoptionSepArg, nullptr},
};

// Sizes the arrays that run parallel to kVandraOptions, so that the count is not repeated by hand.
constexpr int kProgramOptionCount = int(sizeof(kVandraOptions) / sizeof(kVandraOptions[0]));

// The toolkit's options and the program's, each of the program's options under a resource
// of its own ("option0" ... "option7") so that the one given can be told apart from its
// other spelling. `kind` is the argument style the program's options take.
std::vector<XrmOptionDescRec> probeTable(XrmOptionKind kind) {
    // A fresh copy is built for each call because the argument style of the program's options
    // differs between the two trial parses.
    std::vector<XrmOptionDescRec> table(std::begin(kToolkitOptions), std::end(kToolkitOptions));
    // There must be one name for each entry of kVandraOptions. The array takes its size from the
    // option count, so a ninth option without a ninth name here would compile and leave a null
    // specifier in the table.
    static const char* const specifiers[kProgramOptionCount] = {
        ".option0", ".option1", ".option2", ".option3",
        ".option4", ".option5", ".option6", ".option7"};
    // The last field, "given", matters only for XrmoptionNoArg, where Xrm stores it as the value
    // of the option. With XrmoptionSepArg the value comes from the command line and this field is
    // ignored.
    for (int i = 0; i < kProgramOptionCount; ++i)
        table.push_back({kVandraOptions[i].option, const_cast<char*>(specifiers[i]), kind,
                         const_cast<char*>("given")});
    return table;
}

// The value each of the program's options takes from the command line; `given` tells which
// were given at all, and `left` (when not null) receives the arguments the parse did not take.
std::vector<std::string> parsedValues(XrmOptionKind kind, const std::vector<const char*>& args,
                                      std::vector<std::string>* left, bool* given) {
    // The resource manager has to be initialised before its other calls, and this parse does not
    // rely on the toolkit having done that already.
    XrmInitialize();
    std::vector<XrmOptionDescRec> table = probeTable(kind);
    // XrmParseCommand() removes the arguments it recognises from the array it is given, so it
    // works on a copy of the pointers and the caller's list keeps its contents.
    std::vector<char*> argv;
    for (const char* a : args)
        argv.push_back(const_cast<char*>(a));
    // The terminating null is added for the parser but is not counted in argc, which is taken from
    // args.
    argv.push_back(nullptr);
    int argc = int(args.size());
    XrmDatabase db = nullptr;
    // The name "vandra" is put before each specifier that starts with a dot. For "vandra -am off
    // demo" the database receives "vandra.option1" with the value "off", argc drops from 4 to 2,
    // and "demo" is what remains after the program name.
    XrmParseCommand(&db, table.data(), int(table.size()), "vandra", &argc, argv.data());
    std::vector<std::string> values(kProgramOptionCount);
    for (int i = 0; i < kProgramOptionCount; ++i) {
        // Xrm looks a resource up by a full name and a full class with the same number of
        // components, so both are built with two. The name has to agree with the specifiers in
        // probeTable().
        const std::string name = "vandra.option" + std::to_string(i);
        const std::string cls = "Vandra.Option" + std::to_string(i);
        char* type = nullptr;
        XrmValue value = {0, nullptr};
        // The database stays null when the parse stored nothing, so it is tested before the
        // lookup.
        given[i] = db && XrmGetResource(db, name.c_str(), cls.c_str(), &type, &value) && value.addr;
        // The value points into the database, so it is copied into a string before the database is
        // destroyed below.
        if (given[i])
            values[i] = value.addr;
    }
    if (db)
        XrmDestroyDatabase(db);
    // By now argc counts only what the parse left behind. Index 0 is the program name and is not
    // reported.
    if (left)
        for (int i = 1; i < argc; ++i)
            left->push_back(argv[i]);
    return values;
}

// The spellings the toolkit's Boolean conversion accepts, in any case.
bool isBooleanText(const std::string& text) {
    // The whole text has to match one of the words. An empty value or one with surrounding blanks
    // is refused.
    for (const char* word : {"true", "false", "on", "off", "yes", "no", "1", "0"})
        if (strcasecmp(text.c_str(), word) == 0)
            return true;
    return false;
}

} // namespace

// Works in two passes. The first parses the command line with options that take a value and checks
// each value found; the second looks among the leftovers for an option that had no value to take.
// For "vandra -am demo" the first pass finds "demo" as the value of option 1 and reports it; for
// "vandra demo -am" the first pass leaves "-am" behind and the second reports it. The first
// problem found is returned, and the message names the option by its spelling in the table even
// when the user abbreviated it.
KtStr BooleanOptionProblem(int argc, const char* const* argv) {
    std::vector<const char*> args(argv, argv + argc);
    // The parser treats the first entry as the program name, and the second pass reads args[0], so
    // an empty command line is given a name.
    if (args.empty())
        args.push_back("vandra");
    std::vector<std::string> left;
    bool given[kProgramOptionCount] = {};
    // Each spelling has its own slot, so the values of "-am" and "-applymotion" are checked
    // separately. When one spelling is repeated, the later value replaces the earlier one and is
    // the one checked.
    const std::vector<std::string> values = parsedValues(XrmoptionSepArg, args, &left, given);
    for (int i = 0; i < kProgramOptionCount; ++i)
        if (given[i] && !isBooleanText(values[i]))
            return KtStr("option \"") + kVandraOptions[i].option +
                   "\" takes a Boolean value (true or false, on or off, yes or no, 1 or 0), not \"" +
                   values[i].c_str() + "\"";
    // An option that takes a value is left behind only when nothing follows it.
    for (const std::string& arg : left) {
        // File names and other plain arguments are not options and need no second parse.
        if (arg.empty() || (arg[0] != '-' && arg[0] != '+'))
            continue;
        // The leftover is parsed again on its own, this time with options that take no value, so
        // that Xrm itself decides which option it names, abbreviations included. The toolkit's
        // options are in the table here too, so a short form that could also mean one of them is
        // not taken for the program's. An argument that matches none of the program's options is
        // passed over here; UnknownOption() is the function that picks out such arguments.
        bool named[kProgramOptionCount] = {};
        parsedValues(XrmoptionNoArg, {args[0], arg.c_str()}, nullptr, named);
        for (int i = 0; i < kProgramOptionCount; ++i)
            if (named[i])
                return KtStr("option \"") + kVandraOptions[i].option +
                       "\" needs a Boolean value (true or false, on or off, yes or no, 1 or 0)";
    }
    return KtStr();
}

namespace {

// The block that XtGetApplicationResources() fills. The entries of kResources address its fields
// by offset and size, so a change to a field's type or name has to be carried over there.
struct OptionResources {
    int applyMotionAlways;
    int artificialWeightsPaired;
    int autoSelectSceneBody;
    int autoSelectListBody;
};

// The resource names are those that kVandraOptions sets, without the leading dot; an option whose
// name differed from the one here would be parsed and have no effect. XtRImmediate means that the
// default is the value in the entry itself, True, and needs no conversion. The count 4 is passed
// by hand in ReadAppOptions().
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

// The lookup goes through the resource database of the shell's display, so the shell must exist
// and the command line must have been merged into that database before this call. All four members
// of the options are overwritten.
void ReadAppOptions(Widget shell, AppOptions& options) {
    OptionResources values = {1, 1, 1, 1};
    XtGetApplicationResources(shell, &values, kResources, 4, nullptr, 0);
    options.applyMotionAlways = values.applyMotionAlways != 0;
    options.artificialWeightsPaired = values.artificialWeightsPaired != 0;
    options.autoSelectSceneBody = values.autoSelectSceneBody != 0;
    options.autoSelectListBody = values.autoSelectListBody != 0;
}

// Must be given the arguments that remain after the toolkit's parse. On the raw command line
// "vandra -am off demo" it would return "off", since it does not know which options take a value.
// An empty argument does not begin with "-" and is returned as an empty name.
KtStr StartupArgument(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-')
            return KtStr(argv[i]);
    return KtStr();
}

// An existing file wins over the data directory, so "demo" in the current directory is opened from
// there. If there is none, "demo" becomes KtProbSpecDir() followed by "demo", while "./demo" stays
// as typed and can fail visibly under that name. Whether the resulting file exists is not checked
// here.
KtStr ResolveStartupFileName(const KtStr& name) {
    if (name.isNull() || name.length() == 0 || KtFileExists(name.chars()))
        return name;
    // Reading the first character relies on the test above having returned for null and empty
    // names.
    const char first = name.chars()[0];
    if (first == '.' || first == '/')
        return name;
    // The two parts are joined without a separator, so the directory text has to end with one.
    return KtProbSpecDir() + name;
}

// Like StartupArgument(), this is meant for the arguments left after the toolkit's parse, where an
// option that was recognised no longer appears. The result points into argv and is not a copy, so
// it lives as long as the argument list does. A lone "-" counts as an option, but an argument
// beginning with "+" does not.
const char* UnknownOption(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-')
            return argv[i];
    return nullptr;
}
