/*
 * Keeps named sliders in definition order and finds them by name through a separate sorted index.
 * Both setters replace the names and then rebuild the index, which findSlider searches by halving;
 * any other change to the names needs a rebuild too, or lookups go astray. The map class resolves
 * a mapping's names once into slider indices, which stay right only while the group's names keep
 * their order.
 */
#include "scene/KagSliderGroup.h"

#include <string>

#include "model/KaGraphicMapping.h"
#include "model/KaModelData.h"
#include "toolkit/KtMessageList.h"

void KagSliderGroup::set(const KaMDSliderGroup& record) {
    slot = -1;
    name = record.name;
    sliderNames = record.sliders;
    const int n = sliderNames.count();
    // Values go by position, not by name: with an equal count, a renamed or reordered slider takes
    // over the value at its place. Going from 2 to 4 sliders zeroes only values 2 and 3.
    if (sliderValues.count() != n) {
        const int old = sliderValues.count();
        sliderValues.resize(n);
        for (int i = old; i < n; ++i)
            sliderValues[i] = 0.0f;
    }
    _rebuildIndex();
}

void KagSliderGroup::setNamedValues(const KtArray<std::pair<KtStr, float>>& pairs) {
    const int n = pairs.count();
    sliderNames.resize(0);
    sliderValues.resize(0);
    sliderNames.resize(n);
    sliderValues.resize(n);
    for (int i = 0; i < n; ++i) {
        sliderNames[i] = pairs[i].first;
        sliderValues[i] = pairs[i].second;
    }
    _rebuildIndex();
}

void KagSliderGroup::exportTo(KaMDSliderGroup& record) const {
    record.name = name;
    record.setSliders(sliderNames);
}

void KagSliderGroup::_rebuildIndex() {
    // Sorting a copy leaves sliderNames in definition order. The companion array goes through the
    // same moves, so the names {smile, blink} give the order {1, 0}.
    KtArray<KtStr> scratch(sliderNames);
    KtArray<int> order;
    order.resize(scratch.count());
    for (int i = 0; i < order.count(); ++i)
        order[i] = i;
    KtSortWithCompanion(scratch, order, 0, 0, scratch.count() - 1);
    sortedIndex.resize(0);
    sortedIndex.resize(order.count());
    for (int i = 0; i < order.count(); ++i)
        sortedIndex[i] = order[i];
}

int KagSliderGroup::findSlider(const KtStr& sliderName) const {
    int lo = 0;
    // An empty group gives hi = -1, which skips the loop and returns -1.
    int hi = std::min(sliderValues.count(), sortedIndex.count()) - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int s = sortedIndex[mid];
        if (sliderName == sliderNames[s])
            return s;
        if (sliderName < sliderNames[s])
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

void KagSliderGroupMap::set(const KaSliderGroup& mappingGroup,
                            const KtArray<KagSliderGroup*>& modelGroups) {
    maps.resize(0);
    group = nullptr;
    // The first group of that name wins, and null entries are passed over.
    for (int i = 0; i < modelGroups.count() && !group; ++i)
        if (modelGroups[i] && modelGroups[i]->name == mappingGroup.name)
            group = modelGroups[i];
    if (!group) {
        KtReportErrorStr("The mapping specifies a slider group that doesn't exist in the model.");
        return;
    }
    for (const KaSlider& slider : mappingGroup.sliders) {
        const int i = group->findSlider(slider.name);
        if (i < 0) {
            // The name is outside text: it is reported as it stands, never read as a format.
            const std::string text = std::string("The mapping specifies slider ") +
                                     slider.name.charsOrEmpty() +
                                     ", which doesn't exist in the model.";
            KtReportWarningStr(KtStr(text.c_str()));
            continue;
        }
        KagSliderMap map;
        map.sliderIndex = i;
        map.sysVarId = slider.sysVarId;
        maps.append(map);
    }
}
