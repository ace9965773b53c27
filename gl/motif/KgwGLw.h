// The GLw Motif drawing area as C++ can use it. GLw's header declares the widget class without
// `extern`, which in C++ defines a second, null variable that hides the library's (XtCreateWidget
// then fails with "requires non-NULL widget class"); the header is read with the class renamed
// and GLAPI meaning extern, and the library's class is declared here.
#pragma once

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Intrinsic.h>

#ifndef __GLX_MOTIF
#define __GLX_MOTIF 1
#endif
#pragma push_macro("GLAPI")
#undef GLAPI
#define GLAPI extern
#define glwMDrawingAreaWidgetClass kgwGLwClassAsDeclaredByGLw
#include <GL/GLwMDrawA.h>
#undef glwMDrawingAreaWidgetClass
#pragma pop_macro("GLAPI")

extern "C" WidgetClass glwMDrawingAreaWidgetClass;
