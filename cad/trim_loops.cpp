// SPDX-License-Identifier: Apache-2.0
#include "cad/trim_loops.h"

#include <cmath>
#include <vector>

#include <BRep_Tool.hxx>
#include <GCPnts_UniformDeflection.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2d_Curve.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>

#include "cad/occ_guard.h"

namespace varno::cad {
namespace {

// How many times a chord is halved at most where the carried curve bows
// away from it (up to 4096 pieces out of one chord).
constexpr int kMaxChordSplits = 12;

double distance(const Point2& a, const Point2& b) {
  const double du = static_cast<double>(a.u) - static_cast<double>(b.u);
  const double dv = static_cast<double>(a.v) - static_cast<double>(b.v);
  return std::sqrt(du * du + dv * dv);
}

gp_Pnt2d middle(const gp_Pnt2d& a, const gp_Pnt2d& b) { return gp_Pnt2d(0.5 * (a.X() + b.X()), 0.5 * (a.Y() + b.Y())); }

// The curve's points between parameters a and b (both ends left out), as
// the map carries them when carry is set, where its chord bows away from
// the (carried) curve by more than the deflection. Unless every such chord
// is split (all), only those that bow more than before the carrying are:
// chords that the sampling made fine enough, and iso lines, stay as they
// are.
struct ChordSplitter {
  const Geom2dAdaptor_Curve& curve;
  const SplineParameters& parameters;
  bool carry;
  bool all;
  double deflection;
  std::vector<gp_Pnt2d>& out;

