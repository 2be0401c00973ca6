// Byte-built drawing files for the reader tests: the model writer's layout
// (header word 3 = 2, layer count, eight layers "DESSIN".."PLAN4") with any
// records, and little helpers to patch fields in place.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/format/drawing_format.h"

namespace varno::testing {

// Appends values to a growing buffer, so the offset of a field is simply the size before it was
// written. Numbers are copied into an unsigned word and emitted low byte first by shifting, which
// gives little-endian files on any host: i32(-8) becomes F8 FF FF FF.
class Bytes {
 public:
  std::vector<std::uint8_t> data;

  void i32(std::int32_t v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
  }
  void f64(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) data.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
  }
  void raw(const void* p, std::size_t n) {
    auto* b = static_cast<const std::uint8_t*>(p);
    data.insert(data.end(), b, b + n);
  }
  // Writes a field of exactly width bytes: "DESSIN" in 20 gives six letters and 14 zeros. A name
  // of width bytes or more is cut to fit and leaves no NUL at the end.
  void name(const std::string& s, std::size_t width) {
    std::vector<std::uint8_t> field(width, 0);
    std::memcpy(field.data(), s.data(), s.size() < width ? s.size() : width);
    raw(field.data(), width);
  }
  void points(std::initializer_list<double> xyz) {
    for (double v : xyz) f64(v);
  }
  std::size_t size() const { return data.size(); }
};

// Uses the same byte order as Bytes::i32. It overwrites and never grows the buffer; at() throws
// when a patch lands past the end, so a wrong offset stops the test.
inline void patchInt32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(u >> (8 * i));
}

// The fields a test may vary; buildModelFile derives the length and payload offset from them. A
// parent of -1 means the record is in no group.
struct TestRecord {
  std::int32_t kind = 0;
  std::vector<std::uint8_t> payload;
  std::int32_t colour = 1;
  std::int32_t lineStyle = 0;
  std::int32_t parent = -1;
  double bounds[6] = {0, 0, 0, 0, 0, 0};
};

struct BuiltFile {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> offsets;  // of each record
};

// A file of the model writer's layout holding the records in order.
inline BuiltFile buildModelFile(const std::vector<TestRecord>& records) {
  Bytes b;
  b.raw("ONRV", 4);
  b.i32(1);
  b.i32(1);
  b.i32(2);
  b.i32(0);
  b.i32(0);
  b.i32(0);
  // The seven words above take 28 bytes; zeros fill the header up to 128, where the directory
  // starts.
  b.data.resize(128, 0);
  // The directory is a count and two pairs of id and offset, 4 + 2 * 8 = 20 bytes, so section 1
  // starts at 128 + 20 = 148.
  b.i32(2);
  b.i32(1);
  b.i32(148);
  b.i32(2);
  b.i32(408);
  const auto count = static_cast<std::int32_t>(records.size());
  for (double e : {0.0, 100.0, 0.0, 100.0, 0.0, 100.0}) b.f64(e);
  // The element count is stored twice, at 196 and 208, with a double between. The reader compares
  // the two, so a test that changes one must change both.
  b.i32(count);
  b.f64(0.0);
  b.i32(count);
  b.i32(8);
  for (const char* n : {"DESSIN", "TEXTE", "COTATION", "HACHURE", "PLAN1", "PLAN2", "PLAN3", "PLAN4"}) b.name(n, 20);
  // Eight flags end the layer section: 216 + 8 * 20 + 8 * 4 = 408, the offset given for section 2
  // above.
  for (int i = 0; i < 8; ++i) b.i32(1);
  BuiltFile out;
  for (const TestRecord& r : records) {
    out.offsets.push_back(b.size());
    b.i32(r.kind);
    // The length covers the 112-byte header as well as the payload, so a point record is 112 + 24
    // = 136.
    b.i32(static_cast<std::int32_t>(112 + r.payload.size()));
    b.f64(0.0);
    b.i32(0);
    b.i32(0);
    for (double v : r.bounds) b.f64(v);
    b.i32(r.colour);
    b.i32(r.lineStyle);
    b.f64(0.35);
    b.i32(1);
    b.i32(r.parent);
    b.i32(0);
    b.i32(1);
    b.i32(1);
    // At this point 108 header bytes are written and this field adds 4, so the value is the record
    // offset + 112.
    b.i32(static_cast<std::int32_t>(b.size() + 4));
    b.raw(r.payload.data(), r.payload.size());
  }
  out.bytes = std::move(b.data);
  return out;
}

