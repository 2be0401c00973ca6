// SPDX-License-Identifier: Apache-2.0
#include "glyphs/glyph_sheet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "converter/converter_frame.h"
#include "model/reader/drawing_reader.h"
#include "tests/support/program.h"
#include "tests/support/temp_folder.h"
#include "tools/glyphgen/glyph_file_builder.h"

namespace {

using namespace varno;
using glyphgen::Glyph;
using glyphgen::GlyphContour;
using glyphgen::GlyphFileBuilder;
using glyphgen::GlyphSegment;
using reader::Record;

// These tests convert glyph files to drawing sheets and compare the result with record counts,
// positions and byte offsets worked out by hand. Most of them build a glyph file in memory, pass
// it through convert() into a Sheet, and check exitCode and error before indexing records. Some
// patch raw 32-bit fields first, to reach damaged or unusual input. Record indices follow writing
// order: 34 grid lines come first, then the records of codes 0 to 255. The last tests start the
// real sheet and generator programs and check their exit codes and files.
struct Sheet {
  // Starts at -1, which matches none of the exit codes expected here, so a sheet that was never
  // converted cannot pass for a result.
  int exitCode = -1;
  std::vector<std::uint8_t> bytes;
  // In file order, so a record's index here is the number that parentGroup and group member lists
  // use. After a read failure it holds just the records before the bad one.
  std::vector<Record> records;
  reader::Drawing drawing;
  std::string error;  // from the reader; empty when the sheet is sound
};

// A fixed time keeps the output bytes repeatable; the byte test expects unixSeconds at offset 16
// of the file.
constexpr converter::WriteTime kTime{1767157200, 46387.25};

// Converts in memory through the same frame as the program, then reads the
// sheet back (the records' views point into sheet.bytes).
void convert(const std::vector<std::uint8_t>& glyphFile, Sheet& sheet) {
  converter::MemorySink sink;
  converter::ConverterOptions options;
  options.sourceKind = converter::kSourceGlyphSheet;
  options.extents = glyphs::kSheetExtents;
  options.layout = converter::SectionLayout::WithSection3;
  sheet.exitCode = converter::runConversion(
      sink, options,
      [&](converter::FlatWriter& w, converter::Extents&) {
        // A refusal comes back from here as -1, and the tests see it as exit code 3 from the
        // frame.
        return glyphs::convertGlyphBuffer(glyphFile.data(), glyphFile.size(), w);
      },
      &kTime);
  sheet.bytes = sink.bytes();
  // Refused input still leaves a file that opens, so its tests expect an empty error here too.
  // When opening fails, records stays empty and error holds the reason.
  if (!reader::Drawing::open(sheet.bytes.data(), sheet.bytes.size(), sheet.drawing, sheet.error)) return;
  reader::RecordCursor cursor(sheet.drawing);
  Record r;
  while (cursor.next(r)) sheet.records.push_back(r);
  // The loop ends both at the end of the data and at a bad record; only failed() tells the two
  // apart.
  if (cursor.failed()) sheet.error = cursor.error();
}

// Serves polylines and Béziers, which share the PointList payload. On another kind of record
// std::get throws, which fails the test.
const reader::Point3Array& points(const Record& r) { return std::get<reader::PointList>(r.payload).points; }

// Copies with memcpy because offsets need not be aligned: a 313-byte label leaves the next record
// at an odd offset. There is no bounds check, so at + 4 must not exceed the size.
std::int32_t int32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Overwrites four bytes in place and never grows the buffer, so the field must already lie within
// it.
void patchInt32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) { std::memcpy(b.data() + at, &v, 4); }

