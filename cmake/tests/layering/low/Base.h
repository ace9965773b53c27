#pragma once
#include "high/Top.h"
#include "low/Other.h"
