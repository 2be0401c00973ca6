// SPDX-License-Identifier: Apache-2.0
// A drawing read back into the model and saved again: the records' own
// colours, line styles, pen widths and parent groups travel with their
// elements, every record kind has its element, and what the model writer
// wrote comes back byte for byte. Also the writer's errors in words and the
// one-call openDrawing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "model/drawing_file_writer.h"
#include "model/drawing_model.h"
#include "model/reader/open_drawing.h"
#include "model/record_element.h"
#include "model/record_elements.h"
#include "model_test_util.h"
#include "tests/support/program.h"

namespace varno {
namespace {

using testutil::fileExists;
using testutil::tempPath;
using Bytes = std::vector<unsigned char>;

// Saves the list with the default layers and its own extents.
Bytes save(ElementList& list, const std::string& path) {
  DrawingFileWriter writer;
  EXPECT_EQ(writer.setElements(list), 0);
  // The result is dropped on purpose: whether the drawing could be saved is decided by the checks
  // around it.
  static_cast<void>(writer.setExtentsFrom(list));
  EXPECT_EQ(writer.setDefaultLayers(), 0);
  EXPECT_EQ(writer.save(path), 0) << writer.errorMessage();
  return testutil::readFile(path);
}

// Reads the drawing at path into a model and saves it at again.
Bytes resave(const std::string& path, const std::string& again) {
  // Declared first and so destroyed last: file owns the mapped bytes that drawing() gives access
  // to. The model likewise outlives the writer that saves its elements.
  reader::OpenedDrawing file;
  std::string error;
  EXPECT_TRUE(reader::openDrawing(path, file, error)) << error;
  DrawingModel model;
  DrawingFileWriter writer;
  // Fills the element list and prepares the writer in one call, so no setElements, extents or
  // layers call follows as in save. Setting the default layers here would replace what came from
  // the file.
  EXPECT_TRUE(readIntoModel(file.drawing(), model.elements, writer, error)) << error;
  EXPECT_EQ(writer.save(again), 0) << writer.errorMessage();
  return testutil::readFile(again);
}

// One element of every kind the model writer saves, with styles that are
// not the defaults on some.
void fillEveryKind(ElementList& list) {
  auto point = std::make_unique<PointElement>();
  point->position = Point3(1.5f, -2.0f, 3.25f);
  point->colourIndex = 5;
  point->lineStyle = 2;
  point->penWidth = 1.4;
  EXPECT_GE(list.addElement(std::move(point)), 0);

  auto line = std::make_unique<LineElement>();
  // None of 0.1, 0.2 and 0.3 is exact in binary, so a detour through rounded text or another
  // precision could change the bytes.
  line->end = Point3(0.1f, 0.2f, 0.3f);
  EXPECT_GE(list.addElement(std::move(line)), 0);

  auto arc = std::make_unique<ArcElement>();
  arc->centre = Point3(5.0f, 6.0f, 7.0f);
  // A unit vector, as 0.36 + 0.64 = 1, but with parts that are not exact floats.
  arc->xAxis = Vector3(0.6f, 0.8f, 0.0f);
  arc->yAxis = Vector3(0.0f, 0.0f, 1.0f);
  arc->radius = 2.5f;
  // Angles are stored in degrees and come back as radians, so these long fractions depend on the
  // conversion that StoredDegreesGiveBackTheirFloatAngle checks.
  arc->start = 0.1234567f;
  arc->end = 2.9876543f;
  // Differs from the default of 1, so a flag lost on the way would show in the bytes.
  arc->arcFlag = 0;
  EXPECT_GE(list.addElement(std::move(arc)), 0);

  auto curve = std::make_unique<SplineCurveElement>();
  curve->degree = 1;
  EXPECT_EQ(curve->setKnotCount(4), 0);
  EXPECT_EQ(curve->setPoleCount(2), 0);
  // Integer division gives the knots 0, 0, 1, 1, which fits 4 = 2 poles + degree 1 + 1.
  for (int i = 0; i < 4; ++i) curve->knot(i) = static_cast<float>(i / 2);
  curve->pole(0) = WeightedPoint(0.0f, 0.0f, 0.0f, 1.0f);
  curve->pole(1) = WeightedPoint(1.0f, 1.0f, 0.0f, 0.5f);
  EXPECT_GE(list.addElement(std::move(curve)), 0);

  auto surface = std::make_unique<SplineSurfaceElement>();
  surface->uDegree = surface->vDegree = 1;
  EXPECT_EQ(surface->setKnotCounts(4, 4), 0);
  EXPECT_EQ(surface->setPoleGrid(2, 2), 0);
  for (int i = 0; i < 4; ++i) surface->uKnot(i) = surface->vKnot(i) = static_cast<float>(i / 2);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) surface->pole(r, c) = WeightedPoint(float(r), float(c), float(r * c), 1.0f);
  EXPECT_EQ(surface->trimBoundary.setLoopCount(1), 0);
  EXPECT_EQ(surface->trimBoundary.loop(0).setPolylineCount(1), 0);
  UvPolyline& uv = surface->trimBoundary.loop(0).polyline(0);
  EXPECT_EQ(uv.setPointCount(3), 0);
  uv.point(1) = Point2(0.75f, 0.0f);
  uv.point(2) = Point2(0.0f, 0.5f);
  EXPECT_GE(list.addElement(std::move(surface)), 0);

