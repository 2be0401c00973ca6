// SPDX-License-Identifier: Apache-2.0
// The model writer: the header, directory, layer section and element
// records of a drawing, written from an element list through the drawing
// stream.
#include "model/drawing_file_writer.h"

#include <cstdint>
#include <cstring>

#include "model/record_elements.h"

namespace varno {

namespace {

// Degrees per radian as the model's float: 180 / 3.1415927f = 57.2957763671875.
constexpr float kDegreesPerRadian = 57.2957763671875f;

// The position in the table is the layer's index. It needs one name per standard layer: a missing
// one would be a null pointer that setDefaultLayers hands to strncpy.
const char* const kDefaultLayerNames[format::kStandardLayerCount] = {"DESSIN", "TEXTE", "COTATION", "HACHURE",
                                                                     "PLAN1",  "PLAN2", "PLAN3",    "PLAN4"};

// The writers here share one pattern: each step runs only while r is 0, so the first failing code
// stops the output and is what the caller gets. The model's floats are widened to the doubles of
// the file.
int32_t writeXyz(DrawingStream& stream, float x, float y, float z) {
  int32_t r = stream.writeDouble(static_cast<double>(x));
  if (r == 0) r = stream.writeDouble(static_cast<double>(y));
  if (r == 0) r = stream.writeDouble(static_cast<double>(z));
  return r;
}

int32_t writeKnots(DrawingStream& stream, const float* knots, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const int32_t r = stream.writeDouble(static_cast<double>(knots[i]));
    if (r < 0) return r;
  }
  return 0;
}

// Each pole takes four doubles, x, y, z and the weight, with the weight stored as it is and not
// multiplied into the coordinates.
int32_t writePoles(DrawingStream& stream, const WeightedPoint* poles, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int32_t r = writeXyz(stream, poles[i].x, poles[i].y, poles[i].z);
    if (r == 0) r = stream.writeDouble(static_cast<double>(poles[i].w));
    if (r < 0) return r;
  }
  return 0;
}

int32_t writePoint(DrawingStream& stream, const PointElement& element) {
  return writeXyz(stream, element.position.x, element.position.y, element.position.z);
}

// A line has no record kind of its own: recordKindFor gives it the polyline kind, so its payload
// has to be a polyline of two points.
int32_t writeLine(DrawingStream& stream, const LineElement& element) {
  int32_t r = stream.writeInt(2);  // point count
  if (r == 0) r = writeXyz(stream, element.start.x, element.start.y, element.start.z);
  if (r == 0) r = writeXyz(stream, element.end.x, element.end.y, element.end.z);
  return r;
}

// Serves Bézier curves too, whose payload has the same form and which only the record kind tells
// apart.
int32_t writePolyline(DrawingStream& stream, const PolylineElement& element) {
  int32_t r = stream.writeInt(element.count());
  for (int32_t i = 0; i < element.count() && r == 0; ++i) {
    const Point3& p = element.point(i);
    r = writeXyz(stream, p.x, p.y, p.z);
  }
  return r;
}

// The record's circle lies about the origin of the arc's own frame; the
// matrix rows (X_i, Y_i, Z_i, O_i) carry orientation and position.
int32_t writeArc(DrawingStream& stream, const ArcElement& element) {
  int32_t r = writeXyz(stream, 0.0f, 0.0f, 0.0f);
  if (r == 0) r = stream.writeDouble(static_cast<double>(element.radius));
  // The model holds angles in radians and the record in degrees: an end of pi / 2 is written as
  // about 90.
  if (r == 0) r = stream.writeDouble(static_cast<double>(element.start * kDegreesPerRadian));
  if (r == 0) r = stream.writeDouble(static_cast<double>(element.end * kDegreesPerRadian));
  if (r == 0) r = stream.writeInt(element.arcFlag);
  if (r < 0) return r;
  const Vector3& x = element.xAxis;
  const Vector3& y = element.yAxis;
  // The arc stores no normal, so it is derived here. The matrix is a pure rotation and shift only
  // if the two axes are perpendicular unit vectors, which is not checked.
  const Vector3 z = x.cross(y);
  const float rows[3][4] = {
      {x.x, y.x, z.x, element.centre.x}, {x.y, y.y, z.y, element.centre.y}, {x.z, y.z, z.z, element.centre.z}};
  // Each row gathers one coordinate of the three axes and the centre. A point (radius, 0, 0) of
  // the circle's own frame thus lands on centre + radius * xAxis.
  for (const auto& row : rows) {
    for (float v : row) {
      r = stream.writeDouble(static_cast<double>(v));
      if (r < 0) return r;
    }
  }
  const double last[4] = {0.0, 0.0, 0.0, 1.0};
  return stream.writeDoubles(last, 4);
}

