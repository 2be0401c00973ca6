// SPDX-License-Identifier: Apache-2.0
// What the cadimport and stepimport targets share: one run of the importer
// on the input's bytes as files in a private temporary folder (the log goes
// beside the output), and the checks of the drawing it saved with the model
// writer: sound, in the model writer's layout, holding exactly the element
// count it claims.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/targets/fuzz_targets.h"
#include "cad/import_run.h"
#include "model/reader/drawing_reader.h"
#include "tests/support/temp_folder.h"

namespace varno::fuzz {

inline bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

struct ImporterRun {
  bool ran = false;  // false when the input could not be put in a file
  int exitCode = -1;
  std::string output;
  std::string log;
};

// Writes the bytes to inputName in the folder and runs the importer's
// runImport with the program name on it, the output "out" beside it.
template <typename RunImport>
ImporterRun runImporterOnBytes(const test::TempFolder& folder, const char* inputName, const char* program,
                               RunImport runImport, const std::uint8_t* data, std::size_t size) {
  ImporterRun run;
  if (folder.path().empty()) return run;  // no temporary folder here
  const std::string input = folder.file(inputName).string();
  run.output = folder.file("out").string();
  run.log = folder.file("out.log").string();
  std::remove(run.output.c_str());
  std::remove(run.log.c_str());
  {
    std::ofstream f(input, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!f) return run;
  }
  const char* argv[] = {program, input.c_str(), run.output.c_str()};
  std::ostringstream console;
  run.exitCode = runImport(3, argv, console);
  run.ran = true;
  return run;
}

// Empty for the exit codes the CAD importers document.
inline Finding checkImporterExitCode(int exitCode) {
  if (exitCode != cad::kExitSuccess && exitCode != cad::kExitInputUnreadable && exitCode != cad::kExitSaveFailed &&
      exitCode != cad::kExitLogNotOpened) {
    return "undocumented exit code " + std::to_string(exitCode);
  }
  return {};
}

// Empty when the drawing at output passes.
inline Finding checkModelDrawingFile(const std::string& output) {
  std::ifstream f(output, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  reader::CheckSummary summary;
  std::string error;
  if (!reader::checkDrawing(bytes.data(), bytes.size(), &summary, error)) {
    return "exit code 0 with an unsound drawing: " + error;
  }
  reader::Drawing drawing;
  if (!reader::Drawing::open(bytes.data(), bytes.size(), drawing, error)) {
    return "a checked drawing does not open: " + error;
  }
  if (drawing.header().layerLayout != 2 || drawing.layers().layout != reader::LayerLayout::Model) {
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
