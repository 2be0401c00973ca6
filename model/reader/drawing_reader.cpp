#include "model/reader/drawing_reader.h"

#include <cerrno>
#include <new>

#include "model/reader/mapped_file.h"

namespace varno::reader {
namespace {

using format::kMagic;
constexpr std::size_t kHeaderSize = format::kHeaderSize;
constexpr std::size_t kElementHeaderSize = format::kElementHeaderSize;
constexpr std::size_t kDirectoryOffset = format::kDirectoryOffset;
constexpr std::size_t kNameSize = format::kLayerNameSize;
constexpr std::size_t kFontSize = format::kFontNameSize;

std::string num(std::int64_t v) { return std::to_string(v); }
std::string unum(std::uint64_t v) { return std::to_string(v); }

bool hasNul(const std::uint8_t* p, std::size_t n) { return std::memchr(p, 0, n) != nullptr; }

std::string_view cString(const std::uint8_t* p, std::size_t n) {
  const void* nul = std::memchr(p, 0, n);
  std::size_t len = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p) : n;
  return std::string_view(reinterpret_cast<const char*>(p), len);
}

// Which kinds use which noun in messages.
const char* countNoun(std::int32_t kind) {
  switch (kind) {
    case format::kRecordPolyline: return "polyline point count";
    case format::kRecordBezier: return "Bézier curve point count";
    case format::kRecordFacetSet: return "facet set facet count";
    default: return "count";
  }
}

}  // namespace

Point3 decodePoint3(const std::uint8_t* p) { return {loadDouble(p), loadDouble(p + 8), loadDouble(p + 16)}; }

Pole decodePole(const std::uint8_t* p) {
  return {loadDouble(p), loadDouble(p + 8), loadDouble(p + 16), loadDouble(p + 24)};
}

Uv decodeUv(const std::uint8_t* p) { return {loadDouble(p), loadDouble(p + 8)}; }

Facet decodeFacet(const std::uint8_t* p) {
  Facet f;
  f.normal = decodePoint3(p);
  for (int i = 0; i < 3; ++i) f.vertex[i] = decodePoint3(p + 24 + 24 * i);
  return f;
}

std::string_view LayerSection::layerName(std::int32_t i) const {
  return cString(names + static_cast<std::size_t>(i) * kNameSize, kNameSize);
}

std::int32_t LayerSection::layerFlag(std::int32_t i) const {
  return loadI32(flags + static_cast<std::size_t>(i) * 4);
}

TrimPolyline TrimPolylineItems::at(const std::uint8_t* p) {
  return TrimPolyline{UvArray(p + 4, static_cast<std::size_t>(loadI32(p)))};
}

const std::uint8_t* TrimPolylineItems::after(const std::uint8_t* p) {
  return p + 4 + 16 * static_cast<std::size_t>(loadI32(p));
}

TrimLoop TrimLoopItems::at(const std::uint8_t* p) {
  return TrimLoop(p + 4, static_cast<std::size_t>(loadI32(p)));
}

const std::uint8_t* TrimLoopItems::after(const std::uint8_t* p) {
  const std::size_t polylines = static_cast<std::size_t>(loadI32(p));
  p += 4;
  for (std::size_t i = 0; i < polylines; ++i) p = TrimPolylineItems::after(p);
  return p;
}

// ---------------------------------------------------------------------------

