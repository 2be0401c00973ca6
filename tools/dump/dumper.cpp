// SPDX-License-Identifier: Apache-2.0
#include "tools/dump/dumper.h"

#include <variant>

namespace varno::dump {
namespace {

using namespace varno::reader;

// Walks a drawing that has been read and reports its parts to a Printer, which settles how they
// look. printFront covers everything ahead of the records, and printRecord covers one record: its
// common header, then its payload through PayloadPrinter. Group and list scopes are local objects
// that stay open until their block ends, so the order of declarations and the braces shape the
// nesting of the output. Items of a list are passed with a null key, named values with a key and a
// label. recordJson runs the same record code on a JSON printer and returns the text.
const char* const kXyz[] = {"x", "y", "z"};
const char* const kXyzw[] = {"x", "y", "z", "w"};
const char* const kUv[] = {"u", "v"};

// The component names and the values are parallel arrays, matched by index, and the last argument
// is their length. Inside a list the key is null.
void point(Printer& p, const char* key, const char* label, const Point3& v) {
  const double values[3] = {v.x, v.y, v.z};
  p.vector(key, label, kXyz, values, 3);
}

// The four components go out as held: x, y and z are not divided by w.
void pole(Printer& p, const Pole& v) {
  const double values[4] = {v.x, v.y, v.z, v.w};
  p.vector(nullptr, "", kXyzw, values, 4);
}

// The 4 x 4 frame matrices: a list of four rows.
void matrix(Printer& p, const double (&m)[16]) {
  const ListScope rows(p, "matrix", "matrix", 4);
  for (int row = 0; row < 4; ++row) {
    const ListScope columns(p, nullptr, "", 4);
    // The sixteen numbers are held row by row: row 2, column 1 is m[9].
    for (int column = 0; column < 4; ++column) p.number(nullptr, "", m[4 * row + column]);
  }
}

// A ListScope is told its number of items before they come, so the count given here and the loop
// below must agree. The same holds for every list in this code.
void doubles(Printer& p, const char* key, const char* label, const DoubleArray& values) {
  const ListScope list(p, key, label, values.size());
  for (double v : values) p.number(nullptr, "", v);
}

void poles(Printer& p, const PoleArray& values) {
  const ListScope list(p, "poles", "poles", values.size());
  for (const Pole& v : values) pole(p, v);
}

// An id without a name still gets its directory entry, with "unknown" beside the number.
const char* sectionName(std::int32_t id) {
  switch (id) {
    case format::kLayerSectionId: return "layer section";
    case format::kElementSectionId: return "element section";
    case format::kSection3Id: return "section 3";
    default: return "unknown";
  }
}

// For the name lookups that return null when a number has no name, so that a note always gets
// text.
const char* orUnknown(const char* name) { return name ? name : "unknown"; }

void printHeader(const Header& h, Printer& p) {
  const GroupScope group(p, "header", "header");
  char magic[4];
  // Takes the lowest byte first, the order of the bytes in a little-endian file: 0x56524E4F gives
  // "ONRV".
  for (int i = 0; i < 4; ++i) magic[i] = static_cast<char>((h.magic >> (8 * i)) & 0xFF);
  // The array has no closing NUL, so the length of 4 must be passed along.
  p.string("magic", "magic", std::string_view(magic, 4));
  p.integer("fileKind", "file kind", h.fileKind);
  p.integer("revision", "revision", h.revision);
  p.integer("layerLayout", "layer layout", h.layerLayout);
  // The number is printed just before, so a layout word that matches neither writer keeps its
  // value and is only named "unknown".
  p.note("layerLayoutName", h.layerLayout == format::kModelWriterWord3  ? "model"
                            : h.layerLayout == format::kFlatWriterWord3 ? "flat"
                                                                        : "unknown");
  p.integer("creationTime", "creation time", h.creationTime);
  p.integer("writerMark", "writer mark", h.writerMark);
  p.integer("sourceKind", "source kind", h.sourceKind);
  p.note("sourceName", sourceName(h.sourceKind));
}

void printDirectory(const Drawing& drawing, Printer& p) {
  const ListScope list(p, "directory", "directory", drawing.directory().size());
  // Entries keep the order in which the directory holds them; nothing is sorted or merged.
  for (const DirectoryEntry& e : drawing.directory()) {
    const GroupScope entry(p, nullptr, "");
    p.integer("id", "section", e.id);
    p.note("name", sectionName(e.id));
    p.integer("offset", "offset", e.offset);
  }
}

void printLayerSection(const LayerSection& ls, Printer& p) {
  const GroupScope group(p, "layerSection", "layer section");
  p.integer("offset", "offset", static_cast<std::int64_t>(ls.offset));
  p.integer("size", "size", static_cast<std::int64_t>(ls.size));
  p.name("layout", "layout", layoutName(ls.layout));
  p.lineBreak();
  p.box("extents", "extents", ls.extents);
  p.lineBreak();
  p.integer("elementCount", "element count", ls.elementCount);
  p.integer("secondCount", "second count", ls.secondCount);
  p.number("date", "date", ls.date);
  // This scope stays open to the end of the function, so anything printed after the loop would
  // land inside the list. Further fields of the section belong above it. The cast relies on
  // layerCount not being negative.
  const ListScope layers(p, "layers", "layers", static_cast<std::size_t>(ls.layerCount));
  for (std::int32_t i = 0; i < ls.layerCount; ++i) {
    const GroupScope layer(p, nullptr, "");
    p.string("name", "name", ls.layerName(i));
    p.integer("flag", "flag", ls.layerFlag(i));
  }
}

// The units that the format fixes (coordinates are drawing units, whatever
// the converter made of its input's).
void printUnits(Printer& p) {
  // Takes no drawing, because the text is constant. It has to be kept in step with the fields it
  // describes, such as penWidth and creationTime, whose keys it repeats.
  const GroupScope group(p, "units", "units");
  p.name("coordinates", "coordinates", "drawing units");
  p.name("angles", "angles", "degrees");
  p.name("penWidth", "pen width", "millimetres");
  p.name("creationTime", "creation time", "seconds since 1970-01-01 00:00 UTC");
  p.name("date", "date", "days since 1899-12-30 00:00 local time");
}

void printCommonHeader(const Record& r, Printer& p) {
  const CommonHeader& h = r.header;
  // The labels are empty since the title that printRecord gives the group already shows both
  // numbers. The keys still name them for output that is built from keys.
  p.integer("sequence", "", r.sequence);
  p.integer("offset", "", static_cast<std::int64_t>(r.offset));
  p.integer("kind", "kind", h.kind);
  p.note("kindName", format::recordKindName(h.kind));
  p.integer("length", "length", h.length);
  p.integer("payloadOffset", "payload offset", h.payloadOffset);
  p.lineBreak();
  // Coded fields such as this one go out as the raw number first and the name as a note after it,
  // so a value without a name is not lost.
  p.integer("colour", "colour", h.colourIndex);
  // The model writer's negative colours (-7 to -1) have no palette name.
  p.note("colourName", orUnknown(format::colourName(h.colourIndex)));
  p.integer("lineStyle", "line style", h.lineStyle);
  p.note("lineStyleName", orUnknown(format::lineStyleName(h.lineStyle)));
  p.number("penWidth", "pen width", h.penWidth);
  p.integer("parentGroup", "parent group", h.parentGroup);
  p.lineBreak();
  p.box("bounds", "bounds", h.bounds);
  p.lineBreak();
  p.integer("wordA", "word A", h.wordA);
  p.integer("wordB", "word B", h.wordB);
  p.integer("subBlockCount", "sub-block count", h.subBlockCount);
  p.integer("subBlockId", "sub-block id", h.subBlockId);
  // Fields that every writer writes as zero and the format gives no
  // meaning, by their offset in the record.
  const double reserved[3] = {h.reservedDouble, static_cast<double>(h.reserved16), static_cast<double>(h.reserved96)};
  // The names pair with the values above by position, so both arrays must change together. The
  // integer fields were cast to double there because one vector call takes a single type of value.
  static const char* const reservedNames[3] = {"at8", "at16", "at96"};
  p.vector("reserved", "reserved", reservedNames, reserved, 3);
  p.lineBreak();
}

// std::visit picks the overload by the type the record's payload holds. It needs a callable
// overload for each alternative of the variant, so a new payload type without one stops the build
// instead of being skipped at run time.
struct PayloadPrinter {
  Printer& p;

