// A fresh folder for one test, removed with everything in it when the
// object goes. Each is made by mkdtemp, so tests running in parallel (and
// two builds running the same test) never share one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace varno::test {

class TempFolder {
 public:
  // Under the system's temporary folder, named "<tag>-XXXXXX" (the tag may
  // hold blanks). Throws std::runtime_error when the folder cannot be made.
  explicit TempFolder(std::string_view tag = "varno-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Absolute and free of links.
  const std::filesystem::path& path() const { return path_; }
  // path() / name (nothing is created).
  std::filesystem::path file(std::string_view name) const { return path_ / std::filesystem::path(name); }

 private:
  std::filesystem::path path_;
};

}  // namespace varno::test
