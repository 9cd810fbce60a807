// A main window for the settings code without a window system: it only keeps its geometry.
#pragma once

#include "app/core/settings.h"

namespace robust {

struct Window final : tav::WindowGeometry {
    int t = 0, l = 0, w = 0, h = 0;
    void set_top(int v) override { t = v; }
    void set_left(int v) override { l = v; }
    void set_width(int v) override { w = v; }
    void set_height(int v) override { h = v; }
    int top() const override { return t; }
    int left() const override { return l; }
    int width() const override { return w; }
    int height() const override { return h; }
    void scale(int, int) override {}
};

}  // namespace robust
