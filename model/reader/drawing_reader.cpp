// SPDX-License-Identifier: Apache-2.0
#include "model/reader/drawing_reader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <new>

#include "model/reader/byte_cursor.h"
#include "model/reader/mapped_file.h"
#include "model/reader/reader_support.h"
#include "model/reader/value_check.h"

namespace varno::reader {
namespace {

// Opens a drawing held in memory and, on request, checks it through to its last record.
// Drawing::open hands the bytes to an Opener, which fills the Drawing step by step, following the
// file from the header to the start of the element section. checkDrawing then walks the records
// with a RecordCursor and counts them by kind. The first fault ends the work and is described in a
// ReadError, which the string overloads turn into text. The Drawing keeps pointers into the
// caller's bytes, so these must outlive it.
constexpr std::size_t kDirectoryOffset = format::kDirectoryOffset;
constexpr std::size_t kDirectoryEntrySize = format::kDirectoryEntrySize;
constexpr std::size_t kLayerFlagSize = 4;
constexpr std::size_t kSection3Size = format::kSection3Size;

}  // namespace

const char* partName(ReadError::Part part) {
  switch (part) {
    case ReadError::Part::Header: return "header";
    case ReadError::Part::Directory: return "directory";
    case ReadError::Part::LayerSection: return "layer section";
    case ReadError::Part::Section3: return "section 3";
    case ReadError::Part::Record: return "record";
    case ReadError::Part::None: break;
  }
  return "";
}

// The text leaves out field and fieldOffset; a caller that needs them takes them from the struct.
// Header and directory sit at fixed places, so only the other parts print their offset.
std::string ReadError::message() const {
  switch (part) {
    case Part::None: return what;  // a file that could not be read
    case Part::Header:
    case Part::Directory: return std::string(partName(part)) + ": " + what;
    case Part::LayerSection:
    case Part::Section3: return std::string(partName(part)) + " at offset " + byteOffset(offset) + ": " + what;
    case Part::Record: return "record " + decimal(record) + " at offset " + byteOffset(offset) + ": " + what;
  }
  // Reached only when part holds a value outside the enumerators.
  return what;
}

// Reads 24 bytes without a bounds check, like the other decoders here; the caller guarantees the
// room.
Point3 decodePoint3(const std::uint8_t* p) { return {loadDouble(p), loadDouble(p + 8), loadDouble(p + 16)}; }

Pole decodePole(const std::uint8_t* p) {
  return {loadDouble(p), loadDouble(p + 8), loadDouble(p + 16), loadDouble(p + 24)};
}

Uv decodeUv(const std::uint8_t* p) { return {loadDouble(p), loadDouble(p + 8)}; }

Facet decodeFacet(const std::uint8_t* p) {
  Facet f;
  f.normal = decodePoint3(p);
  // The vertices follow the normal at bytes 24, 48 and 72, so the last one ends at byte 96, the
  // facet size.
  for (int i = 0; i < 3; ++i) f.vertex[i] = decodePoint3(p + 24 + 24 * i);
  return f;
}

// i must lie in 0 to layerCount - 1 and is not checked. Name 3, for example, starts 60 bytes into
// the block. readLayerSection has already made sure that each field contains a NUL.
std::string_view LayerSection::layerName(std::int32_t i) const {
  return cString(names + static_cast<std::size_t>(i) * kLayerNameSize, kLayerNameSize);
}

// The flags are read through loadI32 because they may start at any address, aligned or not. The
// range of i is the caller's duty, as for layerName.
std::int32_t LayerSection::layerFlag(std::int32_t i) const {
  return loadI32(flags + static_cast<std::size_t>(i) * kLayerFlagSize);
}

// ---------------------------------------------------------------------------
// Drawing::open, one step per part of the file in front of the records.

class Drawing::Opener {
 public:
  // Holds references to out and fault, so both must outlive the Opener.
  Opener(const std::uint8_t* data, std::size_t size, Drawing& out, ReadError& fault)
      : data_(data), size_(size), out_(out), fault_(fault) {}

