// SPDX-License-Identifier: Apache-2.0
// STL to drawing: byte-exact small cases, the ASCII and binary rules, their
// edge cases and hostile inputs, all in memory.
#include "stl/stl_reader.h"

#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <strings.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "model/format/little_endian.h"
#include "model/reader/drawing_reader.h"
#include "stl/stl_scan.h"
#include "tests/stl/converted_bytes.h"
#include "tests/support/case_names.h"
#include "tests/support/drawing_bytes.h"

namespace varno::stl {
namespace {

using converter::MemorySink;
using test::ByteBuilder;
using test::doubleAt;
using test::int32At;
using test::sameBytes;

// Only a successful drawing reaches offset 516: 404 bytes of header and tables, then 112 bytes of
// the record's leading fields. A failed conversion leaves 404 bytes, so callers assert exit code 0
// before they use this or facetValue.
std::int32_t facetCountOf(const Converted& c) { return int32At(c.bytes, 516); }
// The six values stand in the order low x, high x, low y, high y, low z, high z. Index 3, the high
// end of y, is therefore read at 148 + 24 = 172. They exist in failed drawings too, where they are
// all zero.
double extent(const Converted& c, int index) { return doubleAt(c.bytes, 148 + 8 * index); }
// Value k (0..11) of facet i of the facet set.
double facetValue(const Converted& c, int i, int k) { return doubleAt(c.bytes, 520 + 96 * i + 8 * k); }

// Single precision on purpose: the same TestFacet can be written as text and as binary, and both
// must then yield identical drawings.
struct Vertex {
  float x, y, z;
};
struct TestFacet {
  Vertex normal;
  Vertex v[3];
};

// Nine significant digits are enough for any finite float to come back unchanged from its text, so
// the text form loses nothing against binaryStl. The result is seven lines, each closed by eol,
// including the last; tests that need an open last line cut it off themselves.
std::string asciiFacet(const TestFacet& f, const char* eol = "\n") {
  char text[512];
  std::snprintf(text, sizeof text,
                "  facet normal %.9g %.9g %.9g%s    outer loop%s"
                "      vertex %.9g %.9g %.9g%s      vertex %.9g %.9g %.9g%s"
                "      vertex %.9g %.9g %.9g%s    endloop%s  endfacet%s",
                f.normal.x, f.normal.y, f.normal.z, eol, eol, f.v[0].x, f.v[0].y, f.v[0].z, eol, f.v[1].x, f.v[1].y,
                f.v[1].z, eol, f.v[2].x, f.v[2].y, f.v[2].z, eol, eol, eol);
  return text;
}

// Builds 80 header bytes, a 4-byte count and 50 bytes per facet, so two facets give 84 + 100 = 184
// bytes. The count is written as passed and never compared with facets.size(), which is what lets
// the tests produce files whose count is wrong.
std::string binaryStl(const std::vector<TestFacet>& facets, std::int32_t count, const std::string& header = "") {
  std::string out = header;
  // Pads a short header with null bytes and cuts a long one, so the count always lands at offset
  // 80.
  out.resize(80, '\0');
  std::uint8_t field[4];
  format::storeI32(field, count);
  out.append(reinterpret_cast<const char*>(field), 4);
  for (const auto& f : facets) {
    const float values[12] = {f.normal.x, f.normal.y, f.normal.z, f.v[0].x, f.v[0].y, f.v[0].z,
                              f.v[1].x,   f.v[1].y,   f.v[1].z,   f.v[2].x, f.v[2].y, f.v[2].z};
    for (float v : values) {
      // The float's bits are copied into an integer so that they can be stored in a fixed byte
      // order, whatever the order of the machine running the test.
      std::uint32_t b;
      std::memcpy(&b, &v, 4);
      format::storeU32(field, b);
      out.append(reinterpret_cast<const char*>(field), 4);
    }
    // The explicit length matters only for staying at two bytes per record: 12 values of 4 bytes
    // and these two make the 50-byte step from facet to facet.
    out.append("\x01\x02", 2);  // attribute bytes, ignored
  }
  return out;
}

// The numbers tell the axes apart: sizes 10, 30 and 5 round to extents 25, 50 and 25. Both low x
// and low y are 0 and the highest z is 5, so translation changes only z. Several expectations
// below are worked out from these values and must change with them.
const TestFacet kFacet{{0, 0, 1}, {{0, 0, 0}, {10, 0, 0}, {0, 30, 5}}};

// The whole expected file for a facet set of already translated facets.
std::vector<std::uint8_t> expectedDrawing(const std::vector<std::vector<double>>& facets, double x, double y,
                                          double z) {
  // The pieces must add up to the offsets the helpers above read: 28 + 100 bytes of header, 20
  // bytes up to the extents at 148, and the tables up to 404, where the record begins.
  ByteBuilder b;
  b.raw("ONRV").i32(1).i32(1).i32(0).i32(kTime.unixSeconds).i32(-1).i32(14).zeros(100);
  b.i32(2).i32(1).i32(148).i32(2).i32(404);
  // The integer after the six extents lands at 148 + 48 = 196 and the one after the date at 148 +
  // 60 = 208. A failed drawing holds 0 and 1 there instead of 1 and 2.
  b.f64(0).f64(x).f64(0).f64(y).f64(0).f64(z).i32(1).f64(kTime.oleDate).i32(2);
  for (const char* name : {"Dessin", "Texte", "Cote", "Hachure", "plan 1", "plan 2", "plan 3", "plan 4"}) {
    b.text(name, 20);
  }
  // Eight names of 20 bytes and these eight integers fill offsets 212 to 404.
  for (int i = 0; i < 8; ++i) b.i32(1);
  const auto n = static_cast<std::int32_t>(facets.size());
  // 116 + 96 * n is the length of the whole record counted from offset 404: with one facet it is
  // 212 and the file ends at 616.
  b.i32(10).i32(116 + 96 * n).f64(0).i32(0).i32(1);
  for (int i = 0; i < 6; ++i) b.f64(0);
  // The value 516 is itself stored at offset 512 and equals the offset of the facet count that
  // follows it directly.
  b.i32(3).i32(0).f64(0.35).i32(0).i32(-1).i32(0).i32(1).i32(1).i32(516).i32(n);
  for (const auto& f : facets) {
    for (double v : f) b.f64(v);
  }
  return b.bytes();
}

// Without facets there is no box to measure, yet the conversion succeeds: each extent is the
// smallest step, 25, and the record is written with count 0, giving 404 + 116 bytes.
TEST(StlConversionTest, EmptySolidIsA520ByteDrawing) {
  const Converted c = convert("solid cube\nendsolid cube\n");
  ASSERT_EQ(c.exitCode, 0);
  EXPECT_TRUE(sameBytes(c.bytes, expectedDrawing({}, 25, 25, 25)));
}

// Translation subtracts the lowest x, the lowest y and the highest z. For kFacet that is (0, 0,
// 5), so the z values 0, 0, 5 become -5, -5, 0 while the normal stays as it was. Text and binary
// input are held against the same expected bytes.
TEST(StlConversionTest, OneFacetIsTranslatedAndByteExact) {
  const std::vector<std::vector<double>> stored = {{0, 0, 1, 0, 0, -5, 10, 0, -5, 0, 30, 0}};
  const auto expected = expectedDrawing(stored, 25, 50, 25);
  const Converted ascii = convert("solid one\n" + asciiFacet(kFacet) + "endsolid one\n");
  ASSERT_EQ(ascii.exitCode, 0);
  EXPECT_TRUE(sameBytes(ascii.bytes, expected));
  const Converted binary = convert(binaryStl({kFacet}, 1));
  ASSERT_EQ(binary.exitCode, 0);
  EXPECT_TRUE(sameBytes(binary.bytes, expected));
}

// The output reads back through the drawing reader with the same facets.
TEST(StlConversionTest, OutputReadsBackThroughTheDrawingReader) {
  std::string input = "solid two\n";
  // Joined with kFacet, this facet moves the origin on all three axes to (-3, -7, 9). The sizes
  // become 13, 37 and 10, hence the extents 25, 50 and 25 below. Its values are exact in binary,
  // so the comparisons need no tolerance.
  const TestFacet second{{0.5f, -0.25f, 0}, {{-3, 4, 2}, {1.5f, -7, 9}, {2, 2, -1}}};
  input += asciiFacet(kFacet) + asciiFacet(second) + "endsolid\n";
  const Converted c = convert(input);
  ASSERT_EQ(c.exitCode, 0);
  reader::Drawing drawing;
  std::string error;
  ASSERT_TRUE(reader::Drawing::open(c.bytes.data(), c.bytes.size(), drawing, error)) << error;
  EXPECT_EQ(drawing.header().sourceKind, 14);
  EXPECT_EQ(drawing.elementCount(), 1);
  EXPECT_EQ(drawing.layers().extents[1], 25.0);  // x from -3 to 10
  EXPECT_EQ(drawing.layers().extents[3], 50.0);  // y from -7 to 30
  EXPECT_EQ(drawing.layers().extents[5], 25.0);  // z from -1 to 9
  reader::RecordCursor cursor(drawing);
  reader::Record record;
  ASSERT_TRUE(cursor.next(record)) << cursor.error();
  EXPECT_EQ(record.header.colourIndex, 3);
  EXPECT_EQ(record.header.penWidth, 0.35);
  // The pointer refers into record, so the facets must be looked at before record is handed to
  // cursor.next again.
  const auto* set = std::get_if<reader::FacetSetPayload>(&record.payload);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->facets.size(), 2u);
  const reader::Facet f = set->facets[1];
  EXPECT_EQ(f.normal.x, 0.5);
  EXPECT_EQ(f.vertex[0].x, -3.0 - -3.0);
  EXPECT_EQ(f.vertex[1].y, -7.0 - -7.0);
  EXPECT_EQ(f.vertex[1].z, 9.0 - 9.0);
  EXPECT_EQ(f.vertex[2].z, -1.0 - 9.0);
  // next returns false both at the end and on an error; failed() tells the two apart, and
  // trailingBytes() shows that the record's length covers the file to its last byte.
  EXPECT_FALSE(cursor.next(record));
  EXPECT_FALSE(cursor.failed()) << cursor.error();
  EXPECT_EQ(cursor.trailingBytes(), 0u);
}

// Keywords are compared without regard to case and only over their own length, so VERTEXES counts
// as vertex and FACETS as facet. CR LF pairs end the lines here, and each pair must count as one
// line end.
TEST(StlConversionTest, KeywordsInAnyCaseAndLongerWords) {
  const std::string input =
      "SOLID PART\r\n"
      "FACETS NORMALS 0 0 1\r\n OUTERS LOOPS\r\n VERTEX 0 0 0\r\n VERTEXES 1 0 0\r\n"
      " Vertex 0 1 0\r\n ENDLOOP\r\n ENDFACET\r\n"
      "ENDSOLID PART\r\n";
  const Converted c = convert(input);
  ASSERT_EQ(c.exitCode, 0);
  EXPECT_EQ(facetCountOf(c), 1);
}

// A value is rounded to float first and widened to double only for storing. 0.1 therefore arrives
// as about 0.100000001490116, not as the double 0.1. The sign of -0 survives because normals are
// not translated; 1e-46 lies below half the smallest float above zero and becomes 0.
TEST(StlConversionTest, NumbersPassThroughSinglePrecision) {
  const Converted c = convert(
      "solid p\nfacet normal 0.1 -0 1e-46\nouter loop\nvertex 0.1 0.1 0.1\n"
      "vertex 0.1 0.1 0.1\nvertex 0.1 0.1 0.1\nendloop\nendfacet\n");
  ASSERT_EQ(c.exitCode, 0);
  EXPECT_EQ(facetValue(c, 0, 0), static_cast<double>(0.1f));
  EXPECT_NE(facetValue(c, 0, 0), 0.1);
  EXPECT_TRUE(std::signbit(facetValue(c, 0, 1)));  // the normal is kept as read
  EXPECT_EQ(facetValue(c, 0, 2), 0.0);             // underflows to zero in single precision
}

// The rounding goes to the next multiple of 25 strictly above the size: 24.9 gives 25, but 25
// gives 50 and 1000 gives 1025. A size of 0 still gives 25, which the y extent shows in every case
// since all y values are 0.
TEST(StlConversionTest, ExtentsRoundUpInStepsOf25) {
  struct Case {
    float width;
    double extent;
  };
  const Case cases[] = {{0, 25}, {24.9f, 25}, {25, 50}, {49.5f, 50}, {50, 75}, {1000, 1025}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "width " << c.width);
    const TestFacet f{{0, 0, 1}, {{0, 0, 0}, {c.width, 0, 0}, {0, 0, 0}}};
    const Converted out = convert(binaryStl({f}, 1));
    ASSERT_EQ(out.exitCode, 0);
    EXPECT_EQ(extent(out, 1), c.extent);
    EXPECT_EQ(extent(out, 3), 25.0);
  }
  // Called directly as well, so that the rule is checked on doubles and not only on widths that
  // went through a float.
  EXPECT_EQ(roundedSize(0.0), 25.0);
  EXPECT_EQ(roundedSize(25.0), 50.0);
  EXPECT_EQ(roundedSize(24.9), 25.0);
}

