// SPDX-License-Identifier: Apache-2.0
#include "step/surface_forms.h"

#include <cmath>

#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GeomConvert.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>

#include "cad/occ_guard.h"

namespace varno::step {
namespace {

bool spansWholePeriod(bool periodic, double period, double first, double last) {
  return periodic && std::abs((last - first) - period) <= Precision::PConfusion();
}

// True when the trimmed surface's B-spline form is periodic (a form the face
// conversion refuses) or cannot be made.
bool convertsToPeriodicSpline(const Handle(Geom_RectangularTrimmedSurface) & trimmed) {
  return cad::guardedCall(
      [&] {
        const Handle(Geom_BSplineSurface) spline = GeomConvert::SurfaceToBSplineSurface(trimmed);
        return spline.IsNull() || spline->IsUPeriodic() || spline->IsVPeriodic();
      },
      true);
}

// Gives the face the surface, with each of its edges' curves on the old
// surface copied onto the new one first (a seam edge has two).
void replaceSurface(BRep_Builder& builder, const TopoDS_Face& face, const Handle(Geom_Surface) & surface,
                    const TopLoc_Location& location) {
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(face, TopAbs_EDGE, edges);
  for (int i = 1; i <= edges.Extent(); ++i) {
    const TopoDS_Edge edge = TopoDS::Edge(edges(i));
    const double tolerance = BRep_Tool::Tolerance(edge);
    double first = 0.0, last = 0.0;
    const Handle(Geom2d_Curve) forward =
        BRep_Tool::CurveOnSurface(TopoDS::Edge(edge.Oriented(TopAbs_FORWARD)), face, first, last);
    if (forward.IsNull()) continue;
    if (BRep_Tool::IsClosed(edge, face)) {
      const Handle(Geom2d_Curve) reversed =
          BRep_Tool::CurveOnSurface(TopoDS::Edge(edge.Oriented(TopAbs_REVERSED)), face, first, last);
      builder.UpdateEdge(edge, forward, reversed, surface, location, tolerance);
    } else {
      builder.UpdateEdge(edge, forward, surface, location, tolerance);
    }
    builder.Range(edge, surface, location, first, last);
  }
  builder.UpdateFace(face, surface, location, BRep_Tool::Tolerance(face));
}

}  // namespace

int unwrapWholePeriodTrims(const TopoDS_Shape& shape) {
  if (shape.IsNull()) return 0;
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  BRep_Builder builder;
  int changed = 0;
  for (int i = 1; i <= faces.Extent(); ++i) {
    const TopoDS_Face& face = TopoDS::Face(faces(i));
    TopLoc_Location location;
    const Handle(Geom_RectangularTrimmedSurface) trimmed =
        Handle(Geom_RectangularTrimmedSurface)::DownCast(BRep_Tool::Surface(face, location));
    if (trimmed.IsNull()) continue;
    const Handle(Geom_Surface) basis = trimmed->BasisSurface();
    double u1 = 0.0, u2 = 0.0, v1 = 0.0, v2 = 0.0;
    trimmed->Bounds(u1, u2, v1, v2);
    const bool whole = spansWholePeriod(basis->IsUPeriodic(), basis->IsUPeriodic() ? basis->UPeriod() : 0.0, u1, u2) ||
                       spansWholePeriod(basis->IsVPeriodic(), basis->IsVPeriodic() ? basis->VPeriod() : 0.0, v1, v2);
    if (!whole || !convertsToPeriodicSpline(trimmed)) continue;
    // A copy of its own, so that faces on one basis keep their curves apart.
    replaceSurface(builder, face, Handle(Geom_Surface)::DownCast(basis->Copy()), location);
    ++changed;
  }
  return changed;
}

}  // namespace varno::step
