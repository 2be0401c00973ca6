// SPDX-License-Identifier: Apache-2.0
#include "tests/support/drawing_bytes.h"

#include <cstdio>
#include <algorithm>

#include "model/format/little_endian.h"

namespace varno::test {

namespace {
// The offset is tested first because size() - offset is unsigned and would wrap if offset were
// larger. Adding offset and width instead could overflow. With 10 bytes, an int32 at offset 8
// fails, since 4 is more than the 2 bytes left. Each failure is non-fatal, so callers need their
// own fallback value.
bool inside(const Bytes& bytes, std::size_t offset, std::size_t width, const char* what) {
  if (offset <= bytes.size() && width <= bytes.size() - offset) return true;
  ADD_FAILURE() << what << " at 0x" << std::hex << offset << " is outside " << std::dec << bytes.size() << " bytes";
  return false;
}
}  // namespace

std::int32_t int32At(const Bytes& bytes, std::size_t offset) {
  return inside(bytes, offset, 4, "int32") ? format::loadI32(bytes.data() + offset) : 0;
}

std::uint32_t uint32At(const Bytes& bytes, std::size_t offset) {
  return inside(bytes, offset, 4, "uint32") ? format::loadU32(bytes.data() + offset) : 0;
}

double doubleAt(const Bytes& bytes, std::size_t offset) {
  return inside(bytes, offset, 8, "double") ? format::loadDouble(bytes.data() + offset) : 0.0;
}

float floatAt(const Bytes& bytes, std::size_t offset) {
  return inside(bytes, offset, 4, "float") ? format::loadFloat(bytes.data() + offset) : 0.0f;
}

std::string stringAt(const Bytes& bytes, std::size_t offset, std::size_t width) {
  // This repeats the range test of inside() without ADD_FAILURE: the returned marker is what makes
  // a comparison fail.
  if (offset > bytes.size() || width > bytes.size() - offset) return "<outside>";
  std::string text(reinterpret_cast<const char*>(bytes.data() + offset), width);
  // Without a NUL, find gives npos and substr keeps the full width, so a completely filled field
  // comes back whole.
  return text.substr(0, text.find('\0'));
}

// An offset out of range records a failure and leaves the bytes as they were.
void patchInt32(Bytes& bytes, std::size_t offset, std::int32_t value) {
  if (inside(bytes, offset, 4, "patched int32")) format::storeI32(bytes.data() + offset, value);
}

void patchDouble(Bytes& bytes, std::size_t offset, double value) {
  if (inside(bytes, offset, 8, "patched double")) format::storeDouble(bytes.data() + offset, value);
}

::testing::AssertionResult sameBytes(const Bytes& actual, const Bytes& expected) {
  // The shared length is compared first, so differing content is reported even when the sizes
  // differ too. The size message appears when one string is a prefix of the other.
  const std::size_t common = std::min(actual.size(), expected.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (actual[i] != expected[i]) {
      return ::testing::AssertionFailure()
             << "first difference at offset 0x" << std::hex << i << ": got 0x" << int(actual[i]) << ", expected 0x"
             << int(expected[i]) << std::dec << " (sizes " << actual.size() << " and " << expected.size() << ")";
    }
  }
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure() << "sizes differ: got " << actual.size() << ", expected " << expected.size();
  }
  return ::testing::AssertionSuccess();
}

// Writes the file front to back in one builder, so b.size() is always the file offset of the next
// field.
BuiltFile buildModelFile(const std::vector<TestRecord>& records) {
  ByteBuilder b;
  b.raw(std::string_view(format::kMagicBytes, 4));
  b.i32(format::kDrawingWord1).i32(1).i32(format::kModelWriterWord3).i32(0).i32(0).i32(0);
  b.zeros(format::kHeaderReservedSize);
  b.i32(2);
  // The directory holds constant offsets, not measured ones. Adding, dropping or resizing a field
  // ahead of the records would leave both entries pointing at the wrong bytes.
  b.i32(format::kLayerSectionId).i32(format::kModelLayerSectionOffset);
  b.i32(format::kElementSectionId).i32(format::kModelElementSectionOffset);
  const auto count = static_cast<std::int32_t>(records.size());
  b.f64s({0.0, 100.0, 0.0, 100.0, 0.0, 100.0});
  b.i32(count).f64(0.0).i32(count);
  // The names below are a fixed list of eight and must stay as many as kStandardLayerCount, which
  // is the count stored here and the number of flags after them.
  b.i32(format::kStandardLayerCount);
  for (const char* name : {"DESSIN", "TEXTE", "COTATION", "HACHURE", "PLAN1", "PLAN2", "PLAN3", "PLAN4"})
    b.text(name, format::kLayerNameSize);
  for (int i = 0; i < format::kStandardLayerCount; ++i) b.i32(1);
  BuiltFile out;
  for (const TestRecord& r : records) {
    // Taken before the kind is written, so offsets[i] is the start of record i. The fields up to
    // the payload take 112 bytes; a point adds 24, so the next record starts 136 bytes later.
    out.offsets.push_back(b.size());
    b.i32(r.kind);
    b.i32(static_cast<std::int32_t>(format::kElementHeaderSize + r.payload.size()));
    b.f64(0.0).i32(0).i32(0);
    for (double v : r.bounds) b.f64(v);
    b.i32(r.colour).i32(r.lineStyle).f64(format::kModelPenWidth);
    b.i32(1).i32(r.parent).i32(0);
    b.i32(format::kSubBlockCount).i32(format::kSubBlockId);
    // The absolute offset of the payload: the 4 steps over this field itself. In a record at 408
    // the field lies at 516 and holds 520.
    b.i32(static_cast<std::int32_t>(b.size() + 4));
    b.raw(r.payload);
  }
  out.bytes = b.take();
  return out;
}