// One input with its expected outcome. Exit code 0 means a drawing was written, 3 that neither the
// ASCII nor the binary reading accepted the bytes.
struct AsciiCase {
  const char* name;
  std::string input;
  int exitCode;
  std::int32_t facets;  // when the exit code is 0
};

// GoogleTest prints a parameter through this operator, so failure messages show the case's name
// and not the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const AsciiCase& c) { return out << c.name; }

// Instantiated cases run under a suite name with the prefix "Cases/", so they stay apart from the
// plain TESTs further down that use the same suite name.
class StlAsciiRulesTest : public ::testing::TestWithParam<AsciiCase> {};

TEST_P(StlAsciiRulesTest, ReadsAsTheRulesSay) {
  const AsciiCase& c = GetParam();
  const Converted out = convert(c.input);
  // Has to stop the test on a mismatch: the checks below read offsets that exist only in the kind
  // of drawing the exit code announces.
  ASSERT_EQ(out.exitCode, c.exitCode);
  if (c.exitCode == 0) {
    EXPECT_EQ(facetCountOf(out), c.facets);
    EXPECT_EQ(out.bytes.size(), 520u + 96u * static_cast<std::size_t>(c.facets));
  } else {
    // A failed conversion still leaves a well formed but empty drawing: header and tables without
    // a record, the integer at 196 back to 0, the one at 208 at 1, and all extents zero.
    EXPECT_EQ(out.bytes.size(), 404u);
    EXPECT_EQ(int32At(out.bytes, 148 + 48), 0);
    EXPECT_EQ(int32At(out.bytes, 148 + 60), 1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(extent(out, i), 0.0);
  }
}

// The tests cut this text by searching for its words, for example find("vertex") + 7 to stop right
// behind "vertex ". A change to asciiFacet's wording or blanks moves those cuts.
const std::string kF = asciiFacet(kFacet);

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}
const std::string kFCrLf = asciiFacet(kFacet, "\r\n");

