// The salvage after a fatal signal: the problem, body and scaling definitions and the limits
// that can be rebuilt from the editing model are written into a private directory, so that
// unsaved work survives the crash. The crashed process only forks; a child process under an
// alarm builds and writes the files, so that a damaged heap or a second crash costs only the
// salvage.
#pragma once

class ProbSpecModel;

// The crash handler's hook; the argument is the main window (MotifMainWindow*).
void SalvageCrashData(void* mainWindow);

// The salvage of one model as the hook runs it: the banner, then, when the model holds data,
// the files in "vandra_" and the process id inside the private temporary directory.
void SalvageModel(const ProbSpecModel* model);

// The seconds the salvaging child may take before it is ended.
constexpr unsigned kSalvageTimeLimit = 5;

// Tests only: a function the salvaging child calls before it writes anything.
using SalvageTestHook = void (*)();
void SetSalvageTestHook(SalvageTestHook hook);
