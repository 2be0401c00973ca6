// SPDX-License-Identifier: Apache-2.0
// A checked cursor over a run of bytes (a record, a section, the header).
//
// Every read is checked against the end of the run before a byte is
// touched. The first read that does not fit fails the cursor: it keeps the
// field's name and absolute offset, and every later read does nothing and
// returns zero, so a run of field reads needs one check at its end:
//
//   ByteCursor in(recordBytes, recordLength, recordOffset);
//   const Point3 centre = in.point3("centre");
//   const double radius = in.float64("radius");
//   if (in.failed()) ... in.failedField(), in.failedOffset() ...
//
// Array reads compare the count with remaining() / stride before they
// multiply, so no count from a file can overflow or reach outside the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "model/format/little_endian.h"

namespace varno::reader {

class ByteCursor {
 public:
  // base: the absolute offset of data[0] in the file, for messages.
  ByteCursor(const std::uint8_t* data, std::size_t size, std::size_t base = 0)
      : data_(data), size_(size), base_(base) {}

  std::int32_t int32(const char* field) {
    const std::uint8_t* p = take(4, field);
    return p ? format::loadI32(p) : 0;
  }
  double float64(const char* field) {
    const std::uint8_t* p = take(8, field);
    return p ? format::loadDouble(p) : 0.0;
  }
  // count doubles into out.
  void float64s(double* out, std::size_t count, const char* field) {
    const std::uint8_t* p = take(8 * count, field);
    for (std::size_t i = 0; i < count; ++i) out[i] = p ? format::loadDouble(p + 8 * i) : 0.0;
  }
  // The next n bytes as they are.
  std::string_view bytes(std::size_t n, const char* field) {
    const std::uint8_t* p = take(n, field);
    return p ? std::string_view(reinterpret_cast<const char*>(p), n) : std::string_view();
  }
  // count items of View::kStride bytes each, as a view that decodes on access.
  template <typename View>
  View array(std::size_t count, const char* field) {
    if (failed_ || count > remaining() / View::kStride) {
      fail(field);
      return View();
    }
    const std::uint8_t* p = data_ + position_;
    position_ += count * View::kStride;
    return View(p, count);
  }
  void skip(std::size_t n, const char* field) { (void)take(n, field); }

  bool failed() const { return failed_; }
  bool atEnd() const { return position_ == size_; }
  std::size_t remaining() const { return size_ - position_; }
  // Absolute offset of the next read.
  std::size_t offset() const { return base_ + position_; }
  // Where the first failed read was and what it read (null before a failure).
  const char* failedField() const { return failedField_; }
  std::size_t failedOffset() const { return base_ + failedAt_; }

 private:
  const std::uint8_t* take(std::size_t n, const char* field) {
    if (failed_ || n > remaining()) {
      fail(field);
      return nullptr;
    }
    const std::uint8_t* p = data_ + position_;
    position_ += n;
    return p;
  }
  void fail(const char* field) {
    if (failed_) return;
    failed_ = true;
    failedField_ = field;
    failedAt_ = position_;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t base_;
  std::size_t position_ = 0;
  bool failed_ = false;
  const char* failedField_ = nullptr;
  std::size_t failedAt_ = 0;
};

}  // namespace varno::reader
