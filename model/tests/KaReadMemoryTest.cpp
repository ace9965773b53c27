// Exhausted memory in the model library's readers: every allocation of a read fails in turn.
// The read then either ends as a whole read would, or fails with an error on the default list
// (never an escaping std::bad_alloc, never a half-read success) and leaves the object as a
// failed read must: the model definition, the mapping and the scaling keep what they held
// before, the graphic model is cleared. Where the reader meets the failure itself the error is
// "Insufficient memory."; a stream's number extraction turns it into its own failure, which
// the reader reports as a bad number.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "model/KaGraphicScaling.h"
#include "model/KaModelData.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/AllocationFailureSupport.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

using testsupport::readWhole;
using testsupport::runWithAllocationFailure;
using testsupport::ScratchDir;
using testsupport::testData;
using testsupport::writeWhole;

using Outcome = testsupport::AllocationOutcome;

struct MemoryCase {
    const char* name;
    // Writes the files into the directory and gives the path to read.
    std::function<std::string(const ScratchDir&)> make;
    std::function<Outcome(const ScratchDir&, const std::string&, long)> read;
};

void PrintTo(const MemoryCase& c, std::ostream* os) {
    *os << c.name;
}

std::string definitionText(const KaModelData& d) {
    std::ostringstream out;
    d.write(out);
    return out.str();
}

// A one-body definition read before the definition under test, which the read appends to.
const char* const previousDefinition = "Kyn Graphic Model File\nv2.00\nBODY {\n  NAME: Earlier\n"
                                       "  COORDINATE_SYSTEM {\n    TRANSLATION: 1 2 3\n"
                                       "    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: GLOBAL\n}\n";

// The model file of the tests with an INCLUDE of a one-body leaf at the offset 100.
std::string modelWithInclude(const ScratchDir& dir) {
    writeWhole(dir.file("leaf.kgm"), std::string("Kyn Graphic Model File\nv2.00\n") +
                                         "BODY {\n  NAME: Leaf\n  ID: 5\n  COORDINATE_SYSTEM {\n"
                                         "    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 X Y Z\n"
                                         "  }\n  PARENT_NAME: GLOBAL\n}\n");
    const std::string top = dir.file("top.kgm");
    writeWhole(top, readWhole(testData("v2_model.kgm")) + "INCLUDE {\n  FILE_NAME: " +
                        dir.file("leaf.kgm") + "\n  BODY_ID_OFFSET: 100\n}\n");
    return top;
}

Outcome readDefinition(const ScratchDir& dir, const std::string& path, long succeeding) {
    KaModelData d;
    writeWhole(dir.file("previous.kgm"), previousDefinition);
    d.readFile(dir.file("previous.kgm").c_str(), true);
    Outcome o;
    o.failed = definitionText(d);
    const KtMessageMark mark = KtDefaultMessageList.mark();
    o.reached = runWithAllocationFailure(succeeding, [&] { d.readFile(path.c_str(), true); });
    o.succeeded = !KtDefaultMessageList.errorSince(mark);
    o.after = definitionText(d);
    return o;
}

std::string graphicModelText(const KaGraphicModel& m) {
    std::string text = "bodies:";
    for (int id = 0; id < m.bodies.count(); ++id)
        if (const KaBody* b = m.body(id))
            text += " " + std::to_string(id) + "=" + b->name().charsOrEmpty();
    return text + ", materials: " + std::to_string(m.materials.count());
}

Outcome readGraphicModel(const ScratchDir&, const std::string& path, long succeeding) {
    KaGraphicModel m;
    Outcome o;
    const KtMessageMark mark = KtDefaultMessageList.mark();
    o.reached = runWithAllocationFailure(succeeding, [&] { m.readFile(path.c_str()); });
    o.succeeded = !KtDefaultMessageList.errorSince(mark);
    o.after = graphicModelText(m);
    o.failed = graphicModelText(KaGraphicModel());
    return o;
}

std::string mappingText(const KaGraphicMapping& m) {
    std::ostringstream out;
    m.write(out);
    return out.str();
}

Outcome readMapping(const ScratchDir&, const std::string& path, long succeeding) {
    KaGraphicMapping m;
    std::istringstream earlier("Kyn Graphic Mapping File\nv1.0\n0\n0\nBLEND_EFFECT_MAP {\n"
                               "  SLIDER_GROUP: earlier\n  SLIDERS {\n    wink 1\n  }\n}\n");
    m.read(earlier, false);
    Outcome o;
    o.failed = mappingText(m);
    const KtStr name(path.c_str());
    o.reached = runWithAllocationFailure(succeeding, [&] { o.succeeded = m.readFile(name, true); });
    o.after = mappingText(m);
    return o;
}

std::string scalingText(const KaGraphicScaling& s) {
    std::ostringstream out;
    const_cast<KaGraphicScaling&>(s).write(out);
    return out.str();
}

Outcome readScaling(const ScratchDir&, const std::string& path, long succeeding) {
    KaGraphicScaling s;
    KaBodyScaling two;
    two.id = 2;
    s.addBodyScaling(two, &KtDefaultMessageList);
    Outcome o;
    o.failed = scalingText(s);
    const KtMessageMark mark = KtDefaultMessageList.mark();
    o.reached = runWithAllocationFailure(succeeding, [&] { s.readFile(path.c_str(), true); });
    o.succeeded = !KtDefaultMessageList.errorSince(mark);
    o.after = scalingText(s);
    return o;
}

// A one-body scaling (body 5) that includes the same body of a leaf at the offset 10.
std::string scalingWithInclude(const ScratchDir& dir) {
    const std::string body = "0 0 5\n1\n1 0 0\n0 1 0\n0 0 1\n1 2 1\n0\n0 5\n0 0.5 0\n";
    const std::string head = "Kyn Graphic Scaling File\nv1.00\n";
    writeWhole(dir.file("leaf.kgs"), head + body);
    const std::string top = dir.file("top.kgs");
    writeWhole(top, head + body + "INCLUDE {\n  FILE_NAME: " + dir.file("leaf.kgs") +
                        "\n  BODY_ID_OFFSET: 10\n}\n");
    return top;
}

std::function<std::string(const ScratchDir&)> dataFile(const char* name) {
    return [name](const ScratchDir&) { return testData(name); };
}

class ModelReadMemory : public ::testing::TestWithParam<MemoryCase> {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
    ScratchDir dir;
};

TEST_P(ModelReadMemory, EveryFailedAllocationIsReportedAndKeepsOrClearsTheData) {
    const MemoryCase& c = GetParam();
    const std::string path = c.make(dir);
    testsupport::expectEveryAllocationFailureHandled(
        [&](long succeeding) { return c.read(dir, path, succeeding); });
}

INSTANTIATE_TEST_SUITE_P(
    Readers, ModelReadMemory,
    ::testing::Values(
        MemoryCase{"ModelDefinitionWithInclude", modelWithInclude, readDefinition},
        MemoryCase{"GraphicModelVersion2", dataFile("v2_model.kgm"), readGraphicModel},
        MemoryCase{"GraphicModelVersion1", dataFile("v1_model.kgm"), readGraphicModel},
        MemoryCase{"Mapping", dataFile("two_bodies.dof"), readMapping},
        MemoryCase{"ScalingWithInclude", scalingWithInclude, readScaling}),
    [](const ::testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

} // namespace