  void operator()(const PointPayload& v) const { point(p, "position", "position", v.position); }

  void operator()(const PointList& v) const {
    const ListScope list(p, "points", "points", v.points.size());
    for (const Point3& q : v.points) point(p, nullptr, "", q);
  }

  void operator()(const ArcPayload& v) const {
    point(p, "centre", "centre", v.centre);
    p.number("radius", "radius", v.radius);
    p.number("startAngle", "start angle", v.startAngle);
    p.number("endAngle", "end angle", v.endAngle);
    p.integer("flag", "flag", v.flag);
    matrix(p, v.matrix);
  }

  void operator()(const TextPayload& v) const {
    point(p, "position", "position", v.position);
    // The size of the stored text, one byte for each Latin-1 character. Text that is escaped or
    // re-encoded on output can be longer.
    p.integer("textLength", "text length", static_cast<std::int64_t>(v.text.size()));
    p.latin1Text("text", "text", v.text);
    p.latin1Text("font", "font", v.font);
    p.number("height", "height", v.height);
    p.integer("reserved", "reserved", v.reserved);
    matrix(p, v.matrix);
  }

  void operator()(const FacetSetPayload& v) const {
    const ListScope list(p, "facets", "facets", v.facets.size());
    // The callback writes to q, the printer it is handed, and not to the member p. It takes its
    // facet from the index alone and keeps no state between calls. v is captured by reference, so
    // the callback must not outlive this call.
    p.items(v.facets.size(), [&v](Printer& q, std::size_t i) {
      const Facet& f = v.facets[i];
      const GroupScope facet(q, nullptr, "");
      point(q, "normal", "normal", f.normal);
      point(q, "vertex1", "vertex 1", f.vertex[0]);
      point(q, "vertex2", "vertex 2", f.vertex[1]);
      point(q, "vertex3", "vertex 3", f.vertex[2]);
    });
  }