  void split(double a, double b, const gp_Pnt2d& pa, const gp_Pnt2d& pb, const gp_Pnt2d& qa, const gp_Pnt2d& qb,
             int depth) {
    if (depth >= kMaxChordSplits) return;
    const double m = 0.5 * (a + b);
    const gp_Pnt2d pm = curve.Value(m);
    const gp_Pnt2d qm = carry ? parameters.map(pm) : pm;
    const double ownBow = pm.Distance(middle(pa, pb));
    const double carriedBow = qm.Distance(middle(qa, qb));
    if (!(carriedBow > deflection) || !(all || carriedBow > ownBow)) return;
    split(a, m, pa, pm, qa, qm, depth + 1);
    out.push_back(qm);
    split(m, b, pm, pb, qm, qb, depth + 1);
  }
};

// The sampled points in sampling order, carried into the B-spline's
// parameters when the curve lies in the surface's own, with the points of
// the chords split (ChordSplitter; all: tolerances.splitBowedChords).
std::vector<gp_Pnt2d> sampledPoints(const Geom2dAdaptor_Curve& curve, const GCPnts_UniformDeflection& sampling,
                                    const SplineParameters& parameters, bool carry, const LoopTolerances& tolerances) {
  const int count = sampling.NbPoints();
  std::vector<gp_Pnt2d> points;
  points.reserve(static_cast<size_t>(count));
  if (!carry && !tolerances.splitBowedChords) {
    for (int i = 1; i <= count; ++i) points.emplace_back(sampling.Value(i).X(), sampling.Value(i).Y());
    return points;
  }
  ChordSplitter splitter{curve, parameters, carry, tolerances.splitBowedChords, tolerances.sampling, points};
  const auto carried = [&](const gp_Pnt2d& p) { return carry ? parameters.map(p) : p; };
  gp_Pnt2d previous(sampling.Value(1).X(), sampling.Value(1).Y());
  gp_Pnt2d previousCarried = carried(previous);
  points.push_back(previousCarried);
  for (int i = 2; i <= count; ++i) {
    const gp_Pnt2d current(sampling.Value(i).X(), sampling.Value(i).Y());
    const gp_Pnt2d currentCarried = carried(current);
    splitter.split(sampling.Parameter(i - 1), sampling.Parameter(i), previous, current, previousCarried, currentCarried,
                   0);
    points.push_back(currentCarried);
    previous = current;
    previousCarried = currentCarried;
  }
  return points;
}

}  // namespace

bool sampleEdge(const TopoDS_Edge& edge, const TopoDS_Face& face, const SplineParameters& parameters,
                bool inSplineParameters, const LoopTolerances& tolerances, UvPolyline& out) {
  double first = 0.0;
  double last = 0.0;
  Handle(Geom2d_Curve) curve = BRep_Tool::CurveOnSurface(edge, face, first, last);
  if (curve.IsNull()) return false;
  Geom2dAdaptor_Curve adaptor(curve, first, last);
  GCPnts_UniformDeflection sampling(adaptor, tolerances.sampling, first, last, Standard_True);
  if (!sampling.IsDone() || sampling.NbPoints() < 1) return false;
  const bool carry = !inSplineParameters && parameters.moves();
  const std::vector<gp_Pnt2d> points = sampledPoints(adaptor, sampling, parameters, carry, tolerances);
  const int32_t pointCount = static_cast<int32_t>(points.size());
  static_cast<void>(out.setPointCount(pointCount));  // at least one point
  const bool reversed = edge.Orientation() == TopAbs_REVERSED;
  for (int32_t i = 0; i < pointCount; ++i) {
    const gp_Pnt2d& p = points[static_cast<size_t>(i)];
    out.point(reversed ? pointCount - 1 - i : i) = Point2(toFloat(p.X()), toFloat(p.Y()));
  }
  out.boxValid = 0;
  return true;
}

bool chainLoop(TrimLoop& loop, double tolerance, FaceDiagnostics& diagnostics) {
  const int32_t count = loop.count();
  for (int32_t i = 0; i + 1 < count; ++i) {
    const UvPolyline& current = loop.polyline(i);
    const Point2 p = current.point(current.count() - 1);
    // Where an edge is shorter than the tolerance several ends lie within
    // it: the nearest is the curve that follows (the first of equal ones).
    int32_t match = -1;
    bool reversed = false;
    double nearest = tolerance;
    for (int32_t j = i + 1; j < count; ++j) {
      const UvPolyline& candidate = loop.polyline(j);
      const double toFirst = distance(candidate.point(0), p);
      if (toFirst < nearest) {
        match = j;
        reversed = false;
        nearest = toFirst;
      }
      const double toLast = distance(candidate.point(candidate.count() - 1), p);
      if (toLast < nearest) {
        match = j;
        reversed = true;
        nearest = toLast;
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

bool buildLoops(const TopoDS_Face& face, const SplineParameters& parameters, const TopTools_MapOfShape& projected,
                const LoopTolerances& tolerances, TrimBoundary& boundary, FaceDiagnostics& diagnostics) {
  // A wire without edges bounds nothing and gives no loop.
  std::vector<TopoDS_Wire> wires;
  for (TopExp_Explorer explorer(face, TopAbs_WIRE); explorer.More(); explorer.Next()) {
    TopExp_Explorer edges(explorer.Current(), TopAbs_EDGE);
    if (edges.More()) wires.push_back(TopoDS::Wire(explorer.Current()));
  }
  static_cast<void>(boundary.setLoopCount(static_cast<int32_t>(wires.size())));  // a size: not negative
  for (size_t w = 0; w < wires.size(); ++w) {
    TrimLoop& loop = boundary.loop(static_cast<int32_t>(w));
    int32_t edgeCount = 0;
    for (TopExp_Explorer explorer(wires[w], TopAbs_EDGE); explorer.More(); explorer.Next()) {
      ++edgeCount;
    }
    static_cast<void>(loop.setPolylineCount(edgeCount));  // a count: not negative
    int32_t edgeIndex = 0;
    for (TopExp_Explorer explorer(wires[w], TopAbs_EDGE); explorer.More(); explorer.Next(), ++edgeIndex) {
      // A boundary curve that cannot be had leaves the loop open: the face
      // is dropped rather than drawn with a wrong or missing boundary.
      const TopoDS_Edge edge = TopoDS::Edge(explorer.Current());
      if (!sampleEdge(edge, face, parameters, projected.Contains(edge), tolerances, loop.polyline(edgeIndex))) {
        return false;
      }
    }
    if (!chainLoop(loop, tolerances.chaining, diagnostics)) return false;
  }
  boundary.boxValid = 0;
  return true;
}

}  // namespace varno::cad
