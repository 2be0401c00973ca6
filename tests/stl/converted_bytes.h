// SPDX-License-Identifier: Apache-2.0
// stlimport run on bytes in memory under a fixed clock, for the STL tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "converter/output_sink.h"
#include "stl/stl_reader.h"

namespace varno::stl {

inline constexpr converter::WriteTime kTime{1767157200, 46387.25};

struct Converted {
  int exitCode = -1;
  std::vector<std::uint8_t> bytes;
};

inline Converted convert(const std::string& input, const StlReadOptions& options = {}) {
  converter::MemorySink sink;
  Converted result;
  result.exitCode =
      convertStlBytes(reinterpret_cast<const std::uint8_t*>(input.data()), input.size(), sink, &kTime, options);
  result.bytes = sink.bytes();
  return result;
}

}  // namespace varno::stl
