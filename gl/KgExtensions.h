// What the program needs beyond OpenGL 1.1, found at run time: extension tests, entry points
// through glXGetProcAddressARB, the GL version, texture units and the swap interval. The GL-side
// queries need a current context; their results are kept for the run.
#pragma once

// The X types of the two GLX calls, declared as Xlib and GLX declare them, so that users of
// this header do not take in X's macros.
typedef struct _XDisplay Display;
typedef unsigned long GLXDrawable;

typedef void (*KgGLProc)();

// Whether name is one of the blank-separated tokens of list, ignoring case; a null list gives
// false.
bool KgTokenInList(const char* name, const char* list);
bool KgGLExtensionSupported(const char* name);
// The numbers of a GL version text ("2.1 Mesa 7.0.4" gives 2, 1, 0); numbers not present are 0.
void KgParseGLVersion(const char* text, int& major, int& minor, int& release);
// The numbers of the current context's GL_VERSION.
void KgGLVersion(int& major, int& minor, int& release);
// An extension entry point, or null; libGL.so.1 is opened on the first call.
KgGLProc KgGLProcAddress(const char* name);
bool KgHasMultitexture();
// At least 1.
int KgMaxTextureUnits();
// Selects texture unit 0 to 4 when multitexturing is available; other units do nothing.
void KgActiveTexture(int unit);
// Only after KgHasMultitexture gave true; units beyond 4 do nothing.
void KgMultiTexCoord2f(int unit, float s, float t);
// Kinds of KgHasGLFeature.
enum { KgFeatureCubeMap = 0, KgFeatureMultitexture = 1, KgFeatureTwoSidedStencil = 2 };
bool KgHasGLFeature(int kind);
// Whether the context sets stencil operations for front and back faces apart and has the
// wrapping increment and decrement (GL 2.0 or later, glStencilOpSeparate found).
bool KgHasSeparateStencil();
// glStencilOpSeparate with GL enums; only after KgHasSeparateStencil gave true, else nothing.
void KgStencilOpSeparate(unsigned face, unsigned fail, unsigned depthFail, unsigned depthPass);
bool KgHasExtSwapControl();
bool KgHasSgiSwapControl();
bool KgHasMesaSwapControl();
// Whether name is one of the GLX extensions of the screen, case-sensitive.
bool KgwGLXExtensionSupported(Display* display, int screen, const char* name);
// Sets the swap interval through the first swap-control extension the display's screen offers.
void KgwSetSwapInterval(Display* display, GLXDrawable drawable, int interval);
