// SPDX-License-Identifier: Apache-2.0
// The Windows-metafile records beyond lines and polygons: the object table
// (pens and fonts created, selected and deleted), arcs, chords, pies,
// rounded rectangles and text, each written as its enhanced counterpart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/metafile/wmf_record_stream.h"

namespace varno::platform::wmf {

// WMF record functions handled here.
inline constexpr std::uint16_t kMetaArc = 0x0817;
inline constexpr std::uint16_t kMetaPie = 0x081A;
inline constexpr std::uint16_t kMetaChord = 0x0830;
inline constexpr std::uint16_t kMetaRoundRect = 0x061C;
inline constexpr std::uint16_t kMetaTextOut = 0x0521;
inline constexpr std::uint16_t kMetaExtTextOut = 0x0A32;
inline constexpr std::uint16_t kMetaSetTextAlign = 0x012E;
inline constexpr std::uint16_t kMetaSetTextColor = 0x0209;
inline constexpr std::uint16_t kMetaCreateFontIndirect = 0x02FB;
inline constexpr std::uint16_t kMetaCreateBrushIndirect = 0x02FC;
inline constexpr std::uint16_t kMetaCreatePatternBrush = 0x01F9;
inline constexpr std::uint16_t kMetaDibCreatePatternBrush = 0x0142;
inline constexpr std::uint16_t kMetaCreatePalette = 0x00F7;
inline constexpr std::uint16_t kMetaCreateRegion = 0x06FF;
inline constexpr std::uint16_t kMetaSelectObject = 0x012D;
inline constexpr std::uint16_t kMetaDeleteObject = 0x01F0;

// The metafile's object table: every object created takes the lowest free
// slot; the enhanced records name slot s by the index s + 1.
class ObjectTable {
 public:
  enum class Kind : std::uint8_t { Free, Pen, Brush, Font, Other };
  // The slot taken, or -1 when all 65535 are in use.
  std::int32_t create(Kind kind);
  Kind kind(std::size_t slot) const { return slot < slots_.size() ? slots_[slot] : Kind::Free; }
  void remove(std::size_t slot);

 private:
  std::vector<Kind> slots_;
  std::size_t firstFree_ = 0;  // no free slot before it
};

// The parameter words of one WMF record.
struct WmfParams {
  const std::uint8_t* data;
  std::size_t bytes;
  bool has(std::size_t words) const { return bytes >= 2 * words; }
  std::int32_t word(std::size_t index) const;  // signed
};

// Each writes the enhanced records of one WMF record and returns true when
// it drew something (a shape or a text), false when the record was too
// short or had nothing to draw.
[[nodiscard]] bool writeArc(RecordStream& emf, std::uint16_t function, const WmfParams& p);
[[nodiscard]] bool writeRoundRect(RecordStream& emf, const WmfParams& p);
[[nodiscard]] bool writeTextOut(RecordStream& emf, const WmfParams& p);
[[nodiscard]] bool writeExtTextOut(RecordStream& emf, const WmfParams& p);
// The brush of META_CREATEBRUSHINDIRECT (EMR_CREATEBRUSHINDIRECT) or of a
// pattern-brush record (EMR_CREATEDIBPATTERNBRUSHPT, without its bitmap),
// with the given object index.
void writeBrush(RecordStream& emf, std::uint32_t index, std::uint16_t function, const WmfParams& p);
// EMR_EXTCREATEFONTINDIRECTW with the given object index.
void writeFont(RecordStream& emf, std::uint32_t index, const WmfParams& p);

}  // namespace varno::platform::wmf
