// SPDX-License-Identifier: Apache-2.0
// The FlatWriter: the one writer of the small converters (emfimport,
// wmfimport, stlimport, glyphsheet). It writes a drawing file front to back,
// record by record, without holding the drawing in memory:
//
//   writeHeader(kind)                      bytes 0..127
//   writeSections(0, extents[, layout])    directory + layer section (+ section 3)
//   ... element records, appended at filePosition() ...
//   writeSections(elementCount(), extents[, layout])   the same bytes, final count
//   finish()                               flush + close; false if any I/O failed
//
// Usually the converter frame (converter/converter_frame.h) makes those calls
// and a program only supplies its conversion, which appends records.
//
// Byte layout (all little-endian, no padding), as written here:
//   header    "ONRV", 1, 1, 0, creation time (int32 seconds since 1970 UTC),
//             -1, source kind, 100 zero bytes.
//   directory standard: 2, (1,148), (2,404); glyph sheet: 3, (1,156), (3,412), (2,420).
//   layers    6 extents, count, OLE automation date (local time), count + 1,
//             "Dessin" "Texte" "Cote" "Hachure" "plan 1".."plan 4" (20 bytes
//             each, zero padded), eight int32 flags of 1. 256 bytes.
//   section 3 (glyph sheet only) the double 5.0.
//   record    kind, length, 0.0, 0, word A 1, six 0.0 bounds, colour index,
//             line style, pen width mm, word B 0, parent group, 0, 1, 1,
//             payload offset (absolute offset of record byte 112), payload.
//
// Output is buffered (1 MiB); the sink sees few, large writes. Errors are
// sticky: the first failed write, truncate or close sets failed(), later
// output is dropped, and finish() returns false. The frame turns that into
// exit code 3, so a full disk never passes for a good drawing.
//
// One thread, one writer per run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string_view>

#include "converter/output_sink.h"
#include "model/format/drawing_format.h"

namespace varno::converter {

// The names of the layout that the converters use, from its one
// description (model/format/drawing_format.h).
using format::kSourceEmf;
using format::kSourceGlyphSheet;
using format::kSourceStl;
using format::kSourceWmf;

using format::kRecordArc;
using format::kRecordBezier;
using format::kRecordFacetSet;
using format::kRecordGroup;
using format::kRecordPoint;
using format::kRecordPolyline;
using format::kRecordText;

using format::kNoParentGroup;

using format::kColourBlack;
using format::kColourBlue;
using format::kColourCyan;
using format::kColourGreen;
using format::kColourMagenta;
using format::kColourRed;
using format::kColourWhite;
using format::kColourYellow;

using format::kLineDashDot;
using format::kLineDashed;
using format::kLineSolid;

struct Point {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// xmin, xmax, ymin, ymax, zmin, zmax, in the order the layer section holds them.
struct Extents {
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0, zmin = 0.0, zmax = 0.0;
};

// 0, 100, 0, 100, 0, 100: the extents of emfimport and wmfimport.
inline constexpr Extents kDefaultExtents{0.0, 100.0, 0.0, 100.0, 0.0, 100.0};

enum class SectionLayout {
  Standard,      // two entries: layer section at 148, elements at 404
  WithSection3,  // glyphsheet: layers at 156, section 3 (5.0) at 412, elements at 420
};

// The pen that writeElement puts into every record. The metafile translation
// replaces it through FlatWriter::setPen when a pen record is met.
struct Pen {
  std::int32_t colourIndex = kColourBlack;                  // 0..7
  std::int32_t lineStyle = kLineSolid;                      // 0..2
  std::int32_t widthIndex = format::kDefaultPenWidthIndex;  // into the pen-width table (0.35 mm)
};

// The per-record values of the common element header that vary between
// writers: writeElement derives one from the current pen; glyphsheet and
// stlimport pass their own fixed ones to the record writers below.
struct RecordStyle {
  std::int32_t colourIndex = kColourBlack;
  std::int32_t lineStyle = kLineSolid;
  double penWidthMm = format::kPenWidthsMm[format::kDefaultPenWidthIndex];
  std::int32_t parentGroup = kNoParentGroup;
};

// The two clock readings a drawing carries. Tests fix them to get
// byte-identical files (FlatWriter::setFixedTime).
struct WriteTime {
  std::int32_t unixSeconds = 0;  // header offset 16
  double oleDate = 0.0;          // layer section offset 52
};

// Days since 1899-12-30 00:00 plus (h*3600 + m*60 + s) / 86400, from a
// broken-down local time (tm_year, tm_mon, tm_mday, tm_hour, tm_min, tm_sec).
double oleAutomationDate(const std::tm& localTime);

// SOURCE_DATE_EPOCH's value as seconds: true for a decimal number of
// digits only from 0 to 2^31 - 1 (what the header holds); false for an
// unset, empty or malformed value, which leaves the clock in charge.
bool sourceDateEpoch(const char* text, std::int32_t& seconds);

// Now: time() and the OLE date of the same instant in the local time zone
// (localtime_r, i.e. the TZ variable or /etc/localtime). When the
// SOURCE_DATE_EPOCH variable holds a time (sourceDateEpoch), that time
// instead, its date taken in UTC: the same bytes on every run and machine.
WriteTime currentWriteTime();

class FlatWriter {
 public:
  // The sink is borrowed and must outlive the writer. The writer writes at
  // offset 0 onward; it never reads the sink.
  explicit FlatWriter(OutputSink& sink);
  FlatWriter(const FlatWriter&) = delete;
  FlatWriter& operator=(const FlatWriter&) = delete;

