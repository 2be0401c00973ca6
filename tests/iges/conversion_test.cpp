// SPDX-License-Identifier: Apache-2.0
// Conversion of shapes built in code straight into the drawing model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepLib.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <GeomConvert.hxx>
#include <BRepTools.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <Geom_Plane.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <Standard_Failure.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "cad/conversion.h"
#include "iges/import_driver.h"
#include "cad/occ_guard.h"
#include "iges_shapes.h"
#include "iges_test_support.h"
#include "model/drawing_model.h"

namespace varno::iges::test {

using namespace varno::cad;
namespace {

std::vector<int32_t> typesOf(const DrawingModel& model) {
  std::vector<int32_t> types;
  for (int32_t i = 0; i < model.elements.count(); ++i) types.push_back(model.elements.elementAt(i)->type);
  return types;
}

// The traversal and the face conversion with face diagnostics on standard
// output; the tests that read the diagnostics make their own.
void convert(DrawingModel& model, const TopoDS_Shape& shape) {
  FaceDiagnostics diagnostics(std::cout);
  convertShape(model, shape, diagnostics);
}

int32_t fill(const TopoDS_Face& face, SplineSurfaceElement& element) {
  FaceDiagnostics diagnostics(std::cout);
  return fillSplineSurface(face, element, diagnostics);
}

template <typename T>
T& elementAs(DrawingModel& model, int32_t index) {
  Element* element = model.elements.elementAt(index);
  EXPECT_NE(element, nullptr);
  return *static_cast<T*>(element);
}

TopoDS_Wire wireOf(const std::vector<TopoDS_Edge>& edges) {
  BRep_Builder builder;
  TopoDS_Wire wire;
  builder.MakeWire(wire);
  for (const TopoDS_Edge& e : edges) builder.Add(wire, e);
  return wire;
}

void expectPoint(const Point3& p, double x, double y, double z) {
  EXPECT_FLOAT_EQ(p.x, static_cast<float>(x));
  EXPECT_FLOAT_EQ(p.y, static_cast<float>(y));
  EXPECT_FLOAT_EQ(p.z, static_cast<float>(z));
}

// --- Edges and wires. ---

TEST(IgesWire, ClosedSquareBecomesOnePolylineOfFivePoints) {
  DrawingModel model;
  convert(model, squareWire());
  ASSERT_EQ(typesOf(model), (std::vector<int32_t>{kTypePolyline}));
  auto& polyline = elementAs<PolylineElement>(model, 0);
  ASSERT_EQ(polyline.count(), 5);
  expectPoint(polyline.point(0), 0, 0, 0);
  expectPoint(polyline.point(2), 10, 10, 0);
  expectPoint(polyline.point(4), 0, 0, 0);
}

TEST(IgesWire, CircleSplitsTheSegmentsIntoTwoPolylines) {
  DrawingModel model;
  convert(model, wireWithCircle());
  ASSERT_EQ(typesOf(model), (std::vector<int32_t>{kTypeSplineCurve, kTypePolyline, kTypePolyline}));
  auto& first = elementAs<PolylineElement>(model, 1);
  auto& second = elementAs<PolylineElement>(model, 2);
  ASSERT_EQ(first.count(), 3);
  ASSERT_EQ(second.count(), 3);
  expectPoint(first.point(0), 0, 0, 0);
  expectPoint(first.point(2), 20, 0, 0);
  expectPoint(second.point(0), 30, 0, 0);
  expectPoint(second.point(2), 50, 0, 0);
}

TEST(IgesWire, SegmentsJoinOnlyWhenCloserThanTheMergeTolerance) {
  struct Case {
    double gap;
    bool reversed;
    std::vector<int32_t> types;
  };
  const Case cases[] = {
      {0.0, false, {kTypePolyline}},           {0.0009, false, {kTypePolyline}},
      {0.0011, false, {kTypeLine, kTypeLine}}, {0.5, false, {kTypeLine, kTypeLine}},
      {0.0, true, {kTypeLine, kTypeLine}},  // starts where the first one starts
  };
  for (const Case& c : cases) {
    DrawingModel model;
    const TopoDS_Edge second = c.reversed ? segment(gp_Pnt(0, 0, 0), gp_Pnt(0, 7, 0))
                                          : segment(gp_Pnt(5 + c.gap, 0, 0), gp_Pnt(5 + c.gap, 7, 0));
    convert(model, wireOf({segment(gp_Pnt(0, 0, 0), gp_Pnt(5, 0, 0)), second}));
    EXPECT_EQ(typesOf(model), c.types) << "gap " << c.gap << (c.reversed ? " reversed" : "");
  }
}

TEST(IgesWire, OnlyNeighboursInListOrderChain) {
  // line, spline, line, line: the lone first line stays, the last two merge.
  DrawingModel model;
  convert(model, wireOf({segment(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)), bsplineEdge(),
                         segment(gp_Pnt(1, 0, 0), gp_Pnt(2, 0, 0)), segment(gp_Pnt(2, 0, 0), gp_Pnt(3, 0, 0))}));
  EXPECT_EQ(typesOf(model), (std::vector<int32_t>{kTypeLine, kTypeSplineCurve, kTypePolyline}));
}

TEST(IgesEdge, LoneEdgesByCurveClass) {
  DrawingModel model;
  convert(model, segment(gp_Pnt(1, 2, 3), gp_Pnt(4, 5, 6)));
  convert(model, loneCircle());
  convert(model, bsplineEdge());
  convert(model, ellipseEdge());
  ASSERT_EQ(typesOf(model), (std::vector<int32_t>{kTypeLine, kTypeArc, kTypeSplineCurve, kTypeSplineCurve}));
  auto& line = elementAs<LineElement>(model, 0);
  expectPoint(line.start, 1, 2, 3);
  expectPoint(line.end, 4, 5, 6);
  auto& arc = elementAs<ArcElement>(model, 1);
  expectPoint(arc.centre, 1, 2, 3);
  EXPECT_FLOAT_EQ(arc.radius, 5.0f);
  EXPECT_EQ(arc.start, 0.0f);
  EXPECT_FLOAT_EQ(arc.end, static_cast<float>(2 * M_PI));
  EXPECT_EQ(arc.arcFlag, 0);
  for (int32_t i : {2, 3}) {
    auto& spline = elementAs<SplineCurveElement>(model, i);
    EXPECT_EQ(spline.knotCount(), spline.poleCount() + spline.degree + 1);
  }
  auto& bspline = elementAs<SplineCurveElement>(model, 2);
  EXPECT_EQ(bspline.degree, 3);
  EXPECT_EQ(bspline.poleCount(), 5);
  EXPECT_FLOAT_EQ(bspline.knot(4), 0.4f);
  EXPECT_EQ(bspline.pole(1).w, 1.0f);
}

TEST(IgesEdge, ParameterSpaceOnlyEdgeGetsA3DCurve) {
  Handle(Geom_Plane) plane = new Geom_Plane(gp_Pln(gp_Pnt(0, 0, 5), gp_Dir(0, 0, 1)));
  Handle(Geom2d_Line) line = new Geom2d_Line(gp_Pnt2d(1, 1), gp_Dir2d(1, 0));
  const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(line, plane, 0.0, 3.0).Edge();
  double first = 0.0, last = 0.0;
  ASSERT_TRUE(BRep_Tool::Curve(edge, first, last).IsNull());
  DrawingModel model;
  convert(model, edge);
  ASSERT_EQ(model.elements.count(), 1);
  float box[6];
  ASSERT_EQ(model.elements.elementAt(0)->getBounds(box), 0);
  EXPECT_NEAR(box[0], 1.0, 1e-5);
  EXPECT_NEAR(box[1], 4.0, 1e-5);
  EXPECT_NEAR(box[4], 5.0, 1e-5);
}

TEST(IgesEdge, EdgeWithoutAnyCurveIsSkipped) {
  BRep_Builder builder;
  TopoDS_Edge edge;
  builder.MakeEdge(edge);
  builder.Add(edge, BRepBuilderAPI_MakeVertex(gp_Pnt(1, 1, 1)).Vertex());
  builder.Degenerated(edge, Standard_True);
  DrawingModel model;
  convert(model, edge);
  convert(model, wireOf({edge, segment(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0))}));
  EXPECT_EQ(typesOf(model), (std::vector<int32_t>{kTypeLine}));
}

