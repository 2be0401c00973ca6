// SPDX-License-Identifier: Apache-2.0
#include "model/reader/drawing_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "converter/flat_writer.h"
#include "converter/output_sink.h"
#include "tests/support/drawing_bytes.h"
#include "tests/reader/flat_bytes.h"

namespace {

using namespace varno::reader;
namespace format = varno::format;
using varno::test::ByteBuilder;
using varno::test::BuiltFile;
using varno::test::buildModelFile;
using varno::test::offsetText;
using varno::test::patchInt32;
using varno::test::TestRecord;
using varno::test::everyKind;
using varno::testing::FlatFile;
using varno::testing::writeFlat;

// Collects the records until next() returns false, which happens both at the end and on a fault;
// failed() tells the two apart. On a fault the records read so far are still returned, so callers
// check error first. Point lists in the result are views into bytes, so the buffer must outlive
// the returned records.
std::vector<Record> readAll(const std::vector<std::uint8_t>& bytes, Drawing& drawing, std::string& error) {
  std::vector<Record> out;
  if (!Drawing::open(bytes.data(), bytes.size(), drawing, error)) return out;
  RecordCursor cursor(drawing);
  Record r;
  while (cursor.next(r)) out.push_back(r);
  if (cursor.failed()) error = cursor.error();
  return out;
}

// Expected values are those set in everyKind(), so a change there must be repeated here. The
// checks cover the layer section first, then each record in file order.
TEST(DrawingReader, DecodesEveryKindInTheModelLayout) {
  BuiltFile f = everyKind();
  Drawing drawing;
  std::string error;
  std::vector<Record> rec = readAll(f.bytes, drawing, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(rec.size(), 9u);

  EXPECT_EQ(drawing.layers().layout, LayerLayout::Model);
  EXPECT_EQ(drawing.layers().layerCount, 8);
  EXPECT_EQ(drawing.layers().layerName(2), "COTATION");
  EXPECT_EQ(drawing.layers().layerFlag(7), 1);
  EXPECT_EQ(drawing.elementSectionOffset(), 408u);
  EXPECT_FALSE(drawing.section3());
  EXPECT_EQ(drawing.layers().extents[1], 100.0);

  // The first record starts where the element section does, and its payload follows the 112-byte
  // header: 408 + 112 = 520.
  EXPECT_EQ(rec[0].offset, 408u);
  EXPECT_EQ(rec[0].header.length, 136);
  EXPECT_EQ(rec[0].header.payloadOffset, 520);
  EXPECT_EQ(rec[0].header.colourIndex, 2);
  EXPECT_EQ(rec[0].header.bounds[4], 3.0);
  EXPECT_EQ(rec[0].header.wordB, 1);
  EXPECT_EQ(rec[0].header.penWidth, 0.35);
  auto& pt = std::get<PointPayload>(rec[0].payload);
  EXPECT_EQ(pt.position.y, 2.0);

  auto& line = std::get<PointList>(rec[1].payload);
  ASSERT_EQ(line.points.size(), 2u);
  EXPECT_EQ(line.points[1].y, 0.1);
  EXPECT_EQ(rec[1].header.lineStyle, 2);
  // 112 header bytes, a 4-byte count and two points of 24 bytes make 164.
  EXPECT_EQ(rec[1].header.length, 164);

  auto& arc = std::get<ArcPayload>(rec[2].payload);
  EXPECT_EQ(arc.radius, 2.0);
  EXPECT_EQ(arc.endAngle, 90.0);
  EXPECT_EQ(arc.matrix[3], 5.0);
  EXPECT_EQ(arc.matrix[11], 7.0);
  EXPECT_EQ(arc.matrix[15], 1.0);

  auto& text = std::get<TextPayload>(rec[3].payload);
  EXPECT_EQ(text.text, "AB");
  EXPECT_EQ(text.font, "Arial");
  EXPECT_EQ(text.height, 4.0);
  EXPECT_EQ(text.position.y, 97.0);
  EXPECT_EQ(text.matrix[5], 1.0);
  // The sum is 112 + 24 position + 4 text length + 2 characters + 32 font + 8 height + 4 flag word
  // + 128 matrix = 314.
  EXPECT_EQ(rec[3].header.length, 314);

  auto& curve = std::get<SplineCurvePayload>(rec[4].payload);
  EXPECT_EQ(curve.degree, 2);
  ASSERT_EQ(curve.knots.size(), 6u);
  EXPECT_EQ(curve.knots[3], 1.0);
  ASSERT_EQ(curve.poles.size(), 3u);
  EXPECT_EQ(curve.poles[2].w, 1.0);
  EXPECT_EQ(curve.poles[1].y, 2.0);

  auto& surf = std::get<SplineSurfacePayload>(rec[5].payload);
  EXPECT_EQ(surf.rows, 2);
  EXPECT_EQ(surf.vKnots[2], 2.0);
  ASSERT_EQ(surf.poles.size(), 4u);
  EXPECT_EQ(surf.poles[3].x, 3.0);
  ASSERT_EQ(surf.trimLoops.size(), 1u);
  // Trim loops are nested and of varying size, so they are walked rather than indexed. Flattening
  // the sizes and the u values checks that each step lands on the next count: loop 0 has polylines
  // of 3 and 2 points, whose u values are 0, 1, 1 and then 1, 0.
  std::vector<std::size_t> polySizes;
  std::vector<double> us;
  for (TrimLoop loop : surf.trimLoops)
    for (TrimPolyline poly : loop) {
      polySizes.push_back(poly.points.size());
      for (Uv uv : poly.points) us.push_back(uv.u);
    }
  EXPECT_EQ(polySizes, (std::vector<std::size_t>{3, 2}));
  EXPECT_EQ(us, (std::vector<double>{0, 1, 1, 1, 0}));

  auto& facets = std::get<FacetSetPayload>(rec[6].payload);
  ASSERT_EQ(facets.facets.size(), 1u);
  EXPECT_EQ(facets.facets[0].normal.z, 1.0);
  EXPECT_EQ(facets.facets[0].vertex[2].y, 1.0);

  EXPECT_EQ(rec[7].header.kind, format::kRecordBezier);
  EXPECT_EQ(std::get<PointList>(rec[7].payload).points.size(), 4u);
  EXPECT_EQ(rec[7].header.parentGroup, 8);

  auto& group = std::get<GroupPayload>(rec[8].payload);
  // The members are copied into a vector so that the whole list, in order, is compared at once.
  EXPECT_EQ(std::vector<std::int32_t>(group.members.begin(), group.members.end()),
            (std::vector<std::int32_t>{0, 1, 7}));
  EXPECT_EQ(rec[8].sequence, 8);
}

TEST(DrawingReader, ArraysAreViewsIntoTheBuffer) {
  BuiltFile f = everyKind();
  Drawing drawing;
  std::string error;
  std::vector<Record> rec = readAll(f.bytes, drawing, error);
  ASSERT_EQ(error, "");
  auto& line = std::get<PointList>(rec[1].payload);
  // The points start after the 112-byte header and the 4-byte count, hence 116. For record 1 that
  // is 544 + 116 = 660, which is not a multiple of 8, so the doubles cannot be assumed aligned in
  // the buffer.
  EXPECT_EQ(line.points.data(), f.bytes.data() + f.offsets[1] + 116);
}

// --- Files of the flat writer. ---

TEST(DrawingReader, ReadsTheFlatWritersLayouts) {
  using namespace varno::converter;
  // The third directory entry moves the layer section by 8 bytes, from 148 to 156. The element
  // section moves by 16, from 404 to 420, so 8 more bytes lie between the two.
  struct Case {
    SectionLayout layout;
    std::size_t layerOffset, elementOffset;
  } cases[] = {{SectionLayout::Standard, 148, 404}, {SectionLayout::WithSection3, 156, 420}};
  for (const Case& c : cases) {
    FlatFile f;
    writeFlat(f, c.layout, [](FlatWriter& w) {
      const double line[6] = {0, 0, 0, 5, 5, 0};
      w.setPen(Pen{kColourBlue, kLineDashed, 0});
      EXPECT_EQ(w.writeElement(kRecordPolyline, 2, line), 0);
      // Centre 1, 2, 0 and radius 3, followed by a 4 x 4 matrix from index 4. Its diagonal is at
      // 4, 9, 14 and 19, and the rest stays zero. No angles are passed, yet the reader is expected
      // to find an end angle of 360 and a flag of 1.
      double arc[20] = {1, 2, 0, 3};
      arc[4] = arc[9] = arc[14] = arc[19] = 1.0;
      EXPECT_EQ(w.writeElement(kRecordArc, 0, arc), 0);
      const double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      // The last value is the parent group, 3: the group written next becomes record 3, and it
      // lists this text, record 2, as its member. The link is thus stored on both sides, and the
      // parent is named before it exists in the file.
      RecordStyle text{0, 0, 0.18, 3};
      EXPECT_EQ(w.writeText(Point{20, 97, 0}, "65", "Arial", 4.0, id, text), 0);
      const std::int32_t members[] = {2};
      EXPECT_EQ(w.writeGroup(1, members, RecordStyle{}), 0);
    });
    Drawing drawing;
    std::string error;
    std::vector<Record> rec = readAll(f.bytes, drawing, error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(drawing.layers().layout, LayerLayout::Flat);
    EXPECT_EQ(drawing.layers().offset, c.layerOffset);
    EXPECT_EQ(drawing.elementSectionOffset(), c.elementOffset);
    // Four records were written, yet the second count is 5. The model layout demands equal counts,
    // so the reader has to apply a different rule to each layout.
    EXPECT_EQ(drawing.layers().secondCount, 5);
    EXPECT_EQ(drawing.layers().layerName(2), "Cote");
    EXPECT_EQ(drawing.layers().layerName(7), "plan 4");
    EXPECT_EQ(drawing.layers().date, 46387.25);
    EXPECT_EQ(drawing.header().creationTime, 1767150000);
    // The optional must be empty, not zero, when the file has no section 3.
    EXPECT_EQ(drawing.section3().has_value(), c.layout == SectionLayout::WithSection3);
    if (drawing.section3()) {
      EXPECT_EQ(*drawing.section3(), 5.0);
    }
    ASSERT_EQ(rec.size(), 4u);
    // Payload offsets count from the start of the file, so they shift with the section layout: 516
    // in the first case, 532 in the second.
    EXPECT_EQ(rec[0].header.payloadOffset, static_cast<std::int32_t>(c.elementOffset + 112));
    EXPECT_EQ(rec[0].header.colourIndex, 3);
    EXPECT_EQ(rec[0].header.penWidth, 0.18);
    EXPECT_EQ(rec[0].header.wordA, 1);
    auto& arc = std::get<ArcPayload>(rec[1].payload);
    EXPECT_EQ(arc.centre.y, 2.0);
    EXPECT_EQ(arc.endAngle, 360.0);
    EXPECT_EQ(arc.flag, 1);
    EXPECT_EQ(std::get<TextPayload>(rec[2].payload).text, "65");
    EXPECT_EQ(rec[2].header.parentGroup, 3);
  }
}

// With no records the file ends exactly where the element section would begin, so an element
// offset equal to the file length must be accepted. The same CheckSummary is passed to both
// checks, but only the first one's count is looked at.
TEST(DrawingReader, EmptyDrawingsOfBothWriters) {
  FlatFile f;
  writeFlat(f, varno::converter::SectionLayout::Standard, [](varno::converter::FlatWriter&) {});
  ASSERT_EQ(f.bytes.size(), 404u);
  CheckSummary s;
  std::string error;
  EXPECT_TRUE(checkDrawing(f.bytes.data(), f.bytes.size(), &s, error)) << error;
  EXPECT_EQ(s.records, 0);

  BuiltFile m = buildModelFile({});
  ASSERT_EQ(m.bytes.size(), 408u);
  EXPECT_TRUE(checkDrawing(m.bytes.data(), m.bytes.size(), &s, error)) << error;
}

TEST(DrawingReader, BytesBehindTheLastCountedRecordAreAccepted) {
  using namespace varno::converter;
  FlatFile f;
  writeFlat(f, SectionLayout::Standard, [](FlatWriter& w) {
    const double line[6] = {0, 0, 0, 5, 5, 0};
    EXPECT_EQ(w.writeElement(kRecordPolyline, 2, line), 0);
    // Taken after the first record, this is the position the count of 1 belongs to. The rollback
    // needs both values to agree.
    const std::int32_t keep = w.filePosition();
    EXPECT_EQ(w.writeElement(kRecordPolyline, 2, line), 0);
    EXPECT_EQ(w.writeElement(kRecordPolyline, 2, line), 0);
    w.rollBack(keep, 1);  // a discarded path: its bytes stay behind
  });
  // Each polyline record takes 112 + 4 + 48 = 164 bytes. The rollback lowers the count but does
  // not shorten the file, so all three records are still there.
  ASSERT_EQ(f.bytes.size(), 404u + 3 * 164);
  CheckSummary s;
  std::string error;
  ASSERT_TRUE(checkDrawing(f.bytes.data(), f.bytes.size(), &s, error)) << error;
  EXPECT_EQ(s.records, 1);
  // Trailing bytes are those after the last counted record: the two discarded records, 328 bytes.
  EXPECT_EQ(s.trailingBytes, 2u * 164);
  EXPECT_EQ(s.perKind[format::recordKindIndex(format::kRecordPolyline)], 1);
}

// --- Damaged files: each gives one message naming the place and field. ---

struct Damage {
  const char* name;
  const char* field;  // the field the fault names, as data
  std::function<void(std::vector<std::uint8_t>&, const std::vector<std::size_t>&)> apply;
  std::function<std::string(const std::vector<std::uint8_t>&, const std::vector<std::size_t>&)> message;
};

// The common start of a record fault. The sequence number and offset are those of the record the
// message blames, which for a bad parent link is the child and not the group.
std::string at(int seq, std::size_t off) {
  return "record " + std::to_string(seq) + " at offset " + offsetText(off) + ": ";
}

TEST(DrawingReader, DamagedFilesGiveOneClearMessage) {
  using B = std::vector<std::uint8_t>;
  using O = std::vector<std::size_t>;
  // Wraps a message that does not depend on the file's size or offsets, so that it fits the same
  // signature as the others.
  auto fixed = [](std::string m) { return [m](const B&, const O&) { return m; }; };
  // Element count in both copies of the model layout.
  auto setCount = [](B& b, std::int32_t n) {
    // Both copies have to change together. With only one patched, the reader would report the
    // mismatch between them and never reach the check the case is about.
    patchInt32(b, 148 + 48, n);
    patchInt32(b, 148 + 60, n);
  };
  // Every case starts from a fresh everyKind() and breaks one thing, or a few that must agree, so
  // that only the intended check can fire. Patch positions are written as record offset + field
  // offset: 4 is the length, 72 the colour, 76 the line style, 92 the parent, 108 the payload
  // offset, and 112 is where the payload starts.
  const Damage damages[] = {
      {"short header", "", [](B& b, const O&) { b.resize(100); },
       fixed("header: file length 100 is shorter than the 128-byte header")},
      {"magic", "magic", [](B& b, const O&) { b[0] = 'X'; }, fixed("header: magic is not \"ONRV\"")},
      {"glyph file", "fileKind", [](B& b, const O&) { patchInt32(b, 4, 100); },
       fixed("header: word 1 is 100: a glyph file, not a drawing")},
      {"word 3", "layerLayout", [](B& b, const O&) { patchInt32(b, 12, 5); },
       fixed("header: word 3 is 5, expected 2 (model writer) or 0 (flat writer)")},
      {"directory count", "entryCount", [](B& b, const O&) { patchInt32(b, 128, 1000000); },
       [](const B& b, const O&) {
         // The count is a plausible positive number but would need far more directory bytes than
         // the file has. It must be refused before any entry is read.
         return "directory: entry count 1000000 does not fit the file length " + std::to_string(b.size());
       }},
      {"unknown section id", "sectionId", [](B& b, const O&) { patchInt32(b, 140, 9); },
       fixed("directory: entry 1 has unknown section id 9")},
      {"section listed twice", "sectionId", [](B& b, const O&) { patchInt32(b, 140, 1); },
       fixed("directory: entry 1: section id 1 listed twice")},
      {"element offset", "sectionOffset", [](B& b, const O&) { patchInt32(b, 144, 412); },
       fixed("directory: element section offset 412 (0x19C) does not follow the layer section (expected 408 (0x198))")},
      {"layer count", "layerCount", [](B& b, const O&) { patchInt32(b, 148 + 64, 2000000000); },
       [](const B& b, const O&) {
         return "layer section at offset 148 (0x94): layer count 2000000000 does not fit the file (length " +
                std::to_string(b.size()) + ")";
       }},
      {"layer name", "layerNames", [](B& b, const O&) { std::fill(b.begin() + 216, b.begin() + 236, 'x'); },
       fixed("layer section at offset 148 (0x94): layer 0 name is not NUL-terminated")},
      {"second count", "secondCount", [](B& b, const O&) { patchInt32(b, 148 + 60, 8); },
       fixed("layer section at offset 148 (0x94): second element count 8 does not match element count 9 (expected 9)")},
      {"absurd element count", "elementCount", [&](B& b, const O&) { setCount(b, 1000000); },
       [](const B& b, const O&) {
         // The smallest record is 112 bytes, so a million of them need 112000000. This lower bound
         // rejects the count before any record is read.
         return "layer section at offset 148 (0x94): element count 1000000 needs at least 112000000 bytes; the element "
                "section holds " +
                std::to_string(b.size() - 408);
       }},
      {"more counted than present", "", [&](B& b, const O&) { setCount(b, 10); },
       [](const B& b, const O&) { return at(9, b.size()) + "missing: the file ends before it (element count 10)"; }},
      {"cut inside a header", "bounds", [](B& b, const O& o) { b.resize(o[8] + 50); },
       [](const B& b, const O& o) {
         // The cut at 50 falls within the bounds, which run from 24 to 71, so that is the field
         // expected. The element section still holds over 1008 bytes, enough for nine headers, and
         // the earlier count check lets the file through.
         return at(8, o[8]) + "common element header (112 bytes) runs past the end of the file (length " +
                std::to_string(b.size()) + ")";
       }},
      {"length below 112", "length", [](B& b, const O& o) { patchInt32(b, o[1] + 4, 100); },
       [](const B&, const O& o) { return at(1, o[1]) + "record length 100 is less than 112"; }},
      {"length past the end", "length", [](B& b, const O& o) { patchInt32(b, o[8] + 4, 5000); },
       [](const B& b, const O& o) {
         // Record 8 is the last one, so any length beyond its 128 bytes passes the end of the
         // file.
         return at(8, o[8]) + "record length 5000 runs past the end of the file (length " + std::to_string(b.size()) +
                ")";
       }},
      {"payload offset", "payloadOffset", [](B& b, const O& o) { patchInt32(b, o[2] + 108, 7); },
       [](const B&, const O& o) {
         return at(2, o[2]) + "payload offset 7 is not record offset + 112 (" + offsetText(o[2] + 112) + ")";
       }},
      {"colour index", "colour", [](B& b, const O& o) { patchInt32(b, o[0] + 72, -8); },
       [](const B&, const O& o) { return at(0, o[0]) + "colour index -8 is outside -7 to 7"; }},
      {"line style", "lineStyle", [](B& b, const O& o) { patchInt32(b, o[0] + 76, 3); },
       [](const B&, const O& o) { return at(0, o[0]) + "line style 3 is outside 0 to 2"; }},
      {"unknown kind", "kind", [](B& b, const O& o) { patchInt32(b, o[2], 7); },
       [](const B&, const O& o) { return at(2, o[2]) + "unknown record kind 7"; }},
      {"point length", "length", [](B& b, const O& o) { patchInt32(b, o[0] + 4, 144); },
       [](const B&, const O& o) { return at(0, o[0]) + "point record length 144 is not 136"; }},
      {"polyline count", "pointCount", [](B& b, const O& o) { patchInt32(b, o[1] + 112, 1000000); },
       [](const B&, const O& o) {
         // Two points are present: 4 + 2 * 24 + 112 = 164. The count must be compared with the
         // record length, not with the file length alone.
         return at(1, o[1]) + "polyline point count 1000000 does not fit record length 164";
       }},
      {"negative Bézier count", "pointCount", [](B& b, const O& o) { patchInt32(b, o[7] + 112, -1); },
       [](const B&, const O& o) { return at(7, o[7]) + "Bézier curve point count -1 is negative"; }},
      {"arc length", "pointCount", [](B& b, const O& o) { patchInt32(b, o[2], format::kRecordPolyline); },
       [](const B&, const O& o) { return at(2, o[2]) + "polyline point count 0 does not fit record length 292"; }},
      {"text length", "textLength", [](B& b, const O& o) { patchInt32(b, o[3] + 112 + 24, 3); },
       [](const B&, const O& o) { return at(3, o[3]) + "text length 3 does not fit record length 314"; }},
      {"font name", "font", [](B& b, const O& o) { std::fill(b.begin() + o[3] + 142, b.begin() + o[3] + 174, 'F'); },
       [](const B&, const O& o) { return at(3, o[3]) + "text font name is not NUL-terminated"; }},
      {"spline knots", "knotCount", [](B& b, const O& o) { patchInt32(b, o[4] + 116, 7); },
       [](const B&, const O& o) {
         // The degree is 2 and there are 3 poles, so 6 knots are required and 7 breaks the rule.
         return at(4, o[4]) + "spline curve knot count 7 is not pole count 3 + degree 2 + 1";
       }},
      {"spline poles", "knotCount",
       [](B& b, const O& o) {
         // These two satisfy the knot rule, 1999999997 + 2 + 1 = 2000000000, so only the size
         // check is left to refuse them. The byte totals exceed 32 bits, which would show up a sum
         // done in 32-bit arithmetic.
         patchInt32(b, o[4] + 116, 2000000000);
         patchInt32(b, o[4] + 120, 1999999997);
       },
       [](const B&, const O& o) {
         // 124 is the header and three counts; 6 knots of 8 bytes and 3 poles of 32 bring the
         // unchanged record length to 268.
         return at(4, o[4]) + "spline curve knot count 2000000000 and pole count 1999999997 do not fit record length " +
                std::to_string(124 + 6 * 8 + 3 * 32);
       }},
      {"surface poles", "uKnotCount",
       [](B& b, const O& o) {
         // The knot count and the row count move together, 1999998 + 1 + 1 = 2000000, to keep the
         // knot rule true and leave the fault to the size check.
         patchInt32(b, o[5] + 112 + 8, 2000000);
         patchInt32(b, o[5] + 112 + 16, 1999998);
       },
       [](const B&, const O& o) {
         return at(5, o[5]) + "spline surface knot counts 2000000 and 4 do not fit record length 424";
       }},
      {"surface pole grid", "rows",
       [](B& b, const O& o) {
         // With degree 0 a direction of 3 poles needs 3 + 0 + 1 = 4 knots, the number already
         // stored. The knots are therefore consistent, and the grid fails on size alone: 3 x 3
         // poles take 288 bytes, while 224 remain after the counts and knots.
         patchInt32(b, o[5] + 112, 0);       // u degree
         patchInt32(b, o[5] + 112 + 4, 0);   // v degree
         patchInt32(b, o[5] + 112 + 16, 3);  // rows
         patchInt32(b, o[5] + 112 + 20, 3);  // columns
       },
       [](const B&, const O& o) { return at(5, o[5]) + "spline surface poles 3 x 3 do not fit record length 424"; }},
      {"trim point count", "trimLoops",
       [](B& b, const O& o) { patchInt32(b, o[5] + 112 + 24 + 64 + 128 + 8, 1000000); },
       [](const B&, const O& o) {
         // The patched word follows 24 bytes of counts, 64 of knots, 128 of poles, the loop count
         // and the polyline count, hence the sum with 8 at its end.
         return at(5, o[5]) +
                "spline surface trim loop 0 polyline 0 point count 1000000 does not fit record length 424";
       }},
      {"trim loop count", "trimLoopCount", [](B& b, const O& o) { patchInt32(b, o[5] + 112 + 24 + 64 + 128, 2); },
       [](const B&, const O& o) { return at(5, o[5]) + "spline surface trim loop 1 runs past record length 424"; }},
      {"trim bytes left over", "trimLoops", [](B& b, const O& o) { patchInt32(b, o[5] + 112 + 24 + 64 + 128 + 4, 1); },
       [](const B&, const O& o) {
         // With one polyline instead of two, the second one is never read: its 4-byte count and
         // two points of 16 bytes are the 36 bytes left. A payload must be used up exactly, so
         // leftovers are a fault too.
         return at(5, o[5]) + "spline surface leaves 36 bytes unused at the end of record length 424";
       }},
      {"facet count", "facetCount", [](B& b, const O& o) { patchInt32(b, o[6] + 112, 2); },
       [](const B&, const O& o) { return at(6, o[6]) + "facet set facet count 2 does not fit record length 212"; }},
      {"group member ahead", "members", [](B& b, const O& o) { patchInt32(b, o[8] + 112 + 8, 8); },
       [](const B&, const O& o) { return at(8, o[8]) + "group member 1 is 8, not an earlier record"; }},
      {"group count", "memberCount", [](B& b, const O& o) { patchInt32(b, o[8] + 112, 1000000); },
       [](const B&, const O& o) { return at(8, o[8]) + "group member count 1000000 does not fit record length 128"; }},
      {"parent out of range", "parentGroup", [](B& b, const O& o) { patchInt32(b, o[1] + 92, 9); },
       [](const B&, const O& o) {
         // Valid parents are 0 to 8 for nine records, so 9 is the first value out of range.
         return at(1, o[1]) + "parent group 9 is neither -1 nor a record of the drawing (element count 9)";
       }},
      {"parent is itself", "parentGroup", [](B& b, const O& o) { patchInt32(b, o[1] + 92, 1); },
       [](const B&, const O& o) { return at(1, o[1]) + "parent group 1 is the record itself"; }},
      {"parent earlier non-group", "parentGroup", [](B& b, const O& o) { patchInt32(b, o[2] + 92, 0); },
       [](const B&, const O& o) { return at(2, o[2]) + "parent group 0 is not a group record"; }},
      {"parent later non-group", "parentGroup", [](B& b, const O& o) { patchInt32(b, o[0] + 92, 6); },
       [](const B&, const O& o) {
         // The parent lies later in the file than the child. The fault still carries the child's
         // number and offset, and the message adds what record 6 turned out to be.
         return at(0, o[0]) + "parent group 6 is not a group record (record 6 is a facet set)";
       }},
  };
  // Each damaged file is checked twice, once for the structured fault and once for the plain
  // string, and the two must give the same text.
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    BuiltFile f = everyKind();
    d.apply(f.bytes, f.offsets);
    ReadError fault;
    EXPECT_FALSE(checkDrawing(f.bytes.data(), f.bytes.size(), nullptr, fault));
    EXPECT_EQ(fault.message(), d.message(f.bytes, f.offsets));
    EXPECT_STREQ(fault.field, d.field);
    // A record's fault names it as data, and its field lies inside it.
    if (fault.part == ReadError::Part::Record && fault.record >= 0 && fault.record < 9 &&
        f.offsets[static_cast<std::size_t>(fault.record)] == fault.offset && *fault.field) {
      // A record ends where the next one starts, or at the end of the file for the last one. The
      // condition above also skips record 9, which has no entry in offsets, and faults without a
      // field.
      const std::size_t end =
          fault.record + 1 < 9 ? f.offsets[static_cast<std::size_t>(fault.record) + 1] : f.bytes.size();
      EXPECT_GE(fault.fieldOffset, fault.offset);
      EXPECT_LT(fault.fieldOffset, end);
    }
    std::string error;
    EXPECT_FALSE(checkDrawing(f.bytes.data(), f.bytes.size(), nullptr, error));
    EXPECT_EQ(error, fault.message());
  }
}

// The damage table proves something only if the undamaged file passes, so that is shown here.
// everyKind() has one record of each of the nine kinds, and so each counter must be 1.
TEST(DrawingReader, SoundBaseFileChecks) {
  BuiltFile f = everyKind();
  CheckSummary s;
  std::string error;
  ASSERT_TRUE(checkDrawing(f.bytes.data(), f.bytes.size(), &s, error)) << error;
  EXPECT_EQ(s.records, 9);
  EXPECT_EQ(s.trailingBytes, 0u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(s.perKind[i], 1) << format::recordKindName(format::kRecordKinds[i].kind);
}

// What the reader says of the first n bytes of everyKind(): the first part
// that the file ends in, from the header to the last record.
std::string prefixError(const BuiltFile& f, std::size_t n) {
  const std::string length = std::to_string(n);
  if (n < format::kHeaderSize) return "header: file length " + length + " is shorter than the 128-byte header";
  if (n < format::kDirectoryOffset + 4)
    return "directory: file length " + length + " ends before the entry count at 128 (0x80)";
  if (n < format::kModelLayerSectionOffset) return "directory: entry count 2 does not fit the file length " + length;
  const std::size_t elements = format::kModelElementSectionOffset;
  if (n < elements)
    return "directory: entry 1: section 2 offset 408 (0x198) lies outside the file (length " + length + ")";
  // The element count must leave room for every common element header.
  if (n < elements + 9 * format::kElementHeaderSize) {
    return "layer section at offset 148 (0x94): element count 9 needs at least 1008 bytes; the element section holds " +
           std::to_string(n - elements);
  }
  // Finds the last record that starts at or before the cut. For n = 1500 that is record 4, which
  // starts at 1314: its header is complete at 1426, but its 268 bytes would end at 1582, so the
  // record length is blamed. The loop stops at record 0 at the latest, since n is past 408 here.
  std::size_t k = f.offsets.size() - 1;
  while (f.offsets[k] > n) --k;
  const std::size_t start = f.offsets[k];
  const std::size_t end = k + 1 < f.offsets.size() ? f.offsets[k + 1] : f.bytes.size();
  const std::string record = "record " + std::to_string(k) + " at offset " + offsetText(start) + ": ";
  // A cut exactly on a boundary, such as 1582, leaves all earlier records whole, so the next one
  // is missing rather than cut.
  if (n == start) return record + "missing: the file ends before it (element count 9)";
  if (n < start + format::kElementHeaderSize) {
    return record + "common element header (112 bytes) runs past the end of the file (length " + length + ")";
  }
  return record + "record length " + std::to_string(end - start) + " runs past the end of the file (length " + length +
         ")";
}

// Every prefix and a few thousand random corruptions: a verdict each time,
// never a read outside the buffer (the sanitizer build watches).
TEST(DrawingReader, TruncatedAndCorruptedFilesNeverMisbehave) {
  BuiltFile f = everyKind();
  for (std::size_t n = 0; n < f.bytes.size(); ++n) {
    // Copies just n bytes into a new vector instead of passing a smaller length over the full
    // buffer, so that a read past the cut leaves the allocation and a sanitizer can see it.
    std::vector<std::uint8_t> cut(f.bytes.begin(), f.bytes.begin() + static_cast<std::ptrdiff_t>(n));
    std::string error;
    EXPECT_FALSE(checkDrawing(cut.data(), cut.size(), nullptr, error)) << n;
    EXPECT_EQ(error, prefixError(f, n)) << n;
  }
  // The fixed seed and the direct use of the generator, without a distribution, make the rounds
  // repeat identically on every platform, so a failing round can be reproduced.
  std::mt19937 rng(1234);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> b = f.bytes;
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < flips; ++i) {
      // One to four changes are made at random places. Rounding the position down to a multiple of
      // 4 keeps a whole-word write inside the buffer, because the test above it already allows pos
      // + 4.
      std::size_t pos = rng() % b.size();
      // Big counts are the dangerous ones: sometimes write a whole int32.
      if (rng() % 2 && pos + 4 <= b.size())
        patchInt32(b, pos & ~std::size_t{3}, static_cast<std::int32_t>(rng()));
      else
        b[pos] = static_cast<std::uint8_t>(rng());
    }
    std::string error;
    CheckSummary s;
    // Both verdicts are acceptable, since a flipped coordinate still leaves a valid file. What
    // matters is that acceptance promises a full walk without failure and that refusal comes with
    // a message.
    if (checkDrawing(b.data(), b.size(), &s, error)) {
      // Walk every array of a file that passed, as a renderer would.
      Drawing d;
      ASSERT_TRUE(Drawing::open(b.data(), b.size(), d, error));
      RecordCursor c(d);
      Record r;
      // Adding up the coordinates forces each element of the views to be read; the total itself is
      // not checked.
      double sum = 0;
      while (c.next(r)) {
        if (auto* s2 = std::get_if<SplineSurfacePayload>(&r.payload))
          for (TrimLoop loop : s2->trimLoops)
            for (TrimPolyline poly : loop)
              for (Uv uv : poly.points) sum += uv.u;
        if (auto* pl = std::get_if<PointList>(&r.payload))
          for (Point3 p : pl->points) sum += p.x;
      }
      // checkDrawing accepted these bytes, so the cursor must reach the end without a fault. A
      // failure here would mean that the check and the cursor disagree.
      EXPECT_FALSE(c.failed());
      (void)sum;
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

// The two cases need different messages. On POSIX systems a directory can be opened for reading
// and fails only when it is read, while a missing path already fails to open.
TEST(DrawingReader, LoadFileRefusesDirectoriesAndMissingFiles) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(loadFile(VARNO_SOURCE_DIR, bytes, error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
  EXPECT_FALSE(loadFile(std::string(VARNO_BINARY_DIR) + "/no/such/file", bytes, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

}  // namespace
