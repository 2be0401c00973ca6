// SPDX-License-Identifier: Apache-2.0
// DrawingFileWriter: the bytes of saved drawings and the failures of save.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <cstring>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "model/drawing_file_writer.h"
#include "model/drawing_model.h"
#include "model/reader/drawing_reader.h"
#include "model_test_util.h"
#include "tests/support/program.h"

namespace varno {
namespace {

using testutil::f64At;
using testutil::fileExists;
using testutil::i32At;
using testutil::readFile;
using testutil::tempPath;

using Bytes = std::vector<unsigned char>;

// Saves the list the way the importer does and returns the file's bytes.
Bytes saveList(ElementList& list, const std::string& path, int32_t expected = 0) {
  // Elements, extents and layers are set first, because save writes all three into the file. The
  // file is read back even when save fails, which lets a test look at what was left behind.
  DrawingFileWriter writer;
  EXPECT_EQ(writer.setElements(list), 0);
  // As the importer does: a list without bounds keeps the default extents.
  static_cast<void>(writer.setExtentsFrom(list));
  EXPECT_EQ(writer.setDefaultLayers(), 0);
  EXPECT_EQ(writer.save(path), expected);
  // save closes the file on failure as well, so readFile below sees everything that was written
  // out.
  EXPECT_FALSE(writer.isOpen());
  return readFile(path);
}

// Runs the drawing reader over the bytes; its message when it refuses them.
std::string readerVerdict(const Bytes& bytes, reader::CheckSummary* summary = nullptr) {
  std::string error;
  if (!reader::checkDrawing(bytes.data(), bytes.size(), summary, error)) return error;
  return "";
}

std::vector<reader::Record> recordsOf(const Bytes& bytes, reader::Drawing& drawing) {
  std::string error;
  std::vector<reader::Record> records;
  if (!reader::Drawing::open(bytes.data(), bytes.size(), drawing, error)) {
    ADD_FAILURE() << error;
    return records;
  }
  reader::RecordCursor cursor(drawing);
  reader::Record r;
  while (cursor.next(r)) records.push_back(r);
  // The loop ends the same way after the last record and on a bad one; failed() tells the two
  // apart.
  EXPECT_FALSE(cursor.failed()) << cursor.error();
  return records;
}

// Each call appends one more attribute. A second call on the same element does not change its
// colour index, which comes from the first graphic attribute.
void withColour(Element& e, int32_t colour) {
  auto g = std::make_unique<GraphicAttribute>();
  g->colour = colour;
  EXPECT_GE(e.attributes.add(std::move(g)), 0);
}

// The header block, directory and layer section of a model-written file.
void expectFront(const Bytes& b, int32_t elementOffset, int32_t count, const double extents[6]) {
  // 408 bytes are the fixed front of the file: 128 of header, 20 of directory and 260 of layer
  // section. The assertion comes first because the checks below index up to there.
  ASSERT_GE(b.size(), 408u);
  EXPECT_EQ(std::memcmp(b.data(), "ONRV", 4), 0);
  const int32_t words[6] = {1, 1, 2, 0, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(i32At(b, 4 + 4 * i), words[i]) << "header word " << i + 1;
  for (size_t i = 28; i < 128; ++i) ASSERT_EQ(b[i], 0) << "reserved byte " << i;
  // The directory is a count of 2 and two pairs of number and offset, 4 + 2 * 8 = 20 bytes. Entry
  // 1, the layer section, starts right behind it at 148, and entry 2, the element records, at
  // elementOffset.
  EXPECT_EQ(i32At(b, 128), 2);
  EXPECT_EQ(i32At(b, 132), 1);
  EXPECT_EQ(i32At(b, 136), 148);
  EXPECT_EQ(i32At(b, 140), 2);
  EXPECT_EQ(i32At(b, 144), elementOffset);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f64At(b, 148 + 8 * i), extents[i]) << "extent " << i;
  // The element count stands in the layer section twice, here and at 208, and both have to agree.
  EXPECT_EQ(i32At(b, 196), count);
  EXPECT_EQ(f64At(b, 200), 0.0);
  EXPECT_EQ(i32At(b, 208), count);
  EXPECT_EQ(i32At(b, 212), 8);
  const char* names[8] = {"DESSIN", "TEXTE", "COTATION", "HACHURE", "PLAN1", "PLAN2", "PLAN3", "PLAN4"};
  for (int i = 0; i < 8; ++i) {
    char field[20];
    // The names fill fixed 20-byte fields. The copy can be compared as a C string because the
    // longest name has 8 characters and the rest of the field is expected to be zero.
    std::memcpy(field, b.data() + 216 + 20 * i, 20);
    EXPECT_STREQ(field, names[i]);
    for (size_t k = std::strlen(names[i]); k < 20; ++k) EXPECT_EQ(field[k], 0) << names[i];
    EXPECT_EQ(i32At(b, 376 + 4 * i), 1) << "layer flag " << i;
  }
}

// The common element header of the record at offset at.
void expectRecordHeader(const Bytes& b, size_t at, int32_t kind, int32_t length, const double bounds[6],
                        int32_t colour) {
  EXPECT_EQ(i32At(b, at), kind);
  // The length counts the whole record, this 112-byte header included: a point with its three
  // doubles has 112 + 24 = 136.
  EXPECT_EQ(i32At(b, at + 4), length);
  EXPECT_EQ(f64At(b, at + 8), 0.0);
  EXPECT_EQ(i32At(b, at + 16), 0);
  EXPECT_EQ(i32At(b, at + 20), 0);
  // Bounds are a least and a greatest value for each axis in turn: x, y, z.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f64At(b, at + 24 + 8 * i), bounds[i]) << "bound " << i;
  EXPECT_EQ(i32At(b, at + 72), colour);
  EXPECT_EQ(i32At(b, at + 76), 0);
  EXPECT_EQ(f64At(b, at + 80), 0.35);
  EXPECT_EQ(i32At(b, at + 88), 1);
  EXPECT_EQ(i32At(b, at + 92), -1);
  EXPECT_EQ(i32At(b, at + 96), 0);
  EXPECT_EQ(i32At(b, at + 100), 1);
  EXPECT_EQ(i32At(b, at + 104), 1);
  // The last header field is an offset from the start of the file, not from the record. It gives
  // the start of the payload, which for a first record at 408 is 520.
  EXPECT_EQ(i32At(b, at + 108), static_cast<int32_t>(at + 112));
}

const double kDefaultExtents[6] = {0, 100, 0, 100, 0, 100};

TEST(DrawingFileWriterTest, EmptyListGives408Bytes) {
  DrawingModel model;
  const std::string path = tempPath("empty");
  const Bytes b = saveList(model.elements, path);
  ASSERT_EQ(b.size(), 408u);
  expectFront(b, 408, 0, kDefaultExtents);
  EXPECT_EQ(readerVerdict(b), "");
}

TEST(DrawingFileWriterTest, PointWithColour10) {
  DrawingModel model;
  auto p = std::make_unique<PointElement>();
  p->position = Point3(1, 2, 3);
  withColour(*p, 10);
  EXPECT_GE(model.elements.addElement(std::move(p)), 0);
  const Bytes b = saveList(model.elements, tempPath("point"));
  ASSERT_EQ(b.size(), 408u + 136);
  const double box[6] = {1, 1, 2, 2, 3, 3};
  expectFront(b, 408, 1, box);
  expectRecordHeader(b, 408, 1, 136, box, 2);
  EXPECT_EQ(f64At(b, 520), 1.0);
  EXPECT_EQ(f64At(b, 528), 2.0);
  EXPECT_EQ(f64At(b, 536), 3.0);
  EXPECT_EQ(readerVerdict(b), "");
}

TEST(DrawingFileWriterTest, ColourIndexRule) {
  // Without an attribute the index is 1. Otherwise the values are those of the C++ remainder by 8,
  // which keeps the sign: 10 gives 2, 8 gives 0, -11 gives -3. An attribute with colour 0
  // therefore gives 0, not the 1 of an element without one.
  const struct {
    bool attribute;
    int32_t colour;
    int32_t index;
  } cases[] = {{false, 0, 1}, {true, 10, 2}, {true, 7, 7}, {true, 8, 0}, {true, 0, 0}, {true, -3, -3}, {true, -11, -3}};
  for (const auto& c : cases) {
    PointElement p;
    if (c.attribute) withColour(p, c.colour);
    EXPECT_EQ(DrawingFileWriter::colourIndexOf(p), c.index) << c.colour;
  }
  // Only the first graphic attribute counts.
  PointElement p;
  withColour(p, 3);
  withColour(p, 5);
  EXPECT_EQ(DrawingFileWriter::colourIndexOf(p), 3);
}

TEST(DrawingFileWriterTest, NegativeColourIsWrittenAndAcceptedByTheReader) {
  DrawingModel model;
  auto p = std::make_unique<PointElement>();
  p->position = Point3(1, 2, 3);
  withColour(*p, -11);
  EXPECT_GE(model.elements.addElement(std::move(p)), 0);
  const Bytes b = saveList(model.elements, tempPath("negative_colour"));
  ASSERT_EQ(b.size(), 408u + 136);
  EXPECT_EQ(i32At(b, 408 + 72), -3);
  EXPECT_EQ(readerVerdict(b), "");
}

TEST(DrawingFileWriterTest, LineBecomesATwoPointPolyline) {
  DrawingModel model;
  auto line = std::make_unique<LineElement>();
  line->start = Point3(0.5f, -1, 2);
  line->end = Point3(3, 4, -5);
  EXPECT_GE(model.elements.addElement(std::move(line)), 0);
  const Bytes b = saveList(model.elements, tempPath("line"));
  // A line has no kind of its own: it is stored as kind 2 with a point count of 2 and the two
  // points, 112 + 4 + 6 * 8 = 164 bytes.
  ASSERT_EQ(b.size(), 408u + 164);
  // Bounds are sorted per axis, so z reads -5, 2 although the line runs from 2 down to -5; the
  // points themselves keep their order.
  const double box[6] = {0.5, 3, -1, 4, -5, 2};
  expectFront(b, 408, 1, box);
  expectRecordHeader(b, 408, 2, 164, box, 1);
  EXPECT_EQ(i32At(b, 520), 2);
  const double xyz[6] = {0.5, -1, 2, 3, 4, -5};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f64At(b, 524 + 8 * i), xyz[i]);
  EXPECT_EQ(readerVerdict(b), "");
}

TEST(DrawingFileWriterTest, ArcRecordCarriesItsFrameInTheMatrix) {
  DrawingModel model;
  auto arc = std::make_unique<ArcElement>();
  arc->centre = Point3(5, 6, 7);
  arc->radius = 2;
  arc->start = 0;
  arc->end = 3.1415927f / 2;
  arc->arcFlag = 0;
  EXPECT_GE(model.elements.addElement(std::move(arc)), 0);
  const Bytes b = saveList(model.elements, tempPath("arc"));
  // The 112-byte header is followed by six doubles, the flag and a 4 by 4 matrix: 112 + 48 + 4 +
  // 128 = 292.
  ASSERT_EQ(b.size(), 408u + 292);
  // The bounds are the centre (5, 6, 7) plus and minus the radius 2 on every axis. They enclose a
  // whole sphere and not just the quarter circle, which stays at z = 7.
  const double box[6] = {3, 7, 4, 8, 5, 9};
  expectRecordHeader(b, 408, 4, 292, box, 1);
  const size_t pay = 520;
  // The first three doubles are 0 although the centre is (5, 6, 7): the matrix checked below is
  // what carries the centre.
  EXPECT_EQ(f64At(b, pay), 0.0);
  EXPECT_EQ(f64At(b, pay + 8), 0.0);
  EXPECT_EQ(f64At(b, pay + 16), 0.0);
  EXPECT_EQ(f64At(b, pay + 24), 2.0);
  EXPECT_EQ(f64At(b, pay + 32), 0.0);
  // The float angle times the float factor 57.2957763671875, widened.
  EXPECT_EQ(f64At(b, pay + 40), static_cast<double>((3.1415927f / 2) * 57.2957763671875f));
  // The angles are stored in degrees. Float rounding can keep the value from being exactly 90,
  // hence the tolerance.
  EXPECT_NEAR(f64At(b, pay + 40), 90.0, 1e-4);
  EXPECT_EQ(i32At(b, pay + 48), 0);
  // The matrix is stored row by row, so the centre 5, 6, 7 fills the fourth column, elements 3, 7
  // and 11.
  const double m[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(f64At(b, pay + 52 + 8 * i), m[i]) << "matrix " << i;
  EXPECT_EQ(readerVerdict(b), "");
}

TEST(DrawingFileWriterTest, TiltedArcMatrixColumnsAreTheAxesAndTheirCross) {
  ArcElement* arc = nullptr;
  DrawingModel model;
  {
    auto a = std::make_unique<ArcElement>();
    // The cross product of (0, 1, 0) and (0, 0, 1) is (1, 0, 0). With the rows stored one after
    // another, the columns show up as elements 0, 4, 8 for xAxis, 1, 5, 9 for yAxis and 2, 6, 10
    // for the cross product.
    a->xAxis = Vector3(0, 1, 0);
    a->yAxis = Vector3(0, 0, 1);
    a->start = 1;
    a->end = 2;
    arc = a.get();
    EXPECT_GE(model.elements.addElement(std::move(a)), 0);
  }
  (void)arc;
  const Bytes b = saveList(model.elements, tempPath("tilt"));
  const double m[16] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(f64At(b, 520 + 52 + 8 * i), m[i]) << "matrix " << i;
  EXPECT_EQ(i32At(b, 520 + 48), 1);  // the default flag
}

std::unique_ptr<SplineSurfaceElement> trimmedSurface() {
  auto s = std::make_unique<SplineSurfaceElement>();
  s->uDegree = 1;
  s->vDegree = 1;
  // A spline needs as many knots as poles plus degree plus 1: 2 + 1 + 1 = 4 in each direction.
  EXPECT_GE(s->setKnotCounts(4, 4), 0);
  const float k[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) s->uKnot(i) = s->vKnot(i) = k[i];
  EXPECT_GE(s->setPoleGrid(2, 2), 0);
  for (int r = 0; r < 2; ++r) {
    // The poles have x and y equal to row and column and z = row * column, which gives bounds of 0
    // to 1 on each axis.
    for (int c = 0; c < 2; ++c) s->pole(r, c) = WeightedPoint(float(r), float(c), float(r * c), 1);
  }
  TrimBoundary& t = s->trimBoundary;
  EXPECT_GE(t.setLoopCount(2), 0);
  EXPECT_GE(t.loop(0).setPolylineCount(1), 0);
  EXPECT_GE(t.loop(0).polyline(0).setPointCount(4), 0);
  const Point2 square[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}};
  for (int i = 0; i < 4; ++i) t.loop(0).polyline(0).point(i) = square[i];
  // The second loop has two polylines of unequal length, the last with a single point, so that a
  // mix-up between loop, polyline and point counts would shift the offsets checked later.
  EXPECT_GE(t.loop(1).setPolylineCount(2), 0);
  EXPECT_GE(t.loop(1).polyline(0).setPointCount(2), 0);
  t.loop(1).polyline(0).point(0) = Point2(0.25f, 0.5f);
  t.loop(1).polyline(0).point(1) = Point2(0.5f, 0.5f);
  EXPECT_GE(t.loop(1).polyline(1).setPointCount(1), 0);
  t.loop(1).polyline(1).point(0) = Point2(0.5f, 0.5f);
  return s;
}

TEST(DrawingFileWriterTest, TrimmedSplineSurfaceAndSplineCurve) {
  DrawingModel model;
  EXPECT_GE(model.elements.addElement(trimmedSurface()), 0);
  auto c = std::make_unique<SplineCurveElement>();
  c->degree = 1;
  EXPECT_GE(c->setKnotCount(4), 0);
  const float k[4] = {0, 0, 2, 2};
  for (int i = 0; i < 4; ++i) c->knot(i) = k[i];
  EXPECT_GE(c->setPoleCount(2), 0);
  c->pole(0) = WeightedPoint(1, 2, 3, 1);
  c->pole(1) = WeightedPoint(4, 5, 6, 0.5f);
  withColour(*c, 4);
  EXPECT_GE(model.elements.addElement(std::move(c)), 0);
  const Bytes b = saveList(model.elements, tempPath("surface"));

  // Surface: 6 ints, 8 knots, 4 poles, then 2 loops: (1: 4 points), (2: 2 and 1 points).
  const int32_t surfaceLength = 112 + 24 + 64 + 128 + 4 + (4 + 4 + 64) + (4 + 4 + 32 + 4 + 16);
  const int32_t curveLength = 124 + 8 * 4 + 32 * 2;
  ASSERT_EQ(b.size(), static_cast<size_t>(408 + surfaceLength + curveLength));
  const double box[6] = {0, 1, 0, 1, 0, 1};
  expectRecordHeader(b, 408, 50, surfaceLength, box, 1);
  const size_t pay = 520;
  const int32_t ints[6] = {1, 1, 4, 4, 2, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(i32At(b, pay + 4 * i), ints[i]);
  EXPECT_EQ(f64At(b, pay + 24 + 16), 1.0);
  // The trim data follows 6 ints, 8 knots and 4 poles of four doubles: 24 + 64 + 128 = 216 bytes
  // into the payload.
  const size_t trim = pay + 24 + 64 + 128;
  EXPECT_EQ(i32At(b, trim), 2);
  EXPECT_EQ(i32At(b, trim + 4), 1);
  EXPECT_EQ(i32At(b, trim + 8), 4);
  EXPECT_EQ(f64At(b, trim + 12 + 16 * 2), 1.0);  // point 2 u
  // The second loop starts after the loop count and the first loop's 72 bytes: 4 + 72 = 76. It
  // holds its polyline count, then at 80 the first point count and at 84 the first u.
  EXPECT_EQ(i32At(b, trim + 76), 2);
  EXPECT_EQ(i32At(b, trim + 80), 2);
  EXPECT_EQ(f64At(b, trim + 84), 0.25);

  const size_t curve = 408 + static_cast<size_t>(surfaceLength);
  // The box comes from the x, y and z of the poles as they stand; the weight of 0.5 does not scale
  // them.
  const double cbox[6] = {1, 4, 2, 5, 3, 6};
  expectRecordHeader(b, curve, 40, curveLength, cbox, 4);
  EXPECT_EQ(i32At(b, curve + 112), 1);
  EXPECT_EQ(i32At(b, curve + 116), 4);
  EXPECT_EQ(i32At(b, curve + 120), 2);
  EXPECT_EQ(f64At(b, curve + 124 + 16), 2.0);
  EXPECT_EQ(f64At(b, curve + 124 + 32 + 32 + 24), 0.5);

  reader::Drawing drawing;
  const auto records = recordsOf(b, drawing);
  ASSERT_EQ(records.size(), 2u);
  const auto* sp = std::get_if<reader::SplineSurfacePayload>(&records[0].payload);
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ(sp->trimLoops.size(), 2u);
  EXPECT_EQ(sp->poles.size(), 4u);
}

// A model with one element of every kind the file can hold, colours 0 to 5.
void fillAllKinds(DrawingModel& model) {
  auto p = std::make_unique<PointElement>();
  p->position = Point3(-1, -2, -3);
  EXPECT_GE(model.elements.addElement(std::move(p)), 0);
  auto l = std::make_unique<LineElement>();
  l->end = Point3(10, 0, 0);
  EXPECT_GE(model.elements.addElement(std::move(l)), 0);
  auto pl = std::make_unique<PolylineElement>();
  EXPECT_GE(pl->setPointCount(3), 0);
  pl->point(1) = Point3(5, 5, 0);
  pl->point(2) = Point3(0, 10, 0);
  EXPECT_GE(model.elements.addElement(std::move(pl)), 0);
  auto arc = std::make_unique<ArcElement>();
  arc->centre = Point3(5, 6, 7);
  arc->radius = 2;
  arc->end = 3.1415927f / 2;
  EXPECT_GE(model.elements.addElement(std::move(arc)), 0);
  auto c = std::make_unique<SplineCurveElement>();
  c->degree = 1;
  EXPECT_GE(c->setKnotCount(4), 0);
  c->knot(2) = c->knot(3) = 1;
  EXPECT_GE(c->setPoleCount(2), 0);
  c->pole(0) = WeightedPoint(0, 0, 0, 1);
  c->pole(1) = WeightedPoint(3, 3, 3, 0.5f);
  EXPECT_GE(model.elements.addElement(std::move(c)), 0);
  EXPECT_GE(model.elements.addElement(trimmedSurface()), 0);
  // The colour is the element's position. Positions 0 to 5 are below 8 and reach the file
  // unchanged, so a test can check the order of the records by their colour index.
  for (int32_t i = 0; i < model.elements.count(); ++i) withColour(*model.elements.elementAt(i), i);
}

TEST(DrawingFileWriterTest, EverySavableKindPassesTheReader) {
  DrawingModel model;
  fillAllKinds(model);
  const Bytes b = saveList(model.elements, tempPath("all"));
  reader::CheckSummary summary;
  EXPECT_EQ(readerVerdict(b, &summary), "");
  EXPECT_EQ(summary.records, 6);
  // No trailing bytes means that the record lengths add up to the end of the file.
  EXPECT_EQ(summary.trailingBytes, 0u);

  reader::Drawing drawing;
  const auto records = recordsOf(b, drawing);
  ASSERT_EQ(records.size(), 6u);
  const int32_t kinds[6] = {1, 2, 2, 4, 40, 50};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(records[i].header.kind, kinds[i]);
    EXPECT_EQ(records[i].header.colourIndex, i);
  }
  const auto* arc = std::get_if<reader::ArcPayload>(&records[3].payload);
  ASSERT_NE(arc, nullptr);
  EXPECT_NEAR(arc->endAngle, 90.0, 1e-4);
  EXPECT_EQ(arc->matrix[7], 6.0);
  const auto* curve = std::get_if<reader::SplineCurvePayload>(&records[4].payload);
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->poles[1].w, 0.5);
  // The extents span all elements: -1 is the point's x, 10 the end of the line and 9 the top of
  // the arc's bounds, 7 + 2.
  EXPECT_EQ(drawing.layers().extents[0], -1.0);
  EXPECT_EQ(drawing.layers().extents[1], 10.0);
  EXPECT_EQ(drawing.layers().extents[5], 9.0);
  EXPECT_EQ(drawing.layers().layerCount, 8);
  EXPECT_EQ(drawing.layers().layerName(2), "COTATION");
}

