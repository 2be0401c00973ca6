// Little-endian field access for metafile records. Callers check that the
// field lies inside the record before reading it.
#pragma once

#include <cstdint>

namespace varno::platform {

inline std::uint16_t readU16(const std::uint8_t* in) {
  return static_cast<std::uint16_t>(in[0] | in[1] << 8);
}

inline std::int16_t readI16(const std::uint8_t* in) {
  return static_cast<std::int16_t>(readU16(in));
}

inline std::uint32_t readU32(const std::uint8_t* in) {
  return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
         static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

inline std::int32_t readI32(const std::uint8_t* in) {
  return static_cast<std::int32_t>(readU32(in));
}

}  // namespace varno::platform
