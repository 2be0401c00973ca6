// SPDX-License-Identifier: Apache-2.0
#include "model/reader/value_check.h"

#include <cmath>
#include <variant>

#include "model/reader/reader_support.h"

namespace varno::reader {
namespace {

std::string number(double v) { return formatDouble(v); }

// A double judged as a coordinate (or a radius, an extent): finite and
// within kMaxCoordinate.
std::string coordinateFault(double v) {
  // Tested first because NaN compares false with everything and would slip through the range test
  // below. An empty result means no fault; the limit itself is still accepted.
  if (!std::isfinite(v)) return "is " + number(v) + ", not a finite number";
  if (std::fabs(v) > kMaxCoordinate) return "is " + number(v) + ", beyond " + number(kMaxCoordinate);
  return "";
}

// The quick test that spares the names of the message on the common path.
bool inRange(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; }
// The loops over points, facets and poles call this first, so that the strings for a message are
// built only after a value has failed.
bool inRange(const Point3& p) { return inRange(p.x) && inRange(p.y) && inRange(p.z); }

// Compares exactly, without a tolerance: a width that differs from the table in its last bit is
// refused, and so is NaN, which equals nothing.
bool isTablePenWidth(double width) {
  for (double w : format::kPenWidthsMm)
    if (width == w) return true;
  return false;
}

// Faults of one part of the file or one record.
class Judge {
 public:
  // Writes to fault only through fail(). The drawing is kept to turn addresses into file offsets
  // and to tell which layout's rules apply.
  Judge(const Drawing& drawing, ReadError& fault) : drawing_(drawing), fault_(fault) {}

  // Sets the place that later faults are attributed to. Call this or inRecord() before the checks
  // of a part, or its faults carry the place of the one before.
  void inPart(ReadError::Part part, std::size_t offset) {
    part_ = part;
    offset_ = offset;
  }
  void inRecord(const Record& record) {
    part_ = ReadError::Part::Record;
    offset_ = record.offset;
    record_ = record.sequence;
  }

  // at must point into the drawing's bytes; its distance from their start is the file offset.
  [[nodiscard]] bool fail(const char* field, const std::uint8_t* at, std::string what) {
    return fail(field, static_cast<std::size_t>(at - drawing_.data()), std::move(what));
  }
  [[nodiscard]] bool fail(const char* field, std::size_t at, std::string what) {
    // Outside a record the number is -1, whatever record_ holds.
    fault_ = ReadError{part_, part_ == ReadError::Part::Record ? record_ : -1, offset_, field, at, std::move(what)};
    return false;
  }

