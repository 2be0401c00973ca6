// SPDX-License-Identifier: Apache-2.0
#include "converter/flat_writer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/format/little_endian.h"

namespace varno::converter {

using format::storeDouble;
using format::storeI32;

namespace {

constexpr std::size_t kFontNameSize = format::kFontNameSize;

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's algorithm).
long long daysFromCivil(long long year, unsigned month, unsigned day) {
  // Counting the year from March puts the leap day at its end, so January and February belong to
  // the year before and no later step has to test for a leap year.
  year -= month <= 2;
  // Integer division truncates toward zero, so 399 is taken off a negative year to round the
  // 400-year era down; yearOfEra then stays within 0..399.
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  // Days before the month in a year that starts in March, plus the day counted from 0. For 30
  // December the month is 9: (153 * 9 + 2) / 5 = 275, and 275 + 30 - 1 = 304.
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 146097 is the number of days in 400 Gregorian years, and 719468 the days from 0000-03-01 to
  // 1970-01-01. 1970-01-01 itself gives 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

}  // namespace

// The whole days come from the difference of two day numbers, so the epoch daysFromCivil counts
// from cancels out. 1970-01-01 at noon gives 0 - (-25569) + 0.5 = 25569.5.
double oleAutomationDate(const std::tm& localTime) {
  // std::tm counts years from 1900 and months from 0, while daysFromCivil wants the calendar year
  // and months 1..12.
  const long long days = daysFromCivil(localTime.tm_year + 1900LL, static_cast<unsigned>(localTime.tm_mon + 1),
                                       static_cast<unsigned>(localTime.tm_mday)) -
                         daysFromCivil(1899, 12, 30);
  const int seconds = localTime.tm_hour * 3600 + localTime.tm_min * 60 + localTime.tm_sec;
  return static_cast<double>(days) + static_cast<double>(seconds) / 86400.0;
}

// Writes seconds only when it returns true, so the caller's value survives a refused text.
bool sourceDateEpoch(const char* text, std::int32_t& seconds) {
  if (text == nullptr || *text == '\0') return false;
  long long value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    // Signs, blanks and decimal points end here too, so "-1", " 5" and "1.5" are all refused.
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + (*c - '0');
    // Checked after each digit rather than at the end: value is at most 2147483647 before the next
    // multiplication, so the 64-bit sum cannot overflow however long the text is. "2147483647"
    // passes, "2147483648" does not.
    if (value > INT32_MAX) return false;
  }
  seconds = static_cast<std::int32_t>(value);
  return true;
}

WriteTime currentWriteTime() {
  WriteTime result;
  std::int32_t fixed = 0;
  if (sourceDateEpoch(std::getenv("SOURCE_DATE_EPOCH"), fixed)) {
    // A fixed instant, read in UTC so that the bytes do not follow TZ.
    const std::time_t at = fixed;
    result.unixSeconds = fixed;
    std::tm utc{};
    // If the time cannot be broken down, oleDate keeps its default 0.0 while unixSeconds is still
    // set.
    if (gmtime_r(&at, &utc) != nullptr) result.oleDate = oleAutomationDate(utc);
    return result;
  }
  // The clock is read once, so that both fields describe the same instant.
  const std::time_t now = std::time(nullptr);
  // The header field is 32 bits wide; the file format has no room for more.
  result.unixSeconds = static_cast<std::int32_t>(now);
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr) result.oleDate = oleAutomationDate(local);
  return result;
}

// ---------------------------------------------------------------------------

FlatWriter::FlatWriter(OutputSink& sink) : sink_(sink), buffer_(new std::uint8_t[kBufferSize]) {}