// --- Traversal. ---

TEST(IgesTraversal, CompoundKeepsOrderAndVerticesOnlyAtTopLevel) {
  BRep_Builder builder;
  TopoDS_Compound compound;
  builder.MakeCompound(compound);
  builder.Add(compound, BRepBuilderAPI_MakeVertex(gp_Pnt(7, 8, 9)).Vertex());
  builder.Add(compound, segment(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)));
  builder.Add(compound, planarFaceWithHole());
  DrawingModel model;
  convert(model, compound);
  ASSERT_EQ(typesOf(model), (std::vector<int32_t>{kTypePoint, kTypeLine, kTypeSplineSurface}));
  expectPoint(elementAs<PointElement>(model, 0).position, 7, 8, 9);
  convert(model, TopoDS_Shape());
  EXPECT_EQ(model.elements.count(), 3);
}

TEST(IgesTraversal, SolidGivesOneSurfacePerFaceAndLocationsApply) {
  DrawingModel model;
  convert(model, boxSolid());
  EXPECT_EQ(typesOf(model), std::vector<int32_t>(6, kTypeSplineSurface));

  DrawingModel placed;
  convert(placed, locatedNestedCompound());
  ASSERT_EQ(typesOf(placed), (std::vector<int32_t>{kTypeLine, kTypeArc}));
  // The segment (0,0,0)-(10,0,0) moved by +100 in x, then turned a quarter
  // about z.
  auto& line = elementAs<LineElement>(placed, 0);
  EXPECT_NEAR(line.start.x, 0.0, 1e-4);
  EXPECT_NEAR(line.start.y, 100.0, 1e-4);
  EXPECT_NEAR(line.end.y, 110.0, 1e-4);
  auto& arc = elementAs<ArcElement>(placed, 1);
  EXPECT_NEAR(arc.centre.x, -2.0, 1e-5);
  EXPECT_NEAR(arc.centre.y, 1.0, 1e-5);
}

// --- Faces. ---

TEST(IgesFace, BoundedSplineSurfaceIsCopiedWholeAndUntrimmed) {
  const TopoDS_Face face = bareSplineFace();
  Handle(Geom_BSplineSurface) source = Handle(Geom_BSplineSurface)::DownCast(BRep_Tool::Surface(face));
  SplineSurfaceElement element;
  ASSERT_EQ(fill(face, element), 0);
  EXPECT_EQ(element.uDegree, 3);
  EXPECT_EQ(element.vDegree, 3);
  ASSERT_EQ(element.uKnotCount(), 9);
  ASSERT_EQ(element.vKnotCount(), 8);
  const float uKnots[] = {0, 0, 0, 0, 0.5f, 1, 1, 1, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(element.uKnot(i), uKnots[i]);
  EXPECT_EQ(element.vKnot(7), 2.0f);
  ASSERT_EQ(element.poleRows(), 5);
  ASSERT_EQ(element.poleColumns(), 4);
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 4; ++c) {
      const gp_Pnt& p = source->Pole(r + 1, c + 1);
      EXPECT_FLOAT_EQ(element.pole(r, c).x, static_cast<float>(p.X()));
      EXPECT_FLOAT_EQ(element.pole(r, c).z, static_cast<float>(p.Z()));
      EXPECT_EQ(element.pole(r, c).w, 1.0f);
    }
  }
  EXPECT_EQ(element.trimBoundary.count(), 0);
}

// The loop's polylines in order must each start exactly where the one
// before ends, and the last end where the first starts.
void expectChained(const TrimLoop& loop) {
  for (int32_t i = 0; i < loop.count(); ++i) {
    const UvPolyline& a = loop.polyline(i);
    const UvPolyline& b = loop.polyline((i + 1) % loop.count());
    ASSERT_GE(a.count(), 2);
    EXPECT_EQ(a.point(a.count() - 1).u, b.point(0).u) << "after polyline " << i;
    EXPECT_EQ(a.point(a.count() - 1).v, b.point(0).v) << "after polyline " << i;
  }
}

TEST(IgesFace, HoleGivesTwoClosedLoopsInWireOrder) {
  SplineSurfaceElement element;
  ASSERT_EQ(fill(planarFaceWithHole(), element), 0);
  ASSERT_EQ(element.trimBoundary.count(), 2);
  float outer[4], inner[4];
  ASSERT_EQ(element.trimBoundary.loop(0).getBox(outer), 0);
  ASSERT_EQ(element.trimBoundary.loop(1).getBox(inner), 0);
  EXPECT_FLOAT_EQ(outer[1] - outer[0], 20.0f);
  EXPECT_FLOAT_EQ(inner[1] - inner[0], 4.0f);
  for (int i = 0; i < 2; ++i) expectChained(element.trimBoundary.loop(i));
}

