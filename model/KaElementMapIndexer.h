// KaElementMapIndexer: an element indexer that keeps a map from element to its position in the
// model's vector, so that many single removals stay logarithmic each.
#pragma once

#include <map>
#include <vector>

#include "model/KaElementIndexer.h"

template <class T> class KaElementMapIndexer : public KaElementIndexer<T> {
public:
    KaElementMapIndexer() = default;
    // Maps every element of the vector to its position.
    explicit KaElementMapIndexer(const std::vector<T*>& elements) {
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (elements[i])
                _positions[elements[i]] = int(i);
    }

    int indexOf(const T* element) override {
        auto it = _positions.find(element);
        return it == _positions.end() ? -1 : it->second;
    }
    void forget(const T* element) override { _positions.erase(element); }
    void setIndex(const T* element, int index) override { _positions[element] = index; }
    int count() const { return int(_positions.size()); }

private:
    std::map<const T*, int> _positions;
};
