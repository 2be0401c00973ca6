#include "metafile/metafile_translator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "model/format/little_endian.h"

namespace varno::metafile {

using converter::FlatWriter;
using converter::Point;
using platform::EmfRecord;
using format::loadI16;
using format::loadI32;
using format::loadU32;
using format::storeDouble;

namespace {

// Offsets inside the records.
constexpr std::size_t kPolyCountOffset = 24;
constexpr std::size_t kPolyPointsOffset = 28;
constexpr std::size_t kPolyPolyCountsOffset = 32;

constexpr double kShortestLine = 1e-12;

// x, y and z = 0 of a mapped point, as a point list of the drawing holds it.
inline void storePoint(std::uint8_t* out, const Point& p) {
  storeDouble(out, p.x);
  storeDouble(out + 8, p.y);
  storeDouble(out + 16, 0.0);
}

template <std::size_t PointBytes>
LogicalPoint pointAt(const std::uint8_t* points, std::size_t index) {
  const std::uint8_t* p = points + PointBytes * index;
  if constexpr (PointBytes == 8) {
    return {loadI32(p), loadI32(p + 4)};
  } else {
    return {loadI16(p), loadI16(p + 2)};
  }
}

LogicalPoint logicalPoint(const std::uint8_t* points, std::size_t index, std::size_t pointBytes) {
  return pointBytes == 8 ? pointAt<8>(points, index) : pointAt<4>(points, index);
}

bool isWide(std::uint32_t type) {
  return type < kEmrPolyBezier16;  // the 16-bit forms are numbered 85 to 91
}

// The RECTL of EMR_RECTANGLE and EMR_ELLIPSE, at offset 8.
struct Box {
  std::int32_t left, top, right, bottom;
};

[[nodiscard]] bool readBox(const platform::EmfRecord& record, Box& box) {
  if (record.size < 24) return false;
  box = {loadI32(record.data + 8), loadI32(record.data + 12), loadI32(record.data + 16), loadI32(record.data + 20)};
  return true;
}

// Line styles of EMR_CREATEPEN and EMR_EXTCREATEPEN, by pen style 0..7.
constexpr std::int32_t kCreatePenStyles[8] = {0, 1, 1, 2, 2, 0, 0, 0};
constexpr std::int32_t kExtCreatePenStyles[8] = {0, 1, 1, 2, 2, 0, 0, 1};

}  // namespace

void MetafileTranslator::beginPass(Pass pass) {
  pass_ = pass;
  if (pass == Pass::Measure) firstPoint_ = true;
}

void MetafileTranslator::checkWritten(std::int32_t result) {
  if (result < 0) failed_ = true;
}

int MetafileTranslator::translateRecord(const EmfRecord& record) {
  if (failed_) return 0;
  switch (record.type) {
    case kEmrHeader:
      header(record);
      break;
    case kEmrPolyBezier:
    case kEmrPolygon:
    case kEmrPolyline:
    case kEmrPolyBezierTo:
    case kEmrPolylineTo:
    case kEmrPolyBezier16:
    case kEmrPolygon16:
    case kEmrPolyline16:
    case kEmrPolyBezierTo16:
    case kEmrPolylineTo16:
      polyRecord(record);
      break;
    case kEmrPolyPolyline:
    case kEmrPolyPolygon:
    case kEmrPolyPolyline16:
    case kEmrPolyPolygon16:
      polyPolyRecord(record);
      break;
    case kEmrSetWindowExtEx:
    case kEmrSetWindowOrgEx:
    case kEmrSetViewportExtEx:
    case kEmrSetViewportOrgEx: {
      if (record.size < 16) break;
      const double x = loadI32(record.data + 8);
      const double y = loadI32(record.data + 12);
      if (record.type == kEmrSetWindowExtEx) {
        windowExtX_ = x;
        windowExtY_ = y;
      } else if (record.type == kEmrSetWindowOrgEx) {
        windowOrgX_ = x;
        windowOrgY_ = y;
      } else if (record.type == kEmrSetViewportExtEx) {
        viewportExtX_ = x;
        viewportExtY_ = y;
      } else {
        viewportOrgX_ = x;
        viewportOrgY_ = y;
      }
      remap();
      break;
    }
    case kEmrSetMapMode:
      if (record.size < 12) break;
      mapMode_ = loadI32(record.data + 8);
      remap();
      break;
    case kEmrMoveToEx:
      moveTo(record);
      break;
    case kEmrLineTo:
      lineTo(record);
      break;
    case kEmrRectangle:
      rectangle(record);
      break;
    case kEmrEllipse:
      ellipse(record);
      break;
    case kEmrCloseFigure:
      if (pass_ == Pass::Emit) closeFigure();
      break;
    case kEmrCreatePen:
      if (pass_ == Pass::Emit) createPen(record, false);
      break;
    case kEmrExtCreatePen:
      if (pass_ == Pass::Emit) createPen(record, true);
      break;
    case kEmrBeginPath:
      if (pass_ != Pass::Emit) break;
      if (pathStartCount_ >= 0 && pathEndCount_ >= 0) discardPath();
      pathStartCount_ = writer_.elementCount();
      pathEndCount_ = -1;
      pathStartPosition_ = writer_.filePosition();
      break;
    case kEmrEndPath:
      if (pass_ == Pass::Emit) pathEndCount_ = writer_.elementCount();
      break;
    case kEmrFillPath:
      if (pass_ != Pass::Emit) break;
      if (pathStartCount_ >= 0) discardPath();
      pathStartCount_ = -1;
      pathEndCount_ = -1;
      break;
    case kEmrStrokeAndFillPath:
    case kEmrStrokePath:
      if (pass_ != Pass::Emit) break;
      pathStartCount_ = -1;
      pathEndCount_ = -1;
      break;
    case kEmrEof:
      if (pass_ == Pass::Emit) endOfRecords();
      break;
    default:
      break;  // everything else leaves the drawing as it is
  }
  return failed_ ? 0 : 1;
}

void MetafileTranslator::header(const EmfRecord& record) {
  if (record.size < platform::kEmfHeaderMinimumSize) return;
  deviceWidth_ = loadI32(record.data + 72);
  deviceHeight_ = loadI32(record.data + 76);
  deviceWidthMm_ = loadI32(record.data + 80);
  deviceHeightMm_ = loadI32(record.data + 84);
  mapMode_ = kMmText;
  windowExtX_ = windowExtY_ = 1.0;
  viewportExtX_ = viewportExtY_ = 1.0;
  windowOrgX_ = windowOrgY_ = 0.0;
  viewportOrgX_ = viewportOrgY_ = 0.0;
  // The mapping starts afresh too: when the device size cannot give one,
  // both passes map with the identity rather than with whatever the
  // records before left in force (for pass 2, the end of pass 1).
  scaleX_ = scaleY_ = 1.0;
  offsetX_ = offsetY_ = 0.0;
  remap();
}

void MetafileTranslator::remap() {
  const auto fixed = [this](double scale) {
    scaleX_ = scaleY_ = scale;
    offsetX_ = offsetY_ = 0.0;
  };
  switch (mapMode_) {
    case kMmText: {
      if (deviceWidth_ == 0.0 || deviceHeight_ == 0.0) return;
      const double kx = deviceWidthMm_ / deviceWidth_;
      const double ky = deviceHeightMm_ / deviceHeight_;
      scaleX_ = kx;
      offsetX_ = 0.0;
      scaleY_ = pass_ == Pass::Emit ? -ky : ky;
      offsetY_ = pass_ == Pass::Emit ? greatestY_ : 0.0;
      return;
    }
    case kMmLoMetric:
      fixed(0.1);
      return;
    case kMmHiMetric:
      fixed(0.01);
      return;
    case kMmLoEnglish:
      fixed(0.254);
      return;
    case kMmHiEnglish:
      fixed(0.0254);
      return;
    case kMmTwips:
      fixed(25.4 / 1440.0);
      return;
    case kMmIsotropic:
    case kMmAnisotropic: {
      if (deviceWidth_ == 0.0 || deviceHeight_ == 0.0) return;
      if (windowExtX_ == 0.0 || windowExtY_ == 0.0) return;
      const double kx = deviceWidthMm_ / deviceWidth_;
      const double ky = deviceHeightMm_ / deviceHeight_;
      const double rx = viewportExtX_ / windowExtX_;
      const double ry = viewportExtY_ / windowExtY_;
      scaleX_ = rx * kx;
      scaleY_ = ry * ky;
      offsetX_ = (viewportOrgX_ - rx * windowOrgX_) * kx;
      offsetY_ = (viewportOrgY_ - ry * windowOrgY_) * ky;
      // Window and viewport map onto device pixels, whose y axis runs
      // downward whatever the signs of the extents: a picture whose window
      // runs upward (negative y extent against a positive viewport) is as
      // upside down in device space as any other, so pass 2 flips every
      // mapping of these modes, as it does MM_TEXT.
      if (pass_ == Pass::Emit) {
        scaleY_ = -scaleY_;
        offsetY_ = greatestY_ - offsetY_;
      }
      return;
    }
    default:
      return;
  }
}

void MetafileTranslator::measure(std::int32_t y) {
  const double mappedY = y * scaleY_ + offsetY_;
  if (firstPoint_) {
    greatestY_ = mappedY;
    firstPoint_ = false;
  } else if (mappedY > greatestY_) {
    greatestY_ = mappedY;
  }
}

template <std::size_t PointBytes>
void MetafileTranslator::measureRun(const std::uint8_t* points, std::size_t count) {
  if (count == 0) return;
  std::size_t i = 0;
  if (firstPoint_) {
    measure(pointAt<PointBytes>(points, 0).y);
    i = 1;
  }
  double greatest = greatestY_;
  for (; i < count; ++i) {
    const double mappedY = pointAt<PointBytes>(points, i).y * scaleY_ + offsetY_;
    if (mappedY > greatest) greatest = mappedY;
  }
  greatestY_ = greatest;
}

void MetafileTranslator::polyRecord(const EmfRecord& record) {
  if (record.size < kPolyPointsOffset) return;
  const std::int32_t count = loadI32(record.data + kPolyCountOffset);
  if (count < 0) return;
  const std::size_t pointBytes = isWide(record.type) ? 8 : 4;
  if (std::uint64_t{record.size} - kPolyPointsOffset <
      static_cast<std::uint64_t>(count) * pointBytes) {
    return;
  }
  const std::uint8_t* points = record.data + kPolyPointsOffset;

  if (pass_ == Pass::Measure) {
    if (pointBytes == 8) {
      measureRun<8>(points, static_cast<std::size_t>(count));
    } else {
      measureRun<4>(points, static_cast<std::size_t>(count));
    }
    return;
  }
  switch (record.type) {
    case kEmrPolyline:
    case kEmrPolyline16:
      writeRun(converter::kRecordPolyline, false, points, count, pointBytes, false);
      break;
    case kEmrPolygon:
    case kEmrPolygon16:
      if (count > 0) writeRun(converter::kRecordPolyline, false, points, count, pointBytes, true);
      break;
    case kEmrPolyBezier:
    case kEmrPolyBezier16:
      writeRun(converter::kRecordBezier, false, points, count, pointBytes, false);
      break;
    case kEmrPolylineTo:
    case kEmrPolylineTo16:
    case kEmrPolyBezierTo:
    case kEmrPolyBezierTo16: {
      const bool bezier = record.type == kEmrPolyBezierTo || record.type == kEmrPolyBezierTo16;
      writeRun(bezier ? converter::kRecordBezier : converter::kRecordPolyline, true, points, count,
               pointBytes, false);
      if (count > 0) currentPosition_ = logicalPoint(points, count - 1, pointBytes);
      break;
    }
    default:
      break;
  }
}

void MetafileTranslator::polyPolyRecord(const EmfRecord& record) {
  if (record.size < kPolyPolyCountsOffset) return;
  const std::int32_t polygons = loadI32(record.data + kPolyCountOffset);
  if (polygons < 0) return;
  const std::uint64_t room = std::uint64_t{record.size} - kPolyPolyCountsOffset;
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
  if (room - 4 * static_cast<std::uint64_t>(polygons) < total * pointBytes) return;
  const std::uint8_t* points = counts + 4 * static_cast<std::size_t>(polygons);

  if (pass_ == Pass::Measure) {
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
    points += static_cast<std::size_t>(count) * pointBytes;
  }
}

void MetafileTranslator::moveTo(const EmfRecord& record) {
  if (record.size < 16) return;
  const LogicalPoint point{loadI32(record.data + 8), loadI32(record.data + 12)};
  if (pass_ == Pass::Measure) {
    measure(point.y);
    return;
  }
  currentPosition_ = point;
  figureStart_ = point;
}

void MetafileTranslator::lineTo(const EmfRecord& record) {
  if (record.size < 16) return;
  const LogicalPoint point{loadI32(record.data + 8), loadI32(record.data + 12)};
  if (pass_ == Pass::Measure) {
    measure(point.y);
    return;
  }
  const Point from = mapPoint(currentPosition_.x, currentPosition_.y);
  const Point to = mapPoint(point.x, point.y);
  if (FlatWriter::pointDistance(from, to) >= kShortestLine) writeSegment(currentPosition_, point);
  currentPosition_ = point;
}

void MetafileTranslator::closeFigure() { writeSegment(currentPosition_, figureStart_); }

void MetafileTranslator::rectangle(const EmfRecord& record) {
  Box r;
  if (!readBox(record, r)) return;
  if (pass_ == Pass::Measure) {
    measure(r.top);
    measure(r.bottom);
    return;
  }
  const Point corners[5] = {mapPoint(r.left, r.top), mapPoint(r.right, r.top), mapPoint(r.right, r.bottom),
                            mapPoint(r.left, r.bottom), mapPoint(r.left, r.top)};
  double data[15];
  for (int i = 0; i < 5; ++i) {
    data[3 * i] = corners[i].x;
    data[3 * i + 1] = corners[i].y;
    data[3 * i + 2] = 0.0;
  }
  checkWritten(writer_.writeElement(converter::kRecordPolyline, 5, data));
}

void MetafileTranslator::ellipse(const EmfRecord& record) {
  Box r;
  if (!readBox(record, r)) return;
  if (pass_ == Pass::Measure) {
    measure(r.top);
    measure(r.bottom);
    return;
  }
  const Point a = mapPoint(r.left, r.top);
  const Point b = mapPoint(r.right, r.bottom);
  const double cx = (a.x + b.x) * 0.5;
  const double cy = (a.y + b.y) * 0.5;
  const double radius = std::fabs(b.y - a.y) * 0.5;
  if (!(radius > 0.0)) return;  // zero height: no circle to stretch
  const double k = (std::fabs(b.x - a.x) * 0.5) / radius;
  if (!std::isfinite(k)) return;
  const double data[20] = {cx,  cy,  0.0, radius,                //
                           k,   0.0, 0.0, (1.0 - k) * cx,        //
                           0.0, 1.0, 0.0, 0.0,                   //
                           0.0, 0.0, 1.0, 0.0,                   //
                           0.0, 0.0, 0.0, 1.0};
  checkWritten(writer_.writeElement(converter::kRecordArc, 0, data));
}

void MetafileTranslator::createPen(const EmfRecord& record, bool extended) {
  std::uint32_t style, width, colour;
  if (extended) {
    if (record.size < 44) return;
    style = loadU32(record.data + 28) & 0x0Fu;
    width = loadU32(record.data + 32);
    colour = loadU32(record.data + 40);
  } else {
    if (record.size < 28) return;
    style = loadU32(record.data + 12);
    width = loadU32(record.data + 16);
    colour = loadU32(record.data + 24);
  }
  const std::int32_t* styles = extended ? kExtCreatePenStyles : kCreatePenStyles;
  converter::Pen pen;
  pen.lineStyle = style < 8 ? styles[style] : converter::kLineSolid;
  // A mirrored mapping (negative scale x) must not make every pen the
  // thinnest: the width is a length, taken through the scale's magnitude.
  pen.widthIndex = format::penWidthIndex(static_cast<double>(width) * std::fabs(scaleX_));
  pen.colourIndex = format::nearestColour(colour);
  writer_.setPen(pen);
}

void MetafileTranslator::endOfRecords() {
  if (pathStartCount_ >= 0 && pathEndCount_ >= 0) discardPath();
  pathStartCount_ = -1;
  pathEndCount_ = -1;
}

void MetafileTranslator::discardPath() { writer_.rollBack(pathStartPosition_, pathStartCount_); }

void MetafileTranslator::writeRun(std::int32_t kind, bool leadingCurrent,
                                  const std::uint8_t* points, std::int32_t count,
                                  std::size_t pointBytes, bool closing) {
  const std::int64_t total =
      std::int64_t{count} + (leadingCurrent ? 1 : 0) + (closing && count > 0 ? 1 : 0);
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
    storePoint(writer_.reserve(24), mapPoint(currentPosition_.x, currentPosition_.y));
    writer_.append(24);
  }
  constexpr std::size_t kRunPoints = 2730;  // 64 KiB
  const std::size_t n = static_cast<std::size_t>(count);
  for (std::size_t done = 0; done < n;) {
    const std::size_t run = std::min(n - done, kRunPoints);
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
    const LogicalPoint start = logicalPoint(points, 0, pointBytes);
    storePoint(writer_.reserve(24), mapPoint(start.x, start.y));
    writer_.append(24);
  }
  writer_.endRecord();
}

template <std::size_t PointBytes>
void MetafileTranslator::storeMapped(const std::uint8_t* points, std::size_t from, std::size_t count,
                                     std::uint8_t* out) const {
  for (std::size_t i = 0; i < count; ++i) {
    const LogicalPoint lp = pointAt<PointBytes>(points, from + i);
    storePoint(out + 24 * i, mapPoint(lp.x, lp.y));
  }
}

void MetafileTranslator::writeSegment(const LogicalPoint& from, const LogicalPoint& to) {
  const Point a = mapPoint(from.x, from.y);
  const Point b = mapPoint(to.x, to.y);
  const double data[6] = {a.x, a.y, 0.0, b.x, b.y, 0.0};
  checkWritten(writer_.writeElement(converter::kRecordPolyline, 2, data));
}

}  // namespace varno::metafile
