/*
 * Turns XPM picture data held in memory into X pixmaps and hands them to Motif widgets as label,
 * armed, insensitive and select pictures. A KwIconPixmaps object starts with data pointers alone;
 * the first prepare call, direct or through applyTo, draws the pixmaps in that widget's colours,
 * and later widgets share them. The data passes a layout check before the XPM library sees it, and
 * conversion failures yield pixmap 0, which applyTo passes on as "unspecified". The toolbar
 * pictures are built at run time from small text glyphs, one lazily made set per getter. A
 * separate function gives a shell its icon, both as pixmap and mask and as a window property.
 */
#include "widgets/KwIconPixmaps.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/Xm.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/KtMessageList.h"

// With null select data the creation loop passes over the two select pictures, so applyTo leaves
// the select resources of the widget untouched.
KwIconPixmaps::KwIconPixmaps(const char* const* normalData, const char* normalName,
                             const char* const* insensitiveData, const char* insensitiveName)
    : KwIconPixmaps(normalData, normalName, insensitiveData, insensitiveName, nullptr, nullptr,
                    nullptr, nullptr) {}

// The data pointers are kept and read again when pixmaps are made, so the picture data must
// outlive this object. No X call happens here: 0 in a pixmap field means "not made yet", which
// prepare and createPixmaps test.
KwIconPixmaps::KwIconPixmaps(const char* const* normalData, const char* normalName,
                             const char* const* insensitiveData, const char* insensitiveName,
                             const char* const* selectData, const char* selectName,
                             const char* const* selectInsensitiveData,
                             const char* selectInsensitiveName)
    : _normalData(normalData), _insensitiveData(insensitiveData), _normalName(normalName),
      _insensitiveName(insensitiveName), _selectData(selectData),
      _selectInsensitiveData(selectInsensitiveData), _selectName(selectName),
      _selectInsensitiveName(selectInsensitiveName), _normalPixmap(0), _armedPixmap(0),
      _insensitivePixmap(0), _selectPixmap(0), _selectInsensitivePixmap(0) {}

namespace {

// Checks the layout of XPM data before the XPM library walks it: a header of width, height,
// colour count and characters per pixel, then that many colour lines and pixel rows of the
// right length. A null entry ends the data, so data cut short is refused instead of read
// beyond its end.
bool xpmDataIsComplete(const char* const* data) {
    // The null test on the header comes first because the strlen below needs a string.
    if (!data || !data[0])
        return false;
    long values[4] = {0, 0, 0, 0};
    const char* p = data[0];
    const char* end = p + strlen(p);
    // from_chars skips no blanks itself, hence the inner loop. Zero, negative, missing or
    // non-numeric values are refused, and the limit of 4096 keeps the index and length sums below
    // small. Text after the fourth number is ignored. "32 32 4 1" gives 32 columns, 32 rows, 4
    // colours and 1 character per pixel.
    for (long& v : values) {
        while (p < end && *p == ' ')
            ++p;
        auto result = std::from_chars(p, end, v);
        if (result.ec != std::errc() || v <= 0 || v > 4096)
            return false;
        p = result.ptr;
    }
    const long width = values[0], height = values[1], colours = values[2], perPixel = values[3];
    if (perPixel > 8)
        return false;
    // Stopping at the first null entry is what keeps the walk inside data that is cut short; the
    // entries must be tested in order for this to hold.
    for (long i = 1; i <= colours; ++i)
        if (!data[i] || long(strlen(data[i])) < perPixel)
            return false;
    for (long row = 0; row < height; ++row) {
        // Pixel rows follow the header and the colour lines: with 4 colours, row 0 is entry 5 and
        // row 31 is entry 36. A row of 32 pixels at 2 characters each needs at least 64
        // characters; a longer one passes.
        const char* line = data[1 + colours + row];
        if (!line || long(strlen(line)) < width * perPixel)
            return false;
    }
    return true;
}

} // namespace

