// SPDX-License-Identifier: Apache-2.0
// Elements of the record kinds that cadimport never makes: Bézier curves,
// texts, facet sets and groups. They give the model every record kind of
// the drawing format, so that any drawing read back (model/record_element.h)
// or built by a program (the Python module) can be saved by the model
// writer. Like the other kinds they hold single-precision floats; they have
// no stream form of their own (read and write transfer nothing) and the
// element factory does not make them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/element.h"
#include "model/export.h"

namespace varno {

// Element type codes of these kinds (beside those of element.h).
constexpr int32_t kTypeBezierCurve = 64;
constexpr int32_t kTypeText = 128;
constexpr int32_t kTypeFacetSet = 1024;
constexpr int32_t kTypeGroup = 2048;

// The control points of a Bézier run: a polyline's points and box under
// another type.
class VARNO_API BezierCurveElement : public PolylineElement {
 public:
  BezierCurveElement() { type = kTypeBezierCurve; }
};

// A text at a position; its frame matrix (4 x 4, row by row) places it.
// The box is the position alone.
class VARNO_API TextElement : public Element {
 public:
  TextElement();
  [[nodiscard]] int32_t computeBounds(bool force) override;

  Point3 position;
  std::string text;  // its bytes, as stored
  std::string font;  // at most 31 bytes are stored
  float height = 1.0f;
  int32_t reserved = 0;  // the int32 stored after the height
  float matrix[16];      // the identity when constructed
};

// Triangles with their normals: per facet 12 floats, the normal x, y, z,
// then the three vertices. The box covers the vertices.
class VARNO_API FacetSetElement : public Element {
 public:
  FacetSetElement() { type = kTypeFacetSet; }
  [[nodiscard]] int32_t computeBounds(bool force) override;

  int32_t facetCount() const { return static_cast<int32_t>(values.size() / 12); }
  std::vector<float> values;  // 12 per facet; changing it calls for boundsValid = 0
};

// The sequence numbers (list positions) of the records a group binds. Its
// box is the one its creator sets in bounds (all zero by default); a group
// always has one.
class VARNO_API GroupElement : public Element {
 public:
  GroupElement() { type = kTypeGroup; }
  [[nodiscard]] int32_t computeBounds(bool force) override;

  std::vector<int32_t> members;
};

}  // namespace varno