// Two adjacent CR or LF bytes form one line end, which explains the neighbouring cases: "solid
// s\n\n" is fine, while a facet's own LF plus two more leaves an empty line where a facet is due.
// A file may stop without endsolid, but only between facets. An ASCII failure leads to the binary
// reading, so exit code 3 needs both to fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, StlAsciiRulesTest,
    ::testing::Values(AsciiCase{"two facets", "solid s\n" + kF + kF + "endsolid s\n", 0, 2},
                      AsciiCase{"no endsolid, LF", "solid s\n" + kF + kF, 0, 2},
                      AsciiCase{"no endsolid, CR LF", "solid s\r\n" + kFCrLf + kFCrLf, 0, 2},
                      AsciiCase{"last line without line end", "solid s\n" + kF.substr(0, kF.size() - 1), 0, 1},
                      AsciiCase{"stray endloop after a facet", "solid s\n" + kF + "endloop\nendfacet", 3, 0},
                      AsciiCase{"only the first of two solids",
                                "solid a\n" + kF + "endsolid a\nsolid b\n" + kF + kF + "endsolid b\n", 0, 1},
                      AsciiCase{"end solid as two words, indented", "solid s\n" + kF + "   end   solid\n" + kF, 0, 1},
                      AsciiCase{"endsolid glued to text", "solid s\n" + kF + "endsolidXYZ\n", 0, 1},
                      AsciiCase{"indented endsolid fails, binary count is far too big",
                                "solid s\n" + kF + " endsolid s\n", 3, 0},
                      AsciiCase{"first line indented", " solid s\n" + kF + "endsolid\n", 3, 0},
                      AsciiCase{"longer first word passes", "solidarity\n", 0, 0},
                      AsciiCase{"first line is not solid", "soli d\n" + kF, 3, 0},
                      AsciiCase{"blank line between facets", "solid s\n" + kF + "\n\n" + kF, 3, 0},
                      AsciiCase{"LF LF is one line end", "solid s\n\n" + kF, 0, 1},
                      AsciiCase{"comment line", "solid s\n# made by hand\n" + kF, 3, 0},
                      AsciiCase{"vertex with two numbers",
                                "solid s\nfacet normal 0 0 1\nouter loop\nvertex 1 2\n"
                                "vertex 1 2 3\nvertex 1 2 3\nendloop\nendfacet\n",
                                3, 0},
                      AsciiCase{"vertex with junk",
                                "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 blah\n"
                                "vertex 1 2 3\nvertex 1 2 3\nendloop\nendfacet\n",
                                3, 0},
                      AsciiCase{"numbers glued to junk",
                                "solid s\nfacet normal 0 0 1x\nouter loop\nvertex 1e 2 3x\n"
                                "vertex 1 2 3\nvertex 1 2 3\nendloop\nendfacet\n",
                                0, 1},
                      AsciiCase{"missing endfacet",
                                "solid s\nfacet normal 0 0 1\nouter loop\nvertex 1 2 3\n"
                                "vertex 1 2 3\nvertex 1 2 3\nendloop\nendsolid\n",
                                3, 0},
                      AsciiCase{"facet cut short", "solid s\nfacet normal 0 0 1\nouter loop\nvertex 1 2 3\n", 3, 0},
                      AsciiCase{"numbers behind the line end of a facet laid out as the one before",
                                "solid s\n" + kF + kF.substr(0, kF.find("vertex") + 7) + "\n" +
                                    kF.substr(kF.find("vertex") + 7) + repeated(kF, 40),
                                3, 0},
                      AsciiCase{"solid alone without line end", "solid", 3, 0}, AsciiCase{"empty input", "", 3, 0}),
    varno::test::CaseName{});

