#include "high/Top.h"
#include "low/Base.h"
#include <X11/Xlib.h>
#include <Xm/Xm.h>
