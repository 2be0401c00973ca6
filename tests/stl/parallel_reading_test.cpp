// SPDX-License-Identifier: Apache-2.0
// The reading in parts on several threads against the reading on one
// thread: the same exit code and the same bytes, whatever the cuts. Small
// parts put cuts near every line of the inputs below, so each of the
// sequential reading rules meets a cut somewhere.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "converter/output_sink.h"
#include "stl/parallel_reading.h"
#include "stl/stl_reader.h"
#include "tests/stl/converted_bytes.h"
#include "tests/support/drawing_bytes.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace varno::stl {
namespace {

using converter::MemorySink;
using test::sameBytes;

// The reference: two passes over the input on one thread.
StlReadOptions oneThread() {
  StlReadOptions options;
  options.threads = 1;
  options.twoPasses = true;
  return options;
}

StlReadOptions inParts(unsigned threads, std::uint64_t partBytes) {
  StlReadOptions options;
  options.threads = threads;
  options.partBytes = partBytes;
  options.smallestInput = 0;
  return options;
}

// A facet with coordinates from i, written with the given line end and indentation.
std::string facet(int i, const std::string& eol = "\n", const std::string& indent = "  ") {
  char text[400];
  std::snprintf(text, sizeof text,
                "%sfacet normal 0 0 %d%s%s outer loop%s%s  vertex %d.5 %d 1e-3%s%s  vertex -%d %d.25 7%s"
                "%s  vertex %d %d -%d%s%s endloop%s%sendfacet%s",
                indent.c_str(), i % 2, eol.c_str(), indent.c_str(), eol.c_str(), indent.c_str(), i, 2 * i, eol.c_str(),
                indent.c_str(), i % 7, i, eol.c_str(), indent.c_str(), 3 * i, i % 5, i, eol.c_str(), indent.c_str(),
                eol.c_str(), indent.c_str(), eol.c_str());
  return text;
}

std::string facets(int from, int to, const std::string& eol = "\n") {
  std::string out;
  for (int i = from; i < to; ++i) out += facet(i, eol);
  return out;
}

struct Case {
  const char* name;
  std::string input;
};

// A binary STL of `records` facets declaring `declared`; value k of facet i
// from a table that holds NaN, infinities and both zeros.
std::string binary(int records, std::int32_t declared, const std::string& header = "binary") {
  static const float values[] = {1.5f, -0.0f, 0.0f, 3.25f, -7.0f, NAN, 1e30f, -INFINITY, 2.0f, 0.125f, INFINITY};
  std::string out = header;
  out.resize(80, '\0');
  out.append(reinterpret_cast<const char*>(&declared), 4);  // little-endian hosts
  for (int i = 0; i < records; ++i) {
    for (int k = 0; k < 12; ++k) {
      const float v = values[(i * 7 + k * 3) % 11] + static_cast<float>(i % 5);
      out.append(reinterpret_cast<const char*>(&v), 4);
    }
    out.append("\0\0", 2);
  }
  return out;
}

std::vector<Case> cases() {
  std::string mixedEnds;
  const char* ends[] = {"\n", "\r\n", "\n\r", "\n\n", "\r\r", "\r"};
  for (int i = 0; i < 30; ++i) mixedEnds += facet(i, ends[i % 6]);

  std::string longLines;  // lines of 255 characters and more, split as the reading splits them
  for (int i = 0; i < 20; ++i) {
    std::string f = facet(i);
    if (i % 3 == 0) f.replace(f.find("endfacet"), 8, "endfacet" + std::string(247, ' '));
    if (i % 3 == 1) f.replace(f.find("endloop"), 7, "endloop" + std::string(300, ' '));
    longLines += f;
  }
  // A facet line that begins in the middle of a physical line: the line
  // "  endfacet" and its blanks end at the 255th character.
  std::string split255 = facets(0, 5);
  split255.pop_back();
  split255 += std::string(245, ' ') + facet(5, "\n", "") + facets(6, 10);

  std::string firstVertexNan = facets(0, 4);
  firstVertexNan.replace(firstVertexNan.find("vertex 0.5"), 10, "vertex nan");
  std::string laterNan = facets(0, 12);
  laterNan.replace(laterNan.find("vertex 6.5"), 10, "vertex nan");
  std::string signedZeros;
  for (int i = 0; i < 12; ++i) {
    signedZeros += "facet normal 0 0 1\nouter loop\nvertex " + std::string(i % 2 ? "-0" : "0") +
                   " 0 0\nvertex 0 -0 0\nvertex 0 0 -0\nendloop\nendfacet\n";
  }

  std::string nul = facets(0, 10);
  nul.replace(nul.find("endloop", nul.size() / 2), 7, std::string("endloop\0junk", 12));

  std::string firstNan = binary(61, 61);
  const float nan = NAN;
  std::memcpy(&firstNan[84 + 12], &nan, 4);  // x of the first vertex

  return {
      {"plain", "solid s\n" + facets(0, 40) + "endsolid s\n"},
      {"no end line", "solid s\n" + facets(0, 40)},
      {"mixed line ends", "solid s\r\n" + mixedEnds + "endsolid\n"},
      {"upper case and tabs", "SOLID S\n" + facets(0, 10, "\n") + "\tEND SOLID\n"},
      {"end line in the middle, garbage behind",
       "solid s\n" + facets(0, 15) + "  end solid\n" + "garbage\n" + facets(15, 30) + "more garbage"},
      {"endsolid in the middle, facets behind", "solid s\n" + facets(0, 15) + "endsolid\n" + facets(15, 40)},
      {"indented endsolid fails", "solid s\n" + facets(0, 15) + "  endsolid\n"},
      {"bad line in the middle", "solid s\n" + facets(0, 15) + "facet normal 0 0\n" + facets(15, 30)},
      {"cut off in a facet", "solid s\n" + facets(0, 20) + "facet normal 0 0 1\nouter loop\n"},
      {"blank line between facets", "solid s\n" + facets(0, 10) + "\n\n\n" + facets(10, 20)},
      {"long lines", "solid s\n" + longLines + "endsolid\n"},
      {"split line", "solid s\n" + split255},
      {"NUL in a line", "solid s\n" + nul},
      {"first vertex NaN", "solid s\n" + firstVertexNan},
      {"later vertex NaN", "solid s\n" + laterNan},
      {"signed zeros", "solid s\n" + signedZeros},
      {"header only", "solid s\n"},
      {"long header", "solid " + std::string(300, 'x') + "\n" + facets(0, 10)},
      {"binary", binary(200, 200)},
      {"binary, first vertex NaN", firstNan},
      {"binary called solid", binary(90, 90, "solid but binary")},
      {"binary with bytes behind", binary(70, 50)},
      {"binary cut short", binary(70, 71)},
      {"binary, no facets", binary(0, 0)},
      {"binary, negative count", binary(10, -3)},
  };
}

TEST(StlPartsTest, EveryCutGivesTheBytesOfOneThread) {
  for (const Case& c : cases()) {
    const Converted expected = convert(c.input, oneThread());
    {
      SCOPED_TRACE(std::string(c.name) + ", one part on one thread");
      StlReadOptions onePart;
      onePart.threads = 1;
      const Converted once = convert(c.input, onePart);
      EXPECT_EQ(once.exitCode, expected.exitCode);
      EXPECT_TRUE(sameBytes(once.bytes, expected.bytes));
    }
    for (const std::uint64_t partBytes : {1u, 16u, 61u, 200u, 1000u}) {
      for (const unsigned threads : {2u, 5u}) {
        SCOPED_TRACE(std::string(c.name) + ", parts of " + std::to_string(partBytes) + " bytes, " +
                     std::to_string(threads) + " threads");
        const Converted parts = convert(c.input, inParts(threads, partBytes));
        EXPECT_EQ(parts.exitCode, expected.exitCode);
        EXPECT_TRUE(sameBytes(parts.bytes, expected.bytes));
      }
    }
  }
}

// The same on a file, where the parts are read with their own offsets, and
// on one large enough to be read in parts with the default plan.
TEST(StlPartsTest, LargeFileGivesTheBytesOfOneThread) {
  std::string input = "solid big\n" + facets(0, 70000) + "endsolid big\n";  // about 9.7 MB
  // The default plan reads in parts from 4 MiB on four threads or more.
  ASSERT_GE(input.size(), std::size_t{4} << 20) << "too small for the default plan";
  const test::TempFolder folder("varno-parts");
  const std::filesystem::path path = folder.file("big.stl");
  test::writeText(path, input);
  auto fromFile = [&](const StlReadOptions& options) {
    MemorySink sink;
    Converted run;
    const StlSource source = StlSource::file(path.string());
    run.exitCode = converter::runConversion(
        sink, stlConverterOptions(),
        [&](converter::FlatWriter& writer, converter::Extents& extents) {
          return convertStl(source, writer, extents, options);
        },
        &kTime);
    run.bytes = sink.bytes();
    return run;
  };
  const Converted expected = fromFile(oneThread());
  ASSERT_EQ(expected.exitCode, 0);
  StlReadOptions defaults;
  defaults.threads = 4;
  StlReadOptions onePart;  // its facets spooled to a temporary file
  onePart.threads = 1;
  for (const StlReadOptions& options : {defaults, onePart, inParts(3, 100000)}) {
    const std::uint64_t before = partsConversions();
    const Converted parts = fromFile(options);
    EXPECT_EQ(parts.exitCode, 0);
    EXPECT_TRUE(sameBytes(parts.bytes, expected.bytes));
    EXPECT_EQ(partsConversions(), before + (options.threads == 1 ? 0 : 1)) << "threads " << options.threads;
  }
}

// Sound inputs cut anywhere are read in parts, not handed to the reading
// on one thread (which gives the same bytes, so only the count shows it);
// one thread, or an input below the smallest size, never is.
TEST(StlPartsTest, SoundInputsAreReadInParts) {
  const std::string ascii = "solid s\n" + facets(0, 300) + "endsolid s\n";
  const std::string crlf = "solid s\r\n" + facets(0, 300, "\r\n") + "endsolid s\r\n";
  struct PartsCase {
    const char* what;
    const std::string& input;
    StlReadOptions options;
    std::uint64_t inParts;  // conversions written in parts
  };
  StlReadOptions belowSmallest = inParts(4, 1000);
  belowSmallest.smallestInput = ascii.size() + 1;
  StlReadOptions atSmallest = belowSmallest;
  atSmallest.smallestInput = ascii.size();
  const std::string bin = binary(5000, 5000);
  const PartsCase cases[] = {
      {"ASCII, 2 threads, parts of 1000 bytes", ascii, inParts(2, 1000), 1},
      {"ASCII, 5 threads, parts of 61 bytes", ascii, inParts(5, 61), 1},
      {"ASCII, 16 threads, parts of 4096 bytes", ascii, inParts(16, 4096), 1},
      {"ASCII with CR LF, 3 threads", crlf, inParts(3, 777), 1},
      {"binary, 4 threads", bin, inParts(4, 5000), 1},
      {"ASCII, one thread", ascii, inParts(1, 1000), 0},
      {"ASCII below the smallest input", ascii, belowSmallest, 0},
      {"ASCII of the smallest input's size", ascii, atSmallest, 1},
  };
  for (const PartsCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Converted expected = convert(c.input, oneThread());
    ASSERT_EQ(expected.exitCode, 0);
    const std::uint64_t before = partsConversions();
    const Converted parts = convert(c.input, c.options);
    EXPECT_EQ(parts.exitCode, 0);
    EXPECT_TRUE(sameBytes(parts.bytes, expected.bytes));
    EXPECT_EQ(partsConversions() - before, c.inParts);
  }
}

}  // namespace
}  // namespace varno::stl