// Returns a pixmap the caller owns, or 0 after printing the reason to stderr. The mask, when asked
// for, is the caller's too and is 0 if the picture has none or the conversion failed. The name
// serves the messages alone and may be null.
Pixmap KwCreatePixmapFromXpm(Display* display, Drawable drawable, const char* const* data,
                             const char* name, XpmAttributes* attributes, Pixmap* mask) {
    Pixmap pixmap = 0;
    Pixmap shape = 0;
    // Refused data gets the library's own status for invalid content, so it runs through the same
    // reporting and cleanup as a failure inside the library.
    int status = xpmDataIsComplete(data)
                     ? XpmCreatePixmapFromData(display, drawable, const_cast<char**>(data), &pixmap,
                                               &shape, attributes)
                     : XpmFileInvalid;
    // Settled before the status is looked at, so that a mask nobody asked for is released on the
    // early returns as well.
    if (mask)
        *mask = shape;
    else if (shape)
        XFreePixmap(display, shape);
    const char* label = name ? name : "";
    // This status is a warning, not a failure: the library made the picture but could not get some
    // colour as asked, so pixmap and mask are still handed out.
    if (status == XpmColorError) {
        fprintf(stderr, "Warning:  Cannot allocate color for pixmap '%s'.\n", label);
        fflush(stderr);
        return pixmap;
    }
    if (status != XpmSuccess) {
        fprintf(stderr, "Error:  Cannot convert '%s' to a pixmap.\n", label);
        switch (status) {
        case XpmOpenFailed:
            fputs("        Could not open file.\n", stderr);
            break;
        case XpmFileInvalid:
            fputs("        Data does not contain a pixmap.\n", stderr);
            break;
        case XpmNoMemory:
            fputs("        Out of memory.\n", stderr);
            break;
        case XpmColorFailed:
            fputs("        Unable to allocate color.\n", stderr);
            break;
        default:
            break;
        }
        fflush(stderr);
        // Whatever was made before the failure is released, and the caller's mask is reset so that
        // it never holds the id of a freed pixmap.
        if (pixmap)
            XFreePixmap(display, pixmap);
        if (mask && *mask) {
            XFreePixmap(display, *mask);
            *mask = 0;
        }
        return 0;
    }
    return pixmap;
}

// Makes the pixmaps that are still 0 and have data, in the colours the widget has now. Pixmaps
// made earlier are kept, so a call after a partial failure retries just the missing ones.
void KwIconPixmaps::createPixmaps(Widget widget, bool armedWanted) {
    Display* display = XtDisplay(widget);
    // Creating a pixmap needs a drawable of the right screen; the root window serves even while
    // the widget is unrealized and has no window.
    Drawable root = RootWindowOfScreen(XtScreen(widget));
    Colormap colormap = 0;
    Pixel foreground = 0, background = 0, top = 0, bottom = 0;
    XtVaGetValues(widget, XmNcolormap, &colormap, XmNforeground, &foreground, XmNbackground,
                  &background, nullptr);
    // Motif derives both shadow colours from the background, so the etched parts of a picture
    // match the shadows it draws around widgets of that background.
    XmGetColors(XtScreen(widget), colormap, background, nullptr, &top, &bottom, nullptr);

    // The pictures are drawn with these colour names so that they follow every scheme.
    XpmColorSymbol symbols[4] = {
        {nullptr, const_cast<char*>("none"), background},
        {nullptr, const_cast<char*>("foreground"), foreground},
        {nullptr, const_cast<char*>("topShadowColor"), top},
        {nullptr, const_cast<char*>("bottomShadowColor"), bottom},
    };
    XpmAttributes attributes;
    memset(&attributes, 0, sizeof(attributes));
    // The library reads just the fields named in this mask. Colours are allocated in the widget's
    // colormap, and when an exact one is not to be had, the closeness lets a similar colour
    // already there stand in.
    attributes.valuemask = XpmColorSymbols | XpmCloseness | XpmColormap;
    attributes.colorsymbols = symbols;
    attributes.numsymbols = 4;
    attributes.closeness = 40000;
    attributes.colormap = colormap;

    struct Picture {
        const char* const* data;
        const KtStr& name;
        Pixmap* pixmap;
    };
    const Picture pictures[] = {
        {_normalData, _normalName, &_normalPixmap},
        {_insensitiveData, _insensitiveName, &_insensitivePixmap},
        {_selectData, _selectName, &_selectPixmap},
        {_selectInsensitiveData, _selectInsensitiveName, &_selectInsensitivePixmap},
    };
    // A picture without data is skipped and its pixmap stays 0. No mask is requested, since the
    // "none" pixels are painted in the widget's background colour.
    for (const Picture& p : pictures)
        if (p.data && *p.pixmap == 0)
            *p.pixmap =
                KwCreatePixmapFromXpm(display, root, p.data, p.name.chars(), &attributes, nullptr);
    if (armedWanted && _armedPixmap == 0 && _normalData) {
        // The background is the fallback: a widget without an arm colour resource leaves the
        // variable as it was.
        Pixel arm = background;
        XtVaGetValues(widget, XmNarmColor, &arm, nullptr);
        // The attributes point at this array, so changing the entry is enough to paint the "none"
        // pixels in the arm colour. It must come after the loop above, whose pictures need the
        // plain background there.
        symbols[0].pixel = arm;
        _armedPixmap = KwCreatePixmapFromXpm(display, root, _normalData, _normalName.chars(),
                                             &attributes, nullptr);
    }
}