TEST(IgesFace, EdgesOutOfOrderAndReversedAreChained) {
  SplineSurfaceElement element;
  ASSERT_EQ(fill(shuffledFace(), element), 0);
  ASSERT_EQ(element.trimBoundary.count(), 1);
  const TrimLoop& loop = element.trimBoundary.loop(0);
  ASSERT_EQ(loop.count(), 4);
  expectChained(loop);
}

TEST(IgesFace, ReversedEdgeIsStoredFromTheEndOfItsRange) {
  // One circle of radius 2 on the plane z = 0, taken against its sense:
  // the loop starts at the angle 2 pi and runs clockwise.
  const TopoDS_Edge circle = BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 2.0)).Edge();
  BRep_Builder builder;
  TopoDS_Face face;
  builder.MakeFace(face, new Geom_Plane(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1))), 1e-7);
  builder.Add(face, wireOf({TopoDS::Edge(circle.Reversed())}));
  SplineSurfaceElement element;
  ASSERT_EQ(fill(face, element), 0);
  ASSERT_EQ(element.trimBoundary.count(), 1);
  ASSERT_EQ(element.trimBoundary.loop(0).count(), 1);
  const UvPolyline& polyline = element.trimBoundary.loop(0).polyline(0);
  ASSERT_GE(polyline.count(), 3);
  EXPECT_NEAR(polyline.point(0).u, 2.0, 1e-5);
  EXPECT_NEAR(polyline.point(0).v, 0.0, 1e-5);
  EXPECT_LT(polyline.point(1).v, 0.0);
  EXPECT_GT(polyline.point(polyline.count() - 2).v, 0.0);
}

// A face on the plane z = 0 bounded by segments without parameter-space
// curves, which the conversion projects.
TopoDS_Face faceFromSegments(const std::vector<TopoDS_Edge>& edges) {
  BRep_Builder builder;
  TopoDS_Face face;
  builder.MakeFace(face, new Geom_Plane(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1))), 1e-7);
  builder.Add(face, wireOf(edges));
  return face;
}

TopoDS_Face gapFace() {
  return faceFromSegments({segment(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)), segment(gp_Pnt(10, 0, 0), gp_Pnt(10, 10, 0)),
                           segment(gp_Pnt(10, 10, 0), gp_Pnt(0, 10, 0)), segment(gp_Pnt(0, 9, 0), gp_Pnt(0, 0, 0))});
}

TopoDS_Face openFace() {
  return faceFromSegments({segment(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)), segment(gp_Pnt(10, 0, 0), gp_Pnt(10, 10, 0)),
                           segment(gp_Pnt(10, 10, 0), gp_Pnt(0, 10, 0))});
}

TEST(IgesFace, ProjectedBoundaryOfSegmentsCloses) {
  SplineSurfaceElement element;
  ASSERT_EQ(
      fill(faceFromSegments({segment(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)), segment(gp_Pnt(10, 0, 0), gp_Pnt(0, 10, 0)),
                             segment(gp_Pnt(0, 10, 0), gp_Pnt(0, 0, 0))}),
           element),
      0);
  ASSERT_EQ(element.trimBoundary.count(), 1);
  expectChained(element.trimBoundary.loop(0));
}

TEST(IgesFace, DiagnosticsAreNumberedPerCounterAcrossFaces) {
  std::ostringstream console;
  FaceDiagnostics diagnostics(console);
  DrawingModel model;
  // A first knot span of 1e-10, below the parametric confusion.
  convertShape(model, bareSplineFace(1e-10), diagnostics);
  convertShape(model, gapFace(), diagnostics);
  convertShape(model, bareSplineFace(1e-10), diagnostics);
  convertShape(model, openFace(), diagnostics);
  convertShape(model, gapFace(), diagnostics);
  convertShape(model, bareSplineFace(1.0 - 1e-10), diagnostics);  // the last knot span has no length
  convertShape(model, bareSplineFace(), diagnostics);             // sound: kept
  EXPECT_EQ(console.str(),
            "Vecteur de noeuds incorrect ??? - 0\n"
            "Restriction non fermee (1) ??? - 0\n"
            "Vecteur de noeuds incorrect ??? - 1\n"
            "Restriction non fermee (2) ??? - 1\n"
            "Restriction non fermee (1) ??? - 2\n"
            "Vecteur de noeuds incorrect ??? - 2\n");
  EXPECT_EQ(typesOf(model), (std::vector<int32_t>{kTypeSplineSurface}));

  // Another run counts on its own from 0.
  std::ostringstream otherConsole;
  FaceDiagnostics other(otherConsole);
  convertShape(model, gapFace(), other);
  EXPECT_EQ(otherConsole.str(), "Restriction non fermee (1) ??? - 0\n");
}

// Distinct knots and their multiplicities of a flat knot sequence.
std::vector<std::pair<double, int>> knotRuns(const float* flat, int n) {
  std::vector<std::pair<double, int>> runs;
  for (int i = 0; i < n; ++i) {
    if (!runs.empty() && runs.back().first == flat[i])
      ++runs.back().second;
    else
      runs.push_back({flat[i], 1});
  }
  return runs;
}

// The element's surface as Open CASCADE evaluates it.
Handle(Geom_BSplineSurface) surfaceOf(const SplineSurfaceElement& element) {
  const auto uRuns = knotRuns(element.uKnots(), element.uKnotCount());
  const auto vRuns = knotRuns(element.vKnots(), element.vKnotCount());
  TColStd_Array1OfReal uKnots(1, static_cast<int>(uRuns.size()));
  TColStd_Array1OfInteger uMults(1, static_cast<int>(uRuns.size()));
  for (size_t i = 0; i < uRuns.size(); ++i) {
    uKnots(static_cast<int>(i) + 1) = uRuns[i].first;
    uMults(static_cast<int>(i) + 1) = uRuns[i].second;
  }
  TColStd_Array1OfReal vKnots(1, static_cast<int>(vRuns.size()));
  TColStd_Array1OfInteger vMults(1, static_cast<int>(vRuns.size()));
  for (size_t i = 0; i < vRuns.size(); ++i) {
    vKnots(static_cast<int>(i) + 1) = vRuns[i].first;
    vMults(static_cast<int>(i) + 1) = vRuns[i].second;
  }
  TColgp_Array2OfPnt poles(1, element.poleRows(), 1, element.poleColumns());
  TColStd_Array2OfReal weights(1, element.poleRows(), 1, element.poleColumns());
  for (int r = 0; r < element.poleRows(); ++r) {
    for (int c = 0; c < element.poleColumns(); ++c) {
      const WeightedPoint& p = element.pole(r, c);
      poles(r + 1, c + 1) = gp_Pnt(p.x, p.y, p.z);
      weights(r + 1, c + 1) = p.w;
    }
  }
  return new Geom_BSplineSurface(poles, weights, uKnots, vKnots, uMults, vMults, element.uDegree, element.vDegree);
}

