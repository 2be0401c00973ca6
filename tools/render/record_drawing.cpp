// SPDX-License-Identifier: Apache-2.0
#include "tools/render/record_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tools/render/shade_runs.h"

#include "tools/render/spline.h"

namespace varno::render {

using reader::Point3;

namespace {

constexpr double kPi = 3.14159265358979323846;

Point3 mapArcPoint(const double (&m)[16], double x, double y, double z) {
  return {m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7],
          m[8] * x + m[9] * y + m[10] * z + m[11]};
}

Point3 position(const reader::Pole& p) { return {p.x, p.y, p.z}; }

// The control polygon of a curve that cannot be evaluated.
void drawControlPolygon(const reader::PoleArray& poles, PathBuilder& path) {
  bool first = true;
  for (const reader::Pole& p : poles) {
    if (first)
      path.moveTo(position(p));
    else
      path.lineTo(position(p));
    first = false;
  }
  if (poles.size() == 1) path.lineTo(position(poles[0]));
}

// The control net of a surface that cannot be evaluated, row by row and
// column by column.
void drawControlNet(const reader::SplineSurfacePayload& s, PathBuilder& path) {
  const std::size_t rows = static_cast<std::size_t>(std::max(0, s.rows));
  const std::size_t columns = static_cast<std::size_t>(std::max(0, s.columns));
  if (s.poles.empty() || s.poles.size() != rows * columns) return;
  for (std::size_t i = 0; i < rows; ++i)
    for (std::size_t j = 0; j < columns; ++j) {
      const Point3 p = position(s.poles[i * columns + j]);
      if (j == 0)
        path.moveTo(p);
      else
        path.lineTo(p);
    }
  for (std::size_t j = 0; j < columns; ++j)
    for (std::size_t i = 0; i < rows; ++i) {
      const Point3 p = position(s.poles[i * columns + j]);
      if (i == 0)
        path.moveTo(p);
      else
        path.lineTo(p);
    }
}

// The part of an evaluable curve between from and to, as samples + 1 points.
void drawCurveRun(const SplineCurve& curve, PathBuilder& path, double from, double to, int samples) {
  for (int i = 0; i <= samples; ++i) {
    const Point3 p = curve.point(from + (to - from) * i / samples);
    if (i == 0)
      path.moveTo(p);
    else
      path.lineTo(p);
  }
}

}  // namespace

void drawPointList(std::int32_t kind, const reader::PointList& list, PathBuilder& path) {
  const reader::Point3Array& pts = list.points;
  if (pts.empty()) return;
  path.moveTo(pts[0]);
  std::size_t i = 1;
  if (kind == format::kRecordBezier) {
    for (; i + 2 < pts.size(); i += 3) path.curveTo(pts[i], pts[i + 1], pts[i + 2]);
  }
  // Polylines, and what a Bézier run leaves over, as straight lines.
  for (; i < pts.size(); ++i) path.lineTo(pts[i]);
  if (pts.size() == 1) path.lineTo(pts[0]);
}

void drawArc(const reader::ArcPayload& a, PathBuilder& path) {
  bool ok = std::isfinite(a.centre.x) && std::isfinite(a.centre.y) && std::isfinite(a.centre.z) &&
            std::isfinite(a.radius) && std::isfinite(a.startAngle) && std::isfinite(a.endAngle);
  for (int i = 0; i < 12; ++i) ok = ok && std::isfinite(a.matrix[i]);
  if (!ok) return;
  const double r = std::fabs(a.radius);
  double span = a.endAngle - a.startAngle;
  bool full = false;
  if (span >= 360.0 || span <= -360.0) {
    span = 360.0;
    full = true;
  } else if (span < 0.0) {
    span += 360.0;
  }
  if (!(span > 0.0)) return;
  const double start = std::fmod(a.startAngle, 360.0) * kPi / 180.0;
  const int pieces = std::max(1, static_cast<int>(std::ceil(span / 90.0 - 1e-9)));
  const double step = span * kPi / 180.0 / pieces;
  const double k = 4.0 / 3.0 * std::tan(step / 4.0) * r;
  const double cx = a.centre.x, cy = a.centre.y, cz = a.centre.z;
  double a0 = start;
  path.moveTo(mapArcPoint(a.matrix, cx + r * std::cos(a0), cy + r * std::sin(a0), cz));
  for (int i = 0; i < pieces; ++i) {
    const double a1 = start + step * (i + 1);
    const double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
    path.curveTo(mapArcPoint(a.matrix, cx + r * c0 - k * s0, cy + r * s0 + k * c0, cz),
                 mapArcPoint(a.matrix, cx + r * c1 + k * s1, cy + r * s1 - k * c1, cz),
                 mapArcPoint(a.matrix, cx + r * c1, cy + r * s1, cz));
    a0 = a1;
  }
  if (full) path.close();
}