// The word solid does not settle the form: when the ASCII reading fails, the same bytes are read
// as binary. The first input is 84 + 150 = 234 bytes, and its first line even passes as an ASCII
// header.
TEST(StlBinaryTest, HeaderBeginningWithSolidIsReadAsBinary) {
  // Long enough to hold a line end by chance: the ASCII reading fails on line 2.
  std::vector<TestFacet> facets(3, kFacet);
  std::string input = binaryStl(facets, 3, "solid torus\n made by a program that writes binary");
  Converted c = convert(input);
  ASSERT_EQ(c.exitCode, 0);
  EXPECT_EQ(facetCountOf(c), 3);
  // At most 255 bytes and no CR or LF: the first line is ended only by the
  // end of the input, which does not count as an ASCII header.
  input = binaryStl({kFacet}, 1, "solid tiny");
  // These two assertions guard the premise of the case. Other facet values could contain the byte
  // 0x0A or 0x0D, which would end the first line and test something else.
  ASSERT_LE(input.size(), 255u);
  ASSERT_EQ(input.find_first_of("\r\n"), std::string::npos);
  c = convert(input);
  ASSERT_EQ(c.exitCode, 0);
  EXPECT_EQ(facetCountOf(c), 1);
}

// A count of zero or below gives an empty drawing even if records follow, and bytes behind the
// counted records are ignored. A positive count needs all its records in full: two facets need 184
// bytes, so 183 fail although the missing byte belongs to the ignored attribute.
TEST(StlBinaryTest, CountsAndLengths) {
  struct Case {
    const char* name;
    std::string input;
    int exitCode;
    std::int32_t facets;
  };
  const std::string two = binaryStl({kFacet, kFacet}, 2);
  // INT32_MAX records of 50 bytes would be over 107 billion bytes, more than 32 bits can hold, so
  // the comparison with the file length has to be made in a wider type.
  const Case cases[] = {
      {"count 0", binaryStl({}, 0), 0, 0},
      {"negative count", binaryStl({kFacet}, -5), 0, 0},
      {"INT32_MIN count", binaryStl({}, INT32_MIN), 0, 0},
      {"more bytes than counted", binaryStl({kFacet, kFacet, kFacet}, 2) + "junk", 0, 2},
      {"count beyond the file", binaryStl({kFacet}, 2), 3, 0},
      {"absurd count", binaryStl({kFacet}, INT32_MAX), 3, 0},
      {"count just above one record", binaryStl({kFacet}, kMaxFacetCount + 1), 3, 0},
      {"header only", std::string(80, 'x'), 3, 0},
      {"shorter than the header", std::string(10, 'x'), 3, 0},
      {"attribute bytes missing", two.substr(0, two.size() - 1), 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted out = convert(c.input);
    ASSERT_EQ(out.exitCode, c.exitCode);
    if (c.exitCode == 0) {
      EXPECT_EQ(facetCountOf(out), c.facets);
    } else {
      EXPECT_EQ(out.bytes.size(), 404u);
    }
  }
}

// Cut one valid file at every byte: no crash, no read outside the input,
// and exactly the complete lengths convert.
TEST(StlBinaryTest, TruncationAtEveryByte) {
  const std::string full = binaryStl({kFacet, kFacet}, 2);
  // Runs up to and including the full 184 bytes, the only length expected to convert. At size 0
  // the vector is empty and data() may be null, so convertStlBytes has to take a null pointer with
  // length 0.
  for (std::size_t size = 0; size <= full.size(); ++size) {
    // A copy of exactly the bytes kept, so the sanitizer sees any overread.
    const std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<long>(size));
    MemorySink sink;
    const int exitCode = convertStlBytes(cut.data(), cut.size(), sink);
    EXPECT_EQ(exitCode, size == full.size() ? 0 : 3) << "cut at " << size;
  }
}

// The ASCII reading done with sscanf and strncasecmp themselves, for files
// of LF-ended lines shorter than 255 characters without blank lines:
// 0 or -1, the facet count and the box of what a successful reading reads.
struct ReferenceReading {
  // Failure is the default. Every early return hands back a fresh object, so facets and box never
  // show the part read before the error.
  int result = -1;
  int facets = 0;
  float box[6] = {};  // xmin, xmax, ymin, ymax, zmin, zmax
};

