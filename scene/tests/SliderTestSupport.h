// Slider groups for the slider tests: a model's slider-group record and a mapping's slider
// group, each from literal names.
#pragma once

#include <utility>
#include <vector>

#include "model/KaGraphicMapping.h"
#include "model/KaModelData.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

namespace scenetest {

// A model's slider group record of that name with the slider names in order.
inline KaMDSliderGroup record(const char* name, const std::vector<const char*>& sliders) {
    KaMDSliderGroup r;
    r.name = name;
    KtDArray<KtStr> names;
    for (const char* s : sliders)
        names.append(KtStr(s));
    r.setSliders(names);
    return r;
}

// A mapping's slider group of that name with (slider name, system-variable id) entries.
inline KaSliderGroup mappingGroup(const char* name,
                                  const std::vector<std::pair<const char*, int>>& sliders) {
    KaSliderGroup g;
    g.name = name;
    for (const auto& entry : sliders) {
        KaSlider slider;
        slider.name = entry.first;
        slider.sysVarId = entry.second;
        g.sliders.push_back(slider);
    }
    return g;
}

} // namespace scenetest
