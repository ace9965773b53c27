// The tab box's own drawing read back from the server: the frames of the current and the
// inactive tabs, the base line with its gap under the current tab and its corner points, and
// the work area frame without a top edge, for shadow thickness 2 and 1. The expected pixels
// are painted in the test from the drawing rules, primitive by primitive in drawing order,
// with the X rules for butt-capped wide lines (the start pixel in, the end pixel out) and for
// zero-width lines (both ends in). The corners, drawn as arcs, are checked for their colour
// only.
#include "widgets/testsupport/KwTestApp.h"

#include <Xm/Form.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "KwPointerDrive.h"
#include "widgets/KwArgList.h"
#include "widgets/KwStyle.h"
#include "widgets/KwTabBox.h"
#include "widgets/KwXUtil.h"

namespace {

// An image of a window: what the drawing rules give, with pixels that are not compared.
struct Canvas {
    Canvas(int w, int h, unsigned long background)
        : W(w), H(h), pixels(size_t(w * h), background), compared(size_t(w * h), true) {}
    void point(int x, int y, unsigned long c) {
        if (x >= 0 && y >= 0 && x < W && y < H)
            pixels[size_t(y * W + x)] = c;
    }
    // An axis-parallel line. Width 0: both ends drawn. Width n: the pixels whose centres lie
    // in the line's rectangle, the start side included and the end side left out.
    void line(int x0, int y0, int x1, int y1, int width, unsigned long c) {
        if (y0 == y1) {
            int a = std::min(x0, x1), b = std::max(x0, x1);
            if (width == 0) {
                for (int x = a; x <= b; ++x)
                    point(x, y0, c);
                return;
            }
            for (int x = a; x < b; ++x)
                for (int y = y0 - width / 2; y < y0 - width / 2 + width; ++y)
                    point(x, y, c);
        } else {
            int a = std::min(y0, y1), b = std::max(y0, y1);
            if (width == 0) {
                for (int y = a; y <= b; ++y)
                    point(x0, y, c);
                return;
            }
            for (int y = a; y < b; ++y)
                for (int x = x0 - width / 2; x < x0 - width / 2 + width; ++x)
                    point(x, y, c);
        }
    }
    void skip(int x0, int y0, int x1, int y1) { // inclusive rectangle
        for (int y = std::max(0, y0); y <= std::min(H - 1, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(W - 1, x1); ++x)
                compared[size_t(y * W + x)] = false;
    }
    int W, H;
    std::vector<unsigned long> pixels;
    std::vector<bool> compared;
};

struct Colours {
    unsigned long top, bottom, inactive;
};

XImage* grab(Widget w) {
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    return XGetImage(XtDisplay(w), XtWindow(w), 0, 0, width, height, AllPlanes, ZPixmap);
}

// The number of compared pixels that differ; the first few are reported.
int differences(const Canvas& expected, XImage* image, const char* what) {
    int wrong = 0;
    for (int y = 0; y < expected.H; ++y)
        for (int x = 0; x < expected.W; ++x) {
            size_t i = size_t(y * expected.W + x);
            if (!expected.compared[i])
                continue;
            unsigned long got = XGetPixel(image, x, y);
            if (got != expected.pixels[i] && ++wrong <= 5)
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got
                              << ", expected " << expected.pixels[i];
        }
    return wrong;
}

int count(XImage* image, int x0, int y0, int x1, int y1, unsigned long colour) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (x >= 0 && y >= 0 && x < image->width && y < image->height &&
                XGetPixel(image, x, y) == colour)
                ++n;
    return n;
}

Pixel resource(Widget w, const char* name) {
    Pixel p = 0;
    XtVaGetValues(w, name, &p, nullptr);
    return p;
}

struct Geometry {
    int x, y, width, height;
};

Geometry geometry(Widget w) {
    Position x = 0, y = 0;
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNx, &x, XmNy, &y, XmNwidth, &width, XmNheight, &height, nullptr);
    return {x, y, width, height};
}