// Serves as an independent yardstick for measureAscii: it splits the text at each LF, then lets
// sscanf judge one line at a time. Since each call sees a single line, numbers can never be taken
// from the line after it.
ReferenceReading readWithSscanf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    // find gives npos for a last line without LF, and min turns that into the end of the text.
    // "ab\ncd" gives "ab" and "cd"; a final LF adds no empty line.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::size_t next = 0;
  // Past the end it returns an empty string, from which sscanf converts nothing, so a facet cut
  // short fails the field counts below without a check of its own.
  auto line = [&]() { return next < lines.size() ? lines[next++] : std::string(); };
  ReferenceReading r;
  if (lines.empty() || strncasecmp(line().c_str(), "solid", 5) != 0) return r;
  // %s stores a whole word and its null without a limit, so 256 bytes are enough only because
  // callers keep lines under 255 characters.
  char a[256];
  char b[256];
  float v[3];
  while (next < lines.size()) {
    const std::string first = line();
    // Here the word must start in the first column. An indented " endsolid s" is not caught below
    // either, as its words are "endsolid" and "s", so it is then judged as a facet line and fails.
    // "  end   solid" does end the solid.
    if (strncasecmp(first.c_str(), "endsolid", 8) == 0) break;
    if (std::sscanf(first.c_str(), "%s %s", a, b) == 2 && strncasecmp(a, "end", 3) == 0 &&
        strncasecmp(b, "solid", 5) == 0) {
      break;
    }
    // Exactly five fields must convert, but text behind the fifth is not looked at: "facet normal
    // 1 2 3x" passes and "facet normal 1 2" does not.
    if (std::sscanf(first.c_str(), "%s %s %f %f %f", a, b, &v[0], &v[1], &v[2]) != 5 ||
        strncasecmp(a, "facet", 5) != 0 || strncasecmp(b, "normal", 6) != 0) {
      return ReferenceReading{};
    }
    if (std::sscanf(line().c_str(), "%s %s", a, b) != 2 || strncasecmp(a, "outer", 5) != 0 ||
        strncasecmp(b, "loop", 4) != 0) {
      return ReferenceReading{};
    }
    for (int vertex = 0; vertex < 3; ++vertex) {
      if (std::sscanf(line().c_str(), "%s %f %f %f", a, &v[0], &v[1], &v[2]) != 4 || strncasecmp(a, "vertex", 6) != 0) {
        return ReferenceReading{};
      }
      for (int axis = 0; axis < 3; ++axis) {
        float& low = r.box[2 * axis];
        float& high = r.box[2 * axis + 1];
        // The very first vertex sets both bounds; r.facets is still 0 throughout the first facet,
        // hence the test on vertex. A NaN there stays for good, and a later NaN changes nothing,
        // because both comparisons with NaN are false.
        if (r.facets == 0 && vertex == 0) low = high = v[axis];
        if (v[axis] < low) low = v[axis];
        if (v[axis] > high) high = v[axis];
      }
    }
    if (std::sscanf(line().c_str(), "%s", a) != 1 || strncasecmp(a, "endloop", 7) != 0) return {};
    if (std::sscanf(line().c_str(), "%s", a) != 1 || strncasecmp(a, "endfacet", 8) != 0) return {};
    ++r.facets;
  }
  r.result = 0;
  return r;
}

// Facet and vertex lines of many forms, some read in place by the facet
// loop and some left to the reading of whole lines, one facet each, with
// every pair of line ends: the facets carry the numbers that the scan of
// each line on its own gives, bit for bit, so both readings agree on every
// value and on where each line ends.
TEST(StlAsciiRulesTest, EveryLineFormGivesTheNumbersOfItsLine) {
  // The long lines come to 248 and 252 characters, just below the 255 that the tests keep to.
  const std::string kLong(200, ' ');
  // Every form must yield all its numbers, or the field check in numbersOf fails. The strings with
  // a null byte inside are built with an explicit length, since a plain literal would end at that
  // byte.
  const std::string facetLines[] = {
      "  facet normal 0.000000e+00 -1.000000e+00 2.500000e-01",
      "  facet normal 0.000000e+00 -1.000000e+00 2.500000e-01  \t",
      "  facet normal 1 2 3 and more",
      "  facet normal 1 2 3x",
      "FACET\tNORMAL\v-inf\fnan +0x1p-3",
      "facets normals 1e 2e+ -3e-",
      "facet normal -0 +.5 5.",
      "facet normal 1.5e+1-2.5e-1+3",
      std::string("facet normal 1 2 3\0 4", 22),
      kLong + "facet normal 4 5 6" + std::string(30, ' '),
  };
  const std::string vertexLines[] = {
      "      vertex 2.500000e-01 -2.500000e-01 1.000000e+00",
      "      vertex -2.500000e-01 2.500000e-01 -1.000000e-02 ",
      "      vertex 2.500000e-01 2.500000e-01 1.0000000e+00",
      "      vertex 12.5 -0.125 7",
      "\tvertex\t-1.5\v2.5e3\f+3",
      "VERTEXES 1.00000000000000000001 3.4028234e38 1e-46",
      "vertex 1 2 3junk",
      "vertex 1-2 3",
      std::string("vertex 4 5 6\0 7", 15),
      "vertex 123456789012345678 0.000000001 -98765.4321e-3",
      kLong + "vertex 7 8 9" + std::string(40, ' '),
  };
  // All two-byte entries must count as one line end, including the equal pairs. If a pair were
  // taken as two, the following line would be empty and the facet would fail.
  const char* const lineEnds[] = {"\n", "\r", "\r\n", "\n\r", "\n\n", "\r\r"};
  for (const char* end : lineEnds) {
    // For the one-byte ends end[1] is the terminating null, so the message shows 0.
    SCOPED_TRACE(::testing::Message() << "line end " << static_cast<int>(end[0]) << " " << static_cast<int>(end[1]));
    std::string input = std::string("solid s") + end;
    std::vector<float> expected;  // 12 values per facet
    const auto numbersOf = [&](const std::string& line, std::string_view format) {
      const ScanResult scan = scanLine(line.data(), line.size(), format);
      // The facet format has 14 characters and the vertex format 11, so the length tells whether
      // two words or one come before the three numbers, and thus whether 5 or 4 fields are due.
      const int words = format.size() > 12 ? 2 : 1;
      ASSERT_EQ(scan.fields, words + 3) << line;
      expected.insert(expected.end(), scan.numbers, scan.numbers + 3);
    };
    // 10 facet forms and 11 vertex forms give 110 facets. As 10 and 11 have no common factor, the
    // two remainders below meet in every combination once. With lengths that share a factor, some
    // pairs would never occur.
    const std::size_t facets = std::size(facetLines) * std::size(vertexLines);
    for (std::size_t i = 0; i < facets; ++i) {
      const std::string& facetLine = facetLines[i % std::size(facetLines)];
      const std::string& vertexLine = vertexLines[i % std::size(vertexLines)];
      const std::string& plainLine = vertexLines[0];
      input += facetLine + end + "    outer loop" + end;
      numbersOf(facetLine, "%s %s %f %f %f");
      // The varied line stands between two plain ones, so the reader must find the right start of
      // an ordinary line after each unusual form.
      for (const std::string* v : {&plainLine, &vertexLine, &plainLine}) {
        input += *v + end;
        numbersOf(*v, "%s %f %f %f");
      }
      input += std::string("    endloop") + end + "  endfacet" + end;
    }
    input += std::string("endsolid s") + end;

    const Converted out = convert(input);
    ASSERT_EQ(out.exitCode, 0);
    ASSERT_EQ(facetCountOf(out), static_cast<std::int32_t>(facets));
    // The box as the reading measures it (these vertices are finite).
    double low[3] = {expected[3], expected[4], expected[5]};
    double high[3] = {low[0], low[1], low[2]};
    for (std::size_t i = 0; i < facets; ++i) {
      for (int k = 3; k < 12; ++k) {
        low[k % 3] = std::min<double>(low[k % 3], expected[12 * i + k]);
        high[k % 3] = std::max<double>(high[k % 3], expected[12 * i + k]);
      }
    }
    // Lowest x, lowest y but highest z: stored x and y are never below 0, and stored z never above
    // it.
    const double origin[3] = {low[0], low[1], high[2]};
    for (std::size_t i = 0; i < facets; ++i) {
      for (int k = 0; k < 12; ++k) {
        const double value = expected[12 * i + k];
        const double stored = k < 3 ? value : value - origin[k % 3];
        const double actual = facetValue(out, static_cast<int>(i), k);
        // Bytes are compared because == would treat -0 and 0 as equal and a NaN as different from
        // itself; the facet forms contain both -0 and nan.
        EXPECT_EQ(std::memcmp(&actual, &stored, sizeof actual), 0)
            << "facet " << i << " value " << k << ": " << actual << " instead of " << stored;
      }
    }
  }
}