  // The order is fixed, since each step uses what earlier ones stored: the header gives the layer
  // layout, the directory the section offsets, the layer section its own size, and the last step
  // needs the element offset. The && chain stops at the first failure, so no step runs on values
  // that were not checked.
  [[nodiscard]] bool run() {
    return readHeader() && readDirectory() && readLayerSection() && placeElementSection() && checkElementCount();
  }

 private:
  // Returns false so that a step can report and leave in one statement. The -1 stands for the
  // record number, as no record is involved yet.
  [[nodiscard]] bool fail(ReadError::Part part, std::size_t partOffset, const char* field, std::size_t fieldOffset,
                          std::string what) {
    fault_ = ReadError{part, -1, partOffset, field, fieldOffset, std::move(what)};
    return false;
  }
  [[nodiscard]] bool failHeader(const char* field, std::size_t at, std::string what) {
    return fail(ReadError::Part::Header, 0, field, at, std::move(what));
  }
  [[nodiscard]] bool failDirectory(const char* field, std::size_t at, std::string what) {
    return fail(ReadError::Part::Directory, kDirectoryOffset, field, at, std::move(what));
  }
  // Uses layers_.offset as the part's offset, so readLayerSection has to set that before anything
  // calls this.
  [[nodiscard]] bool failLayers(const char* field, std::size_t at, std::string what) {
    return fail(ReadError::Part::LayerSection, out_.layers_.offset, field, at, std::move(what));
  }
  std::string fileLength() const { return "(length " + decimal(size_) + ")"; }

  [[nodiscard]] bool readHeader() {
    if (data_ == nullptr || size_ < kHeaderSize)
      return failHeader(
          "", 0, "file length " + decimal(size_) + " is shorter than the " + decimal(kHeaderSize) + "-byte header");
    // No failed() test is needed below: seven int32 fields take 28 bytes and the cursor spans 128,
    // which the length check has secured.
    ByteCursor in(data_, kHeaderSize);
    Header& h = out_.header_;
    h.magic = static_cast<std::uint32_t>(in.int32("magic"));
    h.fileKind = in.int32("fileKind");
    h.revision = in.int32("revision");
    h.layerLayout = in.int32("layerLayout");
    h.creationTime = in.int32("creationTime");
    h.writerMark = in.int32("writerMark");
    h.sourceKind = in.int32("sourceKind");
    // Read as a little-endian number, the bytes 4F 4E 52 56 ("ONRV") give 0x56524E4F, which is
    // kMagic. The header fields are already stored in the Drawing when this test fails.
    if (h.magic != format::kMagic) return failHeader("magic", 0, "magic is not \"ONRV\"");
    // Tested ahead of the general mismatch so that a glyph file gets its own message.
    if (h.fileKind == format::kGlyphFileWord1)
      return failHeader("fileKind", 4,
                        "word 1 is " + decimal(format::kGlyphFileWord1) + ": a glyph file, not a drawing");
    if (h.fileKind != format::kDrawingWord1)
      return failHeader("fileKind", 4,
                        "word 1 is " + decimal(h.fileKind) + ", expected " + decimal(format::kDrawingWord1));
    // The layout chosen here decides how readLayerSection parses its section and which second
    // count checkElementCount expects.
    if (h.layerLayout == format::kModelWriterWord3)
      out_.layers_.layout = LayerLayout::Model;
    else if (h.layerLayout == format::kFlatWriterWord3)
      out_.layers_.layout = LayerLayout::Flat;
    else
      return failHeader("layerLayout", 12,
                        "word 3 is " + decimal(h.layerLayout) + ", expected 2 (model writer) or 0 (flat writer)");
    return true;
  }