  auto bezier = std::make_unique<BezierCurveElement>();
  EXPECT_EQ(bezier->setPointCount(4), 0);
  bezier->point(3) = Point3(3.0f, 0.0f, 0.0f);
  EXPECT_GE(list.addElement(std::move(bezier)), 0);

  auto text = std::make_unique<TextElement>();
  // The byte e9 is above the ASCII range and must pass through unchanged. The space after it also
  // ends the hex escape, which would otherwise swallow the digits 42.
  text->text = "A\xe9 42";
  text->height = 4.0f;
  // The zero-based position of the group, which is added last as the ninth element. The text is 6
  // and the facet set 7, matching the group's members; inserting an element earlier in this
  // function shifts all three numbers.
  text->parentGroup = 8;
  EXPECT_GE(list.addElement(std::move(text)), 0);

  auto facets = std::make_unique<FacetSetElement>();
  // Twelve values in threes: (0, 0, 1), then the corners (0, 0, 0), (1, 0, 0) and (0, 1, 0) of a
  // triangle to which the first is perpendicular.
  facets->values = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  facets->parentGroup = 8;
  EXPECT_GE(list.addElement(std::move(facets)), 0);

  auto group = std::make_unique<GroupElement>();
  group->members = {6, 7};
  EXPECT_GE(list.addElement(std::move(group)), 0);
}

TEST(ModelRoundTrip, EveryKindComesBackByteForByte) {
  DrawingModel model;
  fillEveryKind(model.elements);
  const Bytes first = save(model.elements, tempPath("first"));
  std::string error;
  reader::ReadError fault;
  // The strict check comes first, because two equal files prove little if both are malformed.
  ASSERT_TRUE(reader::checkDrawing(first.data(), first.size(), nullptr, fault, reader::CheckLevel::Strict))
      << fault.message();
  EXPECT_EQ(resave(tempPath("first"), tempPath("second")), first);
}

TEST(ModelRoundTrip, StylesAreWrittenAndDefaultsAreTheOldValues) {
  DrawingModel model;
  fillEveryKind(model.elements);
  const Bytes b = save(model.elements, tempPath("styles"));
  // Record 0 at 408: colour 5, line style 2, pen 1.4; record 1 the defaults.
  EXPECT_EQ(testutil::i32At(b, 408 + 72), 5);
  EXPECT_EQ(testutil::i32At(b, 408 + 76), 2);
  EXPECT_EQ(testutil::f64At(b, 408 + 80), 1.4);
  EXPECT_EQ(testutil::i32At(b, 408 + 92), -1);
  // Records are 136 bytes apart, so the second starts at 544 and its fields sit at the same
  // offsets within it.
  const size_t second = 408 + 136;
  EXPECT_EQ(testutil::i32At(b, second + 72), 1);  // no graphic attribute: red
  EXPECT_EQ(testutil::i32At(b, second + 76), 0);
  EXPECT_EQ(testutil::f64At(b, second + 80), 0.35);
}

TEST(ModelRoundTrip, StoredDegreesGiveBackTheirFloatAngle) {
  // The factor from radians to degrees as a float. The product is rounded to float before it is
  // widened, so the stored double holds only float precision.
  constexpr float kFactor = 57.2957763671875f;
  for (float a = -40.0f; a < 40.0f; a += 0.0137f) {
    // The two neighbouring floats are tried as well, since rounding can differ from one float to
    // the next. The check compares the products and not the angles: two angles may share one
    // product, and an unchanged product is what keeps the saved bytes the same.
    for (float angle : {a, std::nextafter(a, 100.0f), std::nextafter(a, -100.0f)}) {
      const double stored = static_cast<double>(angle * kFactor);
      const float back = radiansFromStoredDegrees(stored);
      ASSERT_EQ(static_cast<double>(back * kFactor), stored) << angle;
    }
  }
}

TEST(ModelRoundTrip, EveryCorpusIgesConversionComesBackByteForByte) {
  const std::filesystem::path corpus = std::filesystem::path(VARNO_CORPUS_DIR) / "iges";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string ext = entry.path().extension().string();
    // The comparison is exact, so a mixed-case extension such as .Igs is passed over.
    if (ext != ".igs" && ext != ".iges" && ext != ".IGS" && ext != ".IGES") continue;
    const std::string out = tempPath(entry.path().stem().string());
    test::RunOptions options;
    options.timeoutSeconds = 300;
    // Open CASCADE's own static tables, as the IGES tests know them (their
    // stacks show only with full unwinding).
    options.environment = {std::string("LSAN_OPTIONS=suppressions=") + VARNO_SOURCE_DIR + "/tests/iges/lsan.supp",
                           "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0"};
    const test::ProgramResult run = test::runProgram({CADIMPORT_PATH, entry.path().string(), out}, options);
    EXPECT_EQ(run.code, 0) << entry.path() << ": " << run;
    // The failed conversion is already recorded; skipping it lets the remaining files still be
    // compared.
    if (run.code != 0) continue;
    const Bytes original = testutil::readFile(out);
    // Saved under another name, so the converted file is not overwritten while resave still has it
    // open.
    EXPECT_EQ(resave(out, out + ".again"), original) << entry.path();
    ++compared;
  }
  // Without this, a folder that holds no matching file would pass without comparing anything.
  EXPECT_GT(compared, 0);
}

