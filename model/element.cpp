// SPDX-License-Identifier: Apache-2.0
// The element classes of the drawing model: each kind's geometry, its
// bounds, and how it writes itself through the drawing stream; the factory
// that makes an element from its type code.
#include "model/element.h"

#include <algorithm>
#include <limits>

#include "model/drawing_stream.h"

namespace varno {

namespace {

// Widest span an arc keeps when read: 2π − 0.001 from the float π, as a
// double (the float 0.001f would put the bound half an ulp too high).
constexpr double kArcSpanLimit = static_cast<double>(kTwoPi) - 0.001;

// Saturating arithmetic for byte counts taken from a stream.
int64_t saturatedProduct(int64_t count, int64_t size) {
  // Zero is answered first, which also keeps the division below from dividing by zero. Both
  // arguments must be non-negative, as counts from readCount are.
  if (count == 0 || size == 0) return 0;
  // Testing by division avoids the overflow itself. Two counts near 2^31 multiply to about 4.6e18,
  // which still fits, but a further 12 bytes per point does not, so the result stays at the
  // maximum.
  if (count > std::numeric_limits<int64_t>::max() / size) return std::numeric_limits<int64_t>::max();
  return count * size;
}

int64_t saturatedSum(int64_t first, int64_t second) {
  // The subtraction cannot overflow for a non-negative second. A saturated operand stays
  // saturated: with 16 and the maximum, 16 > 0 holds and the maximum is returned.
  if (first > std::numeric_limits<int64_t>::max() - second) return std::numeric_limits<int64_t>::max();
  return first + second;
}

// Reads a count that must not be negative.
int32_t readCount(DrawingStream& stream, int32_t& n) {
  const int32_t r = stream.readInt(n);
  if (r < 0) return r;
  // A negative count never reaches the callers' size arithmetic or allocation as a success; the
  // stream supplies the code for it.
  if (n < 0) return stream.requireBytes(-1);
  return 0;
}

// Box of a run of points with x, y, z members.
template <typename P>
void boxOf(const P* points, size_t n, float bounds[6]) {
  // Starts from the first point, not from zero, so x values 5 and 7 give 5 to 7 and not 0 to 7. It
  // needs at least one point, which cacheBoundsOf checks beforehand.
  bounds[0] = bounds[1] = points[0].x;
  bounds[2] = bounds[3] = points[0].y;
  bounds[4] = bounds[5] = points[0].z;
  for (size_t i = 1; i < n; ++i) {
    const P& p = points[i];
    if (p.x < bounds[0]) bounds[0] = p.x;
    if (p.x > bounds[1]) bounds[1] = p.x;
    if (p.y < bounds[2]) bounds[2] = p.y;
    if (p.y > bounds[3]) bounds[3] = p.y;
    if (p.z < bounds[4]) bounds[4] = p.z;
    if (p.z > bounds[5]) bounds[5] = p.z;
  }
}

// The box of the points into the element's bounds, unless they are valid
// and not forced; -1 (bounds left alone) when there are no points.
template <typename P>
int32_t cacheBoundsOf(Element& element, const P* points, size_t count, bool force) {
  // Emptiness is tested before the cache, so an element without points reports -1 even if
  // boundsValid is set.
  if (count == 0) return -1;
  if (element.boundsValid != 0 && !force) return 0;
  boxOf(points, count, element.bounds);
  element.boundsValid = 1;
  return 0;
}

// Stops at the first failing point; the ones before it keep the values just read. The array must
// already have been sized to n.
template <typename P>
int32_t readPoints3(DrawingStream& stream, P* points, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const int32_t r = stream.readCoords3(points[i]);
    if (r < 0) return r;
  }
  return 0;
}

// Writes the coordinates only. The caller must have written the count first, because the reader
// sizes its array from it.
template <typename P>
int32_t writePoints3(DrawingStream& stream, const P* points, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const int32_t r = stream.writeCoords3(points[i]);
    if (r < 0) return r;
  }
  return 0;
}