// Both counts come before the arrays, so that a reader knows where the knots end and the poles
// begin.
int32_t writeSplineCurve(DrawingStream& stream, const SplineCurveElement& element) {
  int32_t r = stream.writeInt(element.degree);
  if (r == 0) r = stream.writeInt(element.knotCount());
  if (r == 0) r = stream.writeInt(element.poleCount());
  if (r == 0) r = writeKnots(stream, element.knots(), element.knotCount());
  if (r == 0) r = writePoles(stream, element.poles(), static_cast<size_t>(element.poleCount()));
  return r;
}

int32_t writeSplineSurface(DrawingStream& stream, const SplineSurfaceElement& element) {
  int32_t r = stream.writeInt(element.uDegree);
  if (r == 0) r = stream.writeInt(element.vDegree);
  if (r == 0) r = stream.writeInt(element.uKnotCount());
  if (r == 0) r = stream.writeInt(element.vKnotCount());
  if (r == 0) r = stream.writeInt(element.poleRows());
  if (r == 0) r = stream.writeInt(element.poleColumns());
  if (r == 0) r = writeKnots(stream, element.uKnots(), element.uKnotCount());
  if (r == 0) r = writeKnots(stream, element.vKnots(), element.vKnotCount());
  if (r == 0) {
    // Widened before the product, which could overflow as int32.
    const size_t poles = static_cast<size_t>(element.poleRows()) * static_cast<size_t>(element.poleColumns());
    // One pointer serves for the whole net: this relies on the rows lying one after another in
    // memory, with no gap between them.
    r = writePoles(stream, element.poleRow(0), poles);
  }
  if (r < 0) return r;

  // Trimming: loops of polylines of (u, v) points, as doubles.
  const TrimBoundary& trim = element.trimBoundary;
  // An untrimmed surface still writes this count, as 0. In the three nested loops each condition
  // tests r, so a failure in the innermost one ends them all.
  r = stream.writeInt(trim.count());
  for (int32_t l = 0; l < trim.count() && r == 0; ++l) {
    const TrimLoop& loop = trim.loop(l);
    r = stream.writeInt(loop.count());
    for (int32_t k = 0; k < loop.count() && r == 0; ++k) {
      const UvPolyline& polyline = loop.polyline(k);
      r = stream.writeInt(polyline.count());
      for (int32_t i = 0; i < polyline.count() && r == 0; ++i) {
        r = stream.writeDouble(static_cast<double>(polyline.point(i).u));
        if (r == 0) r = stream.writeDouble(static_cast<double>(polyline.point(i).v));
      }
    }
  }
  return r;
}

int32_t writeFloats(DrawingStream& stream, const float* values, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const int32_t r = stream.writeDouble(static_cast<double>(values[i]));
    if (r < 0) return r;
  }
  return 0;
}

int32_t writeText(DrawingStream& stream, const TextElement& element) {
  // Leaves room for the fixed part of the text record, so that the text's size plus
  // kTextBaseLength still fits an int32.
  if (element.text.size() > static_cast<size_t>(INT32_MAX - format::kTextBaseLength)) return kFailLogical;
  const int32_t length = static_cast<int32_t>(element.text.size());
  char font[format::kFontNameSize] = {};
  // The name field has a fixed size. The buffer starts zeroed and at most size - 1 bytes are
  // copied, so a long name is cut, a short one is padded with zeros, and a terminator remains in
  // both cases.
  std::strncpy(font, element.font.c_str(), sizeof font - 1);
  int32_t r = writeXyz(stream, element.position.x, element.position.y, element.position.z);
  if (r == 0) r = stream.writeInt(length);
  // Written without a terminator; the length before it is what marks its end.
  if (r == 0) r = stream.writeBytes(element.text.data(), length);
  if (r == 0) r = stream.writeBytes(font, format::kFontNameSize);
  if (r == 0) r = stream.writeDouble(static_cast<double>(element.height));
  if (r == 0) r = stream.writeInt(element.reserved);
  if (r == 0) r = writeFloats(stream, element.matrix, 16);
  return r;
}

int32_t writeFacetSet(DrawingStream& stream, const FacetSetElement& element) {
  const int32_t r = stream.writeInt(element.facetCount());
  if (r < 0) return r;
  // Twelve values per facet, so 3 facets give 36 doubles. The values array must hold at least that
  // many, since the count comes from facetCount and not from the array's size.
  return writeFloats(stream, element.values.data(), static_cast<size_t>(element.facetCount()) * 12);
}

