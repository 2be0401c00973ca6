// SPDX-License-Identifier: Apache-2.0
#include "cad/spline_parameters.h"

#include <algorithm>
#include <cmath>

#include <Geom_BezierSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <gp_Vec.hxx>

namespace varno::cad {
namespace {

// Points that B already reaches within this share of the face's size are
// kept as they are; the search itself goes on to the last digit.
constexpr double kAcceptedShare = 1e-9;
constexpr int kMaxIterations = 40;
// A direction whose squared derivative is this small a share of the sum of
// both has collapsed to a point (a sphere's pole, a cone's apex).
constexpr double kCollapsedShare = 1e-18;

bool keepsParameters(Handle(Geom_Surface) surface) {
  while (surface->IsKind(STANDARD_TYPE(Geom_RectangularTrimmedSurface))) {
    surface = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface)->BasisSurface();
  }
  return surface->IsKind(STANDARD_TYPE(Geom_BSplineSurface)) || surface->IsKind(STANDARD_TYPE(Geom_BezierSurface)) ||
         surface->IsKind(STANDARD_TYPE(Geom_Plane));
}

}  // namespace

SplineParameters::SplineParameters(const Handle(Geom_Surface) & surface, const Handle(Geom_BSplineSurface) & spline,
                                   double size)
    : surface_(surface), spline_(spline), accepted_(kAcceptedShare * size) {
  moves_ = !keepsParameters(surface);
  spline_->Bounds(bounds_[0], bounds_[1], bounds_[2], bounds_[3]);
}

bool SplineParameters::solve(const gp_Pnt& target, double& u, double& v, bool& uFree, bool& vFree) const {
  uFree = false;
  vFree = false;
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    gp_Pnt p;
    gp_Vec du;
    gp_Vec dv;
    spline_->D1(u, v, p, du, dv);
    const gp_Vec r(p, target);
    const double a = du.SquareMagnitude();
    const double b = du.Dot(dv);
    const double c = dv.SquareMagnitude();
    const double ru = du.Dot(r);
    const double rv = dv.Dot(r);
    uFree = !(a > kCollapsedShare * (a + c));
    vFree = !(c > kCollapsedShare * (a + c));
    double stepU = 0.0;
    double stepV = 0.0;
    if (uFree && vFree) return false;
    if (uFree) {
      stepV = rv / c;
    } else if (vFree) {
      stepU = ru / a;
    } else {
      const double determinant = a * c - b * b;
      if (!(determinant > 0.0)) return false;
      stepU = (c * ru - b * rv) / determinant;
      stepV = (a * rv - b * ru) / determinant;
    }
    if (!std::isfinite(stepU) || !std::isfinite(stepV)) return false;
    const double nextU = std::clamp(u + stepU, bounds_[0], bounds_[1]);
    const double nextV = std::clamp(v + stepV, bounds_[2], bounds_[3]);
    const bool settled =
        std::fabs(nextU - u) <= 1e-15 * (1.0 + std::fabs(u)) && std::fabs(nextV - v) <= 1e-15 * (1.0 + std::fabs(v));
    u = nextU;
    v = nextV;
    if (settled || r.Magnitude() <= accepted_ * 1e-3) break;
  }
  return !uFree && !vFree;
}

gp_Pnt2d SplineParameters::map(const gp_Pnt2d& uv) const {
  if (!moves_) return uv;
  const gp_Pnt target = surface_->Value(uv.X(), uv.Y());
  const double before = target.Distance(spline_->Value(uv.X(), uv.Y()));
  if (!(before > accepted_)) return uv;
  double u = std::clamp(uv.X(), bounds_[0], bounds_[1]);
  double v = std::clamp(uv.Y(), bounds_[2], bounds_[3]);
  bool uFree = false;
  bool vFree = false;
  static_cast<void>(solve(target, u, v, uFree, vFree));
  // Where a direction collapses to a point every value of it lands there;
  // the value that keeps the loop smooth is the one its neighbours take,
  // which the conversions of surfaces of revolution share along the whole
  // direction: it is taken on the line through the middle of the box.
  if (uFree) {
    double ru = u;
    double rv = 0.5 * (bounds_[2] + bounds_[3]);
    bool free[2];
    if (solve(surface_->Value(uv.X(), rv), ru, rv, free[0], free[1])) u = ru;
  }
  if (vFree) {
    double ru = 0.5 * (bounds_[0] + bounds_[1]);
    double rv = v;
    bool free[2];
    if (solve(surface_->Value(ru, uv.Y()), ru, rv, free[0], free[1])) v = rv;
  }
  const double after = target.Distance(spline_->Value(u, v));
  return after < before ? gp_Pnt2d(u, v) : uv;
}

}  // namespace varno::cad
