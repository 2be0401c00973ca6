// SPDX-License-Identifier: Apache-2.0
#include "tools/render/shade_runs.h"

#include <algorithm>

#include "tools/render/record_drawing.h"
#include "tools/render/style.h"

namespace varno::render {
namespace {

constexpr std::size_t kLooks = kShadeLevels * 2;

bool before(const Vec2& p, const Vec2& q) { return p.x < q.x || (p.x == q.x && p.y < q.y); }
bool same(const Vec2& p, const Vec2& q) { return p.x == q.x && p.y == q.y; }

}  // namespace

ShadeRuns::ShadeRuns(Canvas& canvas, const ShadeStyle& style, std::size_t perPath)
    : canvas_(canvas), style_(style), perPath_(perPath), merge_(canvas.mergesShadeRuns()) {}

void ShadeRuns::add(std::uint32_t run, const Vec2* corners, std::size_t count) {
  if (run != run_ || (perPath_ && inRun_ >= perPath_)) {
    end();
    run_ = run;
  }
  if (count < 3) return;
  ++inRun_;
  if (merge_ && run % 2 == 0) {  // no edges: the run goes as its outline
    for (std::size_t k = 0; k < count; ++k) edges_.push_back(Edge{corners[k], corners[(k + 1) % count]});
    return;
  }
  canvas_.moveTo(corners[0].x, corners[0].y);
  for (std::size_t k = 1; k < count; ++k) canvas_.lineTo(corners[k].x, corners[k].y);
  canvas_.closePath();
}

void ShadeRuns::end() {
  if (inRun_ == 0) return;
  const std::uint32_t look = run_ % kLooks;
  const Rgb fill = facetTint(style_.ink, style_.background, static_cast<double>(look / 2) / (kShadeLevels - 1));
  if (!edges_.empty()) drawOutline();
  if (look % 2) {
    Stroke edge;
    edge.colour = facetEdge(fill, style_.ink);
    edge.width = style_.edgeWidth;
    canvas_.fillAndStroke(fill, edge);
  } else {
    canvas_.fill(fill);
  }
  inRun_ = 0;
}

// Cancels the edges that come in both senses, then follows what is left
// into closed loops: every point is left as often as it is reached, so a
// loop followed from any edge comes back to where it began.
void ShadeRuns::drawOutline() {
  // Each edge by its lower end first, with its sense.
  struct Undirected {
    Vec2 lo, hi;
    int sense;
  };
  std::vector<Undirected> undirected;
  undirected.reserve(edges_.size());
  for (const Edge& e : edges_) {
    if (same(e.a, e.b)) continue;
    undirected.push_back(before(e.a, e.b) ? Undirected{e.a, e.b, 1} : Undirected{e.b, e.a, -1});
  }
  const auto byEnds = [](const Undirected& p, const Undirected& q) {
    return before(p.lo, q.lo) || (same(p.lo, q.lo) && before(p.hi, q.hi));
  };
  std::sort(undirected.begin(), undirected.end(), byEnds);
  edges_.clear();
  for (std::size_t i = 0; i < undirected.size();) {
    std::size_t j = i;
    int net = 0;
    for (;
         j < undirected.size() && same(undirected[j].lo, undirected[i].lo) && same(undirected[j].hi, undirected[i].hi);
         ++j)
      net += undirected[j].sense;
    for (; net > 0; --net) edges_.push_back(Edge{undirected[i].lo, undirected[i].hi});
    for (; net < 0; ++net) edges_.push_back(Edge{undirected[i].hi, undirected[i].lo});
    i = j;
  }

  // The edges by their start; next[k] is the first edge not yet followed
  // among those that start where edge k starts.
  std::sort(edges_.begin(), edges_.end(), [](const Edge& p, const Edge& q) { return before(p.a, q.a); });
  std::vector<bool> used(edges_.size(), false);
  const auto unusedFrom = [&](const Vec2& p) -> std::size_t {
    auto it =
        std::lower_bound(edges_.begin(), edges_.end(), p, [](const Edge& e, const Vec2& q) { return before(e.a, q); });
    for (auto k = static_cast<std::size_t>(it - edges_.begin()); k < edges_.size() && same(edges_[k].a, p); ++k)
      if (!used[k]) return k;
    return edges_.size();
  };
  for (std::size_t first = 0; first < edges_.size(); ++first) {
    if (used[first]) continue;
    const Vec2 start = edges_[first].a;
    canvas_.moveTo(start.x, start.y);
    std::size_t k = first;
    while (k < edges_.size()) {
      used[k] = true;
      const Vec2 at = edges_[k].b;
      if (same(at, start)) break;
      canvas_.lineTo(at.x, at.y);
      k = unusedFrom(at);
    }
    canvas_.closePath();
  }
  edges_.clear();
}

}  // namespace varno::render
