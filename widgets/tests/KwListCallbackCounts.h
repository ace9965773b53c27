// Counts every selection callback of a list view by name ("deselect", "single", "browse",
// "multiple", "extended"), for the list view's tests.
#pragma once

#include <map>
#include <string>

#include "widgets/KwList.h"

// Tallies list view callbacks under string keys, so that a test can assert which ones ran and how
// often. attach points a list's callback slots at the static functions and hands over this object
// as their user data, which they cast back to reach the map. The object must therefore stay at its
// address for as long as the list can still call back.
struct KwListCallbackCounts {
    std::map<std::string, int> calls;
    static void deselect(KwList*, void* c) {
        ++static_cast<KwListCallbackCounts*>(c)->calls["deselect"];
    }
    static void single(KwList*, void* c) {
        ++static_cast<KwListCallbackCounts*>(c)->calls["single"];
    }
    static void browse(KwList*, void* c) {
        ++static_cast<KwListCallbackCounts*>(c)->calls["browse"];
    }
    static void multiple(KwList*, void* c) {
        ++static_cast<KwListCallbackCounts*>(c)->calls["multiple"];
    }
    static void extended(KwList*, void* c) {
        ++static_cast<KwListCallbackCounts*>(c)->calls["extended"];
    }
    // A button's activate function counting under "button".
    static void pressed(KwList*, void* c, void*) {
        ++static_cast<KwListCallbackCounts*>(c)->calls["button"];
    }
    void attach(KwList& list) {
        list.deselectCallback = deselect;
        list.deselectUserData = this;
        list.singleCallback = single;
        list.singleUserData = this;
        list.browseCallback = browse;
        list.browseUserData = this;
        list.multipleCallback = multiple;
        list.multipleUserData = this;
        list.extendedCallback = extended;
        list.extendedUserData = this;
    }
    // Reading a name that was not counted yet inserts it with 0, so the operator can't be const;
    // total stays the same.
    int operator[](const char* name) { return calls[name]; }
    int total() const {
        int n = 0;
        for (const auto& c : calls)
            n += c.second;
        return n;
    }
};
