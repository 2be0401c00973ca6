// SPDX-License-Identifier: Apache-2.0
// The least a conversion of an IGES file needs from Open CASCADE: the read
// and, per independent entity that the importer transfers, the transfer,
// its shape and the emptying of the shape list. No log, no conversion, no
// drawing.
#include <cstdio>

#include <IGESControl_Reader.hxx>
#include <IGESData_IGESEntity.hxx>
#include <IGESData_IGESModel.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <TopoDS_Shape.hxx>

#include "iges/import_driver.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <IGES file>\n", argv[0]);
    return 1;
  }
  Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
  IGESControl_Reader reader;
  if (reader.ReadFile(argv[1]) != IFSelect_RetDone) return 2;
  Handle(IGESData_IGESModel) model = reader.IGESModel();
  int shapes = 0;
  for (int i = 1; i <= model->NbEntities(); ++i) {
    Handle(IGESData_IGESEntity) entity = model->Entity(i);
    if (entity->SubordinateStatus() != 0) continue;
    if (varno::iges::treatmentOf(entity->TypeNumber(), entity->FormNumber()) ==
        varno::iges::EntityTreatment::NotTransferred) {
      continue;
    }
    if (reader.TransferOne(i)) {
      const TopoDS_Shape shape = reader.OneShape();
      if (!shape.IsNull()) ++shapes;
    }
    reader.ClearShapes();
  }
  std::printf("%d shapes\n", shapes);
  return 0;
}
