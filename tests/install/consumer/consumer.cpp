// SPDX-License-Identifier: Apache-2.0
// A program outside the suite that uses the installed drawing library:
//
//   consumer IN OUT
//
// reads the drawing IN through the reader and prints "IN: N records", then
// builds a drawing of one line in memory, saves it as OUT with the model
// writer, reads OUT back and prints "OUT: 1 records". Exit 0 when all of it
// worked, 1 otherwise. The install check builds it against an installed tree,
// once with find_package(varno) and once with pkg-config.
#include <cstdio>
#include <memory>
#include <string>

#include "varno/model/drawing_file_writer.h"
#include "varno/model/drawing_model.h"
#include "varno/model/reader/drawing_reader.h"
#include "varno/model/reader/mapped_file.h"
#include "varno/version.h"

namespace {

// The number of records of the drawing at path, or -1 with a message.
long countRecords(const std::string& path) {
  varno::reader::MappedFile file;
  varno::reader::Drawing drawing;
  std::string error;
  if (!file.open(path, error) || !varno::reader::Drawing::open(file.data(), file.size(), drawing, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return -1;
  }
  varno::reader::RecordCursor cursor(drawing);
  varno::reader::Record record;
  long count = 0;
  while (cursor.next(record)) ++count;
  if (cursor.failed()) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), cursor.error().c_str());
    return -1;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: consumer IN OUT\n");
    return 2;
  }
  if (std::string(varno::libraryVersion()) != VARNO_VERSION_STRING) {
    std::fprintf(stderr, "library %s, headers %s\n", varno::libraryVersion(), VARNO_VERSION_STRING);
    return 1;
  }
  const long in = countRecords(argv[1]);
  if (in < 0) return 1;
  std::printf("%s: %ld records\n", argv[1], in);

  varno::DrawingModel model;
  auto line = std::make_unique<varno::LineElement>();
  line->start = varno::Point3(0, 0, 0);
  line->end = varno::Point3(10, 20, 0);
  if (model.elements.addElement(std::move(line)) < 0) return 1;
  varno::DrawingFileWriter writer;
  if (writer.setElements(model.elements) < 0 || writer.setExtentsFrom(model.elements) < 0 ||
      writer.setDefaultLayers() < 0 || writer.save(argv[2]) < 0) {
    std::fprintf(stderr, "%s: not saved\n", argv[2]);
    return 1;
  }
  const long out = countRecords(argv[2]);
  if (out != 1) return 1;
  std::printf("%s: %ld records\n", argv[2], out);
  return 0;
}