TEST(GlyphSheet, AllEmptyGlyphFileGivesGridAndLabels) {
  Sheet s;
  convert(glyphgen::emptyGlyphFile(), s);
  ASSERT_EQ(s.exitCode, 0);
  ASSERT_EQ(s.error, "");
  // 17 vertical and 17 horizontal lines make 34, and one label for each of the 256 codes makes
  // 290.
  EXPECT_EQ(s.drawing.elementCount(), 290);
  // One more than the element count; a refused sheet with 0 elements has 1 here.
  EXPECT_EQ(s.drawing.layers().secondCount, 291);
  EXPECT_EQ(s.drawing.header().sourceKind, 100);
  EXPECT_EQ(s.drawing.elementSectionOffset(), 420u);
  EXPECT_EQ(s.drawing.section3(), 5.0);
  const double extents[6] = {0, 320, 0, 320, 0, 10};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s.drawing.layers().extents[i], extents[i]);
  // Has to be an ASSERT, since the checks below index records up to 289.
  ASSERT_EQ(s.records.size(), 290u);

  EXPECT_EQ(s.records[0].offset, 420u);
  // The fields before the payload take 112 bytes: 420 + 112 = 532.
  EXPECT_EQ(s.records[0].header.payloadOffset, 532);
  // Vertical lines first, then horizontal ones.
  EXPECT_EQ(points(s.records[16])[0].x, 320.0);
  EXPECT_EQ(points(s.records[16])[1].y, 320.0);
  // Record 17 is the first horizontal line, running along y = 0 to x = 320.
  EXPECT_EQ(points(s.records[17])[1].x, 320.0);
  EXPECT_EQ(points(s.records[33])[0].y, 320.0);
  for (int i = 0; i < 34; ++i) {
    EXPECT_EQ(s.records[i].header.kind, format::kRecordPolyline);
    EXPECT_EQ(s.records[i].header.parentGroup, -1);
    EXPECT_EQ(s.records[i].header.penWidth, 0.35);
  }

  // Cells are 20 units wide, 16 to a row. Code 65 is column 1, row 4, so its label stands at x =
  // 20 and y = 4 * 20 + 17 = 97. The length grows by one byte per digit: 313 for "9", 314 for
  // "15", 315 for "100".
  const struct {
    int code;
    double x, y;
    std::int32_t length;
  } labels[] = {{0, 0, 17, 313},   {9, 180, 17, 313},  {15, 300, 17, 314},  {16, 0, 37, 314},
                {65, 20, 97, 314}, {99, 60, 137, 314}, {100, 80, 137, 315}, {255, 300, 317, 315}};
  for (const auto& l : labels) {
    // Without glyphs each code has exactly one record, so its label is found directly after the 34
    // grid lines.
    const Record& r = s.records[34 + l.code];
    SCOPED_TRACE(l.code);
    ASSERT_EQ(r.header.kind, format::kRecordText);
    const auto& t = std::get<reader::TextPayload>(r.payload);
    EXPECT_EQ(t.text, std::to_string(l.code));
    EXPECT_EQ(t.position.x, l.x);
    EXPECT_EQ(t.position.y, l.y);
    EXPECT_EQ(t.position.z, 0.0);
    EXPECT_EQ(r.header.length, l.length);
    EXPECT_EQ(r.header.penWidth, 0.18);
    EXPECT_EQ(r.header.parentGroup, -1);
    EXPECT_EQ(t.font, "Arial");
    EXPECT_EQ(t.height, 4.0);
    EXPECT_EQ(t.reserved, 0);
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, so this expects the identity.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t.matrix[i], i % 5 == 0 ? 1.0 : 0.0);
  }
}

