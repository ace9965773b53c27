// Counting a library's calls on their way to it, in a test program.
//
// With static libraries the program is linked with --wrap=SYMBOL: every call to SYMBOL linked
// into it goes to __wrap_SYMBOL, and __real_SYMBOL is the library's own. With shared libraries
// --wrap does not reach the calls made inside a library, so there the wrapper takes SYMBOL's own
// name: the program's definition comes first in the dynamic linker's search and takes every
// call, and the library's own is the next definition of the name.
//
//   KW_REAL(realF, "_Z1fi", void, (int x), (x))   // the library's own f, as realF
//   void wrapF(int) KW_WRAPPER_OF("_Z1fi");         // the wrapper's declaration
//   void wrapF(int x) { ++count; realF(x); }
#ifndef KW_WRAPPED_CALLS_H
#define KW_WRAPPED_CALLS_H

#ifdef VANDRA_SHARED_LIBRARIES
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

// The definition of the symbol after the program's own; the program stops when there is none.
inline void* KwNextDefinition(const char* symbol) {
    void* found = dlsym(RTLD_NEXT, symbol);
    if (!found) {
        std::fprintf(stderr, "No library defines %s.\n", symbol);
        std::abort();
    }
    return found;
}

#define KW_WRAPPER_OF(symbol) __asm__(symbol)
#define KW_REAL(name, symbol, Ret, params, args)                                                   \
    Ret name params {                                                                              \
        static Ret(*const next) params = reinterpret_cast<Ret(*) params>(KwNextDefinition(symbol)); \
        return next args;                                                                          \
    }
#else
#define KW_WRAPPER_OF(symbol) __asm__("__wrap_" symbol)
#define KW_REAL(name, symbol, Ret, params, args) Ret name params __asm__("__real_" symbol);
#endif

#endif
