// SPDX-License-Identifier: Apache-2.0
// A face into a trimmed spline surface: the surface as a B-spline, every
// wire as a closed loop of polylines in the surface's parameter space.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <BSplCLib.hxx>
#include <Geom2d_Curve.hxx>
#include <GeomConvert.hxx>
#include <GeomProjLib.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Curve.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_Surface.hxx>
#include <Precision.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>

#include "cad/conversion.h"
#include "cad/occ_guard.h"
#include "cad/spline_parameters.h"
#include "cad/trim_loops.h"

namespace varno::cad {

void FaceDiagnostics::badKnotVector() { print('k', "Vecteur de noeuds incorrect ??? - ", knotCounter_); }
void FaceDiagnostics::loopChainBroken() { print('1', "Restriction non fermee (1) ??? - ", loopCounter_); }
void FaceDiagnostics::loopNotClosed() { print('2', "Restriction non fermee (2) ??? - ", loopCounter_); }

void FaceDiagnostics::replay(const std::string& record) {
  for (const char code : record) {
    if (code == 'k') badKnotVector();
    if (code == '1') loopChainBroken();
    if (code == '2') loopNotClosed();
  }
}

void FaceDiagnostics::print(char code, const char* text, int32_t& counter) {
  if (record_ != nullptr) {
    record_->push_back(code);
    return;
  }
  *console_ << text << counter << '\n' << std::flush;
  ++counter;
}

namespace {

bool isInfinite(double value) { return Precision::IsInfinite(value); }

// How much shorter than a period a box is converted when the conversion of
// the whole period would not start at the box's start.
const double kWholePeriodShortfall = 10.0 * Precision::PConfusion();

// One direction of the face's parameter box, made fit for trimming the
// surface whose natural bounds in that direction are lo..hi. A periodic
// direction keeps the face's own range, which may run past lo or hi (a trim
// over any range no longer than the period is valid), cut to one period;
// only an overshoot within the parametric confusion is taken back to the
// bound. A direction that is not periodic is clamped into lo..hi.
void fitDirection(bool periodic, double period, double lo, double hi, double& min, double& max) {
  if (!periodic) {
    min = std::max(min, lo);
    max = std::min(max, hi);
    return;
  }
  if (min < lo && lo - min <= Precision::PConfusion()) min = lo;
  if (max > hi && max - hi <= Precision::PConfusion()) max = hi;
  if (max - min > period) max = min + period;
}

// Moves a knot sequence by a whole number of periods so that it starts
// near start: the trimming brings a periodic range into the surface's
// first period, while the face's curves keep the range of the face's box.
template <typename GetKnots, typename SetKnots>
void alignKnots(double start, double period, int count, GetKnots get, SetKnots set) {
  TColStd_Array1OfReal knots(1, count);
  get(knots);
  const double periods = std::round((start - knots(1)) / period);
  if (periods == 0.0 || !std::isfinite(periods)) return;
  for (int i = 1; i <= count; ++i) knots(i) += periods * period;
  set(knots);
}

// The surface trimmed to the box as a non-periodic B-spline whose knots
// lie on the box's range in each periodic direction (period > 0).
Handle(Geom_BSplineSurface) convertBox(const Handle(Geom_Surface) & surface, double uMin, double uMax, double vMin,
                                       double vMax, double uPeriod, double vPeriod) {
  Handle(Geom_RectangularTrimmedSurface) trimmed =
      new Geom_RectangularTrimmedSurface(surface, uMin, uMax, vMin, vMax, Standard_True, Standard_True);
  Handle(Geom_BSplineSurface) spline = GeomConvert::SurfaceToBSplineSurface(trimmed);
  if (spline.IsNull()) return spline;
  // The drawing holds knots = poles + degree + 1 in each direction, which
  // a periodic B-spline does not list; its non-periodic form is the same
  // surface.
  if (spline->IsUPeriodic()) spline->SetUNotPeriodic();
  if (spline->IsVPeriodic()) spline->SetVNotPeriodic();
  if (uPeriod > 0.0) {
    alignKnots(
        uMin, uPeriod, spline->NbUKnots(), [&](TColStd_Array1OfReal& k) { spline->UKnots(k); },
        [&](const TColStd_Array1OfReal& k) { spline->SetUKnots(k); });
  }
  if (vPeriod > 0.0) {
    alignKnots(
        vMin, vPeriod, spline->NbVKnots(), [&](TColStd_Array1OfReal& k) { spline->VKnots(k); },
        [&](const TColStd_Array1OfReal& k) { spline->SetVKnots(k); });
  }
  return spline;
}

// True when the spline's point at (u, v) is not the surface's.
bool startsOff(const Handle(Geom_Surface) & surface, const Handle(Geom_BSplineSurface) & spline, double u, double v) {
  return !spline.IsNull() && surface->Value(u, v).Distance(spline->Value(u, v)) > Precision::Confusion();
}

// The surface S as a B-spline: the whole of S when it is bounded and not
// periodic, else S trimmed to the face's parameter box fitted direction by
// direction (fitDirection), with its knots on the box's range. Null when
// that box is infinite or empty.
Handle(Geom_BSplineSurface) toBSpline(const Handle(Geom_Surface) & surface, const TopoDS_Face& face, double u1,
                                      double u2, double v1, double v2, double box[4]) {
  const bool bounded = !isInfinite(u1) && !isInfinite(u2) && !isInfinite(v1) && !isInfinite(v2);
  const bool uPeriodic = surface->IsUPeriodic();
  const bool vPeriodic = surface->IsVPeriodic();
  if (bounded && !uPeriodic && !vPeriodic) {
    box[0] = u1;
    box[1] = u2;
    box[2] = v1;
    box[3] = v2;
    return GeomConvert::SurfaceToBSplineSurface(surface);
  }
  double uMin = 0.0, uMax = 0.0, vMin = 0.0, vMax = 0.0;
  BRepTools::UVBounds(face, uMin, uMax, vMin, vMax);
  const double uPeriod = uPeriodic ? surface->UPeriod() : 0.0;
  const double vPeriod = vPeriodic ? surface->VPeriod() : 0.0;
  fitDirection(uPeriodic, uPeriod, u1, u2, uMin, uMax);
  fitDirection(vPeriodic, vPeriod, v1, v2, vMin, vMax);
  if (isInfinite(uMin) || isInfinite(uMax) || isInfinite(vMin) || isInfinite(vMax)) return nullptr;
  if (!(uMin < uMax) || !(vMin < vMax)) return nullptr;
  Handle(Geom_BSplineSurface) spline = convertBox(surface, uMin, uMax, vMin, vMax, uPeriod, vPeriod);
  // A box a whole period long is converted as the periodic surface cut at
  // the box, whose parameter meets the surface's only at the knots of its
  // own period; unless one of them is the box's start, the box a hair
  // shorter is converted instead, from its start.
  const double uMiddle = 0.5 * (uMin + uMax);
  const double vMiddle = 0.5 * (vMin + vMax);
  const bool uWhole = uPeriodic && uMax - uMin > uPeriod - kWholePeriodShortfall;
  const bool vWhole = vPeriodic && vMax - vMin > vPeriod - kWholePeriodShortfall;
  const bool uOff = uWhole && startsOff(surface, spline, uMin, vMiddle);
  const bool vOff = vWhole && startsOff(surface, spline, uMiddle, vMin);
  if (uOff || vOff) {
    if (uOff) uMax = uMin + uPeriod - kWholePeriodShortfall;
    if (vOff) vMax = vMin + vPeriod - kWholePeriodShortfall;
    spline = convertBox(surface, uMin, uMax, vMin, vMax, uPeriod, vPeriod);
  }
  if (spline.IsNull()) return spline;
  box[0] = uMin;
  box[1] = uMax;
  box[2] = vMin;
  box[3] = vMax;
  return spline;
}

// Flat knot sequences of the B-spline form, in double precision.
struct FlatKnots {
  int32_t uDegree = 0;
  int32_t vDegree = 0;
  std::vector<double> u;
  std::vector<double> v;
};

// Copies degrees, flat knot sequences and poles into the element. False
// when the knot counts do not match the poles (the element could not hold
// the surface).
bool copySpline(const Geom_BSplineSurface& spline, SplineSurfaceElement& element, FlatKnots& knots) {
  knots.uDegree = spline.UDegree();
  knots.vDegree = spline.VDegree();
  const int32_t nU = BSplCLib::KnotSequenceLength(spline.UMultiplicities(), knots.uDegree, spline.IsUPeriodic());
  const int32_t nV = BSplCLib::KnotSequenceLength(spline.VMultiplicities(), knots.vDegree, spline.IsVPeriodic());
  const int32_t rows = spline.NbUPoles();
  const int32_t columns = spline.NbVPoles();
  if (nU != rows + knots.uDegree + 1 || nV != columns + knots.vDegree + 1) return false;
  TColStd_Array1OfReal uKnots(1, nU);
  TColStd_Array1OfReal vKnots(1, nV);
  spline.UKnotSequence(uKnots);
  spline.VKnotSequence(vKnots);
  knots.u.assign(uKnots.begin(), uKnots.end());
  knots.v.assign(vKnots.begin(), vKnots.end());

  element.uDegree = knots.uDegree;
  element.vDegree = knots.vDegree;
  static_cast<void>(element.setKnotCounts(nU, nV));  // counts of a valid surface: not negative
  for (int32_t i = 0; i < nU; ++i) element.uKnot(i) = toFloat(knots.u[static_cast<size_t>(i)]);
  for (int32_t i = 0; i < nV; ++i) element.vKnot(i) = toFloat(knots.v[static_cast<size_t>(i)]);
  static_cast<void>(element.setPoleGrid(rows, columns));
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      const gp_Pnt& p = spline.Pole(r + 1, c + 1);
      element.pole(r, c) =
          WeightedPoint(toFloat(p.X()), toFloat(p.Y()), toFloat(p.Z()), toFloat(spline.Weight(r + 1, c + 1)));
    }
  }
  element.boundsValid = 0;
  return true;
}