TEST(ModelRoundTrip, WriterErrorsInWords) {
  DrawingModel model;
  EXPECT_GE(model.elements.addElement(std::make_unique<PointElement>()), 0);
  {
    DrawingFileWriter writer;
    EXPECT_EQ(writer.setElements(model.elements), 0);
    // The folder does not exist, so the file cannot be created and the code is -1; a file that
    // opens but cannot take the data gives -20 further down.
    EXPECT_EQ(writer.save("/nonexistent/dir/x.vno"), -1);
    EXPECT_EQ(writer.errorMessage(), "cannot create /nonexistent/dir/x.vno: No such file or directory");
  }
  if (fileExists("/dev/full")) {
    auto pl = std::make_unique<PolylineElement>();
    // Large enough at 1200000 bytes of points that the failure comes from writing them.
    EXPECT_EQ(pl->setPointCount(100000), 0);
    EXPECT_GE(model.elements.addElement(std::move(pl)), 0);
    DrawingFileWriter writer;
    EXPECT_EQ(writer.setElements(model.elements), 0);
    EXPECT_EQ(writer.save("/dev/full"), -20);
    EXPECT_EQ(writer.errorMessage(), "cannot write /dev/full: No space left on device");
  }
  // Both refusals name element 1, the zero-based index of the second element. The empty polyline
  // curve has no bounds either, yet the message is about its type, so the record kind must be
  // checked before the geometry.
  for (const bool kindless : {true, false}) {
    DrawingModel two;
    EXPECT_GE(two.elements.addElement(std::make_unique<PointElement>()), 0);
    std::unique_ptr<Element> element;
    if (kindless)
      element = std::make_unique<PolylineCurveElement>();
    else
      element = std::make_unique<FacetSetElement>();
    EXPECT_GE(two.elements.addElement(std::move(element)), 0);
    DrawingFileWriter writer;
    EXPECT_EQ(writer.setElements(two.elements), 0);
    EXPECT_EQ(writer.save(tempPath("refused")), -1);
    EXPECT_EQ(writer.errorMessage(), kindless ? "cannot save element 1: its type 16 has no record kind"
                                              : "cannot save element 1: it has no geometry (no bounds)");
  }
}

TEST(ModelRoundTrip, OpenDrawingOwnsItsMapping) {
  DrawingModel model;
  fillEveryKind(model.elements);
  const std::string path = tempPath("open");
  const Bytes b = save(model.elements, path);
  reader::OpenedDrawing file;
  std::string error;
  ASSERT_TRUE(reader::openDrawing(path, file, error)) << error;
  EXPECT_EQ(file.drawing().elementCount(), 9);
  EXPECT_EQ(file.drawing().size(), b.size());
  // Walks the records themselves, so their number is checked independently of the count that the
  // drawing reports.
  reader::RecordCursor cursor(file.drawing());
  reader::Record record;
  int n = 0;
  while (cursor.next(record)) ++n;
  EXPECT_EQ(n, 9);

  reader::ReadError fault;
  EXPECT_FALSE(reader::openDrawing(path + ".missing", file, fault, error));
  EXPECT_NE(error.find(path + ".missing"), std::string::npos) << error;
  // A file that cannot be opened has no fault in its contents: the reason is only in error, and
  // fault stays empty. Damaged contents, as below, fill both with the same text.
  EXPECT_TRUE(fault.empty());
  Bytes damaged = b;
  damaged[4] = 7;  // word 1
  test::writeFile(path + ".damaged", damaged);
  EXPECT_FALSE(reader::openDrawing(path + ".damaged", file, fault, error));
  EXPECT_EQ(fault.part, reader::ReadError::Part::Header);
  EXPECT_EQ(error, fault.message());
}

}  // namespace
}  // namespace varno
