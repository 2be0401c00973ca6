// SPDX-License-Identifier: Apache-2.0
// Element classes of the drawing model and the element factory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/attribute.h"
#include "model/export.h"
#include "model/geometry.h"
#include "model/trim.h"

namespace varno {

class DrawingStream;

// Element type codes.
constexpr int32_t kTypePoint = 1;
constexpr int32_t kTypeLine = 2;
constexpr int32_t kTypePolyline = 3;
constexpr int32_t kTypeArc = 7;
constexpr int32_t kTypePolylineCurve = 16;
constexpr int32_t kTypeGridSurface = 32;
constexpr int32_t kTypeSplineCurve = 256;
constexpr int32_t kTypeSplineSurface = 512;
constexpr int32_t kTypeCurveBase = 0x1000000;
constexpr int32_t kTypeSurfaceBase = 0x2000000;

// The float pi of the model and the arc span limit used when reading.
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 2.0f * kPi;

class VARNO_API Element {
 public:
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  virtual ~Element();

  // Recomputes the cached bounds when they are invalid or force is set.
  // 0, or -1 for an element without geometry.
  [[nodiscard]] virtual int32_t computeBounds(bool force) = 0;
  // Stream forms; the base transfers nothing and returns 0.
  [[nodiscard]] virtual int32_t read(DrawingStream& stream);
  [[nodiscard]] virtual int32_t write(DrawingStream& stream);

  // computeBounds(false), then xmin, xmax, ymin, ymax, zmin, zmax into out.
  // On failure out is untouched and the code is returned.
  [[nodiscard]] int32_t getBounds(float out[6]);

  int32_t type = -1;
  float bounds[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  int32_t boundsValid = 0;
  int32_t notOwned = 0;  // an ElementList destroys only elements with 0 here
  AttributeList attributes;

  // What the element's record carries beside its geometry. Without a
  // colour index of its own the record takes the graphic attribute's colour
  // (DrawingFileWriter::colourIndexOf). The defaults are what the model
  // writer always wrote: line style 0 (solid), pen width 0.35 mm and no
  // parent group.
  std::optional<int32_t> colourIndex;
  int32_t lineStyle = 0;
  double penWidth = 0.35;
  int32_t parentGroup = -1;  // sequence number of the group record holding this one

 protected:
  Element() = default;
};

class VARNO_API CurveElement : public Element {
 public:
  // First and last parameter into out[0], out[1].
  [[nodiscard]] virtual int32_t parameterRange(float out[2]) = 0;

 protected:
  CurveElement() { type = kTypeCurveBase; }
};

class VARNO_API SurfaceElement : public Element {
 public:
  // umin, umax, vmin, vmax into out.
  [[nodiscard]] virtual int32_t parameterRange(float out[4]) = 0;

  TrimBoundary trimBoundary;

 protected:
  SurfaceElement() { type = kTypeSurfaceBase; }
};

class VARNO_API PointElement : public Element {
 public:
  PointElement() { type = kTypePoint; }
  [[nodiscard]] int32_t computeBounds(bool force) override;
  [[nodiscard]] int32_t read(DrawingStream& stream) override;
  [[nodiscard]] int32_t write(DrawingStream& stream) override;

  Point3 position;
};

class VARNO_API LineElement : public Element {
 public:
  LineElement() { type = kTypeLine; }
  [[nodiscard]] int32_t computeBounds(bool force) override;
  [[nodiscard]] int32_t read(DrawingStream& stream) override;
  [[nodiscard]] int32_t write(DrawingStream& stream) override;

  Point3 start;
  Point3 end;
};

// The owned point array of the two polyline kinds.
class VARNO_API PointArray {
 public:
  int32_t count() const { return static_cast<int32_t>(points_.size()); }
  Point3* points() { return points_.data(); }
  const Point3* points() const { return points_.data(); }
  Point3& point(int32_t i) { return points_[static_cast<size_t>(i)]; }
  const Point3& point(int32_t i) const { return points_[static_cast<size_t>(i)]; }

