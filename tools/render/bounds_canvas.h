// SPDX-License-Identifier: Apache-2.0
// A canvas that draws nothing and collects the bounds of what it is given,
// in device units (curves by points along them, text by an estimate of its
// box). Points beyond 1e15 in any coordinate are left out: no drawing is
// that large, and one such value would shrink everything else to a dot.
#pragma once

#include <cmath>

#include "tools/render/canvas.h"
#include "tools/render/page.h"

namespace varno::render {

class BoundsCanvas final : public Canvas {
 public:
  const Box2& bounds() const { return box_; }

  void moveTo(double x, double y) override {
    add(x, y);
    cx_ = x, cy_ = y;
    sx_ = x, sy_ = y;
  }
  void lineTo(double x, double y) override { moveTo(x, y); }
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) override {
    constexpr int kSteps = 16;
    for (int i = 1; i <= kSteps; ++i) {
      const double t = static_cast<double>(i) / kSteps, s = 1.0 - t;
      const double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
      add(b0 * cx_ + b1 * x1 + b2 * x2 + b3 * x3, b0 * cy_ + b1 * y1 + b2 * y2 + b3 * y3);
    }
    cx_ = x3, cy_ = y3;
  }
  void closePath() override { cx_ = sx_, cy_ = sy_; }
  void stroke(const Stroke&) override {}
  void fillAndStroke(const Rgb&, const Stroke&) override {}
  void fill(const Rgb&) override {}
  void text(double x, double y, double size, const TextAxes& axes, std::string_view utf8, std::string_view,
            const Rgb&) override {
    // The corners of the estimated box along the glyph axes.
    const double along = 0.6 * size * static_cast<double>(utf8.size());
    add(x, y);
    add(x + axes.xx * along - axes.xy * size, y + axes.yx * along - axes.yy * size);
    if (axes.upright()) return;
    add(x + axes.xx * along, y + axes.yx * along);
    add(x - axes.xy * size, y - axes.yy * size);
  }
  bool clipsToSafeRange() const override { return false; }

 private:
  void add(double x, double y) {
    if (std::fabs(x) <= 1e15 && std::fabs(y) <= 1e15) box_.add(x, y);
  }

  Box2 box_;
  double cx_ = 0.0, cy_ = 0.0, sx_ = 0.0, sy_ = 0.0;
};

}  // namespace varno::render