int32_t writeGroup(DrawingStream& stream, const GroupElement& element) {
  // Keeps the byte size of the member list within int32, which also makes the cast of the count
  // below exact.
  if (element.members.size() > static_cast<size_t>(INT32_MAX / format::kMemberSize)) return kFailLogical;
  const int32_t n = static_cast<int32_t>(element.members.size());
  const int32_t r = stream.writeInt(n);
  if (r < 0) return r;
  return stream.writeInts(element.members.data(), n);
}

}  // namespace

DrawingFileWriter::DrawingFileWriter() {
  // Copies as many bytes as the member holds, so kMagicBytes must be at least that long.
  std::memcpy(magic, format::kMagicBytes, sizeof magic);
  headerWords[0] = format::kDrawingWord1;
  headerWords[1] = 1;
  headerWords[2] = format::kModelWriterWord3;
}

DrawingFileWriter::~DrawingFileWriter() = default;

// Keeps only the address of the list: it is neither copied nor owned, and has to stay alive until
// save has returned.
int32_t DrawingFileWriter::setElements(ElementList& list) {
  elements_ = &list;
  elementCount = list.count();
  elementCount2 = list.count();
  return 0;
}

// Takes a snapshot: save writes the extents as they stand and does not compute them again, so this
// has to be called after the last change to the elements. If the list has no bounds, the old
// extents are kept.
int32_t DrawingFileWriter::setExtentsFrom(ElementList& list) {
  float bounds[6];
  const int32_t r = list.getBounds(bounds);
  if (r < 0) return r;
  for (int i = 0; i < 6; ++i) extents[i] = static_cast<double>(bounds[i]);
  return 0;
}

int32_t DrawingFileWriter::setDefaultLayers() {
  layers_.assign(format::kStandardLayerCount, Layer{});
  for (size_t i = 0; i < layers_.size(); ++i) {
    // writeLayerSection writes the name as a block of fixed size, so the bytes behind a short name
    // have to be zero, not leftovers.
    std::memset(layers_[i].name, 0, sizeof layers_[i].name);
    std::strncpy(layers_[i].name, kDefaultLayerNames[i], sizeof layers_[i].name - 1);
    layers_[i].flag = 1;
  }
  return 0;
}

int32_t DrawingFileWriter::setLayers(const std::vector<Layer>& layers) {
  layers_ = layers;
  // A caller's name may fill the array to its end. The last byte is given up for a terminator in
  // the copy; the caller's layers stay as they are.
  for (Layer& layer : layers_) layer.name[sizeof layer.name - 1] = '\0';
  return 0;
}

// Has to be kept in step with isSavable and writePayload: a new element type needs a case in all
// three. The result -1 makes writeElementSection refuse the element before any of its bytes are
// written.
int32_t DrawingFileWriter::recordKindFor(int32_t elementType) {
  switch (elementType) {
    case kTypeBezierCurve: return format::kRecordBezier;
    case kTypeText: return format::kRecordText;
    case kTypeFacetSet: return format::kRecordFacetSet;
    case kTypeGroup: return format::kRecordGroup;
    case kTypePoint: return format::kRecordPoint;
    case kTypeLine:
    case kTypePolyline: return format::kRecordPolyline;
    case kTypeArc: return format::kRecordArc;
    case kTypeSplineCurve: return format::kRecordSplineCurve;
    case kTypeSplineSurface: return format::kRecordSplineSurface;
    default: return -1;
  }
}

// A colour set on the element itself wins and is used unchanged. Next comes the colour of its
// graphic attribute, and red is the fallback.
int32_t DrawingFileWriter::colourIndexOf(const Element& element) {
  if (element.colourIndex) return *element.colourIndex;
  // A missing attribute gives nullptr, which the cast passes through, so the one test below covers
  // both no attribute and one of another class.
  const auto* graphic = dynamic_cast<const GraphicAttribute*>(element.attributes.findAttribute(GraphicAttribute::kKey));
  if (graphic == nullptr) return format::kColourRed;
  // Wraps a colour beyond the palette back to its start: a value equal to kPaletteSize becomes 0.
  return graphic->colour % format::kPaletteSize;
}

