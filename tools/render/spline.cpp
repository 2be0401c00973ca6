// SPDX-License-Identifier: Apache-2.0
#include "tools/render/spline.h"

#include <algorithm>
#include <cmath>

namespace varno::render {
namespace {

// The weight is blended along with the coordinates, so rational curves need just linear steps and
// a single division at the end, in project.
HomPoint lerp(const HomPoint& a, const HomPoint& b, double t) {
  const double s = 1.0 - t;
  return {s * a.x + t * b.x, s * a.y + t * b.y, s * a.z + t * b.z, s * a.w + t * b.w};
}

// Needs w > 0. Positive pole weights give that as long as u lies in its span, where each de Boor
// step is a weighted mean.
reader::Point3 project(const HomPoint& h) { return {h.x / h.w, h.y / h.w, h.z / h.w}; }

// de Boor on d[0..p], the homogeneous control points of span k, in place.
HomPoint deBoor(HomPoint* d, std::size_t p, const std::vector<double>& knots, std::size_t k, double u) {
  for (std::size_t r = 1; r <= p; ++r) {
    // Downwards, because d[j] needs d[j - 1] from the previous round. With degree 2, knots 0 0 0 1
    // 1 1, u = 0.5 and x values 0, 1, 0, the first round leaves 0.5 in d[1] and d[2], and the
    // second gives 0.5 in d[2].
    for (std::size_t j = p; j >= r; --j) {
      const std::size_t i = k - p + j;
      const double lo = knots[i];
      const double hi = knots[i + p - r + 1];
      // hi - lo >= knots[k + 1] - knots[k] > 0 inside a non-empty span.
      d[j] = lerp(d[j - 1], d[j], (u - lo) / (hi - lo));
    }
  }
  return d[p];
}

bool basisUsable(std::int32_t degree, const std::vector<double>& knots, std::size_t poleCount) {
  if (degree < 1 || degree > kMaxSplineDegree) return false;
  const auto d = static_cast<std::size_t>(degree);
  // Checked before any knot is read; it also keeps the indices d and poleCount below inside the
  // array. Degree 3 with 4 poles needs 8 knots.
  if (poleCount < d + 1 || knots.size() != poleCount + d + 1) return false;
  double previous = knots[0];
  if (!std::isfinite(previous)) return false;
  for (std::size_t i = 1; i < knots.size(); ++i) {
    const double k = knots[i];
    // Equal neighbours pass, as repeated knots are normal; only a decrease is refused.
    if (!std::isfinite(k) || k < previous) return false;
    previous = k;
  }
  // A domain of positive length means there is a non-empty span for spanOf to find, and so no zero
  // divisor in deBoor.
  return knots[d] < knots[poleCount];
}

std::vector<double> decodeKnots(const reader::DoubleArray& knots) {
  std::vector<double> out;
  out.reserve(knots.size());
  for (double k : knots) out.push_back(k);
  return out;
}

std::vector<HomPoint> decodePoles(const reader::PoleArray& poles) {
  std::vector<HomPoint> out;
  out.reserve(poles.size());
  // A pole (2, 0, 0) of weight 3 is stored as (6, 0, 0, 3).
  for (const reader::Pole& p : poles) out.push_back({p.x * p.w, p.y * p.w, p.z * p.w, p.w});
  return out;
}

// Expects a basis that passed basisUsable.
std::size_t spanOf(std::int32_t degree, const std::vector<double>& knots, std::size_t poleCount, double u) {
  const auto d = static_cast<std::size_t>(degree);
  const double lo = knots[d];
  const double hi = knots[poleCount];
  if (!(u > lo)) u = lo;  // also NaN
  // The span just before the end can be empty: for degree 1, 3 poles and knots 0 0 1 1 1, k = 2
  // runs from 1 to 1, so the loop steps back to k = 1.
  if (u >= hi) {
    // Last non-empty span.
    std::size_t k = poleCount - 1;
    while (k > d && !(knots[k] < knots[k + 1])) --k;
    return k;
  }
  // Largest k in [d, n - 1] with knots[k] <= u.
  const auto first = knots.begin() + static_cast<std::ptrdiff_t>(d);
  const auto last = knots.begin() + static_cast<std::ptrdiff_t>(poleCount);
  // upper_bound finds the first knot above u, and the one before it is the last of any repeated
  // knots: for degree 1, 4 poles and knots 0 0 1 1 2 2, u = 1 gives k = 3, whose span is 1 to 2.
  return static_cast<std::size_t>(std::upper_bound(first, last, u) - knots.begin()) - 1;
}

// std::clamp would pass NaN through; it goes to lo, matching the span that spanOf picks for it.
double clampInto(double u, double lo, double hi) { return std::isnan(u) ? lo : std::clamp(u, lo, hi); }

}  // namespace

bool polesUsable(const reader::PoleArray& poles) {
  for (const reader::Pole& p : poles) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(p.w) || p.w <= 0.0)
      return false;
  }
  return true;
}

