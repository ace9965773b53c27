// specprobe: inspects a problem specification. "info <.psp>" loads it with its member files
// and prints what was loaded, one record a line; the exit status tells whether an error was
// reported.
#include <cstring>
#include <iostream>
#include <string>

#include "specprobe/KhRunInfo.h"
#include "toolkit/KtMessageList.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "Usage: specprobe info <.psp>\n";
        return 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "-v") == 0) {
        // A version text that did not reach its reader is a failure, as a dump is.
        if (KhWriteStandardOutput(std::string("specprobe ") + VANDRA_RELEASE + "\n"))
            return 0;
        KtDefaultMessageList.printAndClear(std::cerr);
        return 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "-changes") == 0)
        return 0; // the list of changes is empty
    if (std::strcmp(argv[1], "info") != 0) {
        std::cerr << "Unknown operation: " << argv[1] << "\n";
        return 1;
    }
    if (argc == 2) {
        std::cerr << "No value given for <.psp>\n";
        return 1;
    }
    if (argc > 3) {
        std::cerr << "Too many parameters given.\n";
        return 1;
    }
    KhRunInfo(KtStr(argv[2]));
    std::cout.flush();
    return KtDefaultMessageList.printAndClear(std::cerr) ? 1 : 0;
}