void drawSplineCurve(const reader::SplineCurvePayload& s, PathBuilder& path) {
  if (s.poles.empty()) return;
  SplineCurve curve;
  if (!curve.load(s.degree, s.knots, s.poles)) {
    drawControlPolygon(s.poles, path);
    return;
  }
  const std::vector<double>& knots = curve.knots();
  const auto d = static_cast<std::size_t>(curve.degree());
  const std::size_t n = curve.poleCount();
  std::size_t spans = 0;
  for (std::size_t k = d; k < n; ++k)
    if (knots[k] < knots[k + 1]) ++spans;
  const std::size_t perSpan = curve.degree() == 1 ? 1 : std::clamp<std::size_t>(65536 / spans, 1, 16);
  bool first = true;
  for (std::size_t k = d; k < n; ++k) {
    const double lo = knots[k], hi = knots[k + 1];
    if (!(lo < hi)) continue;
    if (first) {
      path.moveTo(curve.pointAt(k, lo));
      first = false;
    }
    for (std::size_t i = 1; i <= perSpan; ++i) {
      const double u = i == perSpan ? hi : lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(perSpan);
      // The span's end belongs to the next span; evaluating it in this one
      // gives the same point (the curve is continuous), and the last span
      // must end there.
      path.lineTo(curve.pointAt(k, u));
    }
  }
}

bool trimCrossings(const reader::TrimLoops& loops, bool lineIsU, double c, std::vector<double>& out) {
  out.clear();
  for (const reader::TrimLoop& loop : loops) {
    bool have = false;
    reader::Uv first, prev;
    auto edge = [&](const reader::Uv& a, const reader::Uv& b) {
      const double a0 = lineIsU ? a.u : a.v, b0 = lineIsU ? b.u : b.v;
      const double a1 = lineIsU ? a.v : a.u, b1 = lineIsU ? b.v : b.u;
      if ((a0 <= c) == (b0 <= c)) return true;
      const double t = (c - a0) / (b0 - a0);
      const double x = a1 + t * (b1 - a1);
      if (std::isfinite(x)) {
        if (out.size() >= kMaxCrossings) return false;
        out.push_back(x);
      }
      return true;
    };
    for (const reader::TrimPolyline& poly : loop) {
      for (const reader::Uv& p : poly.points) {
        if (!std::isfinite(p.u) || !std::isfinite(p.v)) continue;
        if (have) {
          if (!edge(prev, p)) return false;
        } else {
          first = p;
          have = true;
        }
        prev = p;
      }
    }
    if (have && !edge(prev, first)) return false;
  }
  std::sort(out.begin(), out.end());
  return true;
}

