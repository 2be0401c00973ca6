// SPDX-License-Identifier: Apache-2.0
// Page geometry: the parallel views of 3-D content, boxes in view
// coordinates and the fitting of a page around what is drawn.
#pragma once

#include <limits>

#include "model/reader/drawing_reader.h"

namespace varno::render {

// Parallel views of 3-D content.
//   top    looks down the z axis: x right, y up (the XY plane)
//   front  looks along +y: x right, z up
//   side   looks along -x: y right, z up
//   iso    looks along (-1, 1, -1): (x + y)/sqrt 2 right, (-x + y + 2z)/sqrt 6 up
enum class View { Top, Front, Side, Iso };

struct Vec2 {
  double x = 0.0, y = 0.0;
};

Vec2 projectPoint(View view, const reader::Point3& p);
// How near a point is to the viewer along the view direction (larger is
// nearer): z for top, -y for front, x for side, (x - y + z)/sqrt 3 for iso.
// With projectPoint these are right-handed view coordinates.
double viewDepth(View view, const reader::Point3& p);
// A direction in drawing coordinates as (right, up, towards the viewer).
reader::Point3 viewDirection(View view, const reader::Point3& d);

// A box in view coordinates; empty until a point is added.
struct Box2 {
  double xmin = std::numeric_limits<double>::infinity();
  double xmax = -std::numeric_limits<double>::infinity();
  double ymin = std::numeric_limits<double>::infinity();
  double ymax = -std::numeric_limits<double>::infinity();

  void add(double x, double y);
  bool empty() const { return !(xmin <= xmax && ymin <= ymax); }
};

// The box that the drawing's extents (xmin, xmax, ymin, ymax, zmin, zmax)
// cover in a view, or false when they cannot serve as the page: a value that
// is not finite or beyond 1e15 in size, a minimum above its maximum, or no
// area in the view (all zero, or a flat drawing seen edge-on).
bool extentsPage(View view, const double (&extents)[6], Box2& page);

// How the page is chosen.
//   content  what is drawn (the default)
//   extents  the drawing's extents when what is drawn lies within them;
//            grown to the drawn bounds when the drawing spills over them;
//            the drawn bounds alone when the extents are unusable or lie
//            apart from everything drawn
enum class Fit { Content, Extents };

Box2 choosePage(Fit fit, bool extentsUsable, const Box2& extents, const Box2& drawn);

// View coordinates to device units (x right, y down).
struct PageTransform {
  double scale = 1.0;  // device units per drawing unit
  double left = 0.0;   // view x at device x = 0
  double top = 0.0;    // view y at device y = 0
  Vec2 apply(const Vec2& v) const { return {(v.x - left) * scale, (top - v.y) * scale}; }
};

struct Page {
  PageTransform transform;
  int width = 0;  // device units (pixels)
  int height = 0;
};

// Margin around the page box on each side, as a fraction of its larger side.
inline constexpr double kPageMargin = 0.02;
inline constexpr int kMaxPageSide = 16384;

// The page for a box: the box plus kPageMargin on every side, widthPx wide
// and as high as the aspect asks (at least 1, at most kMaxPageSide; a taller
// page is narrowed to keep the aspect). An empty box gives 0..100 by
// 0..100; a box without width or height (or one below 1e-12 of its
// coordinates) is widened about its middle to a tenth of its other side, a
// single point to a unit square.
Page fitPage(Box2 box, int widthPx);

}  // namespace varno::render
