// SPDX-License-Identifier: Apache-2.0
// Conversion in worker processes: the byte form that carries elements from
// a worker back, the units and the recovery of the worker runner, and the
// importer's outputs with workers against those of one process.
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <TopExp_Explorer.hxx>
#include <gtest/gtest.h>

#include "cad/element_codec.h"
#include "cad/forked_conversion.h"
#include "model/trim.h"
#include "tests/iges/iges_test_support.h"

namespace varno::iges::test {
namespace {

using cad::decodeElement;
using cad::encodeElement;
using cad::ItemResult;

// One element of every kind, with values in every field.
std::vector<std::unique_ptr<Element>> everyKind() {
  std::vector<std::unique_ptr<Element>> out;
  auto point = std::make_unique<PointElement>();
  point->position = Point3(1.5f, -2.0f, 3.25f);
  out.push_back(std::move(point));
  auto line = std::make_unique<LineElement>();
  line->start = Point3(0, 1, 2);
  line->end = Point3(3, 4, 5);
  out.push_back(std::move(line));
  auto arc = std::make_unique<ArcElement>();
  arc->centre = Point3(1, 1, 1);
  arc->xAxis = Vector3(0.6f, 0.8f, 0);
  arc->radius = 2.5f;
  arc->start = 0.25f;
  arc->end = 2.0f;
  arc->arcFlag = 0;
  out.push_back(std::move(arc));
  auto polyline = std::make_unique<PolylineElement>();
  // The setters return 0 on success. Only the last point gets a value here, so a form that lost or
  // shifted the tail of the array would show.
  EXPECT_EQ(polyline->setPointCount(3), 0);
  polyline->point(2) = Point3(7, 8, 9);
  out.push_back(std::move(polyline));
  auto curve = std::make_unique<PolylineCurveElement>();
  EXPECT_EQ(curve->setPointCount(2), 0);
  curve->point(1) = Point3(-1, -2, -3);
  out.push_back(std::move(curve));
  auto spline = std::make_unique<SplineCurveElement>();
  spline->degree = 1;
  // A clamped spline needs poles + degree + 1 knots: 2 + 1 + 1 = 4 here, and the surface below
  // needs the same 4 in each direction.
  EXPECT_EQ(spline->setKnotCount(4), 0);
  EXPECT_EQ(spline->setPoleCount(2), 0);
  spline->knot(2) = spline->knot(3) = 1.0f;
  spline->pole(1) = WeightedPoint(1, 2, 3, 0.5f);
  out.push_back(std::move(spline));
  auto grid = std::make_unique<GridSurfaceElement>();
  EXPECT_EQ(grid->setGrid(2, 3), 0);
  grid->point(1, 2) = Point3(4, 5, 6);
  out.push_back(std::move(grid));
  auto surface = std::make_unique<SplineSurfaceElement>();
  surface->uDegree = surface->vDegree = 1;
  EXPECT_EQ(surface->setKnotCounts(4, 4), 0);
  EXPECT_EQ(surface->setPoleGrid(2, 2), 0);
  surface->pole(1, 1) = WeightedPoint(1, 1, 0.5f, 2);
  EXPECT_EQ(surface->trimBoundary.setLoopCount(1), 0);
  TrimLoop& loop = surface->trimBoundary.loop(0);
  EXPECT_EQ(loop.setPolylineCount(2), 0);
  // The two polylines differ in length, 2 and 3 points, so one count wrongly used for both would
  // show in the comparison.
  EXPECT_EQ(loop.polyline(0).setPointCount(2), 0);
  EXPECT_EQ(loop.polyline(1).setPointCount(3), 0);
  loop.polyline(1).point(2) = Point2(0.5f, 0.75f);
  static_cast<void>(surface->trimBoundary.computeBox(true));
  out.push_back(std::move(surface));
  // Bounds derive from the points and poles, so they are computed only once each element is
  // filled, and the trim boundary's box likewise after its last point.
  for (auto& element : out) static_cast<void>(element->computeBounds(true));
  return out;
}

// Equality is judged on bytes: the element read back is encoded again and must give the same
// string, which spares a field by field comparison for each type.
TEST(ElementCodec, EveryKindComesBackEqualAndNoShortFormReads) {
  for (const auto& element : everyKind()) {
    SCOPED_TRACE(element->type);
    std::string bytes;
    encodeElement(*element, bytes);
    // The position is both input and output: reading starts there, and on success it moves to just
    // behind the element, which here is the end of the string.
    std::size_t at = 0;
    const std::unique_ptr<Element> back = decodeElement(bytes.data(), bytes.size(), at);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(at, bytes.size());
    std::string again;
    encodeElement(*back, again);
    EXPECT_EQ(again, bytes);
    // Every form cut short is refused, never read past its end.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      // The prefix is copied into a string of its own, so a read past its end leaves the buffer
      // instead of finding the remaining bytes. The loop starts at n = 0, so the empty form is
      // covered too.
      const std::string cut = bytes.substr(0, n);
      std::size_t start = 0;
      EXPECT_EQ(decodeElement(cut.data(), cut.size(), start), nullptr) << "cut at " << n;
      // A refusal must leave the position where it was, so a caller never continues from the
      // middle of a broken element.
      EXPECT_EQ(start, 0u);
    }
  }
  // A huge count is refused before anything is allocated for it.
  std::string huge;
  const int32_t type = kTypePolyline;
  // The form holds only a 4-byte type and an 8-byte count, 12 bytes together, yet claims 2^40
  // points. The count has to be checked against the bytes left, of which there are none.
  const std::uint64_t count = std::uint64_t{1} << 40;
  huge.append(reinterpret_cast<const char*>(&type), sizeof type);
  huge.append(reinterpret_cast<const char*>(&count), sizeof count);
  std::size_t at = 0;
  EXPECT_EQ(decodeElement(huge.data(), huge.size(), at), nullptr);
}

// A conversion that tells who converted the item: the process in status,
// the item's position in that process's sequence in diagnostics, and the
// item number as a point. It kills its worker on the item named.
struct Recorder {
  // SIZE_MAX matches no item, so by default no worker is killed.
  std::size_t killOn = SIZE_MAX;
  // Taken when the recorder is built, in the test's own process. Forked workers inherit the stored
  // value, so a different getpid() means the code is running in a worker.
  pid_t caller = ::getpid();