void drawSplineSurface(const reader::SplineSurfacePayload& payload, PathBuilder& path) {
  SplineSurface s;
  if (!s.load(payload)) {
    drawControlNet(payload, path);
    return;
  }
  const bool trimmed = payload.trimLoops.size() > 0;
  // Trim loops through the surface; short polylines get their segments split
  // so that they follow its curvature.
  for (const reader::TrimLoop& loop : payload.trimLoops) {
    for (const reader::TrimPolyline& poly : loop) {
      const std::size_t q = poly.points.size();
      if (q == 0) continue;
      const std::size_t split = std::clamp<std::size_t>(256 / q, 1, 16);
      reader::Uv prev = poly.points[0];
      path.moveTo(s.point(prev.u, prev.v));
      for (std::size_t i = 1; i < q; ++i) {
        const reader::Uv p = poly.points[i];
        for (std::size_t k = 1; k <= split; ++k) {
          const double t = static_cast<double>(k) / static_cast<double>(split);
          path.lineTo(s.point(prev.u + (p.u - prev.u) * t, prev.v + (p.v - prev.v) * t));
        }
        prev = p;
      }
      if (q == 1) path.lineTo(s.point(prev.u, prev.v));
    }
  }
  std::vector<double> crossings;
  SplineCurve iso;
  for (int dir = 0; dir < 2; ++dir) {
    const bool lineIsU = dir == 0;  // u = c, running along v
    const double lo = lineIsU ? s.uMin() : s.vMin(), hi = lineIsU ? s.uMax() : s.vMax();
    const double runLo = lineIsU ? s.vMin() : s.uMin(), runHi = lineIsU ? s.vMax() : s.uMax();
    const int first = trimmed ? 1 : 0, last = trimmed ? kIsoCurves : kIsoCurves + 1;
    for (int i = first; i <= last; ++i) {
      const double c = lo + (hi - lo) * i / (kIsoCurves + 1);
      if (trimmed && !trimCrossings(payload.trimLoops, lineIsU, c, crossings)) continue;
      if (trimmed && crossings.size() < 2) continue;
      if (!s.isoCurve(lineIsU, c, iso)) continue;
      if (!trimmed) {
        drawCurveRun(iso, path, runLo, runHi, kIsoSamples);
        continue;
      }
      for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
        const double a = std::max(crossings[k], runLo), b = std::min(crossings[k + 1], runHi);
        if (a < b) drawCurveRun(iso, path, a, b, kIsoSamples);
      }
    }
  }
}

void drawFacetOutlines(const reader::FacetSetPayload& facets, PathBuilder& path) {
  for (const reader::Facet& f : facets.facets) {
    path.moveTo(f.vertex[0]);
    path.lineTo(f.vertex[1]);
    path.lineTo(f.vertex[2]);
    path.close();
  }
}

// --- Shaded facets. ---

namespace {

// A triangle cut to the safe range (Sutherland-Hodgman against its four
// sides); at most 7 corners are left.
std::size_t clipTriangle(const Vec2 (&tri)[3], Vec2 (&out)[9]) {
  Vec2 a[9], b[9];
  std::size_t n = 3;
  std::copy(tri, tri + 3, a);
  auto side = [&](auto inside, auto cross) {
    std::size_t m = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2& p = a[i];
      const Vec2& q = a[(i + 1) % n];
      const bool pin = inside(p), qin = inside(q);
      if (pin) b[m++] = p;
      if (pin != qin) b[m++] = cross(p, q);
    }
    n = m;
    std::copy(b, b + m, a);
  };
  auto atX = [](double x) {
    return [x](const Vec2& p, const Vec2& q) { return Vec2{x, p.y + (q.y - p.y) * (x - p.x) / (q.x - p.x)}; };
  };
  auto atY = [](double y) {
    return [y](const Vec2& p, const Vec2& q) { return Vec2{p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y), y}; };
  };
  side([](const Vec2& p) { return p.x >= kSafeMin; }, atX(kSafeMin));
  side([](const Vec2& p) { return p.x <= kSafeMax; }, atX(kSafeMax));
  side([](const Vec2& p) { return p.y >= kSafeMin; }, atY(kSafeMin));
  side([](const Vec2& p) { return p.y <= kSafeMax; }, atY(kSafeMax));
  std::copy(a, a + n, out);
  return n;
}

constexpr std::uint32_t kSkip = 0xFFFFFFFFu;
constexpr std::size_t kLooks = kShadeLevels * 2;  // shade, and edges or none

double centreDepth(View view, const reader::Facet& f) {
  return (viewDepth(view, f.vertex[0]) + viewDepth(view, f.vertex[1]) + viewDepth(view, f.vertex[2])) / 3.0;
}

// What the ordering needs to know of the whole set: the range of its depths,
// the sense of the mesh and its box on the page.
struct MeshSummary {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  double outward = 1.0;  // -1 when the vertices turn clockwise seen from outside
  Box2 onPage;
};

