// SPDX-License-Identifier: Apache-2.0
// Reader of VARNO drawing files.
//
// Works on a byte buffer the caller keeps alive (MappedFile maps one from a
// path, see mapped_file.h). Nothing is copied out of the buffer up front:
// large arrays (points, facets, knots, poles, trim loops, group members)
// are views that decode one element at a time on access, so a file of
// millions of facets is walked in constant memory.
//
//   varno::reader::MappedFile file;
//   std::string error;
//   if (!file.open(path, error)) ...
//   varno::reader::Drawing drawing;
//   if (!varno::reader::Drawing::open(file.data(), file.size(), drawing, error)) ...
//   varno::reader::RecordCursor cursor(drawing);
//   varno::reader::Record record;
//   while (cursor.next(record)) {
//     if (auto* poly = std::get_if<varno::reader::PointList>(&record.payload)) ...
//   }
//   if (cursor.failed()) ... cursor.fault(), cursor.error() ...
//
// Where a record kind is defined: model/format/drawing_format.h (kinds,
// lengths, offsets); judged strictly: model/reader/value_check.h; opened
// from a path in one call: model/reader/open_drawing.h; turned back into
// model elements: model/record_element.h. `varno dump --json` prints every
// field under the names that ReadError::field uses.
//
// Drawing::open checks the header (magic "ONRV", word 1 = 1), the section
// directory (entries found by id), the layer section in either layout (the
// model writer's with a layer count, header word 3 = 2; the flat writer's
// fixed eight layers, word 3 = 0), section 3 when listed, that the sections
// lie back to back, and that the element count can fit the element section.
// RecordCursor checks each record as it reaches it: the common element
// header, the payload size of its kind against the record length, group
// members and parent-group fields. Bytes behind the last counted record
// (left by records a converter discarded) are accepted and reported by
// trailingBytes().
//
// Every fault is a ReadError: for records it names the sequence number, the
// byte offset and the field, and its message() is one line, e.g.
//   "record 3 at offset 1020: polyline point count 1000000 does not fit record length 164"
// Fields are read through a ByteCursor over the bytes they must lie in (the
// header, a section, one record), so no count read from the file is used
// for an allocation or an access before it has been checked against the
// bytes that are there. Each record kind has its own small decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/export.h"
#include "model/format/drawing_format.h"
#include "model/format/little_endian.h"

namespace varno::reader {

// The layout and the codec come from the format's one description; the
// record kinds are format::kRecordPoint ... format::kRecordGroup, their
// names format::recordKindName().
using format::loadDouble;
using format::loadI32;

// --- Views over arrays in the buffer. ---

struct VARNO_API Point3 {
  double x = 0.0, y = 0.0, z = 0.0;
};

struct VARNO_API Pole {  // spline pole: position and weight
  double x = 0.0, y = 0.0, z = 0.0, w = 0.0;
};

struct VARNO_API Uv {
  double u = 0.0, v = 0.0;
};

struct VARNO_API Facet {
  Point3 normal;
  Point3 vertex[3];
};

// A view of count items of Stride bytes each, decoded by Decode on access.
template <typename T, std::size_t Stride, T (*Decode)(const std::uint8_t*)>
class ArrayView {
 public:
  static constexpr std::size_t kStride = Stride;
  ArrayView() = default;
  ArrayView(const std::uint8_t* data, std::size_t count) : data_(data), count_(count) {}

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // i < size() is the caller's duty.
  T operator[](std::size_t i) const { return Decode(data_ + i * Stride); }
  const std::uint8_t* data() const { return data_; }
  std::size_t byteSize() const { return count_ * Stride; }

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = T;
    explicit iterator(const std::uint8_t* p) : p_(p) {}
    T operator*() const { return Decode(p_); }
    iterator& operator++() {
      p_ += Stride;
      return *this;
    }
    bool operator!=(const iterator& o) const { return p_ != o.p_; }
    bool operator==(const iterator& o) const { return p_ == o.p_; }

   private:
    const std::uint8_t* p_;
  };
  iterator begin() const { return iterator(data_); }
  iterator end() const { return iterator(data_ + count_ * Stride); }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t count_ = 0;
};

