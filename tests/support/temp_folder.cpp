/*
 * Creates a uniquely named temporary folder and deletes it with its owning object.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace varno::test {

TempFolder::TempFolder(std::string_view tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
  // mkdtemp replaces the X's inside pattern, so canonical() below sees the real name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = std::filesystem::canonical(pattern);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace varno::test
