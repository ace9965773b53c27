/*
 * Makes the X server answer to seven Helvetica names by writing a scratch directory whose alias
 * file maps each to a fixed-width font, and adding that directory to the server's font path. The
 * constructor saves the path it finds before installing the longer one, and the destructor puts
 * the saved one back while the directory member still exists. The display is only borrowed, so it
 * must stay open for as long as the object lives.
 */
#include "gl/testsupport/XFontAliases.h"

#include "toolkit/testsupport/FileTestSupport.h"

namespace gltest {

HelveticaAliases::HelveticaAliases(Display* display) : _display(display) {
    const char* const targets[7] = {
        "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso8859-1",
        "-misc-fixed-medium-r-normal--15-140-75-75-c-90-iso8859-1",
        "-misc-fixed-medium-r-normal--20-200-75-75-c-100-iso8859-1",
        "-sony-fixed-medium-r-normal--24-170-100-100-c-120-iso8859-1",
        "-sony-fixed-medium-r-normal--24-170-100-100-c-120-iso8859-1",
        "-sony-fixed-medium-r-normal--24-170-100-100-c-120-iso8859-1",
        "-sony-fixed-medium-r-normal--24-170-100-100-c-120-iso8859-1"};
    // Paired with targets by index; the four largest names, 30 to 64 pixels, all share one
    // 24-pixel font.
    const char* const names[7] = {"-adobe-helvetica-medium-r-normal--12-120-75-75-p-67-iso8859-1",
                                  "-adobe-helvetica-bold-r-normal--18-180-75-75-p-103-iso8859-1",
                                  "-adobe-helvetica-bold-r-normal--24-240-75-75-p-138-iso8859-1",
                                  "-adobe-helvetica-bold-r-normal--30-300-75-75-p-167-iso8859-1",
                                  "-adobe-helvetica-bold-r-normal--36-360-75-75-p-200-iso8859-1",
                                  "-adobe-helvetica-bold-r-normal--48-480-75-75-p-267-iso8859-1",
                                  "-adobe-helvetica-bold-r-normal--64-640-75-75-p-356-iso8859-1"};
    std::string aliases;
    for (int i = 0; i < 7; ++i)
        aliases += std::string(names[i]) + " " + targets[i] + "\n";
    // A count of 0 says the directory holds no font files of its own, so it contributes aliases
    // only.
    testsupport::writeWhole(_dir.file("fonts.dir"), "0\n");
    testsupport::writeWhole(_dir.file("fonts.alias"), aliases);
    int count = 0;
    char** path = XGetFontPath(display, &count);
    for (int i = 0; i < count; ++i)
        _saved.push_back(path[i]);
    XFreeFontPath(path);
    std::vector<std::string> extended = _saved;
    // Added last, so the directories already on the path are searched first.
    extended.push_back(_dir.path() + "/");
    setPath(extended);
}

HelveticaAliases::~HelveticaAliases() {
    setPath(_saved);
}

void HelveticaAliases::setPath(const std::vector<std::string>& directories) {
    std::vector<char*> pointers;
    for (const std::string& d : directories)
        pointers.push_back(const_cast<char*>(d.c_str()));
    XSetFontPath(_display, pointers.data(), int(pointers.size()));
    // XSetFontPath only queues the request; the sync waits until the server has handled it.
    XSync(_display, False);
}

} // namespace gltest
