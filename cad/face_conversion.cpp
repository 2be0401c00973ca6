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
#include <GCPnts_UniformDeflection.hxx>
#include <Geom2dAdaptor_Curve.hxx>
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
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>

#include "cad/conversion.h"
#include "cad/occ_guard.h"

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

double distance(const Point2& a, const Point2& b) {
  const double du = static_cast<double>(a.u) - static_cast<double>(b.u);
  const double dv = static_cast<double>(a.v) - static_cast<double>(b.v);
  return std::sqrt(du * du + dv * dv);
}

bool isInfinite(double value) { return Precision::IsInfinite(value); }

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

// The surface S as a B-spline: the whole of S when it is bounded and not
// periodic, else S trimmed to the face's parameter box fitted direction by
// direction (fitDirection), with its knots on the box's range. Null when
// that box is infinite or empty.
Handle(Geom_BSplineSurface) toBSpline(const Handle(Geom_Surface)& surface, const TopoDS_Face& face,
                                      double u1, double u2, double v1, double v2, double box[4]) {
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
  Handle(Geom_RectangularTrimmedSurface) trimmed = new Geom_RectangularTrimmedSurface(
      surface, uMin, uMax, vMin, vMax, Standard_True, Standard_True);
  Handle(Geom_BSplineSurface) spline = GeomConvert::SurfaceToBSplineSurface(trimmed);
  if (spline.IsNull()) return spline;
  // The drawing holds knots = poles + degree + 1 in each direction, which
  // a periodic B-spline does not list; its non-periodic form is the same
  // surface.
  if (spline->IsUPeriodic()) spline->SetUNotPeriodic();
  if (spline->IsVPeriodic()) spline->SetVNotPeriodic();
  if (uPeriodic) {
    alignKnots(uMin, uPeriod, spline->NbUKnots(),
               [&](TColStd_Array1OfReal& k) { spline->UKnots(k); },
               [&](const TColStd_Array1OfReal& k) { spline->SetUKnots(k); });
  }
  if (vPeriodic) {
    alignKnots(vMin, vPeriod, spline->NbVKnots(),
               [&](TColStd_Array1OfReal& k) { spline->VKnots(k); },
               [&](const TColStd_Array1OfReal& k) { spline->SetVKnots(k); });
  }
  box[0] = uMin;
  box[1] = uMax;
  box[2] = vMin;
  box[3] = vMax;
  return spline;
}

// Orders the loop's polylines so that each starts where the one before
// ends, reversing those that run the other way, and closes the loop.
// False (after its numbered message) when the chain breaks or stays open.
bool chainLoop(TrimLoop& loop, double tolerance, FaceDiagnostics& diagnostics) {
  const int32_t count = loop.count();
  for (int32_t i = 0; i + 1 < count; ++i) {
    const UvPolyline& current = loop.polyline(i);
    const Point2 p = current.point(current.count() - 1);
    int32_t match = -1;
    bool reversed = false;
    for (int32_t j = i + 1; j < count; ++j) {
      const UvPolyline& candidate = loop.polyline(j);
      if (distance(candidate.point(0), p) < tolerance) {
        match = j;
        break;
      }
      if (distance(candidate.point(candidate.count() - 1), p) < tolerance) {
        match = j;
        reversed = true;
        break;
      }
    }
    if (match < 0) {
      diagnostics.loopChainBroken();
      return false;
    }
    // Both indices lie inside the loop: the swap and the reversal cannot fail.
    if (match != i + 1) static_cast<void>(loop.swapPolylines(i + 1, match));
    if (reversed) static_cast<void>(loop.polyline(i + 1).reverse());
  }
  const UvPolyline& firstCurve = loop.polyline(0);
  const UvPolyline& lastCurve = loop.polyline(count - 1);
  if (distance(firstCurve.point(0), lastCurve.point(lastCurve.count() - 1)) > tolerance) {
    diagnostics.loopNotClosed();
    return false;
  }
  for (int32_t index = 0; index < count; ++index) {
    const UvPolyline& curve = loop.polyline(index);
    UvPolyline& next = loop.polyline((index + 1) % count);
    next.point(0) = curve.point(curve.count() - 1);
    next.boxValid = 0;
  }
  loop.boxValid = 0;
  return true;
}