  // name: the words for the value in the message ("arc radius").
  [[nodiscard]] bool coordinate(const char* field, std::size_t at, const std::string& name, double v) {
    const std::string why = coordinateFault(v);
    // True without touching fault when the value is good; otherwise fail() supplies the false.
    return why.empty() || fail(field, at, name + " " + why);
  }
  [[nodiscard]] bool coordinate(const char* field, const std::uint8_t* at, const std::string& name, double v) {
    return coordinate(field, static_cast<std::size_t>(at - drawing_.data()), name, v);
  }
  // at is the address of x, with y and z 8 and 16 bytes on. The checks stop at the first bad axis,
  // so one fault is reported even when several are wrong.
  [[nodiscard]] bool point(const char* field, const std::uint8_t* at, const std::string& name, const Point3& p) {
    if (inRange(p)) return true;
    return coordinate(field, at, name + " x", p.x) && coordinate(field, at + 8, name + " y", p.y) &&
           coordinate(field, at + 16, name + " z", p.z);
  }
  [[nodiscard]] bool points(const char* field, const Point3Array& list, const std::string& noun) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Point3 p = list[i];
      // The point is already known to be out of range, so this call finds the axis, writes the
      // message and returns false.
      if (!inRange(p)) return point(field, list.data() + i * Point3Array::kStride, noun + " " + decimal(i), p);
    }
    return true;
  }
  // Has no upper limit, unlike coordinate(): used for angles, which get a limit of their own, and
  // for matrix elements.
  [[nodiscard]] bool finite(const char* field, std::size_t at, const std::string& name, double v) {
    return std::isfinite(v) || fail(field, at, name + " is " + number(v) + ", not a finite number");
  }
  // Knots in order: each at least the one before.
  [[nodiscard]] bool knots(const char* field, const DoubleArray& list, const std::string& noun) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::uint8_t* at = list.data() + 8 * i;
      if (!inRange(list[i])) return coordinate(field, at, noun + " " + decimal(i), list[i]);
      // Equal neighbours pass, so 0 0 0 1 1 1 is in order while 0 1 0.5 fails at knot 2. Both
      // values have passed the range test by now, so no NaN can make the comparison false by
      // accident.
      if (i > 0 && list[i] < list[i - 1])
        return fail(field, at,
                    noun + " " + decimal(i) + " (" + number(list[i]) + ") is less than the knot before it (" +
                        number(list[i - 1]) + ")");
    }
    return true;
  }
  [[nodiscard]] bool poles(const PoleArray& list, const std::string& noun) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Pole q = list[i];
      // The weight must be positive and finite but is not held to kMaxCoordinate. The test w > 0.0
      // is false for NaN too.
      if (inRange(Point3{q.x, q.y, q.z}) && q.w > 0.0 && std::isfinite(q.w)) continue;
      const std::uint8_t* at = list.data() + PoleArray::kStride * i;
      const std::string name = noun + " " + decimal(i);
      // Position before weight: when both are bad, the position is the one reported.
      if (!point("poles", at, name, Point3{q.x, q.y, q.z})) return false;
      // The weight lies behind x, y and z, at 3 x 8 = 24 bytes.
      if (!(q.w > 0.0) || !std::isfinite(q.w))
        return fail("poles", at + 24, name + " weight is " + number(q.w) + ", not a positive finite number");
    }
    return true;
  }
  // at is the file offset of element 0. An affine matrix must also end in the row 0 0 0 1; arcs
  // ask for that, texts do not.
  [[nodiscard]] bool matrix(std::size_t at, const std::string& noun, const double (&m)[16], bool affine) {
    for (int i = 0; i < 16; ++i)
      if (!std::isfinite(m[i]))
        return finite("matrix", at + 8 * static_cast<std::size_t>(i), noun + " matrix element " + decimal(i), m[i]);
    // Elements 12 to 15 form the last row, which starts 12 x 8 = 96 bytes in. A negative zero
    // passes, since it compares equal to 0.0.
    if (affine && (m[12] != 0.0 || m[13] != 0.0 || m[14] != 0.0 || m[15] != 1.0))
      return fail("matrix", at + 96,
                  noun + " matrix last row is " + number(m[12]) + " " + number(m[13]) + " " + number(m[14]) + " " +
                      number(m[15]) + ", not 0 0 0 1");
    return true;
  }
  // An int32 that the layout's writer always writes as expected.
  [[nodiscard]] bool fixed(const char* field, std::size_t at, const char* name, std::int64_t value,
                           std::int64_t expected, const char* writer) {
    if (value == expected) return true;
    return fail(field, at,
                std::string(name) + " is " + decimal(value) + "; " + writer + " writes " + decimal(expected));
  }

  const Drawing& drawing() const { return drawing_; }
  // The layer layout stands for the writer, and with it for the constants expected throughout the
  // checks below.
  bool model() const { return drawing_.layers().layout == LayerLayout::Model; }
  const char* writer() const { return model() ? "the model writer" : "the flat writer"; }

 private:
  const Drawing& drawing_;
  ReadError& fault_;
  ReadError::Part part_ = ReadError::Part::Header;
  std::size_t offset_ = 0;
  std::int32_t record_ = -1;
};

