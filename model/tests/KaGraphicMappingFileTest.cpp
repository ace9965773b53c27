// The graphic mapping file: byte-exact read and write, header checks, the messages of bad
// records and sections, includes with offsets, compressed files, cycles, and saving.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "model/KaGraphicMapping.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

// Feeds mapping files, as text or on disk, to the reader and compares the resulting mapping, the
// messages and the text written back. Small builders put files together from this header, body
// records and sections, so that a case shows just the part it is about. Reading appends its
// complaints to a global message list; the fixtures empty that list around a test, and the helpers
// take the messages newest first, so the root cause comes last. Includes stay unresolved unless
// the caller asks for them, after which the included bodies and variables are merged with shifted
// ids. The save tests check that whatever the reader would refuse is not written.
const char* const header = "Kyn Graphic Mapping File\nv1.0\n";
// A complete record of body b whose translation X is driven by id v.
std::string record(int b, int v) {
    // The first entry line gives translation X the variable v; the five zeros leave the other
    // transforms undriven.
    return std::to_string(b) + "\n1 2 3 6 5 4\n" + std::to_string(v) + "\n0\n0\n0\n0\n0\n";
}

// The state of the stream is not checked, so a refused write shows up here as an empty string.
std::string written(const KaGraphicMapping& m) {
    std::ostringstream os;
    m.write(os);
    return os.str();
}

// Reads text; returns the messages, newest first, joined.
std::string readText(KaGraphicMapping& m, const std::string& text, bool resolve = false) {
    std::istringstream is(text);
    // The verdict of read is dropped: callers judge the outcome by the messages, and an empty
    // string means that nothing was reported.
    m.read(is, resolve);
    return takeJoinedMessages();
}

