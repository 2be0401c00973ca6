// Little-endian fields assembled byte by byte into fixed-width types, so the
// drawing and STL layouts never depend on the host's byte order or on casting
// a buffer to a struct. Compilers turn these into single loads and stores on
// little-endian hosts.
#pragma once

#include <cstdint>
#include <cstring>

namespace varno::converter {

inline void storeU32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
  out[2] = static_cast<std::uint8_t>(value >> 16);
  out[3] = static_cast<std::uint8_t>(value >> 24);
}

inline void storeI32(std::uint8_t* out, std::int32_t value) {
  storeU32(out, static_cast<std::uint32_t>(value));
}

inline void storeU64(std::uint8_t* out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void storeDouble(std::uint8_t* out, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  storeU64(out, bits);
}

inline std::uint32_t loadU32(const std::uint8_t* in) {
  return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
         static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

inline std::int32_t loadI32(const std::uint8_t* in) {
  return static_cast<std::int32_t>(loadU32(in));
}

inline std::uint64_t loadU64(const std::uint8_t* in) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | in[i];
  return value;
}

inline float loadFloat(const std::uint8_t* in) {
  std::uint32_t bits = loadU32(in);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline double loadDouble(const std::uint8_t* in) {
  std::uint64_t bits = loadU64(in);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace varno::converter
