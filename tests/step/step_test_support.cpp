// SPDX-License-Identifier: Apache-2.0
#include "step_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <BRepAdaptor_Curve.hxx>
#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Tool.hxx>
#include <BSplCLib.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>

#include "step/import_driver.h"

namespace varno::step::test {

using iges::test::evaluateArc;
using iges::test::evaluateSplineCurve;

// The write parameters are Open CASCADE statics, shared by the whole process rather than held by
// this writer. The writer is built before they are set, because its constructor is what registers
// them. ASSERT_EQ returns from the function it stands in, so this has to stay void.
void writeStep(const std::string& path, const TopoDS_Shape& shape, const char* unit, bool assembly) {
  cad::prepareOpenCascade();  // the writer's messages would mix with the test's
  STEPControl_Writer writer;
  Interface_Static::SetCVal("write.step.unit", unit);
  Interface_Static::SetIVal("write.step.assembly", assembly ? 1 : 0);
  ASSERT_EQ(writer.Transfer(shape, STEPControl_AsIs), IFSelect_RetDone);
  ASSERT_EQ(writer.Write(path.c_str()), IFSelect_RetDone);
  // Both parameters go back to the defaults used here, since a later writer in the same process
  // would otherwise inherit inches or the assembly mode.
  Interface_Static::SetIVal("write.step.assembly", 0);
  Interface_Static::SetCVal("write.step.unit", "MM");
}

// One writer takes all the shapes, so each Transfer adds to the same model and a single Write puts
// them into one file. The assembly parameter is not set here and stands at 0 after a completed
// writeStep.
void writeStepRoots(const std::string& path, const std::vector<TopoDS_Shape>& shapes) {
  cad::prepareOpenCascade();
  STEPControl_Writer writer;
  Interface_Static::SetCVal("write.step.unit", "MM");
  for (const TopoDS_Shape& shape : shapes) ASSERT_EQ(writer.Transfer(shape, STEPControl_AsIs), IFSelect_RetDone);
  ASSERT_EQ(writer.Write(path.c_str()), IFSelect_RetDone);
}

// Runs the driver inside the test process, with argv laid out as main would get it and the console
// caught in a stream. The drawing and log are collected from the output path afterwards, so the
// run must have finished first.
ImportRun runStepImport(const std::string& input, const std::string& output) {
  std::ostringstream console;
  const char* argv[] = {"stepimport", input.c_str(), output.c_str()};
  const int exitCode = runImport(3, argv, console);
  return iges::test::collectRun(exitCode, console.str(), output);
}

// Same path as the overload above, but the caller picks the number of workers and passes a hook
// through to the driver.
ImportRun runStepImport(const std::string& input, const std::string& output, int workers,
                        const WorkerRootHook& beforeWorkerRoot) {
  std::ostringstream console;
  const char* argv[] = {"stepimport", input.c_str(), output.c_str()};
  const int exitCode = runImportWithWorkers(3, argv, console, workers, beforeWorkerRoot);
  return iges::test::collectRun(exitCode, console.str(), output);
}

// Entry i - 1 belongs to root i. A root that fails to transfer leaves a null shape in its place,
// so the size still equals the file's root count. A file that cannot be read gives an empty list.
std::vector<TopoDS_Shape> transferredRoots(const std::string& path) {
  std::vector<TopoDS_Shape> roots;
  STEPControl_Reader reader;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return roots;
  for (int i = 1; i <= reader.NbRootsForTransfer(); ++i) {
    roots.push_back(reader.TransferRoot(i) ? reader.OneShape() : TopoDS_Shape());
    // The reader accumulates the results of its transfers. Without this, OneShape would return the
    // earlier roots together with the current one.
    reader.ClearShapes();
  }
  return roots;
}

// The explorer visits a shared face once per use and gives it the location of that use. A part
// with 7 faces placed twice therefore yields 14 faces, each where its instance stands.
std::vector<TopoDS_Face> facesOf(const TopoDS_Shape& shape) {
  std::vector<TopoDS_Face> faces;
  for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) faces.push_back(TopoDS::Face(e.Current()));
  return faces;
}

std::vector<TopoDS_Shape> freeEdgesOf(const TopoDS_Shape& shape) {
  TopTools_IndexedDataMapOfShapeListOfShape faces;
  TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, faces);
  std::vector<TopoDS_Shape> edges;
  for (TopExp_Explorer e(shape, TopAbs_EDGE); e.More(); e.Next()) {
    const int index = faces.FindIndex(e.Current());
    // The map also lists edges that no face uses, with an empty list of ancestors, so emptiness is
    // what marks an edge as free.
    if (index == 0 || faces.FindFromIndex(index).IsEmpty()) edges.push_back(e.Current());
  }
  return edges;
}