class KaGraphicMappingFileTest : public ::testing::Test {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

TEST_F(KaGraphicMappingFileTest, TheWritersFormReadsAndWritesBackByteForByte) {
    std::string text = readWhole(testData("two_bodies.dof"));
    // Without this check a missing test file would show up as a confusing header error further
    // down.
    ASSERT_FALSE(text.empty());
    KaGraphicMapping m;
    EXPECT_EQ(readText(m, text), "");
    EXPECT_EQ(m.numSysVars, 7);
    ASSERT_EQ(m.numBodyMaps(), 2);
    const KaSysVarComb* rx = m.bodyMap(3)->transformForDof(4)->sysVarComb();
    ASSERT_NE(rx, nullptr);
    EXPECT_FLOAT_EQ(rx->constant(), 0.5f);
    EXPECT_EQ(rx->termId(1), 4);
    EXPECT_FLOAT_EQ(rx->termCoefficient(1), -0.25f);
    EXPECT_EQ(m.sliderSysVar("smile", "face"), 7);
    // Comparing the text as well as the values shows that number format and layout are kept.
    EXPECT_EQ(written(m), text);

    KaGraphicMapping again;
    EXPECT_EQ(readText(again, written(m)), "");
    EXPECT_TRUE(again == m);
}

TEST_F(KaGraphicMappingFileTest, EverySectionRoundTrips) {
    KaGraphicMapping m;
    KaUnlockedBodyMap map;
    map.setBodyId(12);
    // Transforms are added out of order, and codes 2 to 4 are missing until completeTransforms
    // fills them in; the writer refuses a body that lacks one of the six.
    map.addTransform(5, 3);
    map.addTransform(1, 2);
    KtDArray<int> ids;
    KtDArray<float> coefficients;
    ids.append(1);
    // A small coefficient whose text form has to come back as an equal value, or the comparison of
    // the two mappings fails.
    coefficients.append(1.23457e-05f);
    map.addCombTransform(6, ids, coefficients, -2.5f);
    map.completeTransforms();
    m.addBodyMap(map);
    m.textureIndexMaps.append(KaTextureIndexMap{3, 9});
    m.textureIndexMaps.append(KaTextureIndexMap{4, 1});
    m.sliderGroups.push_back(KaSliderGroup{"face", {KaSlider{"smile", 2}, KaSlider{"blink", 3}}});
    // A group without sliders has to survive the round trip too.
    m.sliderGroups.push_back(KaSliderGroup{"empty", {}});
    // The offset -1 means that none was given. It is left out of the text, and the reader restores
    // -1 when the key is absent.
    m.addInclude("/some/where.dof", 4, -1);
    // The opposite case: an explicit variable offset of 8 is written out and read back.
    m.addInclude("rel.dof", 0, 8);
    std::string text = written(m);
    EXPECT_EQ(text.find("SYSTEM_VARIABLE_ID_OFFSET: -1"), std::string::npos);
    KaGraphicMapping back;
    EXPECT_EQ(readText(back, text), "");
    EXPECT_TRUE(back == m);
    EXPECT_EQ(back.includeAt(0)->sysVarIdOffset, -1);
    EXPECT_EQ(written(back), text);
}

// One header text with the verdict and the messages that readHeader must give for it.
struct HeaderCase {
    const char* label;
    const char* text;
    bool ok;
    const char* message;
};

class KaGraphicMappingHeaderTest : public ::testing::TestWithParam<HeaderCase> {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

TEST_P(KaGraphicMappingHeaderTest, Checks) {
    std::istringstream is(GetParam().text);
    // readHeader is static and consumes just the stream, so no mapping is needed.
    EXPECT_EQ(KaGraphicMapping::readHeader(is), GetParam().ok);
    EXPECT_EQ(takeJoinedMessages(), GetParam().message);
}

const HeaderCase headerCases[] = {
    {"MagicWithMoreText", "Kyn Graphic Mapping File (edited)\nv1.0\n", true, ""},
    {"Version199", "Kyn Graphic Mapping File\nv1.99\n", true, ""},
    {"AnyLeadingCharacter", "Kyn Graphic Mapping File\nx1.5\n", true, ""},
    {"ShortMagic", "Kyn Graphic Map\nv1.0\n", false, "Invalid datafile header id."},
    {"Version2", "Kyn Graphic Mapping File\nv2.0\n", false,
     "Unsupported datafile version 2.00.  Application uses version 1.00."},
    {"Version09", "Kyn Graphic Mapping File\nv0.9\n", false,
     "Unsupported datafile version 0.90.  Application uses version 1.00."},
    {"NoVersion", "Kyn Graphic Mapping File\nv\n", false,
     "Unable to read datafile version number."},
    {"Empty", "", false, "Error reading file."},
    {"LongFirstLine",
     "Kyn Graphic Mapping File......................................................."
     "....................\nv1.0\n",
     false, "Error reading file."},
};

INSTANTIATE_TEST_SUITE_P(Lines, KaGraphicMappingHeaderTest, ::testing::ValuesIn(headerCases),
                         [](const ::testing::TestParamInfo<HeaderCase>& info) {
                             return std::string(info.param.label);
                         });

// A whole file text, the messages expected from it, and the number of body maps that must remain
// afterwards.
struct ReadCase {
    const char* label;
    std::string text;
    std::string messages; // newest first
    int bodyMapsAfter;
};

class KaGraphicMappingReadTest : public ::testing::TestWithParam<ReadCase> {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

TEST_P(KaGraphicMappingReadTest, Reports) {
    // A fresh mapping for each case, so the count below comes from this text alone.
    KaGraphicMapping m;
    EXPECT_EQ(readText(m, GetParam().text), GetParam().messages);
    EXPECT_EQ(m.numBodyMaps(), GetParam().bodyMapsAfter);
}

// A valid file with one variable and one body, to which the section cases append their text. It
// has to be defined before readCases, whose initialisers use it, because objects of one file are
// initialised in the order of their definitions.
const std::string oneBody = std::string(header) + "1\n1\n" + record(1, 1);

// A record of body 3 whose rotation X is the combination given by the entry line.
std::string combRecord(const std::string& entry) {
    // The entry stands fourth, after three zeros. A negative first number n announces a
    // combination with -n - 1 terms, followed by the constant and the pairs of variable id and
    // coefficient. So "-3 0.5 7 1e39 4 25" has two terms and the constant 0.5, and "-2 0.5 7 inf"
    // has one term.
    return std::string(header) + "7\n1\n3\n1 2 3 6 5 4\n0\n0\n0\n" + entry + "\n0\n0\n";
}

// "body 0" appears when no record was read before the failing one. The transform number in the
// last message is the 4 of rotation X.
const std::string badPairOfBody3 =
    "Unable to read file. | Unable to read Body Map.  Last successfully read body map was for "
    "body 0. | Cannot read sysvar/coefficent pair for transform #4, body id 3.";
const std::string badConstantOfBody3 =
    "Unable to read file. | Unable to read Body Map.  Last successfully read body map was for "
    "body 0. | Unable to read constant for linear combination for transform #4, body 3.";

// An error inside a body record discards the records read before it as well: with code 7 in the
// second record, the good first one is gone and 0 maps remain. An error in a later section leaves
// the body maps in place, hence the 1 in those cases. A body given twice or a variable count that
// is too small is reported, but the map is kept.
const ReadCase readCases[] = {
    {"BadHeader", "Kyn\nv1.0\n",
     "Unable to read file. | Invalid datafile. | Unable to validate datafile header. | Invalid "
     "datafile header id.",
     0},
    {"NoVariableCount", std::string(header) + "x", "Error reading number of variables\n", 0},
    {"NoBodyCount", std::string(header) + "3\n", "Error reading number of bodies\n", 0},
    {"RecordWithCodeSeven",
     std::string(header) + "1\n2\n" + record(1, 1) + "2\n1 2 3 4 5 7\n0\n0\n0\n0\n0\n0\n",
     "Unable to read file. | Unable to read Body Map.  Last successfully read body map was for "
     "body 1. | Invalid transformation type (7) for body id 2.",
     0},
    {"TruncatedRecord", std::string(header) + "1\n2\n" + record(1, 1) + "2\n1 2 3",
     "Unable to read file. | Unable to read Body Map.  Last successfully read body map was for "
     "body 1. | Cannot read transformation type for body id 2.",
     0},
    {"TwoRecordsForOneBody", std::string(header) + "1\n2\n" + record(4, 1) + record(4, 1),
     "The mapping for body 4 is specified multiple times.", 1},
    {"RepeatedCode", std::string(header) + "1\n1\n4\n1 1 3 6 5 4\n0\n0\n0\n0\n0\n0\n",
     "Unable to read file. | Unable to read Body Map.  Last successfully read body map was for "
     "body 0. | Repeated transformation type (1) for body id 4.",
     0},
    {"NegativeBodyId", std::string(header) + "1\n1\n" + record(-3, 1),
     "Unable to read file. | Unable to read Body Map.  Last successfully read body map was for "
     "body 0. | Invalid body id -3.",
     0},
    {"HugeBodyId", std::string(header) + "1\n1\n" + record(2000000000, 1),
     "Unable to read file. | Unable to read Body Map.  Last successfully read body map was for "
     "body 0. | Invalid body id 2000000000.",
     0},
    {"FewerVariablesDeclared", std::string(header) + "3\n1\n5\n1 2 3 6 5 4\n5\n0\n0\n0\n0\n0\n",
     "Mapping file specifies 3 variables, but actually uses 5 variables.", 1},
    {"NoBodiesSectionsOnly", std::string(header) + "0\n0\nMATERIAL_TEXTURE_INDEX_MAPS: 3 2\n", "",
     0},
    {"UnknownSection", oneBody + "SOMETHING: 1\n",
     "Unable to read file. | Invalid tag 'SOMETHING' in mapping file.", 1},
    {"EndStopsTheSections", oneBody + "END: now\nrubbish that is never read {\n", "", 1},
    {"BareEndStopsTheSections",
     oneBody + "MATERIAL_TEXTURE_INDEX_MAPS: 3 2\n# done\n\n  END\nrubbish {\n", "", 1},
    {"EndInsideAWordIsATag", oneBody + "ENDING\n",
     "Unable to read file. | No ':' or '{' following tag 'ENDING'.", 1},
    {"IncludeBeforeBlendMap", oneBody + "INCLUDE {\n  FILE_NAME: a.dof\n}\nBLEND_EFFECT_MAP {\n}\n",
     "BLEND_EFFECT_MAP must be specified before IMPORT.", 1},
    {"InvalidMaterialId", oneBody + "MATERIAL_TEXTURE_INDEX_MAPS {\n  0 2\n}\n",
     "Unable to read material texture index maps. | Invalid material id '0' specified.", 1},
    {"NonNumericSysVar", oneBody + "MATERIAL_TEXTURE_INDEX_MAPS: 3 x\n",
     "Unable to read material texture index maps. | Invalid sysvar id '0' specified.", 1},
    {"RepeatedSlider",
     oneBody + "BLEND_EFFECT_MAP {\n  SLIDER_GROUP: f\n  SLIDERS {\n    b 1\n    a 2\n    b "
               "1\n  }\n}\n",
     "Unable to blend effect map. | Slider b appears multiple times with different mappings.", 1},
    {"SliderGroupAsBlock", oneBody + "BLEND_EFFECT_MAP {\n  SLIDER_GROUP {\n  f\n  }\n}\n",
     "Unable to blend effect map. | Invalid value for SLIDER_GROUP in BLEND_EFFECT_MAP "
     "section.",
     1},
    {"SliderWithoutId",
     oneBody + "BLEND_EFFECT_MAP {\n  SLIDER_GROUP: f\n  SLIDERS {\n    a 1\n    b\n  }\n}\n",
     "Unable to blend effect map. | Unable to read sysvar id from SLIDERS section.", 1},
    {"SliderNonNumericId", oneBody + "BLEND_EFFECT_MAP {\n  SLIDER_GROUP: f\n  SLIDERS: a x\n}\n",
     "Unable to blend effect map. | Unable to read sysvar id from SLIDERS section.", 1},
    {"SliderIdZero", oneBody + "BLEND_EFFECT_MAP {\n  SLIDER_GROUP: f\n  SLIDERS: a 0\n}\n",
     "Unable to blend effect map. | Invalid sysvar id '0' specified.", 1},
    {"SlidersWithoutGroup", oneBody + "BLEND_EFFECT_MAP {\n  SLIDERS: a 1\n}\n",
     "Unable to blend effect map. | No SLIDER_GROUP specified in BLEND_EFFECT_MAP section.", 1},
    {"UnknownBlendKey", oneBody + "BLEND_EFFECT_MAP {\n  COLOR: red\n}\n",
     "Unable to blend effect map. | Unrecognized key word \"COLOR\" in BLEND_EFFECT_MAP "
     "section.",
     1},
    {"GroupNameWithBlank",
     oneBody + "BLEND_EFFECT_MAP {\n  SLIDER_GROUP: my face\n  SLIDERS: a 1\n}\n",
     "Unable to blend effect map. | Invalid value for SLIDER_GROUP in BLEND_EFFECT_MAP "
     "section. | Slider group names cannot contain spaces.",
     1},
    {"IncludeWithoutFile", oneBody + "INCLUDE {\n  BODY_ID_OFFSET: 3\n}\n",
     "Unable to read include. | No FILE_NAME specified.", 1},
    {"IncludeBadOffset", oneBody + "INCLUDE {\n  FILE_NAME: a\n  body_id_offset: x\n}\n",
     "Unable to read include. | Invalid value for body_id_offset. | Invalid integer value.", 1},
    {"IncludeUnknownKey", oneBody + "INCLUDE {\n  FILE: a\n}\n",
     "Unable to read include. | Unrecognized key word \"FILE\".", 1},
    // Constants and coefficients are stored as floats: a value beyond float range would become
    // an infinity that could never be saved again.
    {"CoefficientBeyondFloatRange", combRecord("-3 0.5 7 1e39 4 25 "), badPairOfBody3, 0},
    {"NegativeCoefficientBeyondFloatRange", combRecord("-2 0.5 7 -3.5e38 "), badPairOfBody3, 0},
    {"CoefficientBeyondDoubleRange", combRecord("-2 0.5 7 1e400 "), badPairOfBody3, 0},
    {"CoefficientInfinityWord", combRecord("-2 0.5 7 inf "), badPairOfBody3, 0},
    {"ConstantBeyondFloatRange", combRecord("-2 4e38 7 1 "), badConstantOfBody3, 0},
    {"ConstantNan", combRecord("-2 nan 7 1 "), badConstantOfBody3, 0},
    {"LargestFloatsRead", combRecord("-2 -3.40282e38 7 3.40282e38 "), "", 1},
};

INSTANTIATE_TEST_SUITE_P(Files, KaGraphicMappingReadTest, ::testing::ValuesIn(readCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(KaGraphicMappingFileTest, SectionDetails) {
    KaGraphicMapping m;
    // Keys are accepted in lower case, and numbers after the pair "3 9" are ignored, as is the
    // text after the offset 4. Two SLIDERS entries under one SLIDER_GROUP make two groups of the
    // same name.
    EXPECT_EQ(readText(m, oneBody + "MATERIAL_TEXTURE_INDEX_MAPS: 3 9\n"
                                    "MATERIAL_TEXTURE_INDEX_MAPS {\n  3 9 4\n}\n"
                                    "BLEND_EFFECT_MAP {\n  slider_group: f\n  SLIDERS {\n  }\n"
                                    "  SLIDERS: z 1\n}\n"
                                    "INCLUDE {\n  file_name: $HOME/x.dof\n"
                                    "  SYSTEM_VARIABLE_ID_OFFSET: 4 and more\n}\n"),
              "");
    // The one-line form and the block add one pair each, even though the pairs are equal.
    ASSERT_EQ(m.numTextureIndexMaps(), 2);
    EXPECT_EQ(m.textureIndexMapAt(1).materialId, 3);
    EXPECT_EQ(m.textureIndexMapAt(1).sysVarId, 9);
    ASSERT_EQ(m.sliderGroups.size(), 2u);
    // The empty SLIDERS block gives a group too, just without sliders.
    EXPECT_TRUE(m.sliderGroups[0].sliders.empty());
    EXPECT_EQ(std::string(m.sliderGroups[1].name.chars()), "f");
    ASSERT_EQ(m.numIncludes(), 1);
    // The reader expands $HOME in the file name, so the test needs that variable in its
    // environment.
    EXPECT_EQ(std::string(m.includeAt(0)->fileName.chars()),
              std::string(getenv("HOME")) + "/x.dof");
    EXPECT_EQ(m.includeAt(0)->sysVarIdOffset, 4);
    // Unlike the variable offset, an omitted body offset is stored as 0.
    EXPECT_EQ(m.includeAt(0)->bodyIdOffset, 0);

    KaGraphicMapping comb;
    // The entries may share a line. Here "-1 0.25" is a combination of -(-1) - 1 = 0 terms with
    // the constant 0.25.
    EXPECT_EQ(readText(comb, std::string(header) + "0\n1\n2\n1 2 3 4 5 6\n0 0 0 -1 0.25 0 0\n"),
              "");
    EXPECT_EQ(comb.bodyMap(2)->transformForDof(4)->sysVarComb()->numTerms(), 0);
    // A constant alone is enough for the rotation to count as present.
    EXPECT_TRUE(comb.bodyMap(2)->hasRotationX());
}

TEST_F(KaGraphicMappingFileTest, IncludesResolveWithTheirOffsets) {
    ScratchDir dir;
    std::string sub = dir.path() + "/sub.dof";
    // The included file declares 3 variables and two bodies, whose translations X use variables 1
    // and 3.
    writeWhole(sub, std::string(header) + "3\n2\n" + record(1, 1) +
                        "2\n1 2 3 6 5 4\n3\n0\n0\n0\n0\n0\n" +
                        "BLEND_EFFECT_MAP {\n  SLIDER_GROUP: f\n  SLIDERS: a 1\n}\n");
    KaGraphicMapping m;
    EXPECT_EQ(readText(m,
                       std::string(header) + "4\n1\n" + record(1, 4) +
                           "INCLUDE {\n  FILE_NAME: " + sub + "\n  BODY_ID_OFFSET: 10\n}\n",
                       true),
              "");
    EXPECT_EQ(m.numIncludes(), 0);
    ASSERT_NE(m.bodyMap(11), nullptr);
    // With no variable offset given, the included ids are shifted by the 4 variables of the
    // including file: 1 + 4 = 5 and 3 + 4 = 7. The body ids move by the given 10, from 1 and 2 to
    // 11 and 12.
    EXPECT_EQ(m.bodyMap(11)->translationXSysVar(), 5);
    EXPECT_EQ(m.bodyMap(12)->translationXSysVar(), 7);
    // The 4 variables of the including file plus the 3 of the included one.
    EXPECT_EQ(m.numSysVars, 7);
    // The included file does define a slider group, but merging does not take it over.
    EXPECT_TRUE(m.sliderGroups.empty());
    // After resolving, the bodies belong to the mapping itself; a written INCLUDE would bring them
    // in again on the next read.
    EXPECT_EQ(written(m).find("INCLUDE"), std::string::npos);

    KaGraphicMapping unresolved;
    // The including file uses body 5 here, so the unshifted bodies 1 and 2 do not collide with it.
    EXPECT_EQ(readText(unresolved, std::string(header) + "4\n1\n" + record(5, 4) +
                                       "INCLUDE {\n  FILE_NAME: " + sub + "\n}\n"),
              "");
    // Without the resolve flag the include is just remembered, and resolveIncludes does the
    // merging later.
    EXPECT_EQ(unresolved.numIncludes(), 1);
    unresolved.resolveIncludes();
    EXPECT_EQ(takeJoinedMessages(), "");
    ASSERT_NE(unresolved.bodyMap(2), nullptr) << "offsets omitted keep the body ids";
    EXPECT_EQ(unresolved.bodyMap(1)->translationXSysVar(), 5);

    KaGraphicMapping collide;
    // Both files define body 1 and no offset separates them, so the merge must be refused.
    EXPECT_EQ(readText(collide,
                       std::string(header) + "4\n1\n" + record(1, 4) +
                           "INCLUDE {\n  FILE_NAME: " + sub + "\n}\n",
                       true),
              "Unable to include sub-mapping. | The resulting mapping would contain two mappings "
              "for body id 1.");
    // The refused include stays in the list and is not dropped silently.
    EXPECT_EQ(collide.numIncludes(), 1);
}

TEST_F(KaGraphicMappingFileTest, IncludeCyclesAndMissingFilesEndWithAnError) {
    ScratchDir dir;
    std::string a = dir.path() + "/a.dof", b = dir.path() + "/b.dof";
    // The two files include each other. The body offset of 1 keeps their ids apart, so a collision
    // of bodies cannot end the reading before the cycle is noticed.
    writeWhole(a, std::string(header) + "1\n1\n" + record(1, 1) + "INCLUDE {\n  FILE_NAME: " + b +
                      "\n  BODY_ID_OFFSET: 1\n}\n");
    writeWhole(b, std::string(header) + "1\n1\n" + record(1, 1) + "INCLUDE {\n  FILE_NAME: " + a +
                      "\n  BODY_ID_OFFSET: 1\n}\n");
    KaGraphicMapping m;
    EXPECT_FALSE(m.readFile(a.c_str(), true));
    std::vector<std::string> messages = takeMessages();
    // The checks below index from both ends of the list, so enough messages must exist first.
    ASSERT_GE(messages.size(), 3u);
    // The last entry is the oldest message and names the cause, while the first one comes from the
    // outermost file.
    EXPECT_EQ(messages.back(), "The mapping file '" + a + "' includes itself.");
    EXPECT_EQ(messages[messages.size() - 2], "Unable to include sub-mapping.");
    EXPECT_EQ(messages.front(), "Unable to read file '" + a + "'.");

    KaGraphicMapping missing;
    std::string none = dir.path() + "/none.dof";
    // Compares the first 32 characters, which are the include message and the separator; the
    // reason that follows is left open.
    EXPECT_EQ(readText(missing,
                       std::string(header) + "1\n0\nINCLUDE {\n  FILE_NAME: " + none + "\n}\n",
                       true)
                  .substr(0, 32),
              "Unable to include sub-mapping. |");
}

TEST_F(KaGraphicMappingFileTest, VeryDeepIncludeChainsEndWithAnError) {
    ScratchDir dir;
    auto name = [&](int i) { return dir.path() + "/chain" + std::to_string(i) + ".dof"; };
    // No file occurs twice in the chain, so the cycle check cannot stop it and a limit on the
    // depth has to.
    const int files = 40;
    for (int i = 0; i < files; ++i) {
        std::string text = std::string(header) + "1\n1\n" + record(1, 1);
        // The last file includes nothing, so the chain itself is finite and valid.
        if (i + 1 < files)
            text += "INCLUDE {\n  FILE_NAME: " + name(i + 1) + "\n  BODY_ID_OFFSET: 1\n}\n";
        writeWhole(name(i), text);
    }
    KaGraphicMapping m;
    EXPECT_FALSE(m.readFile(name(0).c_str(), true));
    std::vector<std::string> messages = takeMessages();
    ASSERT_FALSE(messages.empty());
    // The first 39 characters are compared, so the rest of the message may change without breaking
    // the test.
    EXPECT_EQ(messages.back().substr(0, 39), "Mapping includes are nested too deeply ");

    KaGraphicMapping shallow;
    // Starts at file 30 and so reads the ten files 30 to 39. The permitted depth therefore lies
    // between this chain and the one of 40.
    EXPECT_TRUE(shallow.readFile(name(files - 10).c_str(), true)) << takeJoinedMessages();
    EXPECT_EQ(shallow.numBodyMaps(), 10);
    // Every level shifts bodies and variables by 1, so body 1 and variable 1 of the innermost file
    // have moved nine times and arrive as 10.
    EXPECT_EQ(shallow.bodyMap(10)->translationXSysVar(), 10);
}

TEST_F(KaGraphicMappingFileTest, CompressedFilesAreWrittenAndFound) {
    ScratchDir dir;
    KaGraphicMapping m;
    ASSERT_EQ(readText(m, readWhole(testData("two_bodies.dof"))), "");
    // The ending .gz makes the writer compress; a plain name does not.
    std::string gz = dir.path() + "/m.dof.gz";
    m.writeFile(gz.c_str());
    EXPECT_EQ(takeJoinedMessages(), "");
    std::string bytes = readWhole(gz);
    ASSERT_GE(bytes.size(), 2u);
    // 0x1f and 0x8b are the two bytes that open a gzip stream.
    EXPECT_EQ((unsigned char)bytes[0], 0x1f);
    EXPECT_EQ((unsigned char)bytes[1], 0x8b);
    KaGraphicMapping back;
    // The name is given without .gz and no such file exists, so the reader has to find the
    // compressed one by itself.
    EXPECT_TRUE(back.readFile((dir.path() + "/m.dof").c_str(), true)) << takeJoinedMessages();
    EXPECT_TRUE(back == m);

    std::string plain = dir.path() + "/p.dof";
    m.writeFile(plain.c_str());
    // The uncompressed file must equal the original test file byte for byte.
    EXPECT_EQ(readWhole(plain), readWhole(testData("two_bodies.dof")));
    EXPECT_TRUE(KaGraphicMapping::checkFile(plain.c_str()));
    // A missing file gives the one open failure.
    EXPECT_FALSE(KaGraphicMapping::checkFile((dir.path() + "/none").c_str()));
    EXPECT_EQ(takeJoinedMessages(), "Unable to open file '" + dir.path() + "/none'.");
    writeWhole(dir.path() + "/bad.dof", "Kyn Graphic Mapping File\nv3.0\n");
    EXPECT_FALSE(KaGraphicMapping::checkFile((dir.path() + "/bad.dof").c_str()));
    EXPECT_EQ(takeJoinedMessages(),
              "Invalid datafile. | Unable to validate datafile header. | Unsupported datafile "
              "version 3.00.  Application uses version 1.00.");

    KaGraphicMapping failing;
    EXPECT_FALSE(failing.readFile((dir.path() + "/bad.dof").c_str(), true));
    // Looks at the newest message alone, since the header errors below it were compared in full
    // above.
    EXPECT_EQ(newestText(), "Unable to read file '" + dir.path() + "/bad.dof'.");
}

// Found by fuzzing: a coefficient of 66 digits was read as infinity and saved as "inf", so the
// saved mapping no longer read.
TEST_F(KaGraphicMappingFileTest, AFoundCoefficientBeyondFloatRangeIsRefused) {
    KaGraphicMapping m;
    // VANDRA_SOURCE_DIR has to be defined by the build, as the file is read from the source tree
    // and not from the scratch directory.
    const std::string path = std::string(VANDRA_SOURCE_DIR) +
                             "/model/fuzz/corpus/GraphicMappingReadFuzz/"
                             "coefficient-beyond-float";
    EXPECT_FALSE(m.readFile(path.c_str(), true));
    EXPECT_EQ(takeJoinedMessages(),
              "Unable to read file '" + path +
                  "'. | Unable to read file. | Unable to read Body Map.  Last successfully read "
                  "body map was for body 1. | Cannot read sysvar/coefficent pair for transform "
                  "#4, body id 3. | Line 22 of \"" +
                  path + "\" holds a zero byte.");
    // Body 1 had been read successfully before the error, yet the mapping ends up empty.
    EXPECT_EQ(m.numBodyMaps(), 0);
}

TEST_F(KaGraphicMappingFileTest, AFailedSaveKeepsTheOldFile) {
    ScratchDir dir;
    std::string path = dir.path() + "/keep.dof";
    // Known contents, so that a save which truncates or replaces the file before its checks are
    // done shows up.
    writeWhole(path, "old contents");
    KaGraphicMapping m;
    KaUnlockedBodyMap incomplete;
    incomplete.setBodyId(3);
    // One transform and no completeTransforms call, so five degrees of freedom are missing.
    incomplete.addTransform(1, 1);
    m.addBodyMap(incomplete);
    m.writeFile(path.c_str());
    EXPECT_EQ(takeJoinedMessages(),
              "Unable to write '" + path +
                  "'. | The mapping for body 3 does not hold one transformation for each degree "
                  "of freedom.");
    EXPECT_EQ(readWhole(path), "old contents");

    // Texts that the reader would not give back refuse the save.
    const struct {
        const char* label;
        const char* group;
        const char* slider;
        const char* include;
        const char* message;
    } unreadable[] = {
        {"line break in a file name", "g", "s", "a\nb.dof",
         "The include file name \"a\nb.dof\" cannot be written."},
        {"file name ending in a backslash", "g", "s", "a\\",
         "The include file name \"a\\\" cannot be written."},
        {"blank in a slider name", "g", "smile wide", "a.dof",
         "The slider name \"smile wide\" cannot be written."},
        {"blank in a group name", "my face", "s", "a.dof",
         "The slider group name \"my face\" cannot be written."},
        // A slider's line begins with its name: "}" would end the block, "#" make a comment.
        {"slider name beginning with a brace", "g", "}5", "a.dof",
         "The slider name \"}5\" cannot be written."},
        {"slider name beginning with a hash", "g", "#s", "a.dof",
         "The slider name \"#s\" cannot be written."},
    };
    for (const auto& c : unreadable) {
        KaGraphicMapping bad;
        bad.sliderGroups.push_back(KaSliderGroup{c.group, {KaSlider{c.slider, 1}}});
        bad.addInclude(c.include, 0, -1);
        bad.writeFile(path.c_str());
        EXPECT_EQ(takeJoinedMessages(), "Unable to write '" + path + "'. | " + c.message)
            << c.label;
        EXPECT_EQ(readWhole(path), "old contents") << c.label;
    }

    // Numbers that are not finite would be written as "inf" or "nan", which the reader refuses.
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        const char* label;
        float constant;
        float coefficient;
        const char* message;
    } unwritable[] = {
        {"infinite constant", infinity, 1.0f,
         "The constant of the linear combination for transform #5, body 2 cannot be written: it "
         "is not a finite number."},
        {"negative infinite coefficient", 0.5f, -infinity,
         "The coefficient of the linear combination for transform #5, body 2 cannot be "
         "written: it is not a finite number."},
        {"coefficient not a number", 0.5f, std::numeric_limits<float>::quiet_NaN(),
         "The coefficient of the linear combination for transform #5, body 2 cannot be "
         "written: it is not a finite number."},
    };
    for (const auto& c : unwritable) {
        KaUnlockedBodyMap map;
        map.setBodyId(2);
        // The five other codes get an undriven transform and code 5 the combination. The body is
        // then complete, and the number alone can make the save fail.
        for (int code : {1, 2, 3, 4, 6})
            map.addTransform(code, 0);
        KtDArray<int> ids;
        ids.append(3);
        ids.append(4);
        KtDArray<float> coefficients;
        // The first coefficient is a good one, so the check has to go through the later terms as
        // well.
        coefficients.append(2.0f);
        coefficients.append(c.coefficient);
        map.addCombTransform(5, ids, coefficients, c.constant);
        KaGraphicMapping bad;
        bad.addBodyMap(map);
        bad.writeFile(path.c_str());
        EXPECT_EQ(takeJoinedMessages(), "Unable to write '" + path + "'. | " + c.message)
            << c.label;
        EXPECT_EQ(readWhole(path), "old contents") << c.label;
        // Writing to a stream must refuse as well: it sets the fail state and leaves the stream
        // empty, so the numbers are checked before the first character goes out.
        std::ostringstream os;
        bad.write(os);
        EXPECT_TRUE(os.fail()) << c.label;
        EXPECT_EQ(os.str(), "") << c.label;
        // Discards the messages of the stream write, which would otherwise mix with those compared
        // in the next case.
        takeMessages();
    }

    // The directory does not exist, so the file cannot be created. Here just the kind of message
    // is checked, not its text.
    std::string inMissingDir = dir.path() + "/no/such/dir/m.dof";
    KaGraphicMapping empty;
    empty.writeFile(inMissingDir.c_str());
    EXPECT_TRUE(newestIsError());
}

} // namespace
