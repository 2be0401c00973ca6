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

#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>

#include "model/drawing_model.h"
#include "model/element.h"

namespace varno::iges {

// --- Shape traversal. ---

// Appends the elements of any shape: compounds, compsolids and solids are
// walked depth first (orientation and location composed), shells, faces,
// wires, edges and vertices are converted. Always 0.
int32_t convertShape(DrawingModel& model, const TopoDS_Shape& shape);
// One PointElement at the vertex position. 0.
int32_t convertVertex(DrawingModel& model, const TopoDS_Vertex& vertex);
// One SplineSurfaceElement per face of the shell that converts. 0.
int32_t convertShell(DrawingModel& model, const TopoDS_Shell& shell);
// One SplineSurfaceElement when the face converts. 0.
int32_t convertFace(DrawingModel& model, const TopoDS_Face& face);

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
int32_t classifyEdgeCurve(const TopoDS_Edge& edge);
// 0, or -1 (element unchanged) when the edge's curve is not a line.
int32_t fillLine(const TopoDS_Edge& edge, LineElement& element);
// 0, or -1 (element unchanged) when the edge's curve is not a circle.
int32_t fillArc(const TopoDS_Edge& edge, ArcElement& element);
// The edge's curve over its range as a B-spline. 0, or -1 for an edge
// without a 3D curve.
int32_t fillSplineCurve(const TopoDS_Edge& edge, SplineCurveElement& element);
// At most one element: line, arc or spline curve. 0.
int32_t convertEdge(DrawingModel& model, const TopoDS_Edge& edge);
// The wire's edges as lines and spline curves (circles included), then
// every run of connected lines replaced by one polyline. 0.
int32_t convertWire(DrawingModel& model, const TopoDS_Wire& wire);
// Replaces every run of two or more consecutive LineElements from position
// first on, each starting within kMergeTolerance of the previous one's end,
// by one PolylineElement appended at the end of the list.
void mergeWireSegments(DrawingModel& model, int32_t first);

// --- Faces. ---

constexpr double kProjectionTolerance = 0.001;
constexpr double kProjectionMargin = 0.1;

// Fills the element from the face: the face's surface as a B-spline surface
// and every wire as a closed trim loop in its parameter space. 0, or -1 when
// the face cannot be converted (the caller destroys the element).
int32_t fillSplineSurface(const TopoDS_Face& face, SplineSurfaceElement& element);

// Numbered console diagnostics of the face conversion. The counters live
// for the whole run; each message shows the counter, which then grows by 1.
struct FaceDiagnostics {
  int32_t knotCounter = 0;   // "Vecteur de noeuds incorrect ??? - "
  int32_t loopCounter = 0;   // both "Restriction non fermee" messages
  std::ostream* console = nullptr;  // standard output when null
};
FaceDiagnostics& faceDiagnostics();

}  // namespace varno::iges