// The tolerances of the loops from the element's extent L and the smaller
// parameter range D. The chaining distance is a tenth of D, scaled by L
// when that is one unit or more (a smaller surface keeps a tenth of its
// range, as dividing by its size would make the tolerance exceed the range
// itself). The boundary curves are sampled to min(0.1, L / 100) in space,
// that is 0.1 D / L in parameters from L = 10 on and D / 100 below, so that
// small faces are drawn as finely as large ones; below, every chord that
// the sampling leaves bowing more than that is split. False for a surface
// without extent or without a parameter range, which has no usable
// tolerance.
bool loopTolerances(SplineSurfaceElement& element, LoopTolerances& tolerances, double& extent) {
  float box[6];
  float range[4];
  if (element.getBounds(box) < 0 || element.parameterRange(range) < 0) return false;
  extent = std::max({static_cast<double>(box[1]) - box[0], static_cast<double>(box[3]) - box[2],
                     static_cast<double>(box[5]) - box[4]});
  if (!(extent > 0.0)) return false;
  const double smallerRange =
      std::min(static_cast<double>(range[1]) - range[0], static_cast<double>(range[3]) - range[2]);
  tolerances.chaining = 0.1 * smallerRange / std::max(extent, 1.0);
  tolerances.sampling = extent >= kFineSamplingExtent ? 0.1 * smallerRange / extent : smallerRange / 100.0;
  tolerances.splitBowedChords = extent < kFineSamplingExtent;
  return std::isfinite(tolerances.chaining) && tolerances.chaining > 0.0 && std::isfinite(tolerances.sampling) &&
         tolerances.sampling > 0.0;
}

