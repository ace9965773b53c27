// The chain of problem definition files being read with their includes resolved, shared by the
// file reader, which marks each file it reads, and the include resolution, which checks it.
#pragma once

#include "toolkit/KtIncludeChain.h"

KtIncludeChain& KhProbDefDataIncludeChain();