// Runs of facets laid out alike (as one exporter writes them), with
// numbers of every form and, now and then, a line that breaks the layout:
// each facet carries the numbers that the scan of each of its lines gives.
TEST(StlAsciiRulesTest, FacetsLaidOutAlikeGiveTheNumbersOfTheirLines) {
  const char* const numberForms[] = {"2.500000e-01",
                                     "-2.500000e-01",
                                     "1.000000e+00",
                                     "-1.234567e-02",
                                     "9.999999e+02",
                                     "0",
                                     "-0",
                                     "12.5",
                                     "+.5",
                                     "5.",
                                     "1e",
                                     "2e+",
                                     "3e-",
                                     "1.5E3",
                                     "0x1p3",
                                     "123456789012345678",
                                     "1.00000000000000000001",
                                     "3.4028234e38",
                                     "1e-46",
                                     "0.000000001",
                                     "-98765.4321e-3",
                                     "00012.5000",
                                     "100000000000000000000000000000000000000000000000000000000000"};
  const char* const normalForms[] = {"inf", "-inf", "nan", "-NaN", "Infinity", "0x1.8p1"};
  // Layouts: indentation, blanks between the words and numbers, line end.
  struct Layout {
    const char* indent;
    const char* blank;
    const char* end;
  };
  const Layout layouts[] = {{"  ", " ", "\n"}, {"", "  ", "\r\n"}, {"\t", "\t", "\r"}, {"   ", " ", "\n\r"}};
  // The fixed seed and the plain remainders make the same input on every run, so a reported facet
  // number can be looked up again. Adding or moving a draw changes everything after it.
  std::mt19937 random(31);
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(::testing::Message() << "layout with line end " << static_cast<int>(layout.end[0]));
    std::vector<float> expected;  // 12 values per facet
    std::string input = std::string("solid s") + layout.end;
    const std::string in1 = layout.indent;
    const std::string in2 = in1 + in1;
    const std::string in3 = in2 + in1;
    const std::string b = layout.blank;
    const auto number = [&](bool normal) -> std::string {
      // Only normals draw from normalForms, about one number in eight, so no vertex is written as
      // inf or nan.
      if (normal && random() % 8 == 0) return normalForms[random() % std::size(normalForms)];
      return numberForms[random() % std::size(numberForms)];
    };
    int facets = 0;
    std::string lastNormal;
    for (int i = 0; i < 400; ++i) {
      std::string lines[7] = {in1 + "facet" + b + "normal",
                              in2 + "outer" + b + "loop",
                              in3 + "vertex",
                              in3 + "vertex",
                              in3 + "vertex",
                              in2 + "endloop",
                              in1 + "endfacet"};
      // These are the four lines with numbers: the normal and the three vertices.
      for (int line : {0, 2, 3, 4}) {
        for (int k = 0; k < 3; ++k) lines[line] += b + number(line == 0);
      }
      // Runs of facets with one normal, and normals that only begin as the
      // one before.
      if (i > 0 && random() % 2 == 0) lines[0] = lastNormal;
      if (i > 0 && random() % 8 == 0) lines[0] = lastNormal + (random() % 2 ? "5" : "e1");
      // Saved before the edits below, so a broken layout affects this facet alone and is not
      // inherited by the next normal.
      lastNormal = lines[0];
      // Now and then a line that breaks the layout.
      if (random() % 6 == 0) {
        // Any of the seven lines may be hit. The edits add blanks, trailing text, a null byte or a
        // leading \v, and none of them may cost a line its numbers.
        std::string& line = lines[random() % 7];
        switch (random() % 5) {
          case 0: line += " "; break;
          case 1: line += "\t# note"; break;
          case 2: line.insert(0, " "); break;
          case 3: line += std::string("\0x", 2); break;
          default: line = "\v" + line; break;
        }
      }
      for (const std::string& line : lines) {
        ASSERT_LT(line.size(), 255u);
        input += line + layout.end;
      }
      // A line end of one byte takes a CR or LF behind it along.
      if (layout.end[1] == '\0' && random() % 5 == 0) input += layout.end[0] == '\n' ? "\r" : "\n";
      // The scan runs after all edits, so the expected values belong to the lines exactly as they
      // went into the input.
      for (int line : {0, 2, 3, 4}) {
        const ScanResult scan =
            scanLine(lines[line].data(), lines[line].size(), line == 0 ? "%s %s %f %f %f" : "%s %f %f %f");
        ASSERT_EQ(scan.fields, line == 0 ? 5 : 4) << lines[line];
        expected.insert(expected.end(), scan.numbers, scan.numbers + 3);
      }
      ++facets;
    }
    input += std::string("endsolid s") + layout.end;

    // Both settings read the same input and must give identical facets in the same order. 400
    // facets take over 40,000 bytes, roughly ten times the partBytes set here, so the input is not
    // confined to a single part.
    for (const unsigned threads : {1u, 4u}) {
      StlReadOptions options;
      options.threads = threads;
      options.smallestInput = 0;
      options.partBytes = 4096;
      const Converted out = convert(input, options);
      ASSERT_EQ(out.exitCode, 0);
      ASSERT_EQ(facetCountOf(out), facets);
      // The box as the reading measures it: the first vertex, then strict
      // comparisons (these vertices are finite).
      double low[3] = {expected[3], expected[4], expected[5]};
      double high[3] = {low[0], low[1], low[2]};
      for (int i = 0; i < facets; ++i) {
        for (int k = 3; k < 12; ++k) {
          low[k % 3] = std::min<double>(low[k % 3], expected[12 * static_cast<std::size_t>(i) + k]);
          high[k % 3] = std::max<double>(high[k % 3], expected[12 * static_cast<std::size_t>(i) + k]);
        }
      }
      const double origin[3] = {low[0], low[1], high[2]};
      for (int i = 0; i < facets; ++i) {
        for (int k = 0; k < 12; ++k) {
          const double value = expected[12 * static_cast<std::size_t>(i) + k];
          const double stored = k < 3 ? value : value - origin[k % 3];
          const double actual = facetValue(out, i, k);
          // Stops at the first difference, unlike the previous test, since one misplaced facet
          // would shift everything behind it and flood the log.
          ASSERT_EQ(std::memcmp(&actual, &stored, sizeof actual), 0)
              << threads << " threads, facet " << i << " value " << k << ": " << actual << " instead of " << stored;
        }
      }
    }
  }
}

