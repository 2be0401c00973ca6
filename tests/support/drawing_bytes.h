// SPDX-License-Identifier: Apache-2.0
// Drawing bytes for tests: a builder of little-endian fields, checked field
// access into written files, a byte-string comparison that names the first
// difference, and whole drawings of the model writer's layout with any
// records (for reader and inspector tests that need files no writer makes).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "model/format/drawing_format.h"
#include "tests/support/byte_builder.h"

namespace varno::test {

// Fields at an offset of written bytes. Outside the bytes they fail the test
// and give 0 (stringAt: "<outside>").
std::int32_t int32At(const Bytes& bytes, std::size_t offset);
std::uint32_t uint32At(const Bytes& bytes, std::size_t offset);
double doubleAt(const Bytes& bytes, std::size_t offset);
float floatAt(const Bytes& bytes, std::size_t offset);
// The NUL-terminated text of a field of width bytes.
std::string stringAt(const Bytes& bytes, std::size_t offset, std::size_t width);
// A byte offset as the reader's messages give it: "544 (0x220)".
std::string offsetText(std::size_t offset);

// Overwrites a field in place (the field must lie inside the bytes).
void patchInt32(Bytes& bytes, std::size_t offset, std::int32_t value);
void patchDouble(Bytes& bytes, std::size_t offset, double value);

// Success, or the first offset where the two differ, in hex.
::testing::AssertionResult sameBytes(const Bytes& actual, const Bytes& expected);

// --- Whole drawings in the model writer's layout. ---

struct TestRecord {
  std::int32_t kind = 0;
  Bytes payload;
  std::int32_t colour = format::kColourRed;
  std::int32_t lineStyle = format::kLineSolid;
  std::int32_t parent = format::kNoParentGroup;
  double bounds[6] = {0, 0, 0, 0, 0, 0};
};

struct BuiltFile {
  Bytes bytes;
  std::vector<std::size_t> offsets;  // of each record
};

// Header (word 3 = 2), directory (1, 148), (2, 408), the layer section with
// the eight layers "DESSIN".."PLAN4" and default extents, then the records
// with their common element headers filled in.
BuiltFile buildModelFile(const std::vector<TestRecord>& records);

// Payloads.
Bytes pointPayload(double x, double y, double z);
// Polyline or Bézier: the count, then x, y, z per point.
Bytes pointListPayload(std::initializer_list<double> xyz);
Bytes groupPayload(std::initializer_list<std::int32_t> members);
// Degree, the knots, then x, y, z, w per pole.
Bytes splineCurvePayload(std::int32_t degree, std::initializer_list<double> knots, std::initializer_list<double> poles);

// One record of every kind, in the model writer's layout:
//   0 point, 1 polyline, 2 arc, 3 text, 4 spline curve, 5 spline surface,
//   6 facet set, 7 Bézier (parent group 8), 8 group of 0, 1 and 7.
BuiltFile everyKind();

}  // namespace varno::test
