// SPDX-License-Identifier: Apache-2.0
// How a STEP file (ISO 10303-21) is told by its content: its first line,
// after an optional UTF-8 byte-order mark and blanks (spaces, tabs, line
// ends), begins with "ISO-10303-21;". Header-only, for stepimport and for
// the tools that sort files by kind.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace varno::step {

inline constexpr char kStepMagic[] = "ISO-10303-21;";
inline constexpr char kStepEndMagic[] = "END-ISO-10303-21;";

// 3 when the bytes begin with the UTF-8 byte-order mark, else 0.
inline std::size_t byteOrderMarkSize(const std::uint8_t* bytes, std::size_t size) {
  return size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
}

inline bool looksLikeStep(const std::uint8_t* bytes, std::size_t size) {
  constexpr std::size_t magicSize = sizeof kStepMagic - 1;
  std::size_t at = byteOrderMarkSize(bytes, size);
  while (at < size && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n')) ++at;
  return size - at >= magicSize && std::equal(kStepMagic, kStepMagic + magicSize, bytes + at);
}

}  // namespace varno::step
