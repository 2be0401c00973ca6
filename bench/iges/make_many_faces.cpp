// SPDX-License-Identifier: Apache-2.0
// Writes an IGES file of many independent faces (spheres, tori, cylinders
// and cones, each its own trimmed-surface entity), the kind of model whose
// entities cadimport converts in worker processes:
//
//   iges_make_many_faces OUT.igs [FACES]
#include <cstdio>
#include <cstdlib>
#include <string>

#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.igs [FACES]\n", argv[0]);
    return 2;
  }
  const int faces = argc > 2 ? std::max(1, std::atoi(argv[2])) : 400;
  IGESControl_Controller::Init();
  IGESControl_Writer writer("MM", 0);  // faces as trimmed surfaces
  int written = 0;
  for (int i = 0; written < faces; ++i) {
    const gp_Ax2 at(gp_Pnt(30.0 * (i % 20), 30.0 * (i / 20), 0), gp::DZ());
    TopoDS_Shape shape;
    switch (i % 4) {
      case 0: shape = BRepPrimAPI_MakeSphere(at, 8 + i % 5, 2.5).Shape(); break;
      case 1: shape = BRepPrimAPI_MakeTorus(at, 10, 3, 4.0).Shape(); break;
      case 2: shape = BRepPrimAPI_MakeCylinder(at, 6, 12, 5.0).Shape(); break;
      default: shape = BRepPrimAPI_MakeCone(at, 7, 2, 10, 5.5).Shape(); break;
    }
    for (TopExp_Explorer face(shape, TopAbs_FACE); face.More() && written < faces; face.Next(), ++written)
      writer.AddShape(TopoDS::Face(face.Current()));
  }
  writer.ComputeModel();
  if (!writer.Write(argv[1])) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %d faces\n", argv[1], written);
  return 0;
}
