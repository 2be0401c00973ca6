// SPDX-License-Identifier: Apache-2.0
#include "tools/render/path.h"

#include <algorithm>
#include <cmath>

namespace varno::render {

bool finite(const Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool inSafeRange(const Vec2& v) { return v.x >= kSafeMin && v.x <= kSafeMax && v.y >= kSafeMin && v.y <= kSafeMax; }

namespace {
// Clips a to b against the safe range; false when nothing is left.
bool clipSegment(Vec2& a, Vec2& b) {
  return clipSegmentToBox(a.x, a.y, b.x, b.y, kSafeMin, kSafeMin, kSafeMax, kSafeMax);
}
}  // namespace

// Narrows the part t0..t1 of the segment that lies inside, one box edge at a time. For a box from
// 0 to 10, the segment (-5, 5) to (15, 5) gets t0 = 0.25 and t1 = 0.75, giving (0, 5) to (10, 5).
// The end points are untouched when it returns false.
bool clipSegmentToBox(double& ax, double& ay, double& bx, double& by, double x0, double y0, double x1, double y1) {
  double t0 = 0.0, t1 = 1.0;
  const double dx = bx - ax, dy = by - ay;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {ax - x0, x1 - ax, ay - y0, y1 - ay};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this edge: there is no crossing to divide for, only a check of which side the
    // segment is on.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0.0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
  }
  const double sx = ax, sy = ay;
  // An end that needs no clipping keeps its exact value; lineToDevice() compares ends for equality
  // to see whether the pen arrived.
  if (t1 < 1.0) bx = sx + t1 * dx, by = sy + t1 * dy;
  if (t0 > 0.0) ax = sx + t0 * dx, ay = sy + t0 * dy;
  return true;
}

PathBuilder::PathBuilder(Canvas& canvas, View view, const PageTransform& transform, const Stroke& stroke)
    : canvas_(canvas),
      view_(view),
      transform_(transform),
      stroke_(stroke),
      clip_(canvas.clipsToSafeRange()),
      maxSegments_(canvas.maxSegmentsPerStroke()),
      maxRun_(canvas.maxSegmentsPerRun()) {}

void PathBuilder::moveToDevice(const Vec2& d) {
  if (maxSegments_ && segments_ >= maxSegments_) flush();
  if (!finite(d)) {
    has_ = false;
    return;
  }
  has_ = true;
  last_ = start_ = d;
  onCanvas_ = false;
  intact_ = true;
}

void PathBuilder::lineToDevice(const Vec2& d) {
  if (!finite(d)) {
    // The next good point then starts a new subpath, so no line bridges the gap.
    has_ = false;
    return;
  }
  if (!has_) {
    moveToDevice(d);
    return;
  }
  Vec2 a = last_, b = d;
  // Keeps the unclipped point, so the next segment has its true direction even when this one
  // leaves the range.
  last_ = d;
  if (clip_ && !(inSafeRange(a) && inSafeRange(b))) {
    intact_ = false;
    if (!clipSegment(a, b)) {
      onCanvas_ = false;
      return;
    }
  }
  // A move is needed after a break, or when clipping shifted the start away from the pen. A move
  // in mid-subpath means closePath() would no longer return to start_.
  if (!onCanvas_ || a.x != pen_.x || a.y != pen_.y) {
    if (onCanvas_) intact_ = false;
    canvas_.moveTo(a.x, a.y);
  }
  canvas_.lineTo(b.x, b.y);
  pen_ = b;
  onCanvas_ = b.x == d.x && b.y == d.y;
  if (!onCanvas_) intact_ = false;
  drawn_ = true;
  if (maxRun_ && ++segments_ >= maxRun_) {
    // A very long single run: stroke what there is and go on from here.
    flush();
    // The flush split the subpath, so close() must draw a line to start_ instead of closing only
    // the last piece.
    intact_ = false;
  }
}

void PathBuilder::curveTo(const reader::Point3& p1, const reader::Point3& p2, const reader::Point3& p3) {
  const Vec2 d1 = device(p1), d2 = device(p2), d3 = device(p3);
  if (!finite(d1) || !finite(d2) || !finite(d3)) {
    // A bad control point with a good end gives a straight line to that end; a bad end breaks the
    // path.
    lineToDevice(d3);
    return;
  }
  if (!has_) {
    moveToDevice(d3);
    return;
  }
  if (!clip_ || (inSafeRange(last_) && inSafeRange(d1) && inSafeRange(d2) && inSafeRange(d3))) {
    if (!onCanvas_) canvas_.moveTo(last_.x, last_.y);
    onCanvas_ = true;
    canvas_.curveTo(d1.x, d1.y, d2.x, d2.y, d3.x, d3.y);
    pen_ = last_ = d3;
    drawn_ = true;
    if (maxRun_ && ++segments_ >= maxRun_) {
      flush();
      intact_ = false;
    }
    return;
  }
  // Flattened where clipping or a fresh start is needed.
  const Vec2 d0 = last_;
  constexpr int kSteps = 16;
  for (int i = 1; i <= kSteps; ++i) {
    const double t = static_cast<double>(i) / kSteps, s = 1.0 - t;
    // Bernstein weights of the cubic: at i = 8 they are 1/8, 3/8, 3/8 and 1/8. At i = 16 only b3
    // is left, so the last line ends exactly on d3.
    const double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
    lineToDevice({b0 * d0.x + b1 * d1.x + b2 * d2.x + b3 * d3.x, b0 * d0.y + b1 * d1.y + b2 * d2.y + b3 * d3.y});
  }
}

void PathBuilder::close() {
  if (!has_) return;
  if (intact_ && onCanvas_) {
    canvas_.closePath();
    pen_ = last_ = start_;
  } else {
    lineToDevice(start_);
  }
}

void PathBuilder::finish() {
  if (drawn_) canvas_.stroke(stroke_);
  drawn_ = false;
  segments_ = 0;
}

// Unlike finish(), this is used with more path to come: clearing onCanvas_ makes the next segment
// issue its own moveTo from last_.
void PathBuilder::flush() {
  if (drawn_) {
    canvas_.stroke(stroke_);
    drawn_ = false;
    onCanvas_ = false;
  }
  segments_ = 0;
}

}  // namespace varno::render
