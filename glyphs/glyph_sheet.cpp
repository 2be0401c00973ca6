// SPDX-License-Identifier: Apache-2.0
#include "glyphs/glyph_sheet.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "converter/converter_frame.h"
#include "model/format/little_endian.h"

namespace varno::glyphs {
namespace {

using converter::FlatWriter;
using converter::Point;
using converter::RecordStyle;

using format::kGlyphFileWord1;
using format::kMagic;
// Turns a glyph file into a sheet of 256 cells, 16 by 16, each labelled with its code and, where
// the offset table gives a glyph, holding its outline and advance mark in a group. A measuring
// pass walks the glyph records first and refuses a file that is cut short or whose output would
// pass the 32-bit offset limit; then the grid, labels and glyphs are written. Measuring and
// drawing must read the records and count elements alike, because members name their group's
// number before the group is written.
constexpr std::size_t kHeaderSize = format::kHeaderSize;
constexpr int kCodes = 256;
// The offset table holds one int32 per code right behind the header; a file must reach this far
// before glyphOffset may read it.
constexpr std::size_t kTableEnd = kHeaderSize + 4 * kCodes;

constexpr double kCell = 20.0;
// A glyph point (0.5, 1) in the cell at (20, 0) lands at 20 + 5 + 10 * 0.5 = 30 and 0 + 5 + 10 * 1
// = 15.
constexpr double kGlyphInset = 5.0;
constexpr double kGlyphScale = 10.0;
constexpr double kLabelRise = 17.0;
// 16 cells of kCell each; change it together with kCell. The grid needs one line more than there
// are cells.
constexpr double kSheetSize = 320.0;
constexpr int kGridLines = 17;

constexpr double kOutlinePen = 0.35;
constexpr double kLabelPen = 0.18;
constexpr double kLabelHeight = 4.0;
constexpr const char* kLabelFont = "Arial";
constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Record lengths, as the flat writer writes them.
constexpr std::int64_t kPolylineBase = format::kPointListBaseLength;
constexpr std::int64_t kPointLength = format::kPointRecordLength;
constexpr std::int64_t kTextBase = format::kTextBaseLength;
constexpr std::int64_t kGroupBase = format::kGroupBaseLength;
constexpr std::int64_t kFirstRecordOffset = format::kGlyphElementSectionOffset;
constexpr std::int64_t kMaxFileOffset = INT32_MAX;

std::int32_t int32At(const std::uint8_t* p) { return format::loadI32(p); }
double doubleAt(const std::uint8_t* p) { return format::loadDouble(p); }

// Reads forward through the buffer; every read is checked against its end.
class Cursor {
 public:
  // position must not exceed size, or the remaining-bytes subtractions below would wrap round.
  Cursor(const std::uint8_t* data, std::size_t size, std::size_t position)
      : data_(data), size_(size), position_(position) {}