  void operator()(const SplineCurvePayload& v) const {
    p.integer("degree", "degree", v.degree);
    // The knot list and the pole list each carry their own length, so the degree, the knots and
    // the poles can be checked against one another in the output.
    doubles(p, "knots", "knots", v.knots);
    poles(p, v.poles);
  }

  void operator()(const SplineSurfacePayload& v) const {
    p.integer("uDegree", "u degree", v.uDegree);
    p.integer("vDegree", "v degree", v.vDegree);
    p.integer("rows", "pole rows", v.rows);
    p.integer("columns", "pole columns", v.columns);
    doubles(p, "uKnots", "u knots", v.uKnots);
    doubles(p, "vKnots", "v knots", v.vKnots);
    // Row by row, as the file holds them.
    const auto columns = static_cast<std::size_t>(v.columns);
    {
      // The enclosing braces close this list before trimLoops opens; without them the trim loops
      // would be nested inside the poles.
      const ListScope rows(p, "poles", "pole rows", static_cast<std::size_t>(v.rows));
      for (std::size_t row = 0; row < static_cast<std::size_t>(v.rows); ++row) {
        const ListScope rowPoles(p, nullptr, "", columns);
        // The poles lie in one flat array: with 4 columns, row 2, column 1 is pole 9. The array
        // must therefore hold at least rows times columns poles.
        for (std::size_t column = 0; column < columns; ++column) pole(p, v.poles[row * columns + column]);
      }
    }
    // Three levels follow: loops, the polylines of a loop, and the points of a polyline. Each
    // polyline has a list of its own, so the place where one ends and the next begins stays
    // visible.
    const ListScope loops(p, "trimLoops", "trim loops", v.trimLoops.size());
    for (const TrimLoop& loop : v.trimLoops) {
      const ListScope polylines(p, nullptr, "polylines", loop.size());
      for (const TrimPolyline& polyline : loop) {
        const ListScope points(p, nullptr, "points", polyline.points.size());
        for (const Uv& uv : polyline.points) {
          const double values[2] = {uv.u, uv.v};
          p.vector(nullptr, "", kUv, values, 2);
        }
      }
    }
  }

