// A private folder under the temporary directory for the targets that run
// a program on files; the files it was told of and the folder are removed
// when it goes. path() is empty when no folder could be made.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace varno::fuzz {

class ScratchFolder {
 public:
  // tag names the folder (varno-fuzz-<tag>-XXXXXX); files are names inside
  // it, each starting with '/'.
  ScratchFolder(const char* tag, std::initializer_list<const char*> files) : files_(files.begin(), files.end()) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/varno-fuzz-" + tag +
                          "-XXXXXX";
    if (::mkdtemp(&pattern[0]) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    if (path_.empty()) return;
    for (const std::string& name : files_) std::remove((path_ + name).c_str());
    ::rmdir(path_.c_str());
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::vector<std::string> files_;
  std::string path_;
};

}  // namespace varno::fuzz