  // The pen-width and palette tables are the format's own:
  // format::penWidthIndex, format::penWidthMm, format::nearestColour.

  static double pointDistance(const Point& p, const Point& q);

  // --- The current pen and the element count. ---

  // The pen of the records that writeElement writes; black, solid, 0.35 mm
  // until it is set.
  const Pen& pen() const { return pen_; }
  void setPen(const Pen& pen) { pen_ = pen; }

  // The style that writeElement uses: the current pen, parent group -1.
  [[nodiscard]] RecordStyle currentPenStyle() const;

  std::int32_t elementCount() const { return elementCount_; }

  // --- File structure. ---

  // Header at offset 0 (leaves the position at 128).
  void writeHeader(std::int32_t sourceKind);

  // Directory, layer section (and section 3) at offset 128, over any bytes
  // there; leaves the position at 404 (420 for WithSection3).
  void writeSections(std::int32_t elementCount, const Extents& extents, SectionLayout layout = SectionLayout::Standard);

  // --- Element records (each appends at filePosition() and counts 1). ---

  // Kinds 2 (polyline) and 3 (Bézier): pointCount points of x, y, z in data
  // (3 * pointCount doubles). Kind 4 (arc): data holds 20 doubles, centre x,
  // y, z, radius, then the 4x4 frame matrix row by row; pointCount is ignored;
  // the writer adds start 0, end 360 and arc flag 1. Uses the current pen.
  // Returns 0, or -1 (nothing written) for another kind or a negative count.
  [[nodiscard]] std::int32_t writeElement(std::int32_t kind, std::int32_t pointCount, const double* data);

  // Point (1), polyline (2) or Bézier (3) with an explicit style.
  [[nodiscard]] std::int32_t writePoint(const Point& position, const RecordStyle& style);
  [[nodiscard]] std::int32_t writePoints(std::int32_t kind, std::int32_t pointCount, const Point* points,
                                         const RecordStyle& style);
  // Text (5): position, length, the bytes, font name (NUL padded to 32; at
  // most 31 bytes kept), height, 0, frame matrix (16 doubles row by row).
  [[nodiscard]] std::int32_t writeText(const Point& position, std::string_view text, std::string_view fontName,
                                       double height, const double (&frameMatrix)[16], const RecordStyle& style);
  // Group (1000): the member sequence numbers.
  [[nodiscard]] std::int32_t writeGroup(std::int32_t memberCount, const std::int32_t* members,
                                        const RecordStyle& style);