 protected:
  // n zero points. 0, or -1 (nothing changed) for a negative n.
  [[nodiscard]] int32_t resizePoints(int32_t n);

  std::vector<Point3> points_;
};

class VARNO_API PolylineElement : public Element, public PointArray {
 public:
  PolylineElement() { type = kTypePolyline; }
  [[nodiscard]] int32_t computeBounds(bool force) override;
  [[nodiscard]] int32_t read(DrawingStream& stream) override;
  [[nodiscard]] int32_t write(DrawingStream& stream) override;

  // n zero points; boundsValid 0. 0, or -1 for a negative n.
  [[nodiscard]] int32_t setPointCount(int32_t n);
};

// centre + radius · (cos t · xAxis + sin t · yAxis), t from start to end
// (radians); the axes have unit length.
class VARNO_API ArcElement : public Element {
 public:
  ArcElement() { type = kTypeArc; }
  [[nodiscard]] int32_t computeBounds(bool force) override;
  [[nodiscard]] int32_t read(DrawingStream& stream) override;
  [[nodiscard]] int32_t write(DrawingStream& stream) override;

  Point3 centre;
  Vector3 xAxis{1.0f, 0.0f, 0.0f};
  Vector3 yAxis{0.0f, 1.0f, 0.0f};
  float radius = 1.0f;
  float start = 0.0f;
  float end = kTwoPi;
  int32_t arcFlag = 1;  // carried into the arc record
};

class VARNO_API PolylineCurveElement : public CurveElement, public PointArray {
 public:
  PolylineCurveElement() { type = kTypePolylineCurve; }
  [[nodiscard]] int32_t computeBounds(bool force) override;
  [[nodiscard]] int32_t read(DrawingStream& stream) override;
  [[nodiscard]] int32_t write(DrawingStream& stream) override;
  [[nodiscard]] int32_t parameterRange(float out[2]) override;

  [[nodiscard]] int32_t setPointCount(int32_t n);
};

// Knots hold every knot as often as its multiplicity: K = P + degree + 1.
class VARNO_API SplineCurveElement : public CurveElement {
 public:
  SplineCurveElement() { type = kTypeSplineCurve; }
  [[nodiscard]] int32_t computeBounds(bool force) override;
  [[nodiscard]] int32_t read(DrawingStream& stream) override;
  [[nodiscard]] int32_t write(DrawingStream& stream) override;
  // First and last knot; -1 when there are no knots.
  [[nodiscard]] int32_t parameterRange(float out[2]) override;

  // K zero knots. 0, or -1 for a negative K.
  [[nodiscard]] int32_t setKnotCount(int32_t k);
  // P zero poles; boundsValid 0. 0, or -1 for a negative P.
  [[nodiscard]] int32_t setPoleCount(int32_t p);

  int32_t knotCount() const { return static_cast<int32_t>(knots_.size()); }
  int32_t poleCount() const { return static_cast<int32_t>(poles_.size()); }
  float* knots() { return knots_.data(); }
  const float* knots() const { return knots_.data(); }
  float& knot(int32_t i) { return knots_[static_cast<size_t>(i)]; }
  float knot(int32_t i) const { return knots_[static_cast<size_t>(i)]; }
  WeightedPoint* poles() { return poles_.data(); }
  const WeightedPoint* poles() const { return poles_.data(); }
  WeightedPoint& pole(int32_t i) { return poles_[static_cast<size_t>(i)]; }
  const WeightedPoint& pole(int32_t i) const { return poles_[static_cast<size_t>(i)]; }

  int32_t degree = 0;

 private:
  std::vector<float> knots_;
  std::vector<WeightedPoint> poles_;
};

// A rows × columns grid of points.
class VARNO_API GridSurfaceElement : public SurfaceElement {
 public:
  GridSurfaceElement() { type = kTypeGridSurface; }
  [[nodiscard]] int32_t computeBounds(bool force) override;
  [[nodiscard]] int32_t read(DrawingStream& stream) override;
  [[nodiscard]] int32_t write(DrawingStream& stream) override;
  // The trim boundary's box when it has a loop, else 0, 1, 0, 1.
  [[nodiscard]] int32_t parameterRange(float out[4]) override;

