// Field access for checking written drawings byte by byte in tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/format/little_endian.h"

namespace varno::converter::testing {

using format::loadDouble;
using format::loadI32;
using format::storeDouble;
using format::storeI32;

// Reads a little-endian field at an offset; fails the test (and returns 0)
// when the field would lie outside the bytes.
inline std::int32_t int32At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  // The last offset accepted is size - 4: in 8 bytes, offset 4 is read and offset 5 fails.
  if (offset + 4 > bytes.size()) {
    ADD_FAILURE() << "int32 at 0x" << std::hex << offset << " is outside " << std::dec
                  << bytes.size() << " bytes";
    // ADD_FAILURE does not end the test, so the caller goes on with this 0; the test stays failed
    // even where 0 was the expected value.
    return 0;
  }
  return loadI32(bytes.data() + offset);
}

inline double doubleAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  if (offset + 8 > bytes.size()) {
    ADD_FAILURE() << "double at 0x" << std::hex << offset << " is outside " << std::dec
                  << bytes.size() << " bytes";
    return 0;
  }
  return loadDouble(bytes.data() + offset);
}

// Reads a fixed-width text field up to its first NUL. A field outside the bytes records no failure
// here: the caller sees it only by comparing the result, which is then "<outside>".
inline std::string stringAt(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                            std::size_t width) {
  if (offset + width > bytes.size()) return "<outside>";
  std::string text(reinterpret_cast<const char*>(bytes.data() + offset), width);
  // Without a NUL, find gives npos and the full width is kept: "AB\0\0" gives "AB", "ABCD" gives
  // "ABCD".
  return text.substr(0, text.find('\0'));
}

// Builds expected bytes field by field.
class ByteBuilder {
 public:
  // Each call appends at the end and returns the builder, so the order of chained calls is the
  // byte order.
  ByteBuilder& i32(std::int32_t value) {
    std::uint8_t out[4];
    storeI32(out, value);
    bytes_.insert(bytes_.end(), out, out + 4);
    return *this;
  }
  ByteBuilder& f64(double value) {
    std::uint8_t out[8];
    storeDouble(out, value);
    bytes_.insert(bytes_.end(), out, out + 8);
    return *this;
  }
  // resize pads or cuts to exactly width bytes: at width 4, "AB" gets two NULs and "ABCDE" becomes
  // "ABCD" with no terminator.
  ByteBuilder& text(const std::string& value, std::size_t width) {
    std::string padded = value;
    padded.resize(width, '\0');
    bytes_.insert(bytes_.end(), padded.begin(), padded.end());
    return *this;
  }
  ByteBuilder& raw(const std::string& value) { return text(value, value.size()); }
  ByteBuilder& zeros(std::size_t count) {
    bytes_.insert(bytes_.end(), count, 0);
    return *this;
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The first offset where two byte strings differ, for readable failures.
inline ::testing::AssertionResult sameBytes(const std::vector<std::uint8_t>& actual,
                                            const std::vector<std::uint8_t>& expected) {
  const std::size_t common = std::min(actual.size(), expected.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (actual[i] != expected[i]) {
      // The int casts print byte values; a uint8_t would be streamed as a character.
      return ::testing::AssertionFailure()
             << "first difference at offset 0x" << std::hex << i << ": got 0x"
             << int(actual[i]) << ", expected 0x" << int(expected[i]) << std::dec
             << " (sizes " << actual.size() << " and " << expected.size() << ")";
    }
  }
  // Reached only when the shared prefix matches, so one string is the start of the other.
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure()
           << "sizes differ: got " << actual.size() << ", expected " << expected.size();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace varno::converter::testing
