// SPDX-License-Identifier: Apache-2.0
// The output of `varno render` and `varno view`, written under a temporary
// name beside it and renamed when complete, so a failed run leaves an
// existing output as it was.
#pragma once

#include <cstdio>
#include <string>

namespace varno::render {

// The output under a temporary name in its folder; renamed over the final
// name by commit(), removed otherwise.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  [[nodiscard]] bool create(const std::string& path, std::string& error);
  std::FILE* stream() { return file_; }
  [[nodiscard]] bool commit(std::string& error);

 private:
  std::string path_;
  std::string temp_;
  std::FILE* file_ = nullptr;
};

}  // namespace varno::render
