// Helpers for the member-file tests: the shared scratch directory, file, environment, message
// and child-program helpers of the test support library.
#pragma once

#include "toolkit/testsupport/EnvTestSupport.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ProcessTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"
