// Rational B-spline evaluation for spline curve and spline surface records.
//
// Knots are the flat sequence of the file (every knot repeated by its
// multiplicity), K = n + degree + 1 for n poles; each pole carries x, y, z
// and a weight. The curve is defined on [knots[degree], knots[n]].
// Evaluation is de Boor's algorithm in homogeneous coordinates; it reads the
// poles and knots through the reader's views, so nothing is copied.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/reader/drawing_reader.h"

namespace varno::render {

// Degrees above this are not evaluated (drawn as control polygon/net).
inline constexpr std::int32_t kMaxSplineDegree = 25;

// True when the basis can be evaluated: 1 <= degree <= kMaxSplineDegree,
// at least degree + 1 poles, K = n + degree + 1 finite non-decreasing knots
// and a domain of positive length.
bool splineBasisUsable(std::int32_t degree, const reader::DoubleArray& knots, std::size_t poleCount);
// Every pole finite with a finite, positive weight.
bool polesUsable(const reader::PoleArray& poles);

// The span k (degree <= k < n) with knots[k] <= u < knots[k + 1], u clamped
// into the domain; u at the domain's end gives the last non-empty span.
// Requires splineBasisUsable().
std::size_t findSpan(std::int32_t degree, const reader::DoubleArray& knots, std::size_t poleCount, double u);

// Point of the curve at u, which lies in span k. Requires both checks above.
reader::Point3 curvePoint(std::int32_t degree, const reader::DoubleArray& knots,
                          const reader::PoleArray& poles, std::size_t span, double u);

// A spline surface, poles row by row (rows along u, columns along v).
struct SurfaceBasis {
  std::int32_t uDegree = 0, vDegree = 0;
  reader::DoubleArray uKnots, vKnots;
  std::size_t rows = 0, columns = 0;
  reader::PoleArray poles;

  bool usable() const;
  double uMin() const { return uKnots[uDegree]; }
  double uMax() const { return uKnots[rows]; }
  double vMin() const { return vKnots[vDegree]; }
  double vMax() const { return vKnots[columns]; }
  // S(u, v), u and v clamped into the domain. Requires usable().
  reader::Point3 point(double u, double v) const;
};

}  // namespace varno::render
