// SPDX-License-Identifier: Apache-2.0
// The 3-D content of a drawing for `varno view --3d`: facets as triangles,
// every curve (polylines, Bézier curves, arcs, spline curves, the trim
// loops and iso-parameter curves of spline surfaces) as line segments, and
// points (point records, text positions), each kept by record kind with a
// table of which record owns which primitives.
//
// Curves are drawn by the same functions as the 2-D pictures
// (record_drawing.h), twice: seen from the top, a path gives x and y, seen
// from the front, x and z, and the two runs of points match one for one
// (both views are parallel projections, so curve control points map
// alike). Coordinates are kept as floats relative to the middle of the
// drawing's extents, which keeps their precision far from the origin.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/reader/drawing_reader.h"

namespace varno::render {

enum class Primitive { Triangles, Segments, Points };

struct SceneOwner {
  std::int32_t sequence = 0;
  std::uint32_t first = 0;  // the record's first primitive in its kind
  std::uint32_t count = 0;
};

struct SceneKind {
  std::string name;  // the record kind's short name ("facet-set", "arc", ...)
  Primitive primitive = Primitive::Segments;
  std::vector<float> positions;  // x y z per vertex: 3 per triangle, 2 per segment, 1 per point
  std::vector<SceneOwner> owners;
};

struct Scene {
  double origin[3] = {0.0, 0.0, 0.0};  // added back to every position
  std::vector<SceneKind> kinds;        // in the order of format::kRecordKinds, present ones only
};

// One pass over the records. False with the reader's message at the first
// damaged record.
[[nodiscard]] bool buildScene(const reader::Drawing& drawing, Scene& scene, std::string& error);

}  // namespace varno::render
