// SPDX-License-Identifier: Apache-2.0
// The drawing of each record kind onto a path or a canvas.
#pragma once

#include <cstddef>

#include "model/reader/drawing_reader.h"
#include "tools/render/path.h"
#include "tools/render/style.h"

namespace varno::render {

// Iso-parameter curves drawn across a spline surface in each direction.
inline constexpr int kIsoCurves = 3;
// Points along each iso-parameter curve.
inline constexpr int kIsoSamples = 64;
// Crossings of one iso-parameter line with the trim loops that are kept;
// lines with more are not drawn.
inline constexpr std::size_t kMaxCrossings = 100000;

void drawPointList(std::int32_t kind, const reader::PointList& list, PathBuilder& path);
void drawArc(const reader::ArcPayload& arc, PathBuilder& path);
void drawSplineCurve(const reader::SplineCurvePayload& curve, PathBuilder& path);
// Trim loops through the surface, then the iso-parameter curves inside the
// trimmed region (the whole domain, with its boundary, when there are no
// loops). A surface that cannot be evaluated is drawn as its control net.
void drawSplineSurface(const reader::SplineSurfacePayload& surface, PathBuilder& path);
// Every facet as a closed outline, in file order.
void drawFacetOutlines(const reader::FacetSetPayload& facets, PathBuilder& path);

// Shaded facets, far ones first: each facet filled with the tint of the
// light it catches (quantised to kShadeLevels) and outlined with its edge
// colour at edgeWidth. Facets whose outside faces away from the viewer come
// before those facing it (on a closed mesh they are hidden behind them);
// inside each of the two, facets are ordered by the depth of their centre
// in up to kDepthSlabs slabs across the set, and inside a slab by screen
// cell (sets of kCellMinFacets or more are cut into kScreenCells by
// kScreenCells cells of their box on the page, with a quarter of the slabs)
// and by look (shade, edges), so that runs of one look in one cell go to
// the canvas as one path (at most maxSegmentsPerStroke() / 3 facets each).
// Compact paths keep a browser, which draws a page in tiles, from drawing
// every path once per tile. Facets less than
// kMinEdgedFacet across on the page (the longest side, in device units
// along x plus along y) are filled without edges: the edges of a dense
// mesh would only cover its shading.
inline constexpr int kShadeLevels = 32;
inline constexpr int kDepthSlabs = 4096;
inline constexpr double kMinEdgedFacet = 4.0;
inline constexpr std::size_t kCellMinFacets = 65536;
inline constexpr std::size_t kScreenCells = 4;
struct ShadeStyle {
  View view = View::Iso;
  PageTransform transform;
  Background background = Background::White;
  Rgb ink;
  double edgeWidth = kFacetEdgeWidth;
};
void drawShadedFacets(const reader::FacetSetPayload& facets, const ShadeStyle& style, Canvas& canvas);

// The v positions (lineIsU) or u positions where the line u = c (v = c)
// crosses the trim loops, each loop closed from its last point to its
// first, sorted. False when there are more than kMaxCrossings.
bool trimCrossings(const reader::TrimLoops& loops, bool lineIsU, double c, std::vector<double>& out);

}  // namespace varno::render
