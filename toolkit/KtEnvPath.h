// $NAME paths in strings: KtStr::expandEnv and its forms replace "$NAME" by the variable's
// value, KtStr::abbreviateEnvPath turns a path inside a variable's directory into
// "$NAME/rest", and KtStr::compareLocale orders names in byte order. The operations are
// members of KtStr; this header brings in the environment types they take.
#pragma once

#include "toolkit/KtEnv.h"
#include "toolkit/KtStr.h"
