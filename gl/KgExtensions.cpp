/*
 * Finds out at run time what the OpenGL and GLX libraries offer and calls the optional entry
 * points. The feature queries test an extension list or the GL version, look up addresses through
 * KgGLProcAddress and keep the answers in one file-level state. The first query therefore decides
 * for the run and needs its context to be current by then. The calls that use an entry point check
 * its pointer first and do nothing without it. The swap interval is set apart from this, by asking
 * the display's GLX extension list on each call.
 */
#include "gl/KgExtensions.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

typedef KgGLProc (*GetProcAddressFunc)(const GLubyte*);
typedef void (*ActiveTextureFunc)(GLenum);
typedef void (*MultiTexCoord2fFunc)(GLenum, GLfloat, GLfloat);
typedef void (*ActiveStencilFaceFunc)(GLenum);
typedef void (*StencilOpSeparateFunc)(GLenum, GLenum, GLenum, GLenum);
// The EXT call names the display and drawable it acts on; the SGI and MESA calls share the shorter
// form below, which takes the interval alone.
typedef void (*SwapIntervalExtFunc)(Display*, GLXDrawable, int);
typedef int (*SwapIntervalFunc)(int);

// An asked flag stands beside its answer so that a failed test is remembered as well and not
// repeated.
struct ExtensionState {
    bool lookupTried = false;
    GetProcAddressFunc getProcAddress = nullptr;
    bool multitextureAsked = false;
    bool multitexture = false;
    ActiveTextureFunc activeTexture = nullptr;
    MultiTexCoord2fFunc multiTexCoord2f = nullptr;
    int textureUnits = 0;
    bool cubeMapAsked = false;
    bool cubeMap = false;
    bool twoSidedStencilAsked = false;
    bool twoSidedStencil = false;
    ActiveStencilFaceFunc activeStencilFace = nullptr;
    bool separateStencilAsked = false;
    StencilOpSeparateFunc stencilOpSeparate = nullptr;
    // -1 until KgActiveTexture has asked, then 0 or 1.
    int multitextureSeenByActiveTexture = -1;
};

ExtensionState state;

// Whether name is a token of list, tokens ending at a blank; compare decides equality.
template <class Compare> bool tokenIn(const char* name, const char* list, Compare compare) {
    if (!list || !name)
        return false;
    const size_t length = std::strlen(name);
    const char* p = list;
    for (;;) {
        const char* end = std::strchr(p, ' ');
        const size_t tokenLength = end ? size_t(end - p) : std::strlen(p);
        // Lengths are compared first, so a name that merely begins a longer token does not match:
        // GL_EXT_texture has 14 characters, GL_EXT_texture3D has 16.
        if (tokenLength == length && compare(name, p, length) == 0)
            return true;
        if (!end)
            return false;
        p = end + 1;
    }
}

const char* glString(GLenum which) {
    return reinterpret_cast<const char*>(glGetString(which));
}

} // namespace

bool KgTokenInList(const char* name, const char* list) {
    return tokenIn(name, list, strncasecmp);
}

bool KgGLExtensionSupported(const char* name) {
    return KgTokenInList(name, glString(GL_EXTENSIONS));
}

// Traced for "2.1 Mesa 7.0.4": the blank bounds the version at 3. The first point gives 2 and
// moves the position to 2. The next point is the one after the 7, so the piece is "1 Mesa 7", from
// which strtol takes 1. Position 11 is then past the bound, and the release stays 0.
void KgParseGLVersion(const char* text, int& major, int& minor, int& release) {
    major = minor = release = 0;
    if (!text)
        return;
    const char* blank = std::strchr(text, ' ');
    const size_t versionLength = blank ? size_t(blank - text) : std::strlen(text);
    int* numbers[3] = {&major, &minor, &release};
    size_t position = 0;
    const size_t total = std::strlen(text);
    for (int i = 0; i < 3 && position < versionLength; ++i) {
        // The search for the point runs through the whole text, as the version's last number may
        // stand before the blank and the vendor's text after it.
        const char* point = std::strchr(text + position, '.');
        const size_t end = point ? size_t(point - text) : total;
        char number[256];
        size_t n = end - position;
        // A longer piece is cut to leave room for the closing zero; strtol needs just the leading
        // digits.
        if (n > 255)
            n = 255;
        std::memcpy(number, text + position, n);
        number[n] = 0;
        *numbers[i] = int(std::strtol(number, nullptr, 10));
        position = end + 1;
    }
}

void KgGLVersion(int& major, int& minor, int& release) {
    KgParseGLVersion(glString(GL_VERSION), major, minor, release);
}

KgGLProc KgGLProcAddress(const char* name) {
    if (!state.lookupTried) {
        // Set before the attempt, so a failed open is reported once and later calls return null
        // without trying again.
        state.lookupTried = true;
        // The handle stays open for the run: the entry points live in it.
        void* library = dlopen("libGL.so.1", RTLD_NOW);
        if (!library) {
            const char* why = dlerror();
            std::fprintf(stderr, "ERROR: %s\n", why ? why : "cannot open libGL.so.1");
        } else {
            state.getProcAddress =
                reinterpret_cast<GetProcAddressFunc>(dlsym(library, "glXGetProcAddressARB"));
        }
    }
    if (!state.getProcAddress)
        return nullptr;
    return state.getProcAddress(reinterpret_cast<const GLubyte*>(name));
}

