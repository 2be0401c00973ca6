// SPDX-License-Identifier: Apache-2.0
// fuzz_seedgen DIR [SAMPLES]: writes small seed inputs for every fuzz target into
// DIR/<target>/, built from scratch so that the fuzzers start from every
// record kind even where no sample files are at hand. With SAMPLES (a folder
// holding stl/, emf/ and wmf/ sample files), the drawings converted from
// the small samples become seeds of the reader as well. fuzz/run.sh adds the
// sample files themselves and the kept regressions on top.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "converter/converter_frame.h"
#include "converter/output_sink.h"
#include "glyphs/glyph_sheet.h"
#include "metafile/metafile_loading.h"
#include "model/attribute.h"
#include "model/drawing_file_writer.h"
#include "model/drawing_stream.h"
#include "model/element.h"
#include "model/element_list.h"
#include "model/trim.h"
#include "stl/stl_reader.h"
#include "tests/support/byte_builder.h"

namespace {

using varno::test::ByteBuilder;
using varno::test::Bytes;

// Builds STL, glyph, EMF and WMF inputs byte by byte, stores each in its target's folder, and runs
// each through the matching converter into memory to gain a drawing for the reader. A second path
// writes model objects through a DrawingStream to a scratch file and keeps the bytes after the
// header, behind a leading choice byte. The folders must exist before any write, which main sees
// to. The scratch path is shared, so its users run one after another, and a failed step yields
// empty bytes instead of an error.
bool writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

// A file that cannot be opened gives the same empty result as an empty file, so callers judge by
// size. The stream buffer iterators take every byte, white space included.
Bytes readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// --- STL ---

std::string asciiFacet(float z) {
  char buf[512];
  // z sets the height of the first two corners only; the third stays at 5, so facets made with 0
  // and 1.5 share one vertex.
  std::snprintf(buf, sizeof buf,
                "  facet normal 0 0 1\n    outer loop\n      vertex 0 0 %g\n      vertex 10 0 %g\n"
                "      vertex 0 30 5\n    endloop\n  endfacet\n",
                z, z);
  return buf;
}

std::vector<Bytes> stlSeeds() {
  std::vector<Bytes> seeds;
  ByteBuilder a;
  a.raw("solid part\n" + asciiFacet(0) + asciiFacet(1.5f) + "endsolid part\n");
  seeds.push_back(a.bytes());
  ByteBuilder e;
  e.raw("solid cube\r\nendsolid cube\r\n");
  seeds.push_back(e.bytes());
  ByteBuilder upper;
  upper.raw(
      "SOLID P\nFACET NORMAL 1 0 0\nOUTER LOOP\nVERTEX 1 2 3\nVERTEX 4 5 6\nVERTEX 7 8 -9e3\n"
      "ENDLOOP\nENDFACET\nEND SOLID\n");
  seeds.push_back(upper.bytes());
  ByteBuilder bin;
  // The header starts with the word that also opens a text STL, yet the length fits the binary
  // layout: 80 + 4 + 2 * 50 = 184 bytes.
  for (int i = 0; i < 80; ++i) bin.u8(i < 5 ? static_cast<std::uint8_t>("solid"[i]) : 0);
  bin.i32(2);
  for (int f = 0; f < 2; ++f) {
    // Twelve floats make the normal and three corners. Facet 0 runs from -3.5 to 7.5 in steps of
    // 1, facet 1 from -3.5 to 18.5 in steps of 2.
    for (int k = 0; k < 12; ++k) bin.f32(static_cast<float>(k * (f + 1)) - 3.5f);
    bin.u16(0);
  }
  seeds.push_back(bin.bytes());
  ByteBuilder none;
  for (int i = 0; i < 80; ++i) none.u8(0);
  // A facet count of zero ends the file at 84 bytes, the shortest complete binary STL.
  none.i32(0);
  seeds.push_back(none.bytes());
  // Decimals right at and beside the midpoints between neighbouring floats,
  // with up to 17 significant digits: the cases where a conversion that
  // rounds twice (to double, then to float) goes wrong.
  std::uint32_t state = 12345;
  auto next = [&state] {
    // The unsigned product wraps modulo 2^32 by definition, and the start value is fixed, so each
    // run writes the same files. The state carries on from one digit count to the next, which
    // gives the four files different numbers.
    state = state * 1664525u + 1013904223u;
    return state;
  };
  for (int digits : {9, 15, 16, 17}) {
    std::string text = "solid midpoints\n";
    auto number = [&]() {
      float f;
      // The masks clear the sign and bit 30 and set bits 26 to 29, so the exponent field lies
      // between 120 and 127. Each value is therefore positive and finite, from 2^-7 to just below
      // 2, and has a finite upper neighbour.
      const std::uint32_t bits = (next() & 0x3FFFFFFFu) | 0x3C000000u;  // about 2^-7 to 2^+128
      std::memcpy(&f, &bits, sizeof f);
      // Exact in double: the midpoint of two neighbouring floats needs 25 significant bits and a
      // double holds 53.
      const double mid =
          (static_cast<double>(f) + static_cast<double>(std::nextafter(f, std::numeric_limits<float>::infinity()))) /
          2.0;
      char buf[64];
      // The precision counts digits after the point, so 9 digits print as %.8e. With 17 the text
      // identifies the double; with fewer it may land slightly to either side of the midpoint.
      std::snprintf(buf, sizeof buf, "%.*e", digits - 1, mid);
      return std::string(next() % 2 ? "-" : "") + buf;
    };
    for (int facet = 0; facet < 24; ++facet) {
      text += " facet normal " + number() + " " + number() + " " + number() + "\n  outer loop\n";
      for (int v = 0; v < 3; ++v) text += "   vertex " + number() + " " + number() + " " + number() + "\n";
      text += "  endloop\n endfacet\n";
    }
    text += "endsolid midpoints\n";
    ByteBuilder m;
    m.raw(text);
    seeds.push_back(m.bytes());
  }
  return seeds;
}

// --- Glyph files ---

Bytes glyphFile(bool withGlyphs) {
  ByteBuilder g;
  g.raw("ONRV");
  g.i32(varno::format::kGlyphFileWord1);
  for (int i = 0; i < 5; ++i) g.i32(0);
  for (int i = 0; i < varno::format::kHeaderReservedSize; ++i) g.u8(0);
  // The table of 256 offsets starts here; its position is kept because entries are filled in
  // later, when the place of each glyph is known.
  const std::size_t table = g.size();
  for (int i = 0; i < 256; ++i) g.i32(0);
  // Without glyphs the file ends right after the table, with each of its 256 entries still zero.
  if (!withGlyphs) return g.bytes();
  // 'A': two contours, a polyline segment and a Bézier segment.
  g.patchU32(table + 4 * 65, static_cast<std::uint32_t>(g.size()));
  g.f64(0.8);
  // The contour count. Each contour then opens with its number of segments, and each segment with
  // a kind and a point count, followed by two doubles per point.
  g.i32(2);
  g.i32(1);
  g.i32(0);
  g.i32(3);
  g.f64(0.0), g.f64(0.0), g.f64(0.4), g.f64(1.0), g.f64(0.8), g.f64(0.0);
  // The second contour has two segments: kind 7 with four points, from (0, 0.1) to (0.6, 0.7),
  // then kind 0 with a count of -2 and no point data, to exercise a negative count.
  g.i32(2);
  g.i32(7);
  g.i32(4);
  for (int i = 0; i < 8; ++i) g.f64(0.1 * i);
  g.i32(0);
  g.i32(-2);
  // code 0: no contours; code 255: a segment without points.
  g.patchU32(table, static_cast<std::uint32_t>(g.size()));
  g.f64(1.5);
  g.i32(0);
  g.patchU32(table + 4 * 255, static_cast<std::uint32_t>(g.size()));
  g.f64(0.5);
  g.i32(1);
  g.i32(1);
  g.i32(0);
  g.i32(0);
  return g.bytes();
}

// --- Enhanced metafiles ---

struct Emf {
  ByteBuilder builder;
  std::uint32_t records = 0;
  // Offset of the record being built. There is room for one only, so simple, rect-led polylines
  // and the like must not be started between begin and end.
  std::size_t start = 0;

