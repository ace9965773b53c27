// An X font directory for tests of the X core-font text set: the test server has no Helvetica,
// so aliases give the seven Helvetica names of that set fonts of the server's own misc directory.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "toolkit/testsupport/ScratchDir.h"

namespace gltest {

// Adds the alias directory to the server's font path; the previous path comes back with the
// object.
class HelveticaAliases {
public:
    explicit HelveticaAliases(Display* display);
    ~HelveticaAliases();
    HelveticaAliases(const HelveticaAliases&) = delete;
    HelveticaAliases& operator=(const HelveticaAliases&) = delete;

private:
    void setPath(const std::vector<std::string>& directories);

    Display* _display;
    testsupport::ScratchDir _dir;
    std::vector<std::string> _saved;
};

} // namespace gltest
