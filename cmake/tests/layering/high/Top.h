#pragma once
#include "low/Base.h"
#include "headless/Model.h"
#include <Xm/Xm.h>
