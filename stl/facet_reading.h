// SPDX-License-Identifier: Apache-2.0
// The reading of facets, shared by the reading on one thread (stl_reader.cpp)
// and the reading in parts on several threads (parallel_reading.cpp): the
// ASCII header line, the ASCII facet loop that can stop at a given offset,
// binary facet records, the bounding box and the translated facet bytes.
// Internal to the STL reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "model/format/drawing_format.h"
#include "model/format/little_endian.h"
#include "stl/input_window.h"
#include "stl/stl_reader.h"
#include "stl/stl_scan.h"

namespace varno::stl::reading {

inline constexpr std::size_t kBinaryHeaderSize = 80;
inline constexpr std::size_t kBinaryCountEnd = kBinaryHeaderSize + 4;  // first facet record
inline constexpr std::size_t kBinaryFacetSize = 50;                    // 12 floats and 2 attribute bytes
inline constexpr std::size_t kFacetValues = 12;                        // normal and three vertices
inline constexpr std::size_t kStoredFacetSize = format::kFacetSize;    // 12 doubles

// The facet set carries its own pen, not the writer's current one.
inline converter::RecordStyle facetSetStyle() {
  converter::RecordStyle style;
  style.colourIndex = converter::kColourBlue;
  style.lineStyle = converter::kLineSolid;
  style.penWidthMm = 0.35;
  style.parentGroup = converter::kNoParentGroup;
  return style;
}

inline void widen(BoundingBox& box, double x, double y, double z) {
  if (box.empty) {
    box.empty = false;
    box.xmin = box.xmax = x;
    box.ymin = box.ymax = y;
    box.zmin = box.zmax = z;
    return;
  }
  if (x < box.xmin) box.xmin = x;
  if (x > box.xmax) box.xmax = x;
  if (y < box.ymin) box.ymin = y;
  if (y > box.ymax) box.ymax = y;
  if (z < box.zmin) box.zmin = z;
  if (z > box.zmax) box.zmax = z;
}

// The stored form of a facet: the normal as read, the vertices translated
// so that the lowest x and y and the highest z of the box are 0, as twelve
// little-endian doubles.
inline void storeFacet(const float* facet, const BoundingBox& box, std::uint8_t* out) {
  double values[kFacetValues];
  values[0] = facet[0];
  values[1] = facet[1];
  values[2] = facet[2];
  for (int vertex = 0; vertex < 3; ++vertex) {
    const float* v = facet + 3 + 3 * vertex;
    values[3 + 3 * vertex] = static_cast<double>(v[0]) - box.xmin;
    values[4 + 3 * vertex] = static_cast<double>(v[1]) - box.ymin;
    // z is referred to the top of the box: every z ends up 0 or below.
    values[5 + 3 * vertex] = static_cast<double>(v[2]) - box.zmax;
  }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(out, values, sizeof values);  // already the file's byte order
#else
  for (std::size_t k = 0; k < kFacetValues; ++k) format::storeDouble(out + 8 * k, values[k]);
#endif
}

// The twelve floats of a binary facet record.
inline void loadBinaryFacet(const std::uint8_t* bytes, float* facet) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(facet, bytes, kFacetValues * sizeof(float));
#else
  for (std::size_t k = 0; k < kFacetValues; ++k) facet[k] = format::loadFloat(bytes + 4 * k);
#endif
}

// --- ASCII lines ---------------------------------------------------------------

static_assert(InputWindow::kPadding - 1 >= kScanLookahead, "lines carry the scanner's look-ahead room");

// The line as the C string functions see it: up to its first NUL.
inline std::string_view visible(const Line& line) { return std::string_view(line.text, line.visibleLength); }

inline LineScanner scannerFor(const Line& line) { return LineScanner(line.text, line.visibleLength); }

inline constexpr Keyword kEndsolid("endsolid");
inline constexpr Keyword kFacet("facet");
inline constexpr Keyword kNormal("normal");
inline constexpr Keyword kOuter("outer");
inline constexpr Keyword kLoop("loop");
inline constexpr Keyword kVertex("vertex");
inline constexpr Keyword kEndloop("endloop");
inline constexpr Keyword kEndfacet("endfacet");

