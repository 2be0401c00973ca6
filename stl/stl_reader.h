// SPDX-License-Identifier: Apache-2.0
// STL to drawing: the whole solid becomes one facet-set record.
//
// The input is read as ASCII STL first and, when that fails, as binary STL.
// A file that can be read at any offset (or bytes in memory) goes through
// the reading of stl/parallel_reading.h, which parses ASCII text once, in
// parts on several threads or as one part on one; otherwise, and as the
// reference that reading is held to, each form is read twice here:
// pass 1 counts the complete facets and measures
// their bounding box; pass 2 reads them again and streams them, translated
// so that the lowest x and y and the highest z are 0, straight into the
// facet-set record, whose length and count pass 1 has fixed. Nothing grows
// with the number of facets: the input goes through a 1 MiB window and the
// output through the writer's buffer.
//
// ASCII reading (keywords compared case-insensitively over their length):
//   the first line begins with "solid" in its first column and is ended by
//   a line end or by its 255th character, not by the end of the input (so a
//   short binary file without CR or LF bytes is not mistaken for an empty
//   ASCII solid); then, while characters are left, one facet after another:
//     facet normal NX NY NZ / outer loop / vertex X Y Z (three times) /
//     endloop / endfacet
//   until a line that begins with "endsolid" in its first column or whose
//   first two words begin with "end" and "solid". Numbers are single
//   precision, scanned as described in stl/stl_scan.h.
// Binary reading: 80 header bytes (ignored), a signed int32 facet count
//   (0 or negative: none), then per facet 12 little-endian floats and 2
//   attribute bytes; a short read fails, bytes behind the last facet are
//   ignored.
//
// The record: kind 10, length 116 + 96n, colour 3 (blue), solid, pen 0.35,
// no parent group; its payload is n and per facet the normal as read and
// the three translated vertices, as doubles. The final extents are
// 0, X, 0, Y, 0, Z with X = 25 * (1 + trunc(0.04 * (xmax - xmin))) and so on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "converter/converter_frame.h"
#include "converter/flat_writer.h"
#include "stl/input_window.h"

namespace varno::stl {

// Largest facet count whose record length fits the int32 length field.
inline constexpr std::int32_t kMaxFacetCount = (INT32_MAX - format::kFacetSetBaseLength) / format::kFacetSize;

// Whether the binary reading can take a file of `size` bytes from its
// layout alone (80-byte header, facet count, 50 bytes a facet), and why
// not: `head` holds its first headSize bytes (the 84 of header and count
// when the file has them).
struct BinaryLayout {
  enum class Fault { None, NoCount, TooManyFacets, CutShort };
  Fault fault = Fault::None;
  std::int32_t count = 0;    // the declared facet count (0 when there is none)
  std::uint64_t needed = 0;  // the bytes that count needs
};
[[nodiscard]] BinaryLayout checkBinaryLayout(const std::uint8_t* head, std::size_t headSize, std::uint64_t size);

struct BoundingBox {
  bool empty = true;
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;
};

enum class StlForm { Ascii, Binary };

// What the first pass of a reading found.
struct StlReading {
  std::int32_t result = -1;  // 0 or -1
  StlForm form = StlForm::Ascii;
  std::int32_t facetCount = 0;  // complete facets read
  BoundingBox box;
};

// Pass 1 of each form: counts the facets and measures the box.
[[nodiscard]] StlReading measureAscii(const StlSource& source);
[[nodiscard]] StlReading measureBinary(const StlSource& source);

// Pass 2: reads the source again in the form that pass 1 found and writes
// the facet-set record at the writer's position. Returns -1, leaving the
// record unfinished (the frame then cuts the output back), when the facets
// read differ in number from reading.facetCount or the record would not
// fit its int32 length.
[[nodiscard]] std::int32_t writeFacetSet(const StlSource& source, const StlReading& reading,
                                         converter::FlatWriter& writer);

// 25 * (1 + trunc(0.04 * size)), in doubles.
double roundedSize(double size);

// The drawing extents of a box: 0, X, 0, Y, 0, Z.
converter::Extents drawingExtents(const BoundingBox& box);

// How a conversion reads: in parts on several threads, as one part on one
// thread (stl/parallel_reading.h: ASCII text parsed once, its facets
// spooled), or in the two passes above. All give the same bytes.
struct StlReadOptions {
  unsigned threads = 0;         // 0: the processors available, at most 16; 1: one thread
  std::uint64_t partBytes = 0;  // 0: chosen from the input's size
  // Smaller inputs are read as one part; kByThreads: 16 MiB on two or three
  // threads, 4 MiB on more.
  static constexpr std::uint64_t kByThreads = UINT64_MAX;
  std::uint64_t smallestInput = kByThreads;
  bool twoPasses = false;  // true: the two passes on one thread only
};

// The whole conversion: returns 0, or -1 when the input reads neither way,
// when it holds more facets than one record can, or when the second pass
// does not read the facets the first one counted (the file changed). On
// success the extents are set to 0, X, 0, Y, 0, Z.
[[nodiscard]] std::int32_t convertStl(const StlSource& source, converter::FlatWriter& writer,
                                      converter::Extents& extents, const StlReadOptions& options = {});

// The frame's options for stlimport: source kind 14, all extents 0 before
// the conversion, the standard two-section layout.
converter::ConverterOptions stlConverterOptions();

// The whole stlimport run on bytes in memory, into any sink (fuzz targets,
// tests). Returns the exit code, 0 or 3.
[[nodiscard]] int convertStlBytes(const std::uint8_t* data, std::size_t size, converter::OutputSink& sink,
                                  const converter::WriteTime* fixedTime = nullptr, const StlReadOptions& options = {});

}  // namespace varno::stl
