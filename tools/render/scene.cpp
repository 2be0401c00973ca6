// SPDX-License-Identifier: Apache-2.0
#include "tools/render/scene.h"

#include <cmath>
#include <map>
#include <variant>

#include "tools/render/canvas.h"
#include "tools/render/page.h"
#include "tools/render/path.h"
#include "tools/render/record_drawing.h"

namespace varno::render {
namespace {

// The paths given to it as runs of device points; curves flattened.
class RunCanvas final : public Canvas {
 public:
  std::vector<std::vector<Vec2>> runs;

  // Begins a run, so each moveTo gives a separate polyline; the point is also kept for closePath.
  // A run of n points later yields n - 1 segments, a single point none.
  void moveTo(double x, double y) override {
    runs.push_back({{x, y}});
    start_ = {x, y};
  }
  void lineTo(double x, double y) override {
    // Without a run, back() on the empty vector would be undefined behaviour, so one is opened and
    // this point becomes its first.
    if (runs.empty()) runs.emplace_back();
    runs.back().push_back({x, y});
  }
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) override {
    // A curve without a current point has no start to flatten from, so just its end is kept, as
    // the start of a new run.
    if (runs.empty() || runs.back().empty()) return moveTo(x3, y3);
    // A copy, not a reference: lineTo appends to the same vector and may reallocate it.
    const Vec2 p0 = runs.back().back();
    // A fixed number of steps, whatever the curve's size: both views of a curve are then sampled
    // at the same t, which addCurves needs to pair their points. Steps chosen by visible flatness
    // could differ between views.
    constexpr int kSteps = 12;
    for (int i = 1; i <= kSteps; ++i) {
      const double t = static_cast<double>(i) / kSteps, s = 1.0 - t;
      const double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
      lineTo(b0 * p0.x + b1 * x1 + b2 * x2 + b3 * x3, b0 * p0.y + b1 * y1 + b2 * y2 + b3 * y3);
    }
  }
  // Repeats the start point, so that the closing side becomes a segment like the others.
  void closePath() override { lineTo(start_.x, start_.y); }
  void stroke(const Stroke&) override {}
  void fillAndStroke(const Rgb&, const Stroke&) override {}
  void fill(const Rgb&) override {}
  void text(double, double, double, const TextAxes&, std::string_view, std::string_view, const Rgb&) override {}
  bool clipsToSafeRange() const override { return false; }

 private:
  Vec2 start_;
};

// The record's curves seen in one view, as device runs of the identity page.
template <typename Draw>
std::vector<std::vector<Vec2>> runsIn(View view, const Draw& draw) {
  RunCanvas canvas;
  PathBuilder path(canvas, view, PageTransform{}, Stroke{});
  draw(path);
  path.finish();
  // The runs are a member of the local canvas, which a plain return would copy; the move hands
  // them over.
  return std::move(canvas.runs);
}

// Gathers records into one SceneKind per record kind. The scene's origin must be set before the
// first add, since fits and put subtract it; finish comes once, after the last add, because it
// moves the kinds out.
class SceneBuilder {
 public:
  explicit SceneBuilder(Scene& scene) : scene_(scene) {}

  void add(const reader::Record& r) {
    const std::int32_t kind = r.header.kind;
    if (const auto* facets = std::get_if<reader::FacetSetPayload>(&r.payload)) {
      SceneKind& k = kindOf(kind, Primitive::Triangles);
      // Nine floats make a triangle: with 18 floats already stored, this record's first triangle
      // is number 2.
      const std::uint32_t first = static_cast<std::uint32_t>(k.positions.size() / 9);
      k.positions.reserve(k.positions.size() + 9 * facets->facets.size());
      for (const reader::Facet& f : facets->facets)
        if (fits(f.vertex[0]) && fits(f.vertex[1]) && fits(f.vertex[2]))
          for (const reader::Point3& v : f.vertex) put(k, v);
      // Counted from what was stored, not from the payload, since facets that do not fit were
      // skipped.
      own(k, r.sequence, first, static_cast<std::uint32_t>(k.positions.size() / 9) - first);
    } else if (const auto* point = std::get_if<reader::PointPayload>(&r.payload)) {
      addPoint(kind, r.sequence, point->position);
    } else if (const auto* text = std::get_if<reader::TextPayload>(&r.payload)) {
      addPoint(kind, r.sequence, text->position);
    } else if (const auto* list = std::get_if<reader::PointList>(&r.payload)) {
      // The lambda borrows the payload by reference; that suffices because addCurves runs it, once
      // per view, before returning.
      addCurves(r, [&](PathBuilder& p) { drawPointList(kind, *list, p); });
    } else if (const auto* arc = std::get_if<reader::ArcPayload>(&r.payload)) {
      addCurves(r, [&](PathBuilder& p) { drawArc(*arc, p); });
    } else if (const auto* curve = std::get_if<reader::SplineCurvePayload>(&r.payload)) {
      addCurves(r, [&](PathBuilder& p) { drawSplineCurve(*curve, p); });
    } else if (const auto* surface = std::get_if<reader::SplineSurfacePayload>(&r.payload)) {
      addCurves(r, [&](PathBuilder& p) { drawSplineSurface(*surface, p); });
    }
  }