[[nodiscard]] bool checkHeader(Judge& j) {
  namespace hf = format::header;
  // The fields are judged in turn and the first fault ends the check, so the order decides which
  // one is reported for a file with several.
  const Header& h = j.drawing().header();
  j.inPart(ReadError::Part::Header, 0);
  if (!j.fixed("revision", hf::kWord2Offset, "word 2", h.revision, 1, "every writer")) return false;
  const bool model = j.model();
  if (model && !j.fixed("creationTime", hf::kCreationTimeOffset, "creation time", h.creationTime, 0, j.writer()))
    return false;
  // The flat layout carries a real time, so only a negative value is refused, where the model
  // layout demands exactly 0.
  if (!model && h.creationTime < 0)
    return j.fail("creationTime", hf::kCreationTimeOffset,
                  "creation time " + decimal(h.creationTime) + " lies before 1970");
  if (!j.fixed("writerMark", hf::kWord5Offset, "word 5", h.writerMark, model ? 0 : -1, j.writer())) return false;
  const std::int32_t source = h.sourceKind;
  // The two layouts share no source kind: 0 belongs to the model layout alone, the four named
  // kinds to the flat one.
  const bool known = model ? source == 0
                           : source == format::kSourceWmf || source == format::kSourceEmf ||
                                 source == format::kSourceStl || source == format::kSourceGlyphSheet;
  if (!known)
    return j.fail("sourceKind", hf::kSourceKindOffset,
                  "source kind " + decimal(source) + " is written by no converter with " + j.writer() +
                      (model ? " (0)" : " (11, 13, 14, 100)"));
  const std::uint8_t* reserved = j.drawing().data() + hf::kReservedOffset;
  for (int i = 0; i < format::kHeaderReservedSize; ++i)
    if (reserved[i] != 0)
      return j.fail("reserved", reserved + i,
                    "reserved byte at offset " + byteOffset(static_cast<std::uint32_t>(hf::kReservedOffset + i)) +
                        " is " + decimal(reserved[i]) + ", not 0");
  // Comparing the two as booleans catches both mismatches: the glyph sheet kind without section 3,
  // and section 3 with another kind. The message then says which it was.
  const bool glyphSheet = source == format::kSourceGlyphSheet;
  if (glyphSheet != j.drawing().section3().has_value())
    return j.fail("sourceKind", hf::kSourceKindOffset,
                  glyphSheet ? "source kind 100 (glyphsheet) without section 3"
                             : "section 3 is listed, but only glyphsheet (source kind 100) writes it");
  return true;
}

[[nodiscard]] bool checkLayers(Judge& j) {
  const Drawing& d = j.drawing();
  const LayerSection& ls = d.layers();
  j.inPart(ReadError::Part::LayerSection, ls.offset);
  static const char* const axes[3] = {"x", "y", "z"};
  for (int axis = 0; axis < 3; ++axis) {
    // Extents are stored as min and max pairs, 16 bytes per axis. For y (axis 1) the offset grows
    // by 16 and the values are extents[2] and extents[3].
    const std::size_t at = ls.offset + format::layers::kExtentsOffset + 16 * static_cast<std::size_t>(axis);
    const double lo = ls.extents[2 * axis], hi = ls.extents[2 * axis + 1];
    const std::string name = std::string("extents ") + axes[axis];
    if (!j.coordinate("extents", at, name + " min", lo) || !j.coordinate("extents", at + 8, name + " max", hi))
      return false;
    // Equal ends are accepted, so a drawing that is flat in z may have 0 to 0. NaN was refused
    // above, which keeps the comparison meaningful.
    if (lo > hi) return j.fail("extents", at, name + " min " + number(lo) + " is greater than max " + number(hi));
  }
  const std::size_t dateAt = ls.offset + format::layers::kDateOffset;
  if (j.model() && ls.date != 0.0)
    return j.fail("date", dateAt, "date is " + number(ls.date) + "; the model writer writes 0");
  // The finite test is needed beside the sign test, as NaN < 0.0 is false.
  if (!j.model() && (!std::isfinite(ls.date) || ls.date < 0.0))
    return j.fail("date", dateAt, "date is " + number(ls.date) + ", not a day since 1899-12-30");
  for (std::int32_t i = 0; i < ls.layerCount; ++i)
    if (ls.layerFlag(i) != 1)
      return j.fail("layerFlags", ls.flags + 4 * static_cast<std::size_t>(i),
                    "layer " + decimal(i) + " flag is " + decimal(ls.layerFlag(i)) + ", not 1");
  // The first half guards the dereference in the second. The judge is moved to Section3 only once
  // a fault is certain, so that it names that section and not the layers.
  if (d.section3() && *d.section3() != format::kSection3Value) {
    j.inPart(ReadError::Part::Section3, *d.section3Offset());
    return j.fail("value", *d.section3Offset(), "value is " + number(*d.section3()) + ", not 5");
  }
  return true;
}

