// SPDX-License-Identifier: Apache-2.0
// Edges and wires into lines, arcs, spline curves and polylines.
#include <cmath>
#include <memory>

#include <BRepLib.hxx>
#include <BRep_Tool.hxx>
#include <GeomAbs_Shape.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Line.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "cad/conversion.h"
#include "cad/occ_guard.h"

namespace varno::cad {
namespace {

// Gives the edge a 3D curve when it only has parameter-space curves, then
// takes its 3D curve (location applied) and parameter range. Null when the
// edge has no 3D curve even then.
Handle(Geom_Curve) readEdgeCurve(const TopoDS_Edge& edge, double& first, double& last) {
  BRepLib::BuildCurve3d(edge, kRebuildTolerance, GeomAbs_C1, kRebuildMaxDegree, kRebuildMaxSegments);
  first = 0.0;
  last = 0.0;
  return BRep_Tool::Curve(edge, first, last);
}

Point3 toPoint(const gp_Pnt& p) { return Point3(toFloat(p.X()), toFloat(p.Y()), toFloat(p.Z())); }

Vector3 toVector(const gp_Dir& direction) {
  return Vector3(toFloat(direction.X()), toFloat(direction.Y()), toFloat(direction.Z()));
}

double distance(const Point3& a, const Point3& b) {
  const double dx = static_cast<double>(a.x) - static_cast<double>(b.x);
  const double dy = static_cast<double>(a.y) - static_cast<double>(b.y);
  const double dz = static_cast<double>(a.z) - static_cast<double>(b.z);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Creates the element of type T, fills it and adds it on success. The
// element is held here, above the guarded fill, so it is destroyed on
// every way out that does not hand it to the list.
template <typename T, typename Fill>
void addFilled(DrawingModel& model, const TopoDS_Edge& edge, Fill fill) {
  auto element = std::make_unique<T>();
  const int32_t status = withSignalsCaught([&] { return fill(edge, *element); });
  if (status >= 0) static_cast<void>(model.elements.addElement(std::move(element)));  // the new count
}

}  // namespace

int32_t classifyEdgeCurve(const TopoDS_Edge& edge) {
  double first = 0.0;
  double last = 0.0;
  Handle(Geom_Curve) curve = readEdgeCurve(edge, first, last);
  if (curve.IsNull()) return kCurveNone;
  if (curve->IsKind(STANDARD_TYPE(Geom_Line))) return kCurveStraight;
  if (curve->IsKind(STANDARD_TYPE(Geom_Circle))) return kCurveCircular;
  return kCurveOther;
}

int32_t fillLine(const TopoDS_Edge& edge, LineElement& element) {
  double first = 0.0;
  double last = 0.0;
  Handle(Geom_Curve) curve = readEdgeCurve(edge, first, last);
  Handle(Geom_Line) line = Handle(Geom_Line)::DownCast(curve);
  if (line.IsNull()) return -1;
  element.start = toPoint(line->Value(first));
  element.end = toPoint(line->Value(last));
  element.boundsValid = 0;
  return 0;
}

int32_t fillArc(const TopoDS_Edge& edge, ArcElement& element) {
  double first = 0.0;
  double last = 0.0;
  Handle(Geom_Curve) curve = readEdgeCurve(edge, first, last);
  Handle(Geom_Circle) circle = Handle(Geom_Circle)::DownCast(curve);
  if (circle.IsNull()) return -1;
  element.centre = toPoint(circle->Location());
  element.xAxis = toVector(circle->XAxis().Direction());
  element.yAxis = toVector(circle->YAxis().Direction());
  element.radius = toFloat(circle->Radius());
  element.start = toFloat(first);
  element.end = toFloat(last);
  element.arcFlag = 0;
  element.boundsValid = 0;
  return 0;
}

int32_t fillSplineCurve(const TopoDS_Edge& edge, SplineCurveElement& element) {
  double first = 0.0;
  double last = 0.0;
  Handle(Geom_Curve) curve = readEdgeCurve(edge, first, last);
  if (curve.IsNull()) return -1;
  Handle(Geom_TrimmedCurve) trimmed = new Geom_TrimmedCurve(curve, first, last, Standard_True);
  Handle(Geom_BSplineCurve) spline = GeomConvert::CurveToBSplineCurve(trimmed, Convert_TgtThetaOver2);
  if (spline.IsNull()) return -1;
  // A periodic B-spline lists fewer poles than its knot sequence implies;
  // the drawing needs knots = poles + degree + 1.
  if (spline->IsPeriodic()) spline->SetNotPeriodic();

  const int32_t degree = spline->Degree();
  const int32_t poleCount = spline->NbPoles();
  const int32_t knotCount = poleCount + degree + 1;
  TColStd_Array1OfReal knots(1, knotCount);
  spline->KnotSequence(knots);

  element.degree = degree;
  static_cast<void>(element.setKnotCount(knotCount));  // counts of a valid curve: not negative
  for (int32_t i = 0; i < knotCount; ++i) element.knot(i) = toFloat(knots(i + 1));
  static_cast<void>(element.setPoleCount(poleCount));
  for (int32_t i = 0; i < poleCount; ++i) {
    const gp_Pnt& p = spline->Pole(i + 1);
    element.pole(i) = WeightedPoint(toFloat(p.X()), toFloat(p.Y()), toFloat(p.Z()), toFloat(spline->Weight(i + 1)));
  }
  element.boundsValid = 0;
  return 0;
}

void convertEdge(DrawingModel& model, const TopoDS_Edge& edge) {
  switch (withSignalsCaught([&] { return classifyEdgeCurve(edge); })) {
    case kCurveStraight: addFilled<LineElement>(model, edge, fillLine); break;
    case kCurveCircular: addFilled<ArcElement>(model, edge, fillArc); break;
    case kCurveOther: addFilled<SplineCurveElement>(model, edge, fillSplineCurve); break;
    default:  // no 3D curve: nothing to draw
      break;
  }
}

void convertWire(DrawingModel& model, const TopoDS_Wire& wire) {
  const int32_t first = model.elements.count();
  for (TopExp_Explorer explorer(wire, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    const TopoDS_Edge edge = TopoDS::Edge(explorer.Current());
    const int32_t curveClass = withSignalsCaught([&] { return classifyEdgeCurve(edge); });
    if (curveClass == kCurveStraight) {
      addFilled<LineElement>(model, edge, fillLine);
    } else if (curveClass != kCurveNone) {
      addFilled<SplineCurveElement>(model, edge, fillSplineCurve);
    }
  }
  mergeWireSegments(model, first);
}

void mergeWireSegments(DrawingModel& model, int32_t first) {
  ElementList& list = model.elements;
  auto lineAt = [&list](int32_t index) -> LineElement* {
    Element* element = list.elementAt(index);
    return element != nullptr && element->type == kTypeLine ? static_cast<LineElement*>(element) : nullptr;
  };
  int32_t i = first < 0 ? 0 : first;
  int32_t end = list.count();
  while (i < end) {
    if (lineAt(i) == nullptr) {
      ++i;
      continue;
    }
    int32_t j = i + 1;
    while (j < end && lineAt(j) != nullptr && distance(lineAt(j)->start, lineAt(j - 1)->end) < kMergeTolerance) {
      ++j;
    }
    if (j - i == 1) {
      i = j;
      continue;
    }
    auto polyline = std::make_unique<PolylineElement>();
    static_cast<void>(polyline->setPointCount(j - i + 1));  // at least two points
    polyline->point(0) = lineAt(i)->start;
    for (int32_t k = i; k < j; ++k) polyline->point(k - i + 1) = lineAt(k)->end;
    polyline->boundsValid = 0;
    static_cast<void>(list.addElement(std::move(polyline)));                          // the new count
    for (int32_t k = j - 1; k >= i; --k) static_cast<void>(list.removeElementAt(k));  // k is inside the list
    end = list.count();
  }
}

}  // namespace varno::cad