// The first and the last knot span in each direction must have a length:
// a span shorter than the parametric confusion is degenerate. Short spans
// are sound (a face's last span may be far below its chaining distance).
bool knotSpansSound(const FlatKnots& knots) {
  const auto spanned = [](const std::vector<double>& k, int32_t degree) {
    const size_t n = k.size();
    const size_t p = static_cast<size_t>(degree);
    return std::fabs(k[p + 1] - k[0]) >= Precision::PConfusion() &&
           std::fabs(k[n - 1] - k[n - p - 2]) >= Precision::PConfusion();
  };
  return spanned(knots.u, knots.uDegree) && spanned(knots.v, knots.vDegree);
}

// Edges with a 3D curve but no curve on this face get one by projection
// onto the B-spline surface, in a window over the surface's natural bounds
// (natural: u1, u2, v1, v2) and the box the spline covers (which differ in
// a periodic direction), a tenth of the natural range wider on every side.
// The edges that got one are added to projected: their curves lie in the
// spline's parameters.
void projectMissingCurves(const TopoDS_Face& face, const Handle(Geom_BSplineSurface) & spline, const double natural[4],
                          const double covered[4], TopTools_MapOfShape& projected) {
  const double uMargin = kProjectionMargin * (natural[1] - natural[0]);
  const double vMargin = kProjectionMargin * (natural[3] - natural[2]);
  const double uLow = std::min(natural[0], covered[0]) - uMargin;
  const double uHigh = std::max(natural[1], covered[1]) + uMargin;
  const double vLow = std::min(natural[2], covered[2]) - vMargin;
  const double vHigh = std::max(natural[3], covered[3]) + vMargin;
  BRep_Builder builder;
  for (TopExp_Explorer explorer(face, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    const TopoDS_Edge edge = TopoDS::Edge(explorer.Current());
    double first = 0.0;
    double last = 0.0;
    Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (curve.IsNull()) continue;
    double onFaceFirst = 0.0;
    double onFaceLast = 0.0;
    if (!BRep_Tool::CurveOnSurface(edge, face, onFaceFirst, onFaceLast).IsNull()) continue;
    double reachedTolerance = kProjectionTolerance;  // the projection sets what it reached
    Handle(Geom2d_Curve) curveOnSpline =
        GeomProjLib::Curve2d(curve, first, last, spline, uLow, uHigh, vLow, vHigh, reachedTolerance);
    if (curveOnSpline.IsNull()) continue;
    builder.UpdateEdge(edge, curveOnSpline, face, kProjectionTolerance);
    projected.Add(edge);
  }
}

}  // namespace

int32_t fillSplineSurface(const TopoDS_Face& face, SplineSurfaceElement& element, FaceDiagnostics& diagnostics) {
  Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
  if (surface.IsNull()) return -1;
  double natural[4] = {};
  surface->Bounds(natural[0], natural[1], natural[2], natural[3]);
  double covered[4] = {};  // the parameter box that the spline covers
  Handle(Geom_BSplineSurface) spline =
      toBSpline(surface, face, natural[0], natural[1], natural[2], natural[3], covered);
  if (spline.IsNull()) return -1;

  FlatKnots knots;
  if (!copySpline(*spline, element, knots)) return -1;
  LoopTolerances tolerances;
  double extent = 0.0;
  if (!loopTolerances(element, tolerances, extent)) return -1;
  if (!knotSpansSound(knots)) {
    diagnostics.badKnotVector();
    return -1;
  }
  TopTools_MapOfShape projected;
  projectMissingCurves(face, spline, natural, covered, projected);
  const SplineParameters parameters(surface, spline, extent);
  return buildLoops(face, parameters, projected, tolerances, element.trimBoundary, diagnostics) ? 0 : -1;
}

}  // namespace varno::cad
