// KtSortedMap: an ordered map kept as one contiguous array of key/value entries sorted by key.
// For maps that are filled mostly in key order and then read or walked: an entry costs no node
// of its own, a walk in key order is a walk along the array, and freeing is one block.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

template <class K, class V, class Less = std::less<K>> class KtSortedMap {
public:
    // An entry, read as a std::map entry is. Its key must not be changed in place: that would
    // break the order every lookup relies on.
    struct value_type {
        K first;
        V second;

        value_type() = default;
        template <class A, class B>
        value_type(A&& key, B&& value)
            : first(std::forward<A>(key)), second(std::forward<B>(value)) {}
        // Key and value each made in place from their own arguments.
        template <class... KeyArgs, class... ValueArgs>
        value_type(std::piecewise_construct_t, std::tuple<KeyArgs...> key,
                   std::tuple<ValueArgs...> value)
            : first(std::make_from_tuple<K>(std::move(key))),
              second(std::make_from_tuple<V>(std::move(value))) {}

        friend bool operator==(const value_type& a, const value_type& b) {
            return a.first == b.first && a.second == b.second;
        }
        friend bool operator!=(const value_type& a, const value_type& b) { return !(a == b); }
        // An entry equals a std::map entry of the same key and value.
        friend bool operator==(const std::pair<const K, V>& a, const value_type& b) {
            return a.first == b.first && a.second == b.second;
        }
        friend bool operator==(const value_type& a, const std::pair<const K, V>& b) {
            return b == a;
        }
    };
    using key_type = K;
    using mapped_type = V;
    using key_compare = Less;
    using size_type = std::size_t;
    using iterator = value_type*;
    using const_iterator = const value_type*;

    KtSortedMap() = default;
    // As std::map: of entries with equivalent keys the first is kept.
    KtSortedMap(std::initializer_list<value_type> entries) {
        _entries.reserve(entries.size());
        for (const value_type& entry : entries)
            insert(entry);
    }

    iterator begin() { return _entries.data(); }
    iterator end() { return _entries.data() + _entries.size(); }
    const_iterator begin() const { return _entries.data(); }
    const_iterator end() const { return _entries.data() + _entries.size(); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    size_type size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    void clear() { _entries.clear(); }
    void reserve(size_type count) { _entries.reserve(count); }

    // The first entry whose key is not less than `key`.
    iterator lower_bound(const K& key) { return begin() + lowerIndex(key); }
    const_iterator lower_bound(const K& key) const { return begin() + lowerIndex(key); }
    iterator find(const K& key) { return begin() + findIndex(key); }
    const_iterator find(const K& key) const { return begin() + findIndex(key); }
    size_type count(const K& key) const { return findIndex(key) == size() ? 0 : 1; }

    // The value of `key`, made empty (value-initialised) first when the key is new.
    V& operator[](const K& key) {
        const size_type at = lowerIndex(key);
        if (at == size() || _less(key, _entries[at].first))
            _entries.insert(_entries.begin() + std::ptrdiff_t(at), value_type{key, V()});
        return _entries[at].second;
    }

    // Adds the entry unless its key is there already; the entry with the key and whether it
    // was added.
    std::pair<iterator, bool> insert(const value_type& entry) {
        const size_type at = lowerIndex(entry.first);
        if (at != size() && !_less(entry.first, _entries[at].first))
            return {begin() + at, false};
        _entries.insert(_entries.begin() + std::ptrdiff_t(at), entry);
        return {begin() + at, true};
    }

    // Sets the value of `key`, adding the key when it is new; an equivalent key already there
    // stays as it is.
    template <class M> std::pair<iterator, bool> insert_or_assign(const K& key, M&& value) {
        const size_type at = lowerIndex(key);
        if (at != size() && !_less(key, _entries[at].first)) {
            _entries[at].second = std::forward<M>(value);
            return {begin() + at, false};
        }
        _entries.insert(_entries.begin() + std::ptrdiff_t(at),
                        value_type{key, V(std::forward<M>(value))});
        return {begin() + at, true};
    }

    // Removes the entry; the entry after it.
    iterator erase(const_iterator position) {
        const std::ptrdiff_t at = position - begin();
        _entries.erase(_entries.begin() + at);
        return begin() + at;
    }
    size_type erase(const K& key) {
        const size_type at = findIndex(key);
        if (at == size())
            return 0;
        _entries.erase(_entries.begin() + std::ptrdiff_t(at));
        return 1;
    }

    // The same keys with the same values, in order.
    friend bool operator==(const KtSortedMap& a, const KtSortedMap& b) {
        return a._entries == b._entries;
    }
    friend bool operator!=(const KtSortedMap& a, const KtSortedMap& b) { return !(a == b); }

    // Adds many entries in any order at the cost of sorting them once: the entries are put at
    // the end as they come, and put in their places when the appender finishes (at the latest
    // when it is destroyed). The result is that of setting them one by one with
    // insert_or_assign: a later value of a key replaces an earlier one, a key already in the
    // map keeps its place and takes the last value given for it. Entries that come in key
    // order, each after every key of the map, only cost a comparison with the one before.
    // The map must not be read or changed otherwise while an appender is open on it.
    class Appender {
    public:
        explicit Appender(KtSortedMap& map) : _map(map), _start(map.size()) {}
        Appender(const Appender&) = delete;
        Appender& operator=(const Appender&) = delete;
        ~Appender() { finish(); }

        // Room for `count` entries in all, the ones the map holds included.
        void reserve(size_type count) { _map._entries.reserve(count); }

        // Appends an entry made from the arguments, as value_type's constructors take them.
        template <class... Args> void append(Args&&... args) {
            std::vector<value_type>& entries = _map._entries;
            entries.emplace_back(std::forward<Args>(args)...);
            const size_type n = entries.size();
            if (_inOrder && n - _start > 1 &&
                !_map._less(entries[n - 2].first, entries[n - 1].first))
                _inOrder = false;
        }

        // Puts the appended entries in their places; the appender can be used again afterwards.
        void finish() {
            _map.settle(_start, _inOrder);
            _start = _map.size();
            _inOrder = true;
        }

    private:
        KtSortedMap& _map;
        size_type _start;
        bool _inOrder = true; // the appended entries are in strictly increasing key order
    };

private:
    size_type lowerIndex(const K& key) const {
        size_type low = 0, high = _entries.size();
        while (low < high) {
            const size_type mid = low + (high - low) / 2;
            if (_less(_entries[mid].first, key))
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    }
    size_type findIndex(const K& key) const {
        const size_type at = lowerIndex(key);
        return at != size() && !_less(key, _entries[at].first) ? at : size();
    }

    // Sorts the entries from `start` on by key, stably: of equivalent keys the one given first
    // comes first. Entries given mostly in order, such as numbered keys ("Body9" comes before
    // "Body10", which is smaller), form a few long ascending runs, which are merged pairwise:
    // each entry then moves about log(runs) times. Many short runs are sorted outright.
    void sortFrom(size_type start) {
        const auto byKey = [this](const value_type& a, const value_type& b) {
            return _less(a.first, b.first);
        };
        const auto at = [this](size_type i) { return _entries.begin() + std::ptrdiff_t(i); };
        const size_type n = _entries.size();
        std::vector<size_type> runs{start}; // where each run begins, and the end
        for (size_type i = start + 1; i < n; ++i) {
            if (_less(_entries[i].first, _entries[i - 1].first)) {
                runs.push_back(i);
                if (runs.size() > kMostRunsMerged) {
                    std::stable_sort(at(start), at(n), byKey);
                    return;
                }
            }
        }
        runs.push_back(n);
        while (runs.size() > 2) {
            size_type kept = 0;
            size_type r = 0;
            for (; r + 2 < runs.size(); r += 2) {
                std::inplace_merge(at(runs[r]), at(runs[r + 1]), at(runs[r + 2]), byKey);
                runs[kept++] = runs[r];
            }
            for (; r < runs.size(); ++r)
                runs[kept++] = runs[r];
            runs.resize(kept);
        }
    }

    static constexpr size_type kMostRunsMerged = 64;

    // Orders the entries from `start` on, which are in strictly increasing order when
    // `inOrder` is set, into the ordered entries before them.
    void settle(size_type start, bool inOrder) {
        const size_type n = _entries.size();
        if (start >= n)
            return;
        const auto byKey = [this](const value_type& a, const value_type& b) {
            return _less(a.first, b.first);
        };
        const auto first = _entries.begin();
        const auto middle = first + std::ptrdiff_t(start);
        if (inOrder && (start == 0 || _less(_entries[start - 1].first, _entries[start].first)))
            return;
        if (!inOrder)
            sortFrom(start);
        size_type from = start;
        if (start > 0 && !_less(_entries[start - 1].first, _entries[start].first)) {
            // Only the entries from the first one not less than the smallest appended key on
            // take part; they come first among equivalent keys.
            from = size_type(std::lower_bound(first, middle, *middle, byKey) - first);
            std::inplace_merge(first + std::ptrdiff_t(from), middle, _entries.end(), byKey);
        }
        // Of each run of equivalent keys, the first key stays with the last value.
        size_type kept = from;
        for (size_type i = from; i < n; ++i) {
            if (kept > 0 && !_less(_entries[kept - 1].first, _entries[i].first)) {
                _entries[kept - 1].second = std::move(_entries[i].second);
            } else {
                if (kept != i)
                    _entries[kept] = std::move(_entries[i]);
                ++kept;
            }
        }
        _entries.erase(_entries.begin() + std::ptrdiff_t(kept), _entries.end());
    }

    std::vector<value_type> _entries;
    Less _less;
};
