// SPDX-License-Identifier: Apache-2.0
// Scratch folders and files for the convert tests, on the shared test support.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace varno::batch::testing {

// A fresh folder removed with its content at the end of the test; folder /
// "name" is the path of a file in it.
class ScratchFolder : public varno::test::TempFolder {
 public:
  ScratchFolder() : TempFolder("varno-convert-test") {}
  std::string operator/(const std::string& name) const { return file(name).string(); }
};

// Text files; writing creates the folders above the file.
inline void writeFile(const std::string& path, const std::string& content) { varno::test::writeText(path, content); }
inline std::string readFile(const std::string& path) { return varno::test::readText(path); }

}  // namespace varno::batch::testing