namespace {

// The record's surface as an Open CASCADE B-spline.
Handle(Geom_BSplineSurface) surfaceOf(const reader::SplineSurfacePayload& s) {
  // Records store each knot repeated, while Geom_BSplineSurface wants distinct knots with
  // multiplicities: 0 0 0 0 1 1 1 1 becomes knots 0 1 and multiplicities 4 4.
  auto knotsAndMults = [](const reader::DoubleArray& flat, Handle(TColStd_HArray1OfReal) & knots,
                          Handle(TColStd_HArray1OfInteger) & mults) {
    TColStd_Array1OfReal all(1, static_cast<int>(flat.size()));
    for (size_t i = 0; i < flat.size(); ++i) all(static_cast<int>(i) + 1) = flat[i];
    const int distinct = BSplCLib::KnotsLength(all);
    knots = new TColStd_HArray1OfReal(1, distinct);
    mults = new TColStd_HArray1OfInteger(1, distinct);
    BSplCLib::Knots(all, knots->ChangeArray1(), mults->ChangeArray1());
  };
  Handle(TColStd_HArray1OfReal) uKnots, vKnots;
  Handle(TColStd_HArray1OfInteger) uMults, vMults;
  knotsAndMults(s.uKnots, uKnots, uMults);
  knotsAndMults(s.vKnots, vKnots, vMults);
  TColgp_Array2OfPnt poles(1, s.rows, 1, s.columns);
  TColStd_Array2OfReal weights(1, s.rows, 1, s.columns);
  for (int r = 0; r < s.rows; ++r) {
    for (int c = 0; c < s.columns; ++c) {
      // Poles lie row by row, with rows along u. With 3 columns, r = 1 and c = 2 read index 5 and
      // fill poles(2, 3), as Open CASCADE arrays here start at 1.
      const reader::Pole& p = s.poles[static_cast<size_t>(r * s.columns + c)];
      poles(r + 1, c + 1) = gp_Pnt(p.x, p.y, p.z);
      weights(r + 1, c + 1) = p.w;
    }
  }
  return new Geom_BSplineSurface(poles, weights, uKnots->Array1(), vKnots->Array1(), uMults->Array1(), vMults->Array1(),
                                 s.uDegree, s.vDegree);
}

// Even-odd over every polyline of every loop, so a point in a hole is out.
bool insideLoops(const reader::SplineSurfacePayload& s, double u, double v) {
  bool inside = false;
  for (const reader::TrimLoop& loop : s.trimLoops) {
    for (const reader::TrimPolyline& polyline : loop) {
      for (size_t i = 0; i + 1 < polyline.points.size(); ++i) {
        const reader::Uv& a = polyline.points[i];
        const reader::Uv& b = polyline.points[i + 1];
        // Counts crossings of a ray towards larger u. From a = (0, 0) to b = (2, 4), v = 1 crosses
        // at u = 0.5, so u = 0.2 flips and u = 0.7 does not. The strict comparison on both ends
        // counts a shared vertex once and skips segments of constant v, which would divide by
        // zero.
        if ((a.v > v) != (b.v > v) && u < a.u + (v - a.v) * (b.u - a.u) / (b.v - a.v)) inside = !inside;
      }
    }
  }
  return inside;
}

// Points inside the face, with their parameters on the face's surface.
std::vector<gp_Pnt> pointsInside(const TopoDS_Face& face) {
  double u0, u1, v0, v1;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  BRepTopAdaptor_FClass2d classifier(face, 1e-9);
  // This overload applies the face's location, so the sampled points are in model space like the
  // record's poles.
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
  std::vector<gp_Pnt> points;
  const int n = 16;
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      // Samples sit at the centres of 17 x 17 cells, from 0.5/17 to 16.5/17 of the range, so none
      // falls on the bounds themselves.
      const double u = u0 + (u1 - u0) * (i + 0.5) / (n + 1);
      const double v = v0 + (v1 - v0) * (j + 0.5) / (n + 1);
      if (classifier.Perform(gp_Pnt2d(u, v)) == TopAbs_IN) points.push_back(surface->Value(u, v));
    }
  }
  return points;
}

// How many of the points lie on the surface, inside its loops. A point
// outside the loops but within boundaryMargin of the face's boundary
// counts as held (see expectFaceDrawn).
size_t pointsOnRecord(const reader::SplineSurfacePayload& s, const std::vector<gp_Pnt>& points, double tolerance,
                      const TopoDS_Face& face, double boundaryMargin) {
  const Handle(Geom_BSplineSurface) surface = surfaceOf(s);
  size_t held = 0;
  for (const gp_Pnt& p : points) {
    GeomAPI_ProjectPointOnSurf projection(p, surface);
    // One point off the surface rules the record out, whatever the others do.
    if (projection.NbPoints() < 1 || projection.LowerDistance() > tolerance) return 0;
    double pu = 0.0, pv = 0.0;
    projection.LowerDistanceParameters(pu, pv);
    // The parameters come from the projection on the record's surface, because its loops are drawn
    // in that parameter space and not in the face's.
    if (insideLoops(s, pu, pv)) {
      ++held;
    } else if (boundaryMargin > 0.0) {
      double nearest = 1e300;
      for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next())
        nearest = std::min(nearest, iges::test::distanceToShape(p, e.Current()));
      if (nearest < boundaryMargin) ++held;
    }
  }
  return held;
}

