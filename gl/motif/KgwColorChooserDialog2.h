// The "Choose a Color" dialog: hue, saturation and value rows (text field and ramp), the colour
// hexagon, the current and stored swatches with arrows between them, hexadecimal red, green and
// blue fields, and OK, Apply and Cancel. Every control follows the others. Colours are packed
// 0x00BBGGRR.
#pragma once

#include <X11/Intrinsic.h>

#include "gl/motif/KgwColorWidgets.h"
#include "toolkit/KtStr.h"
#include "widgets/KwLayout.h"

class KwArgList;

// The toolkit-independent face of the dialog.
class KguColorChooserDialog2 {
public:
    virtual ~KguColorChooserDialog2() = default;
    virtual bool isCreated() const = 0;
    virtual void setColor(uint32_t packed) = 0;
    virtual uint32_t color() const = 0;
    virtual void show() = 0;
};

class KgwColorChooserDialog2 : public KguColorChooserDialog2 {
public:
    typedef void (*Callback)(KgwColorChooserDialog2* dialog, void* data);
    struct CallbackSlot {
        Callback function = nullptr;
        void* data = nullptr;
    };

    KgwColorChooserDialog2();
    // Destroys the dialog widget first, so no callback reaches a freed dialog.
    ~KgwColorChooserDialog2() override;
    KgwColorChooserDialog2(const KgwColorChooserDialog2&) = delete;
    KgwColorChooserDialog2& operator=(const KgwColorChooserDialog2&) = delete;

    void create(Widget parent, const char* name, const KwArgList& args);
    void create(Widget parent, const char* name);
    bool isCreated() const override { return dialog != nullptr; }
    bool isVisible() const;
    void show() override { showDialog(); }
    void showDialog();
    void hide();
    void setColor(uint32_t packed) override;
    void setColorRGB(int red, int green, int blue);
    uint32_t color() const override;
    void colorRGB(int& red, int& green, int& blue) const;
    void applyRGBTexts();
    void setCancelLabel(const char* text) { cancelLabel = text; }
    void setClientData(void* data);
    void removeOKButton();
    void removeApplyButton();
    void removeCancelButton();
    void realignButtons() { buttonColumn.align(); }

    // Whether the hexadecimal check keeps a channel field's text: a number 0 to 255, or "0x"
    // ("0X") alone while typing.
    static bool hexFieldTextAllowed(const KtStr& text);

    Widget dialog = nullptr;
    Widget applyButton = nullptr, okButton = nullptr;
    Widget redText = nullptr, greenText = nullptr, blueText = nullptr;
    Widget hueText = nullptr, satText = nullptr, valText = nullptr;
    KtStr cancelLabel = "Cancel";
    int editing = 0; // 0 none, 1 red, 2 green, 3 blue, 4 hue, 5 saturation, 6 value
    GLXContext shareSlot = nullptr;
    KgwGLWidget currentSwatch, storedSwatch;
    KgwColorHexagon hexagon;
    KgwColorRamp hueRamp, satRamp, valRamp;
    KtDArray<KgwColorRamp::Stop> hueStops, satStops, valStops;
    KwAlignedColumn buttonColumn;
    KtStr title = "Choose a Color";
    CallbackSlot okCallback, applyCallback, cancelCallback, changingCallback, changedCallback;

private:
    void call(const CallbackSlot& slot) {
        if (slot.function)
            slot.function(this, slot.data);
    }
    bool shown() const;
    void writeField(Widget field, const char* text);
    void rewriteRGBFields();
    void rewriteHSVFields();
    void recomputeStops(float h, float s, float v);
    void showColor();
    void componentChanged();
    void hexagonChanged();
    void applyChannel(int channel, Widget field);
    void applyComponent(int component, Widget field);
    Widget buildRow(Widget parent, const char* form, const char* label, const char* labelText,
                    const char* text, KgwColorRamp& ramp, const char* scale, Widget above);
    Widget buildChannelRow(Widget parent, const char* form, const char* label,
                           const char* labelText, const char* text, Widget above, int offset);
};
