// SPDX-License-Identifier: Apache-2.0
// The element records: the common element header, then one small decoder
// per record kind, each reading its payload through a ByteCursor bounded by
// the record's length.
#include "model/reader/byte_cursor.h"
#include "model/reader/drawing_reader.h"
#include "model/reader/record_decoders.h"
#include "model/reader/reader_support.h"

namespace varno::reader {
namespace {

// Doubles in the matrix of an arc or text record: 16 x 8 = 128 bytes.
constexpr std::size_t kMatrixValues = 16;

// Where the common header keeps the record's length, for a message about it.
constexpr std::size_t kLengthAt = format::element::kLengthOffset;

// An int32 field with where it was read, for a message about its value.
struct Int32Field {
  std::int32_t value = 0;
  std::size_t offset = 0;
  // Not owned; the decoders pass string literals.
  const char* name = "";
};

// Reads x, y and z as separate statements, which fixes their order in the file. A short read is
// not reported here: the caller has either checked the record's length beforehand or tests
// in.failed() afterwards.
Point3 readPoint(ByteCursor& in, const char* field) {
  Point3 p;
  p.x = in.float64(field);
  p.y = in.float64(field);
  p.z = in.float64(field);
  return p;
}

// The payload of one record as its decoder sees it.
class PayloadReader {
 public:
  // The cursor covers the record behind its common header and counts offsets from the start of the
  // file, so faults can use them as they are. A record at 1000 with length 128 gives 16 bytes from
  // 1112 on. The subtraction cannot wrap, and the bytes lie inside the file, because
  // RecordCursor::checkCommonHeader has already refused a length below the header size or past the
  // end.
  PayloadReader(const Record& record, const std::uint8_t* data, ReadError& fault)
      : in(data + record.offset + kElementHeaderSize,
           static_cast<std::size_t>(record.header.length) - kElementHeaderSize, record.offset + kElementHeaderSize),
        record_(record),
        fault_(fault) {}

  // Declared ahead of record_ and therefore initialised first, which is why the constructor builds
  // it from its parameter and not from the member.
  ByteCursor in;

  const CommonHeader& header() const { return record_.header; }
  std::int32_t sequence() const { return record_.sequence; }
  std::string length() const { return decimal(record_.header.length); }

  // The offset is taken before the read moves the cursor on, so that a later complaint about the
  // value points at the field itself.
  Int32Field int32(const char* name) {
    Int32Field f;
    f.offset = in.offset();
    f.name = name;
    f.value = in.int32(name);
    return f;
  }

  // Always returns false, so that a decoder can record the fault and leave in one return
  // statement.
  [[nodiscard]] bool fail(const char* field, std::size_t at, std::string what) {
    fault_ = ReadError{ReadError::Part::Record, record_.sequence, record_.offset, field, at, std::move(what)};
    return false;
  }
  [[nodiscard]] bool fail(const Int32Field& field, std::string what) {
    return fail(field.name, field.offset, std::move(what));
  }
  // Blames the length field in the common header, not a place in the payload: used when a kind has
  // one fixed length.
  [[nodiscard]] bool failLength(std::string what) {
    return fail("length", record_.offset + kLengthAt, std::move(what));
  }
  // The record ends before a field that every record of its kind has.
  [[nodiscard]] bool noRoom(const char* what) {
    // Field and offset come from the cursor, which knows the read that ran out; call this only
    // after in.failed().
    return fail(in.failedField(), in.failedOffset(),
                std::string(format::recordKindName(header().kind)) + " record length " + length() +
                    " leaves no room for the " + what);
  }

