// A decimal-comma numeric locale for tests of number texts: built with localedef from the
// system's locale sources into a scratch directory, found through LOCPATH, and set as the
// process's LC_NUMERIC while the object lives ("C" again afterwards).
#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolkit/testsupport/ProcessTestSupport.h"

namespace testsupport {

class DecimalCommaNumbers {
public:
    // Builds and sets the locale; active() tells whether that worked, why() why not.
    DecimalCommaNumbers() {
        if (_dir.path().empty()) {
            _why = "no scratch directory";
            return;
        }
        const std::string name = "de_DE.UTF-8";
        ProgramRun run = runProgram("/usr/bin/localedef",
                                    {"-i", "de_DE", "-f", "UTF-8", _dir.file(name)}, _dir.path());
        // localedef answers 1 for warnings about the sources while still writing the locale.
        if (run.status != 0 && run.status != 1) {
            _why = "localedef failed: " + run.err;
            return;
        }
        setenv("LOCPATH", _dir.path().c_str(), 1);
        if (!std::setlocale(LC_NUMERIC, name.c_str())) {
            _why = "the built locale cannot be set: " + run.err;
            return;
        }
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        if (std::string(text) != "1,5") {
            std::setlocale(LC_NUMERIC, "C");
            _why = std::string("the built locale writes ") + text;
            return;
        }
        _active = true;
    }
    ~DecimalCommaNumbers() {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
    }
    DecimalCommaNumbers(const DecimalCommaNumbers&) = delete;
    DecimalCommaNumbers& operator=(const DecimalCommaNumbers&) = delete;

    bool active() const { return _active; }
    const std::string& why() const { return _why; }

private:
    ScratchDir _dir;
    bool _active = false;
    std::string _why;
};

} // namespace testsupport
