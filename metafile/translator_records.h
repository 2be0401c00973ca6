// SPDX-License-Identifier: Apache-2.0
// Field readers shared by the parts of the record translation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "converter/flat_writer.h"
#include "metafile/metafile_translator.h"
#include "model/format/little_endian.h"
#include "platform/metafile/enhanced_metafile.h"

namespace varno::metafile::detail {

// x, y and z = 0 of a mapped point, as a point list of the drawing holds it.
inline void storePoint(std::uint8_t* out, const converter::Point& p) {
  format::storeDouble(out, p.x);
  format::storeDouble(out + 8, p.y);
  format::storeDouble(out + 16, 0.0);
}

template <std::size_t PointBytes>
LogicalPoint pointAt(const std::uint8_t* points, std::size_t index) {
  const std::uint8_t* p = points + PointBytes * index;
  if constexpr (PointBytes == 8) {
    return {static_cast<double>(format::loadI32(p)), static_cast<double>(format::loadI32(p + 4))};
  } else {
    return {static_cast<double>(format::loadI16(p)), static_cast<double>(format::loadI16(p + 2))};
  }
}

inline LogicalPoint logicalPoint(const std::uint8_t* points, std::size_t index, std::size_t pointBytes) {
  return pointBytes == 8 ? pointAt<8>(points, index) : pointAt<4>(points, index);
}

// The RECTL of the box records (rectangle, ellipse, arcs), at offset 8.
struct Box {
  std::int32_t left, top, right, bottom;
};

[[nodiscard]] inline bool readBox(const platform::EmfRecord& record, Box& box) {
  if (record.size < 24) return false;
  box = {format::loadI32(record.data + 8), format::loadI32(record.data + 12), format::loadI32(record.data + 16),
         format::loadI32(record.data + 20)};
  return true;
}

// The ellipse inscribed in a box.
inline LogicalEllipse ellipseOf(const Box& box) {
  LogicalEllipse e;
  e.cx = (static_cast<double>(box.left) + box.right) * 0.5;
  e.cy = (static_cast<double>(box.top) + box.bottom) * 0.5;
  e.a = (static_cast<double>(box.right) - box.left) * 0.5;
  e.b = (static_cast<double>(box.bottom) - box.top) * 0.5;
  if (e.a < 0) e.a = -e.a;
  if (e.b < 0) e.b = -e.b;
  return e;
}

// A record's LogicalPoint of two int32 at offset.
inline LogicalPoint pointField(const platform::EmfRecord& record, std::size_t offset) {
  return {static_cast<double>(format::loadI32(record.data + offset)),
          static_cast<double>(format::loadI32(record.data + offset + 4))};
}

// The IEEE single at p.
inline float floatAt(const std::uint8_t* p) {
  const std::uint32_t bits = format::loadU32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// True when [offset, offset + bytes) lies inside the record.
inline bool fits(const platform::EmfRecord& record, std::uint64_t offset, std::uint64_t bytes) {
  return offset <= record.size && bytes <= record.size - offset;
}

}  // namespace varno::metafile::detail
