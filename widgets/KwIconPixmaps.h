// Icon pictures compiled into the program, turned into pixmaps in the colours of the widget
// they are shown on, and the application's window icon (icon pixmap and _NET_WM_ICON).
#pragma once

#include <X11/Intrinsic.h>
#include <X11/xpm.h>

#include "toolkit/KtStr.h"

class KtMessageList;

// One icon set: the normal and insensitive pictures and, for toggles, the pictures of the
// set state. The pixmaps are made once, for the first widget the set is prepared for, and
// kept for the life of the program.
class KwIconPixmaps {
public:
    KwIconPixmaps(const char* const* normalData, const char* normalName,
                  const char* const* insensitiveData, const char* insensitiveName);
    KwIconPixmaps(const char* const* normalData, const char* normalName,
                  const char* const* insensitiveData, const char* insensitiveName,
                  const char* const* selectData, const char* selectName,
                  const char* const* selectInsensitiveData, const char* selectInsensitiveName);
    ~KwIconPixmaps() {}
    KwIconPixmaps(const KwIconPixmaps&) = delete;
    KwIconPixmaps& operator=(const KwIconPixmaps&) = delete;

    void createPixmaps(Widget widget, bool armedWanted);
    void prepare(Widget widget, bool armedWanted);
    // Armed picture exactly for push buttons.
    void prepareFor(Widget widget);
    void applyTo(Widget widget);

    Pixmap normalPixmap() const { return _normalPixmap; }
    Pixmap armedPixmap() const { return _armedPixmap; }
    Pixmap insensitivePixmap() const { return _insensitivePixmap; }
    Pixmap selectPixmap() const { return _selectPixmap; }
    Pixmap selectInsensitivePixmap() const { return _selectInsensitivePixmap; }
    const KtStr& normalName() const { return _normalName; }
    const KtStr& insensitiveName() const { return _insensitiveName; }
    const char* const* normalData() const { return _normalData; }

private:
    const char* const* _normalData;
    const char* const* _insensitiveData;
    KtStr _normalName;
    KtStr _insensitiveName;
    const char* const* _selectData;
    const char* const* _selectInsensitiveData;
    KtStr _selectName;
    KtStr _selectInsensitiveName;
    Pixmap _normalPixmap;
    Pixmap _armedPixmap;
    Pixmap _insensitivePixmap;
    Pixmap _selectPixmap;
    Pixmap _selectInsensitivePixmap;
};

// The pixmap of the XPM data, or 0 after a report on the standard error stream (a colour
// that cannot be allocated is warned about and the pixmap still returned).
Pixmap KwCreatePixmapFromXpm(Display* display, Drawable drawable, const char* const* data,
                             const char* name, XpmAttributes* attributes, Pixmap* mask);

// Sets the shell's icon pixmap and mask and its _NET_WM_ICON property from the XPM data;
// data that does not parse leaves an error on the list.
void KwSetApplicationIcon(Widget shell, const char* const* data, KtMessageList* messages);

// The program's toolbar icon sets.
KwIconPixmaps& KwIconAimRoot();
KwIconPixmaps& KwIconAimSelected();
KwIconPixmaps& KwIconAimMarker();
KwIconPixmaps& KwIconUnhide();
KwIconPixmaps& KwIconUndo();
KwIconPixmaps& KwIconIK();
KwIconPixmaps& KwIconCurve();
KwIconPixmaps& KwIconNLCurve();
KwIconPixmaps& KwIconFromGhost();
KwIconPixmaps& KwIconToGhost();
KwIconPixmaps& KwIconSwapGhost();
KwIconPixmaps& KwIconMarkerSet();
KwIconPixmaps& KwIconSelWorking();
KwIconPixmaps& KwIconAudio();
// The tab box's pop-up menu icon set.
KwIconPixmaps& KwIconTabPopupMenu();
// The thumb wheel's home picture: 16 x 16 pixels, a house in the foreground colour on the
// background ("none").
const char* const* KwHomeIconData();