// The sense of the mesh is that of the signed volume it encloses, taken
// about its first vertex: positive when the vertices turn counter-clockwise
// seen from outside (the usual order).
MeshSummary summariseMesh(const reader::FacetArray& facets, const ShadeStyle& style) {
  MeshSummary mesh;
  double volume = 0.0;
  const Point3 origin = facets[0].vertex[0];
  for (const reader::Facet& f : facets) {
    const double d = centreDepth(style.view, f);
    if (!std::isfinite(d)) continue;
    mesh.lo = std::min(mesh.lo, d), mesh.hi = std::max(mesh.hi, d);
    const double ax = f.vertex[0].x - origin.x, ay = f.vertex[0].y - origin.y, az = f.vertex[0].z - origin.z;
    const double bx = f.vertex[1].x - origin.x, by = f.vertex[1].y - origin.y, bz = f.vertex[1].z - origin.z;
    const double cx = f.vertex[2].x - origin.x, cy = f.vertex[2].y - origin.y, cz = f.vertex[2].z - origin.z;
    const double v = ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
    if (std::isfinite(v)) volume += v;
  }
  mesh.outward = volume < 0.0 ? -1.0 : 1.0;
  for (const reader::Facet& f : facets)
    for (const Point3& v : f.vertex) {
      const Vec2 d = style.transform.apply(projectPoint(style.view, v));
      if (inSafeRange(d)) mesh.onPage.add(d.x, d.y);
    }
  return mesh;
}

// The painting key of each facet: facing, slab of depth, screen cell, look.
// Small sets get fewer slabs (still many per facet), so the counters stay
// in proportion to the facets; only large sets are cut into cells.
class FacetKeys {
 public:
  FacetKeys(const ShadeStyle& style, const MeshSummary& mesh, std::size_t n)
      : style_(style),
        mesh_(mesh),
        cellsPerSide_(n >= kCellMinFacets && !mesh.onPage.empty() ? kScreenCells : 1),
        cells_(cellsPerSide_ * cellsPerSide_),
        slabs_(std::min<std::size_t>(cells_ > 1 ? kDepthSlabs / 4 : kDepthSlabs, 64 * n)),
        perSide_(slabs_ * cells_ * kLooks) {
    const double range = mesh.hi - mesh.lo;
    slabsPerUnit_ = range > 0.0 && std::isfinite(range) ? static_cast<double>(slabs_) / range : 0.0;
  }

  std::size_t count() const { return 2 * perSide_; }
  // The cell and look of a key: facets of one run share it.
  std::uint32_t runOf(std::uint32_t key) const { return static_cast<std::uint32_t>(key % (cells_ * kLooks)); }

  // The facet's corners on the page; false when one is not finite.
  bool device(const reader::Facet& f, Vec2 (&tri)[3]) const {
    bool ok = true;
    for (int v = 0; v < 3; ++v) {
      tri[v] = style_.transform.apply(projectPoint(style_.view, f.vertex[v]));
      ok = ok && finite(tri[v]);
    }
    return ok;
  }

  // kSkip for a facet that is not drawn.
  std::uint32_t key(const reader::Facet& f) const {
    const double d = centreDepth(style_.view, f);
    Vec2 tri[3];
    if (!std::isfinite(d) || !device(f, tri)) return kSkip;
    const double t = (d - mesh_.lo) * slabsPerUnit_;
    const auto slab =
        static_cast<std::size_t>(std::clamp(std::isfinite(t) ? t : 0.0, 0.0, static_cast<double>(slabs_ - 1)));
    const auto shade = static_cast<std::size_t>(std::lround(facetLight(style_.view, f) * (kShadeLevels - 1)));
    const std::size_t look = shade * 2 + (edged(tri) ? 1 : 0);
    return static_cast<std::uint32_t>((facesViewer(f) ? perSide_ : 0) + (slab * cells_ + cellOf(tri)) * kLooks + look);
  }

 private:
  // Facets whose outside faces away from the viewer come first: on a closed
  // mesh they are hidden behind the ones facing it, whatever their depth.
  bool facesViewer(const reader::Facet& f) const {
    const Point3& a = f.vertex[0];
    const Point3& b = f.vertex[1];
    const Point3& c = f.vertex[2];
    const Point3 normal = viewDirection(style_.view, {(b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y),
                                                      (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z),
                                                      (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)});
    return !(mesh_.outward * normal.z < 0.0);
  }

