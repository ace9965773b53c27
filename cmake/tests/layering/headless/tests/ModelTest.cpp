#include <X11/Intrinsic.h>
#include "low/testsupport/Fake.h"
