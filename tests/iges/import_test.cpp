// SPDX-License-Identifier: Apache-2.0
// IGES files written by Open CASCADE from shapes built here, imported and
// read back: element kinds, order, console lines, and the geometry of
// every record checked against the shapes it came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <gp_Circ.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include "iges_shapes.h"
#include "iges_test_support.h"
#include "tests/support/case_names.h"

namespace varno::iges::test {
namespace {

using reader::ArcPayload;
using reader::PointList;
using reader::SplineCurvePayload;
using reader::SplineSurfacePayload;

// Checks the whole way from a shape to a drawing: shapes are written to IGES, imported in process,
// and read back as records. A table of cases drives one parameterized test, which compares record
// kinds, console lines and the log's count, then measures the geometry. worstDeviation does the
// measuring by sampling each known record kind and taking the distance to the source shape,
// relative to its size. Separate tests look at details of single records, at locations, and at
// coordinates far from the origin.
constexpr std::int32_t kPolyline = format::kRecordPolyline;
constexpr std::int32_t kArc = format::kRecordArc;
constexpr std::int32_t kCurve = format::kRecordSplineCurve;
constexpr std::int32_t kSurface = format::kRecordSplineSurface;

// Gathers a case's shapes into one, so that distances and size refer to the model as a whole. The
// shapes keep their own locations.
TopoDS_Shape compoundOf(const std::vector<TopoDS_Shape>& shapes) {
  BRep_Builder builder;
  TopoDS_Compound compound;
  builder.MakeCompound(compound);
  for (const TopoDS_Shape& s : shapes) builder.Add(compound, s);
  return compound;
}

// Smallest distance from p to the underlying surfaces of the shape's faces.
double distanceToSurfaces(const gp_Pnt& p, const TopoDS_Shape& shape) {
  // Stays at 1e300 when there is no face or no projection, so a surface record without a source
  // surface gives a huge deviation.
  double best = 1e300;
  for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
    // The surface is used without the face's trimming. The point (7, 5, 1) in the hole of
    // planarFaceWithHole is at distance 0 from the plane, but 1 from the nearest edge of the face.
    GeomAPI_ProjectPointOnSurf projection(p, BRep_Tool::Surface(TopoDS::Face(e.Current())));
    // LowerDistance raises an exception when no projection was found.
    if (projection.NbPoints() > 0) best = std::min(best, projection.LowerDistance());
  }
  return best;
}

// Largest distance, relative to the model size, between the drawn records
// and the shapes; checks along the way that trim loops close and stay
// inside the surface's parameter box.
double worstDeviation(const ImportRun& run, const TopoDS_Shape& source) {
  const double size = shapeSize(source);
  // A run without records returns 0, and payloads of other types are passed over, so a small
  // result means something only together with a check on the records.
  double worst = 0.0;
  auto note = [&](const gp_Pnt& p) { worst = std::max(worst, distanceToShape(p, source) / size); };
  for (const reader::Record& record : run.records) {
    if (const auto* list = std::get_if<PointList>(&record.payload)) {
      // Only the stored points are measured, not the straight lines between them.
      for (const reader::Point3& p : list->points) note(gp_Pnt(p.x, p.y, p.z));
    } else if (const auto* arc = std::get_if<ArcPayload>(&record.payload)) {
      // Seventeen samples with both ends included: a full circle is checked every 22.5 degrees.
      for (int i = 0; i <= 16; ++i) {
        note(evaluateArc(*arc, arc->startAngle + (arc->endAngle - arc->startAngle) * i / 16.0));
      }
    } else if (const auto* curve = std::get_if<SplineCurvePayload>(&record.payload)) {
      // The first and last knots bound the parameter range because the knots are clamped at both
      // ends.
      const double t0 = curve->knots[0];
      const double t1 = curve->knots[curve->knots.size() - 1];
      for (int i = 0; i <= 32; ++i) {
        note(evaluateSplineCurve(curve->degree, curve->knots, curve->poles, t0 + (t1 - t0) * i / 32.0));
      }
    } else if (const auto* surface = std::get_if<SplineSurfacePayload>(&record.payload)) {
      const double u0 = surface->uKnots[0];
      const double u1 = surface->uKnots[surface->uKnots.size() - 1];
      const double v0 = surface->vKnots[0];
      const double v1 = surface->vKnots[surface->vKnots.size() - 1];
      for (int i = 0; i <= 8; ++i) {
        for (int j = 0; j <= 8; ++j) {
          const gp_Pnt p = evaluateSplineSurface(*surface, u0 + (u1 - u0) * i / 8.0, v0 + (v1 - v0) * j / 8.0);
          // The 81 samples cover the whole parameter box, including parts that the loops cut away,
          // so they are measured against the untrimmed surfaces and not through note.
          worst = std::max(worst, distanceToSurfaces(p, source) / size);
        }
      }
      // Trim loops: inside the box, closed, and on the face's boundary.
      const double slack = 1e-6 * std::max(u1 - u0, v1 - v0);
      for (const reader::TrimLoop& loop : surface->trimLoops) {
        std::vector<reader::Uv> ends;  // first and last point of each polyline
        for (const reader::TrimPolyline& polyline : loop) {
          // A single point has no separate start and end, so it could not join two neighbours.
          EXPECT_GE(polyline.points.size(), 2u);
          for (const reader::Uv& uv : polyline.points) {
            EXPECT_GE(uv.u, u0 - slack);
            EXPECT_LE(uv.u, u1 + slack);
            EXPECT_GE(uv.v, v0 - slack);
            EXPECT_LE(uv.v, v1 + slack);
            // Goes through note and so uses the trimmed face: a loop point that strays into the
            // hole or past the outline counts as deviation. A point inside the face would still
            // measure 0.
            note(evaluateSplineSurface(*surface, uv.u, uv.v));
          }
          // The list holds pairs, so polyline number m has its first point at 2m and its last at
          // 2m + 1.
          ends.push_back(polyline.points[0]);
          ends.push_back(polyline.points[polyline.points.size() - 1]);
        }
        for (size_t k = 0; k + 1 < ends.size(); k += 2) {
          const reader::Uv& last = ends[k + 1];
          // The index wraps round to close the loop. With four polylines there are eight ends, and
          // for k = 6 the last point, ends[7], must meet ends[0]. A loop of a single polyline must
          // meet itself.
          const reader::Uv& next = ends[(k + 2) % ends.size()];
          // Compared without a tolerance: neighbouring polylines must store the very same
          // parameter values at their joint.
          EXPECT_EQ(last.u, next.u) << "loop does not join exactly";
          EXPECT_EQ(last.v, next.v) << "loop does not join exactly";
        }
      }
    }
  }
  return worst;
}

// shapes is a function so that the geometry is built when the test runs, not when the table is
// made. kinds is in file order, and each entry of geometryLines covers one record or a range of
// them.
struct FixtureCase {
  const char* name;
  std::function<std::vector<TopoDS_Shape>()> shapes;
  bool brep;
  std::vector<std::int32_t> kinds;
  std::vector<std::string> geometryLines;  // the "-> Geometry" console lines in order
};

// The expected values also show how edges are grouped. wire_with_circle has five edges but three
// records, the curve listed before the two polylines although the arc lies in the middle. The
// small box is 0.001 × 0.002 × 0.003.
std::vector<FixtureCase> fixtureCases() {
  return {
      {"closed_square_wire",
       [] { return std::vector<TopoDS_Shape>{squareWire()}; },
       false,
       {kPolyline},
       {"-> Geometry 1"}},
      {"wire_with_circle",
       [] { return std::vector<TopoDS_Shape>{wireWithCircle()}; },
       false,
       {kCurve, kPolyline, kPolyline},
       {"-> Geometry 1-3"}},
      {"lone_circle", [] { return std::vector<TopoDS_Shape>{loneCircle()}; }, false, {kArc}, {"-> Geometry 1"}},
      {"bspline_and_ellipse",
       [] {
         // Two separate shapes give two geometry lines, whereas the two edges of
         // located_nested_compound share the one line "1-2".
         return std::vector<TopoDS_Shape>{bsplineEdge(), ellipseEdge()};
       },
       false,
       {kCurve, kCurve},
       {"-> Geometry 1", "-> Geometry 2"}},
      {"planar_face_with_hole",
       [] { return std::vector<TopoDS_Shape>{planarFaceWithHole()}; },
       false,
       {kSurface},
       {"-> Geometry 1"}},
      {"shuffled_face", [] { return std::vector<TopoDS_Shape>{shuffledFace()}; }, false, {kSurface}, {"-> Geometry 1"}},
      {"box_solid",
       [] { return std::vector<TopoDS_Shape>{boxSolid()}; },
       true,
       {kSurface, kSurface, kSurface, kSurface, kSurface, kSurface},
       {"-> Geometry 1-6"}},
      {"box_solid_thousandths_across",
       [] { return std::vector<TopoDS_Shape>{scaled(boxSolid(), 1e-4)}; },
       true,
       {kSurface, kSurface, kSurface, kSurface, kSurface, kSurface},
       {"-> Geometry 1-6"}},
      {"located_nested_compound",
       [] { return std::vector<TopoDS_Shape>{locatedNestedCompound()}; },
       false,
       {kPolyline, kArc},
       {"-> Geometry 1-2"}},
  };
}

// gtest prints a case by its name rather than as a dump of its bytes.
void PrintTo(const FixtureCase& c, std::ostream* out) { *out << c.name; }

class ImportFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(ImportFixture, KindsOrderConsoleAndGeometry) {
  const FixtureCase& c = GetParam();
  const std::string folder = freshFolder(std::string("import_") + c.name);
  const std::vector<TopoDS_Shape> shapes = c.shapes();
  writeIges(folder + "/part_igs", shapes, c.brep);
  const ImportRun run = runImporter(folder + "/part_igs", folder + "/part");
  // The assertions stop the test here, since an import that failed or cannot be read back leaves
  // nothing useful to compare.
  ASSERT_EQ(run.exitCode, 0) << run.console;
  ASSERT_TRUE(run.readError.empty()) << run.readError;
  EXPECT_EQ(run.kinds(), c.kinds);