bool SplineCurve::load(std::int32_t degree, const reader::DoubleArray& knots, const reader::PoleArray& poles) {
  // Emptied first, so a failed load does not leave the previous curve's poles behind.
  poles_.clear();
  if (degree < 1 || degree > kMaxSplineDegree || knots.size() != poles.size() + static_cast<std::size_t>(degree) + 1 ||
      !polesUsable(poles))
    return false;
  return assign(degree, decodeKnots(knots), decodePoles(poles));
}

bool SplineCurve::assign(std::int32_t degree, std::vector<double> knots, std::vector<HomPoint> poles) {
  if (!basisUsable(degree, knots, poles.size())) {
    poles_.clear();
    return false;
  }
  degree_ = degree;
  knots_ = std::move(knots);
  poles_ = std::move(poles);
  return true;
}

std::size_t SplineCurve::findSpan(double u) const { return spanOf(degree_, knots_, poles_.size(), u); }

// Requires degree <= span < poleCount. Only the degree + 1 poles ending at index span affect this
// span; they are copied because deBoor overwrites its input. The fixed buffer is large enough
// since basisUsable caps the degree.
HomPoint SplineCurve::homAt(std::size_t span, double u) const {
  HomPoint d[kMaxSplineDegree + 1];
  const auto p = static_cast<std::size_t>(degree_);
  std::copy(poles_.begin() + static_cast<std::ptrdiff_t>(span - p),
            poles_.begin() + static_cast<std::ptrdiff_t>(span + 1), d);
  return deBoor(d, p, knots_, span, u);
}

reader::Point3 SplineCurve::pointAt(std::size_t span, double u) const { return project(homAt(span, u)); }

bool SplineSurface::load(const reader::SplineSurfacePayload& s) {
  // Cleared here and filled last, so non-empty poles mean that every check passed; isoCurve relies
  // on this.
  poles_.clear();
  if (s.rows < 1 || s.columns < 1) return false;
  rows_ = static_cast<std::size_t>(s.rows);
  columns_ = static_cast<std::size_t>(s.columns);
  if (s.poles.size() != rows_ * columns_ || !polesUsable(s.poles)) return false;
  uDegree_ = s.uDegree;
  vDegree_ = s.vDegree;
  uKnots_ = decodeKnots(s.uKnots);
  vKnots_ = decodeKnots(s.vKnots);
  if (!basisUsable(uDegree_, uKnots_, rows_) || !basisUsable(vDegree_, vKnots_, columns_)) return false;
  poles_ = decodePoles(s.poles);
  return true;
}

// Needs a loaded surface. Each of the q + 1 columns is reduced in u, then the results once in v: a
// bicubic point takes 4 + 1 de Boor runs. Projecting waits until the end, because the intermediate
// points must keep their weights.
reader::Point3 SplineSurface::point(double u, double v) const {
  const std::size_t ku = spanOf(uDegree_, uKnots_, rows_, u);
  const std::size_t kv = spanOf(vDegree_, vKnots_, columns_, v);
  u = clampInto(u, uMin(), uMax());
  v = clampInto(v, vMin(), vMax());
  const auto p = static_cast<std::size_t>(uDegree_);
  const auto q = static_cast<std::size_t>(vDegree_);
  HomPoint column[kMaxSplineDegree + 1];
  HomPoint work[kMaxSplineDegree + 1];
  for (std::size_t j = 0; j <= q; ++j) {
    const std::size_t c = kv - q + j;
    // Poles lie row by row: with 4 columns, row 2 and column 1 is pole 9.
    for (std::size_t a = 0; a <= p; ++a) work[a] = poles_[(ku - p + a) * columns_ + c];
    column[j] = deBoor(work, p, uKnots_, ku, u);
  }
  return project(deBoor(column, q, vKnots_, kv, v));
}

bool SplineSurface::isoCurve(bool lineIsU, double c, SplineCurve& out) const {
  if (poles_.empty()) return false;
  // u = c: every column reduced in u gives the poles of a curve in v; v = c:
  // every row reduced in v gives a curve in u.
  const std::int32_t fixedDegree = lineIsU ? uDegree_ : vDegree_;
  const std::vector<double>& fixedKnots = lineIsU ? uKnots_ : vKnots_;
  const std::size_t fixedCount = lineIsU ? rows_ : columns_;
  const std::size_t runCount = lineIsU ? columns_ : rows_;
  const std::size_t k = spanOf(fixedDegree, fixedKnots, fixedCount, c);
  // A c outside the domain gives the boundary curve.
  c = clampInto(c, fixedKnots[static_cast<std::size_t>(fixedDegree)], fixedKnots[fixedCount]);
  const auto p = static_cast<std::size_t>(fixedDegree);
  std::vector<HomPoint> poles(runCount);
  HomPoint work[kMaxSplineDegree + 1];
  for (std::size_t j = 0; j < runCount; ++j) {
    for (std::size_t a = 0; a <= p; ++a) {
      const std::size_t i = k - p + a;
      work[a] = lineIsU ? poles_[i * columns_ + j] : poles_[j * columns_ + i];
    }
    poles[j] = deBoor(work, p, fixedKnots, k, c);
  }
  // The reduced poles are still homogeneous, so they go to assign without another multiplication
  // by weight.
  return out.assign(lineIsU ? vDegree_ : uDegree_, lineIsU ? vKnots_ : uKnots_, std::move(poles));
}

}  // namespace varno::render
