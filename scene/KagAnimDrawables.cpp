// Taking drawables out of the animation's lists, membership tests and the listing of the world
// drawables.
#include <ostream>

#include "scene/KagAnim.h"
#include "scene/KagAnimLists.h"

namespace {

// Takes drawables out of the animation's lists and answers which list holds one. The removers pick
// a list and pass it to takeOut, which drops the first matching entry, detaches the drawable and
// returns it undeleted, leaving it to the caller. A null result means nothing was found and
// nothing detached.
KagDrawable* takeOut(KtList<KagDrawable*>& list, KagDrawable* d) {
    if (!d || !kaglist::removeFirst(list, d))
        return nullptr;
    d->detach();
    return d;
}

} // namespace

KagDrawable* KagAnim::removeDrawable(KagDrawable* d) { return takeOut(worldDrawables, d); }

KagDrawable* KagAnim::removeTranslucentDrawable(KagDrawable* d) {
    return takeOut(translucentDrawables, d);
}

KagDrawable* KagAnim::removeShowThroughDrawable(KagDrawable* d) {
    return takeOut(showThroughDrawables, d);
}

KagDrawable* KagAnim::removeBodyDrawable(int bodyId, KagDrawable* d) {
    KagAnimBodyData_t* r = bodyRecord(bodyId);
    // A body without a record gives null, the same answer as a drawable missing from its list.
    return r ? takeOut(r->bodyDrawables, d) : nullptr;
}

KagDrawable* KagAnim::removeBodyDrawable2(int bodyId, KagDrawable* d) {
    KagAnimBodyData_t* r = bodyRecord(bodyId);
    return r ? takeOut(r->bodyShowThroughDrawables, d) : nullptr;
}

bool KagAnim::containsDrawable(const KagDrawable* d) const {
    // The null test matters because the list may hold null entries, which a null argument would
    // match.
    return d && kaglist::contains(worldDrawables, d);
}

bool KagAnim::containsTranslucentDrawable(const KagDrawable* d) const {
    return d && kaglist::contains(translucentDrawables, d);
}

bool KagAnim::containsBodyDrawable(int bodyId, const KagDrawable* d) const {
    const KagAnimBodyData_t* r = bodyRecord(bodyId);
    return d && r && kaglist::contains(r->bodyDrawables, d);
}

void KagAnim::printDrawables(std::ostream& out) const {
    if (worldDrawables.count() == 0) {
        out << "  There are no drawables on this animation.\n";
        return;
    }
    out << "  The list of drawables on this animation are:\n";
    for (const KagDrawable* d : kaglist::items(worldDrawables))
        out << "    " << (d ? d->name.charsOrEmpty() : "") << '\n';
}