// Four values per pole, the weight included, hence the 16 bytes per pole in the size checks of the
// spline readers.
int32_t readPoints4(DrawingStream& stream, WeightedPoint* points, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const int32_t r = stream.readCoords4(points[i]);
    if (r < 0) return r;
  }
  return 0;
}

int32_t writePoints4(DrawingStream& stream, const WeightedPoint* points, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const int32_t r = stream.writeCoords4(points[i]);
    if (r < 0) return r;
  }
  return 0;
}

// Reads the first and last value of a knot array into their places (when
// the array has any), to be read over by the full array that follows.
int32_t readEndKnots(DrawingStream& stream, std::vector<float>& knots) {
  float first = 0.0f;
  float last = 0.0f;
  int32_t r = stream.readInt(first);
  if (r == 0) r = stream.readInt(last);
  if (r < 0) return r;
  // Both values have been taken from the stream by now even when there are no knots, so the
  // position still matches what writeEndKnots wrote. With a single knot, front and back are the
  // same place and the last value stays.
  if (!knots.empty()) {
    knots.front() = first;
    knots.back() = last;
  }
  return 0;
}

// Always writes two values, zeros for an empty array, so the pair has a fixed size of 8 bytes in
// the stream.
int32_t writeEndKnots(DrawingStream& stream, const std::vector<float>& knots) {
  const float first = knots.empty() ? 0.0f : knots.front();
  const float last = knots.empty() ? 0.0f : knots.back();
  int32_t r = stream.writeInt(first);
  if (r == 0) r = stream.writeInt(last);
  return r;
}

}  // namespace

// --- Element --------------------------------------------------------------

Element::~Element() = default;

int32_t Element::read(DrawingStream& /*stream*/) { return 0; }
int32_t Element::write(DrawingStream& /*stream*/) { return 0; }

int32_t Element::getBounds(float out[6]) {
  // Uses the cached box if there is one. The setters and read clear boundsValid, but writing a
  // public field such as a position, or a point through its reference, does not; after that the
  // caller must clear the flag or call computeBounds(true).
  const int32_t r = computeBounds(false);
  if (r < 0) return r;
  std::copy(bounds, bounds + 6, out);
  return 0;
}

// --- PointElement ---------------------------------------------------------

int32_t PointElement::computeBounds(bool force) { return cacheBoundsOf(*this, &position, 1, force); }

int32_t PointElement::read(DrawingStream& stream) {
  // Cleared before the first transfer, here and in the other readers, so that a read failing
  // halfway cannot leave the old box marked valid over changed geometry.
  boundsValid = 0;
  return stream.readCoords3(position);
}

int32_t PointElement::write(DrawingStream& stream) { return stream.writeCoords3(position); }

// --- LineElement ----------------------------------------------------------

int32_t LineElement::computeBounds(bool force) {
  // Copies both ends into an array so that the shared box helper can run over them; start and end
  // may be in either order on each axis.
  const Point3 ends[2] = {start, end};
  return cacheBoundsOf(*this, ends, 2, force);
}

int32_t LineElement::read(DrawingStream& stream) {
  boundsValid = 0;
  int32_t r = stream.readCoords3(start);
  if (r == 0) r = stream.readCoords3(end);
  return r;
}

int32_t LineElement::write(DrawingStream& stream) {
  int32_t r = stream.writeCoords3(start);
  if (r == 0) r = stream.writeCoords3(end);
  return r;
}

// --- PointArray -----------------------------------------------------------

int32_t PointArray::resizePoints(int32_t n) {
  if (n < 0) return -1;
  // Replaces the whole array, so earlier points are lost even when the size grows. The bounds flag
  // lives in Element, out of reach here, so each setPointCount clears it after calling this.
  points_.assign(static_cast<size_t>(n), Point3());
  return 0;
}

