// Slider groups of the scene model: named sliders with their current values and a name index
// for lookups, and the match of one slider group of a graphic mapping against the model's
// groups, which the animation writes slider values through.
#pragma once

#include <utility>

#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

struct KaMDSliderGroup;
struct KaSliderGroup;

class KagSliderGroup {
public:
    KagSliderGroup() = default;

    // Name and slider names from the record; the values keep what they hold when the number of
    // sliders stays, new ones are 0.
    void set(const KaMDSliderGroup& record);
    // Slider names and values from the pairs in order; slot and group name stay.
    void setNamedValues(const KtArray<std::pair<KtStr, float>>& pairs);
    // The group's name and slider names, in definition order, into a record.
    void exportTo(KaMDSliderGroup& record) const;
    // The index of the slider of that name (one of them when names repeat), -1 when none.
    int findSlider(const KtStr& name) const;

    int slot = -1;
    KtStr name;
    KtDArray<KtStr> sliderNames;  // a slider's index is its position here
    KtDArray<float> sliderValues; // per slider index
    KtDArray<int> sortedIndex;    // slider indices in ascending byte order of their names

private:
    void _rebuildIndex();
};

// One slider of a mapping matched in the model: the slider's index and the system variable
// that drives it.
struct KagSliderMap {
    int sliderIndex = -1;
    int sysVarId = -1;
};

class KagSliderGroupMap {
public:
    // Matches the mapping's group by name (case counts) among the model's groups and maps each
    // of its sliders that the group has. A group the model lacks is an error, a slider it lacks
    // a warning, both on the default message list.
    void set(const KaSliderGroup& mappingGroup, const KtArray<KagSliderGroup*>& modelGroups);

    KtDArray<KagSliderMap> maps;     // in the mapping's order, only the sliders found
    KagSliderGroup* group = nullptr; // not owned; null when the model lacks the group
};