  void finish() {
    for (int i = 0; i < format::kRecordKindCount; ++i) {
      // The format's table is walked instead of the map, which is sorted by kind number, to give
      // the order that Scene promises.
      auto it = byKind_.find(format::kRecordKinds[i].kind);
      if (it != byKind_.end()) scene_.kinds.push_back(std::move(it->second));
    }
  }

 private:
  SceneKind& kindOf(std::int32_t kind, Primitive primitive) {
    SceneKind& k = byKind_[kind];
    // An empty name marks a new entry. The primitive is fixed by the first call for the kind, so
    // its later records must use the same one, or the stride of positions would no longer hold.
    if (k.name.empty()) {
      const int index = format::recordKindIndex(kind);
      k.name = index >= 0 ? std::string(format::kRecordKinds[index].token) : "kind-" + std::to_string(kind);
      k.primitive = primitive;
    }
    return k;
  }
  void put(SceneKind& k, double x, double y, double z) {
    // Subtracted in double before narrowing: x = 100000000.25 with origin 100000000 stores 0.25,
    // whereas a float of that size moves in steps of 8 and would lose the fraction.
    k.positions.push_back(static_cast<float>(x - scene_.origin[0]));
    k.positions.push_back(static_cast<float>(y - scene_.origin[1]));
    k.positions.push_back(static_cast<float>(z - scene_.origin[2]));
  }
  void put(SceneKind& k, const reader::Point3& p) { put(k, p.x, p.y, p.z); }
  // A point a float holds, relative to the origin; others are left out with
  // what they belong to (a facet, a segment), as the 2-D pictures leave out
  // what is not finite.
  bool fits(double x, double y, double z) const {
    const double d[3] = {x - scene_.origin[0], y - scene_.origin[1], z - scene_.origin[2]};
    // The negated comparison also refuses NaN. The limit lies below the largest float, about
    // 3.4e38, so the casts in put stay finite.
    for (double v : d)
      if (!(std::fabs(v) <= 1e37)) return false;
    return true;
  }
  bool fits(const reader::Point3& p) const { return fits(p.x, p.y, p.z); }
  static void own(SceneKind& k, std::int32_t sequence, std::uint32_t first, std::uint32_t count) {
    if (count > 0) k.owners.push_back({sequence, first, count});
  }
  void addPoint(std::int32_t kind, std::int32_t sequence, const reader::Point3& p) {
    // Tested before kindOf, so a kind with no point that fits gets no entry.
    if (!fits(p)) return;
    SceneKind& k = kindOf(kind, Primitive::Points);
    const std::uint32_t first = static_cast<std::uint32_t>(k.positions.size() / 3);
    put(k, p);
    own(k, sequence, first, 1);
  }
  // Top gives (x, -y), front (x, -z) on the identity page.
  template <typename Draw>
  void addCurves(const reader::Record& r, const Draw& draw) {
    const auto top = runsIn(View::Top, draw);
    const auto front = runsIn(View::Front, draw);
    if (top.size() != front.size()) return;  // a point dropped in one view only
    SceneKind& k = kindOf(r.header.kind, Primitive::Segments);
    const std::uint32_t first = static_cast<std::uint32_t>(k.positions.size() / 6);
    for (std::size_t i = 0; i < top.size(); ++i) {
      const std::vector<Vec2>& a = top[i];
      const std::vector<Vec2>& b = front[i];
      // Points can be paired by index just when both runs have the same length; otherwise this run
      // is skipped and the others are still used.
      if (a.size() != b.size()) continue;
      for (std::size_t j = 1; j < a.size(); ++j) {
        // A bad end drops its segment, not the run: the neighbours stay and a gap is left.
        if (!fits(a[j - 1].x, -a[j - 1].y, -b[j - 1].y) || !fits(a[j].x, -a[j].y, -b[j].y)) continue;
        // The point (2, 3, 5) arrives as (2, -3) from the top and (2, -5) from the front; x is
        // taken from the top run and both second coordinates are negated back.
        put(k, a[j - 1].x, -a[j - 1].y, -b[j - 1].y);
        put(k, a[j].x, -a[j].y, -b[j].y);
      }
    }
    own(k, r.sequence, first, static_cast<std::uint32_t>(k.positions.size() / 6) - first);
  }

  Scene& scene_;
  std::map<std::int32_t, SceneKind> byKind_;
};

}  // namespace

// On failure the scene has its origin but no kinds, since finish is not reached.
bool buildScene(const reader::Drawing& drawing, Scene& scene, std::string& error) {
  const double* e = drawing.layers().extents;
  bool usable = true;
  // One unusable extent puts the origin at zero on all three axes, and positions are then
  // absolute.
  for (int i = 0; i < 6; ++i) usable = usable && std::isfinite(e[i]) && std::fabs(e[i]) < 1e15;
  for (int i = 0; i < 3; ++i) scene.origin[i] = usable ? e[2 * i] / 2.0 + e[2 * i + 1] / 2.0 : 0.0;
  SceneBuilder builder(scene);
  reader::RecordCursor cursor(drawing);
  reader::Record record;
  while (cursor.next(record)) builder.add(record);
  if (cursor.failed()) {
    error = cursor.error();
    return false;
  }
  builder.finish();
  return true;
}

}  // namespace varno::render
