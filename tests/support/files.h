// SPDX-License-Identifier: Apache-2.0
// Whole-file reading and writing for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace varno::test {

// The bytes of a file; empty when it cannot be read (a missing file reads as
// nothing, and the test's own expectations say what that means).
[[nodiscard]] std::vector<std::uint8_t> readFile(const std::filesystem::path& path);
// The same as text.
[[nodiscard]] std::string readText(const std::filesystem::path& path);

// Creates or replaces the file (and the folders above it); fails the test
// when it cannot be written.
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void writeText(const std::filesystem::path& path, const std::string& text);

}  // namespace varno::test