  // --- Any record, field by field (facet sets, future kinds). ---
  //
  // beginRecord writes the 112-byte common element header with the given
  // kind and total record length; the caller then appends exactly
  // length - 112 payload bytes with the put* calls and ends with endRecord,
  // which adds 1 to the element count. Returns -1 (nothing written) when the
  // length is below 112 or the record would end past 2^31 - 1 bytes; the
  // latter also sets sizeLimitPassed(), for good: a drawing must not lose
  // records silently because its offsets ran out, so the frame then fails
  // the whole conversion, whatever the conversion returns.
  [[nodiscard]] std::int32_t beginRecord(std::int32_t kind, std::int32_t recordLength, const RecordStyle& style);
  void endRecord();

  void putInt32(std::int32_t value);
  void putDouble(double value);
  void putDoubles(const double* values, std::size_t count);
  void putBytes(const void* data, std::size_t size);
  // Zero bytes.
  void putZeros(std::size_t size);

  // --- Writing straight into the output buffer. ---
  //
  // reserve(size) returns room for up to size bytes (size <= kMaxReserve) at
  // the current position; the caller stores its bytes there in the file's
  // byte order and then calls append(n) with the n <= size bytes it stored,
  // which become part of the output. The room is valid until the next call
  // on the writer other than append. So a record's payload needs no staging
  // array of its own:
  //
  //   std::uint8_t* out = writer.reserve(24 * n);
  //   ... store n points at out ...
  //   writer.append(24 * n);
  static constexpr std::size_t kMaxReserve = 1024 * 1024;
  [[nodiscard]] std::uint8_t* reserve(std::size_t size);
  void append(std::size_t size);

  // --- Position. ---

  // The byte offset at which the next record goes.
  std::int32_t filePosition() const { return static_cast<std::int32_t>(position()); }

  // Moves the position back to offset and sets the element count; the
  // records written since are no longer counted and later ones overwrite them.
  void rollBack(std::int32_t offset, std::int32_t elementCount);

  // Cuts the output at the current position (bytes behind it are dropped).
  // The frame uses it when a conversion fails after writing records.
  void truncateAtPosition();

  // --- Ending. ---

  // Hands the buffered bytes to the sink.
  bool flush();
  // Flushes and closes the sink. False when any write, truncate or close of
  // this run failed.
  [[nodiscard]] bool finish();
  bool failed() const { return failed_; }
  // True once a record was refused because it would pass the 2^31 - 1 byte
  // offset range of the format.
  bool sizeLimitPassed() const { return sizeLimitPassed_; }

  // Tests: use this time instead of the clock for the header and layer section.
  void setFixedTime(const WriteTime& time);

 private:
  void seekTo(std::uint64_t offset);
  void writeRecordHeader(std::int32_t kind, std::int32_t recordLength, const RecordStyle& style);
  WriteTime now() const;

  // Room for size (<= kBufferSize) bytes at the end of the buffer, taken
  // at once (reserve and append in one).
  std::uint8_t* take(std::size_t size);
  std::uint64_t position() const { return bufferStart_ + used_; }

  static constexpr std::size_t kBufferSize = kMaxReserve;

  OutputSink& sink_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t used_ = 0;           // bytes buffered before the position
  std::size_t filled_ = 0;         // bytes buffered, also behind a roll-back (>= used_)
  std::uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
  std::uint64_t highWater_ = 0;    // furthest offset ever handed to the sink
  std::uint64_t recordEnd_ = 0;    // where the open record must end
  std::size_t reserved_ = 0;       // room handed out by the last reserve
  std::int32_t elementCount_ = 0;
  Pen pen_;
  bool failed_ = false;
  bool sizeLimitPassed_ = false;
  bool closed_ = false;
  bool timeFixed_ = false;
  WriteTime fixedTime_{};
};

}  // namespace varno::converter
