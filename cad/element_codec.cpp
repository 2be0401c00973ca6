// SPDX-License-Identifier: Apache-2.0
#include "cad/element_codec.h"

#include <climits>
#include <cstring>
#include <type_traits>
#include <vector>

#include "model/geometry.h"
#include "model/trim.h"

namespace varno::cad {
namespace {

// Plain values in host order: both sides are the same program on the same
// machine.
class Encoder {
 public:
  // Keeps a reference, so the string must outlive the encoder; bytes already in it stay in front
  // of what is appended.
  explicit Encoder(std::string& out) : out_(out) {}

  // Copies the object's raw bytes, so it accepts only trivially copyable types. For points and
  // vectors the non-template overloads below win, as overload resolution prefers them to a
  // template that matches equally well.
  template <typename T>
  void value(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    out_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  // Writing member by member keeps any padding out of the bytes. The order of the members must
  // match the Decoder's overload for the same type.
  void value(const Point2& p) {
    value(p.u);
    value(p.v);
  }
  void value(const Point3& p) {
    value(p.x);
    value(p.y);
    value(p.z);
  }
  void value(const Vector3& p) {
    value(p.x);
    value(p.y);
    value(p.z);
  }
  void value(const WeightedPoint& p) {
    value(p.x);
    value(p.y);
    value(p.z);
    value(p.w);
  }

  // A 64-bit count, then the items. The Decoder reads this in two steps, count() and then items(),
  // so that the caller can size its storage in between.
  template <typename T>
  void array(const T* p, std::size_t n) {
    value(static_cast<std::uint64_t>(n));
    for (std::size_t i = 0; i < n; ++i) value(p[i]);
  }

 private:
  std::string& out_;
};

// The bytes one value of T takes in the byte form.
template <typename T>
constexpr std::size_t kEncodedSize = sizeof(T);
// The specialisations must agree with the value() overloads that write member by member: too large
// a size would make count() reject valid arrays, too small a one would let through counts that the
// data cannot hold.
template <>
constexpr std::size_t kEncodedSize<Point2> = 2 * sizeof(float);
template <>
constexpr std::size_t kEncodedSize<Point3> = 3 * sizeof(float);
template <>
constexpr std::size_t kEncodedSize<Vector3> = 3 * sizeof(float);
template <>
constexpr std::size_t kEncodedSize<WeightedPoint> = 4 * sizeof(float);

class Decoder {
 public:
  // Requires at <= size, which decodeElement checks first: the room left is computed as the
  // unsigned size_ - at_ and would wrap to a huge number otherwise.
  Decoder(const char* data, std::size_t size, std::size_t at) : data_(data), size_(size), at_(at) {}

  template <typename T>
  bool value(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    // Checked before anything is copied, so a failed read leaves both v and the position as they
    // were, and at_ cannot pass size_.
    if (size_ - at_ < sizeof v) return false;
    // The position need not be aligned for T, hence a byte copy and not a cast pointer.
    std::memcpy(&v, data_ + at_, sizeof v);
    at_ += sizeof v;
    return true;
  }
  // A read that fails midway leaves the earlier members set and their bytes consumed; callers give
  // up the whole element then.
  bool value(Point2& p) { return value(p.u) && value(p.v); }
  bool value(Point3& p) { return value(p.x) && value(p.y) && value(p.z); }
  bool value(Vector3& p) { return value(p.x) && value(p.y) && value(p.z); }
  bool value(WeightedPoint& p) { return value(p.x) && value(p.y) && value(p.z) && value(p.w); }

