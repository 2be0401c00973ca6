// SPDX-License-Identifier: Apache-2.0
// Walks a shape's topology and hands each part to its conversion.
#include <memory>

#include <BRep_Tool.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>

#include "cad/conversion.h"
#include "cad/occ_guard.h"

namespace varno::cad {

// Turns a shape into model elements by descending recursively through compounds and solids until
// it reaches shells, faces, wires, edges or vertices, which append to the model in traversal
// order. A null shape adds nothing. Failures are not caught here: an exception leaves the whole
// recursion, and convertEntityShape then removes what the entity had added.
void convertShape(DrawingModel& model, const TopoDS_Shape& shape, FaceDiagnostics& diagnostics) {
  if (shape.IsNull()) return;
  switch (shape.ShapeType()) {
    case TopAbs_COMPOUND:
    case TopAbs_COMPSOLID:
    case TopAbs_SOLID:
      // The two true flags compose the parent's orientation and location into each child; without
      // them, parts of a moved assembly would land in their local positions.
      for (TopoDS_Iterator it(shape, Standard_True, Standard_True); it.More(); it.Next()) {
        convertShape(model, it.Value(), diagnostics);
      }
      break;
    case TopAbs_SHELL: convertShell(model, TopoDS::Shell(shape), diagnostics); break;
    case TopAbs_FACE: convertFace(model, TopoDS::Face(shape), diagnostics); break;
    case TopAbs_WIRE: convertWire(model, TopoDS::Wire(shape)); break;
    case TopAbs_EDGE: convertEdge(model, TopoDS::Edge(shape)); break;
    case TopAbs_VERTEX: convertVertex(model, TopoDS::Vertex(shape)); break;
    case TopAbs_SHAPE: break;
  }
}

void convertVertex(DrawingModel& model, const TopoDS_Vertex& vertex) {
  auto element = std::make_unique<PointElement>();
  const gp_Pnt p = withSignalsCaught([&] { return BRep_Tool::Pnt(vertex); });
  // A coordinate beyond float range is clamped, so 1e39 becomes FLT_MAX, about 3.4e38.
  element->position = Point3(toFloat(p.X()), toFloat(p.Y()), toFloat(p.Z()));
  element->boundsValid = 0;
  static_cast<void>(model.elements.addElement(std::move(element)));  // the new count
}

void convertShell(DrawingModel& model, const TopoDS_Shell& shell, FaceDiagnostics& diagnostics) {
  for (TopExp_Explorer explorer(shell, TopAbs_FACE); explorer.More(); explorer.Next()) {
    convertFace(model, TopoDS::Face(explorer.Current()), diagnostics);
  }
}

void convertFace(DrawingModel& model, const TopoDS_Face& face, FaceDiagnostics& diagnostics) {
  auto element = std::make_unique<SplineSurfaceElement>();
  // The element is owned outside the guarded call, so a signal raised as an exception still frees
  // it.
  const int32_t status = withSignalsCaught([&] { return fillSplineSurface(face, *element, diagnostics); });
  // A negative status drops this face alone and its siblings still convert, whereas an exception
  // abandons the entity.
  if (status >= 0) static_cast<void>(model.elements.addElement(std::move(element)));  // the new count
}

}  // namespace varno::cad