TEST(GlyphSheet, BytesOfHeaderSectionsAndFirstRecord) {
  Sheet s;
  convert(glyphgen::emptyGlyphFile(), s);
  ASSERT_EQ(s.exitCode, 0);
  const std::vector<std::uint8_t>& b = s.bytes;
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "ONRV");
  // Six 32-bit values at offsets 4 to 24, right after the four magic bytes; the last is the source
  // kind, 100.
  const std::int32_t header[] = {1, 1, 0, kTime.unixSeconds, -1, 100};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(int32At(b, 4 + 4 * i), header[i]) << i;
  for (std::size_t i = 28; i < 128; ++i) EXPECT_EQ(b[i], 0) << i;
  // A count of 3, then pairs of section number and file offset. These seven values take 28 bytes
  // from 128, so section 1 starts at 156. The elements come last, at 420, after the 8-byte double
  // of section 3 at 412.
  const std::int32_t directory[] = {3, 1, 156, 3, 412, 2, 420};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(int32At(b, 128 + 4 * i), directory[i]) << i;
  double five;
  std::memcpy(&five, b.data() + 412, 8);
  EXPECT_EQ(five, 5.0);
  EXPECT_EQ(int32At(b, 156 + 48), 290);
  // First grid line: kind 2, length 164, ..., word A 1, pen 0.35, word B 0,
  // parent -1, 0, 1, 1, payload offset 532, two points.
  EXPECT_EQ(int32At(b, 420), 2);
  // 112 bytes before the payload, 4 for the point count and two points of 24 bytes: 112 + 4 + 48 =
  // 164.
  EXPECT_EQ(int32At(b, 424), 164);
  EXPECT_EQ(int32At(b, 440), 1);
  double pen;
  std::memcpy(&pen, b.data() + 500, 8);
  EXPECT_EQ(pen, 0.35);
  const std::int32_t tail[] = {0, -1, 0, 1, 1, 532, 2};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(int32At(b, 508 + 4 * i), tail[i]) << i;
  double y;
  // The points start at 536, after the count at 532. Skipping one point of 24 bytes and the second
  // point's x of 8 gives + 32.
  std::memcpy(&y, b.data() + 536 + 32, 8);
  EXPECT_EQ(y, 320.0);
}

TEST(GlyphSheet, GlyphRecordsAreGroupedInWritingOrder) {
  GlyphFileBuilder b;
  // Code 0: a polyline segment, a Bézier segment with flag 7 and an empty
  // segment in the first contour; an empty contour after it.
  b.setGlyph(0, Glyph{1.5,
                      {GlyphContour{{GlyphSegment{0, {{0, 0}, {1, 0}, {1, 1}}},
                                     GlyphSegment{7, {{0, 0}, {0.5, 1}, {1, 1}, {1.5, 0}}}, GlyphSegment{0, {}}}},
                       GlyphContour{}}});
  // Code 65: no contours.
  b.setGlyph(65, Glyph{0.5, {}});
  Sheet s;
  convert(b.build(), s);
  ASSERT_EQ(s.exitCode, 0);
  ASSERT_EQ(s.error, "");
  // 34 grid lines, code 0: 3 + 3 records, 64 labels, code 65: 3, 190 labels.
  ASSERT_EQ(s.records.size(), 34u + 6 + 64 + 3 + 190);

  // The group is written after its members, yet they already carry its index, so the number of
  // segments must be known before the label is written. Code 0 takes label 34, mark 35, segments
  // 36 to 38 and group 39.
  const std::int32_t group = 34 + 5;  // g = 2 + 3 segments
  const Record& label = s.records[34];
  EXPECT_EQ(label.header.kind, format::kRecordText);
  EXPECT_EQ(label.header.parentGroup, group);
  EXPECT_EQ(label.header.penWidth, 0.18);
  const Record& mark = s.records[35];
  ASSERT_EQ(mark.header.kind, format::kRecordPoint);
  // The mark shows the advance: cell origin 5 plus 10 * 1.5 gives 20.
  EXPECT_EQ(std::get<reader::PointPayload>(mark.payload).position.x, 20.0);  // right edge of the cell
  EXPECT_EQ(std::get<reader::PointPayload>(mark.payload).position.y, 5.0);
  EXPECT_EQ(mark.header.parentGroup, group);
  // The 112 bytes before the payload plus one point of three doubles, 24 bytes.
  EXPECT_EQ(mark.header.length, 136);

  // Flag 0 gives a polyline and the nonzero flag 7 a Bézier. The empty third segment still gets a
  // record, with no points, while the empty contour adds none.
  const std::int32_t kinds[] = {format::kRecordPolyline, format::kRecordBezier, format::kRecordPolyline};
  const std::size_t counts[] = {3, 4, 0};
  for (int i = 0; i < 3; ++i) {
    const Record& seg = s.records[36 + i];
    EXPECT_EQ(seg.header.kind, kinds[i]) << i;
    EXPECT_EQ(points(seg).size(), counts[i]) << i;
    EXPECT_EQ(seg.header.parentGroup, group) << i;
    EXPECT_EQ(seg.header.penWidth, 0.35);
  }
  EXPECT_EQ(points(s.records[36])[2].x, 15.0);  // 0 + 5 + 10 * 1
  EXPECT_EQ(points(s.records[36])[2].y, 15.0);
  // The curve's last point has x = 1.5, so it lands at 5 + 10 * 1.5 = 20.
  EXPECT_EQ(points(s.records[37])[3].x, 20.0);

  const Record& g = s.records[group];
  ASSERT_EQ(g.header.kind, format::kRecordGroup);
  EXPECT_EQ(g.header.parentGroup, -1);
  const auto& members = std::get<reader::GroupPayload>(g.payload).members;
  // Members are listed by record index in writing order, and the group does not list itself.
  EXPECT_EQ(std::vector<std::int32_t>(members.begin(), members.end()), (std::vector<std::int32_t>{34, 35, 36, 37, 38}));

  EXPECT_EQ(s.records[40].header.parentGroup, -1);  // code 1: label only

  // Code 65 (column 1, row 4): label, mark, group of two; origin (25, 85).
  const std::size_t at65 = 34 + 6 + 64;
  EXPECT_EQ(std::get<reader::TextPayload>(s.records[at65].payload).position.y, 97.0);
  // The advance of 0.5 moves the mark from the origin's x = 25 to 25 + 10 * 0.5 = 30; y stays on
  // the origin.
  EXPECT_EQ(std::get<reader::PointPayload>(s.records[at65 + 1].payload).position.x, 30.0);
  EXPECT_EQ(std::get<reader::PointPayload>(s.records[at65 + 1].payload).position.y, 85.0);
  const auto& m65 = std::get<reader::GroupPayload>(s.records[at65 + 2].payload).members;
  EXPECT_EQ(std::vector<std::int32_t>(m65.begin(), m65.end()),
            (std::vector<std::int32_t>{static_cast<std::int32_t>(at65), static_cast<std::int32_t>(at65 + 1)}));
}

