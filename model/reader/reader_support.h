// SPDX-License-Identifier: Apache-2.0
// Sizes as size_t and small text helpers shared by the reader's parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "model/format/drawing_format.h"

namespace varno::reader {

inline constexpr std::size_t kHeaderSize = format::kHeaderSize;
inline constexpr std::size_t kElementHeaderSize = format::kElementHeaderSize;
inline constexpr std::size_t kLayerNameSize = format::kLayerNameSize;
inline constexpr std::size_t kFontNameSize = format::kFontNameSize;

// An integer as decimal text, for messages.
template <typename Integer>
std::string decimal(Integer value) {
  static_assert(std::is_integral_v<Integer>);
  return std::to_string(value);
}

// A byte offset as "D (0xH)", for messages that name a place in the file.
inline std::string byteOffset(std::uint64_t offset) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  std::uint64_t rest = offset;
  do {
    hex.insert(hex.begin(), kDigits[rest % 16]);
    rest /= 16;
  } while (rest != 0);
  return std::to_string(offset) + " (0x" + hex + ")";
}

inline bool hasNul(const std::uint8_t* p, std::size_t n) { return std::memchr(p, 0, n) != nullptr; }

// The bytes up to the first NUL, or all n.
inline std::string_view cString(const std::uint8_t* p, std::size_t n) {
  const void* nul = std::memchr(p, 0, n);
  const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p) : n;
  return std::string_view(reinterpret_cast<const char*>(p), length);
}

}  // namespace varno::reader
