// Hostile input for the model library's readers: special files given as the file are refused
// at once, and include offsets that take a body id beyond the bound or the int range are
// refused with an error naming the include, each read under a deadline; a failed read of a
// definition, scaling or mapping keeps what the object held before.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "model/KaGraphicScaling.h"
#include "model/KaModelData.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/HostileInputSupport.h"

namespace {

using testsupport::failedIfError;
using testsupport::HostileInputCase;
using testsupport::HostileRead;
using testsupport::ScratchDir;

// The outcome is taken from the message list, as the read's own result is not used here. Passing
// true makes the read resolve INCLUDE blocks, which the offset cases depend on.
HostileRead readDefinition(const std::string& path) {
    KaModelData d;
    d.readFile(path.c_str(), true);
    return failedIfError();
}

// The written text serves as a snapshot of the object, so a comparison covers what the writer puts
// out and nothing more.
std::string definitionText(const KaModelData& d) {
    std::ostringstream out;
    d.write(out);
    return out.str();
}

// A failed read leaves the definition held before (one material) as it was.
HostileRead readDefinitionOver(const std::string& path) {
    KaModelData d;
    // Gives the object some content first. With an empty one, a read that wrongly cleared it could
    // not be told from one that kept it.
    d.addDefaultMaterial();
    const std::string before = definitionText(d);
    d.readFile(path.c_str(), true);
    // The outcome is taken straight after the read, before the definition is written a second time
    // for the comparison.
    HostileRead r = failedIfError();
    r.previousKept = definitionText(d) == before;
    return r;
}

// This reader takes just the path, with no switch for includes, and reports through the message
// list like the definition's.
HostileRead readGraphicModel(const std::string& path) {
    KaGraphicModel m;
    m.readFile(path.c_str());
    return failedIfError();
}

// Starts from an empty scaling, so it says nothing about earlier content; readScalingOver does
// that.
HostileRead readScaling(const std::string& path) {
    KaGraphicScaling s;
    s.readFile(path.c_str(), true);
    return failedIfError();
}

// A file refused before it is read leaves the scaling read before (one for body 2) as it was.
HostileRead readScalingOver(const std::string& path) {
    KaGraphicScaling s;
    KaBodyScaling two;
    // The included leaf holds body 5, so a body 2 found after the read can come from nowhere but
    // this earlier content.
    two.id = 2;
    s.addBodyScaling(two, &KtDefaultMessageList);
    s.readFile(path.c_str(), true);
    HostileRead r = failedIfError();
    r.previousKept = s.hasBodyScaling(2);
    return r;
}

HostileRead checkScalingHeader(const std::string& path) {
    HostileRead r;
    // The check returns its verdict, so success is taken from there and not from the message list.
    r.succeeded = KaGraphicScaling().checkFileHeader(path.c_str());
    return r;
}

// The mapping's read returns whether it worked, unlike the scaling and definition helpers above,
// which go by the messages.
HostileRead readMapping(const std::string& path) {
    HostileRead r;
    r.succeeded = KaGraphicMapping().readFile(KtStr(path.c_str()), true);
    return r;
}

// Snapshot of a mapping, used like definitionText.
std::string mappingText(const KaGraphicMapping& m) {
    std::ostringstream out;
    m.write(out);
    return out.str();
}

// A failed read leaves the mapping held before (one slider group) as it was.
HostileRead readMappingOver(const std::string& path) {
    KaGraphicMapping m;
    // This text must stay readable when the mapping format changes. If it were refused, the
    // snapshot would be that of an empty mapping and the comparison would no longer show that
    // content is kept.
    std::istringstream earlier("Kyn Graphic Mapping File\nv1.0\n0\n0\nBLEND_EFFECT_MAP {\n"
                               "  SLIDER_GROUP: earlier\n  SLIDERS {\n    wink 1\n  }\n}\n");
    m.read(earlier, false);
    const std::string before = mappingText(m);
    HostileRead r;
    r.succeeded = m.readFile(KtStr(path.c_str()), true);
    r.previousKept = mappingText(m) == before;
    return r;
}

// A static check that needs no mapping object. A file it cannot open gives a message of its own on
// top of the cause, so its cases expect two.
HostileRead checkMapping(const std::string& path) {
    HostileRead r;
    r.succeeded = KaGraphicMapping::checkFile(path.c_str());
    return r;
}

const char* const definitionHead = "Kyn Graphic Model File\nv2.00\n";

// A complete body whose parent is GLOBAL, so the leaf does not depend on another body and the
// offset is the one thing that can go wrong.
std::string definitionBody(int id) {
    return "BODY {\n  NAME: A\n  ID: " + std::to_string(id) +
           "\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
           "    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: GLOBAL\n}\n";
}

// A model definition including a one-body leaf (body id 5) at the offset.
std::function<std::string(const ScratchDir&)> definitionIncluding(long long offset) {
    // Returns a function because the scratch directory does not exist until the case runs; the
    // offset is captured by value since the outer call has ended by then. The leaf's id 5 decides
    // the outcomes: 5 + 2147483647 = 2147483652 does not fit an int, 5 + 999996 = 1000001 is one
    // beyond the bound, and 5 - 5 = 0 is below the first valid id.
    return [offset](const ScratchDir& dir) {
        writeWhole(dir.file("leaf.kgm"), definitionHead + definitionBody(5));
        const std::string top = dir.file("top.kgm");
        writeWhole(top, std::string(definitionHead) +
                            "INCLUDE {\n  FILE_NAME: " + dir.file("leaf.kgm") +
                            "\n  BODY_ID_OFFSET: " + std::to_string(offset) + "\n}\n");
        // The reader is given the including file; the leaf is reached through its INCLUDE block.
        return top;
    };
}

const char* const scalingHead = "Kyn Graphic Scaling File\nv1.00\n";

// A scaling including a one-body leaf (body id 5) at the offset.
std::function<std::string(const ScratchDir&)> scalingIncluding(long long offset) {
    // Works like definitionIncluding, with body 5 again in the leaf. 5 + 2147483646 = 2147483651
    // overflows an int, while 5 + 2000000000 = 2000000005 still fits and has to be caught by the
    // bound of 1000000. The sum must therefore be formed in a wider type or checked before adding.
    return [offset](const ScratchDir& dir) {
        // The leaf is a valid file by itself, with one record and its correction vector, so the
        // refusal comes from the offset and not from the leaf's content.
        writeWhole(dir.file("leaf.kgs"),
                   std::string(scalingHead) +
                       "0 0 5\n1\n1 0 0\n0 1 0\n0 0 1\n1 1 1\n0\n0 5\n0 0 0\n");
        const std::string top = dir.file("top.kgs");
        writeWhole(top, std::string(scalingHead) +
                            "INCLUDE {\n  FILE_NAME: " + dir.file("leaf.kgs") +
                            "\n  BODY_ID_OFFSET: " + std::to_string(offset) + "\n}\n");
        return top;
    };
}

using ModelHostileInput = testsupport::HostileInputTest;

// The steps and checks are in the shared fixture. The alias gives these cases a suite name of
// their own, so they can be told apart from other suites built on the same fixture.
TEST_P(ModelHostileInput, IsRefusedAtOnce) {
    expectRefused();
}

using testsupport::directoryNamed;
using testsupport::fileWith;
using testsupport::gzipFile;
using testsupport::namedPipe;
using testsupport::zeroDevice;

// The same message is expected for pipes and for devices, whichever reader is given them.
const char* const notRegular = testsupport::kNotRegular;

// Each case names a file maker, a reader and the messages to look for; an empty list, as for
// directories, asks for no particular text. '@' holds the place of the path, which depends on the
// scratch directory. The zero bytes are appended as single characters because a literal converted
// to std::string would end at them. The long line is 17 blocks of 1048576 characters, 17825792 in
// all, which is beyond the cap of 16777216, yet the gzip file holding it stays small.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelHostileInput,
    ::testing::Values(
        HostileInputCase{"DefinitionFromPipe", namedPipe("m.kgm"), readDefinition, {notRegular}},
        HostileInputCase{"DefinitionFromDevice", zeroDevice("m.kgm"), readDefinition, {notRegular}},
        HostileInputCase{"DefinitionFromDirectory", directoryNamed("m.kgm"), readDefinition, {}},
        HostileInputCase{
            "GraphicModelFromPipe", namedPipe("g.kgm"), readGraphicModel, {notRegular}},
        HostileInputCase{"ScalingFromPipe", namedPipe("s.kgs"), readScalingOver, {notRegular}},
        HostileInputCase{"ScalingFromDevice", zeroDevice("s.kgs"), readScalingOver, {notRegular}},
        HostileInputCase{
            "ScalingHeaderFromPipe", namedPipe("s.kgs"), checkScalingHeader, {notRegular}},
        HostileInputCase{"MappingFromPipe", namedPipe("m.dof"), readMapping, {notRegular}},
        HostileInputCase{"MappingFromDirectory", directoryNamed("m.dof"), readMapping, {}},
        HostileInputCase{"MappingCheckFromPipe",
                         namedPipe("m.dof"),
                         checkMapping,
                         {notRegular, "Unable to open file '@'."}},
        HostileInputCase{"MappingCheckFromDevice",
                         zeroDevice("m.dof"),
                         checkMapping,
                         {notRegular, "Unable to open file '@'."}},
        // 5 plus the int limit overflows; 5 plus 999,996 passes the body-id bound.
        HostileInputCase{
            "DefinitionOffsetOverflowsInt",
            definitionIncluding(2147483647),
            readDefinition,
            {"would get the id 2147483652 after the offset 2147483647", "Unable to include file "}},
        HostileInputCase{"DefinitionOffsetBeyondBound",
                         definitionIncluding(999996),
                         readDefinitionOver,
                         {"would get the id 1000001", "Unable to include file "}},
        HostileInputCase{"DefinitionOffsetBelowOne",
                         definitionIncluding(-5),
                         readDefinition,
                         {"would get the id 0", "Unable to include file "}},
        HostileInputCase{
            "ScalingOffsetNearIntLimit",
            scalingIncluding(2147483646),
            readScaling,
            {"/leaf.kgs\" with the offset 2147483646 would give body 5 the id 2147483651",
             "Unable to include sub-scaling."}},
        HostileInputCase{"ScalingOffsetHuge",
                         scalingIncluding(2000000000),
                         readScaling,
                         {"with the offset 2000000000 would give body 5 the id 2000000005",
                          "Unable to include sub-scaling."}},
        HostileInputCase{
            "ScalingOffsetBeyondBound",
            scalingIncluding(999996),
            readScalingOver,
            {"with the offset 999996 would give body 5 the id 1000001, which is beyond 1000000.",
             "Unable to include sub-scaling."}},
        // A zero byte would cut a name short.
        HostileInputCase{
            "DefinitionZeroByte",
            fileWith("z.kgm", std::string(definitionHead) + "BODY {\n  NAME: A" + '\0' + "B\n}\n"),
            readDefinitionOver,
            {"Line 4 of \"@\" holds a zero byte."}},
        HostileInputCase{
            "GraphicModelZeroByte",
            fileWith("z.kgm", std::string(definitionHead) + "BODY {\n  NAME: A" + '\0' + "B\n}\n"),
            readGraphicModel,
            {"Line 4 of \"@\" holds a zero byte."}},
        HostileInputCase{"ScalingZeroByte",
                         fileWith("z.kgs", std::string(scalingHead) + "0 0 5" + '\0' + "\n"),
                         readScalingOver,
                         {"Line 3 of \"@\" holds a zero byte."}},
        HostileInputCase{"MappingZeroByte",
                         fileWith("z.dof", std::string("Kyn Graphic Mapping File\nv1.0\n0\n0\n"
                                                       "INCLUDE {\n  FILE_NAME: a") +
                                               '\0' + "b\n}\n"),
                         readMappingOver,
                         {"Line 6 of \"@\" holds a zero byte."}},
        // 17 MiB on one line: the tag reader's cap stops it; the rest of the file is never
        // taken into memory whole.
        HostileInputCase{"MappingLineBeyondTheCap",
                         gzipFile("l.dof.gz",
                                  "Kyn Graphic Mapping File\nv1.0\n0\n0\nBLEND_EFFECT_MAP: ",
                                  std::string(1 << 20, 'x'), 17, "\n"),
                         readMappingOver,
                         {"Line longer than 16777216 characters", "Unable to read file '@'."}}),
    testsupport::hostileInputName);

} // namespace