#ifdef VARNO_TOOL
test::ProgramResult runTool(const std::string& command, const std::string& path) {
  test::RunOptions options;
  options.errorsIntoOutput = true;
  return test::runProgram({VARNO_TOOL, command, path}, options);
}

// Leaves all_kinds.vno in the build folder for a look with `varno dump`.
TEST(DrawingFileWriterTest, InspectorChecksAndDumpsEverySavableKind) {
  DrawingModel model;
  fillAllKinds(model);
  const std::string path = std::string(VARNO_BINARY_DIR) + "/tests/model/all_kinds.vno";
  DrawingFileWriter writer;
  EXPECT_GE(writer.setElements(model.elements), 0);
  EXPECT_GE(writer.setExtentsFrom(model.elements), 0);
  EXPECT_GE(writer.setDefaultLayers(), 0);
  ASSERT_EQ(writer.save(path), 0);
  const test::ProgramResult check = runTool("check", path);
  EXPECT_EQ(check.code, 0) << check << "\n" << check.out;
  const test::ProgramResult run = runTool("dump", path);
  EXPECT_EQ(run.code, 0) << run << "\n" << run.out;
  const std::string& dump = run.out;
  for (const char* kind :
       {"kind 1 (point)", "kind 2 (polyline)", "kind 4 (arc)", "kind 40 (spline curve)", "kind 50 (spline surface)"}) {
    EXPECT_NE(dump.find(kind), std::string::npos) << kind << " missing in\n" << dump;
  }
}
#endif