// --- PolylineElement ------------------------------------------------------

int32_t PolylineElement::setPointCount(int32_t n) {
  const int32_t r = resizePoints(n);
  // A refused count leaves the points as they were, so the cached box still holds and is kept.
  if (r == 0) boundsValid = 0;
  return r;
}

int32_t PolylineElement::computeBounds(bool force) {
  return cacheBoundsOf(*this, points_.data(), points_.size(), force);
}

int32_t PolylineElement::read(DrawingStream& stream) {
  boundsValid = 0;
  int32_t n = 0;
  int32_t r = readCount(stream, n);
  // Three 4-byte floats per point. The stream is asked for the bytes before setPointCount
  // allocates, so a failure there costs no memory.
  if (r == 0) r = stream.requireBytes(saturatedProduct(n, 12));
  if (r == 0) r = setPointCount(n);
  if (r < 0) return r;
  return readPoints3(stream, points_.data(), points_.size());
}

int32_t PolylineElement::write(DrawingStream& stream) {
  const int32_t r = stream.writeInt(count());
  if (r < 0) return r;
  return writePoints3(stream, points_.data(), points_.size());
}

// --- ArcElement -----------------------------------------------------------

int32_t ArcElement::computeBounds(bool force) {
  if (boundsValid != 0 && !force) return 0;
  // Takes the box of the full sphere around the centre, ignoring the axes and the span. Centre
  // (10, 0, 0) with radius 2 gives x 8 to 12 and y and z -2 to 2, even for a quarter arc, so the
  // box can be larger than the arc.
  bounds[0] = centre.x - radius;
  bounds[1] = centre.x + radius;
  bounds[2] = centre.y - radius;
  bounds[3] = centre.y + radius;
  bounds[4] = centre.z - radius;
  bounds[5] = centre.z + radius;
  boundsValid = 1;
  return 0;
}

int32_t ArcElement::read(DrawingStream& stream) {
  boundsValid = 0;
  int32_t r = stream.readCoords3(centre);
  if (r == 0) r = stream.readCoords3(xAxis);
  if (r == 0) r = stream.readCoords3(yAxis);
  if (r == 0) r = stream.readInt(start);
  if (r == 0) r = stream.readInt(end);
  if (r < 0) return r;
  // The stream holds the axes multiplied by the radius, so the radius must be taken from xAxis
  // before it is normalised. An xAxis of (0, 3, 0) gives radius 3 and axis (0, 1, 0). The length
  // of yAxis is not used.
  radius = xAxis.length();
  // Both axes are normalised even when the first one cannot be.
  const int32_t xNormalised = xAxis.normalise();
  const int32_t yNormalised = yAxis.normalise();
  if (xNormalised < 0 || yNormalised < 0) return -1;
  // A wider span is replaced and its start dropped: start 1 and end 8 span 7, so the arc becomes 0
  // to about 6.2822. A full circle of 0 to 2π is also over the limit and comes back as that range.
  // Negative spans pass unchanged.
  if (static_cast<double>(end - start) > kArcSpanLimit) {
    start = 0.0f;
    end = static_cast<float>(kArcSpanLimit);
  }
  return 0;
}

int32_t ArcElement::write(DrawingStream& stream) {
  int32_t r = stream.writeCoords3(centre);
  // Scaling the unit axes is how the radius travels; it has no field of its own in this form.
  // arcFlag is not part of it either.
  if (r == 0) r = stream.writeCoords3(xAxis.scaled(radius));
  if (r == 0) r = stream.writeCoords3(yAxis.scaled(radius));
  if (r == 0) r = stream.writeInt(start);
  if (r == 0) r = stream.writeInt(end);
  return r;
}

// --- PolylineCurveElement -------------------------------------------------

int32_t PolylineCurveElement::setPointCount(int32_t n) {
  const int32_t r = resizePoints(n);
  if (r == 0) boundsValid = 0;
  return r;
}