  // rows × columns zero points; boundsValid 0. 0, or -1 for a negative size.
  [[nodiscard]] int32_t setGrid(int32_t rows, int32_t columns);

  int32_t rows() const { return rows_; }
  int32_t columns() const { return columns_; }
  // Row r holds columns() points.
  Point3* row(int32_t r) { return grid_.data() + static_cast<size_t>(r) * static_cast<size_t>(columns_); }
  const Point3* row(int32_t r) const { return grid_.data() + static_cast<size_t>(r) * static_cast<size_t>(columns_); }
  Point3& point(int32_t r, int32_t c) { return row(r)[c]; }
  const Point3& point(int32_t r, int32_t c) const { return row(r)[c]; }

 private:
  int32_t rows_ = 0;
  int32_t columns_ = 0;
  std::vector<Point3> grid_;  // row by row
};

// Ku = Nu + uDegree + 1, Kv = Nv + vDegree + 1; poles in Nu rows of Nv.
class VARNO_API SplineSurfaceElement : public SurfaceElement {
 public:
  SplineSurfaceElement() { type = kTypeSplineSurface; }
  [[nodiscard]] int32_t computeBounds(bool force) override;
  [[nodiscard]] int32_t read(DrawingStream& stream) override;
  [[nodiscard]] int32_t write(DrawingStream& stream) override;
  // The trim boundary's box when it has a loop, else the first and last u
  // knot and the first and last v knot (-1 when a knot array is empty).
  [[nodiscard]] int32_t parameterRange(float out[4]) override;

  // Ku u knots and Kv v knots, all zero. 0, or -1 for a negative count.
  [[nodiscard]] int32_t setKnotCounts(int32_t ku, int32_t kv);
  // Nu rows of Nv zero poles; boundsValid 0. 0, or -1 for a negative size.
  [[nodiscard]] int32_t setPoleGrid(int32_t nu, int32_t nv);

  int32_t uKnotCount() const { return static_cast<int32_t>(uKnots_.size()); }
  int32_t vKnotCount() const { return static_cast<int32_t>(vKnots_.size()); }
  int32_t poleRows() const { return poleRows_; }
  int32_t poleColumns() const { return poleColumns_; }
  float* uKnots() { return uKnots_.data(); }
  const float* uKnots() const { return uKnots_.data(); }
  float* vKnots() { return vKnots_.data(); }
  const float* vKnots() const { return vKnots_.data(); }
  float& uKnot(int32_t i) { return uKnots_[static_cast<size_t>(i)]; }
  float uKnot(int32_t i) const { return uKnots_[static_cast<size_t>(i)]; }
  float& vKnot(int32_t i) { return vKnots_[static_cast<size_t>(i)]; }
  float vKnot(int32_t i) const { return vKnots_[static_cast<size_t>(i)]; }
  // Row r (u index) holds poleColumns() poles (v index).
  WeightedPoint* poleRow(int32_t r) {
    return poles_.data() + static_cast<size_t>(r) * static_cast<size_t>(poleColumns_);
  }
  const WeightedPoint* poleRow(int32_t r) const {
    return poles_.data() + static_cast<size_t>(r) * static_cast<size_t>(poleColumns_);
  }
  WeightedPoint& pole(int32_t r, int32_t c) { return poleRow(r)[c]; }
  const WeightedPoint& pole(int32_t r, int32_t c) const { return poleRow(r)[c]; }

  int32_t uDegree = 0;
  int32_t vDegree = 0;

 private:
  std::vector<float> uKnots_;
  std::vector<float> vKnots_;
  int32_t poleRows_ = 0;
  int32_t poleColumns_ = 0;
  std::vector<WeightedPoint> poles_;  // row by row
};

// 1 point, 2 line, 3 polyline, 4 to 7 arc (type 7), 16 polyline curve,
// 32 grid surface, 256 spline curve, 512 spline surface; else nullptr.
VARNO_API std::unique_ptr<Element> createElement(int32_t type);

}  // namespace varno