bool Drawing::open(const std::uint8_t* data, std::size_t size, Drawing& out, std::string& error) {
  out = Drawing();
  out.data_ = data;
  out.size_ = size;
  auto fault = [&](const std::string& msg) {
    error = msg;
    return false;
  };

  // Header.
  if (data == nullptr || size < kHeaderSize)
    return fault("header: file length " + unum(size) + " is shorter than the 128-byte header");
  Header& h = out.header_;
  namespace hf = format::header;
  h.magic = format::loadU32(data + hf::kMagicOffset);
  h.word1 = loadI32(data + hf::kWord1Offset);
  h.word2 = loadI32(data + hf::kWord2Offset);
  h.word3 = loadI32(data + hf::kWord3Offset);
  h.creationTime = loadI32(data + hf::kCreationTimeOffset);
  h.word5 = loadI32(data + hf::kWord5Offset);
  h.sourceKind = loadI32(data + hf::kSourceKindOffset);
  if (h.magic != kMagic) return fault("header: magic is not \"ONRV\"");
  if (h.word1 == format::kGlyphFileWord1) return fault("header: word 1 is 100: a glyph file, not a drawing");
  if (h.word1 != format::kDrawingWord1) return fault("header: word 1 is " + num(h.word1) + ", expected 1");
  LayerLayout layout;
  if (h.word3 == format::kModelWriterWord3)
    layout = LayerLayout::Model;
  else if (h.word3 == format::kFlatWriterWord3)
    layout = LayerLayout::Flat;
  else
    return fault("header: word 3 is " + num(h.word3) +
                 ", expected 2 (model writer) or 0 (flat writer)");

  // Directory.
  if (size < kDirectoryOffset + 4)
    return fault("directory: file length " + unum(size) + " ends before the entry count at 128");
  std::int32_t n = loadI32(data + kDirectoryOffset);
  if (n < 1 || static_cast<std::uint64_t>(n) > (size - kDirectoryOffset - 4) / format::kDirectoryEntrySize)
    return fault("directory: entry count " + num(n) + " does not fit the file length " + unum(size));
  std::int64_t offsets[4] = {-1, -1, -1, -1};  // by section id
  out.directory_.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    const std::uint8_t* e = data + kDirectoryOffset + 4 + format::kDirectoryEntrySize * static_cast<std::size_t>(i);
    DirectoryEntry entry{loadI32(e), loadI32(e + 4)};
    std::string where = "directory: entry " + num(i);
    if (entry.id != format::kLayerSectionId && entry.id != format::kElementSectionId &&
        entry.id != format::kSection3Id)
      return fault(where + " has unknown section id " + num(entry.id));
    if (offsets[entry.id] >= 0) return fault(where + ": section id " + num(entry.id) + " listed twice");
    if (entry.offset < 0 || static_cast<std::uint64_t>(entry.offset) > size)
      return fault(where + ": section " + num(entry.id) + " offset " + num(entry.offset) +
                   " lies outside the file (length " + unum(size) + ")");
    offsets[entry.id] = entry.offset;
    out.directory_.push_back(entry);
  }
  if (offsets[1] < 0) return fault("directory: no entry for the layer section (id 1)");
  if (offsets[2] < 0) return fault("directory: no entry for the element section (id 2)");
  const std::size_t directoryEnd = kDirectoryOffset + 4 + format::kDirectoryEntrySize * static_cast<std::size_t>(n);
  if (static_cast<std::size_t>(offsets[1]) != directoryEnd)
    return fault("directory: layer section offset " + num(offsets[1]) +
                 " does not follow the directory (expected " + unum(directoryEnd) + ")");

  // Layer section.
  LayerSection& ls = out.layers_;
  ls.layout = layout;
  ls.offset = static_cast<std::size_t>(offsets[1]);
  const std::string lwhere = "layer section at offset " + unum(ls.offset) + ": ";
  namespace lf = format::layers;
  const std::size_t fixedPart = layout == LayerLayout::Model ? lf::kModelNamesOffset : lf::kFlatNamesOffset;
  constexpr std::size_t kLayerBytes = format::kLayerNameSize + 4;  // name and flag
  if (size - ls.offset < fixedPart)
    return fault(lwhere + "runs past the end of the file (length " + unum(size) + ")");
  const std::uint8_t* s = data + ls.offset;
  for (int i = 0; i < 6; ++i) ls.extents[i] = loadDouble(s + lf::kExtentsOffset + 8 * i);
  ls.elementCount = loadI32(s + lf::kElementCountOffset);
  ls.date = loadDouble(s + lf::kDateOffset);
  ls.secondCount = loadI32(s + lf::kSecondCountOffset);
  if (layout == LayerLayout::Model) {
    ls.layerCount = loadI32(s + lf::kModelLayerCountOffset);
    if (ls.layerCount < 0 ||
        static_cast<std::uint64_t>(ls.layerCount) > (size - ls.offset - fixedPart) / kLayerBytes)
      return fault(lwhere + "layer count " + num(ls.layerCount) + " does not fit the file (length " +
                   unum(size) + ")");
  } else {
    ls.layerCount = lf::kFlatLayerCount;
  }
  ls.size = fixedPart + kLayerBytes * static_cast<std::size_t>(ls.layerCount);
  if (size - ls.offset < ls.size)
    return fault(lwhere + "runs past the end of the file (length " + unum(size) + ")");
  ls.names = s + fixedPart;
  ls.flags = ls.names + kNameSize * static_cast<std::size_t>(ls.layerCount);
  for (std::int32_t i = 0; i < ls.layerCount; ++i)
    if (!hasNul(ls.names + kNameSize * static_cast<std::size_t>(i), kNameSize))
      return fault(lwhere + "layer " + num(i) + " name is not NUL-terminated");
  const std::size_t layerEnd = ls.offset + ls.size;

  // Section 3, then the element section, back to back.
  std::size_t elementOffset = static_cast<std::size_t>(offsets[2]);
  if (offsets[3] >= 0) {
    std::size_t s3 = static_cast<std::size_t>(offsets[3]);
    if (s3 != layerEnd)
      return fault("directory: section 3 offset " + unum(s3) +
                   " does not follow the layer section (expected " + unum(layerEnd) + ")");
    if (size - s3 < format::kSection3Size)
      return fault("section 3 at offset " + unum(s3) + ": runs past the end of the file (length " +
                   unum(size) + ")");
    out.section3_ = loadDouble(data + s3);
    out.section3Offset_ = s3;
    if (elementOffset != s3 + format::kSection3Size)
      return fault("directory: element section offset " + unum(elementOffset) +
                   " does not follow section 3 (expected " + unum(s3 + format::kSection3Size) + ")");
  } else if (elementOffset != layerEnd) {
    return fault("directory: element section offset " + unum(elementOffset) +
                 " does not follow the layer section (expected " + unum(layerEnd) + ")");
  }
  out.elementOffset_ = elementOffset;

  // Element counts.
  if (ls.elementCount < 0) return fault(lwhere + "element count " + num(ls.elementCount) + " is negative");
  const std::size_t room = size - elementOffset;
  if (static_cast<std::uint64_t>(ls.elementCount) > room / kElementHeaderSize)
    return fault(lwhere + "element count " + num(ls.elementCount) + " needs at least " +
                 unum(static_cast<std::uint64_t>(ls.elementCount) * kElementHeaderSize) +
                 " bytes; the element section holds " + unum(room));
  const std::int64_t expected = layout == LayerLayout::Model ? std::int64_t{ls.elementCount}
                                                       : std::int64_t{ls.elementCount} + 1;
  if (ls.secondCount != expected)
    return fault(lwhere + "second element count " + num(ls.secondCount) + " does not match element count " +
                 num(ls.elementCount) + " (expected " + num(expected) + ")");
  return true;
}