  [[nodiscard]] bool readDirectory() {
    // readHeader has made sure of at least 128 bytes, so the subtraction cannot wrap. With the
    // base passed in, in.offset() yields absolute file offsets.
    ByteCursor in(data_ + kDirectoryOffset, size_ - kDirectoryOffset, kDirectoryOffset);
    const std::int32_t entries = in.int32("entryCount");
    if (in.failed())
      return failDirectory(
          "entryCount", kDirectoryOffset,
          "file length " + decimal(size_) + " ends before the entry count at " + byteOffset(kDirectoryOffset));
    // Dividing the remaining bytes avoids an overflowing product: a 200-byte file has 68 bytes
    // after the count, room for 8 entries. Testing for less than 1 first keeps a negative count
    // out of the unsigned cast. After this check the reads in the loop cannot fail, and the
    // reserve is bounded by the file length.
    if (entries < 1 || static_cast<std::uint64_t>(entries) > in.remaining() / kDirectoryEntrySize)
      return failDirectory("entryCount", kDirectoryOffset,
                           "entry count " + decimal(entries) + " does not fit the file length " + decimal(size_));
    out_.directory_.reserve(static_cast<std::size_t>(entries));
    for (std::int32_t i = 0; i < entries; ++i) {
      const std::size_t at = in.offset();
      // Braced initialisation evaluates from left to right, so the id is read before the offset.
      const DirectoryEntry entry{in.int32("sectionId"), in.int32("sectionOffset")};
      const std::string where = "entry " + decimal(i);
      // Besides rejecting unknown ids, this keeps entry.id within 1 to 3, the range in which it
      // may index sectionOffsets_.
      if (entry.id != format::kLayerSectionId && entry.id != format::kElementSectionId &&
          entry.id != format::kSection3Id)
        return failDirectory("sectionId", at, where + " has unknown section id " + decimal(entry.id));
      if (sectionOffsets_[entry.id] >= 0)
        return failDirectory("sectionId", at, where + ": section id " + decimal(entry.id) + " listed twice");
      // An offset equal to the file length passes, which allows an empty element section at the
      // very end. The later steps rely on this bound when they subtract an offset from size_.
      if (entry.offset < 0 || static_cast<std::uint64_t>(entry.offset) > size_)
        return failDirectory("sectionOffset", at + 4,
                             where + ": section " + decimal(entry.id) + " offset " +
                                 byteOffset(static_cast<std::uint32_t>(entry.offset)) + " lies outside the file " +
                                 fileLength());
      sectionOffsets_[entry.id] = entry.offset;
      out_.directory_.push_back(entry);
    }
    if (sectionOffsets_[1] < 0)
      return failDirectory("sectionId", kDirectoryOffset, "no entry for the layer section (id 1)");
    if (sectionOffsets_[2] < 0)
      return failDirectory("sectionId", kDirectoryOffset, "no entry for the element section (id 2)");
    // The cursor now stands at the end of the directory: 128 + 4 + 2 * 8 = 148 for two entries,
    // 156 for three.
    if (static_cast<std::size_t>(sectionOffsets_[1]) != in.offset())
      return failDirectory("sectionOffset", kDirectoryOffset,
                           "layer section offset " + byteOffset(static_cast<std::uint32_t>(sectionOffsets_[1])) +
                               " does not follow the directory (expected " + byteOffset(in.offset()) + ")");
    return true;
  }