// The record's points, dense enough along arcs and splines for the tests'
// tolerance; empty for records that are not curves.
std::vector<gp_Pnt> curvePoints(const reader::Record& record) {
  std::vector<gp_Pnt> points;
  const int n = 512;
  if (const auto* list = std::get_if<reader::PointList>(&record.payload)) {
    // Each segment is sampled with both its ends, so inner vertices appear twice, which does not
    // affect a nearest-distance search. A list with fewer than two points yields nothing.
    for (size_t i = 0; i + 1 < list->points.size(); ++i) {
      const gp_Pnt a(list->points[i].x, list->points[i].y, list->points[i].z);
      const gp_Pnt b(list->points[i + 1].x, list->points[i + 1].y, list->points[i + 1].z);
      for (int k = 0; k <= n; ++k) points.push_back(gp_Pnt(a.XYZ() + (b.XYZ() - a.XYZ()) * (double(k) / n)));
    }
  } else if (const auto* arc = std::get_if<reader::ArcPayload>(&record.payload)) {
    for (int k = 0; k <= n; ++k)
      points.push_back(evaluateArc(*arc, arc->startAngle + (arc->endAngle - arc->startAngle) * k / n));
  } else if (const auto* curve = std::get_if<reader::SplineCurvePayload>(&record.payload)) {
    const double t0 = curve->knots[0];
    const double t1 = curve->knots[curve->knots.size() - 1];
    for (int k = 0; k <= n; ++k)
      points.push_back(evaluateSplineCurve(curve->degree, curve->knots, curve->poles, t0 + (t1 - t0) * k / n));
  }
  return points;
}

}  // namespace

// Returns the index of the first surface record that holds every sampled point, which lets callers
// detect two faces claiming one record. Tolerance and margin scale with modelSize: for a size of
// 50 they are 0.0005 and, with a margin of 0.02, 1.
int expectFaceDrawn(const ImportRun& run, const TopoDS_Face& face, double modelSize, double boundaryMargin) {
  const std::vector<gp_Pnt> points = pointsInside(face);
  EXPECT_GT(points.size(), 10u) << "too few points inside the face to judge it";
  const double tolerance = 1e-5 * modelSize;
  for (size_t k = 0; k < run.records.size(); ++k) {
    const auto* s = std::get_if<reader::SplineSurfacePayload>(&run.records[k].payload);
    if (s == nullptr) continue;
    if (pointsOnRecord(*s, points, tolerance, face, boundaryMargin * modelSize) == points.size())
      return static_cast<int>(k);
  }
  // Reached only when no record held the face; the records are measured again just to put the best
  // count into the failure message.
  size_t best = 0;
  for (const reader::Record& record : run.records) {
    if (const auto* s = std::get_if<reader::SplineSurfacePayload>(&record.payload))
      best = std::max(best, pointsOnRecord(*s, points, tolerance, face, boundaryMargin * modelSize));
  }
  ADD_FAILURE() << "no surface record holds the face's " << points.size() << " points (at best " << best
                << "; 0 when some point lies off every surface)";
  return -1;
}

// Compares nine points of the edge, both ends included, with the nearest sampled point of each
// record, so the direction in which the curve was drawn does not matter. The sampling step must
// stay small against the tolerance: at size 50 that is 0.05, while a segment 20 long is sampled
// every 0.039.
int expectEdgeDrawn(const ImportRun& run, const TopoDS_Shape& edge, double modelSize) {
  const BRepAdaptor_Curve curve(TopoDS::Edge(edge));
  const double tolerance = 1e-3 * modelSize;
  for (size_t k = 0; k < run.records.size(); ++k) {
    const std::vector<gp_Pnt> drawn = curvePoints(run.records[k]);
    if (drawn.empty()) continue;
    bool all = true;
    for (int i = 0; i <= 8 && all; ++i) {
      const gp_Pnt p = curve.Value(curve.FirstParameter() + (curve.LastParameter() - curve.FirstParameter()) * i / 8);
      double best = 1e300;
      for (const gp_Pnt& q : drawn) best = std::min(best, p.Distance(q));
      all = best < tolerance;
    }
    if (all) return static_cast<int>(k);
  }
  ADD_FAILURE() << "no curve record runs along the free edge";
  return -1;
}

}  // namespace varno::step::test