int32_t DrawingFileWriter::save(const std::string& path) {
  const int32_t opened = openForWrite(path);
  if (opened < 0) return opened;
  const int32_t body = writeBody();
  // Closes the file even when the body failed. The body's code is then the one returned, as it is
  // the first cause.
  const int32_t closed = close();
  // Bytes that could not be flushed at close make the save fail too.
  const int32_t result = body < 0 ? body : closed;
  if (result == kFailWrite)  // a write that failed has said why; else an offset passed int32
    noteError("cannot write " + path + ": the drawing outgrows the 2 GiB that its offsets can address");
  return result;
}

// The directory comes before the sections but needs their offsets, which are known only once they
// are written. It is therefore written with zeros first and overwritten at the end.
int32_t DrawingFileWriter::writeBody() {
  // Both counts of the layer section describe the records that follow.
  const int32_t n = elements_ != nullptr ? elements_->count() : 0;
  // Taken again here because the list may have grown or shrunk since setElements.
  elementCount = n;
  elementCount2 = n;

  const int32_t ids[2] = {format::kLayerSectionId, format::kElementSectionId};
  int32_t offsets[2] = {0, 0};

  int32_t r = writeInt(2);
  if (r < 0) return r;
  const int32_t directory = tell();
  if (directory < 0) return kFailWrite;
  // These placeholders must have exactly the size of the final entries, two int32 each, or the
  // second writing would run into the layer section.
  for (int32_t id : ids) {
    r = writeInt(id);
    if (r == 0) r = writeInt(0);
    if (r < 0) return r;
  }
  for (int i = 0; i < 2; ++i) {
    // The offset has to be taken before the section is written, as it marks the section's first
    // byte.
    offsets[i] = tell();
    if (offsets[i] < 0) return kFailWrite;  // beyond what an int32 offset holds
    r = writeSection(ids[i]);
    if (r < 0) return r;
  }
  r = seekTo(directory);
  for (int i = 0; i < 2 && r == 0; ++i) {
    r = writeInt(ids[i]);
    if (r == 0) r = writeInt(offsets[i]);
  }
  if (r < 0) return r;
  // Leaves the position behind the last record and not inside the directory.
  return seekToEnd();
}

int32_t DrawingFileWriter::writeSection(int32_t id) {
  switch (id) {
    case format::kLayerSectionId: return writeLayerSection();
    case format::kElementSectionId: return writeElementSection();
    default: return 0;  // section 3 has no content here
  }
}

// Depends on writeBody having set both counts. The fields have a fixed order, and the layers are
// split: all names come first, then all flags, so the two loops cannot be merged without changing
// the format.
int32_t DrawingFileWriter::writeLayerSection() {
  int32_t r = writeDoubles(extents, 6);
  if (r == 0) r = writeInt(elementCount);
  if (r == 0) r = writeDouble(date);
  if (r == 0) r = writeInt(elementCount2);
  if (r == 0) r = writeInt(layerCount());
  for (size_t i = 0; i < layers_.size() && r == 0; ++i) {
    r = writeBytes(layers_[i].name, format::kLayerNameSize);
  }
  for (size_t i = 0; i < layers_.size() && r == 0; ++i) r = writeInt(layers_[i].flag);
  return r;
}

int32_t DrawingFileWriter::writeElementSection() {
  // Without a list the section is empty, yet its directory entry still points to where it would
  // start.
  if (elements_ == nullptr) return 0;
  for (int32_t i = 0; i < elements_->count(); ++i) {
    Element* element = elements_->elementAt(i);
    const int32_t kind = recordKindFor(element->type);
    // The type is a field that might not match the element's class. It is checked here because
    // writePayload casts on the type alone.
    if (kind < 0 || !isSavable(*element)) {
      noteError("cannot save element " + std::to_string(i) + ": its type " + std::to_string(element->type) +
                " has no record kind");
      return -1;
    }
    const int32_t r = writeRecord(*element, kind);
    if (r == kFailLogical) noteError("cannot save element " + std::to_string(i) + ": it has no geometry (no bounds)");
    // The first element that fails ends the whole save; none is skipped.
    if (r < 0) return r;
  }
  return 0;
}

