// SPDX-License-Identifier: Apache-2.0
// Shapes built in code for the IGES importer tests.
#pragma once

#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pnt.hxx>

namespace varno::iges::test {

TopoDS_Edge segment(const gp_Pnt& a, const gp_Pnt& b);
// (0,0,0), (10,0,0), (10,10,0), (0,10,0), edges head to tail.
TopoDS_Wire squareWire();
// Two segments, a half circle, two segments, all connected along x.
TopoDS_Wire wireWithCircle();
// Full circle of radius 5 about (1, 2, 3) with axis z.
TopoDS_Edge loneCircle();
// A cubic B-spline edge and an ellipse arc edge.
TopoDS_Edge bsplineEdge();
TopoDS_Edge ellipseEdge();
// The 20 × 10 rectangle in z = 1 with a 4 × 2 rectangular hole.
TopoDS_Face planarFaceWithHole();
// A square face on a plane whose wire lists its edges out of order, one
// of them reversed.
TopoDS_Face shuffledFace();
// A bicubic B-spline surface patch 10 × 10 and its face without any wire.
TopoDS_Face bareSplineFace(double secondKnot = 0.5);
// Box 10 × 20 × 30 as a solid.
TopoDS_Shape boxSolid();
// A copy of the shape scaled about the origin (geometry rebuilt, no location).
TopoDS_Shape scaled(const TopoDS_Shape& shape, double factor);
// An edge moved by a location inside a compound that is itself moved,
// inside another compound; placed false gives the same without locations.
TopoDS_Shape locatedNestedCompound(bool placed = true);

}  // namespace varno::iges::test
