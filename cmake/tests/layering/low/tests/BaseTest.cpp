#include "high/testsupport/Harness.h"
#include "low/testsupport/Fake.h"