TEST(DrawingFileWriterTest, SaveFailures) {
  const struct {
    const char* what;
    std::function<std::unique_ptr<Element>()> make;
  } cases[] = {
      {"polyline curve has no record kind",
       [] {
         // The curve gets points so that missing bounds cannot be the cause of the refusal.
         auto e = std::make_unique<PolylineCurveElement>();
         EXPECT_GE(e->setPointCount(2), 0);
         return std::unique_ptr<Element>(std::move(e));
       }},
      {"grid surface has no record kind",
       [] {
         auto e = std::make_unique<GridSurfaceElement>();
         EXPECT_GE(e->setGrid(1, 1), 0);
         return std::unique_ptr<Element>(std::move(e));
       }},
      {"empty polyline has no bounds", [] { return std::unique_ptr<Element>(new PolylineElement); }},
      {"spline without poles has no bounds", [] { return std::unique_ptr<Element>(new SplineCurveElement); }},
      {"type that does not match the class",
       [] {
         auto e = std::make_unique<PointElement>();
         // The type is changed after construction, so that it disagrees with the actual class;
         // save has to refuse the element rather than treat a point as a surface.
         e->type = kTypeSplineSurface;
         return std::unique_ptr<Element>(std::move(e));
       }},
  };
  for (const auto& c : cases) {
    DrawingModel model;
    // A valid point goes first, which shows that records written before the refusal stay in the
    // file.
    auto p = std::make_unique<PointElement>();
    EXPECT_GE(model.elements.addElement(std::move(p)), 0);
    EXPECT_GE(model.elements.addElement(c.make()), 0);
    const Bytes b = saveList(model.elements, tempPath("fail"), -1);
    // The file is closed and ends with the record before the refused element.
    EXPECT_EQ(b.size(), 408u + 136) << c.what;
    // A complete save has 148 here. The directory gets its offsets after the records, so a 0 marks
    // a file whose save did not finish.
    EXPECT_EQ(i32At(b, 136), 0) << c.what << ": directory keeps its placeholders";
  }
}

