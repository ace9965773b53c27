#include "scene/KagModel.h"

#include "scene/KagBody.h"

KagModel::~KagModel() {
    for (int i = 0; i < bodies.count(); ++i)
        delete bodies[i];
    bodies.resize(0);
}
