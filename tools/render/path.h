// SPDX-License-Identifier: Apache-2.0
// One record's path on a canvas, from drawing coordinates: projection onto
// the page, clipping to the range a canvas can take, and long paths stroked
// in pieces.
#pragma once

#include <cstddef>

#include "model/reader/drawing_reader.h"
#include "tools/render/canvas.h"
#include "tools/render/page.h"

namespace varno::render {

// Device coordinates are kept within this range (the page is at most
// kMaxPageSide wide); segments reaching beyond are clipped.
inline constexpr double kSafeMin = -1.0e5;
inline constexpr double kSafeMax = 1.0e5 + kMaxPageSide;

bool finite(const Vec2& v);
bool inSafeRange(const Vec2& v);

// Builds a path on the canvas: projects and maps every point, drops points
// that are not finite (the path resumes at the next good point), clips to
// the safe range (when the canvas asks for it) and strokes long paths in
// pieces (at a move after maxSegmentsPerStroke() segments, inside a run
// after maxSegmentsPerRun()).
class PathBuilder {
 public:
  PathBuilder(Canvas& canvas, View view, const PageTransform& transform, const Stroke& stroke);

  Vec2 device(const reader::Point3& p) const { return transform_.apply(projectPoint(view_, p)); }

  void moveTo(const reader::Point3& p) { moveToDevice(device(p)); }
  void lineTo(const reader::Point3& p) { lineToDevice(device(p)); }
  void curveTo(const reader::Point3& p1, const reader::Point3& p2, const reader::Point3& p3);
  void moveToDevice(const Vec2& d);
  void lineToDevice(const Vec2& d);
  // Closes the subpath since the last move (a line back to its start when
  // it did not reach the canvas whole).
  void close();
  // A dot: a zero-length segment, which round caps draw as a disc.
  void dot(const reader::Point3& p) {
    moveTo(p);
    lineTo(p);
  }
  // Strokes what is left.
  void finish();

 private:
  void flush();

  Canvas& canvas_;
  View view_;
  PageTransform transform_;
  Stroke stroke_;
  bool clip_;
  std::size_t maxSegments_;
  std::size_t maxRun_;
  bool has_ = false;       // last_ is a good point to draw from
  bool onCanvas_ = false;  // the canvas's current point is last_
  bool intact_ = true;     // the subpath since start_ is whole on the canvas
  bool drawn_ = false;     // something to stroke
  std::size_t segments_ = 0;
  Vec2 last_, start_, pen_;
};

}  // namespace varno::render
