// Fuzzing the body hierarchy read from a graphic model file: whatever the input, the table is
// either empty or a tree whose every body hangs under the body its parent id names.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>

#include "model/KaGraphicModel.h"
#include "toolkit/KtMessageList.h"

namespace {

void fail(const char* what) {
    fprintf(stderr, "body hierarchy fuzz: %s\n", what);
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool moved = [] {
        static char pattern[] = "/tmp/body-hierarchy-fuzz-XXXXXX";
        bool ok = mkdtemp(pattern) && chdir(pattern) == 0;
        std::atexit([] { rmdir(pattern); });
        return ok;
    }();
    if (!moved)
        fail("no private directory");
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    KaBodyHierarchy hierarchy;
    KaReadBodyHierarchy(hierarchy, in);
    for (int i = 1; i < hierarchy.bodies.count(); ++i)
        if (const KaBodyObj* b = hierarchy.bodies[i]) {
            const KaBodyObj* parent = b->parent();
            if (!parent || parent != hierarchy.bodies[b->parentId()])
                fail("a body not under the body its parent id names");
            // A tree: the parents reach the root in fewer steps than there are bodies.
            int steps = 0;
            for (const KaBodyObj* p = b; p->parent(); p = p->parent())
                if (++steps >= hierarchy.bodies.count())
                    fail("a body whose parents form a cycle");
        }
    KtDefaultMessageList.clear();
    return 0;
}
