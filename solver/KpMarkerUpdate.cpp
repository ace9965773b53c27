// Marker position updates.
#include "solver/KpMarkerUpdate.h"

#include <iostream>

#include "solver/KpBone.h"
#include "solver/KpMarker.h"

namespace {

// Gathers the weighted deviations of active markers and turns them into moves of their local
// positions. KpAccumulateMarkerDeltas adds one solved frame to deltaSum and deltaWeight; an apply
// function later divides the sums, moves markers and clears the sums it used. The move stays in
// delta, through which KpRevertMarkerDeltas can take it back. They share one walk, which starts
// after the root and passes over bones whose activeCount is zero.
template <class F> void forEachVisited(KpBone* root, F f) {
    for (KpBone* b = root->nextInList; b; b = b->nextInList) {
        if (b->activeCount == 0)
            continue;
        for (KpMarker* m = b->activeMarkers; m; m = m->nextActive)
            f(m);
    }
}

// The prior weight w0 damps the mean: a summed offset of 6 with a weight of 3 gives 2 for w0 = 0
// but 1.5 for w0 = 1. With a total weight of zero the sum is used undivided.
void meanDelta(KpMarker* m, double w0) {
    double w = w0 + m->deltaWeight;
    m->delta = m->deltaSum;
    if (w != 0.0)
        m->delta = m->delta * (1.0 / w);
}

void resetSums(KpMarker* m) {
    m->deltaSum.setZero();
    m->deltaWeight = 0.0;
}

// The moved direction is brought back to unit length, and delta is then recomputed as the real
// change, so that subtracting it restores the old direction.
void moveDirection(KpMarker* m, double w0) {
    meanDelta(m, w0);
    KpPosVector moved = m->localPosition + m->delta;
    moved.normalize();
    m->delta = moved - m->localPosition;
    m->localPosition = moved;
    resetSums(m);
}

void movePoint(KpMarker* m, double w0) {
    meanDelta(m, w0);
    m->localPosition += m->delta;
    resetSums(m);
}

void printDelta(const KpMarker* m) {
    m->delta.printOn(std::cout);
    std::cout << "  " << m->id << std::endl;
    std::cout.flush();
}

} // namespace

// The world transforms and the markers' predictions must belong to the same frame as values when
// this is called.
void KpAccumulateMarkerDeltas(KpBone* root, const KpDoubleVector& values) {
    forEachVisited(root, [&](KpMarker* m) {
        KpTransform t = m->bone->worldTransform;
        m->computeDelta(t, values);
        m->deltaSum += m->delta * m->weight;
        m->deltaWeight += m->weight;
    });
}

void KpApplyMarkerDeltas(KpBone* root, int print, double w0) {
    if (print) {
        std::cout << "Marker deltas\n";
        std::cout.flush();
    }
    forEachVisited(root, [&](KpMarker* m) {
        switch (m->type) {
        case KpMarker::kScaling:
            return;
        case KpMarker::kGlobalDirection:
        case KpMarker::kDirectionPair:
            moveDirection(m, w0);
            break;
        default:
            movePoint(m, w0);
            break;
        }
        if (print)
            printDelta(m);
    });
}

double KpApplyPairedMarkerShifts(KpBone* root, int print, double w0) {
    forEachVisited(root, [&](KpMarker* m) {
        switch (m->type) {
        case KpMarker::kReal:
        case KpMarker::kFixed:
        case KpMarker::kOneGlobalComponent: {
            meanDelta(m, w0);
            KpMarker* p = m->partner;
            // With an extra rotation on the saved bone, the two members of a pair share one shift:
            // the partner's mean is turned into this marker's frame, blended, and turned back for
            // the partner.
            if (m->savedBone && m->savedBone->hasExtraRotation && p && p->savedBone) {
                const KpMatrix3& em = m->savedBone->extraRotation;
                const KpMatrix3& ep = p->savedBone->extraRotation;
                meanDelta(p, w0);
                double w1 = w0 + m->deltaWeight, w2 = w0 + p->deltaWeight;
                KpPosVector q;
                ep.apply(q, p->delta);
                em.applyToRow(q, q);
                // Weighs the two means by their total weights. With w0 = 1 and summed weights of 3
                // and 1, w1 is 4 and w2 is 2, so this marker's mean counts two thirds.
                if (w1 + w2 != 0.0)
                    m->delta = q * (w2 / (w1 + w2)) + m->delta * (w1 / (w1 + w2));
                else
                    m->delta = q + m->delta;
                KpPosVector r;
                em.apply(r, m->delta);
                ep.applyToRow(p->delta, r);
                // Clearing the partner's sums here gives it a zero mean if the walk reaches it
                // later, so it does not move twice.
                resetSums(p);
                p->localPosition += p->delta;
                if (print) {
                    std::cout << " Paired Marker :  ";
                    p->delta.printOn(std::cout);
                    std::cout << "  ";
                    KpPosVector e;
                    ep.apply(e, p->delta);
                    e.printOn(std::cout);
                    std::cout << "  " << p->id << std::endl;
                    em.apply(e, m->delta);
                    e.printOn(std::cout);
                    std::cout << "  ";
                }
            }
            resetSums(m);
            m->localPosition += m->delta;
            if (print) {
                std::cout << m->id << " shifted ";
                m->delta.printOn(std::cout);
                std::cout << " to ";
                m->localPosition.printOn(std::cout);
                std::cout << std::endl;
            }
            break;
        }
        case KpMarker::kGlobalDirection:
            moveDirection(m, w0);
            if (print)
                printDelta(m);
            break;
        case KpMarker::kDuplicate:
        case KpMarker::kGenerated:
            movePoint(m, w0);
            if (print)
                printDelta(m);
            break;
        case KpMarker::kArtificial:
        case KpMarker::kDirectionPair:
            resetSums(m);
            break;
        default:
            break;
        }
    });
    return w0;
}

// Valid once after an apply, while delta still holds that move; a second call would subtract it
// again.
void KpRevertMarkerDeltas(KpBone* root) {
    forEachVisited(root, [&](KpMarker* m) { m->localPosition -= m->delta; });
}