  void begin(std::uint32_t type) {
    start = builder.size();
    builder.u32(type);
    // The size is unknown until the parameters are written; end fills it in, counting these eight
    // leading bytes too.
    builder.u32(0);
  }
  void end() {
    builder.patchU32(start + 4, static_cast<std::uint32_t>(builder.size() - start));
    ++records;
  }
  void rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    builder.i32(l), builder.i32(t), builder.i32(r), builder.i32(b);
  }
  // Must be the first record, because finish patches fixed file offsets: 8 bytes of type and size,
  // two rectangles of 16, signature and version put the byte count at 48 and the record count at
  // 52.
  void header(std::int32_t devX, std::int32_t devY, std::int32_t mmX, std::int32_t mmY) {
    begin(1);
    rect(0, 0, 1000, 1000);
    rect(0, 0, 10000, 10000);
    builder.u32(0x464D4520);
    builder.u32(0x10000);
    builder.u32(0);  // bytes, patched
    builder.u32(0);  // records, patched
    builder.u16(2);
    builder.u16(0);
    builder.u32(0), builder.u32(0), builder.u32(0);
    builder.i32(devX), builder.i32(devY), builder.i32(mmX), builder.i32(mmY);
    end();
  }
  void simple(std::uint32_t type, std::initializer_list<std::int32_t> values) {
    begin(type);
    for (std::int32_t v : values) builder.i32(v);
    end();
  }
  void poly16(std::uint32_t type, std::initializer_list<std::int16_t> xy) {
    begin(type);
    rect(0, 0, 100, 100);
    // The count is in points, not coordinates: six values give 3, and the record is 8 + 16 + 4 +
    // 12 = 40 bytes long. The bounds above are fixed and not derived from the points.
    builder.u32(static_cast<std::uint32_t>(xy.size() / 2));
    for (std::int16_t v : xy) builder.i16(v);
    end();
  }
  void poly32(std::uint32_t type, std::initializer_list<std::int32_t> xy) {
    begin(type);
    rect(0, 0, 100, 100);
    builder.u32(static_cast<std::uint32_t>(xy.size() / 2));
    for (std::int32_t v : xy) builder.i32(v);
    end();
  }
  Bytes finish() {
    // The end record repeats its own length, 8 + 3 * 4 = 20, as its last value. It goes in before
    // the patches so that both header totals include it.
    simple(14, {0, 16, 20});
    builder.patchU32(48, static_cast<std::uint32_t>(builder.size()));
    builder.patchU32(52, records);
    return builder.bytes();
  }
};

