// Drag steps of a two-decimal scale-and-text widget (the scale moving, then the widget's drag
// reaction showing the value) beside plain XmScaleSetValue and XmTextFieldSetString calls of
// the same values, on a private X server; 1,000 steps per iteration, and the ratio of the two
// at the end. Not a timed test: it is run by hand.
#include <benchmark/benchmark.h>

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <Xm/Form.h>
#include <Xm/Scale.h>
#include <Xm/TextF.h>

#include <cstdio>
#include <string>

#include "KwBenchApp.h"
#include "widgets/KwScaleText.h"

namespace {

const int stepsPerIteration = 1000;

struct App {
    XtAppContext context = nullptr;
    Widget form = nullptr;
    KwScaleText* scaleText = nullptr;
    Widget plainScale = nullptr;
    Widget plainText = nullptr;
};

App* app = nullptr;

void flush() {
    kwbench::flush(app->context, app->form);
}

bool openApp(std::string* why) {
    app = new App;
    app->form = kwbench::openAppForm(&app->context, 500, 200, why);
    if (!app->form)
        return false;
    app->scaleText = new KwScaleText;
    app->scaleText->setDecimals(2);
    app->scaleText->setScaleWidth(300);
    app->scaleText->setRangeAndValue(0, 100, 0);
    KwArgList args;
    args.attachForm("LRT");
    app->scaleText->create(app->form, "dragged", args);
    app->scaleText->manage();
    // The plain pair has the size and range of the widget's own scale and field.
    Arg scaleArgs[] = {{const_cast<char*>(XmNminimum), 0},
                       {const_cast<char*>(XmNmaximum), 10000},
                       {const_cast<char*>(XmNorientation), XmHORIZONTAL},
                       {const_cast<char*>(XmNwidth), 300},
                       {const_cast<char*>(XmNbottomAttachment), XmATTACH_FORM}};
    app->plainScale = XmCreateScale(app->form, const_cast<char*>("plainScale"), scaleArgs, 5);
    XtManageChild(app->plainScale);
    Arg textArgs[] = {{const_cast<char*>(XmNrightAttachment), XmATTACH_FORM},
                      {const_cast<char*>(XmNbottomAttachment), XmATTACH_FORM}};
    app->plainText = XmCreateTextField(app->form, const_cast<char*>("plainText"), textArgs, 2);
    XtManageChild(app->plainText);
    XtRealizeWidget(XtParent(app->form));
    flush();
    return true;
}

// The value of a step: walks up and down the range so that every step changes it.
int valueAt(long step) {
    const long k = step % 19998;
    return int(k <= 9999 ? k + 1 : 19999 - k);
}

void BM_DragSteps(benchmark::State& state) {
    long step = 0;
    for (auto _ : state) {
        for (int i = 0; i < stepsPerIteration; ++i, ++step) {
            const int value = valueAt(step);
            XmScaleSetValue(app->scaleText->scale(), value); // the slider moving itself
            app->scaleText->scaleDragged(value);
        }
        flush();
    }
    app->scaleText->scaleValueChanged(app->scaleText->scaleValue()); // the gesture ends
    state.SetItemsProcessed(state.iterations() * stepsPerIteration);
}
BENCHMARK(BM_DragSteps)->Unit(benchmark::kMicrosecond);

void BM_PlainScaleAndText(benchmark::State& state) {
    long step = 0;
    char text[32];
    for (auto _ : state) {
        for (int i = 0; i < stepsPerIteration; ++i, ++step) {
            const int value = valueAt(step);
            XmScaleSetValue(app->plainScale, value);
            std::snprintf(text, sizeof text, "%.*f", 2, value / 100.0);
            XmTextFieldSetString(app->plainText, text);
        }
        flush();
    }
    state.SetItemsProcessed(state.iterations() * stepsPerIteration);
}
BENCHMARK(BM_PlainScaleAndText)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Both run 1,000 steps an iteration: the ratio of their times is that of one step.
    return kwbench::runWithRatios(argc, argv, openApp, {{"BM_DragSteps", "BM_PlainScaleAndText"}});
}
