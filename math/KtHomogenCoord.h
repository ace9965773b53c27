// KtHomogenCoord, a homogeneous position (x, y, z, w) such as a light position,
// and KtHomogenMatrix, the 4x4 matrix of four such rows.
#ifndef MATH_KTHOMOGENCOORD_H
#define MATH_KTHOMOGENCOORD_H

#include <ostream>

class KtHomogenMatrix;

// A homogeneous coordinate; a row vector, v' = v * H. Other classes derive
// from it (the light position of the graphic model), hence the virtual
// destructor.
class KtHomogenCoord {
public:
    float x, y, z, w;

    KtHomogenCoord() : x(0), y(0), z(0), w(0) {}
    KtHomogenCoord(float px, float py, float pz, float pw) : x(px), y(py), z(pz), w(pw) {}
    KtHomogenCoord(const KtHomogenCoord& other) = default;
    // Copies the four values; the destination keeps its own class.
    KtHomogenCoord& operator=(const KtHomogenCoord& other) = default;
    virtual ~KtHomogenCoord() {}

    void set(float px, float py, float pz, float pw) {
        x = px;
        y = py;
        z = pz;
        w = pw;
    }
    // x, y, z, w from or to four consecutive floats.
    void setFromArray(const float values[4]) { set(values[0], values[1], values[2], values[3]); }
    void getArray(float values[4]) const {
        values[0] = x;
        values[1] = y;
        values[2] = z;
        values[3] = w;
    }

    // v := v * H.
    KtHomogenCoord& operator*=(const KtHomogenMatrix& h);

    // "[ x  y  z  w ]".
    std::ostream& printOn(std::ostream& stream) const;
};

// Four rows, row 0 first.
class KtHomogenMatrix {
public:
    KtHomogenCoord rows[4];

    // Selects the transposing constructor.
    enum Transposed { transposed };

    // Four zero rows.
    KtHomogenMatrix() {}
    // Four zero rows, or the identity when zero is false.
    explicit KtHomogenMatrix(bool zero);
    KtHomogenMatrix(const KtHomogenCoord& r0, const KtHomogenCoord& r1, const KtHomogenCoord& r2,
                    const KtHomogenCoord& r3);
    KtHomogenMatrix(const KtHomogenMatrix& other) = default;
    KtHomogenMatrix& operator=(const KtHomogenMatrix& other) = default;
    // Row i of the new matrix is column i of h.
    KtHomogenMatrix(const KtHomogenMatrix& h, Transposed);

    // The rows from or to 16 consecutive floats, row by row.
    void setFromArray(const float values[16]);
    void getArray(float values[16]) const;

    // "[" and a line end, each row indented by two blanks on its own line,
    // "]" and a line end; every line end flushes.
    std::ostream& printOn(std::ostream& stream) const;
};

// Process-wide constants, built during static initialisation.
extern const KtHomogenMatrix KtIdentityHomogenMatrix;
extern const KtHomogenMatrix KtZeroHomogenMatrix;

#endif