class TabDrawing : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        savedThickness = KwGetShadowThickness();
        KwSetShadowThickness(GetParam());
        container =
            XtVaCreateManagedWidget("drawForm", xmFormWidgetClass, kwtest::topLevel(), nullptr);
        box.reset(new KwTabBox);
        for (const char* n : {"Alpha", "Be", "Gamma"})
            box->addTab(n, nullptr, false);
        KwArgList args;
        args.attachForm("LRTB");
        box->create(container, "tabs", args);
        box->manage();
        kwtest::waitIdle();
        Widget row = XtNameToWidget(box->widget(), "tabParent");
        colours.top = resource(row, XmNtopShadowColor);
        colours.bottom = resource(row, XmNbottomShadowColor);
        colours.inactive = resource(box->labelWidget("Be"), XmNbackground);
    }
    void TearDown() override {
        if (HasFailure() && box && box->widget())
            kwtest::saveFailureShot(box->widget());
        box.reset();
        if (container)
            XtDestroyWidget(container);
        KwSetShadowThickness(savedThickness);
        if (container)
            kwtest::waitIdle();
    }

    // The frame of a tab by the drawing rules; the inner form and the arc corners are not
    // compared.
    Canvas expectedTab(const char* name) {
        const int t = GetParam();
        Widget inner = XtParent(box->labelWidget(name));
        Widget labelForm = XtParent(inner);
        const bool current = box->currentTabName() == name;
        Geometry g = geometry(labelForm);
        const int W = g.width, H = g.height;
        Canvas c(W, H, resource(labelForm, XmNbackground));
        if (current && t > 1) {
            c.line(1, 6, 1, H, t, colours.top);
            c.line(W - 1, 6, W - 1, H, t, colours.bottom);
            c.line(7, 1, W - 7, 1, t, colours.top);
        } else {
            c.line(0, 6, 0, H, 1, colours.top);
            c.line(W - 1, 4, W - 1, H, 1, colours.bottom);
            c.line(6, 0, W - 6, 0, 1, colours.top);
        }
        if (!current) {
            const int starts[5][2] = {{1, 4}, {2, 3}, {3, 2}, {4, 1}, {5, 1}};
            for (const auto& s : starts)
                c.line(s[0], s[1], s[0], H, 0, colours.inactive);
            c.line(6, 1, W - 4, 1, 0, colours.inactive);
            c.line(6, 2, W - 3, 2, 0, colours.inactive);
            c.line(6, 3, W - 2, 3, 0, colours.inactive);
            for (int x = W - 2; x >= W - 5; --x)
                c.line(x, 4, x, H, 0, colours.inactive);
        }
        c.skip(0, 0, 8, 8);
        c.skip(W - 9, 0, W - 1, 8);
        Geometry in = geometry(inner);
        c.skip(in.x, in.y, in.x + in.width - 1, in.y + in.height - 1);
        return c;
    }

    // The base line by the drawing rules, over the rows below the tabs.
    Canvas expectedBaseLine(Widget row) {
        const int t = GetParam();
        Geometry g = geometry(row);
        const int W = g.width, H = g.height, Y1 = H - 1, Y2 = H - 2;
        Canvas c(W, H, resource(row, XmNbackground));
        int s = 0, x = 0, w = 0;
        bool previousCurrent = false, any = false, lastCurrent = false;
        KtDArray<KtStr> names = box->tabNames();
        for (int i = 0; i < names.count(); ++i) {
            const char* name = names[i].chars();
            if (box->isTabHidden(name))
                continue;
            Geometry f = geometry(XtParent(XtParent(box->labelWidget(name))));
            x = f.x;
            w = f.width;
            const bool current = box->currentTabName() == name;
            if (current) {
                if (!any) {
                    c.point(0, Y1, colours.top);
                    c.point(0, Y2, colours.top);
                    if (t > 1) {
                        c.point(1, Y1, colours.top);
                        c.point(1, Y2, colours.top);
                    }
                }
                if (t > 1) {
                    c.point(x, Y2, colours.top);
                    c.point(x + 1, Y2, colours.top);
                }
            } else {
                if (t > 1) {
                    c.point(x, Y2, colours.top);
                    c.line(x + 1, Y2, x + w - t, Y2, 0, colours.inactive);
                }
                c.line(x - s - t + 1, Y1, x + w + t + 1, Y1, 1, colours.top);
                if (t > 1 && previousCurrent) {
                    c.point(x - s - t, Y2, colours.bottom);
                    c.point(x - s - t, Y1, colours.bottom);
                    c.point(x - s - t + 1, Y2, colours.bottom);
                }
                c.point(x + w - 1, Y2, colours.bottom);
            }
            previousCurrent = lastCurrent = current;
            any = true;
            s = 1;
        }
        if (any) {
            c.line(x + w - t + 1, Y1, W, Y1, t, colours.top);
            if (t > 1 && lastCurrent) {
                c.point(x + w - t, Y2, colours.bottom);
                c.point(x + w - t, Y1, colours.bottom);
                c.point(x + w - t + 1, Y2, colours.bottom);
            }
            c.point(W - 1, Y1, colours.bottom);
        }
        c.skip(0, 0, W - 1, H - t - 1);
        return c;
    }

    // The work area frame: left edge in the top shadow, right and bottom edges in the bottom
    // shadow, no top edge; the page inside is not compared.
    Canvas expectedWorkArea(Widget area) {
        const int t = GetParam();
        Geometry g = geometry(area);
        const int W = g.width, H = g.height;
        Canvas c(W, H, resource(area, XmNbackground));
        for (int i = 0; i < t; ++i) {
            c.line(i, 0, i, H - 1 - i, 1, colours.top);
            c.line(W - 1 - i, 0, W - 1 - i, H - 1 - i, 1, colours.bottom);
            c.line(i + 1, H - 1 - i, W - 1 - i, H - 1 - i, 1, colours.bottom);
        }
        c.skip(t, t, W - 1 - t, H - 1 - t);
        return c;
    }

    void checkEverything(const std::string& when) {
        SCOPED_TRACE(when);
        Widget row = XtNameToWidget(box->widget(), "tabParent");
        KtDArray<KtStr> names = box->tabNames();
        for (int i = 0; i < names.count(); ++i) {
            const char* name = names[i].chars();
            if (box->isTabHidden(name))
                continue;
            Widget labelForm = XtParent(XtParent(box->labelWidget(name)));
            XImage* image = grab(labelForm);
            ASSERT_TRUE(image);
            std::string what = std::string("tab ") + name;
            EXPECT_EQ(differences(expectedTab(name), image, what.c_str()), 0) << what;
            // The corners are arcs: the left one in the top shadow, the right one in the
            // bottom shadow.
            const int W = image->width;
            EXPECT_GE(count(image, 0, 0, 8, 8, colours.top), 4) << what;
            EXPECT_GE(count(image, W - 9, 0, W - 1, 8, colours.bottom), 4) << what;
            XDestroyImage(image);
        }
        XImage* image = grab(row);
        ASSERT_TRUE(image);
        EXPECT_EQ(differences(expectedBaseLine(row), image, "base line"), 0);
        XDestroyImage(image);
        Widget area = XtNameToWidget(box->widget(), "workAreaParent");
        image = grab(area);
        ASSERT_TRUE(image);
        EXPECT_EQ(differences(expectedWorkArea(area), image, "work area"), 0);
        XDestroyImage(image);
    }

    int savedThickness = 2;
    Widget container = nullptr;
    std::unique_ptr<KwTabBox> box;
    Colours colours{};
};