// RecordCursor has already checked the fields that reading depends on, such as length, colour and
// parent group. This covers the rest, whose values do not affect how the record is read.
[[nodiscard]] bool checkCommonHeader(Judge& j, const Record& r) {
  namespace ef = format::element;
  const CommonHeader& h = r.header;
  const std::size_t at = r.offset;
  // A negative zero compares equal to 0.0 but has its sign bit set, so signbit() is asked as well:
  // the field has to be zero in its bytes, not just in value.
  if (h.reservedDouble != 0.0 || std::signbit(h.reservedDouble))
    return j.fail("reserved", at + ef::kReservedDoubleOffset,
                  "reserved double at record offset 8 is " + number(h.reservedDouble) + ", not 0");
  // The chain stops at the first mismatch. Words A and B are mirrored between the layouts: 0 and 1
  // from the model writer, 1 and 0 from the flat one.
  if (!j.fixed("reserved", at + ef::kReserved16Offset, "reserved int at record offset 16", h.reserved16, 0,
               "every writer") ||
      !j.fixed("reserved", at + ef::kReserved96Offset, "reserved int at record offset 96", h.reserved96, 0,
               "every writer") ||
      !j.fixed("wordA", at + ef::kWordAOffset, "word A", h.wordA, j.model() ? 0 : 1, j.writer()) ||
      !j.fixed("wordB", at + ef::kWordBOffset, "word B", h.wordB, j.model() ? 1 : 0, j.writer()) ||
      !j.fixed("subBlockCount", at + ef::kSubBlockCountOffset, "sub-block count", h.subBlockCount,
               format::kSubBlockCount, "every writer") ||
      !j.fixed("subBlockId", at + ef::kSubBlockIdOffset, "sub-block id", h.subBlockId, format::kSubBlockId,
               "every writer"))
    return false;
  const std::size_t penAt = at + ef::kPenWidthOffset;
  // The model's elements carry their pen (0.35 unless set), from the same table.
  if (!isTablePenWidth(h.penWidth))
    return j.fail("penWidth", penAt, "pen width " + number(h.penWidth) + " is not one of the writers' pen widths");
  static const char* const axes[3] = {"x", "y", "z"};
  for (int axis = 0; axis < 3; ++axis) {
    const std::size_t boundAt = at + ef::kBoundsOffset + 16 * static_cast<std::size_t>(axis);
    // Pairs as in the layer extents: z (axis 2) is bounds[4] and bounds[5], 32 bytes into the
    // field.
    const double lo = h.bounds[2 * axis], hi = h.bounds[2 * axis + 1];
    const std::string name = std::string("bounds ") + axes[axis];
    if (!j.coordinate("bounds", boundAt, name + " min", lo) || !j.coordinate("bounds", boundAt + 8, name + " max", hi))
      return false;
    // The flat layout must have zeros here, so the comparison of min and max below matters only
    // for the model layout.
    if (!j.model() && (lo != 0.0 || hi != 0.0))
      return j.fail("bounds", boundAt, name + " is " + number(lo) + " to " + number(hi) + "; the flat writer writes 0");
    if (lo > hi) return j.fail("bounds", boundAt, name + " min " + number(lo) + " is greater than max " + number(hi));
  }
  return true;
}

// std::visit picks the overload for the payload's type, so a new alternative in Payload needs one
// here. Both members are references and serve a single visit.
struct PayloadJudge {
  Judge& j;
  const Record& r;

  // The same place as payloadAt(), as an address for the checks that take a pointer.
  const std::uint8_t* payload() const { return j.drawing().data() + r.offset + format::kElementHeaderSize; }
  std::size_t payloadAt() const { return r.offset + format::kElementHeaderSize; }