VARNO_API Point3 decodePoint3(const std::uint8_t* p);
VARNO_API Pole decodePole(const std::uint8_t* p);
VARNO_API Uv decodeUv(const std::uint8_t* p);
VARNO_API Facet decodeFacet(const std::uint8_t* p);
inline double decodeDouble(const std::uint8_t* p) { return loadDouble(p); }
inline std::int32_t decodeInt32(const std::uint8_t* p) { return loadI32(p); }

using DoubleArray = ArrayView<double, 8, decodeDouble>;
using Int32Array = ArrayView<std::int32_t, 4, decodeInt32>;
using Point3Array = ArrayView<Point3, 24, decodePoint3>;
using PoleArray = ArrayView<Pole, 32, decodePole>;
using UvArray = ArrayView<Uv, 16, decodeUv>;
using FacetArray = ArrayView<Facet, 96, decodeFacet>;

// --- Faults. ---

// Where a drawing is unsound, as data: the part of the file, for element
// records the record's sequence number and offset, the field at fault (named
// as in `varno dump --json`) with its absolute offset, and what is wrong.
// message() is the one line that `varno check` prints, e.g.
//   "record 3 at offset 1020: polyline point count 1000000 does not fit record length 164"
struct VARNO_API ReadError {
  enum class Part { None, Header, Directory, LayerSection, Section3, Record };
  Part part = Part::None;
  std::int32_t record = -1;     // Part::Record: the sequence number
  std::size_t offset = 0;       // of the layer section, section 3 or record
  const char* field = "";       // e.g. "pointCount"; "" when no one field is at fault
  std::size_t fieldOffset = 0;  // absolute
  std::string what;             // the message behind its "record N at offset O: " prefix

  bool empty() const { return part == Part::None && what.empty(); }
  std::string message() const;
};

// "header", "directory", "layer section", "section 3", "record".
VARNO_API const char* partName(ReadError::Part part);

// --- File level. ---

struct VARNO_API Header {
  std::uint32_t magic = 0;       // 0x56524E4F, the bytes "ONRV"
  std::int32_t fileKind = 0;     // word 1
  std::int32_t revision = 0;     // word 2
  std::int32_t layerLayout = 0;  // word 3: 2 model writer, 0 flat writer
  std::int32_t creationTime = 0;
  std::int32_t writerMark = 0;  // word 5
  std::int32_t sourceKind = 0;
};

struct VARNO_API DirectoryEntry {
  std::int32_t id = 0;
  std::int32_t offset = 0;
};

enum class LayerLayout {
  Model,  // extents, count, date, count, layer count L, L names, L flags
  Flat,   // extents, count, date, count + 1, 8 names, 8 flags
};

struct VARNO_API LayerSection {
  LayerLayout layout = LayerLayout::Flat;
  std::size_t offset = 0;  // absolute
  std::size_t size = 0;    // bytes
  double extents[6] = {};  // xmin, xmax, ymin, ymax, zmin, zmax
  std::int32_t elementCount = 0;
  double date = 0.0;
  std::int32_t secondCount = 0;  // model: element count again; flat: element count + 1
  std::int32_t layerCount = 0;   // 8 in the flat layout

  // i < layerCount. The name up to its NUL (always found within 20 bytes,
  // as open() checks).
  std::string_view layerName(std::int32_t i) const;
  std::int32_t layerFlag(std::int32_t i) const;

  const std::uint8_t* names = nullptr;  // layerCount * 20 bytes
  const std::uint8_t* flags = nullptr;  // layerCount * 4 bytes
};

// --- Records. ---

// The first 112 bytes of every record.
struct VARNO_API CommonHeader {
  std::int32_t kind = 0;
  std::int32_t length = 0;
  double reservedDouble = 0.0;  // offset 8
  std::int32_t reserved16 = 0;  // offset 16
  std::int32_t wordA = 0;       // offset 20
  double bounds[6] = {};        // xmin, xmax, ymin, ymax, zmin, zmax
  std::int32_t colourIndex = 0;
  std::int32_t lineStyle = 0;
  double penWidth = 0.0;
  std::int32_t wordB = 0;
  std::int32_t parentGroup = -1;
  std::int32_t reserved96 = 0;
  std::int32_t subBlockCount = 0;
  std::int32_t subBlockId = 0;
  std::int32_t payloadOffset = 0;
};