// Facets whose lines are changed one at a time, by a table of near misses
// and by random edits, read by the reader and by sscanf: the same files are
// accepted, with the same facets.
TEST(StlAsciiRulesTest, LinesDecideAsWithSscanf) {
  const std::vector<std::string> facet = {"  facet normal 0 0 1",
                                          "    outer loop",
                                          "      vertex 1.5 -2.25e+01 3",
                                          "      vertex 4 5 6",
                                          "      vertex -7 8e-3 .9",
                                          "    endloop",
                                          "  endfacet"};
  // The number 1.0000000596046448 lies just above the middle between 1 and the next float.
  // Rounding it to double first lands on the middle and a second rounding then gives 1, so it
  // exposes a detour through double. "\x16" is a literal of its own because the e behind it would
  // otherwise be read as another hex digit.
  const char* const variants[] = {
      "FACET NORMAL 1 2 3",
      "facets normals 1 2 3",
      "facet\tnormal\v1\f2 3",
      "facet normal 1 2",
      "facetnormal 1 2 3",
      "face normal 1 2 3",
      "facet norma 1 2 3",
      "facet normal 1 2 3x",
      "  end solid",
      "end solidly",
      "endsolid",
      " endsolid",
      "end",
      "end x",
      "\tOUTER LOOP",
      "outerloop",
      "outer loops",
      "outer",
      "outer lo op",
      "outer\x01loop",
      "VERTEX 1 2 3",
      "vertexes 1 2 3",
      "vertex1 2 3",
      "vertex 1 2",
      "vertex 1e 2 3",
      "vertex 0x1p3 inf nan",
      "vertex\xa0 1 2 3",
      "\x16"
      "ertex 1 2 3",
      "Vertex +1 -2 .3",
      "vertex 1.0000000596046448 16777217 8388608.5",
      "vertex 123456789012345678 1e-40 3e38",
      "endloops",
      "end loop",
      "ENDLOOP",
      "endlo",
      "endfacets",
      "endface",
      "ENDFACET x",
      "@ndloop",
      "vertex 1 2 3 4",
      "  vertex   1   2   3  ",
  };
  std::mt19937 random(99);
  std::uniform_int_distribution<std::size_t> place(0, facet.size() - 1);
  // The characters @, [, ` and { sit right next to A, Z, a and z in ASCII and catch careless case
  // folding. There is no CR, LF or null in the list: the reference splits at LF only, so an
  // inserted CR would make the two readings disagree about lines.
  const std::string alphabet = " \t\v0123456789.+-eExXpnaifNAIFvertxlopsdVERTXLOPSD\x01\x80@[`{";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int round = 0; round < 6000; ++round) {
    std::vector<std::string> lines = facet;
    std::string& changed = lines[place(random)];
    // The 41 variants take seven rounds each, rounds 0 to 286, with the changed line drawn at
    // random each time: round 20 uses variants[2]. The later rounds make one to three random edits
    // to a line of the good facet.
    if (round < static_cast<int>(std::size(variants)) * static_cast<int>(facet.size())) {
      changed = variants[static_cast<std::size_t>(round) / facet.size()];
    } else {
      for (int edit = 0; edit < 1 + round % 3; ++edit) {
        const std::size_t at = random() % (changed.size() + 1);
        const int kind = static_cast<int>(random() % 3);
        // at may equal the length, where there is no character to replace or erase, so that
        // position always inserts.
        if (kind == 0 || at == changed.size()) {
          changed.insert(at, 1, alphabet[pick(random)]);
        } else if (kind == 1) {
          changed[at] = alphabet[pick(random)];
        } else {
          changed.erase(at, 1);
        }
      }
      // An emptied line would put two LFs together. The reader takes them as one line end, while
      // the reference sees an empty line, and the two would differ for a reason this test is not
      // about.
      if (changed.empty()) changed = "x";
    }
    std::string input = "solid s\n";
    // The changed facet is followed by an untouched one, so a wrong idea of where the changed
    // lines end shows up in the second facet as well.
    for (int copy = 0; copy < 2; ++copy) {
      for (const std::string& l : (copy == 0 ? lines : facet)) input += l + "\n";
    }
    input += "endsolid s\n";
    const ReferenceReading expected = readWithSscanf(input);
    // Calls the ASCII reading on its own; through convert, the binary reading would get a turn
    // after a failure and could blur the verdict.
    const StlReading actual =
        measureAscii(StlSource::memory(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
    ASSERT_EQ(actual.result, expected.result) << "changed line \"" << changed << "\"";
    if (expected.result != 0) continue;
    ASSERT_EQ(actual.facetCount, expected.facets) << "changed line \"" << changed << "\"";
    // With no facet read, as when the first line became "endsolid", no vertex has set the box and
    // there is nothing to compare.
    if (expected.facets == 0) continue;
    const double box[6] = {actual.box.xmin, actual.box.xmax, actual.box.ymin,
                           actual.box.ymax, actual.box.zmin, actual.box.zmax};
    for (int i = 0; i < 6; ++i) {
      if (std::isnan(box[i]) && std::isnan(expected.box[i])) continue;
      EXPECT_EQ(box[i], static_cast<double>(expected.box[i])) << "changed line \"" << changed << "\"";
    }
  }
}

TEST(StlHostileInputTest, JunkNeverCrashes) {
  std::uint32_t state = 12345;
  auto next = [&state]() {
    // Unsigned arithmetic wraps modulo 2^32, which is well defined. The top byte is returned
    // because the low bits of such a generator repeat after very short periods.
    state = state * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(state >> 24);
  };
  const char* const prefixes[] = {"", "solid x\n", "solid x\nfacet normal 1 2 3\n", "solid"};
  for (int round = 0; round < 400; ++round) {
    std::string text = prefixes[round % 4];
    // Lengths run from 1 to 700 and jump about from round to round: round 20 gives 1 + 740 % 700 =
    // 41.
    const std::size_t length = 1 + static_cast<std::size_t>(round * 37 % 700);
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint8_t b = next();
      // Mostly text-like bytes, so the ASCII reading gets somewhere.
      text += round % 2 == 0 ? static_cast<char>(b) : " 0123456789.e-+\nvertexfacet"[b % 28];
    }
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    MemorySink sink;
    const int exitCode = convertStlBytes(bytes.data(), bytes.size(), sink);
    // Either outcome is acceptable for junk. Whichever it is, at least the 404 bytes of header and
    // tables must have been written.
    ASSERT_TRUE(exitCode == 0 || exitCode == 3) << "round " << round;
    ASSERT_GE(sink.bytes().size(), 404u);
  }
}

