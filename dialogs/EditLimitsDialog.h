// The system-variable limits dialog: edits the lower limit, the upper limit and the guide of
// one or several system variables, each with its weight, on its own copies of the variables.
// Toggles and wheels change the copies at once; typed values reach them only when OK or
// Apply validates them. While a value field has the focus or a wheel turns, the edited ids and
// the value go to the owner's preview callback (0 ends the preview).
#pragma once

#include "dialogs/LimitFrame.h"
#include "editor/SysVar.h"
#include "toolkit/KtArray.h"
#include "widgets/KwDialog.h"

class EditLimitsDialog {
public:
    typedef void (*PreviewCallback)(EditLimitsDialog* dialog, void* userData,
                                    const KtDArray<int>& ids, float value);

    // The three frames' delegate over the dialog's copies.
    class FrameDelegate final : public LimitFrame::Delegate {
    public:
        explicit FrameDelegate(EditLimitsDialog* dialog);
        ~FrameDelegate();

        void preview(float value) override;
        void setValue(int kind, float value) override;
        bool isEnabled(int kind) const override;
        KtNullable<float> value(int kind) const override;
        bool hasWeight(int kind) const override;
        KtNullable<float> weight(int kind) const override;
        void setEnabled(int kind, bool on) override;
        void setWeight(int kind, float weight) override;
        void clearWeight(int kind) override;
        bool hasVariables() const override;
        bool isEnabledInAll(int kind) const override;

        EditLimitsDialog* dialog;
        MotifLimitFrame upper; // LimitFrame::UpperLimit
        MotifLimitFrame lower; // LimitFrame::LowerLimit
        MotifLimitFrame guide; // LimitFrame::Guide
    };

    EditLimitsDialog();
    virtual ~EditLimitsDialog();
    EditLimitsDialog(const EditLimitsDialog&) = delete;
    EditLimitsDialog& operator=(const EditLimitsDialog&) = delete;

    virtual bool isShown() const = 0;
    // Refreshes the frames in the order upper, lower, guide.
    virtual void refresh();
    // Calls the preview callback with the copies' ids when one is set and there are copies.
    virtual void preview(float value);

    // Replaces the copies by copies of the pointed variables, in order; refreshes when shown.
    void setSysVars(const KtDArray<SysVar*>& vars);
    const KtArray<SysVar>& sysVars() const { return _copies; }
    KtArray<SysVar>& sysVars() { return _copies; }

    void setPreviewCallback(PreviewCallback callback) { _previewCallback = callback; }
    FrameDelegate& frames() { return *_frames; }

protected:
    // The user data the preview callback gets: the dialog's client-callback user data.
    virtual void* previewUserData() const = 0;

private:
    KtArray<SysVar> _copies;
    std::unique_ptr<FrameDelegate> _frames;
    PreviewCallback _previewCallback;
};

class MotifEditLimitsDialog : public KwDialog<MotifEditLimitsDialog>, public EditLimitsDialog {
public:
    MotifEditLimitsDialog();
    ~MotifEditLimitsDialog() override;

    void createContents(Widget contentForm) override;
    // Refreshes the frames, then shows the dialog.
    void show() override;
    bool isShown() const override { return KwDialogBase::isShown(); }

    // Validation of OK and Apply; Cancel (and window close) end the preview.
    int preOk() override;
    int preApply() override;
    int preCancel() override;

    // Runs the checks and writes the typed values into the copies as it goes; false, after a
    // message, at the first failure.
    bool validate();

protected:
    void* previewUserData() const override { return userData(); }

private:
    bool _validateLimit(MotifLimitFrame& frame, KtNullable<float>* bound);
};