// The normal pixmap stands for the whole set: once it exists nothing more is made, and the colours
// stay those of the widget that came first. While it is 0, each call tries again.
void KwIconPixmaps::prepare(Widget widget, bool armedWanted) {
    if (_normalPixmap == 0)
        createPixmaps(widget, armedWanted);
}

namespace {

bool isPushButton(Widget widget) {
    return XmIsPushButton(widget) || XmIsPushButtonGadget(widget);
}

} // namespace

void KwIconPixmaps::prepareFor(Widget widget) {
    prepare(widget, isPushButton(widget));
}

namespace {

// Motif reads the geometry of every pixmap it is given: a picture that was not made is
// handed over as "unspecified" (no picture), never as pixmap 0, which is no drawable.
Pixmap orUnspecified(Pixmap pixmap) {
    return pixmap ? pixmap : XmUNSPECIFIED_PIXMAP;
}

} // namespace

// The pixmaps remain the property of this object and are shared by the widgets they are applied
// to, so a widget must not free them.
void KwIconPixmaps::applyTo(Widget widget) {
    prepareFor(widget);
    XtVaSetValues(widget, XmNlabelType, XmPIXMAP, XmNlabelPixmap, orUnspecified(_normalPixmap),
                  XmNlabelInsensitivePixmap, orUnspecified(_insensitivePixmap), nullptr);
    if (isPushButton(widget))
        XtVaSetValues(widget, XmNarmPixmap, orUnspecified(_armedPixmap), nullptr);
    // Set only when a select picture was made, as for toggle buttons; other widgets keep their own
    // select resources.
    if (_selectPixmap)
        XtVaSetValues(widget, XmNselectPixmap, _selectPixmap, XmNselectInsensitivePixmap,
                      orUnspecified(_selectInsensitivePixmap), nullptr);
}