// Payload builders.
inline std::vector<std::uint8_t> pointPayload(double x, double y, double z) {
  Bytes b;
  b.points({x, y, z});
  return b.data;
}

// The count is the number of doubles divided by three, so the list must hold whole x, y, z
// triples.
inline std::vector<std::uint8_t> pointListPayload(std::initializer_list<double> xyz) {
  Bytes b;
  b.i32(static_cast<std::int32_t>(xyz.size() / 3));
  b.points(xyz);
  return b.data;
}

inline std::vector<std::uint8_t> groupPayload(std::initializer_list<std::int32_t> members) {
  Bytes b;
  b.i32(static_cast<std::int32_t>(members.size()));
  for (std::int32_t m : members) b.i32(m);
  return b.data;
}

inline std::vector<std::uint8_t> splineCurvePayload(std::int32_t degree, std::initializer_list<double> knots,
                                                    std::initializer_list<double> poles) {
  Bytes b;
  b.i32(degree);
  b.i32(static_cast<std::int32_t>(knots.size()));
  b.i32(static_cast<std::int32_t>(poles.size() / 4));
  for (double k : knots) b.f64(k);
  b.points(poles);
  return b.data;
}

// One record of every kind, in the model writer's layout:
//   0 point, 1 polyline, 2 arc, 3 text, 4 spline curve, 5 spline surface,
//   6 facet set, 7 Bézier (parent group 8), 8 group of 0, 1 and 7.
inline BuiltFile everyKind() {
  std::vector<TestRecord> r(9);
  r[0].kind = varno::format::kRecordPoint;
  r[0].payload = pointPayload(1, 2, 3);
  r[0].colour = 2;
  // Bounds are low and high pairs for x, y and z, both equal here because the record is one point.
  double b0[6] = {1, 1, 2, 2, 3, 3};
  std::copy(b0, b0 + 6, r[0].bounds);

  r[1].kind = varno::format::kRecordPolyline;
  r[1].payload = pointListPayload({0, 0, 0, 10, 0.1, 0});
  r[1].lineStyle = 2;

  Bytes arc;
  arc.points({0, 0, 0});
  arc.f64(2.0);
  arc.f64(0.0);
  arc.f64(90.0);
  arc.i32(0);
  // The matrix is stored row by row, which puts the translation 5, 6, 7 at indices 3, 7 and 11.
  for (double v : {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1}) arc.f64(v);
  r[2].kind = varno::format::kRecordArc;
  r[2].payload = arc.data;

  Bytes text;
  text.points({20, 97, 0});
  text.i32(2);
  // Two text bytes make this record 314 long, so the records after it start off the 4-byte grid,
  // the next one at 1314.
  text.raw("AB", 2);
  text.name("Arial", 32);
  text.f64(4.0);
  text.i32(0);
  for (double v : {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}) text.f64(v);
  r[3].kind = varno::format::kRecordText;
  r[3].payload = text.data;

  Bytes curve;
  curve.i32(2);
  curve.i32(6);
  curve.i32(3);
  for (double k : {0, 0, 0, 1, 1, 1}) curve.f64(k);
  curve.points({0, 0, 0, 1, 1, 2, 0, 1, 2, 0, 0, 1});
  r[4].kind = varno::format::kRecordSplineCurve;
  r[4].payload = curve.data;

  Bytes surf;
  // Degrees, knot counts, then rows and columns. Each knot count is poles + degree + 1: 2 + 1 + 1
  // = 4.
  for (std::int32_t v : {1, 1, 4, 4, 2, 2}) surf.i32(v);
  for (double k : {0, 0, 1, 1, 0, 0, 2, 2}) surf.f64(k);
  for (int i = 0; i < 4; ++i) surf.points({double(i), double(i % 2), 0.5, 1});
  surf.i32(1);     // loops
  surf.i32(2);     // polylines in loop 0
  surf.i32(3);     // points
  surf.points({0, 0, 1, 0, 1, 1});
  surf.i32(2);
  surf.points({1, 1, 0, 0});
  r[5].kind = varno::format::kRecordSplineSurface;
  r[5].payload = surf.data;

  Bytes facets;
  facets.i32(1);
  // The normal comes first, then three vertices, 12 doubles in all.
  facets.points({0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0});
  r[6].kind = varno::format::kRecordFacetSet;
  r[6].payload = facets.data;

  r[7].kind = varno::format::kRecordBezier;
  r[7].payload = pointListPayload({0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0});
  r[7].parent = 8;

  r[8].kind = varno::format::kRecordGroup;
  r[8].payload = groupPayload({0, 1, 7});
  return buildModelFile(r);
}

}  // namespace varno::testing
