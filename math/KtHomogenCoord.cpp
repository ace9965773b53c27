// Homogeneous coordinates and their 4x4 matrices.
#include "math/KtHomogenCoord.h"

// Multiplies a row vector by a 4x4 matrix, builds, transposes and prints such matrices, and moves
// them to and from flat arrays. The matrix functions hand each row's copying and printing to the
// coordinate class, so element order within a row is decided there.
const KtHomogenMatrix KtIdentityHomogenMatrix(false);
const KtHomogenMatrix KtZeroHomogenMatrix(true);

KtHomogenCoord& KtHomogenCoord::operator*=(const KtHomogenMatrix& h) {
    const KtHomogenCoord* r = h.rows;
    // All four results are computed before set() overwrites the members, since each sum reads the
    // old x, y, z and w. With identity rows except r[3] = (5, 0, 0, 1), the vector (1, 2, 3, 1)
    // gets x = 1 + 5 = 6.
    const float nx = x * r[0].x + y * r[1].x + z * r[2].x + w * r[3].x;
    const float ny = x * r[0].y + y * r[1].y + z * r[2].y + w * r[3].y;
    const float nz = x * r[0].z + y * r[1].z + z * r[2].z + w * r[3].z;
    const float nw = x * r[0].w + y * r[1].w + z * r[2].w + w * r[3].w;
    set(nx, ny, nz, nw);
    return *this;
}

std::ostream& KtHomogenCoord::printOn(std::ostream& stream) const {
    stream << "[ " << x << "  " << y << "  " << z << "  " << w << " ]";
    return stream;
}

KtHomogenMatrix::KtHomogenMatrix(bool zero) {
    // The rows are already zero from their default constructor, so only the diagonal is written.
    if (!zero) {
        rows[0].x = rows[1].y = rows[2].z = rows[3].w = 1.0f;
    }
}

KtHomogenMatrix::KtHomogenMatrix(const KtHomogenCoord& r0, const KtHomogenCoord& r1,
                                 const KtHomogenCoord& r2, const KtHomogenCoord& r3) {
    rows[0] = r0;
    rows[1] = r1;
    rows[2] = r2;
    rows[3] = r3;
}

KtHomogenMatrix::KtHomogenMatrix(const KtHomogenMatrix& h, Transposed) {
    rows[0].set(h.rows[0].x, h.rows[1].x, h.rows[2].x, h.rows[3].x);
    rows[1].set(h.rows[0].y, h.rows[1].y, h.rows[2].y, h.rows[3].y);
    rows[2].set(h.rows[0].z, h.rows[1].z, h.rows[2].z, h.rows[3].z);
    rows[3].set(h.rows[0].w, h.rows[1].w, h.rows[2].w, h.rows[3].w);
}

void KtHomogenMatrix::setFromArray(const float values[16]) {
    for (int r = 0; r < 4; ++r) {
        // Row r starts at element 4 * r, so row 2 takes values 8 to 11.
        rows[r].setFromArray(values + 4 * r);
    }
}

void KtHomogenMatrix::getArray(float values[16]) const {
    for (int r = 0; r < 4; ++r) {
        rows[r].getArray(values + 4 * r);
    }
}

std::ostream& KtHomogenMatrix::printOn(std::ostream& stream) const {
    stream << "[" << std::endl;
    for (const KtHomogenCoord& row : rows) {
        stream << "  ";
        row.printOn(stream) << std::endl;
    }
    stream << "]" << std::endl;
    return stream;
}
