/*
 * Computes rigid transforms between point triples and the angles of a hinge. A fit gives each
 * triple an anchor and a frame, turns the B frame into the A frame and adds the translation that
 * joins the anchors. The moved fit first carries chosen B points through a rotation and a base
 * transform, then takes the same path. The hinge computation stands apart: it reduces two points
 * to radii about an axis and applies the law of cosines.
 */
#include "KpFrameFit.h"

#include <cmath>

namespace {

KpPosVector unit(KpPosVector v) {
    v.normalize();
    return v;
}

// The frame of one triple for the given kind: rotation and anchor.
void tripleFrame(KpMatrix3& r, KpPosVector& anchor, const KpPosVector& p1, const KpPosVector& p2,
                 const KpPosVector& p3, int kind) {
    const KpPosVector c = (p1 + p2 + p3) * (1.0 / 3.0);
    switch (kind) {
    case 1:
        r.setFromAxes((p2 + p3) * 0.5 - p1, p3 - p1);
        anchor = p1;
        break;
    case 2:
        r.setFromAxes(p1 - c, p2 - c);
        anchor = c;
        break;
    case 3:
        r.setFromAxes((p1 + p2) * 0.5 - c, p2 - c);
        anchor = c;
        break;
    default:
        r.setFromAxes(p2 - p1, p3 - p1);
        anchor = p1;
        break;
    }
}

// The in-plane frame of a triangle and its coordinates (0, 0), (a, 0), (s, h) there.
void planeFrame(KpMatrix3& f, double& a, double& s, double& h, const KpPosVector& p1,
                const KpPosVector& p2, const KpPosVector& p3) {
    const KpPosVector u = unit(p2 - p1);
    a = (p2 - p1).length();
    const KpPosVector e = p3 - p1;
    // Points (0, 0, 0), (4, 0, 0) and (1, 2, 0) give a = 4, s = 1 and h = 2; h is a length, so it
    // is not negative.
    s = e.dot(u);
    const KpPosVector w = e - u * s;
    h = w.length();
    f.setFromAxes(u, unit(w));
}

} // namespace

void KpFitFrame(KpTransform& out, KpPosVector& A1, KpPosVector& A2, KpPosVector& A3,
                const KpPosVector& B1, const KpPosVector& B2, const KpPosVector& B3, int kind) {
    KpMatrix3 R;
    KpPosVector a, b;
    if (kind == 4) {
        KpMatrix3 FA, FB;
        double la, s, h, lb, q, k;
        planeFrame(FA, la, s, h, A1, A2, A3);
        planeFrame(FB, lb, q, k, B1, B2, B3);
        // atan2 takes the summed cross and dot products of the centred points, both times 3. With
        // la = 2, s = 0, h = 2 and lb = q = k = 2 it is atan2(8, 12), about 0.588 radians.
        const double theta = std::atan2(la * k - lb * h + 2 * q * h - 2 * s * k,
                                        2 * k * h + 2 * lb * la + 2 * s * q - q * la - lb * s);
        KpMatrix3 rz;
        rz.setAxisRotation(2, theta);
        R = FB;
        R.transpose();
        R.postMultiply(rz);
        R.postMultiply(FA);
        a = (A1 + A2 + A3) * (1.0 / 3.0);
        b = (B1 + B2 + B3) * (1.0 / 3.0);
    } else {
        KpMatrix3 RA;
        tripleFrame(RA, a, A1, A2, A3, kind);
        tripleFrame(R, b, B1, B2, B3, kind);
        R.transpose();
        R.postMultiply(RA);
    }
    KpPosVector bR;
    R.applyToRow(bR, b);
    // This translation sends anchor b to a; all three points meet their targets only when the
    // triangles are congruent.
    out = KpTransform(R, a - bR);
    const KpPosVector* bs[3] = {&B1, &B2, &B3};
    // All images are computed before A1 to A3 are written, so B arguments may refer to the same
    // vectors.
    KpPosVector images[3];
    for (int i = 0; i < 3; ++i) {
        R.applyToRow(images[i], *bs[i]);
        images[i] += out.translation;
    }
    A1 = images[0];
    A2 = images[1];
    A3 = images[2];
}

void KpFitFrameMoved(KpTransform& out, KpPosVector& A1, KpPosVector& A2, KpPosVector& A3,
                     const KpPosVector& B1, const KpPosVector& B2, double angle,
                     const KpPosVector& B3, int which, const KpTransform& base,
                     const KpPosVector& axisDirection, int kind) {
    KpMatrix3 rot;
    rot.setFromRotationVector(unit(axisDirection) * angle);
    KpTransform M(rot);
    M.compose(base);
    auto moved = [&](const KpPosVector& p, int bit) {
        // which = 5 moves B1 and B3 and leaves B2 as given.
        if (!(which & (1 << bit)))
            return p;
        KpPosVector r;
        M.rotation.applyToRow(r, p);
        return r + M.translation;
    };
    KpFitFrame(out, A1, A2, A3, moved(B1, 0), moved(B2, 1), moved(B3, 2), kind);
}

void KpHingeAngles(double& angle1, double& angle2, KpPosVector& P1, KpPosVector& P2,
                   const KpPosVector& Q, const KpPosVector& S, const KpTransform& base,
                   const KpPosVector& axis, int kind) {
    KpMatrix3 lr;
    lr.setFromAxes(axis, S);
    KpTransform L(lr);
    KpPosVector sl;
    KpTransform::applyInverse(sl, L, S);
    const double c = sl.x, u = sl.y;
    L.compose(base);
    KpPosVector ql;
    KpTransform::applyInverse(ql, L, Q);
    const double d = ql.x, e = ql.y, f = ql.z;
    const double g = std::sqrt(e * e + f * f);
    double phi = std::acos(-e / g);
    // acos covers 0 to pi only; the sign of f tells the two halves of the turn apart.
    if (f / g < 0)
        phi = -phi;
    const double D = (P2 - P1).length2();
    const double cc = (c - d) * (c - d);
    // Law of cosines for radii g and u, neither of which may be 0, after the offset along the axis
    // is taken out of D. With c = d, u = 3 and g = 4, D = 25 gives x = 0, while D = 64 gives
    // -1.625, out of reach, and K = 7.
    const double x = (g * g + u * u - (D - cc)) / (2 * g * u);
    double alpha;
    if (x >= 1 || x <= -1) {
        alpha = x >= 1 ? 0.0 : M_PI;
        const double K =
            x >= 1 ? std::sqrt(cc + (u - g) * (u - g)) : std::sqrt(cc + (u + g) * (u + g));
        // The points end exactly K apart, the separation that can be reached.
        if (kind == 1) {
            P1 = P2 + unit(P1 - P2) * K;
        } else if (kind == 2) {
            const KpPosVector mid = (P1 + P2) * 0.5;
            const KpPosVector half = unit(P1 - mid) * (0.5 * K);
            P1 = mid + half;
            P2 = mid - half;
        } else {
            P2 = P1 + unit(P2 - P1) * K;
        }
    } else {
        alpha = std::acos(x);
    }
    // The solutions lie symmetrically about phi and are not wrapped to one turn; at alpha = pi
    // they coincide.
    angle1 = phi + M_PI - alpha;
    angle2 = phi + alpha - M_PI;
}
