// Element indexers: where a polygon or textured polygon stands in the model's vector of its
// kind, kept in step while elements move. The search indexer finds the position by a linear
// search every time.
#pragma once

#include <cstddef>
#include <vector>

template <class T> class KaElementIndexer {
public:
    virtual ~KaElementIndexer() {}
    // The element's position in the vector, -1 when it is not there.
    virtual int indexOf(const T* element) = 0;
    // The element is leaving the vector.
    virtual void forget(const T* element) = 0;
    // The element now stands at the given position.
    virtual void setIndex(const T* element, int index) = 0;
};

template <class T> class KaElementSearchIndexer : public KaElementIndexer<T> {
public:
    // The vector is not owned and must outlive the indexer.
    explicit KaElementSearchIndexer(const std::vector<T*>* elements) : _elements(elements) {}

    int indexOf(const T* element) override {
        if (!_elements)
            return -1;
        for (std::size_t i = 0; i < _elements->size(); ++i)
            if ((*_elements)[i] == element)
                return int(i);
        return -1;
    }
    void forget(const T*) override {}
    void setIndex(const T*, int) override {}

private:
    const std::vector<T*>* _elements; // not owned
};
