// SPDX-License-Identifier: Apache-2.0
// Helpers shared by the drawing model tests: file paths and byte access, on
// the shared test support.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/drawing_stream.h"
#include "model/format/drawing_format.h"
#include "tests/support/drawing_bytes.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"
#include "tests/support/case_names.h"

namespace varno {
namespace testutil {

using test::readFile;

// A path in this test program's temporary folder (removed at exit), unique
// per test and tag.
inline std::string tempPath(const std::string& tag) {
  static const test::TempFolder folder("varno-model");
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return folder.file(test::testNameOf(std::string(info->test_suite_name()) + "_" + info->name() + "_" + tag)).string();
}

inline bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

inline int32_t i32At(const std::vector<unsigned char>& b, size_t off) { return test::int32At(b, off); }
inline double f64At(const std::vector<unsigned char>& b, size_t off) { return test::doubleAt(b, off); }
inline float f32At(const std::vector<unsigned char>& b, size_t off) { return test::floatAt(b, off); }

// Bytes written after the header block by `fill`, through a real file.
template <typename Fill>
std::vector<unsigned char> streamBytes(const std::string& path, Fill fill, int32_t* result = nullptr) {
  DrawingStream out;
  EXPECT_EQ(out.openForWrite(path), 0);
  const int32_t r = fill(out);
  if (result != nullptr) *result = r;
  EXPECT_EQ(out.close(), 0);
  std::vector<unsigned char> all = readFile(path);
  if (all.size() < static_cast<size_t>(format::kHeaderSize)) return {};
  return std::vector<unsigned char>(all.begin() + format::kHeaderSize, all.end());
}

}  // namespace testutil
}  // namespace varno
