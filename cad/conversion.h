// SPDX-License-Identifier: Apache-2.0
// Conversion of Open CASCADE shapes into elements of the drawing model.
//
// Every conversion takes its shape by value (location and orientation
// included) and reads geometry through BRep_Tool, so coordinates are those
// of the top-level shape's frame. Elements are appended to the model's
// ElementList, which owns them; an element whose filling fails is destroyed
// before the call returns.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>

#include "model/drawing_model.h"
#include "model/element.h"

namespace varno::cad {

class FaceDiagnostics;

// --- Shape traversal. ---
//
// The traversal has no status to report: a part that does not convert
// contributes nothing and its siblings go on.

// Appends the elements of any shape: compounds, compsolids and solids are
// walked depth first (orientation and location composed), shells, faces,
// wires, edges and vertices are converted.
void convertShape(DrawingModel& model, const TopoDS_Shape& shape, FaceDiagnostics& diagnostics);
// One PointElement at the vertex position.
void convertVertex(DrawingModel& model, const TopoDS_Vertex& vertex);
// One SplineSurfaceElement per face of the shell that converts.
void convertShell(DrawingModel& model, const TopoDS_Shell& shell, FaceDiagnostics& diagnostics);
// One SplineSurfaceElement when the face converts.
void convertFace(DrawingModel& model, const TopoDS_Face& face, FaceDiagnostics& diagnostics);

// --- Edges. ---

// Curve classes, the element type chosen for a lone edge.
constexpr int32_t kCurveStraight = 2;
constexpr int32_t kCurveCircular = 7;
constexpr int32_t kCurveOther = 256;
// The edge has no 3D curve, not even after the rebuild (a degenerate edge).
constexpr int32_t kCurveNone = 0;

// Rebuild parameters for edges that only carry parameter-space curves.
constexpr double kRebuildTolerance = 1e-5;
constexpr int kRebuildMaxDegree = 14;
constexpr int kRebuildMaxSegments = 30;
// Largest 3D gap between consecutive line segments of one wire that still
// joins them into a polyline.
constexpr double kMergeTolerance = 0.001;

// kCurveStraight for a line, kCurveCircular for a circle, kCurveOther for
// any other curve, kCurveNone when the edge has no 3D curve.
[[nodiscard]] int32_t classifyEdgeCurve(const TopoDS_Edge& edge);
// 0, or -1 (element unchanged) when the edge's curve is not a line.
[[nodiscard]] int32_t fillLine(const TopoDS_Edge& edge, LineElement& element);
// 0, or -1 (element unchanged) when the edge's curve is not a circle.
[[nodiscard]] int32_t fillArc(const TopoDS_Edge& edge, ArcElement& element);
// The edge's curve over its range as a B-spline. 0, or -1 for an edge
// without a 3D curve.
[[nodiscard]] int32_t fillSplineCurve(const TopoDS_Edge& edge, SplineCurveElement& element);
// At most one element: line, arc or spline curve.
void convertEdge(DrawingModel& model, const TopoDS_Edge& edge);
// The wire's edges as lines and spline curves (circles included), then
// every run of connected lines replaced by one polyline.
void convertWire(DrawingModel& model, const TopoDS_Wire& wire);
// Replaces every run of two or more consecutive LineElements from position
// first on, each starting within kMergeTolerance of the previous one's end,
// by one PolylineElement appended at the end of the list.
void mergeWireSegments(DrawingModel& model, int32_t first);

// --- Faces. ---

constexpr double kProjectionTolerance = 0.001;
constexpr double kProjectionMargin = 0.1;
// Faces at least this large (their greatest extent) sample their boundary
// curves to a tenth of a unit; smaller ones to a hundredth of their size.
constexpr double kFineSamplingExtent = 10.0;

// Numbered console diagnostics of the face conversion, one set per run
// (the driver makes one and hands it down the traversal). Each message is
// a whole line ending with its counter's value, after which the counter
// grows by 1; the two loop messages share one counter.
class FaceDiagnostics {
 public:
  explicit FaceDiagnostics(std::ostream& console) : console_(&console) {}
  // Keeps the diagnostics in record, one letter each, instead of printing
  // them: a conversion in another process hands them back this way.
  explicit FaceDiagnostics(std::string& record) : record_(&record) {}
  FaceDiagnostics(const FaceDiagnostics&) = delete;
  FaceDiagnostics& operator=(const FaceDiagnostics&) = delete;

  // Gives the diagnostics of a record, in order, as if they had happened
  // here: numbered by this object's counters.
  void replay(const std::string& record);

  // "Vecteur de noeuds incorrect ??? - ": a first or last knot span has
  // no length (shorter than the parametric confusion).
  void badKnotVector();
  // "Restriction non fermee (1) ??? - ": no boundary curve continues the
  // loop's chain.
  void loopChainBroken();
  // "Restriction non fermee (2) ??? - ": the loop does not close.
  void loopNotClosed();

 private:
  void print(char code, const char* text, int32_t& counter);

  std::ostream* console_ = nullptr;
  std::string* record_ = nullptr;
  int32_t knotCounter_ = 0;
  int32_t loopCounter_ = 0;
};

// Fills the element from the face: the face's surface as a B-spline surface
// and every wire as a closed trim loop in its parameter space. 0, or -1 when
// the face cannot be converted (the caller destroys the element); some
// failures write their message to diagnostics first.
[[nodiscard]] int32_t fillSplineSurface(const TopoDS_Face& face, SplineSurfaceElement& element,
                                        FaceDiagnostics& diagnostics);

}  // namespace varno::cad
