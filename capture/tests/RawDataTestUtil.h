// Small builders of raw capture frames and takes for the capture tests.
#pragma once

#include <initializer_list>

#include "capture/KhRawData.h"

namespace capturetest {

struct GlobSpec {
    int pixels;
    float x, y;
};

inline KhRDCamera camera(int number, std::initializer_list<GlobSpec> globs) {
    KhRDCamera c(number);
    c.globs.resize(int(globs.size()));
    int i = 0;
    for (const GlobSpec& g : globs) {
        c.globs[i].pixelCount = g.pixels;
        c.globs[i].x = g.x;
        c.globs[i].y = g.y;
        ++i;
    }
    return c;
}

// A frame of `cameras` cameras; camera k holds k globs derived from the frame number.
inline KhRDFrame frame(int number, int cameras, int timecode = -1) {
    KhRDFrame f;
    f.number = number;
    if (timecode >= 0) {
        f.timecode = timecode;
        f.noTimecode = false;
    }
    f.setCameraCount(cameras);
    for (int k = 1; k <= cameras; ++k) {
        KhRDCamera* c = new KhRDCamera(k);
        c->globs.resize(k);
        for (int g = 0; g < k; ++g) {
            c->globs[g].pixelCount = 3 + g;
            c->globs[g].x = float(number) + 0.25f * float(g);
            c->globs[g].y = 100.0f + float(k) + 0.5f * float(g);
        }
        f.cameras[k - 1] = c;
    }
    return f;
}

// Frames with the given numbers, all with `cameras` cameras.
inline KhRawData take(std::initializer_list<int> numbers, int cameras) {
    KhRawData d;
    for (int n : numbers)
        d.addFrame(frame(n, cameras));
    return d;
}

} // namespace capturetest
