// The scaling-limits dialog: for one system variable, the limit override (a lower and an upper
// scale-definition number) and the guide override (value and weight) that apply while the
// bodies are scaled, each behind its own switch. The owner fills the two records and the
// switches and reads them back in its OK and Apply callbacks. While a value field has the focus
// or a value or the guide wheel changes, the variable and the value go to the preview callback.
#pragma once

#include <memory>

#include "dialogs/LimitFrame.h"
#include "dialogs/ScaleLimitRow.h"
#include "probdata/KhScaleDefData.h"
#include "widgets/KwDialog.h"
#include "widgets/KwLayout.h"
#include "widgets/KwThumbWheel.h"

// The scaling-limits window as the editor sees it.
class EditScaleLimitsWindow {};

namespace edit_scale_limits_window {

// The guide row as the dialog reads it.
class GuideFrameWidgets {
public:
    // The guide title toggle is on.
    virtual bool isOverride() const = 0;
    // Parse the value or weight field with the field name; messages are shown.
    virtual bool guideValue(const KtStr& fieldName, float& out) const = 0;
    virtual bool guideWeight(const KtStr& fieldName, float& out) const = 0;

protected:
    ~GuideFrameWidgets() = default;
};

} // namespace edit_scale_limits_window

// The guide frame of the scaling-limits dialog: title toggle, a value row with its wheel and a
// plain weight row, built with the limit frame's shared helpers.
class MotifGuideFrameWidgets final : public edit_scale_limits_window::GuideFrameWidgets {
public:
    // The dialog's side of the guide row.
    class Client {
    public:
        virtual void preview(float v) = 0;
        virtual void setGuideValue(float v) = 0;

    protected:
        ~Client() = default;
    };

    explicit MotifGuideFrameWidgets(Client* client);
    ~MotifGuideFrameWidgets();

    bool isOverride() const override;
    bool guideValue(const KtStr& fieldName, float& out) const override;
    bool guideWeight(const KtStr& fieldName, float& out) const override;

    // Builds the frame "overrideGuideDuringScalingFrame" under the parent.
    Widget create(Widget parent, const KwArgList& extra);
    // Shows a guide record: value and weight in "%g", the wheel's position and home at the
    // value.
    void show(float value, float weight);

    Widget frame() const { return _frame; }
    Widget titleToggle() const { return _titleToggle; }
    Widget form() const { return _form; }
    Widget valueField() const { return _valueField; }
    Widget weightField() const { return _weightField; }
    KwThumbWheel& wheel() { return _wheel; }

private:
    struct LimitEditingWidgetsDelegate final : LimitEditingWidgetsUtil::Delegate {
        explicit LimitEditingWidgetsDelegate(MotifGuideFrameWidgets* g) : guide(g) {}
        void valueChanged(float v) override { guide->_client->setGuideValue(v); }
        void preview(float v) override { guide->_client->preview(v); }
        void focusValueField() override;
        void showValue(const KtNullable<float>& v) override;
        MotifGuideFrameWidgets* guide;
    };

    static void _toggled(Widget, XtPointer clientData, XtPointer callData);
    static void _activated(Widget, XtPointer clientData, XtPointer);
    static void _focusIn(Widget, XtPointer clientData, XtPointer);
    static void _focusOut(Widget, XtPointer clientData, XtPointer);

    LimitEditingWidgetsDelegate _delegate;
    Widget _frame;
    Widget _titleToggle;
    Widget _form;
    KwSpringBox _springBox;
    KwThumbWheel _wheel;
    Widget _valueField;
    Widget _weightField;
    Client* _client; // not owned
};

class MotifEditScaleLimitsDialog : public KwDialog<MotifEditScaleLimitsDialog>,
                                   public EditScaleLimitsWindow {
public:
    // Called with the loaded variable's id and a value; 0 ends the preview.
    typedef void (*PreviewCallback)(MotifEditScaleLimitsDialog* dialog, void* userData,
                                    int sysVarId, float value);

    MotifEditScaleLimitsDialog();
    ~MotifEditScaleLimitsDialog() override;

    void setPreviewCallback(PreviewCallback callback);

    void createContents(Widget contentForm) override;
    // Refreshes the widgets from the records, then shows the dialog.
    void show() override;

    // Store a record; a shown dialog refreshes.
    void setLimits(const KhScaleDefData::LimitOverride_t& limits);
    void setGuide(const KhScaleDefData::SysVarGuideOverride& guide);
    const KhScaleDefData::LimitOverride_t& limits() const { return _limits; }
    const KhScaleDefData::SysVarGuideOverride& guide() const { return _guide; }

    bool isLimitsOverride() const;
    bool isGuideOverride() const;
    // Set a switch; its handler runs when the state changes.
    void setLimitsOverride(bool on);
    void setGuideOverride(bool on);

    // Validation of OK and Apply; Cancel ends the preview.
    int preOk() override;
    int preApply() override;
    int preCancel() override;
    bool validate();

    // Calls the preview callback when one is set and a variable is loaded.
    void preview(float value);

    ScaleLimitRow& upperRow();
    ScaleLimitRow& lowerRow();
    MotifGuideFrameWidgets& guideRow();
    Widget limitsToggle() const;
    Widget limitsForm() const;

    struct Impl;

private:
    void _refresh();

    KhScaleDefData::LimitOverride_t _limits;
    KhScaleDefData::SysVarGuideOverride _guide;
    std::unique_ptr<Impl> _impl;
};