// "%s %s" with words that begin with "end" and "solid".
inline bool endLine(const Line& line) {
  LineScanner scanner = scannerFor(line);
  std::string_view first;
  std::string_view second;
  return scanner.word(first) && scanner.word(second) && startsWithKeyword(first, "end") &&
         startsWithKeyword(second, "solid");
}

// "%s %s %f %f %f" for a facet line.
inline bool facetLine(const Line& line, float* normal, NumberShape& shape) {
  LineScanner scanner = scannerFor(line);
  return scanner.keyword(kFacet) && scanner.keyword(kNormal) && scanner.numbers(normal, 3, shape);
}

// "%s %s" for the loop line.
inline bool loopLine(const Line& line) {
  LineScanner scanner = scannerFor(line);
  return scanner.keyword(kOuter) && scanner.keyword(kLoop);
}

// "%s %f %f %f" for a vertex line.
inline bool vertexLine(const Line& line, float* vertex, NumberShape& shape) {
  LineScanner scanner = scannerFor(line);
  return scanner.keyword(kVertex) && scanner.numbers(vertex, 3, shape);
}

// "%s" with a word that begins with the keyword.
inline bool keywordLine(const Line& line, const Keyword& keyword) {
  LineScanner scanner = scannerFor(line);
  return scanner.keyword(keyword);
}

// --- Lines read in place -------------------------------------------------------
//
// Nearly every line of a file is plain: blanks, each keyword of the line
// followed by white space, the numbers, and a CR or LF behind the last
// field (blanks may come before it), within 255 characters. Such a line is
// read straight from the window, without first looking for its end and
// without the NUL that readLine writes over it; it gives the values, and
// takes the bytes (with the CR or LF that pairs with its line end), that
// readLine and the line tests above give for it. Any other line (a NUL in
// it, a word that only begins with a keyword, text behind the fields, 255
// characters or more, the input's end in reach) is left where it is, for
// readLine and the line tests. Most facets do not even come here: see
// FacetLayout in stl_scan.h.
class PlainLine {
 public:
  // A line from the window's position; the window keeps a NUL behind its
  // visible bytes, so no scan below runs past them.
  explicit PlainLine(InputWindow& input)
      : input_(input),
        ready_(input.ensure(kMaxLineLength + 2)),
        start_(reinterpret_cast<const char*>(input.data())),
        cursor_(start_),
        end_(start_ + input.available()) {}

  // The next word is the keyword (in any case), and nothing more.
  bool keyword(const Keyword& keyword) {
    if (!ready_) return false;
    while (isScanBlank(*cursor_)) ++cursor_;
    if (!keyword.begins(cursor_)) return false;
    cursor_ += keyword.text().size();
    return isScanSpace(*cursor_);
  }

  // count numbers.
  bool numbers(float* out, int count, NumberShape& shape) {
    LineScanner scanner(cursor_, static_cast<std::size_t>(end_ - cursor_));
    const bool read = scanner.numbersInLine(out, count, shape);
    cursor_ = scanner.position();
    return read;
  }

  // True when the line ends here (after blanks): it is taken from the window.
  bool take() {
    while (isScanBlank(*cursor_)) ++cursor_;
    if (*cursor_ != '\n' && *cursor_ != '\r') return false;
    const std::size_t length = static_cast<std::size_t>(cursor_ - start_);
    if (length >= kMaxLineLength) return false;  // readLine would cut it at 255 characters
    // The CR or LF, and one more that follows it (within the visible bytes,
    // as the NUL behind them is neither).
    input_.consume(length + (cursor_[1] == '\n' || cursor_[1] == '\r' ? 2 : 1));
    return true;
  }

 private:
  InputWindow& input_;
  const bool ready_;  // a whole line and the byte behind it are visible
  const char* start_;
  const char* cursor_;
  const char* end_;
};

// The facet line, the loop line, a vertex line and the closing lines, when plain.
inline bool plainFacetLine(InputWindow& input, float* normal, NumberShape& shape) {
  PlainLine line(input);
  return line.keyword(kFacet) && line.keyword(kNormal) && line.numbers(normal, 3, shape) && line.take();
}
inline bool plainLoopLine(InputWindow& input) {
  PlainLine line(input);
  return line.keyword(kOuter) && line.keyword(kLoop) && line.take();
}
inline bool plainVertexLine(InputWindow& input, float* vertex, NumberShape& shape) {
  PlainLine line(input);
  return line.keyword(kVertex) && line.numbers(vertex, 3, shape) && line.take();
}
inline bool plainKeywordLine(InputWindow& input, const Keyword& keyword) {
  PlainLine line(input);
  return line.keyword(keyword) && line.take();
}

