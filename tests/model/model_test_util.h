// Helpers shared by the drawing model tests: temp paths and byte access.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/drawing_stream.h"

namespace varno {
namespace testutil {

// A path in the test temp folder, unique per test and tag; removed first.
inline std::string tempPath(const std::string& tag) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The process id keeps concurrent runs of the same test (two builds) apart.
  std::string name = std::string("varno_model_") + std::to_string(::getpid()) + "_" + info->test_suite_name() +
                     "_" + info->name() + "_" + tag;
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  std::string path = ::testing::TempDir() + name;
  std::remove(path.c_str());
  return path;
}

inline std::vector<unsigned char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool fileExists(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in.good();
}

inline int32_t i32At(const std::vector<unsigned char>& b, size_t off) {
  int32_t v = 0;
  if (off + 4 <= b.size()) std::memcpy(&v, b.data() + off, 4);
  return v;
}

inline double f64At(const std::vector<unsigned char>& b, size_t off) {
  double v = 0;
  if (off + 8 <= b.size()) std::memcpy(&v, b.data() + off, 8);
  return v;
}

inline float f32At(const std::vector<unsigned char>& b, size_t off) {
  float v = 0;
  if (off + 4 <= b.size()) std::memcpy(&v, b.data() + off, 4);
  return v;
}

// Bytes written after the header block by `fill`, through a real file.
template <typename Fill>
std::vector<unsigned char> streamBytes(const std::string& path, Fill fill, int32_t* result = nullptr) {
  DrawingStream out;
  EXPECT_EQ(out.openForWrite(path), 0);
  const int32_t r = fill(out);
  if (result != nullptr) *result = r;
  EXPECT_EQ(out.close(), 0);
  std::vector<unsigned char> all = readFile(path);
  if (all.size() < 128) return {};
  return std::vector<unsigned char>(all.begin() + 128, all.end());
}

}  // namespace testutil
}  // namespace varno
