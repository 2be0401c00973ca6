// SPDX-License-Identifier: Apache-2.0
#include "model/record_element.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "model/record_elements.h"

namespace varno {

namespace {

// The model writer's degrees per radian (drawing_file_writer.cpp).
constexpr float kDegreesPerRadian = 57.2957763671875f;

float f(double value) { return static_cast<float>(value); }

Point3 pointOf(const reader::Point3& p) { return Point3(f(p.x), f(p.y), f(p.z)); }

// Writes by index and never grows the target, so the caller must already have given it at least
// points.size() points.
void fillPoints(PointArray& target, const reader::Point3Array& points) {
  for (std::size_t i = 0; i < points.size(); ++i) target.point(static_cast<int32_t>(i)) = pointOf(points[i]);
}

// Only the class made, and with it the type code, tells the two kinds apart. BezierCurveElement
// adds nothing to PolylineElement but its type, so one fill serves both.
std::unique_ptr<Element> polylineOf(const reader::PointList& list, bool bezier) {
  std::unique_ptr<PolylineElement> element =
      bezier ? std::make_unique<BezierCurveElement>() : std::make_unique<PolylineElement>();
  static_cast<void>(element->setPointCount(static_cast<int32_t>(list.points.size())));
  fillPoints(*element, list.points);
  return element;
}

// The record's circle lies about its centre in the arc's own frame: the
// model's centre is that point mapped by the matrix, its axes the matrix's
// first two columns.
std::unique_ptr<Element> arcOf(const reader::ArcPayload& arc) {
  auto element = std::make_unique<ArcElement>();
  const double* m = arc.matrix;
  const double c[3] = {arc.centre.x, arc.centre.y, arc.centre.z};
  // With a zero centre the products add nothing, but the sum can still lose a sign: 0.0 + -0.0
  // gives 0.0. Taking row[3] directly keeps a stored -0.0 as it is.
  const bool origin = c[0] == 0.0 && c[1] == 0.0 && c[2] == 0.0;
  double o[3];
  for (int i = 0; i < 3; ++i) {
    // Four doubles to a row, with the translation last, at m[3], m[7] and m[11]. A row (2, 0, 0,
    // 5) takes a centre (1, 2, 0) to 2 * 1 + 5 = 7 on that axis.
    const double* row = m + 4 * i;
    o[i] = origin ? row[3] : row[0] * c[0] + row[1] * c[1] + row[2] * c[2] + row[3];
  }
  element->centre = Point3(f(o[0]), f(o[1]), f(o[2]));
  // Steps of four go down a column. The axes keep the length they have in the matrix, since
  // nothing is normalised here and the radius is carried separately. The third column and the last
  // row have no place in the element and are dropped.
  element->xAxis = Vector3(f(m[0]), f(m[4]), f(m[8]));
  element->yAxis = Vector3(f(m[1]), f(m[5]), f(m[9]));
  element->radius = f(arc.radius);
  // The angles do not go through f(): a plain division could land one float beside the angle that
  // was saved, and saving again would then give other degrees.
  element->start = radiansFromStoredDegrees(arc.startAngle);
  element->end = radiansFromStoredDegrees(arc.endAngle);
  element->arcFlag = arc.flag;
  return element;
}

std::unique_ptr<Element> textOf(const reader::TextPayload& text) {
  auto element = std::make_unique<TextElement>();
  element->position = pointOf(text.position);
  // Copied by length, so the element owns its bytes and a zero byte inside the text does not cut
  // it short.
  element->text.assign(text.text.data(), text.text.size());
  element->font.assign(text.font.data(), text.font.size());
  element->height = f(text.height);
  element->reserved = text.reserved;
  for (int i = 0; i < 16; ++i) element->matrix[i] = f(text.matrix[i]);
  return element;
}

std::unique_ptr<Element> facetsOf(const reader::FacetSetPayload& set) {
  auto element = std::make_unique<FacetSetElement>();
  // facets.size() counts facets, not bytes. Each facet is 12 doubles or 96 bytes in the record, so
  // value j of facet i is read at byte 96 * i + 8 * j. Two facets give 24 values, the last one
  // read at byte 184.
  element->values.resize(set.facets.size() * 12);
  const std::uint8_t* bytes = set.facets.data();
  for (std::size_t i = 0; i < element->values.size(); ++i) element->values[i] = f(format::loadDouble(bytes + 8 * i));
  return element;
}

void copyKnots(const reader::DoubleArray& from, float* to) {
  for (std::size_t i = 0; i < from.size(); ++i) to[i] = f(from[i]);
}

// The target must already have room for from.size() poles. x, y and z are passed on as stored,
// neither multiplied nor divided by the weight.
void copyPoles(const reader::PoleArray& from, WeightedPoint* to) {
  for (std::size_t i = 0; i < from.size(); ++i) {
    const reader::Pole p = from[i];
    to[i] = WeightedPoint(f(p.x), f(p.y), f(p.z), f(p.w));
  }
}

std::unique_ptr<Element> splineCurveOf(const reader::SplineCurvePayload& curve) {
  auto element = std::make_unique<SplineCurveElement>();
  element->degree = curve.degree;
  // Both counts come before the copies, which write through the bare pointers from knots() and
  // poles() and check no length.
  static_cast<void>(element->setKnotCount(static_cast<int32_t>(curve.knots.size())));
  static_cast<void>(element->setPoleCount(static_cast<int32_t>(curve.poles.size())));
  copyKnots(curve.knots, element->knots());
  copyPoles(curve.poles, element->poles());
  return element;
}

// Works from the outside in: each setter replaces all its children with empty ones, so a count
// must be set before a reference to a child is taken. The points are copied as stored and no box
// is computed; closing the loops is left to TrimBoundary::computeBox.
void copyTrim(const reader::TrimLoops& loops, TrimBoundary& trim) {
  static_cast<void>(trim.setLoopCount(static_cast<int32_t>(loops.size())));
  int32_t l = 0;
  for (const reader::TrimLoop& loop : loops) {
    TrimLoop& target = trim.loop(l++);
    static_cast<void>(target.setPolylineCount(static_cast<int32_t>(loop.size())));
    int32_t k = 0;
    for (const reader::TrimPolyline& polyline : loop) {
      UvPolyline& line = target.polyline(k++);
      static_cast<void>(line.setPointCount(static_cast<int32_t>(polyline.points.size())));
      for (std::size_t i = 0; i < polyline.points.size(); ++i) {
        const reader::Uv uv = polyline.points[i];
        line.point(static_cast<int32_t>(i)) = Point2(f(uv.u), f(uv.v));
      }
    }
  }
}

std::unique_ptr<Element> splineSurfaceOf(const reader::SplineSurfacePayload& surface) {
  auto element = std::make_unique<SplineSurfaceElement>();
  element->uDegree = surface.uDegree;
  element->vDegree = surface.vDegree;
  static_cast<void>(
      element->setKnotCounts(static_cast<int32_t>(surface.uKnots.size()), static_cast<int32_t>(surface.vKnots.size())));
  static_cast<void>(element->setPoleGrid(surface.rows, surface.columns));
  copyKnots(surface.uKnots, element->uKnots());
  copyKnots(surface.vKnots, element->vKnots());
  // An empty grid has no row 0 to point at. Otherwise all poles are copied in one run from the
  // start of row 0, which relies on the element keeping its rows one behind the other without
  // gaps.
  if (surface.rows > 0 && surface.columns > 0) copyPoles(surface.poles, element->poleRow(0));
  copyTrim(surface.trimLoops, element->trimBoundary);
  return element;
}

std::unique_ptr<Element> groupOf(const reader::GroupPayload& group) {
  auto element = std::make_unique<GroupElement>();
  // The numbers are copied unshifted, like parentGroup in elementFromRecord, so they count from
  // the start of the list. They match the elements only if the list was empty before the first
  // record was added.
  element->members.assign(group.members.begin(), group.members.end());
  return element;
}

std::unique_ptr<Element> payloadElement(const reader::Record& record) {
  // The lambda names its return type because every alternative must return the same one, while the
  // branches make different element classes. The last branch takes whatever is left over, so a new
  // payload type needs its own branch ahead of it.
  return std::visit(
      [&record](const auto& payload) -> std::unique_ptr<Element> {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, reader::PointPayload>) {
          auto element = std::make_unique<PointElement>();
          element->position = pointOf(payload.position);
          return element;
        } else if constexpr (std::is_same_v<T, reader::PointList>) {
          // Two record kinds share this payload type, so only the kind in the header can tell a
          // Bézier run from a polyline.
          return polylineOf(payload, record.header.kind == format::kRecordBezier);
        } else if constexpr (std::is_same_v<T, reader::ArcPayload>) {
          return arcOf(payload);
        } else if constexpr (std::is_same_v<T, reader::TextPayload>) {
          return textOf(payload);
        } else if constexpr (std::is_same_v<T, reader::FacetSetPayload>) {
          return facetsOf(payload);
        } else if constexpr (std::is_same_v<T, reader::SplineCurvePayload>) {
          return splineCurveOf(payload);
        } else if constexpr (std::is_same_v<T, reader::SplineSurfacePayload>) {
          return splineSurfaceOf(payload);
        } else {
          return groupOf(payload);
        }
      },
      record.payload);
}

}  // namespace