struct VARNO_API PointPayload {  // kind 1
  Point3 position;
};

struct VARNO_API PointList {  // kind 2 polyline, kind 3 Bézier control points
  Point3Array points;
};

struct VARNO_API ArcPayload {  // kind 4
  Point3 centre;
  double radius = 0.0;
  double startAngle = 0.0;  // degrees
  double endAngle = 0.0;
  std::int32_t flag = 0;
  double matrix[16] = {};  // 4 x 4, row by row
};

struct VARNO_API TextPayload {  // kind 5
  Point3 position;
  std::string_view text;  // the L bytes, no terminator
  std::string_view font;  // up to the NUL
  double height = 0.0;
  std::int32_t reserved = 0;  // the int32 after the height
  double matrix[16] = {};
};

struct VARNO_API FacetSetPayload {  // kind 10
  FacetArray facets;
};

struct VARNO_API SplineCurvePayload {  // kind 40
  std::int32_t degree = 0;
  DoubleArray knots;  // K = poles + degree + 1
  PoleArray poles;
};

// One polyline of a trim loop: its (u, v) points.
struct VARNO_API TrimPolyline {
  UvArray points;
};

// Items of varying length stored back to back, each opening with its own
// count. Traits give the item at a position (at) and the position behind it
// (after). The cursor has checked the whole run before it hands the view out.
template <typename Traits>
class ItemRun {
 public:
  using Item = typename Traits::Item;
  ItemRun() = default;
  ItemRun(const std::uint8_t* data, std::size_t count) : data_(data), count_(count) {}
  std::size_t size() const { return count_; }

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Item;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Item;
    iterator(const std::uint8_t* p, std::size_t left) : p_(p), left_(left) {}
    Item operator*() const { return Traits::at(p_); }
    iterator& operator++() {
      p_ = Traits::after(p_);
      --left_;
      return *this;
    }
    bool operator!=(const iterator& o) const { return left_ != o.left_; }
    bool operator==(const iterator& o) const { return left_ == o.left_; }

   private:
    const std::uint8_t* p_;
    std::size_t left_;
  };
  iterator begin() const { return iterator(data_, count_); }
  iterator end() const { return iterator(nullptr, 0); }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t count_ = 0;
};

struct VARNO_API TrimPolylineItems {
  using Item = TrimPolyline;
  static TrimPolyline at(const std::uint8_t* p);
  static const std::uint8_t* after(const std::uint8_t* p);
};

// A trim loop: its polylines stored back to back (each polyline's point
// count is in the file before its points).
using TrimLoop = ItemRun<TrimPolylineItems>;

struct VARNO_API TrimLoopItems {
  using Item = TrimLoop;
  static TrimLoop at(const std::uint8_t* p);
  static const std::uint8_t* after(const std::uint8_t* p);
};

// All trim loops of a surface, back to back.
using TrimLoops = ItemRun<TrimLoopItems>;

struct VARNO_API SplineSurfacePayload {  // kind 50
  std::int32_t uDegree = 0;
  std::int32_t vDegree = 0;
  DoubleArray uKnots;        // Ku = rows + uDegree + 1
  DoubleArray vKnots;        // Kv = columns + vDegree + 1
  std::int32_t rows = 0;     // Nu
  std::int32_t columns = 0;  // Nv
  PoleArray poles;           // rows * columns, row by row
  TrimLoops trimLoops;
};

struct VARNO_API GroupPayload {  // kind 1000
  Int32Array members;            // sequence numbers, each of an earlier record
};

using Payload = std::variant<PointPayload, PointList, ArcPayload, TextPayload, FacetSetPayload, SplineCurvePayload,
                             SplineSurfacePayload, GroupPayload>;

struct VARNO_API Record {
  std::int32_t sequence = 0;  // 0-based position in the element section
  std::size_t offset = 0;     // absolute offset of the record's first byte
  CommonHeader header;        // header.kind tells polyline from Bézier curve
  Payload payload;
};

// --- The file. ---

