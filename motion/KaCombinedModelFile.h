// The combined model file: a version-2 model definition, its graphic mapping, a motion and,
// when it holds anything, the graphic scaling, one after another in their own formats and
// separated by "END:" lines. Only written; nothing reads it back.
#pragma once

#include "toolkit/KtStr.h"

class KaGraphicMapping;
class KaGraphicScaling;
class KaModelData;
class KaMotion;

// Writes the four sections to path, reporting on the default message list. The file is saved
// through a temporary file beside it and put in place only when every section was written: a
// failing section names itself ("Unable to write model." and so on) and leaves any earlier
// file at path as it was. True when the file was saved.
bool KaWriteCombinedModelFile(const KtStr& path, const KaModelData& model,
                              const KaGraphicMapping& mapping, const KaMotion& motion,
                              const KaGraphicScaling& scaling);
