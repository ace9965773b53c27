// Hostile input for the image reader: a named pipe, a device or a directory given as the image
// is refused before ImageMagick or LibTIFF get the path, each read under a deadline.
#include "gl/KgImage.h"

#include <gtest/gtest.h>

#include <string>

#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/HostileInputSupport.h"

namespace {

using testsupport::HostileInputCase;
using testsupport::HostileRead;

HostileRead readImage(const std::string& path) {
    int width = 0, height = 0, components = 0;
    KgPackedImage image = KgReadImageAsIs(path.c_str(), width, height, components, false);
    HostileRead r;
    r.succeeded = image != nullptr;
    KgFreeImage(image);
    return r;
}

using ImageHostileInput = testsupport::HostileInputTest;

TEST_P(ImageHostileInput, IsRefusedAtOnce) {
    expectRefused();
}

using testsupport::directoryNamed;
using testsupport::namedPipe;
using testsupport::zeroDevice;

const char* const refused = "Unable to open \"@\".\nFile is not a regular file.";

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageHostileInput,
    ::testing::Values(
        HostileInputCase{"PngFromPipe", namedPipe("i.png"), readImage, {refused}},
        HostileInputCase{"TiffFromPipe", namedPipe("i.tif"), readImage, {refused}},
        HostileInputCase{"JpegFromDevice", zeroDevice("i.jpg"), readImage, {refused}},
        HostileInputCase{"TiffFromDevice", zeroDevice("i.tiff"), readImage, {refused}},
        HostileInputCase{"PngFromDirectory", directoryNamed("i.png"), readImage, {refused}}),
    testsupport::hostileInputName);

} // namespace