  std::vector<std::string> geometry;
  for (const std::string& line : run.consoleLines()) {
    // rfind with position 0 tests for a prefix. Every other console line must be a transfer
    // message, so an unexpected warning fails the test.
    if (line.rfind("-> Geometry ", 0) == 0)
      geometry.push_back(line);
    else
      EXPECT_EQ(line.rfind("Transfert de l'entite ", 0), 0u) << line;
  }
  EXPECT_EQ(geometry, c.geometryLines);
  const std::vector<std::string> logLines = run.logLines();
  // Guards the call to back, which is undefined on an empty vector.
  ASSERT_FALSE(logLines.empty());
  // Ties the count the importer reports to the number of records actually read from the drawing.
  EXPECT_EQ(logLines.back(), "   Nombre d'entites importees : " + std::to_string(run.records.size()));

  const double deviation = worstDeviation(run, compoundOf(shapes));
  std::cout << "[ deviation ] " << c.name << ": " << deviation << " of the model size\n";
  // The limit is relative to the size: for the box of 10 × 20 × 30 it allows about 3e-5 units, for
  // the scaled one about 3e-9.
  EXPECT_LT(deviation, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(IgesShapes, ImportFixture, ::testing::ValuesIn(fixtureCases()), varno::test::CaseName{});

// Details the table does not show: the shape of each record.
TEST(IgesImportDetails, PolylineArcAndLoopsHaveTheirShape) {
  const std::string folder = freshFolder("import_details");
  writeIges(folder + "/part_igs", {squareWire(), loneCircle(), planarFaceWithHole()});
  const ImportRun run = runImporter(folder + "/part_igs", folder + "/part");
  ASSERT_EQ(run.exitCode, 0);
  // Must hold before the payloads are read: the indices below follow the order of the written
  // shapes, and std::get throws on a different type.
  ASSERT_EQ(run.kinds(), (std::vector<std::int32_t>{kPolyline, kArc, kSurface}));

  const auto& square = std::get<PointList>(run.records[0].payload);
  // Four corners and the first one repeated, which is how the closed square is expected to be
  // stored.
  ASSERT_EQ(square.points.size(), 5u);
  EXPECT_EQ(square.points[0].x, square.points[4].x);
  EXPECT_EQ(square.points[0].y, square.points[4].y);

  const auto& arc = std::get<ArcPayload>(run.records[1].payload);
  EXPECT_DOUBLE_EQ(arc.radius, 5.0);
  EXPECT_EQ(arc.startAngle, 0.0);
  EXPECT_NEAR(arc.endAngle, 360.0, 1e-4);
  EXPECT_EQ(arc.flag, 0);
  // Entries 3, 7 and 11 are the translation of the frame, so the centre (1, 2, 3) is expected
  // there.
  EXPECT_NEAR(arc.matrix[3], 1.0, 1e-6);
  EXPECT_NEAR(arc.matrix[7], 2.0, 1e-6);
  EXPECT_NEAR(arc.matrix[11], 3.0, 1e-6);

  const auto& face = std::get<SplineSurfacePayload>(run.records[2].payload);
  ASSERT_EQ(face.trimLoops.size(), 2u);
  std::vector<size_t> polylines;
  for (const reader::TrimLoop& loop : face.trimLoops) polylines.push_back(loop.size());
  // One loop for the outline and one for the hole, each with one polyline per side of its
  // rectangle.
  EXPECT_EQ(polylines, (std::vector<size_t>{4, 4}));
}

// The checker itself: the located shape drawn without its locations would
// be far from where the records are.
TEST(IgesImportDetails, LocationsAreApplied) {
  const std::string folder = freshFolder("import_located");
  const TopoDS_Shape located = locatedNestedCompound();
  writeIges(folder + "/part_igs", {located});
  const ImportRun run = runImporter(folder + "/part_igs", folder + "/part");
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_LT(worstDeviation(run, located), 1e-6);
  // Without locations the edge lies at x = 0 to 10, while its record lies at y = 100 to 110,
  // several times the size of the shape away. This also fails for a run without records, whose
  // deviation would be 0.
  EXPECT_GT(worstDeviation(run, locatedNestedCompound(false)), 0.1);
}

// Far from the origin the float storage of the model, not the conversion,
// bounds the fidelity: half a float step of the largest coordinate.
TEST(IgesImportDetails, FarFromTheOriginFloatRoundingBoundsTheDeviation) {
  const std::string folder = freshFolder("import_far");
  const std::vector<TopoDS_Shape> shapes = {
      BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(1000, 1000, 0), gp_Dir(0, 0, 1)), 1)).Edge(),
      segment(gp_Pnt(1000, 1000, 0), gp_Pnt(1001.3, 1000.7, 0.2))};
  writeIges(folder + "/part_igs", shapes);
  const ImportRun run = runImporter(folder + "/part_igs", folder + "/part");
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.kinds(), (std::vector<std::int32_t>{kArc, kPolyline}));
  const TopoDS_Shape far = compoundOf(shapes);
  const double deviation = worstDeviation(run, far);
  // The rounding error can occur in all three coordinates, hence the factor sqrt(3), and the
  // division makes it relative like the deviation. The model is about 2.3 across, so the bound is
  // near 4.5e-5, well above the 1e-6 used for the cases in the table.
  const double bound = 0.5 * FLT_EPSILON * 1001.3 * std::sqrt(3.0) / shapeSize(far);
  std::cout << "[ deviation ] far from the origin: " << deviation << " of the model size (float bound " << bound
            << ")\n";
  EXPECT_LT(deviation, bound);
}

}  // namespace
}  // namespace varno::iges::test
