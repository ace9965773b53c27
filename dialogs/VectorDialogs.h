// The small vector dialogs of the scaling commands: one 3-component vector (a position
// constraint's local point or base transform), one 3D point (a body-scaling axis), and a vector
// constraint's local vector, global vector and weight. Each collects and checks its numbers
// before OK goes on; the owner's OK callback reads them back.
#pragma once

#include "math/KtPoint.h"
#include "widgets/KwDialog.h"
#include "widgets/KwLayout.h"

// One vector in a column of X, Y and Z fields; Return in any field presses OK. The owner
// chooses the buttons, the modality and the resizing.
class VectorDialog : public KwDialog<VectorDialog> {
public:
    VectorDialog();
    ~VectorDialog() override;

    // The width of the blank room left and right of the fields; before create.
    void setPadWidth(int width) { _padWidth = width; }
    int padWidth() const { return _padWidth; }

    void createContents(Widget contentForm) override;
    // Parses the fields ("X", "Y", "Z"); a failure keeps the dialog open.
    int preOk() override;

    // Shows the components in "%g" form.
    void setVector(const KtPoint& v);
    // The fields read without messages; the origin when any of them does not parse.
    KtPoint vector() const;

    Widget xField() const { return _x; }
    Widget yField() const { return _y; }
    Widget zField() const { return _z; }

private:
    void _returnPressed(XtPointer, XtPointer);

    int _padWidth;
    Widget _x, _y, _z;
};

// One point in a line of X, Y and Z fields, stored when OK accepts the fields.
class PointEditDialog : public KwDialog<PointEditDialog> {
public:
    PointEditDialog();
    ~PointEditDialog() override;

    void createContents(Widget contentForm) override;
    // Parses the fields ("X Axis", "Y Axis", "Z Axis") and, when they parse and pass the
    // direction check, stores the point; otherwise the dialog stays open with the point kept.
    int preOk() override;

    // Shows the point in "%g" form and stores it.
    void setPoint(const KtPoint& p);
    const KtPoint& point() const { return _point; }

    // When set, the point is a direction: OK refuses one whose three components are all zero,
    // as a direction is normalised afterwards.
    void setZeroRefused(bool refused) { _zeroRefused = refused; }
    bool zeroRefused() const { return _zeroRefused; }

    Widget xField() const { return _x; }
    Widget yField() const { return _y; }
    Widget zField() const { return _z; }

private:
    void _showPoint();

    Widget _x, _y, _z;
    KtPoint _point;
    bool _zeroRefused;
};

// A vector constraint: the local and the global vector in two framed columns side by side and
// the weight below them; Return in any field presses OK. The owner chooses the buttons, the
// modality and the resizing.
class EditGlobalConstDialog : public KwDialog<EditGlobalConstDialog> {
public:
    EditGlobalConstDialog();
    ~EditGlobalConstDialog() override;

    void createContents(Widget contentForm) override;
    // Parses the seven fields and refuses zero-length vectors and a weight that is not
    // positive; a refusal keeps the dialog open. Nothing is stored.
    int preOk() override;

    void setLocal(const KtPoint& v);
    void setGlobal(const KtPoint& v);
    void setWeight(float weight);
    // The fields read without messages: the origin, or a weight of 0, when a field does not
    // parse.
    KtPoint local() const;
    KtPoint global() const;
    float weight() const;

    Widget localField(int axis) const { return _local[axis]; }
    Widget globalField(int axis) const { return _global[axis]; }
    Widget weightField() const { return _weight; }

private:
    void _returnPressed(XtPointer, XtPointer);

    Widget _local[3];
    Widget _global[3];
    Widget _weight;
    KwSpringBox _weightBox;
};
