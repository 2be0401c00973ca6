// SPDX-License-Identifier: Apache-2.0
// Times stepimport on every STEP file of the corpus (or the files named on
// the command line) beside the bare read and transfers (step_bare_transfer)
// and prints the ratio per file and over the whole set. The two programs
// run in turns, several rounds; the median wall time of each counts.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/wall_time.h"

namespace {

using varno::bench::median;
using varno::bench::runSeconds;

std::vector<std::string> corpusFiles() {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  const fs::path folder = fs::path(VARNO_CORPUS_DIR) / "step";
  std::error_code error;
  if (!fs::is_directory(folder, error)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename() != "README.md") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const int runs = 7;
  std::vector<std::string> inputs(argv + 1, argv + argc);
  if (inputs.empty()) inputs = corpusFiles();
  if (inputs.empty()) {
    std::printf("no STEP corpus at %s/step; pass files\n", VARNO_CORPUS_DIR);
    return 0;
  }
  const fs::path out = fs::path(VARNO_BINARY_DIR) / "step-bench" / "drawing";
  fs::create_directories(out.parent_path());

  double bareTotal = 0.0;
  double fullTotal = 0.0;
  std::printf("%-36s %10s %10s %7s\n", "input", "bare s", "import s", "ratio");
  for (const std::string& input : inputs) {
    std::vector<double> bare;
    std::vector<double> full;
    for (int i = 0; i < runs; ++i) {
      bare.push_back(runSeconds(std::string(BARE_TRANSFER_PATH) + " '" + input + "'"));
      full.push_back(runSeconds(std::string(STEPIMPORT_PATH) + " '" + input + "' '" + out.string() + "'"));
    }
    const double b = median(bare);
    const double f = median(full);
    bareTotal += b;
    fullTotal += f;
    std::printf("%-36s %10.3f %10.3f %7.3f\n", fs::path(input).filename().c_str(), b, f, f / b);
  }
  std::printf("%-36s %10.3f %10.3f %7.3f (medians of %d, goal at most 1.05)\n", "all", bareTotal, fullTotal,
              fullTotal / bareTotal, runs);
  return 0;
}
