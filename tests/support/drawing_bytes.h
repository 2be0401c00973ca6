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

namespace varno::test {

using Bytes = std::vector<std::uint8_t>;

// Appends fields, each little-endian; every call returns the builder.
class ByteBuilder {
 public:
  ByteBuilder& u8(std::uint8_t value);
  ByteBuilder& u16(std::uint16_t value);
  ByteBuilder& i16(std::int16_t value) { return u16(static_cast<std::uint16_t>(value)); }
  ByteBuilder& u32(std::uint32_t value);
  ByteBuilder& i32(std::int32_t value) { return u32(static_cast<std::uint32_t>(value)); }
  ByteBuilder& f32(float value);
  ByteBuilder& f64(double value);
  ByteBuilder& f64s(std::initializer_list<double> values);
  // The text in a field of width bytes, zero-padded (cut to width).
  ByteBuilder& text(std::string_view value, std::size_t width);
  // The text's bytes, no terminator.
  ByteBuilder& raw(std::string_view value) { return text(value, value.size()); }
  ByteBuilder& raw(const Bytes& bytes);
  ByteBuilder& zeros(std::size_t count);

  const Bytes& bytes() const { return bytes_; }
  Bytes take() { return std::move(bytes_); }
  std::size_t size() const { return bytes_.size(); }

 private:
  Bytes bytes_;
};

// Fields at an offset of written bytes. Outside the bytes they fail the test
// and give 0 (stringAt: "<outside>").
std::int32_t int32At(const Bytes& bytes, std::size_t offset);
std::uint32_t uint32At(const Bytes& bytes, std::size_t offset);
double doubleAt(const Bytes& bytes, std::size_t offset);
float floatAt(const Bytes& bytes, std::size_t offset);
// The NUL-terminated text of a field of width bytes.
std::string stringAt(const Bytes& bytes, std::size_t offset, std::size_t width);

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
Bytes splineCurvePayload(std::int32_t degree, std::initializer_list<double> knots,
                         std::initializer_list<double> poles);

// One record of every kind, in the model writer's layout:
//   0 point, 1 polyline, 2 arc, 3 text, 4 spline curve, 5 spline surface,
//   6 facet set, 7 Bézier (parent group 8), 8 group of 0, 1 and 7.
BuiltFile everyKind();

}  // namespace varno::test
