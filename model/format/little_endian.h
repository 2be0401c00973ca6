// SPDX-License-Identifier: Apache-2.0
// The little-endian codec of the drawing file (and of the other little-endian
// inputs: metafile records, STL, glyph files). Each field is assembled from
// its bytes into a fixed-width type, never by casting a buffer to a struct,
// so the layout does not depend on the host's byte order or alignment;
// compilers turn these into single loads and stores on little-endian hosts.
//
// Header-only and self-contained: it includes nothing of the project.
#pragma once

#include <cstdint>
#include <cstring>

namespace varno::format {

// --- Loads: `in` must hold the field's bytes (the caller checks). ---

inline std::uint16_t loadU16(const std::uint8_t* in) { return static_cast<std::uint16_t>(in[0] | in[1] << 8); }

inline std::int16_t loadI16(const std::uint8_t* in) { return static_cast<std::int16_t>(loadU16(in)); }

inline std::uint32_t loadU32(const std::uint8_t* in) {
  return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
         static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

inline std::int32_t loadI32(const std::uint8_t* in) { return static_cast<std::int32_t>(loadU32(in)); }

// On a little-endian host the eight bytes are the value's own: one copy.
// Elsewhere they are assembled byte by byte.
inline std::uint64_t loadU64(const std::uint8_t* in) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::uint64_t value;
  std::memcpy(&value, in, sizeof value);
  return value;
#else
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | in[i];
  return value;
#endif
}

inline float loadFloat(const std::uint8_t* in) {
  const std::uint32_t bits = loadU32(in);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline double loadDouble(const std::uint8_t* in) {
  const std::uint64_t bits = loadU64(in);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// --- Stores: `out` must have room for the field's bytes. ---

inline void storeU16(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void storeU32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
  out[2] = static_cast<std::uint8_t>(value >> 16);
  out[3] = static_cast<std::uint8_t>(value >> 24);
}

inline void storeI32(std::uint8_t* out, std::int32_t value) { storeU32(out, static_cast<std::uint32_t>(value)); }

inline void storeU64(std::uint8_t* out, std::uint64_t value) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(out, &value, sizeof value);
#else
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
#endif
}

inline void storeFloat(std::uint8_t* out, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  storeU32(out, bits);
}

inline void storeDouble(std::uint8_t* out, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  storeU64(out, bits);
}

}  // namespace varno::format
