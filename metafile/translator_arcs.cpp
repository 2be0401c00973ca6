// SPDX-License-Identifier: Apache-2.0
// Arcs, chords, pies, angle arcs, rounded rectangles and EMR_POLYDRAW.
//
// An arc is an ellipse of the logical plane, (cx + a cos t, cy + b sin t),
// over a range of its parameter t. Its image under the affine map from
// logical units to millimetres is written as one kind-4 record: the mapped
// centre, a radius r and a frame matrix whose linear part B, with det B = 1,
// turns the circle of radius r about the centre into the mapped ellipse.
// The frame is chosen with a positive determinant, so that increasing
// angles run counterclockwise in the drawing; the arc direction of the
// metafile (EMR_SETARCDIRECTION) is taken as seen in the drawing, which
// shows the device upright.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "metafile/metafile_translator.h"
#include "metafile/translator_records.h"

namespace varno::metafile {

using converter::Point;
using detail::Box;
using detail::readBox;
using format::loadI32;
using detail::floatAt;
using platform::EmfRecord;

namespace {

constexpr double kTurn = 2.0 * M_PI;
constexpr double kDegrees = 180.0 / M_PI;

// PT_* of EMR_POLYDRAW.
constexpr std::uint8_t kPtCloseFigure = 1;
constexpr std::uint8_t kPtLineTo = 2;
constexpr std::uint8_t kPtBezierTo = 4;
constexpr std::uint8_t kPtMoveTo = 6;

LogicalPoint ellipsePoint(const LogicalEllipse& e, double t) {
  return {e.cx + e.a * std::cos(t), e.cy + e.b * std::sin(t)};
}

// The parameter where the ray from the centre through p meets the ellipse.
double rayAngle(const LogicalEllipse& e, const LogicalPoint& p) {
  return std::atan2((p.y - e.cy) * e.a, (p.x - e.cx) * e.b);
}

}  // namespace

void MetafileTranslator::sweptRange(const LogicalEllipse& e, double t0, double t1, bool clockwise, double& from,
                                    double& to) const {
  double l11, l12, l21, l22;
  linearMap(l11, l12, l21, l22);
  // The orientation of the drawing is that of pass 2, flipped or not.
  double det = (l11 * l22 - l12 * l21) * e.a * e.b;
  if (pass_ == Pass::Measure && flipsInEmit_) det = -det;
  const bool increasing = (det > 0.0) != clockwise;
  from = increasing ? t0 : t1;
  double span = std::fmod((increasing ? t1 : t0) - from, kTurn);
  if (!(span > 0.0)) span += kTurn;  // equal ends: the whole ellipse
  to = from + span;
}

void MetafileTranslator::arcSpan(const LogicalEllipse& e, double from, double to, bool closed) {
  double l11, l12, l21, l22;
  linearMap(l11, l12, l21, l22);
  double p11 = l11 * e.a, p12 = l12 * e.b, p21 = l21 * e.a, p22 = l22 * e.b;
  const Point centre = mapPoint(e.cx, e.cy);
  if (pass_ == Pass::Measure) {
    // The ends, and the lowest and highest points where the span holds them.
    measureMappedY(mapPoint(ellipsePoint(e, from)).y);
    measureMappedY(mapPoint(ellipsePoint(e, to)).y);
    const double extreme = std::atan2(p22, p21);
    for (double t : {extreme, extreme + M_PI}) {
      if (!std::isfinite(t)) continue;
      t += kTurn * std::ceil((from - t) / kTurn);
      if (t <= to) measureMappedY(centre.y + p21 * std::cos(t) + p22 * std::sin(t));
    }
    return;
  }
  if (!shapeDraws(closed)) return;
  const double det = p11 * p22 - p12 * p21;
  if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) return;  // flat: no arc to draw
  double start = from * kDegrees, end = to * kDegrees;
  if (det < 0.0) {  // a mirror image: turn the frame's y axis round
    p12 = -p12;
    p22 = -p22;
    start = -to * kDegrees;
    end = -from * kDegrees;
  }
  const double r = std::sqrt(std::fabs(det));
  const double b11 = p11 / r, b12 = p12 / r, b21 = p21 / r, b22 = p22 / r;
  const double frame[16] = {b11, b12, 0.0, centre.x - (b11 * centre.x + b12 * centre.y),
                            b21, b22, 0.0, centre.y - (b21 * centre.x + b22 * centre.y),
                            0.0, 0.0, 1.0, 0.0,
                            0.0, 0.0, 0.0, 1.0};
  if (writer_.beginRecord(converter::kRecordArc, format::kArcRecordLength, writer_.currentPenStyle()) < 0) {
    failed_ = true;
    return;
  }
  const double head[6] = {centre.x, centre.y, 0.0, r, start, end};
  writer_.putDoubles(head, 6);
  writer_.putInt32(1);
  writer_.putDoubles(frame, 16);
  writer_.endRecord();
}

