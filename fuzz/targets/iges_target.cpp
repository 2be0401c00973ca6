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
  if (folder.path().empty()) return {};  // no temporary folder here
  const std::string input = folder.file("in.igs").string();
  const std::string output = folder.file("out").string();
  const std::string log = folder.file("out.log").string();
  std::remove(output.c_str());
  std::remove(log.c_str());
  {
    std::ofstream f(input, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!f) return {};
  }

  const char* argv[] = {"cadimport", input.c_str(), output.c_str()};
  std::ostringstream console;
  const int exitCode = iges::runImport(3, argv, console);
  if (exitCode != iges::kExitSuccess && exitCode != iges::kExitInputUnreadable &&
      exitCode != iges::kExitSaveFailed && exitCode != iges::kExitLogNotOpened) {
    return "undocumented exit code " + std::to_string(exitCode);
  }
  if (exitCode == iges::kExitInputUnreadable) {
    if (exists(output) || exists(log)) return "a refused input still leaves an output or a log";
    return {};
  }
  if (!exists(log)) return "exit code " + std::to_string(exitCode) + " without a log";
  if (exitCode != iges::kExitSuccess) return {};

  return checkModelDrawingFile(output);
}

}  // namespace varno::fuzz
