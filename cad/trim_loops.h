// SPDX-License-Identifier: Apache-2.0
// The trim loops of a face: each wire's edges sampled in the parameters of
// the face's B-spline form and chained into a closed loop.
#pragma once

#include <TopTools_MapOfShape.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>

#include "cad/conversion.h"
#include "cad/spline_parameters.h"

namespace varno::cad {

struct LoopTolerances {
  // The joining distance of the chaining and the closing distance of a loop.
  double chaining = 0.0;
  // The deflection of the sampled boundary curves.
  double sampling = 0.0;
  // Whether every chord that bows from its curve by more than the
  // deflection is split (the sampling only comes near the deflection).
  bool splitBowedChords = false;
};

// Samples the edge's curve on the face into the polyline, in the edge's
// direction, in the parameters of the B-spline form: a curve in the
// surface's own parameters (inSplineParameters false) is carried over by
// the map, and its chords split where the carried curve bows away from
// them by more than the deflection (and more than before it was carried,
// unless tolerances.splitBowedChords). False when the edge has no curve on
// the face or the sampling fails.
[[nodiscard]] bool sampleEdge(const TopoDS_Edge& edge, const TopoDS_Face& face, const SplineParameters& parameters,
                              bool inSplineParameters, const LoopTolerances& tolerances, UvPolyline& out);

// Orders the loop's polylines so that each starts where the one before
// ends, reversing those that run the other way, and closes the loop: the
// next curve is the one whose nearer end lies nearest the current end,
// within the tolerance. False (after its numbered message) when the chain
// breaks or stays open.
[[nodiscard]] bool chainLoop(TrimLoop& loop, double tolerance, FaceDiagnostics& diagnostics);

// One loop per wire of the face that has edges. Edges in `projected` carry
// curves made on the B-spline form itself. False when a boundary curve
// cannot be had or a loop does not chain.
[[nodiscard]] bool buildLoops(const TopoDS_Face& face, const SplineParameters& parameters,
                              const TopTools_MapOfShape& projected, const LoopTolerances& tolerances,
                              TrimBoundary& boundary, FaceDiagnostics& diagnostics);

}  // namespace varno::cad
