// SPDX-License-Identifier: Apache-2.0
#include "iges_shapes.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>

#include <vector>

namespace varno::iges::test {

// Builds the sample shapes that the tests write to IGES, each from fixed coordinates so that
// expected records can be worked out by hand. Wires are chains of straight edges from segment,
// joined by the wire maker, and planarFaceWithHole adds a second, reversed wire to a face. Where
// the face maker might tidy or check the topology, shuffledFace and bareSplineFace use
// BRep_Builder instead, which stores what it is given. No state is kept between calls, so the
// functions can be called in any order.
TopoDS_Edge segment(const gp_Pnt& a, const gp_Pnt& b) { return BRepBuilderAPI_MakeEdge(a, b).Edge(); }

TopoDS_Wire squareWire() {
  const gp_Pnt p[4] = {gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0), gp_Pnt(10, 10, 0), gp_Pnt(0, 10, 0)};
  BRepBuilderAPI_MakeWire wire;
  // The index wraps at the last edge: i = 3 joins p[3] to p[0] and closes the wire. Each segment
  // makes its own vertices, and the wire maker joins them because they coincide, so each edge has
  // to touch the ones already added.
  for (int i = 0; i < 4; ++i) wire.Add(segment(p[i], p[(i + 1) % 4]));
  return wire.Wire();
}

TopoDS_Wire wireWithCircle() {
  BRepBuilderAPI_MakeWire wire;
  wire.Add(segment(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)));
  wire.Add(segment(gp_Pnt(10, 0, 0), gp_Pnt(20, 0, 0)));
  // The middle point picks the half of the circle: (25, 5, 0) gives the arc above the x axis, with
  // centre (25, 0, 0) and radius 5.
  Handle(Geom_TrimmedCurve) arc = GC_MakeArcOfCircle(gp_Pnt(20, 0, 0), gp_Pnt(25, 5, 0), gp_Pnt(30, 0, 0)).Value();
  wire.Add(BRepBuilderAPI_MakeEdge(arc).Edge());
  wire.Add(segment(gp_Pnt(30, 0, 0), gp_Pnt(40, 0, 0)));
  wire.Add(segment(gp_Pnt(40, 0, 0), gp_Pnt(50, 0, 0)));
  return wire.Wire();
}

TopoDS_Edge loneCircle() {
  return BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(1, 2, 3), gp_Dir(0, 0, 1)), 5)).Edge();
}

TopoDS_Edge bsplineEdge() {
  TColgp_Array1OfPnt poles(1, 5);
  poles(1) = gp_Pnt(0, 0, 0);
  poles(2) = gp_Pnt(3, 6, 1);
  poles(3) = gp_Pnt(7, -2, 2);
  poles(4) = gp_Pnt(11, 4, 0);
  poles(5) = gp_Pnt(15, 0, -1);
  TColStd_Array1OfReal knots(1, 3);
  knots(1) = 0.0;
  knots(2) = 0.4;
  knots(3) = 1.0;
  TColStd_Array1OfInteger mults(1, 3);
  // The multiplicities must add up to poles + degree + 1: 4 + 1 + 4 = 9 = 5 + 3 + 1. An end
  // multiplicity of 4 makes the cubic start and end on its outer poles.
  mults(1) = 4;
  mults(2) = 1;
  mults(3) = 4;
  Handle(Geom_BSplineCurve) curve = new Geom_BSplineCurve(poles, knots, mults, 3);
  return BRepBuilderAPI_MakeEdge(curve).Edge();
}

TopoDS_Edge ellipseEdge() {
  Handle(Geom_Ellipse) ellipse = new Geom_Ellipse(gp_Elips(gp_Ax2(gp_Pnt(-5, 5, 2), gp_Dir(0, 0, 1)), 8, 3));
  return BRepBuilderAPI_MakeEdge(ellipse, 0.3, 2.5).Edge();
}

namespace {

TopoDS_Wire rectangle(double x0, double y0, double x1, double y1, double z) {
  BRepBuilderAPI_MakeWire wire;
  const gp_Pnt p[4] = {gp_Pnt(x0, y0, z), gp_Pnt(x1, y0, z), gp_Pnt(x1, y1, z), gp_Pnt(x0, y1, z)};
  for (int i = 0; i < 4; ++i) wire.Add(segment(p[i], p[(i + 1) % 4]));
  return wire.Wire();
}

}  // namespace

