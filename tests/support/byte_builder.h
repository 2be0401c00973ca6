// SPDX-License-Identifier: Apache-2.0
// A builder of little-endian bytes, field by field, for test inputs and
// expected outputs (drawings, metafiles, STL, glyph files). Header-only and
// free of the test framework, so the fuzz seed writer uses it too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "model/format/little_endian.h"

namespace varno::test {

using Bytes = std::vector<std::uint8_t>;

// Appends fields, each little-endian; every call returns the builder.
class ByteBuilder {
 public:
  ByteBuilder& u8(std::uint8_t value) {
    bytes_.push_back(value);
    return *this;
  }
  ByteBuilder& u16(std::uint16_t value) {
    return field(2, [value](std::uint8_t* out) { format::storeU16(out, value); });
  }
  ByteBuilder& i16(std::int16_t value) { return u16(static_cast<std::uint16_t>(value)); }
  ByteBuilder& u32(std::uint32_t value) {
    return field(4, [value](std::uint8_t* out) { format::storeU32(out, value); });
  }
  ByteBuilder& i32(std::int32_t value) { return u32(static_cast<std::uint32_t>(value)); }
  ByteBuilder& f32(float value) {
    return field(4, [value](std::uint8_t* out) { format::storeFloat(out, value); });
  }
  ByteBuilder& f64(double value) {
    return field(8, [value](std::uint8_t* out) { format::storeDouble(out, value); });
  }
  ByteBuilder& f64s(std::initializer_list<double> values) {
    for (double value : values) f64(value);
    return *this;
  }
  // The text in a field of width bytes, zero-padded (cut to width).
  ByteBuilder& text(std::string_view value, std::size_t width) {
    const std::size_t kept = std::min(value.size(), width);
    bytes_.insert(bytes_.end(), value.begin(), value.begin() + static_cast<std::ptrdiff_t>(kept));
    bytes_.insert(bytes_.end(), width - kept, 0);
    return *this;
  }
  // The text's bytes, no terminator.
  ByteBuilder& raw(std::string_view value) { return text(value, value.size()); }
  ByteBuilder& raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  ByteBuilder& zeros(std::size_t count) {
    bytes_.insert(bytes_.end(), count, 0);
    return *this;
  }

  // Overwrite a field written before; std::out_of_range when it does not
  // lie inside the bytes.
  void patchU16(std::size_t offset, std::uint16_t value) {
    static_cast<void>(bytes_.at(offset + 1));
    format::storeU16(bytes_.data() + offset, value);
  }
  void patchU32(std::size_t offset, std::uint32_t value) {
    static_cast<void>(bytes_.at(offset + 3));
    format::storeU32(bytes_.data() + offset, value);
  }

  const Bytes& bytes() const { return bytes_; }
  Bytes take() { return std::move(bytes_); }
  std::size_t size() const { return bytes_.size(); }

 private:
  template <typename Store>
  ByteBuilder& field(std::size_t width, Store store) {
    bytes_.resize(bytes_.size() + width);
    store(bytes_.data() + bytes_.size() - width);
    return *this;
  }

  Bytes bytes_;
};

}  // namespace varno::test