TEST(GlyphSheet, CountsOfZeroOrLessMeanNone) {
  GlyphFileBuilder b;
  b.setGlyph(1, Glyph{1.0, {GlyphContour{{GlyphSegment{0, {{0, 0}}}, GlyphSegment{3, {{0, 0}}}}}}});
  std::vector<std::uint8_t> f = b.build();
  // The record's position in the file. It stays valid for every buffer that b.build() returns
  // here, because b is not changed again.
  const std::size_t at = static_cast<std::size_t>(*b.offsetOf(1));
  // One contour of two segments: make the second a segment of -3 points.
  // (Record: advance 8, contours 4, segments 4, flag 4, count 4, point 16, flag 4, count 4, point 16.)
  patchInt32(f, at + 8 + 4 + 4 + 4 + 4 + 16 + 4, -3);
  Sheet s;
  convert(f, s);
  ASSERT_EQ(s.exitCode, 0);
  ASSERT_EQ(s.error, "");
  // Code 0 has just its label at 34, so code 1 starts at 35 and its second segment is record 38.
  EXPECT_EQ(points(s.records[34 + 1 + 3]).size(), 0u);
  EXPECT_EQ(s.records[34 + 1 + 3].header.kind, format::kRecordBezier);

  // Negative contour and segment counts.
  for (std::size_t field : {std::size_t{8}, std::size_t{12}}) {
    // Starts again from a fresh build, so each pass has a single damaged field.
    std::vector<std::uint8_t> g = b.build();
    patchInt32(g, at + field, -7);
    Sheet t;
    convert(g, t);
    ASSERT_EQ(t.exitCode, 0);
    ASSERT_EQ(t.error, "");
    // With no segments left, code 1 keeps its label, mark and group, and the other 255 codes a
    // label each. The bytes of the unused segments do not cause a refusal.
    EXPECT_EQ(t.drawing.elementCount(), 34 + 255 + 3);
  }
}