// Converts the data twice, since the shell wants a server pixmap while the window property wants
// the colour of each pixel. The first conversion reports failures to stderr, the second to the
// message list, which must not be null then.
void KwSetApplicationIcon(Widget shell, const char* const* data, KtMessageList* messages) {
    Display* display = XtDisplay(shell);
    // Works before the shell is realized too, with the root window in place of its own; the
    // property further down is then left out.
    Drawable drawable = XtWindow(shell) ? XtWindow(shell) : DefaultRootWindow(display);
    Pixmap mask = 0;
    Pixmap pixmap = KwCreatePixmapFromXpm(display, drawable, data, "app_icon", nullptr, &mask);
    if (pixmap)
        XtVaSetValues(shell, XtNiconPixmap, pixmap, XtNiconMask, mask, nullptr);

    XpmImage image;
    XpmInfo info;
    memset(&image, 0, sizeof(image));
    memset(&info, 0, sizeof(info));
    int status = xpmDataIsComplete(data)
                     ? XpmCreateXpmImageFromData(const_cast<char**>(data), &image, &info)
                     : XpmFileInvalid;
    if (status != XpmSuccess) {
        messages->addError(KtStr(XpmGetErrorString(status)));
        return;
    }
    const unsigned long pixels = static_cast<unsigned long>(image.width) * image.height;
    // Two leading entries hold width and height, so a 16 x 16 icon takes 258. The elements are
    // unsigned long because Xlib expects format 32 data as an array of longs, also where a long
    // has 64 bits.
    std::vector<unsigned long> property(pixels + 2);
    property[0] = image.width;
    property[1] = image.height;
    // One packed colour per colour-table entry: 0 for "None", else alpha 255 and the upper
    // eight bits of each channel.
    Colormap colormap = DefaultColormap(display, DefaultScreen(display));
    // Packing per colour rather than per pixel parses each name once. Entries start at 0, fully
    // transparent, and stay so when the name is unknown to the server.
    std::vector<unsigned long> packed(image.ncolors, 0);
    for (unsigned int i = 0; i < image.ncolors; ++i) {
        const char* value = image.colorTable[i].c_color;
        if (!value || strcmp(value, "None") == 0)
            continue;
        XColor colour;
        memset(&colour, 0, sizeof(colour));
        // XParseColor yields 16 bits per channel, of which the upper eight are kept: red 0xffff,
        // green 0x8080 and blue 0 pack to 0xffff8000.
        if (XParseColor(display, colormap, value, &colour))
            packed[i] = 0xff000000ul | (static_cast<unsigned long>(colour.red >> 8) << 16) |
                        (static_cast<unsigned long>(colour.green >> 8) << 8) |
                        static_cast<unsigned long>(colour.blue >> 8);
    }
    for (unsigned long p = 0; p < pixels; ++p) {
        unsigned int index = image.data[p];
        // The pixel data holds indices into the colour table; one outside it becomes transparent
        // instead of reading past the packed colours.
        property[p + 2] = index < image.ncolors ? packed[index] : 0;
    }
    if (XtWindow(shell)) {
        Atom atom = XInternAtom(display, "_NET_WM_ICON", False);
        XChangeProperty(display, XtWindow(shell), atom, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(property.data()), int(property.size()));
    }
    XpmFreeXpmImage(&image);
    XpmFreeXpmInfo(&info);
}