TopoDS_Face planarFaceWithHole() {
  BRepBuilderAPI_MakeFace face(gp_Pln(gp_Pnt(0, 0, 1), gp_Dir(0, 0, 1)), rectangle(0, 0, 20, 10, 1));
  // Both rectangles run the same way round, so the hole's wire is reversed to leave the material
  // outside it.
  face.Add(TopoDS::Wire(rectangle(5, 4, 9, 6, 1).Reversed()));
  return face.Face();
}

TopoDS_Face shuffledFace() {
  const TopoDS_Face original = BRepBuilderAPI_MakeFace(rectangle(0, 0, 10, 10, 0)).Face();
  std::vector<TopoDS_Edge> edges;
  for (TopExp_Explorer e(original, TopAbs_EDGE); e.More(); e.Next()) {
    edges.push_back(TopoDS::Edge(e.Current()));
  }
  BRep_Builder builder;
  TopoDS_Wire wire;
  builder.MakeWire(wire);
  // Edges 0 and 2 are opposite sides of the square, so neighbours in the list do not touch. The
  // builder keeps this order as given.
  builder.Add(wire, edges[0]);
  builder.Add(wire, edges[2]);
  builder.Add(wire, edges[1].Reversed());
  builder.Add(wire, edges[3]);
  TopoDS_Face face;
  TopLoc_Location location;
  // The surface comes without its location applied, so the location is handed on separately to put
  // the new face in the same place.
  builder.MakeFace(face, BRep_Tool::Surface(original, location), location, 1e-7);
  builder.Add(face, wire);
  return face;
}

// secondKnot has to lie strictly between 0 and 1, since the surface constructor rejects knots that
// do not increase.
TopoDS_Face bareSplineFace(double secondKnot) {
  TColgp_Array2OfPnt poles(1, 5, 1, 4);
  for (int i = 1; i <= 5; ++i) {
    for (int j = 1; j <= 4; ++j) {
      // The grid spans 0 to 10 both ways and z cycles through 0, 0.7 and 1.4: pole (1, 1) is at
      // height 1.4, pole (2, 1) at 0.
      poles(i, j) = gp_Pnt(2.5 * (i - 1), 10.0 / 3.0 * (j - 1), ((i + j) % 3) * 0.7);
    }
  }
  TColStd_Array1OfReal uKnots(1, 3);
  uKnots(1) = 0.0;
  uKnots(2) = secondKnot;
  uKnots(3) = 1.0;
  TColStd_Array1OfInteger uMults(1, 3);
  uMults(1) = 4;
  uMults(2) = 1;
  uMults(3) = 4;
  TColStd_Array1OfReal vKnots(1, 2);
  vKnots(1) = 0.0;
  vKnots(2) = 2.0;
  TColStd_Array1OfInteger vMults(1, 2);
  // Two knots of multiplicity 4 fit the four poles in v: 4 + 4 = 4 + 3 + 1. The v range is 0 to 2
  // while u runs from 0 to 1.
  vMults(1) = 4;
  vMults(2) = 4;
  Handle(Geom_BSplineSurface) surface = new Geom_BSplineSurface(poles, uKnots, vKnots, uMults, vMults, 3, 3);
  TopoDS_Face face;
  BRep_Builder().MakeFace(face, surface, 1e-7);
  return face;
}

TopoDS_Shape boxSolid() { return BRepPrimAPI_MakeBox(gp_Pnt(1, 2, 3), 10, 20, 30).Shape(); }

TopoDS_Shape scaled(const TopoDS_Shape& shape, double factor) {
  gp_Trsf scale;
  scale.SetScale(gp_Pnt(0, 0, 0), factor);
  return BRepBuilderAPI_Transform(shape, scale, Standard_True).Shape();
}

TopoDS_Shape locatedNestedCompound(bool placed) {
  gp_Trsf move;
  move.SetTranslation(gp_Vec(100, 0, 0));
  gp_Trsf turn;
  turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), M_PI / 2);
  BRep_Builder builder;
  TopoDS_Compound inner;
  builder.MakeCompound(inner);
  const TopoDS_Edge edge = segment(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0));
  builder.Add(inner, placed ? edge.Moved(TopLoc_Location(move)) : TopoDS_Shape(edge));
  builder.Add(inner, loneCircle());
  TopoDS_Compound outer;
  builder.MakeCompound(outer);
  // The outer turn acts after the inner move: the edge goes to x = 100 to 110, then onto the y
  // axis at y = 100 to 110. The circle only turns, its centre going from (1, 2, 3) to (-2, 1, 3).
  builder.Add(outer, placed ? inner.Moved(TopLoc_Location(turn)) : TopoDS_Shape(inner));
  return outer;
}

}  // namespace varno::iges::test
