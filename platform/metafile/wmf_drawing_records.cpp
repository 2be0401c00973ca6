// SPDX-License-Identifier: Apache-2.0
#include "platform/metafile/wmf_drawing_records.h"

#include "model/format/little_endian.h"

namespace varno::platform::wmf {

using format::loadI16;
using format::loadU16;

namespace {

constexpr std::size_t kMaxObjects = 65535;
constexpr std::uint16_t kEtoOpaque = 0x0002;
constexpr std::uint16_t kEtoClipped = 0x0004;

// EMR_EXTTEXTOUTA of count 8-bit characters at (x, y), with their
// spacings when dx is given (count int16 values).
void writeText(RecordStream& emf, std::int32_t x, std::int32_t y, const std::uint8_t* chars, std::size_t count,
               const std::uint8_t* dx) {
  constexpr std::uint32_t kStringOffset = 76;
  const std::size_t padded = (count + 3) & ~std::size_t{3};
  emf.begin(kEmrExtTextOutA);
  emf.putZeros(16);  // rclBounds
  emf.putU32(1);     // iGraphicsMode: GM_COMPATIBLE
  emf.putU32(0);     // exScale
  emf.putU32(0);     // eyScale
  emf.putI32(x);
  emf.putI32(y);
  emf.putU32(static_cast<std::uint32_t>(count));
  emf.putU32(kStringOffset);
  emf.putU32(0);     // fOptions
  emf.putZeros(16);  // rcl
  emf.putU32(dx != nullptr ? static_cast<std::uint32_t>(kStringOffset + padded) : 0);
  emf.putBytes(chars, count);
  emf.putZeros(padded - count);
  if (dx != nullptr) {
    for (std::size_t i = 0; i < count; ++i) emf.putI32(loadI16(dx + 2 * i));
  }
  emf.end();
}

}  // namespace

std::int32_t ObjectTable::create(Kind kind) {
  while (firstFree_ < slots_.size() && slots_[firstFree_] != Kind::Free) ++firstFree_;
  if (firstFree_ == slots_.size()) {
    if (slots_.size() >= kMaxObjects) return -1;
    slots_.push_back(Kind::Free);
  }
  slots_[firstFree_] = kind;
  return static_cast<std::int32_t>(firstFree_++);
}

void ObjectTable::remove(std::size_t slot) {
  if (slot >= slots_.size()) return;
  slots_[slot] = Kind::Free;
  if (slot < firstFree_) firstFree_ = slot;
}

std::int32_t WmfParams::word(std::size_t index) const { return loadI16(data + 2 * index); }

// META_ARC, META_PIE, META_CHORD: yEnd, xEnd, yStart, xStart, bottom,
// right, top, left.
bool writeArc(RecordStream& emf, std::uint16_t function, const WmfParams& p) {
  if (!p.has(8)) return false;
  const std::uint32_t type = function == kMetaArc ? kEmrArc : function == kMetaPie ? kEmrPie : kEmrChord;
  emf.begin(type);
  for (std::size_t w : {7, 6, 5, 4, 3, 2, 1, 0}) emf.putI32(p.word(w));
  emf.end();
  return true;
}

// META_ROUNDRECT: height, width, bottom, right, top, left.
bool writeRoundRect(RecordStream& emf, const WmfParams& p) {
  if (!p.has(6)) return false;
  emf.begin(kEmrRoundRect);
  for (std::size_t w : {5, 4, 3, 2, 1, 0}) emf.putI32(p.word(w));
  emf.end();
  return true;
}

// META_TEXTOUT: length, the string (padded to a word), y, x.
bool writeTextOut(RecordStream& emf, const WmfParams& p) {
  if (!p.has(1)) return false;
  const std::size_t count = loadU16(p.data);
  const std::size_t stringWords = (count + 1) / 2;
  if (count == 0 || !p.has(1 + stringWords + 2)) return false;
  writeText(emf, p.word(1 + stringWords + 1), p.word(1 + stringWords), p.data + 2, count, nullptr);
  return true;
}

// META_EXTTEXTOUT: y, x, length, options, the rectangle when the options
// name one, the string (padded to a word), then the spacings if present.
bool writeExtTextOut(RecordStream& emf, const WmfParams& p) {
  if (!p.has(4)) return false;
  const std::size_t count = loadU16(p.data + 4);
  const std::uint16_t options = loadU16(p.data + 6);
  const std::size_t stringAt = 8 + ((options & (kEtoOpaque | kEtoClipped)) ? 8 : 0);
  const std::size_t dxAt = stringAt + ((count + 1) & ~std::size_t{1});
  if (count == 0 || p.bytes < dxAt) return false;
  const bool spaced = p.bytes - dxAt >= 2 * count;
  writeText(emf, p.word(1), p.word(0), p.data + stringAt, count, spaced ? p.data + dxAt : nullptr);
  return true;
}

void writeBrush(RecordStream& emf, std::uint32_t index, std::uint16_t function, const WmfParams& p) {
  if (function != kMetaCreateBrushIndirect || !p.has(4)) {
    emf.begin(kEmrCreateDibPatternBrushPt);
    emf.putU32(index);
    emf.putZeros(20);  // iUsage, offBmi, cbBmi, offBits, cbBits: no bitmap
    emf.end();
    return;
  }
  // BrushStyle u16, ColorRef u32, BrushHatch u16.
  emf.begin(kEmrCreateBrushIndirect);
  emf.putU32(index);
  emf.putU32(loadU16(p.data));
  emf.putU32(format::loadU32(p.data + 2));
  emf.putU32(loadU16(p.data + 6));
  emf.end();
}

// META_CREATEFONTINDIRECT: height, width, escapement, orientation,
// weight, then eight bytes (italic .. pitch and family) and the face name.
void writeFont(RecordStream& emf, std::uint32_t index, const WmfParams& p) {
  emf.begin(kEmrExtCreateFontIndirectW);
  emf.putU32(index);
  for (std::size_t w = 0; w < 5; ++w) emf.putI32(p.has(w + 1) ? p.word(w) : 0);
  const std::uint8_t zero = 0;
  for (std::size_t b = 10; b < 18; ++b) emf.putBytes(p.bytes > b ? p.data + b : &zero, 1);
  for (std::size_t i = 0; i < 32; ++i) {
    const std::size_t at = 18 + i;
    const std::uint8_t c = at < p.bytes && i < 31 ? p.data[at] : 0;
    emf.putU16(c);
    if (c == 0) {
      emf.putZeros(2 * (31 - i));
      break;
    }
  }
  emf.end();
}

}  // namespace varno::platform::wmf
