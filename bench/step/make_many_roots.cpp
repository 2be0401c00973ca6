// SPDX-License-Identifier: Apache-2.0
// Writes a STEP file (AP214, millimetres) of many separate shapes, each
// transferred on its own so that each becomes a root of the file. The kind
// of model whose roots stepimport converts in worker processes:
//
//   step_make_many_roots OUT.stp [ROOTS] [KINDS]
//
// KINDS names the shapes in turn, one letter each: b box, c cylinder,
// s sphere, t torus; a capital letter turns the shape's faces into B-spline
// surfaces. The default, SCSCb, is mostly B-spline spheres and cylinders
// with a plain box in every five.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <STEPControl_Writer.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Ax2.hxx>

namespace {

// Shape number i of the kind letter, on a grid of 25 columns.
TopoDS_Shape shapeOfKind(int i, char kind) {
  const gp_Pnt at(40.0 * (i % 25), 40.0 * (i / 25), 0);
  const gp_Ax2 axes(at, gp::DZ());
  TopoDS_Shape shape;
  switch (kind) {
    case 'b':
    case 'B': shape = BRepPrimAPI_MakeBox(at, 10 + i % 7, 12, 8).Shape(); break;
    case 'c':
    case 'C': shape = BRepPrimAPI_MakeCylinder(axes, 6 + i % 3, 15).Shape(); break;
    case 's':
    case 'S': shape = BRepPrimAPI_MakeSphere(axes, 9 + i % 5).Shape(); break;
    default: shape = BRepPrimAPI_MakeTorus(axes, 12, 3).Shape(); break;
  }
  if (kind >= 'A' && kind <= 'Z') shape = BRepBuilderAPI_NurbsConvert(shape).Shape();
  return shape;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.stp [ROOTS] [KINDS]\n", argv[0]);
    return 2;
  }
  const int roots = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
  const std::string kinds = argc > 3 && *argv[3] != '\0' ? argv[3] : "SCSCb";
  if (kinds.find_first_not_of("bcstBCST") != std::string::npos) {
    std::fprintf(stderr, "kinds are letters of bcst or BCST\n");
    return 2;
  }
  Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_Printer));
  STEPControl_Writer writer;
  Interface_Static::SetCVal("write.step.unit", "MM");
  for (int i = 0; i < roots; ++i) {
    const TopoDS_Shape shape = shapeOfKind(i, kinds[static_cast<std::size_t>(i) % kinds.size()]);
    if (writer.Transfer(shape, STEPControl_AsIs) != IFSelect_RetDone) {
      std::fprintf(stderr, "shape %d not transferred\n", i);
      return 1;
    }
  }
  if (writer.Write(argv[1]) != IFSelect_RetDone) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %d roots\n", argv[1], roots);
  return 0;
}
