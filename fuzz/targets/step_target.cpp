// SPDX-License-Identifier: Apache-2.0
// stepimport on any bytes: the STEP reading of Open CASCADE, the log and the
// conversion of every root into the drawing model, run as the program runs
// (files in a private temporary folder, since the log goes beside the
// output). Property: the exit code is one of stepimport's; a refused input
// leaves no drawing and a log whose last line says why; on success the
// drawing passes the reader in the model writer's layout and holds exactly
// the element count it claims.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/targets/fuzz_targets.h"
#include "fuzz/targets/model_drawing_check.h"
#include "step/import_driver.h"
#include "tests/support/temp_folder.h"

namespace varno::fuzz {

Finding runStepTarget(const std::uint8_t* data, std::size_t size) {
  static const test::TempFolder folder(std::nothrow, "varno-fuzz-step");
  const ImporterRun run = runImporterOnBytes(folder, "in.stp", "stepimport", step::runImport, data, size);
  if (!run.ran) return {};
  const int exitCode = run.exitCode;
  if (Finding finding = checkImporterExitCode(exitCode); !finding.empty()) return finding;
  if (!exists(run.log)) return "exit code " + std::to_string(exitCode) + " without a log";
  if (exitCode == step::kExitInputUnreadable) {
    if (exists(run.output)) return "a refused input still leaves a drawing";
    std::ifstream in(run.log, std::ios::binary);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    if (last.rfind("=> ", 0) != 0) return "a refused input's log does not end with its reason: " + last;
    return {};
  }
  if (exitCode != step::kExitSuccess) return {};
  return checkModelDrawingFile(run.output);
}

}  // namespace varno::fuzz
