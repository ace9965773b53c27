// Transforms along the parent chain of a problem definition, combined from the base matrices
// of the body definition: the frame of a body in an ancestor's frame, and points shifted by
// the position of one body's origin in another body's frame.
#include <iostream>
#include <map>

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"

namespace {

// Walks from `from` up to `to`, multiplying the base matrices on the way. False, with the
// message on the standard error stream, when the chain breaks before reaching `to`: a body
// missing from either definition, the reference system reached, or parents that form a cycle.
bool walkChain(const KhProbDefData& def, const KhBodyDefData& bodyDef, KtStr from, const KtStr& to,
               KtCoordSystem& out) {
    out = KtCoordSystem();
    const std::map<KtStr, const KhPDDBodyMap*> byName = def.bodyMapsByName();
    const KtStr start = from;
    // A chain without a cycle passes every body at most once.
    for (int steps = 0; steps <= def.bodyMaps.count(); ++steps) {
        const auto found = from.isNull() ? byName.end() : byName.find(from);
        if (found == byName.end()) {
            if (from == KhReferenceSystemZero)
                std::cerr << "Body '" << to.charsOrEmpty() << "' is not an ancestor of body '"
                          << start.charsOrEmpty() << "'." << std::endl;
            else
                std::cerr << "Body " << from.charsOrEmpty() << " is not in the problem definition."
                          << std::endl;
            return false;
        }
        const KhPDDBodyMap* body = found->second;
        if (body->name == to)
            return true;
        const KhBDBody* bdBody = bodyDef.findBody(body->name.chars());
        if (!bdBody) {
            std::cerr << "Body '" << body->name.charsOrEmpty() << "' not found in MODELS file"
                      << std::endl;
            return false;
        }
        KtCoordSystem product;
        KtCoordSystemMultiply(product, out, bdBody->base);
        out = product;
        from = body->parent;
    }
    std::cerr << "The parents of body '" << start.charsOrEmpty() << "' form a cycle." << std::endl;
    return false;
}

// The position of b's origin in a's frame; false when the chain between them is broken.
bool originOfIn(const KhProbDefData& def, const KhBodyDefData& bodyDef, const KtStr& a,
                const KtStr& b, KtPoint& origin) {
    KtCoordSystem t;
    bool ok;
    if (def.isAncestorOrSelf(a, b)) {
        ok = walkChain(def, bodyDef, b, a, t);
    } else {
        ok = walkChain(def, bodyDef, a, b, t);
        if (ok)
            t.invert();
    }
    if (!ok)
        return false;
    origin = KtPoint(t.m[12], t.m[13], t.m[14]);
    return true;
}

} // namespace

void KhProbDefData::bodyChainTransform(KtCoordSystem& out, const KhBodyDefData& bodyDef, KtStr from,
                                       const KtStr& to) const {
    if (!walkChain(*this, bodyDef, from, to, out))
        out = KtCoordSystem();
}

bool KhProbDefData::isAncestorOrSelf(const KtStr& a, KtStr b) const {
    const std::map<KtStr, const KhPDDBodyMap*> byName = bodyMapsByName();
    const KtStr start = b;
    for (int steps = 0; steps <= bodyMaps.count(); ++steps) {
        if (b == KhReferenceSystemZero)
            return a == KhReferenceSystemZero;
        const auto found = b.isNull() ? byName.end() : byName.find(b);
        if (found == byName.end()) {
            std::cerr << "Body " << b.charsOrEmpty() << " is not in the problem definition."
                      << std::endl;
            return false;
        }
        if (found->second->name == a)
            return true;
        b = found->second->parent;
    }
    std::cerr << "The parents of body '" << start.charsOrEmpty() << "' form a cycle." << std::endl;
    return false;
}

KtPoint KhProbDefData::relativeBodyOffset(const KhBodyDefData& bodyDef, const KtPoint& p,
                                          const KtStr& a, const KtStr& b) const {
    KtPoint origin(0, 0, 0);
    if (!originOfIn(*this, bodyDef, a, b, origin))
        return p;
    return KtPoint(p.x + origin.x, p.y + origin.y, p.z + origin.z);
}

KtPoint KhProbDefData::relativeBodyOffsetInverse(const KhBodyDefData& bodyDef, const KtPoint& p,
                                                 const KtStr& a, const KtStr& b) const {
    KtPoint origin(0, 0, 0);
    if (!originOfIn(*this, bodyDef, a, b, origin))
        return p;
    return KtPoint(p.x - origin.x, p.y - origin.y, p.z - origin.z);
}
