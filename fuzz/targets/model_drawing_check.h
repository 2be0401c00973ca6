// The checks of a drawing that a CAD importer saved with the model writer:
// sound, in the model writer's layout, holding exactly the element count it
// claims. Shared by the cadimport and stepimport targets.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/targets/fuzz_targets.h"
#include "model/reader/drawing_reader.h"

namespace varno::fuzz {

inline bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Empty when the drawing at output passes.
inline Finding checkModelDrawingFile(const std::string& output) {
  std::ifstream f(output, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                                        std::istreambuf_iterator<char>());
  reader::CheckSummary summary;
  std::string error;
  if (!reader::checkDrawing(bytes.data(), bytes.size(), &summary, error)) {
    return "exit code 0 with an unsound drawing: " + error;
  }
  reader::Drawing drawing;
  if (!reader::Drawing::open(bytes.data(), bytes.size(), drawing, error)) {
    return "a checked drawing does not open: " + error;
  }
  if (drawing.header().word3 != 2 || drawing.layers().layout != reader::LayerLayout::Model) {
    return "the drawing is not in the model writer's layout";
  }
  if (drawing.layers().secondCount != drawing.elementCount()) return "the two element counts differ";
  if (summary.records != drawing.elementCount()) {
    return "the drawing claims " + std::to_string(drawing.elementCount()) + " elements and holds " +
           std::to_string(summary.records);
  }
  if (summary.trailingBytes != 0) return "bytes behind the last record of a model drawing";
  return {};
}

}  // namespace varno::fuzz