  void operator()(const GroupPayload& v) const {
    const ListScope list(p, "members", "members", v.members.size());
    // Members are printed as the numbers the group holds and are not looked up, so one record can
    // be printed without the others at hand.
    for (std::int32_t m : v.members) p.integer(nullptr, "", m);
  }
};

}  // namespace

// Returns a text for every number, so callers need no null check.
const char* sourceName(std::int32_t sourceKind) {
  switch (sourceKind) {
    case 0: return "model writer";
    case format::kSourceWmf: return "wmfimport";
    case format::kSourceEmf: return "emfimport";
    case format::kSourceStl: return "stlimport";
    case format::kSourceGlyphSheet: return "glyphsheet";
    default: return "unknown";
  }
}

// Anything other than Model is called "flat", so a further LayerLayout value would need its own
// case here.
const char* layoutName(LayerLayout layout) { return layout == LayerLayout::Model ? "model" : "flat"; }

void printFront(const Drawing& drawing, Printer& p) {
  printHeader(drawing.header(), p);
  printDirectory(drawing, p);
  printLayerSection(drawing.layers(), p);
  // This one test guards both dereferences below, which relies on section3Offset() being set
  // whenever section3() is.
  if (drawing.section3()) {
    const GroupScope group(p, "section3", "section 3");
    p.integer("offset", "offset", static_cast<std::int64_t>(*drawing.section3Offset()));
    p.number("value", "value", *drawing.section3());
  } else {
    // An absent section is printed as null, so the key is there in either case.
    p.null("section3", "section 3");
  }
  p.integer("elementSectionOffset", "element section offset",
            static_cast<std::int64_t>(drawing.elementSectionOffset()));
  // The element section is taken to run to the end of the file: a size of 1000 and an offset of
  // 400 give 600.
  p.integer("elementSectionSize", "element section size",
            static_cast<std::int64_t>(drawing.size() - drawing.elementSectionOffset()));
  printUnits(p);
}

void printRecord(const Record& record, Printer& p) {
  const GroupScope group(p, nullptr,
                         "record " + std::to_string(record.sequence) + " at offset " + std::to_string(record.offset));
  printCommonHeader(record, p);
  // Runs while the record's group is still open, so the payload fields follow the common header
  // within the same group.
  std::visit(PayloadPrinter{p}, record.payload);
}

void printKindCounts(const std::int64_t (&perKind)[format::kRecordKindCount], Printer& p) {
  std::size_t kinds = 0;
  // Each comparison adds 1 when true: counts of 3, 0 and 5 give 2. The number is needed before the
  // loop because the list is opened with it.
  for (std::int64_t n : perKind) kinds += n != 0;
  const ListScope list(p, "recordKinds", "record kinds", kinds);
  for (int i = 0; i < format::kRecordKindCount; ++i) {
    // The index is a place in kRecordKinds and not the kind number itself. Skipping zero counts
    // must match the tally above, or the list would announce a wrong length.
    if (perKind[i] == 0) continue;
    const GroupScope entry(p, nullptr, "");
    p.integer("kind", "kind", format::kRecordKinds[i].kind);
    p.note("name", format::kRecordKinds[i].name);
    p.integer("count", "count", perKind[i]);
  }
}

void printFault(const ReadError& fault, Printer& p) {
  const GroupScope group(p, "error", "error");
  p.name("message", "message", fault.message());
  p.name("part", "part", fault.part == ReadError::Part::None ? "file" : partName(fault.part));
  // A record number means something only for a fault inside a record. For the other parts the key
  // is kept with null, so the error has the same keys each time.
  if (fault.part == ReadError::Part::Record)
    p.integer("record", "record", fault.record);
  else
    p.null("record", "record");
  p.integer("offset", "offset", static_cast<std::int64_t>(fault.offset));
  p.name("field", "field", fault.field);
  p.integer("fieldOffset", "field offset", static_cast<std::int64_t>(fault.fieldOffset));
}

// The text is fetched after printRecord has returned, when the scope of the record's group has
// ended and the object is complete.
std::string recordJson(const Record& record) {
  JsonPrinter json(nullptr, false);
  printRecord(record, json);
  return json.text();
}

}  // namespace varno::dump