TEST(DrawingFileWriterTest, UnwritablePathGivesMinusOneAndNoFile) {
  DrawingModel model;
  EXPECT_GE(model.elements.addElement(std::make_unique<PointElement>()), 0);
  const std::string path = ::testing::TempDir() + "varno_missing_dir/out.vno";
  DrawingFileWriter writer;
  EXPECT_GE(writer.setElements(model.elements), 0);
  EXPECT_EQ(writer.save(path), -1);
  EXPECT_FALSE(fileExists(path));
}

TEST(DrawingFileWriterTest, FullDeviceGivesMinus20) {
  if (!fileExists("/dev/full")) GTEST_SKIP() << "/dev/full is not available";
  // Small drawings fail on the seek back into the directory or at close,
  // large ones in the middle of the records.
  for (int points : {0, 1, 100000}) {
    DrawingModel model;
    // For 0 the model stays empty, because a polyline without points has no bounds and would make
    // save fail with -1 instead.
    if (points > 0) {
      auto pl = std::make_unique<PolylineElement>();
      // 100000 points of three doubles are 2.4 MB, so the buffer has to be flushed long before the
      // record ends.
      EXPECT_GE(pl->setPointCount(points), 0);
      EXPECT_GE(model.elements.addElement(std::move(pl)), 0);
    }
    DrawingFileWriter writer;
    EXPECT_GE(writer.setElements(model.elements), 0);
    EXPECT_GE(writer.setDefaultLayers(), 0);
    EXPECT_EQ(writer.save("/dev/full"), -20) << points;
    EXPECT_FALSE(writer.isOpen());
  }
}

TEST(DrawingFileWriterTest, SettersAndCountsFollowTheList) {
  DrawingModel model;
  DrawingFileWriter writer;
  EXPECT_EQ(writer.setExtentsFrom(model.elements), -1);  // keeps the defaults
  EXPECT_EQ(writer.extents[1], 100.0);
  // The writer refers to the list rather than copying it: the list has to stay alive until save,
  // and what is added in between is saved too.
  EXPECT_GE(writer.setElements(model.elements), 0);
  EXPECT_EQ(writer.elementCount, 0);
  EXPECT_EQ(writer.setDefaultLayers(), 0);
  EXPECT_EQ(writer.setDefaultLayers(), 0);  // replaces the table
  EXPECT_EQ(writer.layerCount(), 8);
  // An element added after binding is still counted in the layer section.
  EXPECT_GE(model.elements.addElement(std::make_unique<PointElement>()), 0);
  const std::string path = tempPath("late");
  ASSERT_EQ(writer.save(path), 0);
  const Bytes b = readFile(path);
  EXPECT_EQ(i32At(b, 196), 1);
  EXPECT_EQ(i32At(b, 208), 1);
  EXPECT_EQ(readerVerdict(b), "");
}

}  // namespace
}  // namespace varno