// Writes the header with a length of 0, then the payload, and goes back to fill in the length, so
// no payload has to compute its size beforehand. The stream must stand at the end of the file on
// entry, and is brought back there for the next record.
int32_t DrawingFileWriter::writeRecord(Element& element, int32_t kind) {
  // Bounds are taken first so that an element without them leaves no
  // partial record behind.
  float bounds[6];
  int32_t r = element.getBounds(bounds);
  if (r < 0) return r;

  r = writeInt(kind);
  if (r < 0) return r;
  const int32_t lengthAt = tell();
  if (lengthAt < 0) return kFailWrite;
  r = writeInt(0);
  if (r == 0) r = writeDouble(0.0);
  if (r == 0) r = writeInt(0);
  if (r == 0) r = writeInt(0);
  for (int i = 0; i < 6 && r == 0; ++i) r = writeDouble(static_cast<double>(bounds[i]));
  if (r == 0) r = writeInt(colourIndexOf(element));
  if (r == 0) r = writeInt(element.lineStyle);
  if (r == 0) r = writeDouble(element.penWidth);
  if (r == 0) r = writeInt(1);  // word B
  if (r == 0) r = writeInt(element.parentGroup);
  if (r == 0) r = writeInt(0);
  if (r == 0) r = writeInt(format::kSubBlockCount);
  if (r < 0) return r;
  // The payload starts behind the sub-block id and the payload offset.
  const int32_t subBlockAt = tell();
  constexpr int32_t kToPayload = format::kElementHeaderSize - format::element::kSubBlockIdOffset;
  // Checked before the sum below, which would otherwise overflow int32 in a drawing close to 2
  // GiB.
  if (subBlockAt < 0 || subBlockAt > INT32_MAX - kToPayload) return kFailWrite;
  r = writeInt(format::kSubBlockId);
  // An offset from the start of the file, not from the record: with the sub-block id at 1000 and
  // two int32 before the payload, it is 1008.
  if (r == 0) r = writeInt(subBlockAt + kToPayload);
  if (r == 0) r = writePayload(element);
  if (r < 0) return r;

  // Offsets and lengths are int32: a file that outgrows them cannot be saved.
  const int32_t endAt = tell();
  if (endAt < 0) return kFailWrite;
  r = seekTo(lengthAt);
  // The length counts from the kind, the int32 just before lengthAt, hence the 4. With the kind at
  // 100, lengthAt is 104, and an end at 300 gives 300 - 104 + 4 = 200.
  if (r == 0) r = writeInt(endAt - lengthAt + 4);
  // Sought even if filling in the length failed, though that earlier failure is the one reported.
  const int32_t back = seekToEnd();
  return r < 0 ? r : back;
}

// The casts are unchecked, so an element may come here only after isSavable has accepted it.
int32_t DrawingFileWriter::writePayload(Element& element) {
  switch (element.type) {
    case kTypePoint: return writePoint(*this, static_cast<const PointElement&>(element));
    case kTypeLine: return writeLine(*this, static_cast<const LineElement&>(element));
    case kTypePolyline: return writePolyline(*this, static_cast<const PolylineElement&>(element));
    case kTypeArc: return writeArc(*this, static_cast<const ArcElement&>(element));
    case kTypeSplineCurve: return writeSplineCurve(*this, static_cast<const SplineCurveElement&>(element));
    case kTypeSplineSurface: return writeSplineSurface(*this, static_cast<const SplineSurfaceElement&>(element));
    // Relies on BezierCurveElement deriving from PolylineElement, since isSavable tests for the
    // former and this casts to the latter.
    case kTypeBezierCurve: return writePolyline(*this, static_cast<const PolylineElement&>(element));
    case kTypeText: return writeText(*this, static_cast<const TextElement&>(element));
    case kTypeFacetSet: return writeFacetSet(*this, static_cast<const FacetSetElement&>(element));
    case kTypeGroup: return writeGroup(*this, static_cast<const GroupElement&>(element));
    default: return -1;
  }
}

// Tests that the object really is of the class its type promises. A type absent from this list
// counts as not savable, even if the other two switches know it.
bool DrawingFileWriter::isSavable(const Element& element) {
  switch (element.type) {
    case kTypePoint: return dynamic_cast<const PointElement*>(&element) != nullptr;
    case kTypeLine: return dynamic_cast<const LineElement*>(&element) != nullptr;
    case kTypePolyline: return dynamic_cast<const PolylineElement*>(&element) != nullptr;
    case kTypeArc: return dynamic_cast<const ArcElement*>(&element) != nullptr;
    case kTypeSplineCurve: return dynamic_cast<const SplineCurveElement*>(&element) != nullptr;
    case kTypeSplineSurface: return dynamic_cast<const SplineSurfaceElement*>(&element) != nullptr;
    case kTypeBezierCurve: return dynamic_cast<const BezierCurveElement*>(&element) != nullptr;
    case kTypeText: return dynamic_cast<const TextElement*>(&element) != nullptr;
    case kTypeFacetSet: return dynamic_cast<const FacetSetElement*>(&element) != nullptr;
    case kTypeGroup: return dynamic_cast<const GroupElement*>(&element) != nullptr;
    default: return false;
  }
}

}  // namespace varno