  // Reads an array's count, checked against the bytes left before any
  // allocation is made from it.
  template <typename T>
  bool count(std::size_t& n) {
    std::uint64_t stored = 0;
    // The room is measured after the count word has been consumed. With 40 bytes left, a Point3
    // array may hold 40 / 12 = 3 items, so a stored 4 is refused. Dividing the room, not
    // multiplying the count, rules out overflow, and the INT32_MAX limit keeps the callers' casts
    // to int32_t exact.
    if (!value(stored) || stored > (size_ - at_) / kEncodedSize<T> || stored > INT32_MAX) return false;
    n = static_cast<std::size_t>(stored);
    return true;
  }
  // p must already have room for n items: callers pass the count to the element's setter first and
  // fetch the pointer afterwards.
  template <typename T>
  bool items(T* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      if (!value(p[i])) return false;
    return true;
  }
  std::size_t at() const { return at_; }

 private:
  const char* data_;
  std::size_t size_;
  std::size_t at_;
};

// Counts precede what they count, and each box, total and flag follows the contents it belongs to.
// decodeTrim reads in exactly this order, so a change here needs the same change there.
void encodeTrim(Encoder& e, const TrimBoundary& b) {
  e.value(static_cast<std::uint64_t>(b.count()));
  for (int32_t i = 0; i < b.count(); ++i) {
    const TrimLoop& loop = b.loop(i);
    e.value(static_cast<std::uint64_t>(loop.count()));
    for (int32_t j = 0; j < loop.count(); ++j) {
      const UvPolyline& line = loop.polyline(j);
      e.array(line.points(), static_cast<std::size_t>(line.count()));
      e.value(line.box);
      e.value(line.boxValid);
    }
    e.value(loop.box);
    e.value(loop.total);
    e.value(loop.boxValid);
  }
  e.value(b.box);
  e.value(b.polylineTotal);
  e.value(b.pointTotal);
  e.value(b.boxValid);
}

// Every polyline needs at least its count word: a count is checked against
// that much room per item.
struct CountWord {
  // Serves only as the type argument of count(): its size of 8 bytes is the least that a loop or a
  // polyline can take. With 64 bytes left, at most 8 loops are accepted.
  std::uint64_t n;
};

// On false the boundary may be half filled; decodeElement then drops the element that owns it.
bool decodeTrim(Decoder& d, TrimBoundary& b) {
  std::size_t loops = 0;
  if (!d.count<CountWord>(loops) || b.setLoopCount(static_cast<int32_t>(loops)) < 0) return false;
  for (std::size_t i = 0; i < loops; ++i) {
    TrimLoop& loop = b.loop(static_cast<int32_t>(i));
    std::size_t lines = 0;
    if (!d.count<CountWord>(lines) || loop.setPolylineCount(static_cast<int32_t>(lines)) < 0) return false;
    for (std::size_t j = 0; j < lines; ++j) {
      UvPolyline& line = loop.polyline(static_cast<int32_t>(j));
      std::size_t points = 0;
      // The order of the conditions matters: the count is checked, the line is resized, its points
      // are read into the new storage, and only then are the stored box and flag put in place. A
      // line of no points passes and still carries its box.
      if (!d.count<Point2>(points) || line.setPointCount(static_cast<int32_t>(points)) < 0 ||
          !d.items(line.points(), points) || !d.value(line.box) || !d.value(line.boxValid))
        return false;
    }
    // The stored total is restored as it was sent, not recounted from the polylines.
    if (!d.value(loop.box) || !d.value(loop.total) || !d.value(loop.boxValid)) return false;
  }
  return d.value(b.box) && d.value(b.polylineTotal) && d.value(b.pointTotal) && d.value(b.boxValid);
}

// The casts rely on element.type naming the element's real class. Each case has its mirror in
// decodeBody, or in a helper that it calls, and must list the same fields in the same order.
void encodeBody(Encoder& e, const Element& element) {
  switch (element.type) {
    case kTypePoint: e.value(static_cast<const PointElement&>(element).position); return;
    case kTypeLine: {
      const auto& line = static_cast<const LineElement&>(element);
      e.value(line.start);
      e.value(line.end);
      return;
    }
    case kTypeArc: {
      const auto& arc = static_cast<const ArcElement&>(element);
      e.value(arc.centre);
      e.value(arc.xAxis);
      e.value(arc.yAxis);
      e.value(arc.radius);
      e.value(arc.start);
      e.value(arc.end);
      e.value(arc.arcFlag);
      return;
    }
    case kTypePolyline: {
      const auto& line = static_cast<const PolylineElement&>(element);
      e.array(line.points(), static_cast<std::size_t>(line.count()));
      return;
    }
    case kTypePolylineCurve: {
      const auto& line = static_cast<const PolylineCurveElement&>(element);
      e.array(line.points(), static_cast<std::size_t>(line.count()));
      return;
    }
    case kTypeSplineCurve: {
      const auto& curve = static_cast<const SplineCurveElement&>(element);
      e.value(curve.degree);
      e.array(curve.knots(), static_cast<std::size_t>(curve.knotCount()));
      e.array(curve.poles(), static_cast<std::size_t>(curve.poleCount()));
      return;
    }
    case kTypeGridSurface: {
      const auto& grid = static_cast<const GridSurfaceElement&>(element);
      // A 3 by 4 grid is written as 3, 4, the count 12 and then 12 points. A grid without rows has
      // no row(0) to point at, so neither count nor points follow, and gridSize expects none in
      // that case.
      e.value(grid.rows());
      e.value(grid.columns());
      // The rows lie back to back.
      if (grid.rows() > 0) e.array(grid.row(0), static_cast<std::size_t>(grid.rows()) * grid.columns());
      encodeTrim(e, grid.trimBoundary);
      return;
    }
    case kTypeSplineSurface: {
      const auto& surface = static_cast<const SplineSurfaceElement&>(element);
      e.value(surface.uDegree);
      e.value(surface.vDegree);
      // The knot counts appear here and again in front of each array: decodeSurface sizes both
      // knot arrays in one call, before it reaches the v array's own count.
      e.value(surface.uKnotCount());
      e.value(surface.vKnotCount());
      e.value(surface.poleRows());
      e.value(surface.poleColumns());
      e.array(surface.uKnots(), static_cast<std::size_t>(surface.uKnotCount()));
      e.array(surface.vKnots(), static_cast<std::size_t>(surface.vKnotCount()));
      if (surface.poleRows() > 0)
        e.array(surface.poleRow(0), static_cast<std::size_t>(surface.poleRows()) * surface.poleColumns());
      encodeTrim(e, surface.trimBoundary);
      return;
    }
    // An unknown type adds no body. Its type and bounds are still written by encodeElement, but
    // decodeBody refuses the type, so such an element does not come back.
    default: return;
  }
}

// Works for both polyline classes through their common member names. The line is resized before
// points() is called, so that the pointer refers to the new storage.
template <typename Line>
bool decodePoints(Decoder& d, Line& line) {
  std::size_t n = 0;
  return d.count<Point3>(n) && line.setPointCount(static_cast<int32_t>(n)) == 0 && d.items(line.points(), n);
}

// rows × columns items of T, checked against the bytes left before the
// grid is allocated.
template <typename T>
bool gridSize(Decoder& d, int32_t rows, int32_t columns, std::size_t& n) {
  // A negative value would turn into a huge one in the cast below.
  if (rows < 0 || columns < 0) return false;
  n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  // Mirrors the encoder, which writes no count word for a grid without rows.
  if (rows == 0) return true;
  std::size_t stored = 0;
  // The repeated count must equal the product: 3 rows of 4 columns need a stored 12, and for
  // Point3 at least 144 bytes behind it.
  return d.count<T>(stored) && stored == n;
}

bool decodeGrid(Decoder& d, GridSurfaceElement& grid) {
  int32_t rows = 0;
  int32_t columns = 0;
  std::size_t n = 0;
  if (!d.value(rows) || !d.value(columns) || !gridSize<Point3>(d, rows, columns, n)) return false;
  if (grid.setGrid(rows, columns) < 0 || (rows > 0 && !d.items(grid.row(0), n))) return false;
  return decodeTrim(d, grid.trimBoundary);
}

bool decodeSurface(Decoder& d, SplineSurfaceElement& surface) {
  int32_t ku = 0;
  int32_t kv = 0;
  int32_t rows = 0;
  int32_t columns = 0;
  if (!d.value(surface.uDegree) || !d.value(surface.vDegree) || !d.value(ku) || !d.value(kv) || !d.value(rows) ||
      !d.value(columns))
    return false;
  std::size_t n = 0;
  // n is reused for each array in turn: the u knots here, then the v knots, then the poles. Each
  // count must agree with the one read at the start.
  if (ku < 0 || kv < 0 || !d.count<float>(n) || n != static_cast<std::size_t>(ku)) return false;
  if (surface.setKnotCounts(ku, kv) < 0 || !d.items(surface.uKnots(), n)) return false;
  if (!d.count<float>(n) || n != static_cast<std::size_t>(kv) || !d.items(surface.vKnots(), n)) return false;
  if (!gridSize<WeightedPoint>(d, rows, columns, n) || surface.setPoleGrid(rows, columns) < 0) return false;
  if (rows > 0 && !d.items(surface.poleRow(0), n)) return false;
  return decodeTrim(d, surface.trimBoundary);
}

bool decodeBody(Decoder& d, Element& element) {
  switch (element.type) {
    case kTypePoint: return d.value(static_cast<PointElement&>(element).position);
    case kTypeLine: {
      auto& line = static_cast<LineElement&>(element);
      return d.value(line.start) && d.value(line.end);
    }
    case kTypeArc: {
      auto& arc = static_cast<ArcElement&>(element);
      return d.value(arc.centre) && d.value(arc.xAxis) && d.value(arc.yAxis) && d.value(arc.radius) &&
             d.value(arc.start) && d.value(arc.end) && d.value(arc.arcFlag);
    }
    case kTypePolyline: return decodePoints(d, static_cast<PolylineElement&>(element));
    case kTypePolylineCurve: return decodePoints(d, static_cast<PolylineCurveElement&>(element));
    case kTypeSplineCurve: {
      auto& curve = static_cast<SplineCurveElement&>(element);
      std::size_t k = 0;
      std::size_t p = 0;
      // Knots are sized and read before the pole count, since that count lies behind them in the
      // bytes.
      if (!d.value(curve.degree) || !d.count<float>(k) || curve.setKnotCount(static_cast<int32_t>(k)) < 0 ||
          !d.items(curve.knots(), k) || !d.count<WeightedPoint>(p) || curve.setPoleCount(static_cast<int32_t>(p)) < 0)
        return false;
      return d.items(curve.poles(), p);
    }
    case kTypeGridSurface: return decodeGrid(d, static_cast<GridSurfaceElement&>(element));
    case kTypeSplineSurface: return decodeSurface(d, static_cast<SplineSurfaceElement&>(element));
    default: return false;
  }
}

}  // namespace

// No length or end mark is written, so elements can stand back to back in one string; the type
// word alone tells the decoder how to read on.
void encodeElement(const Element& element, std::string& out) {
  Encoder e(out);
  e.value(element.type);
  encodeBody(e, element);
  // The cached bounds last: filling the arrays above resets them on decoding.
  e.value(element.bounds);
  e.value(element.boundsValid);
  e.value(element.notOwned);
}

// The position is handed back only on success; after a nullptr the caller's at is unchanged.
std::unique_ptr<Element> decodeElement(const char* data, std::size_t size, std::size_t& at) {
  if (at > size) return nullptr;
  Decoder d(data, size, at);
  int32_t type = 0;
  if (!d.value(type)) return nullptr;
  std::unique_ptr<Element> element = createElement(type);
  // decodeBody casts by element->type, so the created element must carry the type that was read
  // before its body is filled.
  if (element == nullptr || element->type != type || !decodeBody(d, *element)) return nullptr;
  if (!d.value(element->bounds) || !d.value(element->boundsValid) || !d.value(element->notOwned)) return nullptr;
  at = d.at();
  return element;
}

}  // namespace varno::cad
