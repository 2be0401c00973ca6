// SPDX-License-Identifier: Apache-2.0
#include "converter/flat_writer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <gtest/gtest.h>

#include "model/format/little_endian.h"
#include "tests/support/drawing_bytes.h"

namespace varno::converter {
namespace {

using test::ByteBuilder;
using test::doubleAt;
using test::int32At;
using test::sameBytes;
using test::stringAt;

constexpr WriteTime kTime{1767139200, 46022.25};  // fixed clock for byte-exact files

// The expected header and sections, built field by field from the layout.
ByteBuilder expectedStart(std::int32_t sourceKind, std::int32_t count, const Extents& extents, SectionLayout layout) {
  // A header of 128 bytes, a section table of 20 and a first section of 256 (six extents, count,
  // date, count plus one, eight names of 20 bytes, eight ones) make 404, where the first record
  // starts in the standard layout.
  ByteBuilder b;
  b.raw("ONRV").i32(1).i32(1).i32(0).i32(kTime.unixSeconds).i32(-1).i32(sourceKind).zeros(100);
  if (layout == SectionLayout::Standard) {
    b.i32(2).i32(1).i32(148).i32(2).i32(404);
  } else {
    // The extra pair of section number and offset moves the first section from 148 to 156. Section
    // 3 is listed before section 2 and lies at 412, so the records begin 8 bytes later, at 420.
    b.i32(3).i32(1).i32(156).i32(3).i32(412).i32(2).i32(420);
  }
  b.f64(extents.xmin).f64(extents.xmax).f64(extents.ymin).f64(extents.ymax).f64(extents.zmin).f64(extents.zmax);
  b.i32(count).f64(kTime.oleDate).i32(count + 1);
  for (const char* name : {"Dessin", "Texte", "Cote", "Hachure", "plan 1", "plan 2", "plan 3", "plan 4"}) {
    b.text(name, 20);
  }
  for (int i = 0; i < 8; ++i) b.i32(1);
  if (layout == SectionLayout::WithSection3) b.f64(5.0);
  return b;
}

// Appends the 112 bytes that come before the payload. The last field is the absolute offset of
// that payload, so an expected header depends on where its record stands: one at 404 holds 516.
void expectedRecordHeader(ByteBuilder& b, std::int32_t kind, std::int32_t length, std::int32_t recordOffset,
                          std::int32_t colour, std::int32_t style, double width, std::int32_t parent) {
  b.i32(kind).i32(length).f64(0.0).i32(0).i32(1);
  for (int i = 0; i < 6; ++i) b.f64(0.0);
  b.i32(colour).i32(style).f64(width).i32(0).i32(parent).i32(0).i32(1).i32(1).i32(recordOffset + 112);
}

TEST(FlatWriterTest, HeaderAndStandardSectionsAreByteExact) {
  MemorySink sink;
  FlatWriter writer(sink);
  // The header and the first section both hold the time, so the clock has to be fixed before
  // either is written.
  writer.setFixedTime(kTime);
  writer.writeHeader(kSourceEmf);
  writer.writeSections(0, kDefaultExtents);
  EXPECT_EQ(writer.filePosition(), 404);
  ASSERT_TRUE(writer.finish());
  EXPECT_TRUE(sameBytes(sink.bytes(), expectedStart(kSourceEmf, 0, kDefaultExtents, SectionLayout::Standard).bytes()));
}

TEST(FlatWriterTest, GlyphSheetSectionsCarrySection3) {
  MemorySink sink;
  FlatWriter writer(sink);
  writer.setFixedTime(kTime);
  const Extents sheet{0, 320, 0, 320, 0, 10};
  writer.writeHeader(kSourceGlyphSheet);
  writer.writeSections(0, sheet, SectionLayout::WithSection3);
  EXPECT_EQ(writer.filePosition(), 420);
  ASSERT_TRUE(writer.finish());
  ASSERT_EQ(sink.bytes().size(), 420u);
  EXPECT_TRUE(sameBytes(sink.bytes(), expectedStart(kSourceGlyphSheet, 0, sheet, SectionLayout::WithSection3).bytes()));
  EXPECT_EQ(doubleAt(sink.bytes(), 412), 5.0);
}

TEST(FlatWriterTest, SecondSectionWriteReplacesCountsAndKeepsRecords) {
  MemorySink sink;
  FlatWriter writer(sink);
  writer.setFixedTime(kTime);
  writer.writeHeader(kSourceWmf);
  writer.writeSections(0, kDefaultExtents);
  const double line[6] = {1, 2, 0, 3, 4, 0};
  EXPECT_EQ(writer.writeElement(kRecordPolyline, 2, line), 0);
  EXPECT_EQ(writer.writeElement(kRecordPolyline, 2, line), 0);
  // Written first with a count of 0 and again when the number of records is known. The second call
  // overwrites the sections in place, and as it leaves the position at the first record, an
  // element written after it would go over that record.
  writer.writeSections(writer.elementCount(), kDefaultExtents);
  EXPECT_EQ(writer.filePosition(), 404);  // back where the first record goes
  ASSERT_TRUE(writer.finish());

  ByteBuilder expected = expectedStart(kSourceWmf, 2, kDefaultExtents, SectionLayout::Standard);
  // The second record follows at 404 + 164 = 568. Colour 0, style 0, width 0.35 and parent -1 are
  // what the writer uses when no pen was set.
  for (std::int32_t offset : {404, 568}) {
    expectedRecordHeader(expected, 2, 164, offset, 0, 0, 0.35, -1);
    expected.i32(2);
    for (double v : line) expected.f64(v);
  }
  EXPECT_TRUE(sameBytes(sink.bytes(), expected.bytes()));
}

TEST(FlatWriterTest, PolylineOfFivePointsWithCurrentPen) {
  MemorySink sink;
  FlatWriter writer(sink);
  writer.setFixedTime(kTime);
  writer.writeHeader(kSourceEmf);
  writer.writeSections(0, kDefaultExtents);
  // The pen applies to the element written after it. Its width is an index: 6 is stored in the
  // record as 1.4 mm.
  writer.setPen(Pen{kColourMagenta, kLineDashDot, 6});
  std::vector<double> points;
  for (int i = 0; i < 15; ++i) points.push_back(i * 0.5);
  EXPECT_EQ(writer.writeElement(kRecordBezier, 5, points.data()), 0);
  EXPECT_EQ(writer.elementCount(), 1);
  EXPECT_EQ(writer.filePosition(), 404 + 236);
  ASSERT_TRUE(writer.finish());

  ByteBuilder expected;
  expectedRecordHeader(expected, 3, 236, 404, 5, 2, 1.4, -1);
  expected.i32(5);
  for (double v : points) expected.f64(v);
  const std::vector<std::uint8_t> record(sink.bytes().begin() + 404, sink.bytes().end());
  EXPECT_TRUE(sameBytes(record, expected.bytes()));
  EXPECT_EQ(int32At(sink.bytes(), 404 + 108), 516);
}

TEST(FlatWriterTest, ArcRecordAddsAnglesAndFlag) {
  MemorySink sink;
  FlatWriter writer(sink);
  writer.setFixedTime(kTime);
  writer.writeHeader(kSourceEmf);
  writer.writeSections(0, kDefaultExtents);
  // Four leading values, then the sixteen of the matrix. The writer puts the angles 0 and 360 and
  // the flag 1 between them, which gives 112 + 32 + 16 + 4 + 128 = 292 bytes.
  double arc[20] = {10, 20, 0, 5};
  const double matrix[16] = {2, 0, 0, -10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) arc[4 + i] = matrix[i];
  EXPECT_EQ(writer.writeElement(kRecordArc, 999, arc), 0);  // point count ignored
  ASSERT_TRUE(writer.finish());

  ByteBuilder expected;
  expectedRecordHeader(expected, 4, 292, 404, 0, 0, 0.35, -1);
  expected.f64(10).f64(20).f64(0).f64(5).f64(0.0).f64(360.0).i32(1);
  for (double v : matrix) expected.f64(v);
  const std::vector<std::uint8_t> record(sink.bytes().begin() + 404, sink.bytes().end());
  EXPECT_TRUE(sameBytes(record, expected.bytes()));
}

TEST(FlatWriterTest, RejectedElementsWriteNothing) {
  MemorySink sink;
  FlatWriter writer(sink);
  writer.writeHeader(kSourceEmf);
  writer.writeSections(0, kDefaultExtents);
  // Holds a single point, so the calls that claim more have to be turned down before a coordinate
  // is read.
  const double data[3] = {};
  EXPECT_EQ(writer.writeElement(kRecordPoint, 1, data), -1);  // not a writeElement kind
  EXPECT_EQ(writer.writeElement(kRecordPolyline, -1, data), -1);
  EXPECT_EQ(writer.writeElement(kRecordPolyline, INT32_MAX, data), -1);  // length overflows
  EXPECT_EQ(writer.writeElement(kRecordPolyline, 2, nullptr), -1);
  EXPECT_EQ(writer.elementCount(), 0);
  EXPECT_EQ(writer.filePosition(), 404);
  // A null pointer is accepted with a count of 0, since there is nothing to read; the record is
  // 112 + 4 = 116 bytes.
  EXPECT_EQ(writer.writeElement(kRecordPolyline, 0, nullptr), 0);  // an empty polyline is a record
  EXPECT_EQ(writer.filePosition(), 404 + 116);
  ASSERT_TRUE(writer.finish());
}

TEST(FlatWriterTest, GlyphRecordsWithStyleAndParentGroup) {
  MemorySink sink;
  FlatWriter writer(sink);
  writer.setFixedTime(kTime);
  writer.writeHeader(kSourceGlyphSheet);
  writer.writeSections(0, Extents{0, 320, 0, 320, 0, 10}, SectionLayout::WithSection3);

  // A default RecordStyle gives a width of 0.35 and the parent -1, as the group record below
  // shows. label is a copy that keeps the parent and takes a thinner pen.
  RecordStyle inGroup;
  inGroup.parentGroup = 37;
  RecordStyle label = inGroup;
  label.penWidthMm = 0.18;
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const Point segment[2] = {{1, 2, 0}, {3, 4, 0}};
  // These numbers and the parent 37 match no record of this file, which has only four: the writer
  // stores them as given.
  const std::int32_t members[3] = {34, 35, 36};

  EXPECT_EQ(writer.writeText(Point{20, 97, 0}, "65", "Arial", 4.0, identity, label), 0);
  EXPECT_EQ(writer.writePoint(Point{40, 85, 0}, inGroup), 0);
  EXPECT_EQ(writer.writePoints(kRecordBezier, 2, segment, inGroup), 0);
  EXPECT_EQ(writer.writeGroup(3, members, RecordStyle{}), 0);
  EXPECT_EQ(writer.elementCount(), 4);
  ASSERT_TRUE(writer.finish());

  ByteBuilder expected;
  // Advanced by the length of each record because the headers store absolute payload offsets. The
  // text record is 112 + 24 + 4 + 2 + 32 + 8 + 4 + 128 = 314 bytes, its parts in the order listed
  // here.
  std::int32_t offset = 420;
  expectedRecordHeader(expected, 5, 314, offset, 0, 0, 0.18, 37);
  expected.f64(20).f64(97).f64(0).i32(2).raw("65").text("Arial", 32).f64(4.0).i32(0);
  for (double v : identity) expected.f64(v);
  offset += 314;
  expectedRecordHeader(expected, 1, 136, offset, 0, 0, 0.35, 37);
  expected.f64(40).f64(85).f64(0);
  offset += 136;
  expectedRecordHeader(expected, 3, 164, offset, 0, 0, 0.35, 37);
  expected.i32(2).f64(1).f64(2).f64(0).f64(3).f64(4).f64(0);
  offset += 164;
  expectedRecordHeader(expected, 1000, 128, offset, 0, 0, 0.35, -1);
  expected.i32(3).i32(34).i32(35).i32(36);

  const std::vector<std::uint8_t> records(sink.bytes().begin() + 420, sink.bytes().end());
  EXPECT_TRUE(sameBytes(records, expected.bytes()));
}

TEST(FlatWriterTest, TextEdgeCases) {
  MemorySink sink;
  FlatWriter writer(sink);
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  writer.writeHeader(kSourceGlyphSheet);
  writer.writeSections(0, Extents{}, SectionLayout::WithSection3);
  // Without characters the text record is 312 bytes, two fewer than one that holds "65".
  EXPECT_EQ(writer.writeText(Point{}, "", "Arial", 4.0, identity, RecordStyle{}), 0);
  EXPECT_EQ(writer.filePosition(), 420 + 312);
  // A font name is cut to 31 bytes so that its NUL still fits.
  const std::string longFont(40, 'F');
  EXPECT_EQ(writer.writeText(Point{}, "x", longFont, 4.0, identity, RecordStyle{}), 0);
  ASSERT_TRUE(writer.finish());
  // The second record starts at 420 + 312; its font follows 112 bytes of header, 24 of point, 4 of
  // character count and the one character.
  const std::size_t fontOffset = 420 + 312 + 112 + 28 + 1;
  EXPECT_EQ(stringAt(sink.bytes(), fontOffset, 32), std::string(31, 'F'));
  EXPECT_EQ(sink.bytes()[fontOffset + 31], 0);
  EXPECT_EQ(int32At(sink.bytes(), 420 + 312 + 4), 313);
}

TEST(FlatWriterTest, RollBackKeepsDiscardedBytesBehindThePosition) {
  MemorySink sink;
  FlatWriter writer(sink);
  writer.writeHeader(kSourceEmf);
  writer.writeSections(0, kDefaultExtents);
  const double a[6] = {1, 1, 0, 2, 2, 0};
  const double b[9] = {7, 7, 0, 8, 8, 0, 9, 9, 0};
  EXPECT_EQ(writer.writeElement(kRecordPolyline, 2, a), 0);
  // Position and count have to be taken before the record that may be discarded, since rollBack
  // goes back to the values it is given.
  const std::int32_t start = writer.filePosition();
  const std::int32_t count = writer.elementCount();
  EXPECT_EQ(writer.writeElement(kRecordPolyline, 3, b), 0);  // 188 bytes, discarded below
  writer.rollBack(start, count);
  EXPECT_EQ(writer.elementCount(), 1);
  EXPECT_EQ(writer.filePosition(), 568);
  // Ends at 568 + 164 = 732, while the discarded record reached 756, so the last point of b stays
  // in the file behind the end of the records.
  EXPECT_EQ(writer.writeElement(kRecordPolyline, 2, a), 0);  // 164 bytes over the discarded 188
  writer.writeSections(writer.elementCount(), kDefaultExtents);
  ASSERT_TRUE(writer.finish());

  const auto& bytes = sink.bytes();
  ASSERT_EQ(bytes.size(), 404u + 164 + 188);  // nothing truncates the tail
  EXPECT_EQ(int32At(bytes, 148 + 48), 2);
  EXPECT_EQ(int32At(bytes, 568 + 4), 164);
  EXPECT_EQ(int32At(bytes, 568 + 108), 680);
  // The last 24 bytes of the discarded record are still there.
  EXPECT_EQ(doubleAt(bytes, 568 + 188 - 24), 9.0);
}

TEST(FlatWriterTest, OutputIsBuffered) {
  MemorySink sink;
  FlatWriter writer(sink);
  writer.writeHeader(kSourceEmf);
  writer.writeSections(0, kDefaultExtents);
  const int callsAfterSections = sink.writeCalls();
  const double line[6] = {};
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(writer.writeElement(kRecordPolyline, 2, line), 0);
  // Brings the buffered rest to the sink, so that its size can be compared below.
  ASSERT_TRUE(writer.flush());
  // 164 000 bytes through the buffer: a handful of writes, not one per record.
  EXPECT_LE(sink.writeCalls() - callsAfterSections, 4);
  EXPECT_EQ(sink.bytes().size(), 404u + 164000);
}

TEST(FlatWriterTest, FailedWritesAreSticky) {
  // The whole output would be 568 bytes. The limits stop it at the first byte, inside the header,
  // right after the sections and inside the record.
  for (std::uint64_t limit : {0ull, 100ull, 404ull, 500ull}) {
    SCOPED_TRACE(::testing::Message() << "sink fails after " << limit << " bytes");
    MemorySink sink;
    sink.failAfter(limit);
    FlatWriter writer(sink);
    writer.writeHeader(kSourceEmf);
    writer.writeSections(0, kDefaultExtents);
    const double line[6] = {};
    // Still 0 although the sink fails: the return value tells of a rejected element, not of a
    // failed write. That shows in finish and failed, so a caller has to check one of them.
    EXPECT_EQ(writer.writeElement(kRecordPolyline, 2, line), 0);
    writer.writeSections(writer.elementCount(), kDefaultExtents);
    EXPECT_FALSE(writer.finish());
    EXPECT_TRUE(writer.failed());
  }
}

TEST(FlatWriterTest, PayloadThatDisagreesWithItsLengthFails) {
  MemorySink sink;
  FlatWriter writer(sink);
  writer.writeHeader(kSourceStl);
  writer.writeSections(0, Extents{});
  // The declared length counts the whole record: 112 of header, which beginRecord writes, 4 for
  // the int and 96 more.
  ASSERT_EQ(writer.beginRecord(kRecordFacetSet, 116 + 96, RecordStyle{}), 0);
  writer.putInt32(1);
  writer.putZeros(95);  // one byte short
  // 211 of the 212 declared bytes are present here; the mismatch is seen in the result of finish.
  writer.endRecord();
  EXPECT_FALSE(writer.finish());
}

TEST(FlatWriterTest, ReservedRoomBecomesOutputAcrossTheBufferEnd) {
  // The same facet set through putDoubles and through reserve/append, placed
  // so that the reserved block cannot fit behind what is buffered.
  std::vector<double> values(12 * 5000);
  // Steps of 0.25 are exact in binary and give each double its own value, so a block copied to the
  // wrong place shows.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = 0.25 * static_cast<double>(i);
  auto write = [&](bool reserved) {
    // Sink and writer are new for each call and the clock is fixed, so the two outputs can differ
    // only through the way the payload was put in.
    MemorySink sink;
    FlatWriter writer(sink);
    writer.setFixedTime(kTime);
    writer.writeHeader(kSourceStl);
    writer.writeSections(0, Extents{});
    // With the 404 bytes before it this comes to kMaxReserve - 1000, against the 480064 bytes
    // reserved below.
    writer.putZeros(FlatWriter::kMaxReserve - 404 - 1000);  // nearly full buffer
    const auto length = static_cast<std::int32_t>(116 + 8 * values.size());
    EXPECT_EQ(writer.beginRecord(kRecordFacetSet, length, RecordStyle{}), 0);
    writer.putInt32(5000);
    if (reserved) {
      std::uint8_t* out = writer.reserve(8 * values.size() + 64);  // more room than used
      for (std::size_t i = 0; i < values.size(); ++i) format::storeDouble(out + 8 * i, values[i]);
      // Only appended bytes become output; the 64 extra bytes of room are left out, as the size
      // check below confirms.
      writer.append(8 * values.size());
    } else {
      writer.putDoubles(values.data(), values.size());
    }
    writer.endRecord();
    EXPECT_TRUE(writer.finish());
    return sink.bytes();
  };
  const std::vector<std::uint8_t> viaReserve = write(true);
  EXPECT_EQ(viaReserve.size(), FlatWriter::kMaxReserve - 1000 + 116 + 8 * values.size());
  EXPECT_TRUE(sameBytes(viaReserve, write(false)));
}

TEST(FlatWriterTest, AppendingMoreThanReservedFails) {
  MemorySink sink;
  FlatWriter writer(sink);
  writer.writeHeader(kSourceStl);
  writer.writeSections(0, Extents{});
  // Fills all the reserved room; the append that follows claims one byte more than that.
  std::memset(writer.reserve(16), 0, 16);
  writer.append(17);
  EXPECT_FALSE(writer.finish());
  EXPECT_EQ(sink.bytes().size(), 404u);  // nothing after the failure reaches the sink
}

TEST(FlatWriterTest, RecordsMustEndBelowTwoGibibytes) {
  NullSink sink;
  FlatWriter writer(sink);
  writer.writeHeader(kSourceStl);
  writer.writeSections(0, Extents{});
  // A record of this length would start at 404 and end 304 bytes past INT32_MAX, so it is refused.
  // The last call below, with INT32_MAX - 404, ends exactly on INT32_MAX and is accepted.
  EXPECT_EQ(writer.beginRecord(kRecordFacetSet, INT32_MAX - 100, RecordStyle{}), -1);
  EXPECT_EQ(writer.beginRecord(kRecordFacetSet, 100, RecordStyle{}), -1);  // shorter than a header
  EXPECT_EQ(writer.beginRecord(kRecordFacetSet, INT32_MAX - 404, RecordStyle{}), 0);
}

struct PenWidthCase {
  double widthMm;
  std::int32_t index;
};

TEST(PenTablesTest, PenWidthIndexThresholds) {
  // A width takes the nearest of 0.18, 0.25, 0.35, 0.5, 0.7, 1.0, 1.4 and 2.0, and the midpoints
  // listed here go up: 0.215 lies halfway between 0.18 and 0.25 and gives 1. From 3.0 on the
  // result is 4 instead of 7.
  const PenWidthCase cases[] = {
      {-1.0, 0}, {0.0, 0},   {0.18, 0}, {0.2149, 0}, {0.215, 1}, {0.25, 1}, {0.3, 2},
      {0.35, 2}, {0.425, 3}, {0.5, 3},  {0.6, 4},    {0.7, 4},   {0.85, 5}, {1.0, 5},
      {1.2, 6},  {1.4, 6},   {1.7, 7},  {2.0, 7},    {2.99, 7},  {3.0, 4},  {10.0, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format::penWidthIndex(c.widthMm), c.index) << "width " << c.widthMm;
  }
}

TEST(PenTablesTest, PenWidthMm) {
  const double widths[8] = {0.18, 0.25, 0.35, 0.5, 0.7, 1.0, 1.4, 2.0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(format::penWidthMm(i), widths[i]) << "index " << i;
  // An index outside 0 to 7 gives 0.7, the same width as index 4.
  EXPECT_EQ(format::penWidthMm(8), 0.7);
  EXPECT_EQ(format::penWidthMm(-1), 0.7);
  EXPECT_EQ(format::penWidthMm(INT32_MIN), 0.7);
}

struct ColourCase {
  unsigned red, green, blue;
  std::int32_t index;
};

TEST(PenTablesTest, NearestColour) {
  // A channel counts as full from 128 on: 255, 128, 0 is taken as red with green and gives 6,
  // while 255, 127, 0 is red alone and gives 1.
  const ColourCase cases[] = {
      {128, 128, 128, 7}, {127, 127, 127, 0}, {255, 128, 0, 6}, {255, 127, 0, 1},   {0, 0, 128, 3}, {0, 0, 127, 0},
      {0, 0, 255, 3},     {0, 255, 255, 4},   {255, 0, 255, 5}, {255, 255, 255, 7}, {0, 0, 0, 0},   {0, 200, 10, 2},
  };
  for (const auto& c : cases) {
    // Red is in the low byte, so 255, 128, 0 becomes 0x000080FF.
    const std::uint32_t colorRef = c.red | c.green << 8 | c.blue << 16;
    EXPECT_EQ(format::nearestColour(colorRef), c.index) << "rgb " << c.red << ", " << c.green << ", " << c.blue;
    // The top byte of a COLORREF plays no part.
    EXPECT_EQ(format::nearestColour(colorRef | 0xFF000000u), c.index);
  }
}

TEST(PenTablesTest, PointDistance) {
  EXPECT_EQ(FlatWriter::pointDistance(Point{0, 0, 0}, Point{3, 4, 0}), 5.0);
  EXPECT_EQ(FlatWriter::pointDistance(Point{1, 1, 1}, Point{1, 1, 1}), 0.0);
  EXPECT_EQ(FlatWriter::pointDistance(Point{-1, -2, -2}, Point{0, 0, 0}), 3.0);
}

TEST(WriteTimeTest, OleAutomationDate) {
  struct Case {
    int year, month, day, hour, minute, second;
    double expected;
  };
  // The whole part counts days from the first case and the fraction is the time of day: 12:00 adds
  // 0.5, 06:00 adds 0.25 and one second adds 1/86400.
  const Case cases[] = {
      {1899, 12, 30, 0, 0, 0, 0.0},
      {1899, 12, 31, 0, 0, 0, 1.0},
      {1900, 1, 1, 0, 0, 0, 2.0},
      {1900, 3, 1, 0, 0, 0, 61.0},
      {2000, 1, 1, 12, 0, 0, 36526.5},
      {2026, 12, 31, 6, 0, 0, 46387.25},
      {1970, 1, 1, 0, 0, 1, 25569.0 + 1.0 / 86400.0},
  };
  for (const auto& c : cases) {
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so the 1899 cases give a tm_year of -1.
    local.tm_year = c.year - 1900;
    local.tm_mon = c.month - 1;
    local.tm_mday = c.day;
    local.tm_hour = c.hour;
    local.tm_min = c.minute;
    local.tm_sec = c.second;
    EXPECT_EQ(oleAutomationDate(local), c.expected)
        << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute;
  }
}

TEST(WriteTimeTest, CurrentTimeIsLocalAndConsistent) {
  ::unsetenv("SOURCE_DATE_EPOCH");  // set, it replaces the clock (tests/packaging)
  const std::time_t before = std::time(nullptr);
  const WriteTime now = currentWriteTime();
  const std::time_t after = std::time(nullptr);
  // Any second between the two readings is right, since the clock may move on during the call.
  EXPECT_GE(now.unixSeconds, static_cast<std::int32_t>(before));
  EXPECT_LE(now.unixSeconds, static_cast<std::int32_t>(after));
  std::tm local{};
  const std::time_t at = now.unixSeconds;
  localtime_r(&at, &local);
  // Both fields have to describe the same second: the date is worked out again from unixSeconds
  // and must be exactly equal.
  EXPECT_EQ(now.oleDate, oleAutomationDate(local));
}

}  // namespace
}  // namespace varno::converter