  void operator()(std::size_t item, ItemResult& result) const {
    // Each forked process continues its own copy of this counter from the value at the fork.
    // Numbers can therefore be compared only between items with the same process id.
    static int sequence = 0;
    // SIGKILL cannot be caught, so the worker ends at once without delivering this item. The test
    // on the caller lets the same item succeed when it is converted again in the calling process.
    if (item == killOn && ::getpid() != caller) ::kill(::getpid(), SIGKILL);
    result.status = static_cast<int32_t>(::getpid());
    result.diagnostics = std::to_string(sequence++);
    auto point = std::make_unique<PointElement>();
    point->position = Point3(static_cast<float>(item), 0, 0);
    result.elements.push_back(std::move(point));
  }
};

struct Taken {
  std::size_t item;
  int32_t process;
  int sequence;
  float x;
};

std::vector<Taken> runUnits(const Recorder& recorder, cad::WorkerReport& report) {
  // Items 0 and 2 depend on each other; item 4 belongs to no unit.
  const std::vector<std::vector<std::size_t>> units = {{0, 2}, {1}, {3}};
  std::vector<Taken> taken;
  // Five items, at most three workers. The second callback appends to a local vector, so it has to
  // run in the calling process; its pushes in a forked worker would be lost.
  report = cad::convertInWorkers(units, 5, 3, recorder, [&](std::size_t item, ItemResult& result) {
    const auto& point = static_cast<const PointElement&>(*result.elements.at(0));
    taken.push_back({item, result.status, std::stoi(result.diagnostics), point.position.x});
  });
  return taken;
}

TEST(WorkerRunner, UnitsRunInOneWorkerInOrderAndResultsComeInItemOrder) {
  const Recorder recorder;
  cad::WorkerReport report;
  const std::vector<Taken> taken = runUnits(recorder, report);
  EXPECT_EQ(report.started, 3);
  EXPECT_EQ(report.lost, 0);
  EXPECT_EQ(report.redone, 0u);
  ASSERT_EQ(taken.size(), 5u);
  for (std::size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(taken[i].item, i);
    EXPECT_EQ(taken[i].x, static_cast<float>(i));
  }
  // Items 0 and 2 form one unit, so they must share a worker and run in the order listed, although
  // item 1 is handed over between them.
  EXPECT_EQ(taken[0].process, taken[2].process);
  EXPECT_LT(taken[0].sequence, taken[2].sequence);
  for (std::size_t i : {0, 1, 2, 3}) EXPECT_NE(taken[i].process, recorder.caller) << i;
  // An item that no unit names is still converted, by the calling process itself.
  EXPECT_EQ(taken[4].process, recorder.caller);
}

TEST(WorkerRunner, AUnitWhoseWorkerDiesIsConvertedAgainHereWholeAndInOrder) {
  Recorder recorder;
  recorder.killOn = 2;  // after item 0 of the same unit was written
  cad::WorkerReport report;
  const std::vector<Taken> taken = runUnits(recorder, report);
  EXPECT_EQ(report.lost, 1);
  // The count is of items, not units: item 0 had already been converted, but the whole unit {0, 2}
  // is done again, which makes 2.
  EXPECT_EQ(report.redone, 2u);
  ASSERT_EQ(taken.size(), 5u);
  for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i].x, static_cast<float>(i));
  EXPECT_EQ(taken[0].process, recorder.caller);
  EXPECT_EQ(taken[2].process, recorder.caller);
  EXPECT_LT(taken[0].sequence, taken[2].sequence);
}