// The first line of an ASCII solid: false when it is none.
inline bool readAsciiHeader(InputWindow& input) {
  const Line first = readLine(input);
  // A first line that only the end of the input ends is no ASCII header:
  // without this, a short binary file without CR or LF bytes whose header
  // begins with "solid" would read as an empty solid and lose its facets.
  if (first.end == LineEnd::EndOfInput || (first.end == LineEnd::Limit && input.atEnd())) {
    return false;
  }
  return startsWithKeyword(visible(first), "solid");
}

// How a run of the ASCII facet loop ended.
enum class RunEnd {
  EndLine,     // the line that ends the solid
  EndOfInput,  // no character left before a facet
  Boundary,    // a facet ended exactly at the stop offset
  Overshoot,   // a facet ended behind the stop offset, none at it
  Failed,      // a line failed its test, too many facets, a read error, or the handler refused
};

// The facet loop of ASCII STL from the reader's position, which must be
// where the reading of a whole file would be between two facets. Hands
// every complete facet (12 floats: normal, vertices 1 to 3) to the handler,
// which returns false to end the reading with a failure; count is the
// number of facets handed on. Between facets the position is compared with
// stop: the loop ends there (Boundary) or, once past it, Overshoot.
template <class Handler>
RunEnd readAsciiFacets(InputWindow& input, Handler&& handle, std::int32_t& count, std::uint64_t stop = UINT64_MAX) {
  count = 0;
  float facet[kFacetValues];
  NumberShape shape;
  FacetLayout layout;  // of the last facet read line by line
  const auto text = [&input] { return reinterpret_cast<const char*>(input.data()); };
  for (;;) {
    const std::uint64_t position = input.position();
    if (position >= stop) return position == stop ? RunEnd::Boundary : RunEnd::Overshoot;
    if (input.atEnd()) break;
    // A facet laid out as the last one read line by line is read in one go.
    if (layout.known() && input.ensure(FacetLayout::kReadableBytes)) {
      if (const std::size_t length = layout.read(text(), facet, shape); length != 0) {
        input.consume(length);
        if (count == kMaxFacetCount) return RunEnd::Failed;  // more than one record can hold
        if (!handle(facet)) return RunEnd::Failed;
        ++count;
        continue;
      }
    }
    const char* const begin = text();
    const std::uint64_t beginPosition = input.position();
    // Each line is read in place when plain, else by readLine. A plain
    // facet line begins with a blank or "facet", so it is no end line.
    if (!plainFacetLine(input, facet, shape)) {
      const Line line = readLine(input);
      // "endsolid" in the first column, or a line whose first two words are
      // end and solid, ends the solid; any other line must be a facet line.
      if (kEndsolid.begins(line.text)) return input.failed() ? RunEnd::Failed : RunEnd::EndLine;
      if (!facetLine(line, facet, shape)) {
        if (endLine(line)) return input.failed() ? RunEnd::Failed : RunEnd::EndLine;
        return RunEnd::Failed;
      }
    }
    if (!plainLoopLine(input) && !loopLine(readLine(input))) return RunEnd::Failed;
    for (int vertex = 0; vertex < 3; ++vertex) {
      float* const v = facet + 3 + 3 * vertex;
      if (!plainVertexLine(input, v, shape) && !vertexLine(readLine(input), v, shape)) return RunEnd::Failed;
    }
    if (!plainKeywordLine(input, kEndloop) && !keywordLine(readLine(input), kEndloop)) return RunEnd::Failed;
    if (!plainKeywordLine(input, kEndfacet) && !keywordLine(readLine(input), kEndfacet)) return RunEnd::Failed;
    // The layout is learnt from the facet's text where it was read, unless
    // the window moved it meanwhile (readLine's NULs make it no layout).
    if (input.position() - beginPosition == static_cast<std::uint64_t>(text() - begin)) layout.learn(begin, text());

    if (count == kMaxFacetCount) return RunEnd::Failed;  // more than one record can hold
    if (!handle(facet)) return RunEnd::Failed;
    ++count;
  }
  return input.failed() ? RunEnd::Failed : RunEnd::EndOfInput;
}

}  // namespace varno::stl::reading
