// SPDX-License-Identifier: Apache-2.0
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace varno::test {

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // An unopenable file gives the same empty result as a file of no bytes.
  if (file == nullptr) return bytes;
  std::uint8_t buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  // A folder opens but cannot be read: it reads as nothing, as a missing file.
  if (std::ferror(file) != 0) bytes.clear();
  std::fclose(file);
  return bytes;
}

std::string readText(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = readFile(path);
  // Built from the byte range, so zero bytes inside the file stay in the text.
  return std::string(bytes.begin(), bytes.end());
}

namespace {
void writeBytes(const std::filesystem::path& path, const char* data, std::size_t size) {
  std::error_code ignored;
  // A bare file name has no folder to make. An error here is dropped because the open below then
  // fails and is reported.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  // Closed before the test, because buffered bytes may reach the disk only now, and a failure
  // then, such as a full disk, shows in the stream's state.
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << path;
}
}  // namespace

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  writeBytes(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void writeText(const std::filesystem::path& path, const std::string& text) {
  writeBytes(path, text.data(), text.size());
}

}  // namespace varno::test
