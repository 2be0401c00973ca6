// SPDX-License-Identifier: Apache-2.0
// Times cadimport on the largest IGES file of the corpus beside the bare
// read and transfers (iges_bare_transfer) and prints the overhead of the
// log, the conversion and the save. Each program runs several times; the
// median wall time counts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/wall_time.h"

using varno::bench::median;
using varno::bench::runSeconds;

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string input = argc > 1 ? argv[1] : "";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  if (input.empty()) {
    const fs::path folder = fs::path(VARNO_CORPUS_DIR) / "iges";
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
      std::printf("no IGES corpus at %s; pass a file\n", folder.c_str());
      return 0;
    }
    std::uintmax_t largest = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string ext = entry.path().extension().string();
      if ((ext == ".igs" || ext == ".iges") && entry.file_size() > largest) {
        largest = entry.file_size();
        input = entry.path().string();
      }
    }
  }
  const fs::path out = fs::path(VARNO_BINARY_DIR) / "iges-bench" / "drawing";
  fs::create_directories(out.parent_path());

  std::vector<double> bare;
  std::vector<double> full;
  for (int i = 0; i < runs; ++i) {
    bare.push_back(runSeconds(std::string(BARE_TRANSFER_PATH) + " '" + input + "'"));
    full.push_back(runSeconds(std::string(CADIMPORT_PATH) + " '" + input + "' '" + out.string() + "'"));
  }
  const double bareSeconds = median(bare);
  const double fullSeconds = median(full);
  std::printf("input              %s (%ju bytes)\n", input.c_str(), static_cast<std::uintmax_t>(fs::file_size(input)));
  const double ratio = fullSeconds / bareSeconds;
  std::printf("bare read+transfer %.3f s (median of %d)\n", bareSeconds, runs);
  std::printf("cadimport          %.3f s (median of %d)\n", fullSeconds, runs);
  std::printf("ratio              %.3f (overhead %.1f %%, goal below 15 %%)\n", ratio, (ratio - 1.0) * 100.0);
  return 0;
}