std::uint32_t floatBits(float f) {
  std::uint32_t bits;
  // Copied rather than read through a cast pointer, which the aliasing rules do not allow.
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// World transforms, saved states, the scale records, arcs and their kin,
// pen selection with stock and null pens, paths filled and clipped.
Bytes emfStateAndArcSeed() {
  Emf e;
  e.header(1280, 1024, 320, 240);
  e.simple(10, {20, 10});  // MM_TEXT window origin
  // Saves the state with only the window origin set; the RESTOREDC near the end returns to this
  // point and drops the mapping, transforms and pen selected in between.
  e.simple(33, {});        // SAVEDC
  e.simple(17, {8});
  e.simple(9, {100, 100});
  e.simple(11, {200, 200});
  // Numerator and denominator for x, then for y: the viewport extent goes from 200, 200 to 400,
  // 300. The next record halves the window extent from 100 to 50.
  e.simple(31, {2, 1, 3, 2});  // SCALEVIEWPORTEXTEX
  e.simple(32, {1, 2, 1, 2});  // SCALEWINDOWEXTEX
  e.begin(35);                 // SETWORLDTRANSFORM: 30 degrees
  // The first four floats are the rotation, cosine 0.866 and sine 0.5, and the last two the shift
  // by (10, 5).
  for (float f : {0.866f, 0.5f, -0.5f, 0.866f, 10.0f, 5.0f}) e.builder.u32(floatBits(f));
  e.end();
  e.simple(42, {0, 0, 200, 100});
  e.begin(36);  // MODIFYWORLDTRANSFORM, left multiply by a shear
  // The 0.5 adds half of y to x, so (0, 100) becomes (50, 100) before the rotation is applied.
  for (float f : {1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.0f}) e.builder.u32(floatBits(f));
  e.builder.u32(2);
  e.end();
  e.simple(38, {1, 0, 10, 0, 0x0000FF});
  e.simple(38, {2, 5, 0, 0, 0});  // PS_NULL
  e.simple(37, {1});
  e.simple(27, {0, 0});
  // The box is centred on (100, 0) with radius 100, and the rays point at (200, 0) and (0, 0),
  // which gives half a circle. As ARCTO it first joins the current position (0, 0) to the arc's
  // start.
  e.simple(55, {0, -100, 200, 100, 200, 0, 0, 0});   // ARCTO
  e.simple(57, {2});                                 // clockwise
  e.simple(45, {0, 0, 100, 100, 100, 50, 50, 0});    // ARC
  e.simple(46, {0, 0, 100, 100, 100, 50, 50, 0});    // CHORD
  e.simple(47, {0, 0, 100, 100, 100, 50, 50, 100});  // PIE
  e.simple(44, {0, 0, 300, 200, 60, 40});            // ROUNDRECT
  e.begin(41);                                       // ANGLEARC
  e.builder.i32(50), e.builder.i32(50), e.builder.u32(40);
  // A negative sweep: the arc starts at 30 degrees and ends at -90.
  e.builder.u32(floatBits(30.0f)), e.builder.u32(floatBits(-120.0f));
  e.end();
  e.begin(56);  // POLYDRAW
  e.rect(0, 0, 10, 10);
  e.builder.u32(5);
  for (std::int32_t v : {0, 0, 10, 0, 10, 10, 20, 0, 30, 10}) e.builder.i32(v);
  // One type byte for each of the five points: move, line, line that closes the figure, then two
  // Bézier points where a curve takes three. The bytes are not padded, so the record is 73 bytes
  // long, not a multiple of four.
  for (std::uint8_t t : {6, 2, 3, 4, 4}) e.builder.u8(t);
  e.end();
  e.simple(37, {static_cast<std::int32_t>(0x80000008u)});  // NULL_PEN
  e.simple(43, {0, 0, 5, 5});
  e.simple(59, {});
  e.simple(43, {0, 0, 5, 5});
  e.simple(60, {});
  e.simple(62, {0, 0, 10, 10});                            // filled: kept
  e.simple(37, {static_cast<std::int32_t>(0x80000007u)});  // BLACK_PEN
  e.simple(40, {1});
  // Index 1 was deleted by the record before, so this selects a handle that no longer has an
  // object.
  e.simple(37, {1});
  e.simple(34, {-1});  // RESTOREDC
  e.simple(59, {});
  e.simple(43, {0, 0, 5, 5});
  e.simple(60, {});  // clipping: discarded
  return e.finish();
}

// Fonts, alignment and the five text records.
Bytes emfTextSeed() {
  Emf e;
  e.header(1280, 1024, 320, 240);
  e.simple(17, {3});
  e.begin(82);  // EXTCREATEFONTINDIRECTW
  e.builder.u32(1);
  // A negative height asks for character height; 450 tenths turn the text by 45 degrees, and 700
  // is bold.
  for (std::int32_t v : {-200, 0, 450, 450, 700}) e.builder.i32(v);
  for (int i = 0; i < 8; ++i) e.builder.u8(0);
  // The face name takes 32 UTF-16 units whatever its length, so zeros follow the five letters.
  for (int i = 0; i < 32; ++i) e.builder.u16(i < 5 ? static_cast<std::uint16_t>("Arial"[i]) : 0);
  e.end();
  e.simple(37, {1});
  // Centred horizontally (6) on the baseline (24).
  e.simple(22, {6 | 24});
  e.simple(24, {0x0000FF});
  e.begin(84);  // EXTTEXTOUTW with spacings
  e.rect(0, 0, 0, 0);
  e.builder.u32(1), e.builder.u32(0), e.builder.u32(0);
  // Position, three characters, then the string's offset from the start of the record: 8 + 16 + 12
  // bytes up to here, 20 in this line, 16 of rectangle and 4 for the spacing offset make 76.
  e.builder.i32(100), e.builder.i32(200), e.builder.u32(3), e.builder.u32(76), e.builder.u32(0);
  e.rect(0, 0, 0, 0);
  // The spacings follow the string: 76 plus four units of two bytes, the fourth being padding to a
  // four-byte boundary.
  e.builder.u32(84);
  for (std::uint16_t c : {0x48, 0xE9, 0x4E2D, 0}) e.builder.u16(c);
  for (std::int32_t d : {50, 50, 50}) e.builder.i32(d);
  e.end();
  e.begin(83);  // EXTTEXTOUTA
  e.rect(0, 0, 0, 0);
  e.builder.u32(1), e.builder.u32(0), e.builder.u32(0);
  e.builder.i32(10), e.builder.i32(20), e.builder.u32(2), e.builder.u32(76), e.builder.u32(0);
  e.rect(0, 0, 0, 0);
  e.builder.u32(0);
  e.builder.u8('o'), e.builder.u8('k'), e.builder.u8(0), e.builder.u8(0);
  e.end();
  e.begin(97);  // POLYTEXTOUTW of one string
  e.rect(0, 0, 0, 0);
  e.builder.u32(1), e.builder.u32(0), e.builder.u32(0), e.builder.u32(1);
  // The offset is 80 here, not 76, because the number of strings adds four bytes ahead of the text
  // block.
  e.builder.i32(5), e.builder.i32(5), e.builder.u32(1), e.builder.u32(80), e.builder.u32(0);
  e.rect(0, 0, 0, 0);
  e.builder.u32(0);
  e.builder.u16('p'), e.builder.u16(0);
  e.end();
  e.simple(22, {1 | 8});                                       // update the position, bottom
  // The option bits say that no rectangle follows and that characters are single bytes, so both
  // letters fit in the last value, low byte first.
  e.simple(108, {30, 40, 2, 0x300, 1, 0, 0, 'h' | 'i' << 8});  // SMALLTEXTOUT
  return e.finish();
}

std::vector<Bytes> emfSeeds() {
  std::vector<Bytes> seeds;
  {
    Emf e;
    e.header(1280, 1024, 320, 240);
    e.simple(17, {8});                      // MM_ANISOTROPIC
    e.simple(9, {1000, 1000});              // window extent
    // Half the window extent with y flipped: with the origin at (10, 10) set next, the point (100,
    // 100) maps to (45, -45).
    e.simple(11, {500, -500});              // viewport extent
    e.simple(10, {10, 10});                 // window origin
    e.simple(38, {1, 1, 30, 0, 0x0000FF});  // pen: dashed, red
    e.poly16(87, {0, 0, 100, 0, 100, 100});
    e.poly16(86, {10, 10, 20, 10, 20, 20});
    e.poly16(85, {0, 0, 10, 20, 30, 20, 40, 0});
    e.poly32(4, {0, 0, 500, 500});
    e.simple(27, {5, 5});
    e.simple(54, {50, 60});
    e.poly16(89, {70, 70, 80, 90});
    e.simple(42, {0, 0, 200, 100});
    e.simple(43, {10, 20, 30, 40});
    // Path records count by order: open, draw, close the figure, end, and only then stroke. The
    // second path below is filled instead.
    e.simple(59, {});
    e.poly16(88, {1, 2, 3, 4, 5, 6});
    e.simple(61, {});
    e.simple(60, {});
    e.simple(64, {0, 0, 10, 10});
    e.simple(59, {});
    e.poly16(87, {0, 0, 9, 9});
    e.simple(60, {});
    e.simple(62, {0, 0, 10, 10});
    seeds.push_back(e.finish());
  }
  {
    Emf e;
    e.header(1000, 1000, 250, 250);
    e.simple(17, {2});                                              // MM_LOMETRIC
    e.simple(95, {1, 0, 0, 0, 0, 0x10000, 20, 0, 0x00FF00, 0, 0});  // ext pen
    e.begin(90);                                                    // poly-polyline 16
    e.rect(0, 0, 10, 10);
    // Two polylines, four points in all, then the points of each. The total has to match the sum,
    // 2 + 2, and the eight coordinates that follow.
    e.builder.u32(2), e.builder.u32(4), e.builder.u32(2), e.builder.u32(2);
    for (int v : {0, 0, 5, 5, 9, 9, 1, 8}) e.builder.i16(static_cast<std::int16_t>(v));
    e.end();
    e.begin(8);  // poly-polygon 32
    e.rect(0, 0, 10, 10);
    e.builder.u32(1), e.builder.u32(3), e.builder.u32(3);
    for (std::int32_t v : {0, 0, 5, 5, 9, 0}) e.builder.i32(v);
    e.end();
    seeds.push_back(e.finish());
  }
  seeds.push_back(emfStateAndArcSeed());
  seeds.push_back(emfTextSeed());
  return seeds;
}

// --- Windows metafiles ---

struct Wmf {
  ByteBuilder builder;
  // Start of the standard header: 0, or 22 behind a placeable header. The patches in finish are
  // relative to it, since the sizes leave the placeable part out.
  std::size_t base = 0;
  // In words; three is the bare record of size and function, such as the one that ends the file.
  std::uint32_t maxRecord = 3;

  explicit Wmf(bool placeable) {
    if (placeable) {
      builder.u32(0x9AC6CDD7);
      builder.u16(0);
      builder.i16(0), builder.i16(0), builder.i16(1000), builder.i16(1000);
      builder.u16(1440);
      builder.u32(0);
      builder.u16(0);
    }
    base = builder.size();
    builder.u16(1), builder.u16(9), builder.u16(0x0300);
    builder.u32(0);  // size in words, patched
    builder.u16(1);
    builder.u32(0);  // largest record, patched
    builder.u16(0);
  }
  void record(std::uint16_t function, std::initializer_list<std::int16_t> params) {
    // A record's size counts its own header in 16-bit words, two for the size and one for the
    // function, so one parameter gives 4.
    const auto words = static_cast<std::uint32_t>(3 + params.size());
    if (words > maxRecord) maxRecord = words;
    builder.u32(words);
    builder.u16(function);
    for (std::int16_t p : params) builder.i16(p);
  }
  Bytes finish() {
    // The closing record has to be written before the size is taken, as it belongs to the total.
    record(0x0000, {});
    builder.patchU32(base + 6, static_cast<std::uint32_t>((builder.size() - base) / 2));
    builder.patchU16(base + 12, static_cast<std::uint16_t>(maxRecord));
    return builder.bytes();
  }
};

std::vector<Bytes> wmfSeeds() {
  std::vector<Bytes> seeds;
  // The same drawing twice, so the two seeds differ only in the placeable header.
  for (bool placeable : {false, true}) {
    Wmf w(placeable);
    w.record(0x0103, {8});                    // map mode
    w.record(0x020B, {0, 0});                 // window origin
    w.record(0x020C, {1000, 1000});           // window extent
    w.record(0x02FA, {2, 15, 0, 0x00FF, 0});  // pen: dash-dot, red
    w.record(0x0325, {3, 0, 0, 500, 0, 500, 500});
    w.record(0x0324, {3, 10, 10, 20, 10, 20, 20});
    w.record(0x0538, {2, 3, 2, 0, 0, 9, 0, 9, 9, 1, 1, 5, 5});
    // Parameters of most calls are stored last first: this is bottom 400, right 300, top 100, left
    // 50.
    w.record(0x041B, {400, 300, 100, 50});
    w.record(0x0418, {600, 600, 100, 200});
    w.record(0x0214, {5, 5});
    w.record(0x0213, {50, 60});
    w.record(0x020F, {10, 10});      // offset window origin
    // Denominator before numerator and y before x: the window extent of 1000 shrinks to 500 in y
    // and 333 in x.
    w.record(0x0410, {2, 1, 3, 1});  // scale window extent
    seeds.push_back(w.finish());
  }
  {  // objects, saved states, arcs and text
    Wmf w(true);
    w.record(0x0103, {8});
    w.record(0x020C, {1000, 1000});
    // An object gets no index in its record; it takes the lowest free slot, so the order of
    // creation fixes the numbers used by the selections below.
    w.record(0x02FA, {0, 10, 0, 0x00FF, 0});                                                      // pen 0
    w.record(0x02FC, {0, 0, 0, 0});                                                               // brush 1
    w.record(0x02FA, {5, 0, 0, 0, 0});                                                            // null pen 2
    w.record(0x02FB, {-100, 0, 900, 900, 400, 0, 0, 0, 0, 'A' | 'r' << 8, 'i' | 'a' << 8, 'l'});  // font 3
    w.record(0x012D, {0});
    w.record(0x012D, {3});
    w.record(0x001E, {});
    // End point, start point, then the box, each y before x: the half circle from (200, 0) to (0,
    // 0) around (100, 0).
    w.record(0x0817, {0, 0, 0, 200, 100, 200, -100, 0});  // arc
    w.record(0x0830, {0, 0, 0, 200, 100, 200, -100, 0});  // chord
    w.record(0x081A, {0, 0, 0, 200, 100, 200, -100, 0});  // pie
    w.record(0x061C, {50, 50, 300, 400, 0, 0});           // round rectangle
    w.record(0x012E, {6 | 24});
    w.record(0x0209, {0, 0x00FF});
    // The length is in bytes, while the text fills whole words, so the odd third letter brings a
    // zero byte with it before y and x.
    w.record(0x0521, {3, 'a' | 'b' << 8, 'c', 100, 200});                      // text out
    w.record(0x0A32, {100, 200, 2, 4, 0, 0, 50, 50, 'o' | 'k' << 8, 20, 20});  // ext text out
    w.record(0x012D, {2});
    // Returns to the state saved while pen 0 was selected, so the deletion that follows hits the
    // pen in use.
    w.record(0x0127, {-1});
    w.record(0x01F0, {0});
    w.record(0x02FA, {0, 1, 0, 0, 0x00FF});  // takes slot 0 again
    w.record(0x041B, {40, 30, 10, 5});
    seeds.push_back(w.finish());
  }
  return seeds;
}

// --- The drawing model ---

// The stream form of what fill wrote, without the header block.
template <typename Fill>
Bytes streamForm(const std::string& scratch, Fill fill) {
  varno::DrawingStream stream;
  if (stream.openForWrite(scratch) != 0) return {};
  fill(stream);
  // Closed before the file is read back, so that the bytes are complete on disk.
  stream.close();
  Bytes all = readFile(scratch);
  std::remove(scratch.c_str());
  // Guards the iterator arithmetic below, which would run past the end of a shorter file.
  if (all.size() < varno::format::kHeaderSize) return {};
  return Bytes(all.begin() + varno::format::kHeaderSize, all.end());
}

std::vector<std::unique_ptr<varno::Element>> sampleElements() {
  using namespace varno;
  // The order is part of the seeds: modelSeeds uses each index as the choice byte and expects the
  // spline surface at 7. A new kind placed ahead of it shifts both.
  std::vector<std::unique_ptr<Element>> out;
  auto point = std::make_unique<PointElement>();
  point->position = Point3(1.0f, 2.0f, 3.0f);
  out.push_back(std::move(point));
  auto line = std::make_unique<LineElement>();
  line->end = Point3(10.0f, 0.0f, -1.0f);
  out.push_back(std::move(line));
  auto poly = std::make_unique<PolylineElement>();
  // The count comes first, as it makes the points that point(i) refers to; point 0 keeps its
  // initial value.
  poly->setPointCount(3);
  poly->point(1) = Point3(5.0f, 5.0f, 0.0f);
  poly->point(2) = Point3(9.0f, 0.0f, 0.0f);
  out.push_back(std::move(poly));
  auto arc = std::make_unique<ArcElement>();
  arc->radius = 2.0f;
  arc->end = 1.5f;
  out.push_back(std::move(arc));
  auto pcurve = std::make_unique<PolylineCurveElement>();
  pcurve->setPointCount(2);
  pcurve->point(1) = Point3(1.0f, 1.0f, 1.0f);
  out.push_back(std::move(pcurve));
  auto grid = std::make_unique<GridSurfaceElement>();
  grid->setGrid(2, 2);
  grid->point(1, 1) = Point3(1.0f, 1.0f, 0.5f);
  grid->trimBoundary.setLoopCount(1);
  grid->trimBoundary.loop(0).setPolylineCount(1);
  grid->trimBoundary.loop(0).polyline(0).setPointCount(3);
  grid->trimBoundary.loop(0).polyline(0).point(1) = Point2(1.0f, 0.0f);
  grid->trimBoundary.loop(0).polyline(0).point(2) = Point2(1.0f, 1.0f);
  out.push_back(std::move(grid));
  auto spline = std::make_unique<SplineCurveElement>();
  spline->degree = 3;
  spline->setKnotCount(8);
  spline->setPoleCount(4);
  // A cubic with four poles needs 4 + 3 + 1 = 8 knots. Four zeros and four ones clamp both ends,
  // which leaves a single span.
  for (int i = 0; i < 8; ++i) spline->knot(i) = i < 4 ? 0.0f : 1.0f;
  for (int i = 0; i < 4; ++i) spline->pole(i) = WeightedPoint(static_cast<float>(i), 1.0f, 0.0f, 1.0f);
  out.push_back(std::move(spline));
  auto surface = std::make_unique<SplineSurfaceElement>();
  surface->uDegree = 1;
  surface->vDegree = 1;
  surface->setKnotCounts(4, 4);
  surface->setPoleGrid(2, 2);
  // Degree 1 with two poles each way needs 2 + 1 + 1 = 4 knots: 0, 0, 1, 1.
  for (int i = 0; i < 4; ++i) surface->uKnot(i) = surface->vKnot(i) = i < 2 ? 0.0f : 1.0f;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c)
      surface->pole(r, c) = WeightedPoint(static_cast<float>(r), static_cast<float>(c), 0.0f, 1.0f);
  surface->trimBoundary.setLoopCount(1);
  surface->trimBoundary.loop(0).setPolylineCount(2);
  surface->trimBoundary.loop(0).polyline(0).setPointCount(2);
  surface->trimBoundary.loop(0).polyline(1).setPointCount(1);
  out.push_back(std::move(surface));
  return out;
}