// Largest distance, relative to the face's size, from the trim points drawn
// on the element's surface to the face's boundary.
double worstTrimDeviation(const SplineSurfaceElement& element, const TopoDS_Face& face) {
  Handle(Geom_BSplineSurface) surface = surfaceOf(element);
  double u0, u1, v0, v1;
  surface->Bounds(u0, u1, v0, v1);
  double worst = 0.0;
  const double size = shapeSize(face);
  for (int32_t l = 0; l < element.trimBoundary.count(); ++l) {
    const TrimLoop& loop = element.trimBoundary.loop(l);
    for (int32_t k = 0; k < loop.count(); ++k) {
      for (int32_t i = 0; i < loop.polyline(k).count(); ++i) {
        const Point2& uv = loop.polyline(k).point(i);
        EXPECT_GE(uv.u, u0 - 1e-5);
        EXPECT_LE(uv.u, u1 + 1e-5);
        EXPECT_GE(uv.v, v0 - 1e-5);
        EXPECT_LE(uv.v, v1 + 1e-5);
        TopoDS_Compound edges;
        BRep_Builder builder;
        builder.MakeCompound(edges);
        for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) builder.Add(edges, e.Current());
        worst = std::max(worst, distanceToShape(surface->Value(uv.u, uv.v), edges) / size);
      }
    }
  }
  return worst;
}

// A face on the surface bounded by the triangle (u0, v0), (u1, v0),
// (u0, v1) of its parameter space; its slanted side runs across the surface.
TopoDS_Face triangleOn(const Handle(Geom_Surface) & surface, double u0, double u1, double v0, double v1) {
  const gp_Pnt2d corners[3] = {gp_Pnt2d(u0, v0), gp_Pnt2d(u1, v0), gp_Pnt2d(u0, v1)};
  BRepBuilderAPI_MakeWire wire;
  for (int i = 0; i < 3; ++i) {
    const gp_Pnt2d& a = corners[i];
    const gp_Pnt2d& b = corners[(i + 1) % 3];
    Handle(Geom2d_Line) line = new Geom2d_Line(a, gp_Dir2d(b.X() - a.X(), b.Y() - a.Y()));
    wire.Add(BRepBuilderAPI_MakeEdge(line, surface, 0.0, a.Distance(b)).Edge());
  }
  TopoDS_Face face = BRepBuilderAPI_MakeFace(surface, wire.Wire()).Face();
  BRepLib::BuildCurves3d(face, 1e-10, GeomAbs_C1, 14, 200);
  return face;
}

TEST(IgesFace, TrimLoopsFollowTheFaceOnConvertedSurfaces) {
  // Faces on elementary, revolved and extruded surfaces, which reach the
  // drawing through B-spline forms of their trimmed surfaces: the trim
  // points, taken on the face's own curves, must land on its boundary.
  const TopoDS_Face faces[] = {
      triangleOn(new Geom_CylindricalSurface(gp_Ax3(), 4.0), 0.2, 2.5, 0.0, 6.0),
      triangleOn(new Geom_SphericalSurface(gp_Ax3(), 3.0), 0.5, 5.0, -1.0, 1.2),
      triangleOn(new Geom_SurfaceOfRevolution(new Geom_Line(gp_Pnt(3, 0, 0), gp_Dir(0.3, 0, 1)),
                                              gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1))),
                 0.3, 4.0, 0.0, 5.0),
      triangleOn(new Geom_SurfaceOfLinearExtrusion(new Geom_Circle(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 2.0),
                                                   gp_Dir(0.2, 0, 1)),
                 0.5, 3.0, 0.0, 4.0),
      BRepBuilderAPI_MakeFace(new Geom_CylindricalSurface(gp_Ax3(), 4.0), 0.2, 2.5, 0.0, 6.0, 1e-7).Face(),
      BRepBuilderAPI_MakeFace(new Geom_CylindricalSurface(gp_Ax3(), 4.0), 0.0, 2 * M_PI, -1.0, 3.0, 1e-7).Face(),
      BRepBuilderAPI_MakeFace(new Geom_ConicalSurface(gp_Ax3(gp_Pnt(1, 2, 3), gp_Dir(0, 1, 0)), 0.4, 2.0), 1.0, 4.0,
                              0.5, 5.0, 1e-7)
          .Face(),
      BRepBuilderAPI_MakeFace(new Geom_SphericalSurface(gp_Ax3(), 3.0), 0.5, 5.0, -1.0, 1.2, 1e-7).Face(),
      planarFaceWithHole(),
  };
  for (const TopoDS_Face& face : faces) {
    SplineSurfaceElement element;
    ASSERT_EQ(fill(face, element), 0);
    EXPECT_EQ(element.uKnotCount(), element.poleRows() + element.uDegree + 1);
    EXPECT_EQ(element.vKnotCount(), element.poleColumns() + element.vDegree + 1);
    ASSERT_GE(element.trimBoundary.count(), 1);
    for (int32_t l = 0; l < element.trimBoundary.count(); ++l) expectChained(element.trimBoundary.loop(l));
    const double deviation = worstTrimDeviation(element, face);
    std::cout << "[ deviation ] trim points: " << deviation << " of the face size\n";
    EXPECT_LT(deviation, 1e-6);
  }
}