  [[nodiscard]] bool readLayerSection() {
    LayerSection& ls = out_.layers_;
    ls.offset = static_cast<std::size_t>(sectionOffsets_[1]);
    ByteCursor in(data_ + ls.offset, size_ - ls.offset, ls.offset);
    // The reads up to the flags are not tested one by one; a failed cursor returns zeros and keeps
    // its first failure, which is reported once after the flags.
    in.float64s(ls.extents, 6, "extents");
    ls.elementCount = in.int32("elementCount");
    ls.date = in.float64("date");
    ls.secondCount = in.int32("secondCount");
    if (ls.layout == LayerLayout::Model) {
      const std::size_t at = in.offset();
      ls.layerCount = in.int32("layerCount");
      // Each layer takes 24 bytes, a 20-byte name and a 4-byte flag, so 192 remaining bytes admit
      // at most 8 layers. The bound also keeps the size products below from overflowing.
      if (!in.failed() && (ls.layerCount < 0 || static_cast<std::uint64_t>(ls.layerCount) >
                                                    in.remaining() / (kLayerNameSize + kLayerFlagSize)))
        return failLayers("layerCount", at,
                          "layer count " + decimal(ls.layerCount) + " does not fit the file " + fileLength());
    } else {
      ls.layerCount = format::layers::kFlatLayerCount;
    }
    const auto layers = static_cast<std::size_t>(ls.layerCount);
    // names and flags point into the file's bytes; nothing is copied. After a failed read they are
    // null, so they must not be used before the check that follows.
    ls.names = reinterpret_cast<const std::uint8_t*>(in.bytes(kLayerNameSize * layers, "layerNames").data());
    ls.flags = reinterpret_cast<const std::uint8_t*>(in.bytes(kLayerFlagSize * layers, "layerFlags").data());
    if (in.failed())
      return failLayers(in.failedField(), in.failedOffset(), "runs past the end of the file " + fileLength());
    // Gives 260 bytes for a model section with eight layers and 256 for a flat one.
    ls.size = in.offset() - ls.offset;
    for (std::size_t i = 0; i < layers; ++i)
      if (!hasNul(ls.names + kLayerNameSize * i, kLayerNameSize))
        return failLayers("layerNames", static_cast<std::size_t>(ls.names - data_) + kLayerNameSize * i,
                          "layer " + decimal(i) + " name is not NUL-terminated");
    return true;
  }

  // Section 3 (when listed), then the element section, back to back.
  [[nodiscard]] bool placeElementSection() {
    // Sections must touch without a gap. A flat layer section at 148 with 256 bytes ends at 404,
    // where the next section has to start.
    const std::size_t layerEnd = out_.layers_.offset + out_.layers_.size;
    const auto elementOffset = static_cast<std::size_t>(sectionOffsets_[2]);
    if (sectionOffsets_[3] >= 0) {
      const auto s3 = static_cast<std::size_t>(sectionOffsets_[3]);
      if (s3 != layerEnd)
        return failDirectory("sectionOffset", kDirectoryOffset,
                             "section 3 offset " + byteOffset(s3) + " does not follow the layer section (expected " +
                                 byteOffset(layerEnd) + ")");
      ByteCursor in(data_ + s3, size_ - s3, s3);
      const double value = in.float64("value");
      if (in.failed())
        return fail(ReadError::Part::Section3, s3, "value", s3, "runs past the end of the file " + fileLength());
      out_.section3_ = value;
      out_.section3Offset_ = s3;
      // In a glyph sheet section 3 lies at 412 and holds one 8-byte double, so the elements must
      // start at 420.
      if (elementOffset != s3 + kSection3Size)
        return failDirectory("sectionOffset", kDirectoryOffset,
                             "element section offset " + byteOffset(elementOffset) +
                                 " does not follow section 3 (expected " + byteOffset(s3 + kSection3Size) + ")");
    } else if (elementOffset != layerEnd) {
      return failDirectory("sectionOffset", kDirectoryOffset,
                           "element section offset " + byteOffset(elementOffset) +
                               " does not follow the layer section (expected " + byteOffset(layerEnd) + ")");
    }
    out_.elementOffset_ = elementOffset;
    return true;
  }

