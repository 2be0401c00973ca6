// SPDX-License-Identifier: Apache-2.0
// cadimport on any bytes: the IGES reading of Open CASCADE, the log and the
// conversion into the drawing model, run as the program runs (the input
// and the output are files in a private temporary folder, since the log
// goes beside the output). Property: the exit code is one of cadimport's;
// on success the drawing passes the reader in the model writer's layout and
// holds exactly the element count it claims; when the input is refused
// nothing is written.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/targets/fuzz_targets.h"
#include "fuzz/targets/model_drawing_check.h"
#include "iges/import_driver.h"
#include "model/reader/drawing_reader.h"
#include "tests/support/temp_folder.h"

namespace varno::fuzz {

Finding runIgesTarget(const std::uint8_t* data, std::size_t size) {
  static const test::TempFolder folder(std::nothrow, "varno-fuzz-iges");
  const ImporterRun run =
      runImporterOnBytes(folder, "in.igs", "cadimport",
                         static_cast<int (*)(int, const char* const*, std::ostream&)>(iges::runImport), data, size);
  if (!run.ran) return {};
  const int exitCode = run.exitCode;
  if (Finding finding = checkImporterExitCode(exitCode); !finding.empty()) return finding;
  if (exitCode == iges::kExitInputUnreadable) {
    if (exists(run.output) || exists(run.log)) return "a refused input still leaves an output or a log";
    return {};
  }
  if (!exists(run.log)) return "exit code " + std::to_string(exitCode) + " without a log";
  if (exitCode != iges::kExitSuccess) return {};

  return checkModelDrawingFile(run.output);
}

}  // namespace varno::fuzz
