// SPDX-License-Identifier: Apache-2.0
// The enhanced-metafile records that the Windows-metafile conversion
// builds, one at a time, in a buffer reused for every record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "model/format/little_endian.h"
#include "platform/metafile/emf_records.h"
#include "platform/metafile/enhanced_metafile.h"
#include "platform/metafile/windows_metafile.h"

namespace varno::platform::wmf {

using namespace emf;
using format::loadU32;
using format::storeU16;
using format::storeU32;

// Builds one enhanced-metafile record at a time in a buffer that is reused
// for every record, and hands each to the handler when it is complete. Once
// the handler has asked to stop, nothing more is handed over.
class RecordStream {
 public:
  explicit RecordStream(const EmfRecordHandler& handler) : handler_(handler) {}

  void begin(std::uint32_t type) {
    used_ = 0;
    putU32(type);
    putU32(0);  // size, set by end()
  }
  void putU32(std::uint32_t value) { storeU32(room(4), value); }
  void putI32(std::int32_t value) { putU32(static_cast<std::uint32_t>(value)); }
  void putU16(std::uint16_t value) { storeU16(room(2), value); }
  void putBytes(const std::uint8_t* data, std::size_t size) {
    if (size > 0) std::memcpy(room(size), data, size);
  }
  void putZeros(std::size_t size) {
    if (size > 0) std::memset(room(size), 0, size);
  }

  // The record built since begin() goes to the handler.
  void end() {
    const auto size = static_cast<std::uint32_t>(used_);
    storeU32(record_.data() + 4, size);
    if (stopped_) return;
    EmfRecord record;
    record.type = loadU32(record_.data());
    record.size = size;
    record.data = record_.data();
    if (handler_(record) == 0) stopped_ = true;
  }

  void pair(std::uint32_t type, std::int32_t x, std::int32_t y) {
    begin(type);
    putI32(x);
    putI32(y);
    end();
  }
  void box(std::uint32_t type, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    begin(type);
    putI32(left);
    putI32(top);
    putI32(right);
    putI32(bottom);
    end();
  }

  void header() {
    begin(kEmrHeader);
    putZeros(32);              // rclBounds, rclFrame: not used by the translation
    putU32(kEmfSignature);     // 40
    putU32(0x00010000);        // version
    putU32(0);                 // nBytes: not known while streaming
    putU32(0);                 // nRecords: likewise
    putU16(1);                 // nHandles
    putU16(0);                 // reserved
    putU32(0);                 // nDescription
    putU32(0);                 // offDescription
    putU32(0);                 // nPalEntries
    putI32(kWmfDevicePixels);  // szlDevice
    putI32(kWmfDevicePixels);
    putI32(kWmfDeviceMillimetres);  // szlMillimeters
    putI32(kWmfDeviceMillimetres);
    end();
  }

  void eof() {
    begin(kEmrEof);
    putU32(0);   // nPalEntries
    putU32(16);  // offPalEntries
    putU32(20);  // nSizeLast
    end();
  }

  bool stopped() const { return stopped_; }

 private:
  // The next n bytes of the record; the buffer grows, never shrinks, so it
  // ends as large as the largest record.
  std::uint8_t* room(std::size_t n) {
    if (used_ + n > record_.size()) record_.resize(std::max(2 * record_.size(), used_ + n));
    std::uint8_t* out = record_.data() + used_;
    used_ += n;
    return out;
  }

  const EmfRecordHandler& handler_;
  std::vector<std::uint8_t> record_ = std::vector<std::uint8_t>(4096);
  std::size_t used_ = 0;
  bool stopped_ = false;
};

}  // namespace varno::platform::wmf