int32_t PolylineCurveElement::computeBounds(bool force) {
  return cacheBoundsOf(*this, points_.data(), points_.size(), force);
}

int32_t PolylineCurveElement::parameterRange(float out[2]) {
  // The range is fixed at 0 to 1, whatever the number of points or their spacing.
  out[0] = 0.0f;
  out[1] = 1.0f;
  return 0;
}

int32_t PolylineCurveElement::read(DrawingStream& stream) {
  boundsValid = 0;
  int32_t n = 0;
  int32_t r = readCount(stream, n);
  // 8 bytes for the two range values and 12 per point, so 3 points need 44.
  if (r == 0) r = stream.requireBytes(saturatedSum(8, saturatedProduct(n, 12)));
  if (r == 0) r = setPointCount(n);
  if (r < 0) return r;
  float range[2];
  // The stored range is read only to move past it; parameterRange does not depend on it.
  r = stream.readInts(range, 2);
  if (r < 0) return r;
  return readPoints3(stream, points_.data(), points_.size());
}

int32_t PolylineCurveElement::write(DrawingStream& stream) {
  int32_t r = stream.writeInt(count());
  // The literals must stay floats, since read takes this pair back as floats.
  if (r == 0) r = stream.writeInt(0.0f);
  if (r == 0) r = stream.writeInt(1.0f);
  if (r < 0) return r;
  return writePoints3(stream, points_.data(), points_.size());
}

// --- SplineCurveElement ---------------------------------------------------

int32_t SplineCurveElement::setKnotCount(int32_t k) {
  if (k < 0) return -1;
  // Knots have no part in the box, which is built from the poles, so boundsValid is left alone.
  // The degree is not adjusted; a caller that changes the counts must set it to match.
  knots_.assign(static_cast<size_t>(k), 0.0f);
  return 0;
}

int32_t SplineCurveElement::setPoleCount(int32_t p) {
  if (p < 0) return -1;
  poles_.assign(static_cast<size_t>(p), WeightedPoint());
  boundsValid = 0;
  return 0;
}

int32_t SplineCurveElement::computeBounds(bool force) {
  // This is the box of the poles, not of the curve itself, and the weights are not considered.
  return cacheBoundsOf(*this, poles_.data(), poles_.size(), force);
}

int32_t SplineCurveElement::parameterRange(float out[2]) {
  if (knots_.empty()) return -1;
  out[0] = knots_.front();
  out[1] = knots_.back();
  return 0;
}

int32_t SplineCurveElement::read(DrawingStream& stream) {
  boundsValid = 0;
  int32_t k = 0;
  int32_t p = 0;
  int32_t r = readCount(stream, k);
  if (r == 0) r = readCount(stream, p);
  // 8 bytes of end knots, 4 per knot and 16 per pole. With 8 knots and 4 poles that is 8 + 32 + 64
  // = 104.
  if (r == 0) r = stream.requireBytes(saturatedSum(8, saturatedSum(saturatedProduct(k, 4), saturatedProduct(p, 16))));
  if (r < 0) return r;
  // The degree is not stored but follows from the counts: 8 knots and 4 poles give 3.
  degree = k - p - 1;
  // The knots must be sized first, as both the end pair and the full array are read into existing
  // places.
  r = setKnotCount(k);
  if (r == 0) r = readEndKnots(stream, knots_);
  if (r == 0) r = stream.readInts(knots_.data(), k);
  if (r == 0) r = setPoleCount(p);
  if (r < 0) return r;
  return readPoints4(stream, poles_.data(), poles_.size());
}

int32_t SplineCurveElement::write(DrawingStream& stream) {
  // The order here must match read exactly. As only the counts are written, a degree that
  // disagrees with them does not survive a round trip.
  int32_t r = stream.writeInt(knotCount());
  if (r == 0) r = stream.writeInt(poleCount());
  if (r == 0) r = writeEndKnots(stream, knots_);
  if (r == 0) r = stream.writeInts(knots_.data(), knotCount());
  if (r < 0) return r;
  return writePoints4(stream, poles_.data(), poles_.size());
}

