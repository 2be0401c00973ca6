// SPDX-License-Identifier: Apache-2.0
// A plain reading of STL, for comparison with stlimport's fast one: the
// same rules, taken literally, with the C library's sscanf doing the
// scanning. Slow and simple on purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varno::fuzz {

struct ReferenceFacet {
  float normal[3];
  float vertex[3][3];
};

struct ReferenceStl {
  bool ok = false;     // read in either form
  bool ascii = false;  // read as ASCII
  std::vector<ReferenceFacet> facets;
};

// ASCII first (keywords compared ignoring case over their length; lines of
// at most 255 characters, CR LF / LF CR / LF LF / CR CR ending one line;
// the first line must begin with "solid" and end with a line end or its
// 255th character), then binary (80 header bytes, a signed int32 count,
// 50 bytes per facet, bytes behind them ignored).
ReferenceStl readStlReference(const std::uint8_t* data, std::size_t size);

}  // namespace varno::fuzz