// Samples the edge's curve on the face into the polyline, in the edge's
// direction. False when the edge has no curve on the face or the sampling
// fails.
bool sampleEdge(const TopoDS_Edge& edge, const TopoDS_Face& face, double deflection,
                UvPolyline& out) {
  double first = 0.0;
  double last = 0.0;
  Handle(Geom2d_Curve) curve = BRep_Tool::CurveOnSurface(edge, face, first, last);
  if (curve.IsNull()) return false;
  Geom2dAdaptor_Curve adaptor(curve, first, last);
  GCPnts_UniformDeflection sampling(adaptor, deflection, first, last, Standard_True);
  if (!sampling.IsDone() || sampling.NbPoints() < 1) return false;
  const int32_t pointCount = sampling.NbPoints();
  static_cast<void>(out.setPointCount(pointCount));  // at least one point
  const bool reversed = edge.Orientation() == TopAbs_REVERSED;
  for (int32_t i = 0; i < pointCount; ++i) {
    const gp_Pnt p = sampling.Value(i + 1);
    out.point(reversed ? pointCount - 1 - i : i) = Point2(toFloat(p.X()), toFloat(p.Y()));
  }
  out.boxValid = 0;
  return true;
}

}  // namespace

int32_t fillSplineSurface(const TopoDS_Face& face, SplineSurfaceElement& element,
                          FaceDiagnostics& diagnostics) {
  // Surface, bounds and its B-spline form.
  Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
  if (surface.IsNull()) return -1;
  double u1 = 0.0, u2 = 0.0, v1 = 0.0, v2 = 0.0;
  surface->Bounds(u1, u2, v1, v2);
  double covered[4] = {};  // the parameter box that the spline covers
  Handle(Geom_BSplineSurface) spline = toBSpline(surface, face, u1, u2, v1, v2, covered);
  if (spline.IsNull()) return -1;

  // Degrees, flat knot sequences and poles.
  const int32_t uDegree = spline->UDegree();
  const int32_t vDegree = spline->VDegree();
  const int32_t nU = BSplCLib::KnotSequenceLength(spline->UMultiplicities(), uDegree,
                                                  spline->IsUPeriodic());
  const int32_t nV = BSplCLib::KnotSequenceLength(spline->VMultiplicities(), vDegree,
                                                  spline->IsVPeriodic());
  const int32_t rows = spline->NbUPoles();
  const int32_t columns = spline->NbVPoles();
  if (nU != rows + uDegree + 1 || nV != columns + vDegree + 1) return -1;
  TColStd_Array1OfReal uKnots(1, nU);
  TColStd_Array1OfReal vKnots(1, nV);
  spline->UKnotSequence(uKnots);
  spline->VKnotSequence(vKnots);

  element.uDegree = uDegree;
  element.vDegree = vDegree;
  static_cast<void>(element.setKnotCounts(nU, nV));  // counts of a valid surface: not negative
  for (int32_t i = 0; i < nU; ++i) element.uKnot(i) = toFloat(uKnots(i + 1));
  for (int32_t i = 0; i < nV; ++i) element.vKnot(i) = toFloat(vKnots(i + 1));
  static_cast<void>(element.setPoleGrid(rows, columns));
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      const gp_Pnt& p = spline->Pole(r + 1, c + 1);
      element.pole(r, c) = WeightedPoint(toFloat(p.X()), toFloat(p.Y()), toFloat(p.Z()),
                                         toFloat(spline->Weight(r + 1, c + 1)));
    }
  }
  element.boundsValid = 0;

  // Parametric tolerance, the sampling deflection of the boundary curves and
  // the joining distance of the loops: a tenth of the smaller parameter
  // range, scaled by the surface's largest extent when that is one unit or
  // more; a smaller surface keeps a tenth of its range, as dividing by its
  // size would make the tolerance exceed the range itself. A surface
  // without extent, or without a parameter range, has no usable tolerance
  // and is dropped.
  float box[6];
  float range[4];
  if (element.getBounds(box) < 0 || element.parameterRange(range) < 0) return -1;
  const double extent = std::max({static_cast<double>(box[1]) - box[0],
                                  static_cast<double>(box[3]) - box[2],
                                  static_cast<double>(box[5]) - box[4]});
  if (!(extent > 0.0)) return -1;
  const double smallerRange = std::min(static_cast<double>(range[1]) - range[0],
                                       static_cast<double>(range[3]) - range[2]);
  const double tolerance = 0.1 * smallerRange / std::max(extent, 1.0);
  if (!std::isfinite(tolerance) || !(tolerance > 0.0)) return -1;

  // The first and last knot span in each direction must each reach the
  // tolerance.
  if (!(std::fabs(uKnots(uDegree + 2) - uKnots(1)) >= tolerance) ||
      !(std::fabs(vKnots(vDegree + 2) - vKnots(1)) >= tolerance) ||
      !(std::fabs(uKnots(nU) - uKnots(nU - uDegree - 1)) >= tolerance) ||
      !(std::fabs(vKnots(nV) - vKnots(nV - vDegree - 1)) >= tolerance)) {
    diagnostics.badKnotVector();
    return -1;
  }

  // Edges with a 3D curve but no curve on this face get one by projection
  // onto the B-spline surface, in a window over the surface's natural
  // bounds and the box the spline covers (which differ in a periodic
  // direction), a tenth of the natural range wider on every side.
  const double uMargin = kProjectionMargin * (u2 - u1);
  const double vMargin = kProjectionMargin * (v2 - v1);
  const double uLow = std::min(u1, covered[0]) - uMargin;
  const double uHigh = std::max(u2, covered[1]) + uMargin;
  const double vLow = std::min(v1, covered[2]) - vMargin;
  const double vHigh = std::max(v2, covered[3]) + vMargin;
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
    Handle(Geom2d_Curve) projected = GeomProjLib::Curve2d(curve, first, last, spline, uLow, uHigh,
                                                          vLow, vHigh, reachedTolerance);
    if (!projected.IsNull()) builder.UpdateEdge(edge, projected, face, kProjectionTolerance);
  }

  // One loop per wire that has edges (a wire without edges bounds nothing).
  std::vector<TopoDS_Wire> wires;
  for (TopExp_Explorer explorer(face, TopAbs_WIRE); explorer.More(); explorer.Next()) {
    TopExp_Explorer edges(explorer.Current(), TopAbs_EDGE);
    if (edges.More()) wires.push_back(TopoDS::Wire(explorer.Current()));
  }
  TrimBoundary& boundary = element.trimBoundary;
  static_cast<void>(boundary.setLoopCount(static_cast<int32_t>(wires.size())));  // a size: not negative
  for (size_t w = 0; w < wires.size(); ++w) {
    TrimLoop& loop = boundary.loop(static_cast<int32_t>(w));
    int32_t edgeCount = 0;
    for (TopExp_Explorer explorer(wires[w], TopAbs_EDGE); explorer.More(); explorer.Next()) {
      ++edgeCount;
    }
    static_cast<void>(loop.setPolylineCount(edgeCount));  // a count: not negative
    int32_t edgeIndex = 0;
    for (TopExp_Explorer explorer(wires[w], TopAbs_EDGE); explorer.More();
         explorer.Next(), ++edgeIndex) {
      // A boundary curve that cannot be had leaves the loop open: the face
      // is dropped rather than drawn with a wrong or missing boundary.
      if (!sampleEdge(TopoDS::Edge(explorer.Current()), face, tolerance, loop.polyline(edgeIndex))) return -1;
    }
    if (!chainLoop(loop, tolerance, diagnostics)) return -1;
  }
  boundary.boxValid = 0;
  return 0;
}

}  // namespace varno::cad