namespace {

// The toolbar pictures: 8 x 8 glyphs drawn three times their size in the middle of a
// 32 x 32 picture. "#" is the foreground, "o" the top and "x" the bottom shadow colour; the
// insensitive picture draws the glyph etched in the shadow colours.
struct Glyph {
    // Each row must have at least eight characters, as the drawing loop reads all eight columns
    // without a length check. Characters other than the blank and "#" are copied as they are, so
    // they need a colour line in IconPicture.
    const char* rows[8];
};

// Builds XPM data in memory from a glyph: one header, four colour lines and 32 pixel rows, 37
// entries. There is no closing null entry; the counts in the header keep readers within the array,
// so header and rows must change together.
class IconPicture {
public:
    IconPicture(const Glyph& glyph, bool insensitive) {
        _lines.push_back("32 32 4 1");
        _lines.push_back("  c none");
        _lines.push_back(". c foreground");
        _lines.push_back("o c topShadowColor");
        _lines.push_back("x c bottomShadowColor");
        std::vector<std::string> rows(32, std::string(32, ' '));
        for (int gy = 0; gy < 8; ++gy)
            for (int gx = 0; gx < 8; ++gx) {
                char c = glyph.rows[gy][gx];
                if (c == ' ')
                    continue;
                char pixel = c == '#' ? '.' : c;
                // The outline becomes the bottom shadow colour and the shading the top one, so a
                // glyph using both, such as unhideGlyph, keeps its two parts distinct when
                // insensitive.
                if (insensitive)
                    pixel = pixel == '.' ? 'x' : 'o';
                // Each glyph cell becomes a 3 x 3 block, and 24 pixels plus a margin of 4 on
                // either side make 32. Cell row 0, column 2 fills picture rows 4 to 6 and columns
                // 10 to 12.
                for (int dy = 0; dy < 3; ++dy)
                    for (int dx = 0; dx < 3; ++dx)
                        rows[4 + gy * 3 + dy][4 + gx * 3 + dx] = pixel;
            }
        for (auto& r : rows)
            _lines.push_back(r);
        // Pointers are taken only after the last line is added, because a growing vector moves its
        // strings and would leave earlier pointers dangling.
        for (auto& l : _lines)
            _data.push_back(l.c_str());
    }
    const char* const* data() const { return _data.data(); }

private:
    // The pointers below refer to the characters of these strings. Neither the lines nor the
    // object may be changed or copied once built, or the pointers would no longer match.
    std::vector<std::string> _lines;
    std::vector<const char*> _data;
};

struct IconSet {
    IconSet(const Glyph& glyph, const char* normalName, const char* insensitiveName,
            bool samePicture = false, bool withSelect = false)
        : normal(glyph, false), insensitive(glyph, !samePicture),
          set(withSelect ? new KwIconPixmaps(normal.data(), normalName, insensitive.data(),
                                             insensitiveName, normal.data(), normalName,
                                             insensitive.data(), insensitiveName)
                         : new KwIconPixmaps(normal.data(), normalName, insensitive.data(),
                                             insensitiveName)) {}
    // The pictures must be declared before the set: members are initialised in this order, and the
    // set takes and keeps pointers into both. Destruction runs the other way, so the set goes
    // first.
    IconPicture normal;
    IconPicture insensitive;
    std::unique_ptr<KwIconPixmaps> set;
};

const Glyph aimGlyph = {{"  ####  ", " #    # ", "#  ##  #", "# #### #", "# #### #", "#  ##  #",
                         " #    # ", "  ####  "}};
const Glyph aimSelGlyph = {{"  ####  ", " #    # ", "# #  # #", "#  ##  #", "#  ##  #", "# #  # #",
                            " #    # ", "  ####  "}};
const Glyph aimMarkGlyph = {{"  ####  ", " #    # ", "#      #", "#  ##  #", "#  ##  #", "#      #",
                             " #    # ", "  ####  "}};
const Glyph unhideGlyph = {{"        ", "  ####  ", " #xxxx# ", "#x ## x#", "#x ## x#", " #xxxx# ",
                            "  ####  ", "        "}};
const Glyph undoGlyph = {{"   #    ", "  ##    ", " ###### ", "  ##   #", "   #   #", "       #",
                          "  ##### ", "        "}};
const Glyph ikGlyph = {{"#   #  #", "#   # # ", "#   ##  ", "#   #   ", "#   ##  ", "#   # # ",
                        "#   #  #", "        "}};
const Glyph curveGlyph = {{"      ##", "     #  ", "    #   ", "   #    ", "   #    ", "  #     ",
                           " #      ", "#       "}};
const Glyph nlCurveGlyph = {{"#     ##", "#    #  ", "#   #   ", "#  #    ", "# #     ", "##      ",
                             "#       ", "########"}};
const Glyph fromGhostGlyph = {{" xxxx   ", "x    x  ", "x  # x  ", "x  ## x ", "x  ###x ",
                               "x  ##   ", " xx#    ", "        "}};
const Glyph toGhostGlyph = {{"   #    ", "   ##   ", "   ###  ", "   ##   ", "   #    ", " xxxx   ",
                             "x    x  ", " xxxx   "}};
const Glyph swapGhostGlyph = {{"  #     ", " ###### ", "  #     ", "        ", "     #  ",
                               " ###### ", "     #  ", "        "}};
const Glyph markerSetGlyph = {{"##    ##", "##    ##", "        ", "   ##   ", "   ##   ",
                               "        ", "##    ##", "##    ##"}};
const Glyph selWorkingGlyph = {{"########", "#      #", "# #### #", "#      #", "# ###  #",
                                "#      #", "########", "        "}};
const Glyph audioGlyph = {{"     #  ", "    ##  ", "## # #  ", "###  #  ", "###  #  ", "## # #  ",
                           "    ##  ", "     #  "}};
const Glyph tabMenuGlyph = {{"        ", "        ", "########", " ###### ", "  ####  ", "   ##   ",
                             "        ", "        "}};

} // namespace