// With fewer than two workers nothing is forked: both units run in the calling process, and the
// results still come in item order.
TEST(WorkerRunner, OneWorkerOrOneUnitRunsHere) {
  for (const int workers : {0, 1}) {
    std::vector<std::size_t> items;
    const cad::WorkerReport report =
        cad::convertInWorkers({{0}, {1}}, 2, workers, Recorder{}, [&](std::size_t item, ItemResult& r) {
          EXPECT_EQ(r.status, ::getpid());
          items.push_back(item);
        });
    EXPECT_EQ(report.started, 0);
    EXPECT_EQ(items, (std::vector<std::size_t>{0, 1}));
  }
}

// Both runs write a file of the same name in sibling folders, which the caller must have created.
// The run with one worker is the reference.
void expectSameRuns(const std::string& input, const std::string& folder, int workers) {
  const ImportRun one = runImporter(input, folder + "/one/model.vno", 1);
  const ImportRun many = runImporter(input, folder + "/many/model.vno", workers);
  expectSameOutcome(one, folder + "/one/model.vno", many, folder + "/many/model.vno");
}

TEST(WorkerImport, ManyIndependentFacesGiveTheBytesLogAndConsoleOfOneProcess) {
  std::vector<TopoDS_Shape> faces;
  // The sites lie 30 apart and the widest solid, the torus, reaches 8 + 2 = 10 from its centre, so
  // no two sites touch. The angles are in radians and below a full turn, so the solids have flat
  // cut faces as well as curved ones.
  for (int i = 0; i < 6; ++i) {
    const gp_Ax2 at(gp_Pnt(30.0 * i, 0, 0), gp::DZ());
    for (const TopoDS_Shape& shape :
         {BRepPrimAPI_MakeSphere(at, 5, 2.0).Shape(), BRepPrimAPI_MakeTorus(at, 8, 2, 4.0).Shape(),
          BRepPrimAPI_MakeCylinder(at, 4, 9, 5.0).Shape()})
      for (TopExp_Explorer face(shape, TopAbs_FACE); face.More(); face.Next()) faces.push_back(face.Current());
  }
  const std::string folder = freshFolder("worker_faces");
  writeIges(folder + "/faces.igs", faces);
  std::filesystem::create_directories(folder + "/one");
  std::filesystem::create_directories(folder + "/many");
  expectSameRuns(folder + "/faces.igs", folder, 4);
}

TEST(WorkerImport, CorpusFilesGiveTheBytesLogAndConsoleOfOneProcess) {
  const std::filesystem::path corpus = std::filesystem::path(VARNO_CORPUS_DIR) / "iges";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no IGES corpus at " << corpus;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".igs" && ext != ".iges") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string folder = freshFolder("worker_corpus_" + entry.path().stem().string());
    std::filesystem::create_directories(folder + "/one");
    std::filesystem::create_directories(folder + "/many");
    expectSameRuns(entry.path().string(), folder, 6);
  }
}

}  // namespace
}  // namespace varno::iges::test