Bytes pointPayload(double x, double y, double z) { return ByteBuilder().f64s({x, y, z}).take(); }

Bytes pointListPayload(std::initializer_list<double> xyz) {
  ByteBuilder b;
  // Pass whole triples: the count rounds down while every value is still written. Six values give
  // a count of 2.
  b.i32(static_cast<std::int32_t>(xyz.size() / 3));
  for (double v : xyz) b.f64(v);
  return b.take();
}

Bytes groupPayload(std::initializer_list<std::int32_t> members) {
  ByteBuilder b;
  b.i32(static_cast<std::int32_t>(members.size()));
  for (std::int32_t m : members) b.i32(m);
  return b.take();
}

Bytes splineCurvePayload(std::int32_t degree, std::initializer_list<double> knots,
                         std::initializer_list<double> poles) {
  ByteBuilder b;
  b.i32(degree);
  b.i32(static_cast<std::int32_t>(knots.size()));
  // Four doubles make a pole, the weight last, so twelve values give 3 poles.
  b.i32(static_cast<std::int32_t>(poles.size() / 4));
  b.f64s(knots);
  b.f64s(poles);
  return b.take();
}

// Positions matter here: record 7 names 8 as its parent, and the group's payload lists 0, 1 and 7.
// Moving a record means changing those numbers too.
BuiltFile everyKind() {
  std::vector<TestRecord> r(9);
  r[0].kind = format::kRecordPoint;
  r[0].payload = pointPayload(1, 2, 3);
  r[0].colour = 2;
  // Bounds go in pairs, low then high for each axis, so the point (1, 2, 3) has no extent.
  const double pointBounds[6] = {1, 1, 2, 2, 3, 3};
  std::copy(pointBounds, pointBounds + 6, r[0].bounds);

  r[1].kind = format::kRecordPolyline;
  r[1].payload = pointListPayload({0, 0, 0, 10, 0.1, 0});
  r[1].lineStyle = 2;

  r[2].kind = format::kRecordArc;
  r[2].payload = ByteBuilder()
                     .f64s({0, 0, 0})
                     .f64(2.0)
                     .f64(0.0)
                     .f64(90.0)
                     .i32(0)
                     .f64s({1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1})
                     .take();

  r[3].kind = format::kRecordText;
  // The 2 is the byte length of "AB", which is stored without padding, so the two must change
  // together.
  r[3].payload = ByteBuilder()
                     .f64s({20, 97, 0})
                     .i32(2)
                     .raw("AB")
                     .text("Arial", format::kFontNameSize)
                     .f64(4.0)
                     .i32(0)
                     .f64s({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})
                     .take();

  r[4].kind = format::kRecordSplineCurve;
  // Degree 2 with 3 poles needs 3 + 2 + 1 = 6 knots, as given.
  r[4].payload = splineCurvePayload(2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 2, 0, 1, 2, 0, 0, 1});

  ByteBuilder surface;
  // Two degrees, two knot counts, two pole counts. Each direction has 2 + 1 + 1 = 4 knots, so
  // eight knots and 2 x 2 = 4 poles must follow.
  for (std::int32_t v : {1, 1, 4, 4, 2, 2}) surface.i32(v);
  surface.f64s({0, 0, 1, 1, 0, 0, 2, 2});
  for (int i = 0; i < 4; ++i) surface.f64s({double(i), double(i % 2), 0.5, 1});
  surface.i32(1);  // loops
  surface.i32(2);  // polylines in loop 0
  // Trim points have two coordinates. The first polyline runs (0,0), (1,0), (1,1) and the second
  // goes from (1,1) back to (0,0), closing the loop.
  surface.i32(3).f64s({0, 0, 1, 0, 1, 1});
  surface.i32(2).f64s({1, 1, 0, 0});
  r[5].kind = format::kRecordSplineSurface;
  r[5].payload = surface.take();

  r[6].kind = format::kRecordFacetSet;
  // One facet: its normal (0, 0, 1), then three corners in the plane z = 0.
  r[6].payload = ByteBuilder().i32(1).f64s({0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}).take();

  r[7].kind = format::kRecordBezier;
  r[7].payload = pointListPayload({0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0});
  r[7].parent = 8;

  r[8].kind = format::kRecordGroup;
  r[8].payload = groupPayload({0, 1, 7});
  return buildModelFile(r);
}

std::string offsetText(std::size_t offset) {
  char hex[32];
  // %zX writes capital digits without a prefix or padding, so 544 gives "220".
  std::snprintf(hex, sizeof hex, "%zX", offset);
  return std::to_string(offset) + " (0x" + hex + ")";
}

}  // namespace varno::test