bool KgHasMultitexture() {
    if (state.multitextureAsked)
        return state.multitexture;
    // The flag and a false answer are set first, so the early returns below leave a remembered
    // false. All five entry points must be found, though just the first and third are kept.
    state.multitextureAsked = true;
    state.multitexture = false;
    if (!KgGLExtensionSupported("GL_ARB_multitexture"))
        return false;
    const char* names[5] = {"glActiveTextureARB", "glMultiTexCoord1fARB", "glMultiTexCoord2fARB",
                            "glMultiTexCoord3fARB", "glMultiTexCoord4fARB"};
    KgGLProc procs[5] = {};
    for (int i = 0; i < 5; ++i) {
        procs[i] = KgGLProcAddress(names[i]);
        if (!procs[i])
            return false;
    }
    state.activeTexture = reinterpret_cast<ActiveTextureFunc>(procs[0]);
    state.multiTexCoord2f = reinterpret_cast<MultiTexCoord2fFunc>(procs[2]);
    state.multitexture = true;
    return true;
}

int KgMaxTextureUnits() {
    // Zero doubles as not yet asked: if GL reports 0 units, the caller gets 1 and the next call
    // asks again.
    if (state.textureUnits != 0)
        return state.textureUnits;
    if (KgHasMultitexture()) {
        GLint units = 0;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        state.textureUnits = units;
        return units > 0 ? units : 1;
    }
    state.textureUnits = 1;
    return 1;
}

void KgActiveTexture(int unit) {
    if (state.multitextureSeenByActiveTexture == -1)
        state.multitextureSeenByActiveTexture = KgHasMultitexture() ? 1 : 0;
    if (state.multitextureSeenByActiveTexture == 0)
        return;
    if (unit >= 0 && unit <= 4 && state.activeTexture)
        state.activeTexture(GLenum(GL_TEXTURE0_ARB + unit));
}

// The entry point is null until KgHasMultitexture has succeeded, so an earlier call does nothing.
void KgMultiTexCoord2f(int unit, float s, float t) {
    if (unit >= 0 && unit <= 4 && state.multiTexCoord2f)
        state.multiTexCoord2f(GLenum(GL_TEXTURE0_ARB + unit), s, t);
}

bool KgHasGLFeature(int kind) {
    switch (kind) {
    case KgFeatureMultitexture:
        return KgHasMultitexture();
    case KgFeatureCubeMap:
        if (!state.cubeMapAsked) {
            state.cubeMapAsked = true;
            state.cubeMap = KgGLExtensionSupported("GL_ARB_texture_cube_map");
        }
        return state.cubeMap;
    case KgFeatureTwoSidedStencil:
        if (!state.twoSidedStencilAsked) {
            state.twoSidedStencilAsked = true;
            // The extension and its entry point are both needed, so the pointer alone gives the
            // answer.
            if (KgGLExtensionSupported("GL_EXT_stencil_two_side"))
                state.activeStencilFace = reinterpret_cast<ActiveStencilFaceFunc>(
                    KgGLProcAddress("glActiveStencilFaceEXT"));
            state.twoSidedStencil = state.activeStencilFace != nullptr;
        }
        return state.twoSidedStencil;
    default:
        return false;
    }
}

bool KgHasSeparateStencil() {
    if (!state.separateStencilAsked) {
        state.separateStencilAsked = true;
        int major = 0, minor = 0, release = 0;
        KgGLVersion(major, minor, release);
        // The version is tested before the lookup because glXGetProcAddressARB may return an
        // address even for a function that the context does not support.
        if (major >= 2)
            state.stencilOpSeparate =
                reinterpret_cast<StencilOpSeparateFunc>(KgGLProcAddress("glStencilOpSeparate"));
    }
    return state.stencilOpSeparate != nullptr;
}

void KgStencilOpSeparate(unsigned face, unsigned fail, unsigned depthFail, unsigned depthPass) {
    if (KgHasSeparateStencil())
        state.stencilOpSeparate(face, fail, depthFail, depthPass);
}

bool KgHasExtSwapControl() {
    return KgGLExtensionSupported("GLX_EXT_swap_control");
}
bool KgHasSgiSwapControl() {
    return KgGLExtensionSupported("GLX_SGI_swap_control");
}
bool KgHasMesaSwapControl() {
    return KgGLExtensionSupported("GLX_MESA_swap_control");
}

bool KgwGLXExtensionSupported(Display* display, int screen, const char* name) {
    return tokenIn(name, glXQueryExtensionsString(display, screen), strncmp);
}

void KgwSetSwapInterval(Display* display, GLXDrawable drawable, int interval) {
    const int screen = DefaultScreen(display);
    if (KgwGLXExtensionSupported(display, screen, "GLX_EXT_swap_control")) {
        // If the extension is listed but its entry point is not found, this is reported and
        // control falls through to the SGI and MESA extensions.
        if (KgGLProc proc = KgGLProcAddress("glXSwapIntervalEXT")) {
            reinterpret_cast<SwapIntervalExtFunc>(proc)(display, drawable, interval);
            return;
        }
        std::fputs("Missing glXSwapIntervalEXT\n", stderr);
    }
    const char* fallback = nullptr;
    if (KgwGLXExtensionSupported(display, screen, "GLX_SGI_swap_control"))
        fallback = "glXSwapIntervalSGI";
    else if (KgwGLXExtensionSupported(display, screen, "GLX_MESA_swap_control"))
        fallback = "glXSwapIntervalMESA";
    // Without a swap-control extension the interval stays as it is.
    if (!fallback)
        return;
    if (KgGLProc proc = KgGLProcAddress(fallback))
        reinterpret_cast<SwapIntervalFunc>(proc)(interval);
}