void modelSeeds(const std::string& dir, const std::string& scratch) {
  using namespace varno;
  int n = 0;
  // Puts the choice byte ahead of the stream form: 0 to 7 for the single elements, 8 for a list, 9
  // for a trim boundary, 10 for an attribute list, 11 for a graphic attribute. If the form came
  // back empty, the seed is that byte alone.
  auto save = [&](std::uint8_t choice, const Bytes& form) {
    Bytes seed{choice};
    seed.insert(seed.end(), form.begin(), form.end());
    writeFile(dir + "/seed-" + std::to_string(n++), seed);
  };
  auto elements = sampleElements();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    save(static_cast<std::uint8_t>(i), streamForm(scratch, [&](DrawingStream& s) { elements[i]->write(s); }));
  }
  ElementList list;
  // Takes a fresh set of elements, because the list becomes their owner.
  for (auto& e : sampleElements()) list.addElement(std::move(e));
  save(8, streamForm(scratch, [&](DrawingStream& s) { list.write(s); }));
  // Valid only while sampleElements keeps a surface at index 7; the cast is not checked at run
  // time.
  auto* surface = static_cast<SurfaceElement*>(list.elementAt(7));
  save(9, streamForm(scratch, [&](DrawingStream& s) { surface->trimBoundary.write(s); }));
  AttributeList attributes;
  attributes.add(createAttribute(GraphicAttribute::kKey));
  // A list inside the list, so the seed has nesting in it.
  auto nested = createAttribute(AttributeList::kKey);
  nested->add(createAttribute(GraphicAttribute::kKey));
  attributes.add(std::move(nested));
  save(10, streamForm(scratch, [&](DrawingStream& s) { attributes.write(s); }));
  GraphicAttribute graphic;
  save(11, streamForm(scratch, [&](DrawingStream& s) { graphic.write(s); }));
}