  bool readInt32(std::int32_t& v) {
    // Compares the bytes left rather than adding to the position, so nothing can overflow; on
    // failure v and the position stay as they were.
    if (size_ - position_ < 4) return false;
    v = int32At(data_ + position_);
    position_ += 4;
    return true;
  }
  bool readDouble(double& v) {
    if (size_ - position_ < 8) return false;
    v = doubleAt(data_ + position_);
    position_ += 8;
    return true;
  }
  // Room for count items of itemSize bytes.
  bool has(std::int64_t count, std::size_t itemSize) const {
    // Divides instead of multiplying, so a huge count cannot overflow: with 40 bytes left and
    // 16-byte items, 2 fit and 3 do not.
    return count >= 0 && static_cast<std::uint64_t>(count) <= (size_ - position_) / itemSize;
  }
  // Does no check of its own; call has() first.
  void skip(std::size_t bytes) { position_ += bytes; }
  const std::uint8_t* here() const { return data_ + position_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_;  // <= size_ at all times
};

// The magic and word 1 (the first eight bytes).
bool hasGlyphFileMagic(const std::uint8_t* data) {
  // Reads without a length check, so callers make sure of the first eight bytes beforehand.
  return static_cast<std::uint32_t>(int32At(data)) == kMagic &&
         int32At(data + format::header::kWord1Offset) == kGlyphFileWord1;
}

bool isGlyphFile(const std::uint8_t* data, std::size_t size) {
  return data != nullptr && size >= kHeaderSize && hasGlyphFileMagic(data);
}

// Needs size >= kTableEnd. The callers take a result of 0 or less as a code without a glyph.
std::int32_t glyphOffset(const std::uint8_t* data, int code) {
  return int32At(data + kHeaderSize + 4 * static_cast<std::size_t>(code));
}

std::string label(int code) { return std::to_string(code); }

// Walks one glyph record without drawing. Adds its segment count and the
// bytes of its segment records; false when the record is cut short or the
// running byte total passes budget (so a hostile file cannot keep the walk
// going past what the output could hold).
bool measureGlyph(const std::uint8_t* data, std::size_t size, std::int32_t offset, std::int64_t budget,
                  std::int64_t& segments, std::int64_t& bytes) {
  // A negative offset becomes a huge unsigned value and is refused here as well.
  if (static_cast<std::uint64_t>(offset) > size) return false;
  Cursor c(data, size, static_cast<std::size_t>(offset));
  double advance;
  std::int32_t contours;
  if (!c.readDouble(advance) || !c.readInt32(contours)) return false;
  // A negative count runs no rounds. A count too large for the file ends at a failed read, since
  // each round reads at least four bytes.
  for (std::int32_t i = 0; i < contours; ++i) {
    std::int32_t segs;
    if (!c.readInt32(segs)) return false;
    for (std::int32_t j = 0; j < segs; ++j) {
      std::int32_t flag, points;
      if (!c.readInt32(flag) || !c.readInt32(points)) return false;
      // A negative point count is taken as an empty segment; drawGlyph sets it to 0, and the two
      // must agree.
      if (points > 0) {
        if (!c.has(points, 16)) return false;
        c.skip(16 * static_cast<std::size_t>(points));
      }
      ++segments;
      // A point takes 16 bytes in the file but 24 in the output, where z is added: 3 points add
      // kPolylineBase + 72.
      bytes += kPolylineBase + 24 * std::int64_t{points > 0 ? points : 0};
      if (bytes > budget) return false;
    }
  }
  return true;
}

// One segment record of n points read at the cursor (which has room for
// them), transformed to the sheet and stored straight into the writer's
// buffer.
std::int32_t writeSegment(Cursor& c, std::int32_t kind, std::int32_t n, double ox, double oy, const RecordStyle& style,
                          FlatWriter& writer) {
  // Keeps the record length within int32.
  if (n > (INT32_MAX - kPolylineBase) / 24) return -1;
  if (writer.beginRecord(kind, static_cast<std::int32_t>(kPolylineBase + 24 * std::int64_t{n}), style) < 0) {
    return -1;
  }
  writer.putInt32(n);
  // Whole points per block, so no reserve call asks for more than kMaxReserve bytes.
  constexpr std::size_t kPointsPerBlock = FlatWriter::kMaxReserve / 24;
  for (std::size_t left = static_cast<std::size_t>(n); left > 0;) {
    const std::size_t count = std::min(left, kPointsPerBlock);
    std::uint8_t* out = writer.reserve(24 * count);
    for (std::size_t k = 0; k < count; ++k) {
      double x = 0.0, y = 0.0;
      if (!c.readDouble(x) || !c.readDouble(y)) return -1;
      format::storeDouble(out + 24 * k, ox + kGlyphScale * x);
      format::storeDouble(out + 24 * k + 8, oy + kGlyphScale * y);
      format::storeDouble(out + 24 * k + 16, 0.0);
    }
    writer.append(24 * count);
    left -= count;
  }
  writer.endRecord();
  return 0;
}

// The group record of the count consecutive members from first on.
std::int32_t writeMemberGroup(std::int32_t first, std::int32_t count, const RecordStyle& style, FlatWriter& writer) {
  // Members are 4-byte element numbers; the bound keeps the record length within int32.
  if (count < 0 || count > (INT32_MAX - kGroupBase) / 4) return -1;
  if (writer.beginRecord(converter::kRecordGroup, static_cast<std::int32_t>(kGroupBase + 4 * std::int64_t{count}),
                         style) < 0) {
    return -1;
  }
  writer.putInt32(count);
  constexpr std::size_t kMembersPerBlock = FlatWriter::kMaxReserve / 4;
  std::int32_t member = first;
  for (std::size_t left = static_cast<std::size_t>(count); left > 0;) {
    const std::size_t n = std::min(left, kMembersPerBlock);
    std::uint8_t* out = writer.reserve(4 * n);
    for (std::size_t k = 0; k < n; ++k) format::storeI32(out + 4 * k, member++);
    writer.append(4 * n);
    left -= n;
  }
  writer.endRecord();
  return 0;
}

// Writes the glyph of code k at offset: label, advance mark, segments,
// group. The file was measured, so the reads cannot fail; they are checked
// all the same.
std::int32_t drawGlyph(const std::uint8_t* data, std::size_t size, int code, std::int32_t offset,
                       std::int64_t segmentCount, FlatWriter& writer) {
  // Code 65 is column 1, row 4: its cell starts at (20, 80) and its glyph origin is (25, 85).
  const double cx = kCell * (code % 16), cy = kCell * (code / 16);
  const double ox = cx + kGlyphInset, oy = cy + kGlyphInset;
  // The label and the advance mark are members too, ahead of the segments.
  const std::int64_t g64 = 2 + segmentCount;
  const std::int32_t f = writer.elementCount();
  if (g64 > INT32_MAX - std::int64_t{f}) return -1;
  const auto g = static_cast<std::int32_t>(g64);
  // Members take the numbers f to f + g - 1 and the group the next one: with f = 34 and 3
  // segments, g is 5, the members are 34 to 38 and the group is 39.
  const std::int32_t group = f + g;

  Cursor c(data, size, static_cast<std::size_t>(offset));
  double advance;
  std::int32_t contours;
  if (!c.readDouble(advance) || !c.readInt32(contours)) return -1;

  const RecordStyle member{converter::kColourBlack, converter::kLineSolid, kOutlinePen, group};
  const RecordStyle text{converter::kColourBlack, converter::kLineSolid, kLabelPen, group};
  if (writer.writeText(Point{cx, cy + kLabelRise, 0.0}, label(code), kLabelFont, kLabelHeight, kIdentity, text) < 0)
    return -1;
  if (writer.writePoint(Point{ox + kGlyphScale * advance, oy, 0.0}, member) < 0) return -1;

  for (std::int32_t i = 0; i < contours; ++i) {
    std::int32_t segs;
    if (!c.readInt32(segs)) return -1;
    for (std::int32_t j = 0; j < segs; ++j) {
      std::int32_t flag, n;
      if (!c.readInt32(flag) || !c.readInt32(n)) return -1;
      if (n < 0) n = 0;
      // Checked before the record is begun, so a short file cannot leave one half written.
      if (!c.has(n, 16)) return -1;
      const std::int32_t kind = flag != 0 ? converter::kRecordBezier : converter::kRecordPolyline;
      if (writeSegment(c, kind, n, ox, oy, member, writer) < 0) return -1;
    }
  }
  // The members already carry this number as their parent; if the count were off, they would point
  // at another element.
  if (writer.elementCount() != group) return -1;

  const RecordStyle groupStyle{converter::kColourBlack, converter::kLineSolid, kOutlinePen, converter::kNoParentGroup};
  return writeMemberGroup(f, g, groupStyle, writer);
}

}  // namespace

bool measureGlyphFile(const std::uint8_t* data, std::size_t size, SheetMeasure* measure) {
  if (!isGlyphFile(data, size) || size < kTableEnd) return false;
  SheetMeasure m;
  m.records = 2 * kGridLines;
  m.recordBytes = 2 * kGridLines * (kPolylineBase + 2 * 24);
  // What the records may take up between the first record's offset and the largest int32 offset.
  const std::int64_t budget = kMaxFileOffset - kFirstRecordOffset;
  for (int code = 0; code < kCodes; ++code) {
    const std::int64_t labelBytes = kTextBase + static_cast<std::int64_t>(label(code).size());
    const std::int32_t offset = glyphOffset(data, code);
    // No glyph: the cell gets its label alone, outside any group.
    if (offset <= 0) {
      m.records += 1;
      m.recordBytes += labelBytes;
      continue;
    }
    std::int64_t segments = 0, bytes = 0;
    if (!measureGlyph(data, size, offset, budget - m.recordBytes, segments, bytes)) return false;
    ++m.glyphs;
    // Label, advance mark and group make 3 records besides the segments; the group lists 2 +
    // segments members, as it does not list itself.
    m.records += 3 + segments;
    m.recordBytes += labelBytes + kPointLength + bytes + kGroupBase + 4 * (2 + segments);
    if (m.recordBytes > budget) return false;
  }
  // Set on success alone; null is allowed when just the verdict is wanted.
  if (measure) *measure = m;
  return true;
}

std::int32_t convertGlyphBuffer(const std::uint8_t* data, std::size_t size, FlatWriter& writer) {
  // Runs before the first write, so a refused file leaves the writer untouched.
  if (!measureGlyphFile(data, size, nullptr)) return -1;

  // The grid: 17 vertical lines, then 17 horizontal ones.
  const RecordStyle gridStyle{converter::kColourBlack, converter::kLineSolid, kOutlinePen, converter::kNoParentGroup};
  for (int i = 0; i < kGridLines; ++i) {
    const Point line[2] = {{kCell * i, 0.0, 0.0}, {kCell * i, kSheetSize, 0.0}};
    if (writer.writePoints(converter::kRecordPolyline, 2, line, gridStyle) < 0) return -1;
  }
  for (int i = 0; i < kGridLines; ++i) {
    const Point line[2] = {{0.0, kCell * i, 0.0}, {kSheetSize, kCell * i, 0.0}};
    if (writer.writePoints(converter::kRecordPolyline, 2, line, gridStyle) < 0) return -1;
  }

  const RecordStyle labelStyle{converter::kColourBlack, converter::kLineSolid, kLabelPen, converter::kNoParentGroup};
  for (int code = 0; code < kCodes; ++code) {
    const std::int32_t offset = glyphOffset(data, code);
    if (offset <= 0) {
      const Point at{kCell * (code % 16), kCell * (code / 16) + kLabelRise, 0.0};
      if (writer.writeText(at, label(code), kLabelFont, kLabelHeight, kIdentity, labelStyle) < 0) return -1;
      continue;
    }
    // Counting run: the group's members are known before they are written.
    std::int64_t segments = 0, bytes = 0;
    // The wider limit is enough here, since the whole file has already passed the tighter budget.
    if (!measureGlyph(data, size, offset, kMaxFileOffset, segments, bytes)) return -1;
    if (drawGlyph(data, size, code, offset, segments, writer) < 0) return -1;
  }
  return 0;
}

std::int32_t convertGlyphFile(const char* path, FlatWriter& writer) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
  if (!file) return -1;
  // The whole file, read in blocks: memory grows only with the bytes that
  // are really there.
  std::vector<std::uint8_t> bytes;
  std::uint8_t block[65536];
  for (;;) {
    const std::size_t got = std::fread(block, 1, sizeof block, file.get());
    // The total equals got just after the first block, so the magic test below does not run on
    // later ones.
    bytes.insert(bytes.end(), block, block + got);
    // No glyph file: refused at once rather than read to its end (an
    // endless stream such as /dev/zero would never end).
    if (bytes.size() == got && got >= 8 && !hasGlyphFileMagic(bytes.data())) return -1;
    if (got < sizeof block) break;
  }
  // A short block means either end of file or a read error; an error refuses the file instead of
  // converting a part of it.
  if (std::ferror(file.get())) return -1;
  file.reset();
  return convertGlyphBuffer(bytes.data(), bytes.size(), writer);
}

int runGlyphSheet(int argc, char** argv) {
  converter::ConverterOptions options;
  options.sourceKind = converter::kSourceGlyphSheet;
  // The sheet's size does not depend on the input, so the extents are given up front and the
  // callback ignores its Extents argument.
  options.extents = kSheetExtents;
  options.layout = converter::SectionLayout::WithSection3;
  return converter::runConverter(argc, argv, options, [](const char* input, FlatWriter& writer, converter::Extents&) {
    return convertGlyphFile(input, writer);
  });
}

}  // namespace varno::glyphs
