// SPDX-License-Identifier: Apache-2.0
// The least a conversion of a STEP file needs from Open CASCADE: the read
// and, per root in file order, the transfer, its shape and the emptying of
// the shape list. No log, no conversion, no drawing.
#include <cstdio>
#include <cstdlib>

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <STEPControl_Reader.hxx>
#include <TopoDS_Shape.hxx>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <STEP file>\n", argv[0]);
    return 1;
  }
  Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
  STEPControl_Reader reader;
  if (reader.ReadFile(argv[1]) != IFSelect_RetDone) return 2;
  int shapes = 0;
  const int roots = reader.NbRootsForTransfer();
  for (int i = 1; i <= roots; ++i) {
    if (reader.TransferRoot(i)) {
      const TopoDS_Shape shape = reader.OneShape();
      if (!shape.IsNull()) ++shapes;
    }
    reader.ClearShapes();
  }
  std::printf("%d shapes\n", shapes);
  std::fflush(stdout);
  // Ends as stepimport ends, without tearing the reader's model down.
  std::exit(0);
}
