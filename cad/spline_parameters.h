// SPDX-License-Identifier: Apache-2.0
// The parameters of a face's own surface S carried over to the B-spline
// form B that the drawing holds. The conversion keeps S's parameters for
// B-spline, Bézier and plane surfaces; for circles of revolution (cylinders,
// cones, spheres, tori, surfaces of revolution and extrusions of conics) the
// rational arcs of B meet S's angle only at their knots, so a point of a
// trim loop taken in S's parameters must be moved to land on the same point
// of B.
#pragma once

#include <Geom_BSplineSurface.hxx>
#include <Geom_Surface.hxx>
#include <gp_Pnt2d.hxx>

namespace varno::cad {

class SplineParameters {
 public:
  // size: the face's extent, the scale of the distances it accepts.
  SplineParameters(const Handle(Geom_Surface) & surface, const Handle(Geom_BSplineSurface) & spline, double size);

  // False when B keeps S's parameters, so that every point maps to itself.
  bool moves() const { return moves_; }
  // The parameters (u', v') of B at S(u, v): found by Newton's method from
  // (u, v), within B's parameter box. A point that B already reaches within
  // the accepted distance, or that the search cannot bring closer, is kept.
  gp_Pnt2d map(const gp_Pnt2d& uv) const;

 private:
  // Gauss-Newton on |B(u', v') - target| from (u, v); false when a
  // direction of B has no derivative there (a pole or apex), the other
  // direction being solved alone.
  bool solve(const gp_Pnt& target, double& u, double& v, bool& uFree, bool& vFree) const;

  Handle(Geom_Surface) surface_;
  Handle(Geom_BSplineSurface) spline_;
  double accepted_;  // distance below which a point is kept as it is
  double bounds_[4] = {};
  bool moves_ = false;
};

}  // namespace varno::cad