// 1e39 is above the largest float, about 3.4e38, and becomes infinity, which makes the x size and
// so its extent infinite. The conversion still succeeds.
TEST(StlHostileInputTest, NonFiniteNumbersAreCarriedThrough) {
  const Converted c = convert(
      "solid s\nfacet normal nan inf -inf\nouter loop\nvertex 1e39 0 0\nvertex 0 nan 0\n"
      "vertex 0 0 -inf\nendloop\nendfacet\n");
  ASSERT_EQ(c.exitCode, 0);
  EXPECT_TRUE(std::isnan(facetValue(c, 0, 0)));
  EXPECT_TRUE(std::isinf(extent(c, 1)));
}

// Pass 2 finds other facets than pass 1 counted (the file changed between
// the readings): the record is not left with a wrong count.
TEST(StlPassesTest, SecondPassWithOtherFacetsFails) {
  const std::string three = binaryStl({kFacet, kFacet, kFacet}, 3);
  const std::string two = binaryStl({kFacet, kFacet}, 2);
  // Both directions are tried: a second pass that finds fewer facets than were measured and one
  // that finds more.
  for (const auto& [first, second] : {std::pair{three, two}, std::pair{two, three}}) {
    const StlReading reading =
        measureBinary(StlSource::memory(reinterpret_cast<const std::uint8_t*>(first.data()), first.size()));
    ASSERT_EQ(reading.result, 0);
    MemorySink sink;
    // Built outside the lambda, which then has no need to capture second, a structured binding
    // that C++17 does not let a lambda capture.
    const auto secondSource = StlSource::memory(reinterpret_cast<const std::uint8_t*>(second.data()), second.size());
    const int exitCode =
        converter::runConversion(sink, stlConverterOptions(), [&](converter::FlatWriter& writer, converter::Extents&) {
          return writeFacetSet(secondSource, reading, writer);
        });
    EXPECT_EQ(exitCode, 3);
    // Whatever the callback wrote before the mismatch was found, the sink must end up with the
    // empty 404-byte drawing.
    EXPECT_EQ(sink.bytes().size(), 404u);
  }
}

TEST(StlPassesTest, MeasureFindsTheBox) {
  const std::string input = "solid s\n" + kF + "endsolid\n";
  const StlReading reading =
      measureAscii(StlSource::memory(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
  ASSERT_EQ(reading.result, 0);
  EXPECT_EQ(reading.form, StlForm::Ascii);
  EXPECT_EQ(reading.facetCount, 1);
  // The box keeps the coordinates of the input: zmax is 5 and zmin 0, since translation belongs to
  // the writing pass.
  EXPECT_EQ(reading.box.xmax, 10.0);
  EXPECT_EQ(reading.box.ymax, 30.0);
  EXPECT_EQ(reading.box.zmin, 0.0);
  EXPECT_EQ(reading.box.zmax, 5.0);
  // Read as binary, the text bytes at offsets 80 to 83 are a space, "0", LF and a space, a count
  // of 537,538,592. The 135 bytes of input cannot hold that many records, so the result is -1.
  const StlReading binary =
      measureBinary(StlSource::memory(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
  EXPECT_EQ(binary.result, -1);
}

}  // namespace
}  // namespace varno::stl