TEST(GlyphSheet, EveryCodeWithAGlyphAndSharedRecords) {
  Sheet s;
  convert(glyphgen::fullGlyphFile(), s);
  ASSERT_EQ(s.exitCode, 0);
  EXPECT_EQ(s.error, "");
  // Five records for each code, on top of the 34 grid lines.
  EXPECT_EQ(s.drawing.elementCount(), 34 + 256 * 5);

  // All 256 offsets naming one record: allowed, each code draws it.
  GlyphFileBuilder b;
  b.setGlyph(7, Glyph{1.0, {GlyphContour{{GlyphSegment{1, {{0, 0}, {1, 1}}}}}}});
  std::vector<std::uint8_t> f = b.build();
  const std::int32_t shared = *b.offsetOf(7);
  // The offset table starts at byte 128 with four bytes per code, so code k is at 128 + 4 * k.
  for (int k = 0; k < 256; ++k) patchInt32(f, 128 + 4 * static_cast<std::size_t>(k), shared);
  Sheet t;
  convert(f, t);
  ASSERT_EQ(t.exitCode, 0);
  EXPECT_EQ(t.error, "");
  // The shared glyph has one segment, so each code gives a label, a mark, a segment and a group.
  EXPECT_EQ(t.drawing.elementCount(), 34 + 256 * 4);
}

TEST(GlyphSheet, LargeSegmentCounts) {
  Sheet s;
  convert(glyphgen::largeGlyphFile(20000, 3), s);
  ASSERT_EQ(s.exitCode, 0);
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(s.drawing.elementCount(), 34 + 255 + 3 + 20000);
  // The large glyph belongs to code 255, the last one drawn, so its group closes the sheet.
  const Record& group = s.records.back();
  // 20000 segments plus the label and the mark.
  EXPECT_EQ(std::get<reader::GroupPayload>(group.payload).members.size(), 20002u);
}