  [[nodiscard]] bool operator()(const PointPayload& v) const {
    return j.point("position", payload(), "point position", v.position);
  }
  [[nodiscard]] bool operator()(const PointList& v) const {
    return j.points("points", v.points, r.header.kind == format::kRecordBezier ? "control point" : "point");
  }
  [[nodiscard]] bool operator()(const ArcPayload& v) const {
    namespace af = format::arc;
    const std::uint8_t* p = payload();
    if (!j.point("centre", p + af::kCentreOffset, "arc centre", v.centre) ||
        !j.coordinate("radius", p + af::kRadiusOffset, "arc radius", v.radius))
      return false;
    // Zero is accepted. The range check above has removed NaN, which this comparison would let
    // pass.
    if (v.radius < 0.0)
      return j.fail("radius", p + af::kRadiusOffset, "arc radius " + number(v.radius) + " is negative");
    const double angles[2] = {v.startAngle, v.endAngle};
    const char* fields[2] = {"startAngle", "endAngle"};
    const char* names[2] = {"arc start angle", "arc end angle"};
    for (int i = 0; i < 2; ++i) {
      const std::uint8_t* at = p + (i == 0 ? af::kStartAngleOffset : af::kEndAngleOffset);
      // Finite first, since NaN would also pass the limit below. The start angle may be greater
      // than the end angle; their order is not judged.
      if (!j.finite(fields[i], static_cast<std::size_t>(at - j.drawing().data()), names[i], angles[i])) return false;
      if (std::fabs(angles[i]) > kMaxAngle)
        return j.fail(fields[i], at,
                      std::string(names[i]) + " " + number(angles[i]) + " is beyond " + number(kMaxAngle) + " degrees");
    }
    return j.matrix(payloadAt() + af::kMatrixOffset, "arc", v.matrix, true);
  }
  [[nodiscard]] bool operator()(const TextPayload& v) const {
    namespace tf = format::text;
    if (!j.point("position", payload() + tf::kPositionOffset, "text position", v.position)) return false;
    // The fields behind the text move with its length, so their offsets count from its end: 5
    // bytes of text put them 5 bytes further on than an empty one does.
    const std::size_t tail = payloadAt() + tf::kTextOffset + v.text.size();
    // Written as a negation so that NaN, for which height > 0.0 is false, is refused as well.
    if (!(v.height > 0.0) || !std::isfinite(v.height) || v.height > kMaxCoordinate)
      return j.fail("height", tail + tf::kHeightOffset, "text height " + number(v.height) + " is not a positive size");
    if (!j.fixed("reserved", tail + tf::kReservedOffset, "text int after the height", v.reserved, 0, "every writer"))
      return false;
    return j.matrix(tail + tf::kMatrixOffset, "text", v.matrix, false);
  }
  [[nodiscard]] bool operator()(const FacetSetPayload& v) const {
    for (std::size_t i = 0; i < v.facets.size(); ++i) {
      const Facet f = v.facets[i];
      // The normal is held to the coordinate range only; its length is not tested, so a zero
      // normal passes.
      if (inRange(f.normal) && inRange(f.vertex[0]) && inRange(f.vertex[1]) && inRange(f.vertex[2])) continue;
      const std::uint8_t* at = v.facets.data() + FacetArray::kStride * i;
      const std::string name = "facet " + decimal(i);
      if (!j.point("facets", at, name + " normal", f.normal)) return false;
      // A facet stores its normal first and then three vertices of 24 bytes, so these start at 24,
      // 48 and 72. Messages count vertices from 1, while facets count from 0.
      for (int k = 0; k < 3; ++k)
        if (!j.point("facets", at + 24 * (k + 1), name + " vertex " + decimal(k + 1), f.vertex[k])) return false;
    }
    return true;
  }
  [[nodiscard]] bool operator()(const SplineCurvePayload& v) const {
    return j.knots("knots", v.knots, "spline curve knot") && j.poles(v.poles, "spline curve pole");
  }
  [[nodiscard]] bool operator()(const SplineSurfacePayload& v) const {
    if (!j.knots("uKnots", v.uKnots, "spline surface u knot") ||
        !j.knots("vKnots", v.vKnots, "spline surface v knot") || !j.poles(v.poles, "spline surface pole"))
      return false;
    // The loops run over views that give no index, so the two counters are kept by hand for the
    // message.
    std::size_t loopIndex = 0;
    // Stepping through the views trusts the counts stored in the file, so the record must come
    // from a successful decode.
    for (const TrimLoop& loop : v.trimLoops) {
      std::size_t polylineIndex = 0;
      for (const TrimPolyline& polyline : loop) {
        for (std::size_t i = 0; i < polyline.points.size(); ++i) {
          const Uv uv = polyline.points[i];
          if (inRange(uv.u) && inRange(uv.v)) continue;
          const std::uint8_t* at = polyline.points.data() + UvArray::kStride * i;
          const std::string name = "spline surface trim loop " + decimal(loopIndex) + " polyline " +
                                   decimal(polylineIndex) + " point " + decimal(i);
          if (!j.coordinate("trimLoops", at, name + " u", uv.u) ||
              !j.coordinate("trimLoops", at + 8, name + " v", uv.v))
            return false;
        }
        ++polylineIndex;
      }
      ++loopIndex;
    }
    return true;
  }
  // A group holds only record numbers, which decodeGroup has already compared with the group's
  // own.
  [[nodiscard]] bool operator()(const GroupPayload&) const { return true; }
};

}  // namespace

// For the parts in front of the records, once per drawing. The layers are judged only if the
// header passes, and fault is written only when false is returned.
bool checkFrontValues(const Drawing& drawing, ReadError& fault) {
  Judge j(drawing, fault);
  return checkHeader(j) && checkLayers(j);
}

// The record must have been decoded from this same drawing, as its offset is applied to the
// drawing's bytes. A fault in the common header hides any in the payload.
bool checkRecordValues(const Drawing& drawing, const Record& record, ReadError& fault) {
  Judge j(drawing, fault);
  j.inRecord(record);
  return checkCommonHeader(j, record) && std::visit(PayloadJudge{j, record}, record.payload);
}

}  // namespace varno::reader