// ---------------------------------------------------------------------------

RecordCursor::RecordCursor(const Drawing& drawing)
    : drawing_(&drawing), position_(drawing.elementSectionOffset()) {
  // Bounded by open(): at most one entry per 112 bytes of the file.
  isGroup_.assign(static_cast<std::size_t>(drawing.elementCount()), false);
}

bool RecordCursor::fail(std::size_t offset, const std::string& what) {
  error_ = "record " + num(sequence_) + " at offset " + unum(offset) + ": " + what;
  done_ = true;
  return false;
}

bool RecordCursor::next(Record& out) {
  if (done_) return false;
  if (sequence_ >= drawing_->elementCount()) {
    done_ = true;
    return false;
  }
  if (!decode(out)) return false;
  ++sequence_;
  return true;
}

bool RecordCursor::decode(Record& out) {
  const std::uint8_t* data = drawing_->data();
  const std::size_t size = drawing_->size();
  const std::size_t off = position_;
  const std::int32_t count = drawing_->elementCount();
  if (off == size)
    return fail(off, "missing: the file ends before it (element count " + num(count) + ")");
  if (size - off < kElementHeaderSize)
    return fail(off, "common element header (112 bytes) runs past the end of the file (length " +
                         unum(size) + ")");
  const std::uint8_t* r = data + off;
  CommonHeader& h = out.header;
  namespace field = format::element;
  h.kind = loadI32(r + field::kKindOffset);
  h.length = loadI32(r + field::kLengthOffset);
  h.reservedDouble = loadDouble(r + field::kReservedDoubleOffset);
  h.reserved16 = loadI32(r + field::kReserved16Offset);
  h.wordA = loadI32(r + field::kWordAOffset);
  for (int i = 0; i < 6; ++i) h.bounds[i] = loadDouble(r + field::kBoundsOffset + 8 * i);
  h.colourIndex = loadI32(r + field::kColourIndexOffset);
  h.lineStyle = loadI32(r + field::kLineStyleOffset);
  h.penWidth = loadDouble(r + field::kPenWidthOffset);
  h.wordB = loadI32(r + field::kWordBOffset);
  h.parentGroup = loadI32(r + field::kParentGroupOffset);
  h.reserved96 = loadI32(r + field::kReserved96Offset);
  h.subBlockCount = loadI32(r + field::kSubBlockCountOffset);
  h.subBlockId = loadI32(r + field::kSubBlockIdOffset);
  h.payloadOffset = loadI32(r + field::kPayloadOffsetOffset);
  out.sequence = sequence_;
  out.offset = off;

  // Messages are built only on a fault; the walk itself allocates nothing.
  auto len = [&h]() { return num(h.length); };
  if (h.length < static_cast<std::int32_t>(kElementHeaderSize))
    return fail(off, "record length " + len() + " is less than 112");
  if (static_cast<std::size_t>(h.length) > size - off)
    return fail(off, "record length " + len() + " runs past the end of the file (length " + unum(size) + ")");
  if (static_cast<std::uint64_t>(static_cast<std::uint32_t>(h.payloadOffset)) != off + kElementHeaderSize ||
      h.payloadOffset < 0)
    return fail(off, "payload offset " + num(h.payloadOffset) + " is not record offset + 112 (" +
                         unum(off + kElementHeaderSize) + ")");
  // The model writer takes the colour modulo 8 with truncation towards zero,
  // so its files may carry -7 to -1 for negative colours; the flat writer
  // only ever writes palette indices.
  if (drawing_->layers().layout == LayerLayout::Model) {
    if (h.colourIndex < -7 || h.colourIndex > 7)
      return fail(off, "colour index " + num(h.colourIndex) + " is outside -7 to 7");
  } else if (h.colourIndex < 0 || h.colourIndex > 7) {
    return fail(off, "colour index " + num(h.colourIndex) + " is outside 0 to 7");
  }
  if (h.lineStyle < 0 || h.lineStyle > 2)
    return fail(off, "line style " + num(h.lineStyle) + " is outside 0 to 2");
  const std::int32_t g = h.parentGroup;
  if (g != -1) {
    if (g < 0 || g >= count)
      return fail(off, "parent group " + num(g) + " is neither -1 nor a record of the drawing (element count " +
                           num(count) + ")");
    if (g == sequence_) return fail(off, "parent group " + num(g) + " is the record itself");
    if (g < sequence_ && !isGroup_[static_cast<std::size_t>(g)])
      return fail(off, "parent group " + num(g) + " is not a group record");
  }

  const std::uint8_t* p = r + kElementHeaderSize;
  const std::size_t plen = static_cast<std::size_t>(h.length) - kElementHeaderSize;
  const std::int64_t length = h.length;
  auto noRoom = [&](const char* what) {
    return fail(off, std::string(format::recordKindName(h.kind)) + " record length " + len() + " leaves no room for the " + what);
  };

  switch (h.kind) {
    case format::kRecordPoint:
      if (length != format::kPointRecordLength)
        return fail(off, "point record length " + len() + " is not " + num(format::kPointRecordLength));
      out.payload = PointPayload{decodePoint3(p)};
      break;
    case format::kRecordPolyline:
    case format::kRecordBezier:
    case format::kRecordFacetSet: {
      if (plen < 4) return noRoom("count");
      std::int32_t n = loadI32(p);
      const std::int64_t stride = h.kind == format::kRecordFacetSet ? format::kFacetSize : format::kPointSize;
      if (n < 0) return fail(off, std::string(countNoun(h.kind)) + " " + num(n) + " is negative");
      if (format::kPointListBaseLength + stride * n != length)
        return fail(off, std::string(countNoun(h.kind)) + " " + num(n) + " does not fit record length " + len());
      if (h.kind == format::kRecordFacetSet)
        out.payload = FacetSetPayload{FacetArray(p + 4, static_cast<std::size_t>(n))};
      else
        out.payload = PointList{Point3Array(p + 4, static_cast<std::size_t>(n))};
      break;
    }
    case format::kRecordArc: {
      if (length != format::kArcRecordLength)
        return fail(off, "arc record length " + len() + " is not " + num(format::kArcRecordLength));
      ArcPayload a;
      namespace af = format::arc;
      a.centre = decodePoint3(p + af::kCentreOffset);
      a.radius = loadDouble(p + af::kRadiusOffset);
      a.startAngle = loadDouble(p + af::kStartAngleOffset);
      a.endAngle = loadDouble(p + af::kEndAngleOffset);
      a.flag = loadI32(p + af::kFlagOffset);
      for (int i = 0; i < 16; ++i) a.matrix[i] = loadDouble(p + af::kMatrixOffset + 8 * i);
      out.payload = a;
      break;
    }
    case format::kRecordText: {
      namespace tf = format::text;
      if (plen < tf::kTextOffset) return noRoom("text length");
      std::int32_t n = loadI32(p + tf::kLengthOffset);
      if (n < 0) return fail(off, "text length " + num(n) + " is negative");
      if (format::textRecordLength(n) != length)
        return fail(off, "text length " + num(n) + " does not fit record length " + len());
      const std::size_t L = static_cast<std::size_t>(n);
      TextPayload t;
      t.position = decodePoint3(p + tf::kPositionOffset);
      t.text = std::string_view(reinterpret_cast<const char*>(p + tf::kTextOffset), L);
      const std::uint8_t* tail = p + tf::kTextOffset + L;
      if (!hasNul(tail + tf::kFontOffset, kFontSize)) return fail(off, "text font name is not NUL-terminated");
      t.font = cString(tail + tf::kFontOffset, kFontSize);
      t.height = loadDouble(tail + tf::kHeightOffset);
      t.reserved = loadI32(tail + tf::kReservedOffset);
      for (int i = 0; i < 16; ++i) t.matrix[i] = loadDouble(tail + tf::kMatrixOffset + 8 * i);
      out.payload = t;
      break;
    }
    case format::kRecordSplineCurve: {
      if (plen < 12) return noRoom("degree and counts");
      std::int32_t d = loadI32(p), k = loadI32(p + 4), np = loadI32(p + 8);
      if (d < 0) return fail(off, "spline curve degree " + num(d) + " is negative");
      if (np < 0) return fail(off, "spline curve pole count " + num(np) + " is negative");
      if (std::int64_t{k} != std::int64_t{np} + d + 1)
        return fail(off, "spline curve knot count " + num(k) + " is not pole count " + num(np) + " + degree " +
                             num(d) + " + 1");
      if (format::splineCurveRecordLength(k, np) != length)
        return fail(off, "spline curve knot count " + num(k) + " and pole count " + num(np) +
                             " do not fit record length " + len());
      SplineCurvePayload c;
      c.degree = d;
      c.knots = DoubleArray(p + 12, static_cast<std::size_t>(k));
      c.poles = PoleArray(p + 12 + 8 * static_cast<std::size_t>(k), static_cast<std::size_t>(np));
      out.payload = c;
      break;
    }
    case format::kRecordSplineSurface: {
      if (plen < 24) return noRoom("degrees and counts");
      std::int32_t ud = loadI32(p), vd = loadI32(p + 4), ku = loadI32(p + 8), kv = loadI32(p + 12),
                   nu = loadI32(p + 16), nv = loadI32(p + 20);
      if (ud < 0) return fail(off, "spline surface u degree " + num(ud) + " is negative");
      if (vd < 0) return fail(off, "spline surface v degree " + num(vd) + " is negative");
      if (nu < 0) return fail(off, "spline surface pole rows " + num(nu) + " is negative");
      if (nv < 0) return fail(off, "spline surface pole columns " + num(nv) + " is negative");
      if (std::int64_t{ku} != std::int64_t{nu} + ud + 1)
        return fail(off, "spline surface u knot count " + num(ku) + " is not pole rows " + num(nu) +
                             " + u degree " + num(ud) + " + 1");
      if (std::int64_t{kv} != std::int64_t{nv} + vd + 1)
        return fail(off, "spline surface v knot count " + num(kv) + " is not pole columns " + num(nv) +
                             " + v degree " + num(vd) + " + 1");
      std::size_t rest = plen - 24;
      const std::size_t uk = static_cast<std::size_t>(ku), vk = static_cast<std::size_t>(kv);
      if (uk > rest / 8 || vk > (rest - 8 * uk) / 8)
        return fail(off, "spline surface knot counts " + num(ku) + " and " + num(kv) +
                             " do not fit record length " + len());
      rest -= 8 * (uk + vk);
      const std::size_t rows = static_cast<std::size_t>(nu), cols = static_cast<std::size_t>(nv);
      if (rows != 0 && cols > rest / 32 / rows)
        return fail(off, "spline surface poles " + num(nu) + " x " + num(nv) + " do not fit record length " + len());
      rest -= 32 * rows * cols;
      SplineSurfacePayload sp;
      sp.uDegree = ud;
      sp.vDegree = vd;
      sp.rows = nu;
      sp.columns = nv;
      sp.uKnots = DoubleArray(p + 24, uk);
      sp.vKnots = DoubleArray(p + 24 + 8 * uk, vk);
      const std::uint8_t* q = p + 24 + 8 * (uk + vk);
      sp.poles = PoleArray(q, rows * cols);
      q += 32 * rows * cols;
      if (rest < 4) return noRoom("trim loop count");
      std::int32_t loops = loadI32(q);
      if (loops < 0) return fail(off, "spline surface trim loop count " + num(loops) + " is negative");
      const std::uint8_t* loopsStart = q;
      q += 4;
      rest -= 4;
      for (std::int32_t i = 0; i < loops; ++i) {
        if (rest < 4)
          return fail(off, "spline surface trim loop " + num(i) + " runs past record length " + len());
        std::int32_t polys = loadI32(q);
        if (polys < 0)
          return fail(off, "spline surface trim loop " + num(i) + " polyline count " + num(polys) + " is negative");
        q += 4;
        rest -= 4;
        for (std::int32_t j = 0; j < polys; ++j) {
          auto where = [&]() { return "spline surface trim loop " + num(i) + " polyline " + num(j); };
          if (rest < 4) return fail(off, where() + " runs past record length " + len());
          std::int32_t pts = loadI32(q);
          if (pts < 0) return fail(off, where() + " point count " + num(pts) + " is negative");
          q += 4;
          rest -= 4;
          if (static_cast<std::size_t>(pts) > rest / 16)
            return fail(off, where() + " point count " + num(pts) + " does not fit record length " + len());
          q += 16 * static_cast<std::size_t>(pts);
          rest -= 16 * static_cast<std::size_t>(pts);
        }
      }
      if (rest != 0)
        return fail(off, "spline surface leaves " + unum(rest) + " bytes unused at the end of record length " + len());
      sp.trimLoops = TrimLoops(loopsStart + 4, static_cast<std::size_t>(loops));
      out.payload = sp;
      break;
    }
    case format::kRecordGroup: {
      if (plen < 4) return noRoom("member count");
      std::int32_t n = loadI32(p);
      if (n < 0) return fail(off, "group member count " + num(n) + " is negative");
      if (format::groupRecordLength(n) != length)
        return fail(off, "group member count " + num(n) + " does not fit record length " + len());
      Int32Array members(p + 4, static_cast<std::size_t>(n));
      for (std::size_t i = 0; i < members.size(); ++i) {
        std::int32_t m = members[i];
        if (m < 0 || m >= sequence_)
          return fail(off, "group member " + unum(i) + " is " + num(m) + ", not an earlier record");
      }
      out.payload = GroupPayload{members};
      break;
    }
    default:
      return fail(off, "unknown record kind " + num(h.kind));
  }

  // A record that an earlier record named as its parent group must be one.
  auto pending = pendingParents_.find(sequence_);
  if (pending != pendingParents_.end()) {
    if (h.kind != format::kRecordGroup) {
      std::int32_t self = sequence_;
      sequence_ = pending->second.first;
      return fail(pending->second.second, "parent group " + num(self) + " is not a group record (record " +
                                              num(self) + " is a " + format::recordKindName(h.kind) + ")");
    }
    pendingParents_.erase(pending);
  }
  if (g > sequence_) pendingParents_.try_emplace(g, sequence_, off);
  isGroup_[static_cast<std::size_t>(sequence_)] = h.kind == format::kRecordGroup;
  position_ = off + static_cast<std::size_t>(h.length);
  return true;
}

// ---------------------------------------------------------------------------

bool checkDrawing(const std::uint8_t* data, std::size_t size, CheckSummary* summary, std::string& error) {
  Drawing drawing;
  if (!Drawing::open(data, size, drawing, error)) return false;
  RecordCursor cursor(drawing);
  Record record;
  CheckSummary s;
  while (cursor.next(record)) {
    ++s.records;
    ++s.perKind[format::recordKindIndex(record.header.kind)];
  }
  if (cursor.failed()) {
    error = cursor.error();
    return false;
  }
  s.trailingBytes = cursor.trailingBytes();
  if (summary) *summary = s;
  return true;
}

bool loadFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  bytes.clear();
  MappedFile file;
  if (!file.open(path, error, MappedFile::Streams::Read)) return false;
  try {
    bytes.assign(file.data(), file.data() + file.size());
  } catch (const std::bad_alloc&) {
    error = "cannot read " + path + ": " + std::strerror(ENOMEM);
    return false;
  }
  return true;
}

}  // namespace varno::reader
