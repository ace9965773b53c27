// Saving numbers that are not finite: the readers of every model file refuse "inf" and "nan",
// so each writer refuses such a value with an error and the old file stays as it was.
#include "model/KaGraphicModel.h"
#include "model/KaGraphicScaling.h"
#include "model/testsupport/ModelElementTestSupport.h"

#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Runs one test body over several attempts to save an infinite or NaN value, through the version 1
// and version 2 model writers and the scaling writer. Each case supplies a function that builds
// its object and saves it to a given path, together with the message it must cause. The test puts
// an old file at that path first, then checks both the message and that the old contents survive.
const float infinity = std::numeric_limits<float>::infinity();
const float notANumber = std::numeric_limits<float>::quiet_NaN();

// Root 0 and body 1 placed at the origin, with material 1 and one triangle on body 1 whose
// second vertex's x is `x`.
void addBodyWithTriangle(KaGraphicModel& model, float x) {
    // The root and body 1 come before the polygon that refers to them. Callers that test a
    // placement pass a finite `x`, so that the triangle gives no reason for refusal.
    model.addReferenceSystemZero();
    model.createBody(1, 0, "Hip", KtCoordSystem());
    modeltest::addMaterial(model, 1, "skin");
    model.addPolygon(
        1, modeltest::polygonOf(1, 1, {KtPoint(0, 0, 0), KtPoint(x, 0, 0), KtPoint(0, 1, 0)}));
}

// Each `save` builds its own model or scaling, so the cases share no objects and can run in any
// order.
struct WriteCase {
    // Becomes part of the test's name, so it must be unique here and hold just letters, digits or
    // underscores.
    const char* name;
    // Saves something that holds a value that is not finite to the path.
    std::function<void(const std::string&)> save;
    const char* message; // expected among the messages
};

class NonFiniteWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(NonFiniteWrite, IsRefusedAndKeepsTheOldFile) {
    ScratchDir dir;
    const std::string path = dir.path() + "/saved";
    writeWhole(path, "old contents");
    // Drops messages from before the save, which could otherwise satisfy the search below.
    takeMessages();
    GetParam().save(path);
    const std::vector<std::string> messages = takeMessages();
    // Searches the list instead of comparing all of it, so further messages do not fail the case.
    EXPECT_NE(std::find(messages.begin(), messages.end(), GetParam().message), messages.end())
        << ::testing::PrintToString(messages);
    // A writer that opened the file for overwriting before it met the bad value would leave it
    // empty or cut short.
    EXPECT_EQ(readWhole(path), "old contents");
}

const char* const notFinite = "A value that is not a finite number cannot be written.";

INSTANTIATE_TEST_SUITE_P(
    Writers, NonFiniteWrite,
    ::testing::Values(
        WriteCase{"Version1Vertex",
                  [](const std::string& path) {
                      KaGraphicModel model;
                      addBodyWithTriangle(model, infinity);
                      model.writeV1File(path.c_str());
                  },
                  notFinite},
        WriteCase{"Version1Placement",
                  [](const std::string& path) {
                      KaGraphicModel model;
                      addBodyWithTriangle(model, 1);
                      // Changed in the stored body after creation; everything else in the model is
                      // finite, so the refusal must come from the placement.
                      model.body(1)->placement.m[13] = notANumber;
                      model.writeV1File(path.c_str());
                  },
                  notFinite},
        WriteCase{"Version2Vertex",
                  [](const std::string& path) {
                      KaGraphicModel model;
                      // Negative infinity must be refused as well, so a test against an upper
                      // limit alone would not do.
                      addBodyWithTriangle(model, -infinity);
                      model.writeV2File(path.c_str());
                  },
                  notFinite},
        WriteCase{"Version2Placement",
                  [](const std::string& path) {
                      KaGraphicModel model;
                      addBodyWithTriangle(model, 1);
                      model.body(1)->placement.m[12] = infinity;
                      model.writeV2File(path.c_str());
                  },
                  notFinite},
        WriteCase{"ScalingVector",
                  [](const std::string& path) {
                      KaGraphicScaling scaling;
                      KaBodyScaling s;
                      s.id = 2;
                      // One infinite component between two finite ones is enough. The message
                      // names the body by its id, 2 here and 1 in the next case.
                      s.scale = KtPoint(1, infinity, 1);
                      scaling.addBodyScaling(s, &KtDefaultMessageList);
                      scaling.writeFile(path.c_str());
                  },
                  "The scaling of body 2 holds a value that is not a finite number and cannot "
                  "be written."},
        WriteCase{"ScalingRotation",
                  [](const std::string& path) {
                      KaGraphicScaling scaling;
                      KaBodyScaling s;
                      s.id = 1;
                      // The scale is left untouched, so the writer has to check the matrix as well
                      // as the vector.
                      s.rotation.m[4] = notANumber;
                      scaling.addBodyScaling(s, &KtDefaultMessageList);
                      scaling.writeFile(path.c_str());
                  },
                  "The scaling of body 1 holds a value that is not a finite number and cannot "
                  "be written."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