// The sets are made on first use and kept for the life of the program.
#define KW_ICON_SET(getter, ...)                                                                   \
    KwIconPixmaps& getter() {                                                                      \
        static IconSet icon(__VA_ARGS__);                                                          \
        return *icon.set;                                                                          \
    }

// The .xpm names are labels for error messages; no file is read. Making a set draws no pixmaps,
// which waits for the first prepare. The optional flags are samePicture, which leaves the
// insensitive picture unetched as for the NL curve, and withSelect, which reuses the normal and
// insensitive pictures for the selected state as for audio.
KW_ICON_SET(KwIconAimRoot, aimGlyph, "aimroot.xpm", "aimrooti.xpm")
KW_ICON_SET(KwIconAimSelected, aimSelGlyph, "aimsel.xpm", "aimseli.xpm")
KW_ICON_SET(KwIconAimMarker, aimMarkGlyph, "aimmark.xpm", "aimmarki.xpm")
KW_ICON_SET(KwIconUnhide, unhideGlyph, "unhide.xpm", "unhidei.xpm")
KW_ICON_SET(KwIconUndo, undoGlyph, "undo.xpm", "undoi.xpm")
KW_ICON_SET(KwIconIK, ikGlyph, "ik.xpm", "iki.xpm")
KW_ICON_SET(KwIconCurve, curveGlyph, "curve.xpm", "curvei.xpm")
KW_ICON_SET(KwIconNLCurve, nlCurveGlyph, "nlcurve.xpm", "nlcurve.xpm", true)
KW_ICON_SET(KwIconFromGhost, fromGhostGlyph, "fromghost.xpm", "fromghosti.xpm")
KW_ICON_SET(KwIconToGhost, toGhostGlyph, "toghost.xpm", "toghosti.xpm")
KW_ICON_SET(KwIconSwapGhost, swapGhostGlyph, "swapghost.xpm", "swapghosti.xpm")
KW_ICON_SET(KwIconMarkerSet, markerSetGlyph, "mset.xpm", "mseti.xpm")
KW_ICON_SET(KwIconSelWorking, selWorkingGlyph, "selworking.xpm", "selworkingi.xpm")
KW_ICON_SET(KwIconAudio, audioGlyph, "audio.xpm", "audioi.xpm", false, true)
KW_ICON_SET(KwIconTabPopupMenu, tabMenuGlyph, "tb_tab_popup_menu.xpm", "tb_tab_popup_menu_i.xpm")

const char* const* KwHomeIconData() {
    // clang-format off
    static const char* const data[] = {"16 16 2 1",
                                       "  c none",
                                       ". c foreground",
                                       "                ",
                                       "       ..       ",
                                       "      ....      ",
                                       "     ......     ",
                                       "    ........    ",
                                       "   ..........   ",
                                       "  ............  ",
                                       " .............. ",
                                       "   ..........   ",
                                       "   ..........   ",
                                       "   ...    ...   ",
                                       "   ...    ...   ",
                                       "   ...    ...   ",
                                       "   ...    ...   ",
                                       "   ...    ...   ",
                                       "                ",
                                       nullptr};
    // clang-format on
    return data;
}