// True when (u, v) lies inside the element's trim loops (even-odd over all
// of them, so a point in a hole is outside).
bool insideLoops(const SplineSurfaceElement& element, double u, double v) {
  bool inside = false;
  for (int32_t l = 0; l < element.trimBoundary.count(); ++l) {
    const TrimLoop& loop = element.trimBoundary.loop(l);
    for (int32_t k = 0; k < loop.count(); ++k) {
      const UvPolyline& polyline = loop.polyline(k);
      for (int32_t i = 0; i + 1 < polyline.count(); ++i) {
        const Point2& a = polyline.point(i);
        const Point2& b = polyline.point(i + 1);
        if ((a.v > v) != (b.v > v) && u < a.u + (v - a.v) * (b.u - a.u) / (b.v - a.v)) inside = !inside;
      }
    }
  }
  return inside;
}

// Samples a grid over the face's parameter box and checks every point that
// the face holds: it lies on the element's surface, and its parameters
// there lie inside the element's loops. Returns how many points were
// inside the face.
int expectFaceCoveredByElement(const TopoDS_Face& face, const SplineSurfaceElement& element) {
  Handle(Geom_BSplineSurface) written = surfaceOf(element);
  Handle(Geom_Surface) original = BRep_Tool::Surface(face);
  double u0, u1, v0, v1;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  const double size = shapeSize(face);
  BRepTopAdaptor_FClass2d classifier(face, 1e-9);
  int inside = 0;
  const int n = 24;
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      const double u = u0 + (u1 - u0) * (i + 0.5) / (n + 1);
      const double v = v0 + (v1 - v0) * (j + 0.5) / (n + 1);
      if (classifier.Perform(gp_Pnt2d(u, v)) != TopAbs_IN) continue;
      ++inside;
      const gp_Pnt p = original->Value(u, v);
      GeomAPI_ProjectPointOnSurf projection(p, written, 1e-12 * std::max(size, 1.0));
      EXPECT_GE(projection.NbPoints(), 1) << "(" << u << ", " << v << ")";
      if (projection.NbPoints() < 1) continue;
      EXPECT_LT(projection.LowerDistance(), 1e-5 * size) << "(" << u << ", " << v << ")";
      double pu = 0.0, pv = 0.0;
      projection.LowerDistanceParameters(pu, pv);
      EXPECT_TRUE(insideLoops(element, pu, pv)) << "(" << u << ", " << v << ") at (" << pu << ", " << pv << ")";
    }
  }
  return inside;
}

TEST(IgesFace, PeriodicFaceAcrossThePeriodStartIsWrittenWhole) {
  // Faces whose range in a periodic direction runs past the surface's
  // natural bounds: the element covers the whole face, its knots on the
  // face's own range, which its loops use too.
  Handle(Geom_BSplineSurface) periodicSpline = GeomConvert::SurfaceToBSplineSurface(
      new Geom_RectangularTrimmedSurface(new Geom_CylindricalSurface(gp_Ax3(), 3.0), 0.0, 2 * M_PI, 0.0, 4.0));
  periodicSpline->SetUPeriodic();
  Handle(Geom_Surface) cylinder = new Geom_CylindricalSurface(gp_Ax3(), 4.0);
  Handle(Geom_Surface) torus = new Geom_ToroidalSurface(gp_Ax3(gp_Pnt(1, 2, 3), gp_Dir(0, 1, 0)), 6.0, 2.0);
  const std::pair<const char*, TopoDS_Face> cases[] = {
      {"cylinder, a half turn from u = -pi/2",
       BRepBuilderAPI_MakeFace(cylinder, -M_PI / 2, M_PI / 2, 0.0, 5.0, 1e-7).Face()},
      {"cylinder, a whole turn from u = -1",
       BRepBuilderAPI_MakeFace(cylinder, -1.0, 2 * M_PI - 1.0, -2.0, 2.0, 1e-7).Face()},
      {"torus, u and v across 0", BRepBuilderAPI_MakeFace(torus, -1.0, 2.0, -2.5, 1.0, 1e-7).Face()},
      {"torus, u across 2 pi", BRepBuilderAPI_MakeFace(torus, 5.0, 7.5, 0.5, 2.0, 1e-7).Face()},
      {"periodic B-spline, u across 0", BRepBuilderAPI_MakeFace(periodicSpline, -1.0, 1.5, 0.5, 3.5, 1e-7).Face()},
  };
  for (const auto& [what, face] : cases) {
    SCOPED_TRACE(what);
    Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    double s[4], box[4];
    surface->Bounds(s[0], s[1], s[2], s[3]);
    BRepTools::UVBounds(face, box[0], box[1], box[2], box[3]);
    ASSERT_TRUE(box[0] < s[0] || box[1] > s[1] || box[2] < s[2] || box[3] > s[3])
        << "the face lies within the surface's bounds";
    SplineSurfaceElement element;
    ASSERT_EQ(fill(face, element), 0);
    float range[4];
    ASSERT_EQ(element.parameterRange(range), 0);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(range[k], box[k], 1e-5) << k;
    ASSERT_EQ(element.trimBoundary.count(), 1);
    expectChained(element.trimBoundary.loop(0));
    EXPECT_GT(expectFaceCoveredByElement(face, element), 100);
    EXPECT_LT(worstTrimDeviation(element, face), 1e-6);
  }
}

// A face on the surface bounded by the rectangle u0..u1 × v0..v1 of its
// parameter space, its boundary curves kept exactly there (the face
// builder given bounds would move a periodic range into the first period).
// With curvesOnFace false, the two sides along u have only 3D curves,
// which the conversion projects.
TopoDS_Face rectangleOn(const Handle(Geom_Surface) & surface, double u0, double u1, double v0, double v1,
                        bool curvesOnFace = true) {
  const gp_Pnt2d corners[4] = {gp_Pnt2d(u0, v0), gp_Pnt2d(u1, v0), gp_Pnt2d(u1, v1), gp_Pnt2d(u0, v1)};
  BRepBuilderAPI_MakeWire wire;
  for (int i = 0; i < 4; ++i) {
    const gp_Pnt2d& a = corners[i];
    const gp_Pnt2d& b = corners[(i + 1) % 4];
    Handle(Geom2d_Line) line = new Geom2d_Line(a, gp_Dir2d(b.X() - a.X(), b.Y() - a.Y()));
    wire.Add(BRepBuilderAPI_MakeEdge(line, surface, 0.0, a.Distance(b)).Edge());
  }
  TopoDS_Face face = BRepBuilderAPI_MakeFace(surface, wire.Wire()).Face();
  BRepLib::BuildCurves3d(face, 1e-10, GeomAbs_C1, 14, 200);
  if (curvesOnFace) return face;
  // The same boundary rebuilt, the sides along u without their curves on
  // the face.
  BRep_Builder builder;
  TopoDS_Face bare;
  builder.MakeFace(bare, surface, 1e-7);
  TopoDS_Wire bareWire;
  builder.MakeWire(bareWire);
  int side = 0;
  for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next(), ++side) {
    const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
    double first = 0.0, last = 0.0;
    Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    TopoDS_Edge copy = BRepBuilderAPI_MakeEdge(curve, first, last).Edge();
    if (edge.Orientation() == TopAbs_REVERSED) copy.Reverse();
    if (side % 2 == 1) {
      Handle(Geom2d_Curve) onFace = BRep_Tool::CurveOnSurface(edge, face, first, last);
      builder.UpdateEdge(copy, onFace, bare, 1e-7);
      builder.Range(copy, bare, first, last);
    }
    builder.Add(bareWire, copy);
  }
  builder.Add(bare, bareWire);
  return bare;
}