// --- GridSurfaceElement ---------------------------------------------------

int32_t GridSurfaceElement::setGrid(int32_t rows, int32_t columns) {
  if (rows < 0 || columns < 0) return -1;
  rows_ = rows;
  columns_ = columns;
  // Each factor is widened before multiplying: 50,000 by 50,000 is 2.5e9, more than an int32_t
  // holds.
  grid_.assign(static_cast<size_t>(rows) * static_cast<size_t>(columns), Point3());
  boundsValid = 0;
  return 0;
}

int32_t GridSurfaceElement::computeBounds(bool force) {
  return cacheBoundsOf(*this, grid_.data(), grid_.size(), force);  // rows × columns points
}

int32_t GridSurfaceElement::parameterRange(float out[4]) {
  // With a loop present the trim boundary decides the range, and a failure of its getBox is passed
  // on.
  if (trimBoundary.count() > 0) return trimBoundary.getBox(out);
  out[0] = 0.0f;
  out[1] = 1.0f;
  out[2] = 0.0f;
  out[3] = 1.0f;
  return 0;
}

int32_t GridSurfaceElement::read(DrawingStream& stream) {
  boundsValid = 0;
  int32_t rows = 0;
  int32_t columns = 0;
  int32_t r = readCount(stream, rows);
  if (r == 0) r = readCount(stream, columns);
  // 16 bytes for the four range values and 12 per point: a 2 by 3 grid needs 16 + 72 = 88. The
  // trim boundary that follows is not counted in this.
  if (r == 0) r = stream.requireBytes(saturatedSum(16, saturatedProduct(saturatedProduct(rows, columns), 12)));
  if (r == 0) r = setGrid(rows, columns);
  if (r < 0) return r;
  float range[4];
  // Read to keep the position right, then dropped; the range is worked out by parameterRange.
  r = stream.readInts(range, 4);
  if (r == 0) r = readPoints3(stream, grid_.data(), grid_.size());
  if (r < 0) return r;
  return trimBoundary.read(stream);
}

