// System-variable files of every form from untrusted bytes: the header-led reader, the count
// reader of both forms and the prediction reader must end with a message or a motion, never
// a crash, a hang or unbounded memory. A motion read must save and read back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "motion/KaMotion.h"
#include "motion/KaMotionFile.h"
#include "toolkit/KtMessageList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream in(bytes);
        KaMotion motion;
        const KtMessageMark mark = KtDefaultMessageList.mark();
        motion.read(in, 0.0f);
        if (!KtDefaultMessageList.errorSince(mark) && motion.check()) {
            std::ostringstream out;
            KtMessageList list;
            if (motion.write(out, &list)) {
                std::istringstream back(out.str());
                KaMotion again;
                if (again.read(back, 0.0f) && again.numFrames() != motion.numFrames())
                    std::abort();
            }
        }
    }
    for (int form : {1, 2}) {
        std::istringstream in(bytes);
        int frames = 0, vars = 0;
        KaReadMotionCounts(in, &frames, &vars, form);
    }
    {
        std::istringstream in(bytes);
        KaMotion motion;
        motion.readPrediction(in);
    }
    KtDefaultMessageList.clear();
    return 0;
}