  std::size_t cellOf(const Vec2 (&tri)[3]) const {
    if (cells_ == 1) return 0;
    const Box2& box = mesh_.onPage;
    const double x = (tri[0].x + tri[1].x + tri[2].x) / 3.0, y = (tri[0].y + tri[1].y + tri[2].y) / 3.0;
    const double w = std::max(box.xmax - box.xmin, 1.0), h = std::max(box.ymax - box.ymin, 1.0);
    const auto side = static_cast<double>(cellsPerSide_);
    const auto cx = static_cast<std::size_t>(std::clamp((x - box.xmin) / w * side, 0.0, side - 1.0));
    const auto cy = static_cast<std::size_t>(std::clamp((y - box.ymin) / h * side, 0.0, side - 1.0));
    return cy * cellsPerSide_ + cx;
  }

  static bool edged(const Vec2 (&tri)[3]) {
    double longest = 0.0;
    for (int v = 0; v < 3; ++v) {
      const Vec2& a = tri[v];
      const Vec2& b = tri[(v + 1) % 3];
      longest = std::max(longest, std::fabs(a.x - b.x) + std::fabs(a.y - b.y));
    }
    return longest >= kMinEdgedFacet;
  }

  const ShadeStyle& style_;
  const MeshSummary& mesh_;
  const std::size_t cellsPerSide_;
  const std::size_t cells_;
  const std::size_t slabs_;
  const std::size_t perSide_;
  double slabsPerUnit_ = 0.0;
};

// The facets to draw, in painting order (a counting sort on their keys).
std::vector<std::uint32_t> paintingOrder(const reader::FacetArray& facets, const FacetKeys& keyOf,
                                         std::vector<std::uint32_t>& keys) {
  const std::size_t keyCount = keyOf.count();
  keys.resize(facets.size());
  std::vector<std::uint32_t> counts(keyCount + 1, 0);
  for (std::size_t i = 0; i < facets.size(); ++i) {
    keys[i] = keyOf.key(facets[i]);
    if (keys[i] != kSkip) ++counts[keys[i] + 1];
  }
  for (std::size_t k = 1; k <= keyCount; ++k) counts[k] += counts[k - 1];
  std::vector<std::uint32_t> order(counts[keyCount]);
  for (std::size_t j = 0; j < facets.size(); ++j)
    if (keys[j] != kSkip) order[counts[keys[j]]++] = static_cast<std::uint32_t>(j);
  return order;
}

// The corners of a facet as drawn: turned counter-clockwise on the page
// (overlapping triangles of one path then add up under the nonzero rule
// instead of cancelling) and cut to the safe range. The number of corners,
// fewer than 3 when nothing is left.
std::size_t drawnCorners(Vec2 (&tri)[3], Vec2 (&corners)[9]) {
  const double area = (tri[1].x - tri[0].x) * (tri[2].y - tri[0].y) - (tri[1].y - tri[0].y) * (tri[2].x - tri[0].x);
  if (area < 0.0) std::swap(tri[1], tri[2]);
  if (inSafeRange(tri[0]) && inSafeRange(tri[1]) && inSafeRange(tri[2])) {
    std::copy(tri, tri + 3, corners);
    return 3;
  }
  return clipTriangle(tri, corners);
}

}  // namespace

void drawShadedFacets(const reader::FacetSetPayload& payload, const ShadeStyle& style, Canvas& canvas) {
  const reader::FacetArray& facets = payload.facets;
  if (facets.empty()) return;
  const MeshSummary mesh = summariseMesh(facets, style);
  if (!(mesh.lo <= mesh.hi)) return;
  const FacetKeys keyOf(style, mesh, facets.size());
  std::vector<std::uint32_t> keys;
  const std::vector<std::uint32_t> order = paintingOrder(facets, keyOf, keys);

  const std::size_t perPath =
      canvas.maxSegmentsPerStroke() ? std::max<std::size_t>(1, canvas.maxSegmentsPerStroke() / 3) : 0;
  ShadeRuns runs(canvas, style, perPath);
  for (const std::uint32_t index : order) {
    Vec2 tri[3];
    Vec2 corners[9];
    if (!keyOf.device(facets[index], tri)) continue;
    const std::uint32_t run = keyOf.runOf(keys[index]);
    const std::size_t m = drawnCorners(tri, corners);
    runs.add(run, corners, m);
  }
  runs.end();
}

}  // namespace varno::render
