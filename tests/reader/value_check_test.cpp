// SPDX-License-Identifier: Apache-2.0
#include "model/reader/value_check.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/drawing_bytes.h"
#include "tests/reader/flat_bytes.h"

namespace {

using namespace varno::reader;
using varno::test::patchInt32;

// Damages one value at a time in drawings built in memory and compares the strict check's answer
// with an expected message. Each table row goes through runStrictCase(), which builds a fresh
// file, proves it sound, applies the row's damage and needs the structural check to pass before it
// judges the strict one. Rows for model files find their records through the offsets that
// everyKind() returns, rows for flat files through constants. A last test runs the converters over
// sample folders and needs the strict check to pass what they write.
void patchDouble(std::vector<std::uint8_t>& b, std::size_t at, double v) {
  std::uint64_t u;
  // Copying the bits keeps NaN, infinities and the sign of -0 exactly as the case gives them.
  std::memcpy(&u, &v, 8);
  // Low byte first, whatever the host's byte order: for 1.0 (0x3FF0000000000000) at + 6 gets F0
  // and at + 7 gets 3F. at() throws for an offset behind the end, so a wrong offset in a case
  // cannot write outside the buffer.
  for (int i = 0; i < 8; ++i) b.at(at + i) = static_cast<std::uint8_t>(u >> (8 * i));
}

// A flat writer's file: a polyline and an arc, from emfimport; or, with
// section 3, from glyphsheet.
varno::testing::FlatFile flatFile(varno::converter::SectionLayout layout) {
  using namespace varno::converter;
  varno::testing::FlatFile f;
  varno::testing::writeFlat(f, layout, [](FlatWriter& w) {
    // Two points of three coordinates each, (0, 0, 0) and (5, 5, 0); the 2 in the call counts
    // points, not doubles.
    const double line[6] = {0, 0, 0, 5, 5, 0};
    EXPECT_EQ(w.writeElement(kRecordPolyline, 2, line), 0);
    double arc[20] = {1, 2, 0, 3};
    // Entries 4 to 19 are a 4 x 4 matrix, row by row. Its diagonal lies five apart, so this makes
    // the identity, whose last row 0 0 0 1 the strict check demands of an arc.
    arc[4] = arc[9] = arc[14] = arc[19] = 1.0;
    EXPECT_EQ(w.writeElement(kRecordArc, 0, arc), 0);
  });
  // A failed ASSERT inside writeFlat() leaves only that function. This line is then still reached,
  // with bytes empty.
  return f;
}

// One table row: which file to build, how to damage it, and what the strict check must then
// report. With an empty message the field is not compared either, so such rows leave both empty.
struct StrictCase {
  const char* name;
  enum { Model, Flat, Glyph } file;
  // Gets the file's bytes and the record offsets of everyKind(). Those offsets are passed for flat
  // files too, where they do not apply, so the rows for flat files ignore them and use the kFlat
  // constants.
  std::function<void(std::vector<std::uint8_t>&, const std::vector<std::size_t>&)> damage;
  const char* field;
  const char* message;  // empty: the strict check passes the file
};

namespace f = varno::format;
using Bytes = std::vector<std::uint8_t>;
using Offsets = std::vector<std::size_t>;  // of the records of everyKind()

// Offsets inside the records of everyKind() and of the flat file.
constexpr std::size_t kModelLayers = f::kModelLayerSectionOffset;
constexpr std::size_t kFlatLayers = f::kFlatLayerSectionOffset;
// The expected messages show it at 404, four bytes before the first record of a model file at 408.
constexpr std::size_t kFlat0 = f::kFlatElementSectionOffset;          // its polyline of 2 points
// The polyline takes 112 bytes of header, 4 for the point count and 2 * 24 for its points, 164 in
// all, so the arc starts at 404 + 164 = 568.
constexpr std::size_t kFlat1 = kFlat0 + f::pointListRecordLength(2);  // its arc
constexpr std::size_t kPayload = f::kElementHeaderSize;
// Entry n lies at 8 * n behind this offset: entry 3 ends the first row, and entries 12 to 15 are
// the last one.
constexpr std::size_t kArcMatrix = kPayload + f::arc::kMatrixOffset;             // 4 x 4, row by row
// The text has no fixed length, so the fields behind it move with it. The 2 is the length of "AB";
// another text in everyKind() needs another number here.
constexpr std::size_t kTextTail = kPayload + f::text::kTextOffset + 2;           // behind the text "AB"
constexpr std::size_t kCurveKnots = f::kSplineCurveBaseLength;                   // 6 knots, then 3 poles
// The base length includes the 4-byte loop count, but that count stands behind the knots and
// poles. Taking 4 off gives the place where the knots begin.
constexpr std::size_t kSurfaceKnots = f::kSplineSurfaceBaseLength - 4;           // 4 + 4 knots, 4 poles
// Eight knots of 8 bytes, then the four poles. With 4 doubles to a pole that is 64 + 128 = 192
// bytes behind the first knot.
constexpr std::size_t kSurfaceLoops = kSurfaceKnots + 8 * 8 + 4 * f::kPoleSize;  // the loop count

// Runs one case on a fresh file: sound before the damage; after it sound in
// its layout, and refused by the strict check with the case's message, or
// passed by it.
void runStrictCase(const StrictCase& c) {
  // All rows fail at the same lines below, so the row's name has to go with each failure message.
  SCOPED_TRACE(c.name);
  // Built for the flat rows as well, because every damage function is handed its offsets.
  varno::test::BuiltFile model = varno::test::everyKind();
  // A copy in every case: the damage changes bytes, while model.offsets stays valid because no
  // damage moves or resizes a record.
  std::vector<std::uint8_t> bytes =
      c.file == StrictCase::Model ? model.bytes
                                  : flatFile(c.file == StrictCase::Flat ? varno::converter::SectionLayout::Standard
                                                                        : varno::converter::SectionLayout::WithSection3)
                                        .bytes;
  ReadError fault;
  // The undamaged file must pass the strict check, or a later refusal would say nothing about the
  // damage. ASSERT leaves only this function, so the remaining rows of the table still run.
  ASSERT_TRUE(checkDrawing(bytes.data(), bytes.size(), nullptr, fault, CheckLevel::Strict)) << fault.message();
  c.damage(bytes, model.offsets);
  // Without a level the check judges the layout alone. If the damage broke that, the strict check
  // below could refuse the file for the wrong reason, with the value never looked at.
  ASSERT_TRUE(checkDrawing(bytes.data(), bytes.size(), nullptr, fault)) << fault.message();
  // These rows sit on the accepted side of a limit. The strict check has to pass them, and there
  // is no fault to compare.
  if (std::string(c.message).empty()) {
    EXPECT_TRUE(checkDrawing(bytes.data(), bytes.size(), nullptr, fault, CheckLevel::Strict)) << fault.message();
    return;
  }
  EXPECT_FALSE(checkDrawing(bytes.data(), bytes.size(), nullptr, fault, CheckLevel::Strict));
  EXPECT_EQ(fault.message(), c.message);
  // Compares the characters, not the two pointers; the field is a C string on both sides.
  EXPECT_STREQ(fault.field, c.field);
  // The field's place in the file is only bounded here: it must lie inside the file, its exact
  // value is not compared.
  EXPECT_LT(fault.fieldOffset, bytes.size());
}

// Each damage leaves the file sound in its layout; only the strict check
// refuses it, with one message naming the part or record and the field.
TEST(StrictCheck, DamagedValuesAreNamedWithTheirField) {
  namespace h = f::header;
  namespace l = f::layers;
  namespace e = f::element;
  // Each row writes a single value, so only one rule can be broken. Extents and bounds are stored
  // as x min, x max, y min, y max: + 3 * 8 reaches y max, + 2 * 8 y min. Points are 24 bytes, so
  // kPointSize + 8 is the y of point 1. The row "arc frame" writes matrix entry 14, the third of
  // the last row, which then reads 0 0 1 1. Offsets and values appear literally in the messages,
  // so a change to everyKind() or flatFile() that moves a record changes the expected texts too.
  const StrictCase cases[] = {
      // Header and layer section.
      {"word 2", StrictCase::Model, [](Bytes& b, const Offsets&) { patchInt32(b, h::kWord2Offset, 2); }, "revision",
       "header: word 2 is 2; every writer writes 1"},
      {"model source kind", StrictCase::Model,
       [](Bytes& b, const Offsets&) { patchInt32(b, h::kSourceKindOffset, 13); }, "sourceKind",
       "header: source kind 13 is written by no converter with the model writer (0)"},
      {"flat source kind", StrictCase::Flat, [](Bytes& b, const Offsets&) { patchInt32(b, h::kSourceKindOffset, 12); },
       "sourceKind", "header: source kind 12 is written by no converter with the flat writer (11, 13, 14, 100)"},
      {"model creation time", StrictCase::Model,
       [](Bytes& b, const Offsets&) { patchInt32(b, h::kCreationTimeOffset, 5); }, "creationTime",
       "header: creation time is 5; the model writer writes 0"},
      {"model word 5", StrictCase::Model, [](Bytes& b, const Offsets&) { patchInt32(b, h::kWord5Offset, -1); },
       "writerMark", "header: word 5 is -1; the model writer writes 0"},
      {"flat word 5", StrictCase::Flat, [](Bytes& b, const Offsets&) { patchInt32(b, h::kWord5Offset, 0); },
       "writerMark", "header: word 5 is 0; the flat writer writes -1"},
      {"reserved header byte", StrictCase::Model, [](Bytes& b, const Offsets&) { b[h::kReservedOffset + 32] = 1; },
       "reserved", "header: reserved byte at offset 60 (0x3C) is 1, not 0"},
      {"section 3 elsewhere", StrictCase::Glyph,
       [](Bytes& b, const Offsets&) { patchInt32(b, h::kSourceKindOffset, 13); }, "sourceKind",
       "header: section 3 is listed, but only glyphsheet (source kind 100) writes it"},
      {"section 3 value", StrictCase::Glyph,
       [](Bytes& b, const Offsets&) { patchDouble(b, f::kGlyphSection3Offset, 4.0); }, "value",
       "section 3 at offset 412 (0x19C): value is 4, not 5"},
      {"extents inverted", StrictCase::Model,
       [](Bytes& b, const Offsets&) { patchDouble(b, kModelLayers + l::kExtentsOffset, 200); }, "extents",
       "layer section at offset 148 (0x94): extents x min 200 is greater than max 100"},
      {"extents not finite", StrictCase::Model,
       [](Bytes& b, const Offsets&) { patchDouble(b, kModelLayers + l::kExtentsOffset + 3 * 8, NAN); }, "extents",
       "layer section at offset 148 (0x94): extents y max is nan, not a finite number"},
      {"model date", StrictCase::Model,
       [](Bytes& b, const Offsets&) { patchDouble(b, kModelLayers + l::kDateOffset, 1.5); }, "date",
       "layer section at offset 148 (0x94): date is 1.5; the model writer writes 0"},
      {"flat date", StrictCase::Flat,
       [](Bytes& b, const Offsets&) { patchDouble(b, kFlatLayers + l::kDateOffset, -1); }, "date",
       "layer section at offset 148 (0x94): date is -1, not a day since 1899-12-30"},
      {"layer flag", StrictCase::Model,
       [](Bytes& b, const Offsets&) {
         // The flags follow the whole block of layer names, kStandardLayerCount names of
         // kLayerNameSize bytes. A flag takes 4 bytes, so 3 * 4 selects layer 3, counted from 0.
         patchInt32(b, kModelLayers + l::kModelNamesOffset + f::kStandardLayerCount * f::kLayerNameSize + 3 * 4, 0);
       },
       "layerFlags", "layer section at offset 148 (0x94): layer 3 flag is 0, not 1"},
      // Fixed words of the common element header.
      {"reserved double", StrictCase::Model,
       [](Bytes& b, const Offsets& o) { patchDouble(b, o[1] + e::kReservedDoubleOffset, 1); }, "reserved",
       "record 1 at offset 544 (0x220): reserved double at record offset 8 is 1, not 0"},
      {"reserved int 96", StrictCase::Model,
       [](Bytes& b, const Offsets& o) { patchInt32(b, o[2] + e::kReserved96Offset, 7); }, "reserved",
       "record 2 at offset 708 (0x2C4): reserved int at record offset 96 is 7; every writer writes 0"},
      {"model word A", StrictCase::Model, [](Bytes& b, const Offsets& o) { patchInt32(b, o[0] + e::kWordAOffset, 1); },
       "wordA", "record 0 at offset 408 (0x198): word A is 1; the model writer writes 0"},
      {"flat word A", StrictCase::Flat, [](Bytes& b, const Offsets&) { patchInt32(b, kFlat0 + e::kWordAOffset, 0); },
       "wordA", "record 0 at offset 404 (0x194): word A is 0; the flat writer writes 1"},
      {"flat word B", StrictCase::Flat, [](Bytes& b, const Offsets&) { patchInt32(b, kFlat1 + e::kWordBOffset, 1); },
       "wordB", "record 1 at offset 568 (0x238): word B is 1; the flat writer writes 0"},
      {"sub-block count", StrictCase::Model,
       [](Bytes& b, const Offsets& o) { patchInt32(b, o[3] + e::kSubBlockCountOffset, 2); }, "subBlockCount",
       "record 3 at offset 1000 (0x3E8): sub-block count is 2; every writer writes 1"},
      {"model pen width", StrictCase::Model,
       [](Bytes& b, const Offsets& o) { patchDouble(b, o[4] + e::kPenWidthOffset, 0.3); }, "penWidth",
       "record 4 at offset 1314 (0x522): pen width 0.3 is not one of the writers' pen widths"},
      {"flat pen width", StrictCase::Flat,
       [](Bytes& b, const Offsets&) { patchDouble(b, kFlat0 + e::kPenWidthOffset, 0.3); }, "penWidth",
       "record 0 at offset 404 (0x194): pen width 0.3 is not one of the writers' pen widths"},
      {"flat bounds", StrictCase::Flat,
       [](Bytes& b, const Offsets&) { patchDouble(b, kFlat0 + e::kBoundsOffset + 8, 1); }, "bounds",
       "record 0 at offset 404 (0x194): bounds x is 0 to 1; the flat writer writes 0"},
      {"bounds inverted", StrictCase::Model,
       [](Bytes& b, const Offsets& o) { patchDouble(b, o[0] + e::kBoundsOffset + 2 * 8, 5); }, "bounds",
       "record 0 at offset 408 (0x198): bounds y min 5 is greater than max 2"},
      // Payloads.
      {"point far out", StrictCase::Model, [](Bytes& b, const Offsets& o) { patchDouble(b, o[0] + kPayload, 1e300); },
       "position", "record 0 at offset 408 (0x198): point position x is 1e+300, beyond 1e+12"},
      {"polyline point", StrictCase::Model,
       [](Bytes& b, const Offsets& o) { patchDouble(b, o[1] + f::kPointListBaseLength + f::kPointSize + 8, INFINITY); },
       "points", "record 1 at offset 544 (0x220): point 1 y is inf, not a finite number"},
      {"negative radius", StrictCase::Model,
       [](Bytes& b, const Offsets& o) { patchDouble(b, o[2] + kPayload + f::arc::kRadiusOffset, -1); }, "radius",
       "record 2 at offset 708 (0x2C4): arc radius -1 is negative"},
      {"start angle", StrictCase::Model,
       [](Bytes& b, const Offsets& o) { patchDouble(b, o[2] + kPayload + f::arc::kStartAngleOffset, NAN); },
       "startAngle", "record 2 at offset 708 (0x2C4): arc start angle is nan, not a finite number"},
      {"end angle", StrictCase::Flat,
       [](Bytes& b, const Offsets&) { patchDouble(b, kFlat1 + kPayload + f::arc::kEndAngleOffset, 1e6); }, "endAngle",
       "record 1 at offset 568 (0x238): arc end angle 1e+06 is beyond 3600 degrees"},
      {"arc frame", StrictCase::Model,
       [](Bytes& b, const Offsets& o) { patchDouble(b, o[2] + kArcMatrix + 8 * 14, 1); }, "matrix",
       "record 2 at offset 708 (0x2C4): arc matrix last row is 0 0 1 1, not 0 0 0 1"},
      {"text height", StrictCase::Model,
       [](Bytes& b, const Offsets& o) { patchDouble(b, o[3] + kTextTail + f::text::kHeightOffset, 0); }, "height",
       "record 3 at offset 1000 (0x3E8): text height 0 is not a positive size"},
      {"knots out of order", StrictCase::Model,
       [](Bytes& b, const Offsets& o) { patchDouble(b, o[4] + kCurveKnots + 3 * 8, -1); }, "knots",
       "record 4 at offset 1314 (0x522): spline curve knot 3 (-1) is less than the knot before it (0)"},
      {"pole weight", StrictCase::Model,
       [](Bytes& b, const Offsets& o) { patchDouble(b, o[4] + kCurveKnots + 6 * 8 + f::kPoleSize + 24, 0); }, "poles",
       "record 4 at offset 1314 (0x522): spline curve pole 1 weight is 0, not a positive finite number"},
      {"surface v knots", StrictCase::Model,
       [](Bytes& b, const Offsets& o) { patchDouble(b, o[5] + kSurfaceKnots + 4 * 8 + 2 * 8, -1); }, "vKnots",
       "record 5 at offset 1582 (0x62E): spline surface v knot 2 (-1) is less than the knot before it (0)"},
      {"trim point", StrictCase::Model,
       // loop count, polyline count, point count, then point 1
       [](Bytes& b, const Offsets& o) { patchDouble(b, o[5] + kSurfaceLoops + 3 * 4 + f::kUvSize, NAN); }, "trimLoops",
       "record 5 at offset 1582 (0x62E): spline surface trim loop 0 polyline 0 point 1 u is nan, not a finite number"},
      {"facet vertex", StrictCase::Model,
       [](Bytes& b, const Offsets& o) { patchDouble(b, o[6] + f::kFacetSetBaseLength + 2 * f::kPointSize, -INFINITY); },
       "facets", "record 6 at offset 2006 (0x7D6): facet 0 vertex 2 x is -inf, not a finite number"},
  };
  // Each row gets its own file, so damages do not add up and the order of the rows does not
  // matter.
  for (const StrictCase& c : cases) runStrictCase(c);
}

// The limits of the strict value checks, from both sides: the largest
// coordinate (1e12) and the next double above it, the angles' 3600 degrees,
// the arc matrix's last row (each of its four entries), the text height.
TEST(StrictCheck, ValuesOnBothSidesOfEachLimit) {
  // Doubles near 1e12 are 2^-13, about 0.00012, apart. The neighbour is therefore
  // 1000000000000.0001 in the messages, the closest value that must be refused.
  const double above = std::nextafter(varno::reader::kMaxCoordinate, INFINITY);
  // Near 3600 the step is 2^-41, about 4.5e-13, hence 3600.0000000000005 in the messages.
  const double angleAbove = std::nextafter(varno::reader::kMaxAngle, INFINITY);
  using Damage = std::function<void(Bytes&, const Offsets&)>;
  // The double at the record's offset set to v.
  const auto set = [](std::size_t record, std::size_t offset, double v) -> Damage {
    // Captures by value: the returned function is stored in the table and runs long after record,
    // offset and v are gone.
    return [=](Bytes& b, const Offsets& o) { patchDouble(b, o[record] + offset, v); };
  };
  const std::size_t pointX = kPayload;
  // The y of point 0: the points start behind the base length, and x takes the first 8 bytes.
  const std::size_t polylineY = f::kPointListBaseLength + 8;
  const std::size_t radius = kPayload + f::arc::kRadiusOffset;
  const std::size_t start = kPayload + f::arc::kStartAngleOffset;
  const std::size_t end = kPayload + f::arc::kEndAngleOffset;
  // Counted from the end of the text, as the matrix offset below is.
  const std::size_t height = kTextTail + f::text::kHeightOffset;
  const std::size_t textMatrix = kTextTail + f::text::kMatrixOffset;
  // The limits themselves are accepted and the next double beyond is refused. The radius may be 0
  // but the text height may not: 5e-324, the smallest positive double, is the first height that
  // passes, and -5e-324 the first radius that fails. In the matrix -0 passes because it compares
  // equal to 0, while the double just below 1 is refused, so the last row is compared exactly and
  // without a tolerance. A height has one message for all its faults, so too large, infinite and
  // nan read alike.
  const StrictCase cases[] = {
      {"point x at 1e12", StrictCase::Model, set(0, pointX, 1e12), "", ""},
      {"point x at -1e12", StrictCase::Model, set(0, pointX, -1e12), "", ""},
      {"point x just above 1e12", StrictCase::Model, set(0, pointX, above), "position",
       "record 0 at offset 408 (0x198): point position x is 1000000000000.0001, beyond 1e+12"},
      {"point x just below -1e12", StrictCase::Model, set(0, pointX, -above), "position",
       "record 0 at offset 408 (0x198): point position x is -1000000000000.0001, beyond 1e+12"},
      {"polyline y at 1e12", StrictCase::Model, set(1, polylineY, 1e12), "", ""},
      {"polyline y just above 1e12", StrictCase::Model, set(1, polylineY, above), "points",
       "record 1 at offset 544 (0x220): point 0 y is 1000000000000.0001, beyond 1e+12"},
      {"radius at 1e12", StrictCase::Model, set(2, radius, 1e12), "", ""},
      {"radius 0", StrictCase::Model, set(2, radius, 0), "", ""},
      {"radius just above 1e12", StrictCase::Model, set(2, radius, above), "radius",
       "record 2 at offset 708 (0x2C4): arc radius is 1000000000000.0001, beyond 1e+12"},
      {"radius just below 0", StrictCase::Model, set(2, radius, -5e-324), "radius",
       "record 2 at offset 708 (0x2C4): arc radius -5e-324 is negative"},
      {"start angle at -3600", StrictCase::Model, set(2, start, -3600), "", ""},
      {"start angle just below -3600", StrictCase::Model, set(2, start, -angleAbove), "startAngle",
       "record 2 at offset 708 (0x2C4): arc start angle -3600.0000000000005 is beyond 3600 degrees"},
      {"end angle at 3600", StrictCase::Model, set(2, end, 3600), "", ""},
      {"end angle just above 3600", StrictCase::Model, set(2, end, angleAbove), "endAngle",
       "record 2 at offset 708 (0x2C4): arc end angle 3600.0000000000005 is beyond 3600 degrees"},
      {"arc matrix, -0 in the last row", StrictCase::Model, set(2, kArcMatrix + 8 * 13, -0.0), "", ""},
      {"arc matrix, any translation", StrictCase::Model, set(2, kArcMatrix + 8 * 3, -1e12), "", ""},
      {"arc matrix last row, entry 0", StrictCase::Model, set(2, kArcMatrix + 8 * 12, 1e-300), "matrix",
       "record 2 at offset 708 (0x2C4): arc matrix last row is 1e-300 0 0 1, not 0 0 0 1"},
      {"arc matrix last row, entry 1", StrictCase::Model, set(2, kArcMatrix + 8 * 13, -1), "matrix",
       "record 2 at offset 708 (0x2C4): arc matrix last row is 0 -1 0 1, not 0 0 0 1"},
      {"arc matrix last row, entry 2", StrictCase::Model, set(2, kArcMatrix + 8 * 14, 0.5), "matrix",
       "record 2 at offset 708 (0x2C4): arc matrix last row is 0 0 0.5 1, not 0 0 0 1"},
      {"arc matrix last row, entry 3", StrictCase::Model, set(2, kArcMatrix + 8 * 15, std::nextafter(1.0, 0.0)),
       "matrix", "record 2 at offset 708 (0x2C4): arc matrix last row is 0 0 0 0.9999999999999999, not 0 0 0 1"},
      {"text matrix: its last row is not checked", StrictCase::Model, set(3, textMatrix + 8 * 12, 1), "", ""},
      {"text height, the smallest positive double", StrictCase::Model, set(3, height, 5e-324), "", ""},
      {"text height at 1e12", StrictCase::Model, set(3, height, 1e12), "", ""},
      {"text height just above 1e12", StrictCase::Model, set(3, height, above), "height",
       "record 3 at offset 1000 (0x3E8): text height 1000000000000.0001 is not a positive size"},
      {"text height just below 0", StrictCase::Model, set(3, height, -5e-324), "height",
       "record 3 at offset 1000 (0x3E8): text height -5e-324 is not a positive size"},
      {"text height infinite", StrictCase::Model, set(3, height, INFINITY), "height",
       "record 3 at offset 1000 (0x3E8): text height inf is not a positive size"},
      {"text height nan", StrictCase::Model, set(3, height, NAN), "height",
       "record 3 at offset 1000 (0x3E8): text height nan is not a positive size"},
  };
  for (const StrictCase& c : cases) runStrictCase(c);
}

// The converter of a sample file, by its extension ("" for none).
std::string converterFor(const std::string& name) {
  // The last dot counts, so "a.b.emf" is an emf file. The folder entries "." and ".." end in their
  // dot, which leaves an empty extension and no converter.
  const std::size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  // Samples may carry upper-case extensions. The cast to unsigned char is needed because tolower()
  // is undefined for negative values other than EOF, which a plain char can hold.
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (ext == "emf") return "emfimport";
  if (ext == "wmf") return "wmfimport";
  if (ext == "stl") return "stlimport";
  if (ext == "igs" || ext == "iges") return "cadimport";
  if (ext == "glyph") return "glyphsheet";
  return "";
}

// What the converters write from the real sample files and the examples
// passes the strict check: it refuses nothing that the writers produce.
TEST(StrictCheck, ConvertedSamplesPass) {
  const std::string corpus = VARNO_CORPUS_DIR;
  const std::string folders[] = {corpus + "/emf", corpus + "/wmf", corpus + "/stl", corpus + "/iges",
                                 std::string(VARNO_SOURCE_DIR) + "/examples"};
  // The process id keeps test processes that run at the same time from writing over each other's
  // drawing. Within one run each conversion reuses the same path.
  const std::string out = ::testing::TempDir() + "strict_" + std::to_string(::getpid()) + ".vno";
  int converted = 0;
  for (const std::string& folder : folders) {
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened is skipped, so the test also runs where some of the samples
    // are not installed. The count at the end catches the case where nothing was found at all.
    if (!dir) continue;
    while (const dirent* e = ::readdir(dir)) {
      const std::string program = std::string(VARNO_BINARY_DIR) + "/bin/" + converterFor(e->d_name);
      // The test for an empty name has to come first: without a converter, program is the bin
      // folder itself, and X_OK succeeds on a folder that can be searched. access() then skips
      // converters that were not built.
      if (converterFor(e->d_name).empty() || ::access(program.c_str(), X_OK) != 0) continue;
      const std::string input = folder + "/" + e->d_name;
      SCOPED_TRACE(input);
      // The single quotes keep a path with spaces one word for the shell. Whatever the converter
      // prints is dropped; only its exit status and its drawing matter here.
      const std::string line = "'" + program + "' '" + input + "' '" + out + "' >/dev/null 2>&1";
      const int status = std::system(line.c_str());
      // system() returns a wait status, not an exit code, so WEXITSTATUS has a meaning only after
      // WIFEXITED.
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) continue;  // refused inputs are the converters' tests
      std::vector<std::uint8_t> bytes;
      std::string error;
      ASSERT_TRUE(loadFile(out, bytes, error)) << error;
      ReadError fault;
      // EXPECT rather than ASSERT, so one refused drawing does not hide the results for the
      // samples behind it.
      EXPECT_TRUE(checkDrawing(bytes.data(), bytes.size(), nullptr, fault, CheckLevel::Strict)) << fault.message();
      ++converted;
    }
    ::closedir(dir);
  }
  std::remove(out.c_str());
  // cadimport leaves its log beside the drawing.
  std::remove((::testing::TempDir() + "strict_" + std::to_string(::getpid()) + ".log").c_str());
  // Every skip above is silent. Without this line a run with no samples or no converters would
  // pass without having checked a single drawing.
  EXPECT_GT(converted, 0);
}

}  // namespace