// Divides for a first guess, then repeats the writer's float product and moves a by single floats
// until the product equals the stored degrees. For 180 the guess is 3.1415927, whose product
// rounds to exactly 180, so no step is taken.
float radiansFromStoredDegrees(double degrees) {
  float a = static_cast<float>(degrees / static_cast<double>(kDegreesPerRadian));
  // The float product is monotonic in a: step towards the stored value.
  for (int step = 0; step < 8; ++step) {
    const double product = static_cast<double>(a * kDegreesPerRadian);
    // An infinite or NaN product gives no direction to step in, so the guess is returned as it
    // stands.
    if (product == degrees || !std::isfinite(product)) break;
    // If no float has exactly this product, a ends up swinging between the two floats on either
    // side; the limit of eight steps ends that and one of the two is returned.
    a = std::nextafter(a, product < degrees ? INFINITY : -INFINITY);
  }
  return a;
}

std::unique_ptr<Element> elementFromRecord(const reader::Record& record) {
  std::unique_ptr<Element> element = payloadElement(record);
  const reader::CommonHeader& h = record.header;
  for (int i = 0; i < 6; ++i) element->bounds[i] = f(h.bounds[i]);
  // Marks the record's box as cached, so an unforced computeBounds does not replace it with one
  // worked out from the rounded points. Code that later changes the geometry must set this back to
  // 0.
  element->boundsValid = 1;
  element->colourIndex = h.colourIndex;
  element->lineStyle = h.lineStyle;
  element->penWidth = h.penWidth;
  element->parentGroup = h.parentGroup;
  return element;
}