TEST(IgesFace, PeriodicFaceOutsideTheFirstPeriodKeepsItsOwnParameters) {
  // Faces whose boundary curves lie at negative parameters or past the end
  // of the period: the element's knots run over the face's own range (moved
  // from the first period by whole periods), its loops lie there and follow
  // the boundary, and it covers the whole face. A face starting a hair
  // below 0 is taken back to 0.
  Handle(Geom_Surface) cylinder = new Geom_CylindricalSurface(gp_Ax3(), 4.0);
  Handle(Geom_Surface) torus = new Geom_ToroidalSurface(gp_Ax3(gp_Pnt(1, 2, 3), gp_Dir(0, 1, 0)), 6.0, 2.0);
  struct Case {
    const char* what;
    TopoDS_Face face;
    double u0, u1, v0, v1;  // the expected knot range
  };
  const double hair = 1e-10;  // within the parametric confusion
  const Case cases[] = {
      {"cylinder, a half turn from u = -pi/2", rectangleOn(cylinder, -M_PI / 2, M_PI / 2, 0.0, 5.0), -M_PI / 2,
       M_PI / 2, 0.0, 5.0},
      {"cylinder, u from -7 to -5", rectangleOn(cylinder, -7.0, -5.0, -1.0, 2.0), -7.0, -5.0, -1.0, 2.0},
      {"torus, u past the end, v below 0", rectangleOn(torus, 6.5, 8.0, -2.5, -1.0), 6.5, 8.0, -2.5, -1.0},
      {"torus, u across 0, v across 2 pi", rectangleOn(torus, -1.0, 2.0, 5.5, 7.0), -1.0, 2.0, 5.5, 7.0},
      {"cylinder, a hair below u = 0", rectangleOn(cylinder, -hair, 3.0, 0.0, 1.0), 0.0, 3.0, 0.0, 1.0},
      {"cylinder from u = -pi/2, sides along u projected", rectangleOn(cylinder, -M_PI / 2, M_PI / 2, 0.0, 5.0, false),
       -M_PI / 2, M_PI / 2, 0.0, 5.0},
      {"torus past the end in u and v, sides along u projected", rectangleOn(torus, 6.5, 8.0, 5.5, 7.0, false), 6.5,
       8.0, 5.5, 7.0},
      {"torus below 0 in u and v, sides along u projected", rectangleOn(torus, -1.0, 2.0, -2.5, -1.0, false), -1.0, 2.0,
       -2.5, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SplineSurfaceElement element;
    ASSERT_EQ(fill(c.face, element), 0);
    // Knots: clamped at the face's own range.
    const int nU = element.uKnotCount();
    const int nV = element.vKnotCount();
    for (int i = 0; i <= element.uDegree; ++i) {
      EXPECT_NEAR(element.uKnot(i), c.u0, 1e-5) << "u knot " << i;
      EXPECT_NEAR(element.uKnot(nU - 1 - i), c.u1, 1e-5) << "u knot " << nU - 1 - i;
    }
    for (int i = 0; i <= element.vDegree; ++i) {
      EXPECT_NEAR(element.vKnot(i), c.v0, 1e-5) << "v knot " << i;
      EXPECT_NEAR(element.vKnot(nV - 1 - i), c.v1, 1e-5) << "v knot " << nV - 1 - i;
    }
    if (c.u0 == 0.0) {
      EXPECT_EQ(element.uKnot(0), 0.0f);
    }
    // Loops: one, chained, its four corners at the rectangle's corners.
    ASSERT_EQ(element.trimBoundary.count(), 1);
    const TrimLoop& loop = element.trimBoundary.loop(0);
    ASSERT_EQ(loop.count(), 4);
    expectChained(loop);
    float box[4];
    ASSERT_EQ(element.trimBoundary.getBox(box), 0);
    EXPECT_NEAR(box[0], c.u0, 1e-5);
    EXPECT_NEAR(box[1], c.u1, 1e-5);
    EXPECT_NEAR(box[2], c.v0, 1e-5);
    EXPECT_NEAR(box[3], c.v1, 1e-5);
    // Samples: on the boundary, and the face covered.
    EXPECT_LT(worstTrimDeviation(element, c.face), 1e-6);
    EXPECT_GT(expectFaceCoveredByElement(c.face, element), 100);
  }
}

TEST(IgesFace, LoopsJoinAndCloseOnlyWithinTheTolerance) {
  // A 10 x 10 square on the plane z = 0: a parameter range of 10 and an
  // extent of 10 give a tolerance of 0.1 · 10 / 10 = 0.1. The gap lies at
  // the closure (between the last polyline's end and the first's start) or
  // between the last two polylines, just inside or just outside it.
  struct Case {
    double gap;
    bool atClosure;
    const char* diagnostics;
  };
  const Case cases[] = {
      {0.099, true, ""},
      {0.101, true, "Restriction non fermee (2) ??? - 0\n"},
      {0.099, false, ""},
      {0.101, false, "Restriction non fermee (1) ??? - 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.atClosure ? "closure" : "chain") + " gap " + std::to_string(c.gap));
    const double closureGap = c.atClosure ? c.gap : 0.0;
    const double chainGap = c.atClosure ? 0.0 : c.gap;
    const TopoDS_Face face = faceFromSegments(
        {segment(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)), segment(gp_Pnt(10, 0, 0), gp_Pnt(10, 10, 0)),
         segment(gp_Pnt(10, 10, 0), gp_Pnt(0, 10, 0)), segment(gp_Pnt(0, 10 - chainGap, 0), gp_Pnt(0, closureGap, 0))});
    std::ostringstream console;
    FaceDiagnostics diagnostics(console);
    SplineSurfaceElement element;
    const int32_t result = fillSplineSurface(face, element, diagnostics);
    EXPECT_EQ(console.str(), c.diagnostics);
    if (*c.diagnostics != '\0') {
      EXPECT_EQ(result, -1);
      continue;
    }
    ASSERT_EQ(result, 0);
    float range[4];
    ASSERT_EQ(element.parameterRange(range), 0);
    EXPECT_FLOAT_EQ(range[1] - range[0], 10.0f);
    ASSERT_EQ(element.trimBoundary.count(), 1);
    ASSERT_EQ(element.trimBoundary.loop(0).count(), 4);
    expectChained(element.trimBoundary.loop(0));
  }
}

TEST(IgesFace, SmallFacesKeepTheirSurfacesAndLoops) {
  // A box a few thousandths of a unit across, its faces each a tiny part
  // of their planes, and a small cylinder face: none is dropped.
  const TopoDS_Shape box = scaled(boxSolid(), 1e-4);
  const TopoDS_Face tube =
      BRepBuilderAPI_MakeFace(new Geom_CylindricalSurface(gp_Ax3(), 0.002), 0.0, M_PI, 0.0, 0.004, 1e-9).Face();
  BRep_Builder builder;
  TopoDS_Compound model;
  builder.MakeCompound(model);
  builder.Add(model, box);
  builder.Add(model, tube);
  ASSERT_LT(shapeSize(model), 0.005);

  std::ostringstream console;
  FaceDiagnostics diagnostics(console);
  std::vector<TopoDS_Face> faces;
  for (TopExp_Explorer e(model, TopAbs_FACE); e.More(); e.Next()) faces.push_back(TopoDS::Face(e.Current()));
  ASSERT_EQ(faces.size(), 7u);
  for (const TopoDS_Face& face : faces) {
    SplineSurfaceElement element;
    ASSERT_EQ(fillSplineSurface(face, element, diagnostics), 0);
    ASSERT_EQ(element.trimBoundary.count(), 1);
    expectChained(element.trimBoundary.loop(0));
    EXPECT_GT(expectFaceCoveredByElement(face, element), 100);
  }
  EXPECT_EQ(console.str(), "");
}

// How far, relative to the face's size, the loops drawn on the element lie
// from the face's edges: at their points (worst.first) and at the middles
// of their chords (worst.second).
std::pair<double, double> loopDistances(const SplineSurfaceElement& element, const TopoDS_Face& face) {
  Handle(Geom_BSplineSurface) surface = surfaceOf(element);
  TopoDS_Compound edges;
  BRep_Builder builder;
  builder.MakeCompound(edges);
  for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) builder.Add(edges, e.Current());
  const double size = shapeSize(face);
  std::pair<double, double> worst(0.0, 0.0);
  for (int32_t l = 0; l < element.trimBoundary.count(); ++l) {
    const TrimLoop& loop = element.trimBoundary.loop(l);
    for (int32_t k = 0; k < loop.count(); ++k) {
      const UvPolyline& polyline = loop.polyline(k);
      for (int32_t i = 0; i < polyline.count(); ++i) {
        const Point2& a = polyline.point(i);
        worst.first = std::max(worst.first, distanceToShape(surface->Value(a.u, a.v), edges) / size);
        if (i + 1 == polyline.count()) continue;
        const Point2& b = polyline.point(i + 1);
        const gp_Pnt middle = surface->Value(0.5 * (a.u + b.u), 0.5 * (a.v + b.v));
        worst.second = std::max(worst.second, distanceToShape(middle, edges) / size);
      }
    }
  }
  return worst;
}

