// SPDX-License-Identifier: Apache-2.0
// A fresh folder, removed with everything in it when the object goes. Each
// is made by mkdtemp, so tests running in parallel (and two builds running
// the same test) never share one. Header-only and free of the test
// framework: the fuzz targets that hand files to programs use it too.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace varno::test {

class TempFolder {
 public:
  // Under the system's temporary folder, named "<tag>-XXXXXX" (the tag may
  // hold blanks). Throws std::runtime_error when the folder cannot be made.
  explicit TempFolder(std::string_view tag = "varno-test") : path_(make(tag)) {
    if (path_.empty()) throw std::runtime_error("cannot make a temporary folder for " + std::string(tag));
  }
  // The same without throwing: path() is empty when no folder could be made.
  TempFolder(std::nothrow_t, std::string_view tag) noexcept : path_(make(tag)) {}
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Absolute and free of links.
  const std::filesystem::path& path() const { return path_; }
  // path() / name (nothing is created).
  std::filesystem::path file(std::string_view name) const { return path_ / std::filesystem::path(name); }

 private:
  static std::filesystem::path make(std::string_view tag) noexcept {
    try {
      std::error_code error;
      const std::filesystem::path base = std::filesystem::temp_directory_path(error);
      if (error) return {};
      std::string pattern = (base / (std::string(tag) + "-XXXXXX")).string();
      if (::mkdtemp(pattern.data()) == nullptr) return {};
      std::filesystem::path made = std::filesystem::canonical(pattern, error);
      return error ? std::filesystem::path(pattern) : made;
    } catch (...) {  // out of memory for the names
      return {};
    }
  }

  std::filesystem::path path_;
};

}  // namespace varno::test