TEST_P(TabDrawing, framesBaseLineAndWorkAreaFollowTheCurrentTab) {
    checkEverything("after creation");
    for (const char* name : {"Be", "Gamma", "Alpha"}) {
        box->selectTab(name, false);
        kwtest::waitIdle();
        checkEverything(std::string("current ") + name);
    }
}

TEST_P(TabDrawing, hiddenTabsLeaveNoTraceInTheBaseLine) {
    box->selectTab("Gamma", false);
    box->setTabHidden("Be", true);
    kwtest::waitIdle();
    checkEverything("middle tab hidden, last current");
    box->setTabHidden("Alpha", true);
    kwtest::waitIdle();
    checkEverything("only the current tab shown");
}

TEST_P(TabDrawing, exposuresRedrawTheSamePixels) {
    box->selectTab("Be", false);
    kwtest::waitIdle();
    Display* d = kwtest::display();
    for (const char* n :
         {"*tabParent", "*labelForm0", "*labelForm1", "*labelForm2", "*workAreaParent"})
        XClearArea(d, XtWindow(XtNameToWidget(box->widget(), n)), 0, 0, 0, 0, True);
    kwtest::waitIdle();
    checkEverything("after exposure");
}

INSTANTIATE_TEST_SUITE_P(ShadowThickness, TabDrawing, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Thickness" + std::to_string(info.param);
                         });

} // namespace