int32_t GridSurfaceElement::write(DrawingStream& stream) {
  int32_t r = stream.writeInt(rows_);
  if (r == 0) r = stream.writeInt(columns_);
  // The untrimmed range is written even when a trim boundary narrows what parameterRange reports.
  const float range[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  if (r == 0) r = stream.writeInts(range, 4);
  if (r == 0) r = writePoints3(stream, grid_.data(), grid_.size());
  if (r < 0) return r;
  return trimBoundary.write(stream);
}

// --- SplineSurfaceElement -------------------------------------------------

int32_t SplineSurfaceElement::setKnotCounts(int32_t ku, int32_t kv) {
  // Both counts are checked before either array is touched, so a refusal changes neither
  // direction.
  if (ku < 0 || kv < 0) return -1;
  uKnots_.assign(static_cast<size_t>(ku), 0.0f);
  vKnots_.assign(static_cast<size_t>(kv), 0.0f);
  return 0;
}

int32_t SplineSurfaceElement::setPoleGrid(int32_t nu, int32_t nv) {
  if (nu < 0 || nv < 0) return -1;
  // The row and column counts are stored along with the array because poleRow steps by
  // poleColumns_; the two must change together.
  poleRows_ = nu;
  poleColumns_ = nv;
  poles_.assign(static_cast<size_t>(nu) * static_cast<size_t>(nv), WeightedPoint());
  boundsValid = 0;
  return 0;
}

int32_t SplineSurfaceElement::computeBounds(bool force) {
  return cacheBoundsOf(*this, poles_.data(), poles_.size(), force);  // rows × columns poles
}

int32_t SplineSurfaceElement::parameterRange(float out[4]) {
  if (trimBoundary.count() > 0) return trimBoundary.getBox(out);
  if (uKnots_.empty() || vKnots_.empty()) return -1;
  out[0] = uKnots_.front();
  out[1] = uKnots_.back();
  out[2] = vKnots_.front();
  out[3] = vKnots_.back();
  return 0;
}

int32_t SplineSurfaceElement::read(DrawingStream& stream) {
  boundsValid = 0;
  int32_t ku = 0;
  int32_t kv = 0;
  int32_t nu = 0;
  int32_t nv = 0;
  int32_t r = readCount(stream, ku);
  if (r == 0) r = readCount(stream, kv);
  if (r == 0) r = readCount(stream, nu);
  if (r == 0) r = readCount(stream, nv);
  if (r == 0) {
    // 16 bytes for the two end pairs, 4 per knot and 16 per pole. With 8 knots and 4 poles in each
    // direction that is 16 + 64 + 256 = 336.
    const int64_t bytes = saturatedSum(saturatedSum(16, saturatedProduct(saturatedSum(ku, kv), 4)),
                                       saturatedProduct(saturatedProduct(nu, nv), 16));
    r = stream.requireBytes(bytes);
  }
  if (r < 0) return r;
  // Each direction gets its degree from its own counts, so 8 knots and 4 poles give 3.
  uDegree = ku - nu - 1;
  vDegree = kv - nv - 1;
  r = setKnotCounts(ku, kv);
  // Both end pairs come before either full array, so u and v alternate here; write keeps the same
  // order.
  if (r == 0) r = readEndKnots(stream, uKnots_);
  if (r == 0) r = readEndKnots(stream, vKnots_);
  if (r == 0) r = stream.readInts(uKnots_.data(), ku);
  if (r == 0) r = stream.readInts(vKnots_.data(), kv);
  if (r == 0) r = setPoleGrid(nu, nv);
  if (r < 0) return r;
  r = readPoints4(stream, poles_.data(), poles_.size());
  if (r < 0) return r;
  return trimBoundary.read(stream);
}

int32_t SplineSurfaceElement::write(DrawingStream& stream) {
  int32_t r = stream.writeInt(uKnotCount());
  if (r == 0) r = stream.writeInt(vKnotCount());
  if (r == 0) r = stream.writeInt(poleRows_);
  if (r == 0) r = stream.writeInt(poleColumns_);
  if (r == 0) r = writeEndKnots(stream, uKnots_);
  if (r == 0) r = writeEndKnots(stream, vKnots_);
  if (r == 0) r = stream.writeInts(uKnots_.data(), uKnotCount());
  if (r == 0) r = stream.writeInts(vKnots_.data(), vKnotCount());
  if (r == 0) r = writePoints4(stream, poles_.data(), poles_.size());
  if (r < 0) return r;
  return trimBoundary.write(stream);
}

// --- Factory --------------------------------------------------------------

std::unique_ptr<Element> createElement(int32_t type) {
  switch (type) {
    case kTypePoint: return std::make_unique<PointElement>();
    case kTypeLine: return std::make_unique<LineElement>();
    case kTypePolyline: return std::make_unique<PolylineElement>();
    // Codes 4 to 6 are accepted as arcs, but the constructor sets type 7, so a list that reads one
    // of them writes 7.
    case 4:
    case 5:
    case 6:
    case kTypeArc: return std::make_unique<ArcElement>();
    case kTypePolylineCurve: return std::make_unique<PolylineCurveElement>();
    case kTypeGridSurface: return std::make_unique<GridSurfaceElement>();
    case kTypeSplineCurve: return std::make_unique<SplineCurveElement>();
    case kTypeSplineSurface: return std::make_unique<SplineSurfaceElement>();
    // The curve and surface base codes also end here, as those classes are abstract.
    // ElementList::read turns the nullptr into -1.
    default: return nullptr;
  }
}

}  // namespace varno