// The solid cut by an oblique plane and drilled across, off its axis.
TopoDS_Shape cutAndDrilled(const TopoDS_Shape& solid) {
  const gp_Ax2 slant(gp_Pnt(0, 0, 2.5), gp_Dir(0.35, 0.2, 1.0));
  const TopoDS_Shape above =
      BRepPrimAPI_MakeBox(
          gp_Ax2(slant.Location().Translated(gp_Vec(slant.XDirection()) * -50 + gp_Vec(slant.YDirection()) * -50),
                 slant.Direction(), slant.XDirection()),
          100, 100, 50)
          .Shape();
  const TopoDS_Shape drill = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(-20, 1.2, 0.8), gp_Dir(1, 0, 0)), 0.7, 40).Shape();
  const TopoDS_Shape cut = BRepAlgoAPI_Cut(solid, above).Shape();
  return BRepAlgoAPI_Cut(cut, drill).Shape();
}

TEST(IgesFace, LoopsLieOnTheBoundaryOfRevolvedFaces) {
  // Cylinders, cones, spheres and tori reach the drawing as rational
  // B-splines whose parameter is not their angle: loops taken on their own
  // curves are carried over, so their points land on the face's edges, and
  // their chords stay within the sampling's hundredth of the face.
  const std::pair<const char*, TopoDS_Shape> cases[] = {
      {"cylinder", BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -2), gp_Dir(0, 0, 1)), 4.0, 6.0).Shape()},
      {"cone", BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(0, 0, -2), gp_Dir(0, 0, 1)), 4.0, 1.5, 6.0).Shape()},
      {"sphere", BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0.5), 3.5).Shape()},
      {"torus", BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(0, 0, 1), gp_Dir(0, 0, 1)), 3.0, 1.4).Shape()},
  };
  for (const auto& [what, solid] : cases) {
    SCOPED_TRACE(what);
    const TopoDS_Shape shape = cutAndDrilled(solid);
    int revolved = 0;
    for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
      const TopoDS_Face face = TopoDS::Face(e.Current());
      if (BRep_Tool::Surface(face)->IsKind(STANDARD_TYPE(Geom_Plane))) continue;
      ++revolved;
      SplineSurfaceElement element;
      ASSERT_EQ(fill(face, element), 0);
      for (int32_t l = 0; l < element.trimBoundary.count(); ++l) expectChained(element.trimBoundary.loop(l));
      const auto [atPoints, atChords] = loopDistances(element, face);
      std::cout << "[ distance ] " << what << ": points " << atPoints << ", chord middles " << atChords
                << " of the face size\n";
      EXPECT_LT(atPoints, 1e-6);
      EXPECT_LT(atChords, 0.01);
    }
    EXPECT_GE(revolved, 2);
  }
}

