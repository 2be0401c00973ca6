// SPDX-License-Identifier: Apache-2.0
// Polylines, polygons, Bézier runs, lines, rectangles and ellipses.
#include <algorithm>
#include <cmath>
#include <limits>

#include "metafile/metafile_translator.h"
#include "metafile/translator_records.h"

namespace varno::metafile {

using converter::FlatWriter;
using converter::Point;
using detail::Box;
using detail::logicalPoint;
using detail::pointAt;
using detail::readBox;
using detail::storePoint;
using format::loadI32;
using platform::EmfRecord;

namespace {

// Offsets inside the records.
constexpr std::size_t kPolyCountOffset = 24;
// The shared header of both layouts ends in a count at 24. A single run has its points at 28,
// while a record of several runs has its per-run counts at 32 and its points right behind them.
constexpr std::size_t kPolyPointsOffset = 28;
constexpr std::size_t kPolyPolyCountsOffset = 32;

// Compared with a length after mapping, so the limit is in drawing units, not in logical units of
// the record.
constexpr double kShortestLine = 1e-12;

// Holds only for the poly records that polyRecord and polyPolyRecord pass in: any type numbered
// above the 16-bit forms would be taken for narrow too.
bool isWide(std::uint32_t type) {
  return type < kEmrPolyBezier16;  // the 16-bit forms are numbered 85 to 91
}

}  // namespace

// The first value replaces whatever greatestY_ holds, so a drawing that lies wholly below zero is
// measured correctly: -5 and then -8 leave -5, where a start at 0 would leave 0.
void MetafileTranslator::measureMappedY(double mappedY) {
  if (firstPoint_) {
    greatestY_ = mappedY;
    firstPoint_ = false;
  } else if (mappedY > greatestY_) {
    greatestY_ = mappedY;
  }
}

void MetafileTranslator::measure(double x, double y) { measureMappedY(mapPoint(x, y).y); }

// Gives the same result as calling measure for each point. Without a world transform the mapped y
// depends on y alone, so the second half skips the full mapping: with scaleY_ 0.5 and offsetY_ 10,
// y = 40 gives 30.
template <std::size_t PointBytes>
void MetafileTranslator::measureRun(const std::uint8_t* points, std::size_t count) {
  if (count == 0) return;
  if (!worldIdentity_) {
    for (std::size_t i = 0; i < count; ++i) measure(pointAt<PointBytes>(points, i).x, pointAt<PointBytes>(points, i).y);
    return;
  }
  std::size_t i = 0;
  // The first point of all must go through measure, which clears firstPoint_ and gives the loop
  // below a real value to compare with. Its x may be 0 because x has no influence on y here.
  if (firstPoint_) {
    measure(0.0, pointAt<PointBytes>(points, 0).y);
    i = 1;
  }
  // The maximum is kept in a local and stored once after the loop, not once per point.
  double greatest = greatestY_;
  for (; i < count; ++i) {
    const double mappedY = pointAt<PointBytes>(points, i).y * scaleY_ + offsetY_;
    if (mappedY > greatest) greatest = mappedY;
  }
  greatestY_ = greatest;
}

// Runs once per pass. The measure pass only raises greatestY_, the other writes the record; both
// have to move the current position alike, since later records start from it.
void MetafileTranslator::polyRecord(const EmfRecord& record) {
  if (record.size < kPolyPointsOffset) return;
  const std::int32_t count = loadI32(record.data + kPolyCountOffset);
  if (count < 0) return;
  const std::size_t pointBytes = isWide(record.type) ? 8 : 4;
  // The room is compared in 64 bits, where 2^31 - 1 points of 8 bytes cannot overflow, and the
  // size test above keeps the subtraction from wrapping. A 60-byte record has room for 32 bytes,
  // so 4 wide points pass and 5 are dropped.
  if (std::uint64_t{record.size} - kPolyPointsOffset < static_cast<std::uint64_t>(count) * pointBytes) {
    return;
  }
  const std::uint8_t* points = record.data + kPolyPointsOffset;

  if (pass_ == Pass::Measure) {
    if (pointBytes == 8) {
      measureRun<8>(points, static_cast<std::size_t>(count));
    } else {
      measureRun<4>(points, static_cast<std::size_t>(count));
    }
    const bool to = record.type == kEmrPolylineTo || record.type == kEmrPolylineTo16 ||
                    record.type == kEmrPolyBezierTo || record.type == kEmrPolyBezierTo16;
    // Text that updates the current position is placed from it in this pass too, so it has to be
    // tracked even though nothing is drawn.
    if (to && count > 0) state_.currentPosition = logicalPoint(points, count - 1, pointBytes);
    return;
  }
  switch (record.type) {
    case kEmrPolyline:
    case kEmrPolyline16: writeRun(converter::kRecordPolyline, false, points, count, pointBytes, false); break;
    case kEmrPolygon:
    case kEmrPolygon16:
      // An empty polygon leaves no record, whereas an empty polyline still reaches writeRun and
      // gives a record of 0 points.
      if (count > 0) writeRun(converter::kRecordPolyline, false, points, count, pointBytes, true);
      break;
    case kEmrPolyBezier:
    case kEmrPolyBezier16: writeRun(converter::kRecordBezier, false, points, count, pointBytes, false); break;
    case kEmrPolylineTo:
    case kEmrPolylineTo16:
    case kEmrPolyBezierTo:
    case kEmrPolyBezierTo16: {
      const bool bezier = record.type == kEmrPolyBezierTo || record.type == kEmrPolyBezierTo16;
      // These records hold only the points after the current position, so writeRun puts that
      // position first: 3 Bézier points become a record of 4.
      writeRun(bezier ? converter::kRecordBezier : converter::kRecordPolyline, true, points, count, pointBytes, false);
      // Must follow writeRun, which reads the old position as its leading point.
      if (count > 0) state_.currentPosition = logicalPoint(points, count - 1, pointBytes);
      break;
    }
    default: break;
  }
}

// The layout is checked in full before anything is measured or written, so a bad count in the last
// run drops the whole record. The total is summed from the counts; the word at 28 is not read.
void MetafileTranslator::polyPolyRecord(const EmfRecord& record) {
  if (record.size < kPolyPolyCountsOffset) return;
  const std::int32_t polygons = loadI32(record.data + kPolyCountOffset);
  if (polygons < 0) return;
  const std::uint64_t room = std::uint64_t{record.size} - kPolyPolyCountsOffset;
  // Dividing avoids a product: with 10 bytes of room, 10 / 4 = 2 counts fit and 3 are refused.
  if (room / 4 < static_cast<std::uint64_t>(polygons)) return;
  const std::uint8_t* counts = record.data + kPolyPolyCountsOffset;
  std::uint64_t total = 0;
  for (std::int32_t i = 0; i < polygons; ++i) {
    const std::int32_t count = loadI32(counts + 4 * static_cast<std::size_t>(i));
    if (count < 0) return;
    total += static_cast<std::uint64_t>(count);
    if (total > room) return;  // cannot fit, whatever the point width
  }
  const std::size_t pointBytes = isWide(record.type) ? 8 : 4;
  // Cannot wrap, as the counts are known to fit. With 48 bytes of room and 2 runs, 40 bytes
  // remain: 5 wide points pass, 6 do not.
  if (room - 4 * static_cast<std::uint64_t>(polygons) < total * pointBytes) return;
  const std::uint8_t* points = counts + 4 * static_cast<std::size_t>(polygons);

  if (pass_ == Pass::Measure) {
    // The points of all runs lie back to back, so one pass over the total covers them.
    if (pointBytes == 8) {
      measureRun<8>(points, static_cast<std::size_t>(total));
    } else {
      measureRun<4>(points, static_cast<std::size_t>(total));
    }
    return;
  }
  const bool closing = record.type == kEmrPolyPolygon || record.type == kEmrPolyPolygon16;
  for (std::int32_t i = 0; i < polygons; ++i) {
    const std::int32_t count = loadI32(counts + 4 * static_cast<std::size_t>(i));
    if (!closing || count > 0) {
      writeRun(converter::kRecordPolyline, false, points, count, pointBytes, closing);
    }
    // Advances past the run whether or not it was written.
    points += static_cast<std::size_t>(count) * pointBytes;
  }
}

// Also fixes the start of the figure, to which closeFigure later draws its line.
void MetafileTranslator::moveTo(const EmfRecord& record) {
  if (record.size < 16) return;
  const LogicalPoint point = detail::pointField(record, 8);
  if (pass_ == Pass::Measure) measure(point.x, point.y);
  state_.currentPosition = point;
  figureStart_ = point;
}

void MetafileTranslator::lineTo(const EmfRecord& record) {
  if (record.size < 16) return;
  const LogicalPoint point = detail::pointField(record, 8);
  if (pass_ == Pass::Measure) {
    measure(point.x, point.y);
    state_.currentPosition = point;
    return;
  }
  const Point from = mapPoint(state_.currentPosition);
  const Point to = mapPoint(point);
  // A line that maps to almost nothing is left out, but the position still moves to its end. A
  // distance that is not a number fails the test as well.
  if (FlatWriter::pointDistance(from, to) >= kShortestLine) writeSegment(state_.currentPosition, point);
  state_.currentPosition = point;
}

void MetafileTranslator::closeFigure() { writeSegment(state_.currentPosition, figureStart_); }

void MetafileTranslator::rectangle(const EmfRecord& record) {
  Box r;
  if (!readBox(record, r)) return;
  const LogicalPoint corners[5] = {{1.0 * r.left, 1.0 * r.top},
                                   {1.0 * r.right, 1.0 * r.top},
                                   {1.0 * r.right, 1.0 * r.bottom},
                                   {1.0 * r.left, 1.0 * r.bottom},
                                   {1.0 * r.left, 1.0 * r.top}};
  if (pass_ == Pass::Measure) {
    // The fifth corner repeats the first. All four are needed because a world transform may turn
    // the box.
    for (int i = 0; i < 4; ++i) measure(corners[i].x, corners[i].y);
    return;
  }
  if (!shapeDraws(true)) return;
  double data[15];
  for (int i = 0; i < 5; ++i) {
    const Point p = mapPoint(corners[i]);
    data[3 * i] = p.x;
    data[3 * i + 1] = p.y;
    data[3 * i + 2] = 0.0;
  }
  checkWritten(writer_.writeElement(converter::kRecordPolyline, 5, data));
}

void MetafileTranslator::ellipse(const EmfRecord& record) {
  Box r;
  if (!readBox(record, r)) return;
  if (state_.world.m12 != 0.0 || state_.world.m21 != 0.0) {
    // Turned or sheared: one arc whose frame carries the whole affine map.
    arcSpan(detail::ellipseOf(r), 0.0, 2.0 * M_PI, true);
    return;
  }
  if (pass_ == Pass::Measure) {
    // Without turning or shearing, two opposite corners already hold the least and the greatest y.
    measure(r.left, r.top);
    measure(r.right, r.bottom);
    return;
  }
  if (!shapeDraws(true)) return;
  const Point a = mapPoint(r.left, r.top);
  const Point b = mapPoint(r.right, r.bottom);
  const double cx = (a.x + b.x) * 0.5;
  const double cy = (a.y + b.y) * 0.5;
  const double radius = std::fabs(b.y - a.y) * 0.5;
  if (!(radius > 0.0)) return;  // zero height: no circle to stretch
  // The circle takes its radius from the height and is stretched in x by k about its centre. For a
  // box 40 wide and 20 high at cx = 100, the radius is 10, k is 2 and the offset (1 - k) * cx is
  // -100, so x = 110 lands on 2 * 110 - 100 = 120, the right edge.
  const double k = (std::fabs(b.x - a.x) * 0.5) / radius;
  if (!std::isfinite(k)) return;
  const double data[20] = {cx,  cy,  0.0, radius,          //
                           k,   0.0, 0.0, (1.0 - k) * cx,  //
                           0.0, 1.0, 0.0, 0.0,             //
                           0.0, 0.0, 1.0, 0.0,             //
                           0.0, 0.0, 0.0, 1.0};
  checkWritten(writer_.writeElement(converter::kRecordArc, 0, data));
}

void MetafileTranslator::writeRun(std::int32_t kind, bool leadingCurrent, const std::uint8_t* points,
                                  std::int32_t count, std::size_t pointBytes, bool closing) {
  if (!shapeDraws(closing)) return;
  // Counted in 64 bits, since the added leading and closing points could push an int32 count past
  // its limit. A closed run of 4 points is written as 5.
  const std::int64_t total = std::int64_t{count} + (leadingCurrent ? 1 : 0) + (closing && count > 0 ? 1 : 0);
  const std::int64_t length = format::pointListRecordLength(total);
  if (length > std::numeric_limits<std::int32_t>::max() ||  // no drawing record holds it
      writer_.beginRecord(kind, static_cast<std::int32_t>(length), writer_.currentPenStyle()) < 0) {
    failed_ = true;
    return;
  }
  writer_.putInt32(static_cast<std::int32_t>(total));

  // The points go straight into the writer's buffer, at most kRunPoints of
  // them at a time (a room of the size that is left, so that a short record
  // flushes the buffer only when it is nearly full).
  if (leadingCurrent) {
    storePoint(writer_.reserve(24), mapPoint(state_.currentPosition));
    writer_.append(24);
  }
  // 2730 points of 24 bytes are 65520 bytes, the most that stays within 65536. A run of 6000
  // points goes out as 2730, 2730 and 540.
  constexpr std::size_t kRunPoints = 2730;  // 64 KiB
  const std::size_t n = static_cast<std::size_t>(count);
  for (std::size_t done = 0; done < n;) {
    const std::size_t run = std::min(n - done, kRunPoints);
    // The pointer is asked for anew in each round, as reserve may flush the buffer. The bytes
    // count as written only after append, which has to name the same size.
    std::uint8_t* out = writer_.reserve(24 * run);
    if (pointBytes == 8) {
      storeMapped<8>(points, done, run, out);
    } else {
      storeMapped<4>(points, done, run, out);
    }
    writer_.append(24 * run);
    done += run;
  }
  if (closing && count > 0) {
    storePoint(writer_.reserve(24), mapPoint(logicalPoint(points, 0, pointBytes)));
    writer_.append(24);
  }
  writer_.endRecord();
}

// Here from and count are in points, not bytes, and out must have room for 24 * count bytes.
template <std::size_t PointBytes>
void MetafileTranslator::storeMapped(const std::uint8_t* points, std::size_t from, std::size_t count,
                                     std::uint8_t* out) const {
  for (std::size_t i = 0; i < count; ++i) storePoint(out + 24 * i, mapPoint(pointAt<PointBytes>(points, from + i)));
}

void MetafileTranslator::writeSegment(const LogicalPoint& from, const LogicalPoint& to, bool closed) {
  if (!shapeDraws(closed)) return;
  const Point a = mapPoint(from);
  const Point b = mapPoint(to);
  const double data[6] = {a.x, a.y, 0.0, b.x, b.y, 0.0};
  checkWritten(writer_.writeElement(converter::kRecordPolyline, 2, data));
}

}  // namespace varno::metafile
