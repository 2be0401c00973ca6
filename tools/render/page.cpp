// SPDX-License-Identifier: Apache-2.0
#include "tools/render/page.h"

#include <algorithm>
#include <cmath>

namespace varno::render {

using reader::Point3;

namespace {
// These scale the iso axes (1, 1, 0), (-1, 1, 2) and (1, -1, 1) to unit length, so right, up and
// depth share one scale.
constexpr double kInvSqrt2 = 0.70710678118654752;
constexpr double kInvSqrt3 = 0.57735026918962576;
constexpr double kInvSqrt6 = 0.40824829046386302;
}  // namespace

Vec2 projectPoint(View view, const Point3& p) {
  switch (view) {
    case View::Top: return {p.x, p.y};
    case View::Front: return {p.x, p.z};
    case View::Side: return {p.y, p.z};
    case View::Iso: return {(p.x + p.y) * kInvSqrt2, (-p.x + p.y + 2.0 * p.z) * kInvSqrt6};
  }
  return {p.x, p.y};
}

double viewDepth(View view, const Point3& p) {
  switch (view) {
    case View::Top: return p.z;
    case View::Front: return -p.y;
    case View::Side: return p.x;
    case View::Iso: return (p.x - p.y + p.z) * kInvSqrt3;
  }
  return p.z;
}

// Points and directions can share the same formulas because the projections are linear with no
// offset.
Point3 viewDirection(View view, const Point3& d) {
  const Vec2 v = projectPoint(view, d);
  return {v.x, v.y, viewDepth(view, d)};
}

void Box2::add(double x, double y) {
  // One bad coordinate drops the whole point, so a NaN or infinity never reaches the bounds.
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  xmin = std::min(xmin, x);
  xmax = std::max(xmax, x);
  ymin = std::min(ymin, y);
  ymax = std::max(ymax, y);
}

bool extentsPage(View view, const double (&e)[6], Box2& page) {
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(e[i]) || std::fabs(e[i]) > 1e15) return false;
  for (int i = 0; i < 6; i += 2)
    if (e[i] > e[i + 1]) return false;
  Box2 box;
  // Bits 0, 1 and 2 of corner pick the maximum of x, y and z: corner 5 is (xmax, ymin, zmax). All
  // eight are needed because iso mixes the three axes.
  for (int corner = 0; corner < 8; ++corner) {
    const Point3 p{e[(corner & 1) ? 1 : 0], e[(corner & 2) ? 3 : 2], e[(corner & 4) ? 5 : 4]};
    const Vec2 v = projectPoint(view, p);
    box.add(v.x, v.y);
  }
  if (!(box.xmax > box.xmin) || !(box.ymax > box.ymin)) return false;
  page = box;
  return true;
}

Box2 choosePage(Fit fit, bool extentsUsable, const Box2& extents, const Box2& drawn) {
  if (fit == Fit::Content && !drawn.empty()) return drawn;
  if (!extentsUsable) return drawn;
  if (drawn.empty()) return extents;
  // Half a percent of the larger side is forgiven: extents of 200 by 100 give a slack of 1, so
  // content reaching 0.8 past an edge still gets the extents page.
  const double slack = 0.005 * std::max(extents.xmax - extents.xmin, extents.ymax - extents.ymin);
  if (drawn.xmin >= extents.xmin - slack && drawn.xmax <= extents.xmax + slack && drawn.ymin >= extents.ymin - slack &&
      drawn.ymax <= extents.ymax + slack)
    return extents;
  // Tested without the slack and with strict comparisons, so boxes that merely touch are joined
  // rather than treated as apart.
  const bool apart =
      drawn.xmin > extents.xmax || drawn.xmax < extents.xmin || drawn.ymin > extents.ymax || drawn.ymax < extents.ymin;
  if (apart) return drawn;
  Box2 both = extents;
  both.add(drawn.xmin, drawn.ymin);
  both.add(drawn.xmax, drawn.ymax);
  return both;
}

Page fitPage(Box2 box, int widthPx) {
  if (box.empty()) box = Box2{0.0, 100.0, 0.0, 100.0};
  // Sides below a millionth of a millionth of the coordinates' size count as
  // none (they would give a scale beyond any number).
  auto tiny = [](double size, double a, double b) {
    // Written as a negation so that a NaN size counts as tiny too. The 1.0 keeps the threshold
    // from shrinking to nothing near the origin.
    return !(size > 1e-12 * std::max({1.0, std::fabs(a), std::fabs(b)}));
  };
  double w = box.xmax - box.xmin;
  double h = box.ymax - box.ymin;
  if (tiny(w, box.xmin, box.xmax)) w = 0.0;
  if (tiny(h, box.ymin, box.ymax)) h = 0.0;
  if (!(w > 0.0) && !(h > 0.0)) {
    // Halving before adding keeps the sum of two huge coordinates from overflowing.
    const double mx = box.xmin / 2.0 + box.xmax / 2.0, my = box.ymin / 2.0 + box.ymax / 2.0;
    box = Box2{mx - 0.5, mx + 0.5, my - 0.5, my + 0.5};
  } else if (!(h > 0.0)) {
    const double mid = box.ymin / 2.0 + box.ymax / 2.0;
    box.ymin = mid - w / 20.0, box.ymax = mid + w / 20.0;
  } else if (!(w > 0.0)) {
    const double mid = box.xmin / 2.0 + box.xmax / 2.0;
    box.xmin = mid - h / 20.0, box.xmax = mid + h / 20.0;
  }
  w = box.xmax - box.xmin;
  h = box.ymax - box.ymin;
  // A box of 100 by 50 has a margin of 2 and a full size of 104 by 54; at 1040 pixels wide the
  // scale is 10 and the height 540.
  const double margin = kPageMargin * std::max(w, h);
  const double fullW = w + 2.0 * margin, fullH = h + 2.0 * margin;
  Page page;
  widthPx = std::clamp(widthPx, 1, kMaxPageSide);
  double scale = widthPx / fullW;
  // The small subtraction stops rounding error just above a whole number from adding a pixel row.
  double height = std::ceil(fullH * scale - 1e-9);
  // The height now sets the scale: a 1 by 100 box is 5 by 104 with margins, so a width of 1000
  // would need 20800 rows; it becomes 788 by 16384 instead.
  if (!(height <= kMaxPageSide)) {
    scale = kMaxPageSide / fullH;
    height = kMaxPageSide;
    widthPx = static_cast<int>(std::clamp(std::ceil(fullW * scale - 1e-9), 1.0, double(kMaxPageSide)));
  }
  page.width = widthPx;
  page.height = static_cast<int>(std::clamp(height, 1.0, double(kMaxPageSide)));
  page.transform.scale = scale;
  page.transform.left = box.xmin - margin;
  // Device y runs down, so the page's origin is taken from ymax.
  page.transform.top = box.ymax + margin;
  return page;
}

}  // namespace varno::render
