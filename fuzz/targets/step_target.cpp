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
  if (folder.path().empty()) return {};  // no temporary folder here
  const std::string input = folder.file("in.stp").string();
  const std::string output = folder.file("out").string();
  const std::string log = folder.file("out.log").string();
  std::remove(output.c_str());
  std::remove(log.c_str());
  {
    std::ofstream f(input, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!f) return {};
  }

  const char* argv[] = {"stepimport", input.c_str(), output.c_str()};
  std::ostringstream console;
  const int exitCode = step::runImport(3, argv, console);
  if (exitCode != step::kExitSuccess && exitCode != step::kExitInputUnreadable &&
      exitCode != step::kExitSaveFailed && exitCode != step::kExitLogNotOpened) {
    return "undocumented exit code " + std::to_string(exitCode);
  }
  if (!exists(log)) return "exit code " + std::to_string(exitCode) + " without a log";
  if (exitCode == step::kExitInputUnreadable) {
    if (exists(output)) return "a refused input still leaves a drawing";
    std::ifstream in(log, std::ios::binary);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    if (last.rfind("=> ", 0) != 0) return "a refused input's log does not end with its reason: " + last;
    return {};
  }
  if (exitCode != step::kExitSuccess) return {};
  return checkModelDrawingFile(output);
}

}  // namespace varno::fuzz
