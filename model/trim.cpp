// SPDX-License-Identifier: Apache-2.0
#include "model/trim.h"

#include <algorithm>
#include <utility>

#include "model/drawing_stream.h"

namespace varno {

namespace {

// Lowers the mins and raises the maxes of box by other (umin, umax, vmin, vmax).
void widenBox(float box[4], const float other[4]) {
  if (other[0] < box[0]) box[0] = other[0];
  if (other[1] > box[1]) box[1] = other[1];
  if (other[2] < box[2]) box[2] = other[2];
  if (other[3] > box[3]) box[3] = other[3];
}

// Reads a count and checks that the stream still holds count items of at
// least itemBytes each.
int32_t readCount(DrawingStream& stream, int32_t& n, int64_t itemBytes) {
  const int32_t r = stream.readInt(n);
  if (r < 0) return r;
  // A negative count is passed on as a request for -1 bytes, so it is judged by the same stream
  // check as a count that the stream is too short for.
  if (n < 0) return stream.requireBytes(-1);
  // Multiplied in 64 bits, since 1,000,000,000 points of 8 bytes would overflow an int32. The
  // callers allocate only after this check, so a huge count in a short stream reserves no memory.
  return stream.requireBytes(static_cast<int64_t>(n) * itemBytes);
}

}  // namespace

// --- UvPolyline -----------------------------------------------------------

int32_t UvPolyline::setPointCount(int32_t n) {
  if (n < 0) return -1;
  // Existing points are not kept: all n become default points, whatever was there before.
  points_.assign(static_cast<size_t>(n), Point2());
  boxValid = 0;
  return 0;
}

int32_t UvPolyline::copyFrom(const UvPolyline& other) {
  // Without this, setPointCount would wipe the very points that are to be copied.
  if (&other == this) return 0;
  const int32_t r = setPointCount(other.count());
  if (r < 0) return r;
  std::copy(other.points_.begin(), other.points_.end(), points_.begin());
  // setPointCount has just cleared this box, so it stays invalid unless the source has a valid one
  // to hand over.
  if (other.boxValid != 0) {
    std::copy(other.box, other.box + 4, box);
    boxValid = other.boxValid;
  }
  return 0;
}

int32_t UvPolyline::reverse() {
  // The same points in another order have the same box, so boxValid may stay set.
  std::reverse(points_.begin(), points_.end());
  return 0;
}

int32_t UvPolyline::computeBox(bool force) {
  if (points_.empty()) return -1;
  if (boxValid != 0 && !force) return 0;
  box[0] = box[1] = points_[0].u;
  box[2] = box[3] = points_[0].v;
  for (const Point2& p : points_) {
    if (p.u < box[0]) box[0] = p.u;
    if (p.u > box[1]) box[1] = p.u;
    if (p.v < box[2]) box[2] = p.v;
    if (p.v > box[3]) box[3] = p.v;
  }
  boxValid = 1;
  return 0;
}

int32_t UvPolyline::getBox(float out[4]) {
  const int32_t r = computeBox(false);
  if (r < 0) return r;
  std::copy(box, box + 4, out);
  return 0;
}

int32_t UvPolyline::read(DrawingStream& stream) {
  int32_t n = 0;
  int32_t r = readCount(stream, n, 8);
  if (r == 0) r = setPointCount(n);
  if (r < 0) return r;
  for (Point2& p : points_) {
    r = stream.readCoords2(p);
    if (r < 0) return r;
  }
  return 0;
}

int32_t UvPolyline::write(DrawingStream& stream) const {
  int32_t r = stream.writeInt(count());
  // The result is tested at the top of each pass, so a failed count or point stops the writing
  // before the next point, and the last result is what the caller gets.
  for (const Point2& p : points_) {
    if (r < 0) return r;
    r = stream.writeCoords2(p);
  }
  return r;
}

// --- TrimLoop -------------------------------------------------------------

int32_t TrimLoop::setPolylineCount(int32_t n) {
  if (n < 0) return -1;
  polylines_.assign(static_cast<size_t>(n), UvPolyline());
  boxValid = 0;
  return 0;
}

int32_t TrimLoop::swapPolylines(int32_t i, int32_t j) {
  if (i < 0 || j < 0 || i >= count() || j >= count()) return -1;
  if (i != j) std::swap(polylines_[static_cast<size_t>(i)], polylines_[static_cast<size_t>(j)]);
  return 0;
}

// The loop box is always rebuilt from the polylines' own cached boxes, so it
// follows any change that reset one of them.
int32_t TrimLoop::computeBox(bool /*force*/) {
  if (polylines_.empty()) return -1;
  int64_t points = 0;
  float b[4];
  for (size_t i = 0; i < polylines_.size(); ++i) {
    const int32_t r = polylines_[i].getBox(b);
    if (r < 0) return r;
    if (i == 0) {
      std::copy(b, b + 4, box);
    } else {
      widenBox(box, b);
    }
    points += polylines_[i].count();
  }
  total = static_cast<int32_t>(std::min<int64_t>(points, INT32_MAX));
  boxValid = 1;
  return 0;
}

int32_t TrimLoop::getBox(float out[4]) {
  const int32_t r = computeBox(false);
  if (r < 0) return r;
  std::copy(box, box + 4, out);
  return 0;
}

int32_t TrimLoop::pointTotal() {
  const int32_t r = computeBox(false);
  if (r < 0) return r;
  return total;
}

int32_t TrimLoop::read(DrawingStream& stream) {
  int32_t n = 0;
  // Even an empty polyline takes 4 bytes for its own count, the least an item can need here.
  int32_t r = readCount(stream, n, 4);
  if (r == 0) r = setPolylineCount(n);
  if (r < 0) return r;
  for (UvPolyline& polyline : polylines_) {
    r = polyline.read(stream);
    if (r < 0) return r;
  }
  return 0;
}

int32_t TrimLoop::write(DrawingStream& stream) const {
  int32_t r = stream.writeInt(count());
  for (const UvPolyline& polyline : polylines_) {
    if (r < 0) return r;
    r = polyline.write(stream);
  }
  return r;
}

// --- TrimBoundary ---------------------------------------------------------

int32_t TrimBoundary::setLoopCount(int32_t n) {
  if (n < 0) return -1;
  loops_.assign(static_cast<size_t>(n), TrimLoop());
  boxValid = 0;
  return 0;
}

// This does more than measure: it first closes every loop by moving the end points of its
// polylines, then gathers box and totals from the closed loops.
int32_t TrimBoundary::computeBox(bool force) {
  if (loops_.empty()) return -1;
  // A cached box returns without a look at the loops, so neither an open joint nor a polyline's
  // cleared boxValid is acted on until force is set or this flag is 0.
  if (boxValid != 0 && !force) return 0;

  // Closing needs a first and a last point in every polyline; a boundary
  // that lacks one is refused before anything is changed.
  for (const TrimLoop& loop : loops_) {
    if (loop.count() == 0) return -1;
    for (int32_t k = 0; k < loop.count(); ++k) {
      if (loop.polyline(k).count() == 0) return -1;
    }
  }

  // Each polyline ends where the next one starts, the last one where the
  // first one starts.
  for (TrimLoop& loop : loops_) {
    const int32_t n = loop.count();
    for (int32_t k = 1; k < n; ++k) {
      UvPolyline& before = loop.polyline(k - 1);
      // The start point wins and the end before it moves. With polylines (0,0)-(1,0) and
      // (1.01,0)-(0,0.01), the first now ends at (1.01,0) and the second, below, at (0,0). A lone
      // polyline gets its own first point as its last.
      before.point(before.count() - 1) = loop.polyline(k).point(0);
      // The moved point may lie outside the cached box, and TrimLoop::computeBox would go on using
      // that box if the flag stayed set.
      before.boxValid = 0;
    }
    UvPolyline& last = loop.polyline(n - 1);
    last.point(last.count() - 1) = loop.polyline(0).point(0);
    last.boxValid = 0;
  }

  int64_t polylines = 0;
  int64_t points = 0;
  float b[4];
  for (size_t i = 0; i < loops_.size(); ++i) {
    int32_t r = loops_[i].getBox(b);
    if (r < 0) return r;
    if (i == 0) {
      std::copy(b, b + 4, box);
    } else {
      widenBox(box, b);
    }
    polylines += loops_[i].count();
    // This runs the loop's computeBox a second time, but the polylines' boxes are cached by now,
    // so their points are not scanned again.
    r = loops_[i].pointTotal();
    if (r < 0) return r;
    points += r;
  }
  // Summed in 64 bits and capped at INT32_MAX, so a very large boundary cannot turn the totals
  // negative.
  polylineTotal = static_cast<int32_t>(std::min<int64_t>(polylines, INT32_MAX));
  pointTotal = static_cast<int32_t>(std::min<int64_t>(points, INT32_MAX));
  boxValid = 1;
  return 0;
}

// Asking for the box can move points, since an uncached box goes through the closing in
// computeBox.
int32_t TrimBoundary::getBox(float out[4]) {
  const int32_t r = computeBox(false);
  if (r < 0) return r;
  std::copy(box, box + 4, out);
  return 0;
}

int32_t TrimBoundary::read(DrawingStream& stream) {
  int32_t n = 0;
  int32_t r = readCount(stream, n, 4);
  if (r == 0) r = setLoopCount(n);
  if (r < 0) return r;
  for (TrimLoop& loop : loops_) {
    r = loop.read(stream);
    if (r < 0) return r;
  }
  return 0;
}

// Writes the points as they stand: being const, it does not close the loops, so a boundary whose
// box was never computed is written with its ends as they were set.
int32_t TrimBoundary::write(DrawingStream& stream) const {
  int32_t r = stream.writeInt(count());
  for (const TrimLoop& loop : loops_) {
    if (r < 0) return r;
    r = loop.write(stream);
  }
  return r;
}

}  // namespace varno