TEST(IgesFace, SmallFaceLoopsFollowItsCurves) {
  // A disc and a half tube a few thousandths across: chords within a
  // hundredth of the face of its edges (a tenth of its range before).
  BRepBuilderAPI_MakeWire disc;
  disc.Add(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 0.002)).Edge());
  const TopoDS_Face faces[] = {
      BRepBuilderAPI_MakeFace(disc.Wire()).Face(),
      BRepBuilderAPI_MakeFace(new Geom_CylindricalSurface(gp_Ax3(), 0.002), 0.0, M_PI, 0.0, 0.004, 1e-9).Face(),
  };
  for (const TopoDS_Face& face : faces) {
    ASSERT_LT(shapeSize(face), 0.005);
    SplineSurfaceElement element;
    ASSERT_EQ(fill(face, element), 0);
    ASSERT_EQ(element.trimBoundary.count(), 1);
    expectChained(element.trimBoundary.loop(0));
    const auto [atPoints, atChords] = loopDistances(element, face);
    std::cout << "[ distance ] points " << atPoints << ", chord middles " << atChords << " of the face size\n";
    EXPECT_LT(atPoints, 1e-5);
    EXPECT_LT(atChords, 0.01);
  }
}

TEST(IgesFace, ShortLastKnotSpanKeepsTheFace) {
  // A 10-unit B-spline face whose last knot span, 0.0005, is far shorter
  // than the chaining distance 0.1 · 1 / 10 but has a length.
  const TopoDS_Face bare = bareSplineFace(0.9995);
  const TopoDS_Face face = BRepBuilderAPI_MakeFace(BRep_Tool::Surface(bare), 0.0, 1.0, 0.0, 2.0, 1e-7).Face();
  std::ostringstream console;
  FaceDiagnostics diagnostics(console);
  SplineSurfaceElement element;
  ASSERT_EQ(fillSplineSurface(face, element, diagnostics), 0);
  EXPECT_EQ(console.str(), "");
  ASSERT_EQ(element.uKnotCount(), 9);
  EXPECT_FLOAT_EQ(element.uKnot(4), 0.9995f);
  ASSERT_EQ(element.trimBoundary.count(), 1);
  EXPECT_EQ(element.trimBoundary.loop(0).count(), 4);
  expectChained(element.trimBoundary.loop(0));
}

TEST(IgesFace, EdgeShorterThanTheToleranceChainsInItsPlace) {
  // The 10 x 10 square with a corner cut by an edge of 0.0005 (the
  // tolerance is 0.1): after C-D the start of E-A lies within the
  // tolerance too, and it comes before D-E in the wire's list.
  const gp_Pnt a(0, 0, 0), b(10, 0, 0), c(10, 10, 0), d(0.0005, 10, 0), e(0, 10, 0);
  const TopoDS_Face face =
      faceFromSegments({segment(a, b), segment(b, c), segment(c, d), segment(e, a), segment(d, e)});
  std::ostringstream console;
  FaceDiagnostics diagnostics(console);
  SplineSurfaceElement element;
  ASSERT_EQ(fillSplineSurface(face, element, diagnostics), 0);
  EXPECT_EQ(console.str(), "");
  ASSERT_EQ(element.trimBoundary.count(), 1);
  const TrimLoop& loop = element.trimBoundary.loop(0);
  ASSERT_EQ(loop.count(), 5);
  expectChained(loop);
  // In order: A-B, B-C, C-D, D-E, E-A.
  EXPECT_NEAR(loop.polyline(3).point(0).u, 0.0005, 1e-6);
  EXPECT_NEAR(loop.polyline(4).point(0).u, 0.0, 1e-6);
  EXPECT_NEAR(loop.polyline(4).point(0).v, 10.0, 1e-6);
}

TEST(IgesFace, UnboundedFaceWithoutWiresIsDropped) {
  // Without wires the face's box on a cylinder is infinite in v.
  TopoDS_Face bare;
  BRep_Builder().MakeFace(bare, new Geom_CylindricalSurface(gp_Ax3(), 4.0), 1e-7);
  SplineSurfaceElement none;
  EXPECT_EQ(fill(bare, none), -1);
}

// --- One entity's conversion as a whole. ---

TEST(IgesEntity, ExceptionDropsEveryElementOfTheEntity) {
  double first = 0.0, last = 0.0;
  Handle(Geom_Curve) curve = BRep_Tool::Curve(bsplineEdge(), first, last);  // 0 to 1
  BRep_Builder builder;
  TopoDS_Edge broken;
  builder.MakeEdge(broken, curve, 1e-7);
  builder.Range(broken, 0.0, 2.0);  // beyond the end of the curve
  TopoDS_Compound compound;
  builder.MakeCompound(compound);
  builder.Add(compound, segment(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)));
  builder.Add(compound, broken);

  DrawingModel model;
  FaceDiagnostics diagnostics(std::cout);
  ASSERT_TRUE(convertEntityShape(model, loneCircle(), diagnostics));
  EXPECT_THROW(convert(model, compound), Standard_Failure);
  while (model.elements.count() > 1) ASSERT_GE(model.elements.removeElementAt(model.elements.count() - 1), 0);
  EXPECT_FALSE(convertEntityShape(model, compound, diagnostics));
  EXPECT_EQ(typesOf(model), (std::vector<int32_t>{kTypeArc}));
  EXPECT_TRUE(convertEntityShape(model, squareWire(), diagnostics));
  EXPECT_EQ(typesOf(model), (std::vector<int32_t>{kTypeArc, kTypePolyline}));
}

TEST(IgesEntity, SignalInsideTheLibraryBecomesAnException) {
  // In a child process, which ends without the exit-time leak check: the
  // library keeps the exception object it made from the signal, its own
  // leak, paid only by a run that met a crash inside the library.
  EXPECT_EXIT(
      {
        prepareOpenCascade();
        int caught = 0;
        try {
          withSignalsCaught([] { return std::raise(SIGSEGV); });
        } catch (const Standard_Failure&) {
          ++caught;
        }
        try {
          withSignalsCaught([] { return std::raise(SIGFPE); });
        } catch (const Standard_Failure&) {
          ++caught;
        }
        std::_Exit(caught == 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(IgesEntity, InterruptKeepsItsHandling) {
  struct sigaction before;
  sigaction(SIGINT, nullptr, &before);
  prepareOpenCascade();
  struct sigaction after;
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace varno::iges::test