bool readIntoModel(const reader::Drawing& drawing, ElementList& list, DrawingFileWriter& writer, std::string& error) {
  reader::RecordCursor cursor(drawing);
  reader::Record record;
  while (cursor.next(record)) static_cast<void>(list.addElement(elementFromRecord(record)));
  // next() returns false both at the end and at an unsound record; only failed() tells them apart.
  // On failure the elements read so far stay in the list, while the writer has not been touched.
  if (cursor.failed()) {
    error = cursor.error();
    return false;
  }
  static_cast<void>(writer.setElements(list));
  const reader::LayerSection& layers = drawing.layers();
  for (int i = 0; i < 6; ++i) writer.extents[i] = layers.extents[i];
  writer.date = layers.date;
  std::vector<DrawingFileWriter::Layer> table(static_cast<std::size_t>(layers.layerCount));
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string_view name = layers.layerName(static_cast<int32_t>(i));
    std::memset(table[i].name, 0, sizeof table[i].name);
    // Copies at most one byte less than the field holds, over zeroes, so the name always ends in a
    // zero byte and no stray bytes follow it. A longer name is cut.
    std::memcpy(table[i].name, name.data(), std::min(name.size(), sizeof table[i].name - 1));
    table[i].flag = layers.layerFlag(static_cast<int32_t>(i));
  }
  static_cast<void>(writer.setLayers(table));
  return true;
}

}  // namespace varno