void MetafileTranslator::writePoints(std::int32_t kind, const std::vector<LogicalPoint>& points, bool closed) {
  if (pass_ == Pass::Measure) {
    for (const LogicalPoint& p : points) measure(p.x, p.y);
    return;
  }
  if (!shapeDraws(closed)) return;
  std::vector<double> data;
  data.reserve(3 * points.size());
  for (const LogicalPoint& p : points) {
    const Point q = mapPoint(p);
    data.insert(data.end(), {q.x, q.y, 0.0});
  }
  checkWritten(writer_.writeElement(kind, static_cast<std::int32_t>(points.size()), data.data()));
}

// EMR_ARC, EMR_ARCTO, EMR_CHORD, EMR_PIE: the box, then the points whose
// rays from the centre give the start and the end.
void MetafileTranslator::arcRecord(const EmfRecord& record) {
  Box box;
  if (record.size < 40 || !readBox(record, box)) return;
  const LogicalEllipse e = detail::ellipseOf(box);
  const double t0 = rayAngle(e, detail::pointField(record, 24));
  const double t1 = rayAngle(e, detail::pointField(record, 32));
  double from, to;
  sweptRange(e, t0, t1, state_.clockwise, from, to);
  const LogicalPoint start = ellipsePoint(e, t0), end = ellipsePoint(e, t1);
  const bool closed = record.type == kEmrChord || record.type == kEmrPie;
  if (record.type == kEmrArcTo && pass_ == Pass::Emit) {
    writePoints(converter::kRecordPolyline, {state_.currentPosition, start}, false);
  }
  arcSpan(e, from, to, closed);
  if (record.type == kEmrChord) writePoints(converter::kRecordPolyline, {end, start}, true);
  if (record.type == kEmrPie) writePoints(converter::kRecordPolyline, {end, {e.cx, e.cy}, start}, true);
  if (record.type == kEmrArcTo) state_.currentPosition = end;
}

// EMR_ANGLEARC: centre, radius, start and sweep in degrees; the line from
// the current position to the arc's start, then the arc, which leaves the
// current position at its end.
void MetafileTranslator::angleArc(const EmfRecord& record) {
  if (record.size < 28) return;
  const LogicalEllipse e{static_cast<double>(loadI32(record.data + 8)), static_cast<double>(loadI32(record.data + 12)),
                         static_cast<double>(format::loadU32(record.data + 16)),
                         static_cast<double>(format::loadU32(record.data + 16))};
  const double startDeg = floatAt(record.data + 20), sweepDeg = floatAt(record.data + 24);
  if (!std::isfinite(startDeg) || !std::isfinite(sweepDeg)) return;
  // Logical y runs down the device: the angle a lies at (cos a, -sin a).
  const double t0 = -startDeg / kDegrees, t1 = -(startDeg + sweepDeg) / kDegrees;
  const LogicalPoint start = ellipsePoint(e, t0), end = ellipsePoint(e, t1);
  if (pass_ == Pass::Emit) writePoints(converter::kRecordPolyline, {state_.currentPosition, start}, false);
  // The sweep itself says how far the arc runs, so the span between the two
  // parameters is the arc, whichever way the mapping turns it.
  if (std::fabs(sweepDeg) >= 360.0) {
    arcSpan(e, t0, t0 + kTurn, false);
  } else if (sweepDeg != 0.0) {
    arcSpan(e, std::min(t0, t1), std::max(t0, t1), false);
  }
  state_.currentPosition = end;
}

