// The start-up of `vandra` before and around the toolkit: the command-line scan for the
// options that print and exit, the texts they print, the option table and the application
// resources with their fallbacks, and the rule that turns a bare start-up file name into one
// under the data directory's "probspec" folder.
#pragma once

#include <X11/Intrinsic.h>

#include "toolkit/KtStr.h"

struct AppOptions;

// What the first of "-h", "-?" and "-v" on the command line asks for.
enum class InfoOption { Run, Usage, Version };
InfoOption ScanInfoOptions(int argc, const char* const* argv);

// The usage text, every line ended by a newline, the last line empty.
const char* VandraUsageText();
// "vandra " and the release.
KtStr VandraVersionText();

// The eight options of the command line that set the four Boolean resources.
extern XrmOptionDescRec kVandraOptions[8];
// The fourteen fallback resources, ended by a null entry.
extern String kVandraFallbackResources[15];

// What is wrong with the values of the Boolean options on the command line, or a null string
// when every one given has a value the toolkit understands ("true" or "false", "on" or "off",
// "yes" or "no", "1" or "0", in any case). The command line is read as the toolkit reads it
// (its own options with their values, unambiguous abbreviations), so that an option the
// toolkit would take is checked: one without a value, or one whose value is a file name,
// would otherwise start the program with the option ignored or the file left unopened.
KtStr BooleanOptionProblem(int argc, const char* const* argv);

// Fills the options from the application resources of the shell (a flag is true when its
// resource is not 0; a resource not given is True).
void ReadAppOptions(Widget shell, AppOptions& options);

// The first argument after the options that is not an option, or null.
KtStr StartupArgument(int argc, const char* const* argv);
// A name that names no existing file, is not empty and begins with neither "." nor "/" is
// taken from the data directory's "probspec" folder; every other name stays as it is.
KtStr ResolveStartupFileName(const KtStr& name);

// The first argument left after the toolkit took its options that begins with "-", or null.
const char* UnknownOption(int argc, const char* const* argv);