// Refused input: exit code 3 and exactly the 420 bytes of header and
// sections with element count 0; nothing is drawn.
TEST(GlyphSheet, DamagedOrForeignInputIsRefusedWithNothingDrawn) {
  GlyphFileBuilder b;
  b.setGlyph(65, Glyph{1.0, {GlyphContour{{GlyphSegment{0, {{0, 0}, {1, 1}}}}}}});
  const std::vector<std::uint8_t> good = b.build();
  const std::size_t at = static_cast<std::size_t>(*b.offsetOf(65));
  // The table entry of code 65, as opposed to at, which is where its record begins.
  const std::size_t table65 = 128 + 4 * 65;
  using Bytes = std::vector<std::uint8_t>;
  const struct {
    const char* name;
    // Changes its own copy of the good file. Some cases also cut the buffer, so a later step must
    // not rely on the original size.
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"empty file", [](Bytes& f) { f.clear(); }},
      {"header only", [](Bytes& f) { f.resize(128); }},
      {"offset table cut short", [](Bytes& f) { f.resize(128 + 4 * 100); }},
      {"drawing word 1", [](Bytes& f) { patchInt32(f, 4, 1); }},
      {"wrong magic", [](Bytes& f) { f[3] = 'W'; }},
      {"junk",
       [](Bytes& f) {
         // Fills the whole file, magic included, with a fixed pattern, so the case is the same on
         // every run.
         for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(i * 37 + 11);
       }},
      {"offset past the end", [&](Bytes& f) { patchInt32(f, table65, static_cast<std::int32_t>(f.size() + 1)); }},
      {"offset far outside", [&](Bytes& f) { patchInt32(f, table65, 0x7FFFFFFF); }},
      {"record cut in its advance", [&](Bytes& f) { patchInt32(f, table65, static_cast<std::int32_t>(f.size() - 4)); }},
      {"truncated points", [&](Bytes& f) { f.resize(f.size() - 1); }},
      {"contour count too large", [&](Bytes& f) { patchInt32(f, at + 8, 0x7FFFFFFF); }},
      {"segment count too large", [&](Bytes& f) { patchInt32(f, at + 12, 1000000); }},
      {"point count too large", [&](Bytes& f) { patchInt32(f, at + 20, 0x7FFFFFFF); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes f = good;
    c.damage(f);
    Sheet s;
    convert(f, s);
    EXPECT_EQ(s.exitCode, 3);
    EXPECT_EQ(s.bytes.size(), 420u);
    // Even a refused sheet must open as a readable drawing; only its elements are missing.
    EXPECT_EQ(s.error, "");
    EXPECT_EQ(s.drawing.elementCount(), 0);
    EXPECT_EQ(s.drawing.layers().secondCount, 1);
  }

  // The sheet's own output is a drawing, not a glyph file.
  Sheet first;
  convert(good, first);
  ASSERT_EQ(first.exitCode, 0);
  Sheet again;
  convert(first.bytes, again);
  EXPECT_EQ(again.exitCode, 3);
  EXPECT_EQ(again.bytes.size(), 420u);
}

// A small file whose 256 codes all name one big glyph would need a sheet
// beyond the 2^31-byte offset range: refused before anything is written.
TEST(GlyphSheet, SheetsBeyondTheOffsetRangeAreRefused) {
  // One segment of 400000 points at 24 bytes each is about 9.6 MB in the sheet. Drawn for 256
  // codes that is about 2.46 billion bytes, above 2^31 = 2147483648, although the glyph file holds
  // the points once.
  std::vector<std::uint8_t> f = glyphgen::largeGlyphFile(1, 400000);
  // largeGlyphFile puts its glyph at code 255, so that table entry names the record to share.
  const std::int32_t shared = int32At(f, 128 + 4 * 255);
  for (int k = 0; k < 256; ++k) patchInt32(f, 128 + 4 * static_cast<std::size_t>(k), shared);
  // A null measure is accepted when only the yes or no answer is wanted.
  EXPECT_FALSE(glyphs::measureGlyphFile(f.data(), f.size(), nullptr));
  converter::NullSink sink;
  converter::FlatWriter writer(sink);
  EXPECT_EQ(glyphs::convertGlyphBuffer(f.data(), f.size(), writer), -1);
  // A count of 0 shows that the size is judged before the first grid line is added, not when the
  // limit is reached.
  EXPECT_EQ(writer.elementCount(), 0);

  glyphs::SheetMeasure m;
  std::vector<std::uint8_t> one = glyphgen::largeGlyphFile(1, 400000);
  ASSERT_TRUE(glyphs::measureGlyphFile(one.data(), one.size(), &m));
  // The same glyph used once fits: 34 grid lines, 255 plain labels, and a label, mark, segment and
  // group for code 255.
  EXPECT_EQ(m.records, 34 + 255 + 4);
  EXPECT_EQ(m.glyphs, 1);
}

TEST(GlyphSheet, BundledExampleIsTheGeneratorsSample) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(reader::loadFile(std::string(VARNO_SOURCE_DIR) + "/examples/letters.glyph", bytes, error)) << error;
  // Compares the files byte for byte, so a change to the generator's sample also needs a new
  // examples/letters.glyph.
  EXPECT_EQ(bytes, glyphgen::sampleGlyphFile());
  Sheet s;
  convert(bytes, s);
  ASSERT_EQ(s.exitCode, 0);
  EXPECT_EQ(s.error, "");
}

// --- The program itself. ---

// The program's exit code (128 + the signal number when a signal ended it).
int run(std::vector<std::string> args) {
  // The program path goes in front, so callers pass only the arguments after it. args is a copy,
  // which leaves the caller's list alone.
  args.insert(args.begin(), GLYPHSHEET);
  return test::runProgram(args).code;
}