// A drawing from the model writer, for the reader.
Bytes modelDrawing(const std::string& scratch) {
  using namespace varno;
  ElementList list;
  for (auto& e : sampleElements()) list.addElement(std::move(e));
  DrawingFileWriter writer;
  writer.setElements(list);
  writer.setExtentsFrom(list);
  writer.setDefaultLayers();
  if (writer.save(scratch) != 0) return {};
  Bytes bytes = readFile(scratch);
  std::remove(scratch.c_str());
  return bytes;
}

// A fixed time in place of the clock, so that repeated runs produce the same drawings.
constexpr varno::converter::WriteTime kSeedTime{1700000000, 45000.5};

Bytes converterOutput(const varno::converter::ConverterOptions& options,
                      const varno::converter::Conversion& conversion) {
  varno::converter::MemorySink sink;
  // A failed conversion gives empty bytes, even if the sink has taken some; main and
  // addSampleDrawings drop empty results.
  if (varno::converter::runConversion(sink, options, conversion, &kSeedTime) != 0) return {};
  return sink.bytes();
}

// The drawings that the converters make of the small sample files.
void addSampleDrawings(const std::string& samples, std::vector<Bytes>& drawings) {
  namespace fs = std::filesystem;
  // Applies to the sample and again to the drawing made from it, since the output can be larger
  // than its input.
  constexpr std::uintmax_t kLargest = 128 * 1024;
  std::error_code ec;
  for (const char* kind : {"stl", "emf", "wmf"}) {
    const fs::path folder = fs::path(samples) / kind;
    if (!fs::is_directory(folder, ec)) continue;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      // On failure file_size returns the largest value of its type, so a file whose size cannot be
      // read is skipped as too large.
      if (!entry.is_regular_file(ec) || entry.file_size(ec) > kLargest) continue;
      const Bytes input = readFile(entry.path().string());
      Bytes output;
      if (std::strcmp(kind, "stl") == 0) {
        varno::converter::MemorySink sink;
        if (varno::stl::convertStlBytes(input.data(), input.size(), sink, &kSeedTime) == 0) {
          output = sink.bytes();
        }
      } else {
        const bool emf = std::strcmp(kind, "emf") == 0;
        output = converterOutput(
            {emf ? varno::converter::kSourceEmf : varno::converter::kSourceWmf, varno::converter::kDefaultExtents},
            [&](varno::converter::FlatWriter& w, varno::converter::Extents&) {
              return emf ? varno::metafile::loadEnhancedMetafileBytes(input.data(), input.size(), w)
                         : varno::metafile::loadWindowsMetafileBytes(input.data(), input.size(), w);
            });
      }
      if (!output.empty() && output.size() <= kLargest) drawings.push_back(std::move(output));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace varno;
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seedgen DIR [SAMPLES]\n");
    return 2;
  }
  const std::string root = argv[1];
  // The empty name comes first to make the root itself, as mkdir creates one level only. Results
  // are ignored, so folders left by an earlier run are fine.
  for (const char* t : {"", "/stl", "/glyphsheet", "/emf", "/wmf", "/reader", "/model"}) {
    ::mkdir((root + t).c_str(), 0777);
  }
  // Lies beside the target folders, not in one, so it cannot be taken for a seed.
  const std::string scratch = root + "/.scratch";
  std::vector<Bytes> drawings;

  int n = 0;
  for (const Bytes& s : stlSeeds()) {
    writeFile(root + "/stl/seed-" + std::to_string(n++), s);
    converter::MemorySink sink;
    if (stl::convertStlBytes(s.data(), s.size(), sink, &kSeedTime) == 0) drawings.push_back(sink.bytes());
  }
  n = 0;
  for (bool withGlyphs : {false, true}) {
    const Bytes g = glyphFile(withGlyphs);
    writeFile(root + "/glyphsheet/seed-" + std::to_string(n++), g);
    converter::ConverterOptions options{converter::kSourceGlyphSheet, glyphs::kSheetExtents,
                                        converter::SectionLayout::WithSection3};
    drawings.push_back(converterOutput(options, [&](converter::FlatWriter& w, converter::Extents&) {
      return glyphs::convertGlyphBuffer(g.data(), g.size(), w);
    }));
  }
  n = 0;
  for (const Bytes& e : emfSeeds()) {
    writeFile(root + "/emf/seed-" + std::to_string(n++), e);
    drawings.push_back(converterOutput({converter::kSourceEmf, converter::kDefaultExtents},
                                       [&](converter::FlatWriter& w, converter::Extents&) {
                                         return metafile::loadEnhancedMetafileBytes(e.data(), e.size(), w);
                                       }));
  }
  n = 0;
  for (const Bytes& w : wmfSeeds()) {
    writeFile(root + "/wmf/seed-" + std::to_string(n++), w);
    drawings.push_back(converterOutput({converter::kSourceWmf, converter::kDefaultExtents},
                                       [&](converter::FlatWriter& fw, converter::Extents&) {
                                         return metafile::loadWindowsMetafileBytes(w.data(), w.size(), fw);
                                       }));
  }
  drawings.push_back(modelDrawing(scratch));
  if (argc == 3) addSampleDrawings(argv[2], drawings);
  n = 0;
  for (const Bytes& d : drawings) {
    // The number rises only when a drawing is written, so dropped ones leave no gaps in the names.
    if (!d.empty()) writeFile(root + "/reader/seed-" + std::to_string(n++), d);
  }
  modelSeeds(root + "/model", scratch);
  return 0;
}
