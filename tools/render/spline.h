// SPDX-License-Identifier: Apache-2.0
// Rational B-splines of spline curve and spline surface records, decoded
// once per record.
//
// Knots are the flat sequence of the file (every knot repeated by its
// multiplicity), K = n + degree + 1 for n poles; each pole carries x, y, z
// and a weight. A curve is defined on [knots[degree], knots[n]]. Poles are
// held in homogeneous form (x w, y w, z w, w) and evaluated by de Boor's
// algorithm. An iso-parameter curve of a surface is reduced to a curve of
// its own once (de Boor over every column or row of poles), so that points
// along it cost one curve evaluation each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/reader/drawing_reader.h"

namespace varno::render {

// Degrees above this are not evaluated (drawn as control polygon/net).
inline constexpr std::int32_t kMaxSplineDegree = 25;

struct HomPoint {  // x w, y w, z w, w
  double x = 0.0, y = 0.0, z = 0.0, w = 0.0;
};

class SplineCurve {
 public:
  // Decodes the basis and the poles. False (and nothing to evaluate) unless
  // 1 <= degree <= kMaxSplineDegree, there are at least degree + 1 poles,
  // K = n + degree + 1 finite non-decreasing knots, a domain of positive
  // length, and every pole is finite with a finite, positive weight.
  [[nodiscard]] bool load(std::int32_t degree, const reader::DoubleArray& knots, const reader::PoleArray& poles);
  // The same from decoded knots and homogeneous poles (taken over).
  [[nodiscard]] bool assign(std::int32_t degree, std::vector<double> knots, std::vector<HomPoint> poles);

  std::int32_t degree() const { return degree_; }
  const std::vector<double>& knots() const { return knots_; }
  std::size_t poleCount() const { return poles_.size(); }
  double uMin() const { return knots_[static_cast<std::size_t>(degree_)]; }
  double uMax() const { return knots_[poles_.size()]; }

  // The span k (degree <= k < n) with knots[k] <= u < knots[k + 1], u
  // clamped into the domain; u at the domain's end gives the last non-empty
  // span.
  std::size_t findSpan(double u) const;
  // Point of the curve at u in span k, homogeneous and in space.
  HomPoint homAt(std::size_t span, double u) const;
  reader::Point3 pointAt(std::size_t span, double u) const;
  reader::Point3 point(double u) const { return pointAt(findSpan(u), u); }

 private:
  std::int32_t degree_ = 0;
  std::vector<double> knots_;
  std::vector<HomPoint> poles_;
};

// A spline surface, poles row by row (rows along u, columns along v).
class SplineSurface {
 public:
  // Decodes the payload; false unless both bases and the poles are usable
  // (as for curves) and the pole count is rows * columns.
  [[nodiscard]] bool load(const reader::SplineSurfacePayload& payload);

  double uMin() const { return uKnots_[static_cast<std::size_t>(uDegree_)]; }
  double uMax() const { return uKnots_[rows_]; }
  double vMin() const { return vKnots_[static_cast<std::size_t>(vDegree_)]; }
  double vMax() const { return vKnots_[columns_]; }

  // S(u, v), u and v clamped into the domain.
  reader::Point3 point(double u, double v) const;
  // The iso-parameter curve u = c (lineIsU) running along v, or v = c
  // running along u, as a curve of its own (false only when the surface
  // was not loaded).
  [[nodiscard]] bool isoCurve(bool lineIsU, double c, SplineCurve& out) const;

 private:
  std::int32_t uDegree_ = 0, vDegree_ = 0;
  std::vector<double> uKnots_, vKnots_;
  std::size_t rows_ = 0, columns_ = 0;
  std::vector<HomPoint> poles_;
};

// Every pole finite with a finite, positive weight.
bool polesUsable(const reader::PoleArray& poles);

}  // namespace varno::render