long fileSize(const std::string& path) {
  std::error_code error;
  // The overload with an error code does not throw, so a missing file becomes -1, which the tests
  // use to check that no output was created.
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<long>(size);
}

TEST(GlyphSheetProgram, ExitCodes) {
  const test::TempFolder folder("glyphsheet");
  const std::string dir = folder.path().string();
  const std::string input = folder.file("in.glyph").string();
  const std::string output = folder.file("out.vno").string();
  ASSERT_TRUE(glyphgen::writeFile(input, glyphgen::sampleGlyphFile()));

  EXPECT_EQ(run({input}), 1);
  EXPECT_EQ(run({input, output, "extra"}), 1);
  // Must come before the later runs, which do create this file: wrong arguments leave no output
  // behind.
  EXPECT_EQ(fileSize(output), -1);

  EXPECT_EQ(run({input, dir + "/no/such/folder/out.vno"}), 2);
  EXPECT_EQ(run({input, dir}), 2);  // a directory as output

  // On Linux /dev/full opens normally but fails each write for lack of space, so this reaches a
  // write failure and not the open failure of code 2.
  EXPECT_EQ(run({input, "/dev/full"}), 3);

  EXPECT_EQ(run({dir, output}), 3);  // a directory as input
  // An unreadable input still produces the 420 bytes of header and sections with no elements.
  EXPECT_EQ(fileSize(output), 420);
  EXPECT_EQ(run({input + ".missing", output}), 3);
  EXPECT_EQ(fileSize(output), 420);

  // Reuses the path that now holds the 420-byte sheet, so success also shows that an existing
  // output is replaced.
  EXPECT_EQ(run({input, output}), 0);
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(reader::loadFile(output, bytes, error));
  reader::CheckSummary summary;
  EXPECT_TRUE(reader::checkDrawing(bytes.data(), bytes.size(), &summary, error)) << error;
  // A sheet without glyphs has 290 records, so more than that proves that glyphs were drawn.
  EXPECT_GT(summary.records, 290);
}

}  // namespace

namespace {

// Exit codes differ from the sheet program's: here 2 means wrong arguments and 1 a file that could
// not be written.
int runGenerator(std::vector<std::string> args) {
  args.insert(args.begin(), GLYPHGEN);
  return test::runProgram(args).code;
}

TEST(GlyphGenerator, ModesAndExitCodes) {
  const test::TempFolder folder("glyphgen");
  const std::string out = folder.file("out.glyph").string();
  EXPECT_EQ(runGenerator({}), 2);
  EXPECT_EQ(runGenerator({"bogus", out}), 2);
  // The large mode needs two counts; one alone is refused, and so is a negative one.
  EXPECT_EQ(runGenerator({"large", out, "3"}), 2);
  EXPECT_EQ(runGenerator({"large", out, "-1", "2"}), 2);
  EXPECT_EQ(runGenerator({"sample", folder.file("no/such/folder/x.glyph").string()}), 1);
  EXPECT_EQ(runGenerator({"sample", "/dev/full"}), 1);
  const struct {
    const char* args;
    std::int32_t records;
  } modes[] = {{"empty", 290}, {"full", 34 + 256 * 5}, {"large", 34 + 255 + 3 + 7}};
  for (const auto& m : modes) {
    std::vector<std::string> args{m.args, out};
    // Only this mode takes counts. Here they ask for 7 segments of 4 points, which gives the 34 +
    // 255 + 3 + 7 records in the table.
    if (std::string(m.args) == "large") args.insert(args.end(), {"7", "4"});
    ASSERT_EQ(runGenerator(args), 0) << m.args;
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(reader::loadFile(out, bytes, error)) << error;
    Sheet s;
    // Converts the generated file in memory, so the expected records check its content and not
    // just that it was written.
    convert(bytes, s);
    EXPECT_EQ(s.exitCode, 0) << m.args;
    EXPECT_EQ(s.drawing.elementCount(), m.records) << m.args;
  }
}

}  // namespace