  [[nodiscard]] bool checkElementCount() {
    const LayerSection& ls = out_.layers_;
    const std::size_t countAt = ls.offset + format::layers::kElementCountOffset;
    const std::size_t secondAt = ls.offset + format::layers::kSecondCountOffset;
    if (ls.elementCount < 0)
      return failLayers("elementCount", countAt, "element count " + decimal(ls.elementCount) + " is negative");
    const std::size_t room = size_ - out_.elementOffset_;
    // Every record has at least its 112-byte header, so 1000 bytes of room allow no more than 8
    // elements. This rejects an absurd count before any record is read.
    if (static_cast<std::uint64_t>(ls.elementCount) > room / kElementHeaderSize)
      return failLayers("elementCount", countAt,
                        "element count " + decimal(ls.elementCount) + " needs at least " +
                            decimal(static_cast<std::uint64_t>(ls.elementCount) * kElementHeaderSize) +
                            " bytes; the element section holds " + decimal(room));
    // Computed in 64 bits, because adding 1 to the largest int32 would overflow. With 5 elements
    // the model layout expects 5 and the flat layout 6.
    const std::int64_t expected =
        ls.layout == LayerLayout::Model ? std::int64_t{ls.elementCount} : std::int64_t{ls.elementCount} + 1;
    if (ls.secondCount != expected)
      return failLayers("secondCount", secondAt,
                        "second element count " + decimal(ls.secondCount) + " does not match element count " +
                            decimal(ls.elementCount) + " (expected " + decimal(expected) + ")");
    return true;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  Drawing& out_;
  ReadError& fault_;
  // -1 marks a section that is not listed; slot 0 stays unused because the ids start at 1.
  std::int64_t sectionOffsets_[4] = {-1, -1, -1, -1};  // by section id
};

bool Drawing::open(const std::uint8_t* data, std::size_t size, Drawing& out, ReadError& fault) {
  // Resetting first matters when a Drawing is reused, since readDirectory appends to directory_.
  // After a failure out keeps whatever the completed steps stored, so use it only when open
  // returned true.
  out = Drawing();
  out.data_ = data;
  out.size_ = size;
  fault = ReadError();
  return Opener(data, size, out, fault).run();
}

// error is written only on failure.
bool Drawing::open(const std::uint8_t* data, std::size_t size, Drawing& out, std::string& error) {
  ReadError fault;
  if (open(data, size, out, fault)) return true;
  error = fault.message();
  return false;
}

// ---------------------------------------------------------------------------

bool checkDrawing(const std::uint8_t* data, std::size_t size, CheckSummary* summary, ReadError& fault,
                  CheckLevel level) {
  Drawing drawing;
  if (!Drawing::open(data, size, drawing, fault)) return false;
  const bool strict = level == CheckLevel::Strict;
  if (strict && !checkFrontValues(drawing, fault)) return false;
  RecordCursor cursor(drawing);
  Record record;
  CheckSummary s;
  while (cursor.next(record)) {
    // Values are checked as each record arrives, so a bad value in record 3 is reported ahead of a
    // structural fault in record 5.
    if (strict && !checkRecordValues(drawing, record, fault)) return false;
    ++s.records;
    // perKind follows the order of kRecordKinds, so a facet set (kind 10) counts in slot 5.
    // recordKindIndex returns -1 for a kind outside that table, so this line depends on the cursor
    // yielding known kinds only.
    ++s.perKind[format::recordKindIndex(record.header.kind)];
  }
  // next() returns false at the end of the records as well as on a fault; failed() tells the two
  // apart.
  if (cursor.failed()) {
    fault = cursor.fault();
    return false;
  }
  s.trailingBytes = cursor.trailingBytes();
  // The summary may be null, and it is written only after the whole drawing has passed.
  if (summary) *summary = s;
  return true;
}

// Passes no level, so the default from the declaration applies.
bool checkDrawing(const std::uint8_t* data, std::size_t size, CheckSummary* summary, std::string& error) {
  ReadError fault;
  if (checkDrawing(data, size, summary, fault)) return true;
  error = fault.message();
  return false;
}

std::string formatDouble(double value) {
  // Handled by hand so that a NaN prints the same whatever its sign bit.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Shortest text that reads back to the same double.
  char buf[64];
  // to_chars ignores the locale and writes no terminating NUL, so the length comes from
  // result.ptr. The shortest form of a double fits easily in 64 characters.
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, result.ptr);
}

// Copies the file into bytes, which therefore stay valid after the mapping is gone. The vector is
// cleared first, so a failed open leaves it empty rather than holding an earlier file.
bool loadFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  bytes.clear();
  MappedFile file;
  if (!file.open(path, error, MappedFile::Streams::Read)) return false;
  try {
    bytes.assign(file.data(), file.data() + file.size());
  } catch (const std::bad_alloc&) {
    // A file too large for memory is reported like a read error, with the system's text for
    // ENOMEM, instead of letting bad_alloc escape.
    error = "cannot read " + path + ": " + std::strerror(ENOMEM);
    return false;
  }
  return true;
}

}  // namespace varno::reader
