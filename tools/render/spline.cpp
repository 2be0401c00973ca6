#include "tools/render/spline.h"

#include <algorithm>
#include <cmath>

namespace varno::render {
namespace {

struct Hom {  // homogeneous point: x w, y w, z w, w
  double x = 0.0, y = 0.0, z = 0.0, w = 0.0;
};

Hom lerp(const Hom& a, const Hom& b, double t) {
  const double s = 1.0 - t;
  return {s * a.x + t * b.x, s * a.y + t * b.y, s * a.z + t * b.z, s * a.w + t * b.w};
}

Hom homogeneous(const reader::Pole& p) { return {p.x * p.w, p.y * p.w, p.z * p.w, p.w}; }

// de Boor on d[0..p], the homogeneous control points of span k, in place.
Hom deBoor(Hom* d, std::int32_t p, const reader::DoubleArray& knots, std::size_t k, double u) {
  for (std::int32_t r = 1; r <= p; ++r) {
    for (std::int32_t j = p; j >= r; --j) {
      const std::size_t i = k - static_cast<std::size_t>(p) + static_cast<std::size_t>(j);
      const double lo = knots[i];
      const double hi = knots[i + static_cast<std::size_t>(p - r + 1)];
      // hi - lo >= knots[k + 1] - knots[k] > 0 inside a non-empty span.
      const double alpha = (u - lo) / (hi - lo);
      d[j] = lerp(d[j - 1], d[j], alpha);
    }
  }
  return d[p];
}

reader::Point3 project(const Hom& h) { return {h.x / h.w, h.y / h.w, h.z / h.w}; }

}  // namespace

bool splineBasisUsable(std::int32_t degree, const reader::DoubleArray& knots, std::size_t poleCount) {
  if (degree < 1 || degree > kMaxSplineDegree) return false;
  const auto d = static_cast<std::size_t>(degree);
  if (poleCount < d + 1 || knots.size() != poleCount + d + 1) return false;
  double previous = knots[0];
  if (!std::isfinite(previous)) return false;
  for (std::size_t i = 1; i < knots.size(); ++i) {
    const double k = knots[i];
    if (!std::isfinite(k) || k < previous) return false;
    previous = k;
  }
  return knots[d] < knots[poleCount];
}

bool polesUsable(const reader::PoleArray& poles) {
  for (const reader::Pole& p : poles) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(p.w) || p.w <= 0.0)
      return false;
  }
  return true;
}

std::size_t findSpan(std::int32_t degree, const reader::DoubleArray& knots, std::size_t poleCount, double u) {
  const auto d = static_cast<std::size_t>(degree);
  const double lo = knots[d];
  const double hi = knots[poleCount];
  if (!(u > lo)) u = lo;  // also NaN
  if (u >= hi) {
    // Last non-empty span.
    std::size_t k = poleCount - 1;
    while (k > d && !(knots[k] < knots[k + 1])) --k;
    return k;
  }
  // Largest k in [d, n - 1] with knots[k] <= u.
  std::size_t first = d, last = poleCount - 1;
  while (first < last) {
    const std::size_t mid = first + (last - first + 1) / 2;
    if (knots[mid] <= u)
      first = mid;
    else
      last = mid - 1;
  }
  return first;
}

reader::Point3 curvePoint(std::int32_t degree, const reader::DoubleArray& knots, const reader::PoleArray& poles,
                          std::size_t span, double u) {
  Hom d[kMaxSplineDegree + 1];
  const auto p = static_cast<std::size_t>(degree);
  for (std::size_t j = 0; j <= p; ++j) d[j] = homogeneous(poles[span - p + j]);
  return project(deBoor(d, degree, knots, span, u));
}

bool SurfaceBasis::usable() const {
  if (poles.size() != rows * columns) return false;
  return splineBasisUsable(uDegree, uKnots, rows) && splineBasisUsable(vDegree, vKnots, columns) &&
         polesUsable(poles);
}

reader::Point3 SurfaceBasis::point(double u, double v) const {
  const std::size_t ku = findSpan(uDegree, uKnots, rows, u);
  const std::size_t kv = findSpan(vDegree, vKnots, columns, v);
  u = std::clamp(std::isnan(u) ? uMin() : u, uMin(), uMax());
  v = std::clamp(std::isnan(v) ? vMin() : v, vMin(), vMax());
  const auto p = static_cast<std::size_t>(uDegree);
  const auto q = static_cast<std::size_t>(vDegree);
  Hom column[kMaxSplineDegree + 1];
  Hom work[kMaxSplineDegree + 1];
  for (std::size_t j = 0; j <= q; ++j) {
    const std::size_t c = kv - q + j;
    for (std::size_t a = 0; a <= p; ++a) work[a] = homogeneous(poles[(ku - p + a) * columns + c]);
    column[j] = deBoor(work, uDegree, uKnots, ku, u);
  }
  return project(deBoor(column, vDegree, vKnots, kv, v));
}

}  // namespace varno::render
