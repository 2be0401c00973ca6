// SPDX-License-Identifier: Apache-2.0
// Trim structures of surface elements, in the (u, v) parameter space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/export.h"
#include "model/geometry.h"

namespace varno {

class DrawingStream;

class VARNO_API UvPolyline {
 public:
  UvPolyline() = default;
  UvPolyline(const UvPolyline&) = default;
  UvPolyline& operator=(const UvPolyline&) = default;
  virtual ~UvPolyline() = default;

  // n zero points, box invalid. 0, or -1 for a negative n (nothing changes).
  [[nodiscard]] int32_t setPointCount(int32_t n);
  // Copies the points, and the box when the other's box is valid.
  [[nodiscard]] int32_t copyFrom(const UvPolyline& other);
  // Reverses the order of the points.
  [[nodiscard]] int32_t reverse();
  // -1 for no points; else 0 (the box is recomputed when invalid or forced).
  [[nodiscard]] int32_t computeBox(bool force);
  // computeBox(false), then the box umin, umax, vmin, vmax into out.
  [[nodiscard]] int32_t getBox(float out[4]);

  int32_t count() const { return static_cast<int32_t>(points_.size()); }
  Point2* points() { return points_.data(); }
  const Point2* points() const { return points_.data(); }
  Point2& point(int32_t i) { return points_[static_cast<size_t>(i)]; }
  const Point2& point(int32_t i) const { return points_[static_cast<size_t>(i)]; }

  // int32 count and the (u, v) floats of every point.
  [[nodiscard]] int32_t read(DrawingStream& stream);
  [[nodiscard]] int32_t write(DrawingStream& stream) const;

  float box[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t boxValid = 0;

 private:
  std::vector<Point2> points_;
};

class VARNO_API TrimLoop {
 public:
  TrimLoop() = default;
  TrimLoop(const TrimLoop&) = default;
  TrimLoop& operator=(const TrimLoop&) = default;
  virtual ~TrimLoop() = default;

  // n empty polylines, box invalid. 0, or -1 for a negative n.
  [[nodiscard]] int32_t setPolylineCount(int32_t n);
  // Exchanges polylines i and j. 0, or -1 for an index out of range.
  [[nodiscard]] int32_t swapPolylines(int32_t i, int32_t j);
  // -1 for no polylines or an empty polyline; else the union of the
  // polylines' boxes and the point total.
  [[nodiscard]] int32_t computeBox(bool force);
  [[nodiscard]] int32_t getBox(float out[4]);
  // computeBox(false), then its negative code or the point total.
  [[nodiscard]] int32_t pointTotal();

  int32_t count() const { return static_cast<int32_t>(polylines_.size()); }
  UvPolyline& polyline(int32_t i) { return polylines_[static_cast<size_t>(i)]; }
  const UvPolyline& polyline(int32_t i) const { return polylines_[static_cast<size_t>(i)]; }

  // int32 polyline count, then every polyline's stream form.
  [[nodiscard]] int32_t read(DrawingStream& stream);
  [[nodiscard]] int32_t write(DrawingStream& stream) const;

  float box[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t total = 0;  // point total
  int32_t boxValid = 0;

 private:
  std::vector<UvPolyline> polylines_;
};

class VARNO_API TrimBoundary {
 public:
  TrimBoundary() = default;
  TrimBoundary(const TrimBoundary&) = default;
  TrimBoundary& operator=(const TrimBoundary&) = default;
  virtual ~TrimBoundary() = default;

  // n empty loops, box invalid. 0, or -1 for a negative n.
  [[nodiscard]] int32_t setLoopCount(int32_t n);
  // -1 for no loops (or a loop without polylines, a polyline without
  // points); else closes every loop and takes the union of the loops'
  // boxes and the totals.
  [[nodiscard]] int32_t computeBox(bool force);
  [[nodiscard]] int32_t getBox(float out[4]);

  int32_t count() const { return static_cast<int32_t>(loops_.size()); }
  TrimLoop& loop(int32_t i) { return loops_[static_cast<size_t>(i)]; }
  const TrimLoop& loop(int32_t i) const { return loops_[static_cast<size_t>(i)]; }

  // int32 loop count; per loop int32 polyline count; per polyline int32
  // point count and the (u, v) floats.
  [[nodiscard]] int32_t read(DrawingStream& stream);
  [[nodiscard]] int32_t write(DrawingStream& stream) const;

  float box[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t polylineTotal = 0;
  int32_t pointTotal = 0;
  int32_t boxValid = 0;

 private:
  std::vector<TrimLoop> loops_;
};

}  // namespace varno