double FlatWriter::pointDistance(const Point& p, const Point& q) {
  const double dx = q.x - p.x;
  const double dy = q.y - p.y;
  const double dz = q.z - p.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The pen holds an index into the width table, but a record stores millimetres; the conversion
// happens here, at the time each record is written. A later setPen therefore leaves earlier
// records as they are.
RecordStyle FlatWriter::currentPenStyle() const {
  RecordStyle style;
  style.colourIndex = pen_.colourIndex;
  style.lineStyle = pen_.lineStyle;
  style.penWidthMm = format::penWidthMm(pen_.widthIndex);
  style.parentGroup = kNoParentGroup;
  return style;
}

// --- Buffer ----------------------------------------------------------------

std::uint8_t* FlatWriter::take(std::size_t size) {
  // size must not exceed kBufferSize: the flush makes the whole buffer free but does not enlarge
  // it. The buffer is emptied after a failed write as well, so there is room in every case. With
  // 1048570 bytes used, a request for 8 would end at 1048578, past 1048576, and flushes first.
  if (used_ + size > kBufferSize) flush();
  std::uint8_t* out = buffer_.get() + used_;
  used_ += size;
  // After a roll-back inside the buffer used_ lies below filled_. New bytes overwrite the
  // discarded ones from the front, and filled_ grows only once they pass the old end.
  filled_ = std::max(filled_, used_);
  reserved_ = 0;
  return out;
}

// Does not move the position; append does that. A flush, if one is needed, happens here, before
// the pointer is formed, so the room is one contiguous piece.
std::uint8_t* FlatWriter::reserve(std::size_t size) {
  if (size > kMaxReserve) size = kMaxReserve;  // documented limit; never past the buffer
  if (used_ + size > kBufferSize) flush();
  reserved_ = size;
  return buffer_.get() + used_;
}

void FlatWriter::append(std::size_t size) {
  // More than was reserved would pass room that was never handed out.
  if (size > reserved_) {
    // The size is cut back to the reservation so that used_ stays inside the buffer, and the
    // sticky flag makes finish() report the run as failed.
    failed_ = true;
    size = reserved_;
  }
  used_ += size;
  filled_ = std::max(filled_, used_);
  // One reservation serves one append: a second append of more than 0 bytes without a new reserve
  // counts as a failure.
  reserved_ = 0;
}

bool FlatWriter::flush() {
  reserved_ = 0;
  if (filled_ > 0) {
    // Bytes behind the position (records rolled back inside the buffer)
    // go out too, as they would have with a write before the roll-back.
    if (!failed_ && !closed_) {
      // After a failure or a close the bytes are dropped, but the bookkeeping below still runs, so
      // positions go on as if they had been written.
      if (!sink_.writeAt(bufferStart_, buffer_.get(), filled_)) failed_ = true;
    }
    highWater_ = std::max(highWater_, bufferStart_ + filled_);
    // Advances by used_, not filled_, which leaves position() unchanged. With bufferStart_ 404,
    // used_ 100 and filled_ 300, the sink gets 300 bytes at 404, highWater_ becomes at least 704,
    // and the next byte goes to 504, over the discarded ones.
    bufferStart_ += used_;
    used_ = 0;
    filled_ = 0;
  }
  return !failed_;
}

void FlatWriter::seekTo(std::uint64_t offset) {
  // The buffered bytes belong to the old offset and must leave before bufferStart_ changes. The
  // flush also leaves used_ at 0, so position() then equals offset.
  flush();
  bufferStart_ = offset;
}

void FlatWriter::putInt32(std::int32_t value) { storeI32(take(4), value); }

void FlatWriter::putDouble(double value) { storeDouble(take(8), value); }

void FlatWriter::putDoubles(const double* values, std::size_t count) {
  // 131072 doubles fill the buffer exactly, the largest piece that take accepts. A count of 0
  // skips the loop, so values may then be null.
  constexpr std::size_t kChunk = kBufferSize / 8;
  while (count > 0) {
    const std::size_t n = std::min(count, kChunk);
    std::uint8_t* out = take(n * 8);
    for (std::size_t i = 0; i < n; ++i) storeDouble(out + 8 * i, values[i]);
    values += n;
    count -= n;
  }
}

void FlatWriter::putBytes(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (size >= kBufferSize) {
    // A block as large as the buffer goes to the sink as it is, uncopied.
    flush();
    // The flush has emptied the buffer, so bufferStart_ is the current position and the block
    // follows the earlier bytes in order.
    if (!failed_ && !closed_ && !sink_.writeAt(bufferStart_, bytes, size)) failed_ = true;
    // Moves on even when the write failed, so that the length check in endRecord still compares
    // true positions.
    bufferStart_ += size;
    highWater_ = std::max(highWater_, bufferStart_);
    return;
  }
  // A size of 0 skips the loop, so memcpy is not reached with a null pointer from an empty block.
  while (size > 0) {
    const std::size_t n = std::min(size, kBufferSize);
    std::memcpy(take(n), bytes, n);
    bytes += n;
    size -= n;
  }
}

void FlatWriter::putZeros(std::size_t size) {
  while (size > 0) {
    const std::size_t n = std::min(size, kBufferSize);
    std::memset(take(n), 0, n);
    size -= n;
  }
}

// --- File structure ----------------------------------------------------------

WriteTime FlatWriter::now() const { return timeFixed_ ? fixedTime_ : currentWriteTime(); }

// Fixes the time for the header and for both section writes, since each of them asks now()
// separately.
void FlatWriter::setFixedTime(const WriteTime& time) {
  timeFixed_ = true;
  fixedTime_ = time;
}

void FlatWriter::writeHeader(std::int32_t sourceKind) {
  // The fields add up to 128 bytes: 4 of magic, six int32 and 100 zeros. The directory starts
  // right behind them, so a change of size here would break the fixed offsets.
  seekTo(0);
  putBytes(format::kMagicBytes, sizeof format::kMagicBytes);
  putInt32(format::kDrawingWord1);
  putInt32(1);                         // word 2
  putInt32(format::kFlatWriterWord3);  // 0 marks the flat writer (the model writer puts 2)
  putInt32(now().unixSeconds);
  putInt32(-1);  // word 5
  putInt32(sourceKind);
  putZeros(format::kHeaderReservedSize);
}

void FlatWriter::writeSections(std::int32_t elementCount, const Extents& extents, SectionLayout layout) {
  // Called before and after the records. The byte count depends on the layout alone, so the second
  // call must use the same layout as the first; a longer one would run into the first record.
  seekTo(format::kDirectoryOffset);
  if (layout == SectionLayout::WithSection3) {
    putInt32(3);
    putInt32(format::kLayerSectionId);
    putInt32(format::kGlyphLayerSectionOffset);
    putInt32(format::kSection3Id);
    putInt32(format::kGlyphSection3Offset);
    putInt32(format::kElementSectionId);
    putInt32(format::kGlyphElementSectionOffset);
  } else {
    putInt32(2);
    putInt32(format::kLayerSectionId);
    putInt32(format::kFlatLayerSectionOffset);
    putInt32(format::kElementSectionId);
    putInt32(format::kFlatElementSectionOffset);
  }

  const double extentValues[6] = {extents.xmin, extents.xmax, extents.ymin, extents.ymax, extents.zmin, extents.zmax};
  putDoubles(extentValues, 6);
  putInt32(elementCount);
  // The clock is read again on each call, so the final section write replaces the date of the
  // first one.
  putDouble(now().oleDate);
  putInt32(elementCount + 1);
  static constexpr const char* kFixedNames[4] = {"Dessin", "Texte", "Cote", "Hachure"};
  for (std::int32_t layer = 0; layer < format::layers::kFlatLayerCount; ++layer) {
    // Zeroed in full because all 20 bytes go to the file, including those behind the name's end.
    char name[format::kLayerNameSize] = {};
    if (layer < 4) {
      std::snprintf(name, sizeof name, "%s", kFixedNames[layer]);
    } else {
      // Layers 4 to 7 become "plan 1" to "plan 4".
      std::snprintf(name, sizeof name, "plan %d", layer - 3);
    }
    putBytes(name, sizeof name);
  }
  for (std::int32_t layer = 0; layer < format::layers::kFlatLayerCount; ++layer) putInt32(1);

  if (layout == SectionLayout::WithSection3) putDouble(format::kSection3Value);
  // The header and sections are on disk before the first record is produced.
  flush();
}

// --- Records -------------------------------------------------------------------

void FlatWriter::writeRecordHeader(std::int32_t kind, std::int32_t recordLength, const RecordStyle& style) {
  // Taken before the header's room, because take moves the position past the header.
  const std::uint64_t recordStart = position();
  namespace field = format::element;
  std::uint8_t* out = take(format::kElementHeaderSize);
  // The buffer is not initialised when allocated and later holds bytes of earlier output, so the
  // fields left out below rely on this clearing.
  std::memset(out, 0, format::kElementHeaderSize);
  storeI32(out + field::kKindOffset, kind);
  storeI32(out + field::kLengthOffset, recordLength);
  // reserved double 0.0 and int32 0: already zero
  storeI32(out + field::kWordAOffset, 1);
  // bounds: six 0.0
  storeI32(out + field::kColourIndexOffset, style.colourIndex);
  storeI32(out + field::kLineStyleOffset, style.lineStyle);
  storeDouble(out + field::kPenWidthOffset, style.penWidthMm);
  // word B 0
  storeI32(out + field::kParentGroupOffset, style.parentGroup);
  // reserved int32 0
  storeI32(out + field::kSubBlockCountOffset, format::kSubBlockCount);
  storeI32(out + field::kSubBlockIdOffset, format::kSubBlockId);
  // A record that starts at 404 has its payload at 516. The cast fits because beginRecord has
  // already checked that the record's end does.
  storeI32(out + field::kPayloadOffsetOffset, static_cast<std::int32_t>(recordStart + format::kElementHeaderSize));
}

std::int32_t FlatWriter::beginRecord(std::int32_t kind, std::int32_t recordLength, const RecordStyle& style) {
  if (recordLength < format::kElementHeaderSize) return -1;
  // Offsets and lengths are int32 in the file: a record must end below 2 GiB.
  if (position() + static_cast<std::uint64_t>(recordLength) > static_cast<std::uint64_t>(INT32_MAX)) {
    // Only this refusal sets the flag; a length below the header size returns -1 without it. A
    // record ending exactly at 2147483647 is still accepted.
    sizeLimitPassed_ = true;
    return -1;
  }
  writeRecordHeader(kind, recordLength, style);
  // The position is now behind the header, so the header size is taken off to get back to the
  // start. A point record of 136 bytes at 404 gives 516 - 112 + 136 = 540.
  recordEnd_ = position() - format::kElementHeaderSize + static_cast<std::uint64_t>(recordLength);
  return 0;
}

void FlatWriter::endRecord() {
  // A payload that disagrees with its declared length would corrupt every
  // later record; report it as a failed write rather than leave such a file.
  if (position() != recordEnd_) failed_ = true;
  // The record counts even when its length was wrong; the failure shows in failed() and finish().
  ++elementCount_;
}

namespace {
// Dividing the limit instead of multiplying the count keeps the test itself from overflowing. For
// 24-byte points on a base of 116 bytes the largest count is 89478480, a record of 2147483636
// bytes. Also used for group members.
bool pointCountFits(std::int32_t pointCount, std::int32_t bytesPerPoint, std::int32_t base) {
  return pointCount >= 0 && pointCount <= (INT32_MAX - base) / bytesPerPoint;
}
}  // namespace

std::int32_t FlatWriter::writeElement(std::int32_t kind, std::int32_t pointCount, const double* data) {
  const RecordStyle style = currentPenStyle();
  if (kind == kRecordPolyline || kind == kRecordBezier) {
    // All checks come before beginRecord, because once the header is in the output the payload has
    // to follow in full.
    if (!pointCountFits(pointCount, format::kPointSize, format::kPointListBaseLength)) return -1;
    if (pointCount > 0 && data == nullptr) return -1;
    // Two points give 116 + 48 = 164 bytes: common header, count, then the coordinates.
    if (beginRecord(kind, format::kPointListBaseLength + format::kPointSize * pointCount, style) < 0) return -1;
    putInt32(pointCount);
    putDoubles(data, 3 * static_cast<std::size_t>(pointCount));
    endRecord();
    return 0;
  }
  if (kind == kRecordArc) {
    if (data == nullptr) return -1;
    if (beginRecord(kind, format::kArcRecordLength, style) < 0) return -1;
    putDoubles(data, 4);  // centre x, y, z; radius
    putDouble(0.0);       // start angle
    putDouble(360.0);     // end angle
    putInt32(1);          // arc flag
    // The caller's 20 doubles are split around the angles and the flag: the first 4 went out
    // above, the 16 of the matrix follow here.
    putDoubles(data + 4, 16);
    endRecord();
    return 0;
  }
  return -1;
}

std::int32_t FlatWriter::writePoint(const Point& position, const RecordStyle& style) {
  if (beginRecord(kRecordPoint, format::kPointRecordLength, style) < 0) return -1;
  putDouble(position.x);
  putDouble(position.y);
  putDouble(position.z);
  endRecord();
  return 0;
}

std::int32_t FlatWriter::writePoints(std::int32_t kind, std::int32_t pointCount, const Point* points,
                                     const RecordStyle& style) {
  if (kind != kRecordPolyline && kind != kRecordBezier) return -1;
  if (!pointCountFits(pointCount, format::kPointSize, format::kPointListBaseLength)) return -1;
  if (pointCount > 0 && points == nullptr) return -1;
  if (beginRecord(kind, format::kPointListBaseLength + format::kPointSize * pointCount, style) < 0) return -1;
  putInt32(pointCount);
  // Coordinates go out one by one, so the file's layout does not depend on how Point lies in
  // memory.
  for (std::int32_t i = 0; i < pointCount; ++i) {
    putDouble(points[i].x);
    putDouble(points[i].y);
    putDouble(points[i].z);
  }
  endRecord();
  return 0;
}

std::int32_t FlatWriter::writeText(const Point& position, std::string_view text, std::string_view fontName,
                                   double height, const double (&frameMatrix)[16], const RecordStyle& style) {
  // Tested on the unsigned size before the cast, so neither textLength nor the record length below
  // can overflow.
  if (text.size() > static_cast<std::size_t>(INT32_MAX - format::kTextBaseLength)) return -1;
  const auto textLength = static_cast<std::int32_t>(text.size());
  if (beginRecord(kRecordText, format::kTextBaseLength + textLength, style) < 0) return -1;
  putDouble(position.x);
  putDouble(position.y);
  putDouble(position.z);
  putInt32(textLength);
  // No terminator is written; a reader finds the end of the text from the length before it. An
  // empty text is allowed.
  putBytes(text.data(), text.size());
  char font[kFontNameSize] = {};
  // Copying at most 31 bytes into the zeroed array keeps the last one NUL: a 40-byte name is cut
  // to its first 31.
  std::memcpy(font, fontName.data(), std::min(fontName.size(), kFontNameSize - 1));
  putBytes(font, sizeof font);
  putDouble(height);
  putInt32(0);
  putDoubles(frameMatrix, 16);
  endRecord();
  return 0;
}

std::int32_t FlatWriter::writeGroup(std::int32_t memberCount, const std::int32_t* members, const RecordStyle& style) {
  // Sequence numbers are stored as given, without comparing them with the element count. Three
  // members make a record of 116 + 12 = 128 bytes.
  if (!pointCountFits(memberCount, format::kMemberSize, format::kGroupBaseLength)) return -1;
  if (memberCount > 0 && members == nullptr) return -1;
  if (beginRecord(kRecordGroup, format::kGroupBaseLength + format::kMemberSize * memberCount, style) < 0) return -1;
  putInt32(memberCount);
  for (std::int32_t i = 0; i < memberCount; ++i) putInt32(members[i]);
  endRecord();
  return 0;
}

// --- Position and ending -----------------------------------------------------------

void FlatWriter::rollBack(std::int32_t offset, std::int32_t elementCount) {
  // The discarded records stay in the file behind the position, as they
  // would in a file that is only moved back in; later records overwrite them.
  const auto target = static_cast<std::uint64_t>(std::max<std::int32_t>(offset, 0));
  if (target >= bufferStart_ && target <= position()) {
    // filled_ stays as it is, so the discarded bytes still go out with the next flush and raise
    // highWater_, which truncateAtPosition relies on.
    used_ = static_cast<std::size_t>(target - bufferStart_);  // inside the buffer: no write yet
    reserved_ = 0;
  } else {
    // The target lies in bytes already handed over, or ahead of the position, so the buffer has to
    // be written out first.
    seekTo(target);
  }
  // Taken from the caller unchecked: it must be the number of records that end at or before
  // offset.
  elementCount_ = elementCount;
}

void FlatWriter::truncateAtPosition() {
  // Comes first so that highWater_ also covers rolled-back bytes that were still in the buffer.
  flush();
  const std::uint64_t end = position();
  // After a roll-back to 404 with output up to 5000, the sink is cut to 404. If nothing was
  // written past the position, the sink is left alone.
  if (highWater_ > end) {
    if (!failed_ && !closed_ && !sink_.truncate(end)) failed_ = true;
    highWater_ = end;
  }
}

bool FlatWriter::finish() {
  // Must precede setting closed_, since flush drops its bytes once the writer is closed.
  flush();
  // A second call does not close the sink again and returns the state of the run. The close is
  // made even after an earlier failure.
  if (!closed_) {
    closed_ = true;
    if (!sink_.close()) failed_ = true;
  }
  return !failed_;
}

}  // namespace varno::converter