class VARNO_API Drawing {
 public:
  // Checks everything in front of the element section (see above). On
  // failure returns false and describes the fault. The buffer must outlive
  // the Drawing and every record and view taken from it.
  [[nodiscard]] static bool open(const std::uint8_t* data, std::size_t size, Drawing& out, ReadError& fault);
  // The same with the fault as its one-line message.
  [[nodiscard]] static bool open(const std::uint8_t* data, std::size_t size, Drawing& out, std::string& error);

  const Header& header() const { return header_; }
  const std::vector<DirectoryEntry>& directory() const { return directory_; }
  const LayerSection& layers() const { return layers_; }
  // The double of section 3 when the directory lists it (glyph sheets: 5.0).
  std::optional<double> section3() const { return section3_; }
  std::optional<std::size_t> section3Offset() const { return section3Offset_; }
  std::size_t elementSectionOffset() const { return elementOffset_; }
  std::int32_t elementCount() const { return layers_.elementCount; }

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  class Opener;

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  Header header_;
  std::vector<DirectoryEntry> directory_;
  LayerSection layers_;
  std::optional<double> section3_;
  std::optional<std::size_t> section3Offset_;
  std::size_t elementOffset_ = 0;
};

// Walks the element records one by one, checking each before it is handed
// out. Memory use does not grow with the records' sizes; it grows only with
// the number of group records (one bit per record) and forward parent-group
// references not yet resolved.
class VARNO_API RecordCursor {
 public:
  explicit RecordCursor(const Drawing& drawing);

  // The next record, checked. False at the end of the counted records or at
  // the first fault (then failed() is true and error() says why; every later
  // call returns false).
  [[nodiscard]] bool next(Record& out);

  bool failed() const { return !fault_.empty(); }
  const ReadError& fault() const { return fault_; }
  // The fault as its one-line message ("" while sound).
  const std::string& error() const { return error_; }
  // After next() returned false without a fault: the number of bytes behind
  // the last counted record (0 for a file that ends there).
  std::size_t trailingBytes() const { return done_ && !failed() ? drawing_->size() - position_ : 0; }
  bool done() const { return done_; }

 private:
  [[nodiscard]] bool fail(const char* field, std::size_t fieldOffset, std::string what);
  [[nodiscard]] bool decode(Record& out);
  [[nodiscard]] bool checkCommonHeader(const CommonHeader& header);
  [[nodiscard]] bool checkParentGroup(const Record& record);

  const Drawing* drawing_;
  std::size_t position_;
  std::int32_t sequence_ = 0;
  bool done_ = false;
  ReadError fault_;
  std::string error_;
  std::vector<bool> isGroup_;  // by sequence number, for parent-group checks
  // Forward parent-group references: group sequence -> first referring record.
  std::map<std::int32_t, std::pair<std::int32_t, std::size_t>> pendingParents_;
};

// --- Whole-file helpers. ---

struct VARNO_API CheckSummary {
  std::int32_t records = 0;
  std::size_t trailingBytes = 0;
  std::int64_t perKind[format::kRecordKindCount] = {};  // by format::recordKindIndex()
};

// Structure: the layout every reader needs (Drawing::open, RecordCursor).
// Strict: also the values, against what the format and the writers allow
// (value_check.h).
enum class CheckLevel { Structure, Strict };

// Opens and walks the whole buffer. True when sound; otherwise fault (or
// error, as its one-line message) describes the first fault.
[[nodiscard]] VARNO_API bool checkDrawing(const std::uint8_t* data, std::size_t size, CheckSummary* summary,
                                          ReadError& fault, CheckLevel level = CheckLevel::Structure);
[[nodiscard]] VARNO_API bool checkDrawing(const std::uint8_t* data, std::size_t size, CheckSummary* summary,
                                          std::string& error);

// A double as the shortest decimal text that reads back to the same value
// ("0.35", "1e+300", "nan", "inf", "-inf"), for messages and dumps.
VARNO_API std::string formatDouble(double value);

// Reads a whole file into bytes (at most kMaxDrawingSize of them; see
// MappedFile, which reads without copying). False with a message (naming
// the path) when it cannot be opened or read (a directory, a missing file).
[[nodiscard]] VARNO_API bool loadFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace varno::reader