// EMR_ROUNDRECT: the box and the corner ellipse's width and height; four
// quarter arcs and the four straight sides between them.
void MetafileTranslator::roundRect(const EmfRecord& record) {
  Box box;
  if (record.size < 32 || !readBox(record, box)) return;
  const double x0 = std::min(box.left, box.right), x1 = std::max(box.left, box.right);
  const double y0 = std::min(box.top, box.bottom), y1 = std::max(box.top, box.bottom);
  const double a = std::min(std::fabs(static_cast<double>(loadI32(record.data + 24))) * 0.5, (x1 - x0) * 0.5);
  const double b = std::min(std::fabs(static_cast<double>(loadI32(record.data + 28))) * 0.5, (y1 - y0) * 0.5);
  if (a > 0.0 && b > 0.0) {
    arcSpan({x1 - a, y0 + b, a, b}, -M_PI / 2, 0.0, true);
    arcSpan({x0 + a, y0 + b, a, b}, M_PI, 1.5 * M_PI, true);
    arcSpan({x0 + a, y1 - b, a, b}, M_PI / 2, M_PI, true);
    arcSpan({x1 - a, y1 - b, a, b}, 0.0, M_PI / 2, true);
  }
  const LogicalPoint sides[4][2] = {{{x0 + a, y0}, {x1 - a, y0}},
                                    {{x1, y0 + b}, {x1, y1 - b}},
                                    {{x1 - a, y1}, {x0 + a, y1}},
                                    {{x0, y1 - b}, {x0, y0 + b}}};
  for (const auto& side : sides) {
    if (side[0].x != side[1].x || side[0].y != side[1].y)
      writePoints(converter::kRecordPolyline, {side[0], side[1]}, true);
  }
}

// EMR_POLYDRAW, EMR_POLYDRAW16: points, then one type byte per point. Runs
// of line or Bézier points become one record each, from the current
// position; PT_CLOSEFIGURE adds the line back to the figure's start.
void MetafileTranslator::polyDraw(const EmfRecord& record) {
  if (record.size < 28) return;
  const std::int32_t count = loadI32(record.data + 24);
  const std::size_t pointBytes = record.type == kEmrPolyDraw ? 8 : 4;
  if (count < 0 || !detail::fits(record, 28, std::uint64_t(count) * (pointBytes + 1))) return;
  const std::uint8_t* points = record.data + 28;
  const std::uint8_t* types = points + pointBytes * static_cast<std::size_t>(count);
  if (pass_ == Pass::Measure) {
    for (std::int32_t i = 0; i < count; ++i) {
      const LogicalPoint p = detail::logicalPoint(points, static_cast<std::size_t>(i), pointBytes);
      measure(p.x, p.y);
      const std::uint8_t what = types[i] & static_cast<std::uint8_t>(~kPtCloseFigure);
      if (what == kPtMoveTo || what == kPtLineTo || what == kPtBezierTo) state_.currentPosition = p;
      if (what == kPtMoveTo) figureStart_ = p;
    }
    return;
  }
  std::vector<LogicalPoint> run;
  std::int32_t runKind = 0;
  const auto flush = [&] {
    if (run.size() > 1) writePoints(runKind, run, false);
    run.clear();
    runKind = 0;
  };
  for (std::int32_t i = 0; i < count && !failed_; ++i) {
    const std::uint8_t type = types[i];
    const LogicalPoint p = detail::logicalPoint(points, static_cast<std::size_t>(i), pointBytes);
    const std::uint8_t what = type & static_cast<std::uint8_t>(~kPtCloseFigure);
    if (what == kPtMoveTo) {
      flush();
      state_.currentPosition = figureStart_ = p;
      continue;
    }
    if (what != kPtLineTo && what != kPtBezierTo) {
      flush();
      continue;
    }
    const std::int32_t kind = what == kPtLineTo ? converter::kRecordPolyline : converter::kRecordBezier;
    if (runKind != kind) {
      flush();
      runKind = kind;
      run.push_back(state_.currentPosition);
    }
    run.push_back(p);
    state_.currentPosition = p;
    if (type & kPtCloseFigure) {
      flush();
      writeSegment(state_.currentPosition, figureStart_);
    }
  }
  flush();
}

}  // namespace varno::metafile
