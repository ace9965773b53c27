#include "low/testsupport/Fake.h"
#include "Local.h"
