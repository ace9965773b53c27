// Saves the savers' test members into the four member files of the folder given, without
// prompting, and prints every message list the save would show ("message: " and the texts,
// newest first) and the result ("saved" or "stopped"). Run by the tests as another user.
#include <cstdio>
#include <string>

#include "editor/motif/ProbSpecSaver.h"
#include "probdata/KhProbSpec.h"
#include "toolkit/KtMessageList.h"

#include "../SaverMembers.h"

namespace {

// The non-prompting saver with its message lists printed instead of shown.
class PrintingSaver : public NonPromptingProbSpecSaver {
public:
    explicit PrintingSaver(KhProbSpec* spec) : NonPromptingProbSpecSaver(nullptr, nullptr, spec) {}
    void reportMessages(const KtMessageList& messages) override {
        std::printf("message:");
        for (const KtMessage* m = messages.first(); m; m = m->next())
            std::printf(" %s", m->text().charsOrEmpty());
        std::printf("\n");
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: SaveMembersProgram <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    KhProbSpec spec;
    spec.probDef.path = (folder + "/walk.pdf").c_str();
    spec.unscaledBodyDef.path = (folder + "/walk.bdf").c_str();
    spec.scaleDef.path = (folder + "/walk.sdf").c_str();
    spec.limits.path = (folder + "/walk.lmt").c_str();
    savertest::Members members;
    PrintingSaver saver(&spec);
    const bool saved = saver.saveChanged(members.view());
    std::printf("%s\n", saved ? "saved" : "stopped");
    return 0;
}