 private:
  // Both are references to the arguments of decodePayload, so a reader must not be kept beyond
  // that call.
  const Record& record_;
  ReadError& fault_;
};

using Decoder = bool (*)(PayloadReader&, Payload&);

[[nodiscard]] bool decodePoint(PayloadReader& r, Payload& out) {
  // The exact length is settled first; the reads that follow depend on it and do not test the
  // cursor.
  if (r.header().length != format::kPointRecordLength)
    return r.failLength("point record length " + r.length() + " is not " + decimal(format::kPointRecordLength));
  out = PointPayload{readPoint(r.in, "position")};
  return true;
}

// Polylines, Bézier curves and facet sets: a count, then that many items
// filling the rest of the record.
template <typename View>
[[nodiscard]] bool decodeCounted(PayloadReader& r, const char* countField, const char* noun, View& items) {
  const Int32Field count = r.int32(countField);
  if (r.in.failed()) return r.noRoom("count");
  // A lambda, so that the text is built only when a fault needs it.
  const auto what = [&] { return std::string(noun) + " " + decimal(count.value); };
  // Must come before the cast below: -1 as a size_t would be an enormous count.
  if (count.value < 0) return r.fail(count, what() + " is negative");
  items = r.in.array<View>(static_cast<std::size_t>(count.value), countField);
  // Catches both directions: too many items fail the cursor, too few leave bytes behind. A group
  // of 3 members needs 112 + 4 + 3 x 4 = 128 bytes; with length 132 the last 4 are left over and
  // the count is refused.
  if (r.in.failed() || !r.in.atEnd()) return r.fail(count, what() + " does not fit record length " + r.length());
  return true;
}

[[nodiscard]] bool decodePointList(PayloadReader& r, Payload& out) {
  PointList list;
  // Both kinds yield the same PointList, so code that receives the payload has to look at
  // header.kind to tell a curve's control points from a polyline's points.
  const char* noun = r.header().kind == format::kRecordBezier ? "Bézier curve point count" : "polyline point count";
  if (!decodeCounted(r, "pointCount", noun, list.points)) return false;
  out = list;
  return true;
}

[[nodiscard]] bool decodeFacetSet(PayloadReader& r, Payload& out) {
  FacetSetPayload set;
  if (!decodeCounted(r, "facetCount", "facet set facet count", set.facets)) return false;
  out = set;
  return true;
}

[[nodiscard]] bool decodeArc(PayloadReader& r, Payload& out) {
  // The reads below take 24 + 3 x 8 + 4 + 128 = 180 bytes and are not tested afterwards, so a
  // change to them has to go together with the fixed record length.
  if (r.header().length != format::kArcRecordLength)
    return r.failLength("arc record length " + r.length() + " is not " + decimal(format::kArcRecordLength));
  ArcPayload arc;
  arc.centre = readPoint(r.in, "centre");
  arc.radius = r.in.float64("radius");
  arc.startAngle = r.in.float64("startAngle");
  arc.endAngle = r.in.float64("endAngle");
  arc.flag = r.in.int32("flag");
  r.in.float64s(arc.matrix, kMatrixValues, "matrix");
  out = arc;
  return true;
}

[[nodiscard]] bool decodeText(PayloadReader& r, Payload& out) {
  TextPayload text;
  text.position = readPoint(r.in, "position");
  const Int32Field length = r.int32("textLength");
  if (r.in.failed()) return r.noRoom("text length");
  if (length.value < 0) return r.fail(length, "text length " + decimal(length.value) + " is negative");
  // The one variable part of a text record is the text, so its length determines the record's.
  // Once the two agree, the remaining reads go without a test of the cursor.
  if (format::textRecordLength(length.value) != r.header().length)
    return r.fail(length, "text length " + decimal(length.value) + " does not fit record length " + r.length());
  // Taken at its full counted length, whereas the font name below is cut at its first NUL.
  text.text = r.in.bytes(static_cast<std::size_t>(length.value), "text");
  // Noted before bytes() moves past the font field.
  const std::size_t fontAt = r.in.offset();
  const std::string_view font = r.in.bytes(kFontNameSize, "font");
  // cString would accept a field without a NUL and return all of it, so the terminator is demanded
  // here.
  if (!hasNul(reinterpret_cast<const std::uint8_t*>(font.data()), font.size()))
    return r.fail("font", fontAt, "text font name is not NUL-terminated");
  text.font = cString(reinterpret_cast<const std::uint8_t*>(font.data()), font.size());
  text.height = r.in.float64("height");
  text.reserved = r.in.int32("reserved");
  r.in.float64s(text.matrix, kMatrixValues, "matrix");
  out = text;
  return true;
}

[[nodiscard]] bool decodeSplineCurve(PayloadReader& r, Payload& out) {
  // Declarators of one declaration are initialised from left to right, so this order is the order
  // of the fields in the file.
  const Int32Field degree = r.int32("degree"), knots = r.int32("knotCount"), poles = r.int32("poleCount");
  if (r.in.failed()) return r.noRoom("degree and counts");
  if (degree.value < 0) return r.fail(degree, "spline curve degree " + decimal(degree.value) + " is negative");
  if (poles.value < 0) return r.fail(poles, "spline curve pole count " + decimal(poles.value) + " is negative");
  // Summed in 64 bits, as two large int32 counts would overflow. With degree and poles known not
  // to be negative, equality also forces at least one knot, so knots needs no sign check before
  // its cast. Degree 3 with 4 poles requires 8 knots.
  if (std::int64_t{knots.value} != std::int64_t{poles.value} + degree.value + 1)
    return r.fail(knots, "spline curve knot count " + decimal(knots.value) + " is not pole count " +
                             decimal(poles.value) + " + degree " + decimal(degree.value) + " + 1");
  SplineCurvePayload curve;
  curve.degree = degree.value;
  curve.knots = r.in.array<DoubleArray>(static_cast<std::size_t>(knots.value), "knots");
  curve.poles = r.in.array<PoleArray>(static_cast<std::size_t>(poles.value), "poles");
  // One test covers both arrays and the end of the record. Either count may be the wrong one,
  // hence both appear in the message.
  if (r.in.failed() || !r.in.atEnd())
    return r.fail(knots, "spline curve knot count " + decimal(knots.value) + " and pole count " + decimal(poles.value) +
                             " do not fit record length " + r.length());
  out = curve;
  return true;
}

// The trim loops of a surface, walked once: every count is checked against
// the bytes left in the record before the walk moves over its items.
[[nodiscard]] bool checkTrimLoops(PayloadReader& r) {
  // The layout is nested: a loop count, then per loop a polyline count, then per polyline a point
  // count and its points. The unchecked steps of TrimLoopItems and TrimPolylineItems rely on this
  // walk having succeeded.
  const Int32Field loopCount = r.int32("trimLoopCount");
  if (r.in.failed()) return r.noRoom("trim loop count");
  if (loopCount.value < 0)
    return r.fail(loopCount, "spline surface trim loop count " + decimal(loopCount.value) + " is negative");
  // A huge count cannot keep this running: a round either consumes at least the 4 bytes of a
  // polyline count or fails, so the record's length bounds the work. The inner loop is bounded in
  // the same way.
  for (std::int32_t i = 0; i < loopCount.value; ++i) {
    const auto loop = [i] { return "spline surface trim loop " + decimal(i); };
    const Int32Field polylines = r.int32("trimLoops");
    // Running past the end is the fault of the count that promised the loop.
    if (r.in.failed()) return r.fail(loopCount, loop() + " runs past record length " + r.length());
    if (polylines.value < 0)
      return r.fail(polylines, loop() + " polyline count " + decimal(polylines.value) + " is negative");
    for (std::int32_t j = 0; j < polylines.value; ++j) {
      const auto polyline = [&loop, j] { return loop() + " polyline " + decimal(j); };
      const Int32Field points = r.int32("trimLoops");
      if (r.in.failed()) return r.fail(polylines, polyline() + " runs past record length " + r.length());
      if (points.value < 0)
        return r.fail(points, polyline() + " point count " + decimal(points.value) + " is negative");
      (void)r.in.array<UvArray>(static_cast<std::size_t>(points.value), "trimLoops");
      if (r.in.failed())
        return r.fail(
            points, polyline() + " point count " + decimal(points.value) + " does not fit record length " + r.length());
    }
  }
  // The offset reported is that of the first unused byte.
  if (!r.in.atEnd())
    return r.fail("trimLoops", r.in.offset(),
                  "spline surface leaves " + decimal(r.in.remaining()) + " bytes unused at the end of record length " +
                      r.length());
  return true;
}

[[nodiscard]] bool decodeSplineSurface(PayloadReader& r, Payload& out) {
  const Int32Field uDegree = r.int32("uDegree"), vDegree = r.int32("vDegree"), uKnots = r.int32("uKnotCount"),
                   vKnots = r.int32("vKnotCount"), rows = r.int32("rows"), columns = r.int32("columns");
  if (r.in.failed()) return r.noRoom("degrees and counts");
  // The parentheses in the messages below matter: they make a std::string first, since kSurface
  // and a literal are both character pointers and cannot be added.
  const char* kSurface = "spline surface ";
  if (uDegree.value < 0) return r.fail(uDegree, kSurface + ("u degree " + decimal(uDegree.value)) + " is negative");
  if (vDegree.value < 0) return r.fail(vDegree, kSurface + ("v degree " + decimal(vDegree.value)) + " is negative");
  // Zero rows or columns pass; the surface then has no poles.
  if (rows.value < 0) return r.fail(rows, kSurface + ("pole rows " + decimal(rows.value)) + " is negative");
  if (columns.value < 0) return r.fail(columns, kSurface + ("pole columns " + decimal(columns.value)) + " is negative");
  // As for a curve, in 64 bits and once per direction: 3 rows with u degree 2 need 6 u knots.
  // Equality rules out a negative knot count, so the casts below are sound.
  if (std::int64_t{uKnots.value} != std::int64_t{rows.value} + uDegree.value + 1)
    return r.fail(uKnots, kSurface + ("u knot count " + decimal(uKnots.value)) + " is not pole rows " +
                              decimal(rows.value) + " + u degree " + decimal(uDegree.value) + " + 1");
  if (std::int64_t{vKnots.value} != std::int64_t{columns.value} + vDegree.value + 1)
    return r.fail(vKnots, kSurface + ("v knot count " + decimal(vKnots.value)) + " is not pole columns " +
                              decimal(columns.value) + " + v degree " + decimal(vDegree.value) + " + 1");
  SplineSurfacePayload surface;
  surface.uDegree = uDegree.value;
  surface.vDegree = vDegree.value;
  surface.rows = rows.value;
  surface.columns = columns.value;
  surface.uKnots = r.in.array<DoubleArray>(static_cast<std::size_t>(uKnots.value), "uKnots");
  surface.vKnots = r.in.array<DoubleArray>(static_cast<std::size_t>(vKnots.value), "vKnots");
  if (r.in.failed())
    return r.fail(uKnots, kSurface + ("knot counts " + decimal(uKnots.value)) + " and " + decimal(vKnots.value) +
                              " do not fit record length " + r.length());
  // Both counts are below 2^31: their product fits a 64-bit size_t.
  const std::size_t poles = static_cast<std::size_t>(rows.value) * static_cast<std::size_t>(columns.value);
  surface.poles = r.in.array<PoleArray>(poles, "poles");
  if (r.in.failed())
    return r.fail(rows, kSurface + ("poles " + decimal(rows.value)) + " x " + decimal(columns.value) +
                            " do not fit record length " + r.length());
  // The trim loop count follows the poles directly. This relies on an empty pole array still
  // pointing at its place in the record.
  const std::uint8_t* loopsAt = surface.poles.data() + surface.poles.byteSize();
  if (!checkTrimLoops(r)) return false;
  // Only after the walk is it known that these 4 bytes lie in the record and that the count is not
  // negative. The view starts behind the count, at the first loop.
  surface.trimLoops = TrimLoops(loopsAt + 4, static_cast<std::size_t>(loadI32(loopsAt)));
  out = surface;
  return true;
}

[[nodiscard]] bool decodeGroup(PayloadReader& r, Payload& out) {
  GroupPayload group;
  if (!decodeCounted(r, "memberCount", "group member count", group.members)) return false;
  // decodeCounted leaves the cursor at the record's end, so stepping back over the members gives
  // the first one's file offset. For 3 members ending at 1128 that is 1128 - 12 = 1116.
  const std::size_t membersAt = r.in.offset() - group.members.byteSize();
  for (std::size_t i = 0; i < group.members.size(); ++i) {
    const std::int32_t member = group.members[i];
    // Record 5 may list 0 to 4 but not itself, so following member lists always leads to smaller
    // numbers and cannot go round in a circle. Record 0 can only be an empty group. Repeated
    // members are not refused.
    if (member < 0 || member >= r.sequence())
      return r.fail("members", membersAt + 4 * i,
                    "group member " + decimal(i) + " is " + decimal(member) + ", not an earlier record");
  }
  out = group;
  return true;
}

// nullptr marks a kind that decodePayload must refuse. A new payload type also needs an overload
// in PayloadJudge (value_check.cpp).
Decoder decoderFor(std::int32_t kind) {
  switch (kind) {
    case format::kRecordPoint: return decodePoint;
    case format::kRecordPolyline:
    case format::kRecordBezier: return decodePointList;
    case format::kRecordArc: return decodeArc;
    case format::kRecordText: return decodeText;
    case format::kRecordFacetSet: return decodeFacetSet;
    case format::kRecordSplineCurve: return decodeSplineCurve;
    case format::kRecordSplineSurface: return decodeSplineSurface;
    case format::kRecordGroup: return decodeGroup;
    default: return nullptr;
  }
}

}  // namespace

// The decoders assign out only once their checks have passed, so after a failure it still holds
// the previous payload and must not be used.
bool decodePayload(const Record& record, const std::uint8_t* data, ReadError& fault, Payload& out) {
  const Decoder decoder = decoderFor(record.header.kind);
  if (decoder == nullptr) {
    // The kind is the first field of the header, so its offset equals the record's.
    fault = ReadError{ReadError::Part::Record, record.sequence,
                      record.offset,           "kind",
                      record.offset,           "unknown record kind " + decimal(record.header.kind)};
    return false;
  }
  PayloadReader payload(record, data, fault);
  return decoder(payload, out);
}

// p points at the polyline's point count, with the points 4 bytes on. Nothing is checked here; the
// bounds were settled when the record was decoded.
TrimPolyline TrimPolylineItems::at(const std::uint8_t* p) {
  return TrimPolyline{UvArray(p + 4, static_cast<std::size_t>(loadI32(p)))};
}

// Skips the count and the points; an empty polyline takes just 4 bytes.
const std::uint8_t* TrimPolylineItems::after(const std::uint8_t* p) {
  return p + 4 + UvArray::kStride * static_cast<std::size_t>(loadI32(p));
}

TrimLoop TrimLoopItems::at(const std::uint8_t* p) { return TrimLoop(p + 4, static_cast<std::size_t>(loadI32(p))); }

// A loop stores no byte size, so finding the next one means stepping over all its polylines.
// Reaching a late loop therefore costs a walk over those before it.
const std::uint8_t* TrimLoopItems::after(const std::uint8_t* p) {
  const auto polylines = static_cast<std::size_t>(loadI32(p));
  p += 4;
  for (std::size_t i = 0; i < polylines; ++i) p = TrimPolylineItems::after(p);
  return p;
}

}  // namespace varno::reader
