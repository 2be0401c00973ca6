#include "stl/stl_reader.h"

#include <cmath>
#include <string_view>

#include "model/format/little_endian.h"
#include "stl/stl_scan.h"

namespace varno::stl {
namespace {

using converter::FlatWriter;

constexpr std::size_t kBinaryHeaderSize = 80;
constexpr std::size_t kBinaryFacetSize = 50;  // 12 floats and 2 attribute bytes
constexpr std::size_t kFacetValues = 12;      // normal and three vertices
using format::kFacetSetBaseLength;
constexpr std::size_t kFacetSetBytesPerFacet = format::kFacetSize;

// The facet set carries its own pen, not the writer's current one.
converter::RecordStyle facetSetStyle() {
  converter::RecordStyle style;
  style.colourIndex = converter::kColourBlue;
  style.lineStyle = converter::kLineSolid;
  style.penWidthMm = 0.35;
  style.parentGroup = converter::kNoParentGroup;
  return style;
}

void widen(BoundingBox& box, double x, double y, double z) {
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

// The line as the C string functions see it: up to its first NUL.
std::string_view visible(const Line& line) { return std::string_view(line.text, line.visibleLength); }

static_assert(InputWindow::kPadding - 1 >= kScanLookahead, "lines carry the scanner's look-ahead room");

LineScanner scannerFor(const Line& line) { return LineScanner(line.text, line.visibleLength); }

constexpr Keyword kEndsolid("endsolid");
constexpr Keyword kFacet("facet");
constexpr Keyword kNormal("normal");
constexpr Keyword kOuter("outer");
constexpr Keyword kLoop("loop");
constexpr Keyword kVertex("vertex");
constexpr Keyword kEndloop("endloop");
constexpr Keyword kEndfacet("endfacet");

// "%s %s" with words that begin with "end" and "solid".
bool endLine(const Line& line) {
  LineScanner scanner = scannerFor(line);
  std::string_view first;
  std::string_view second;
  return scanner.word(first) && scanner.word(second) && startsWithKeyword(first, "end") &&
         startsWithKeyword(second, "solid");
}

// "%s %s %f %f %f" for a facet line.
bool facetLine(const Line& line, float* normal) {
  LineScanner scanner = scannerFor(line);
  return scanner.keyword(kFacet) && scanner.keyword(kNormal) && scanner.numbers(normal, 3);
}

// "%s %s" for the loop line.
bool loopLine(const Line& line) {
  LineScanner scanner = scannerFor(line);
  return scanner.keyword(kOuter) && scanner.keyword(kLoop);
}

// "%s %f %f %f" for a vertex line.
bool vertexLine(const Line& line, float* vertex) {
  LineScanner scanner = scannerFor(line);
  return scanner.keyword(kVertex) && scanner.numbers(vertex, 3);
}

// "%s" with a word that begins with the keyword.
bool keywordLine(const Line& line, const Keyword& keyword) {
  LineScanner scanner = scannerFor(line);
  return scanner.keyword(keyword);
}

// Reads one form of STL and hands every complete facet (12 floats: normal,
// vertices 1 to 3) to the handler, which returns false to end the reading
// with a failure. Returns 0 or -1; count is the number of facets handed on.
template <class Handler>
std::int32_t readAscii(InputWindow& input, Handler&& handle, std::int32_t& count) {
  count = 0;
  const Line first = readLine(input);
  // A first line that only the end of the input ends is no ASCII header:
  // without this, a short binary file without CR or LF bytes whose header
  // begins with "solid" would read as an empty solid and lose its facets.
  if (first.end == LineEnd::EndOfInput || (first.end == LineEnd::Limit && input.atEnd())) {
    return -1;
  }
  if (!startsWithKeyword(visible(first), "solid")) return -1;

  float facet[kFacetValues];
  while (!input.atEnd()) {
    const Line line = readLine(input);
    // "endsolid" in the first column, or a line whose first two words are
    // end and solid, ends the solid; any other line must be a facet line.
    if (kEndsolid.begins(line.text)) break;
    if (!facetLine(line, facet)) {
      if (endLine(line)) break;
      return -1;
    }
    if (!loopLine(readLine(input))) return -1;
    for (int vertex = 0; vertex < 3; ++vertex) {
      if (!vertexLine(readLine(input), facet + 3 + 3 * vertex)) return -1;
    }
    if (!keywordLine(readLine(input), kEndloop)) return -1;
    if (!keywordLine(readLine(input), kEndfacet)) return -1;

    if (count == kMaxFacetCount) return -1;  // more than one record can hold
    if (!handle(facet)) return -1;
    ++count;
  }
  return input.failed() ? -1 : 0;
}

template <class Handler>
std::int32_t readBinary(InputWindow& input, Handler&& handle, std::int32_t& count) {
  count = 0;
  if (!input.ensure(kBinaryHeaderSize + 4)) return -1;
  const std::int32_t declared = format::loadI32(input.data() + kBinaryHeaderSize);
  input.consume(kBinaryHeaderSize + 4);
  if (declared > kMaxFacetCount) return -1;  // more than one record can hold (or the file has)

  float facet[kFacetValues];
  for (std::int32_t i = 0; i < declared; ++i) {
    if (!input.ensure(kBinaryFacetSize)) return -1;
    const std::uint8_t* bytes = input.data();
    for (std::size_t k = 0; k < kFacetValues; ++k) facet[k] = format::loadFloat(bytes + 4 * k);
    input.consume(kBinaryFacetSize);
    if (!handle(facet)) return -1;
    ++count;
  }
  return input.failed() ? -1 : 0;
}

template <class Handler>
std::int32_t readForm(StlForm form, const StlSource& source, Handler&& handle, std::int32_t& count) {
  count = 0;
  InputWindow input;
  if (!input.open(source)) return -1;
  return form == StlForm::Ascii ? readAscii(input, handle, count) : readBinary(input, handle, count);
}

StlReading measure(StlForm form, const StlSource& source) {
  StlReading reading;
  reading.result = readForm(
      form, source,
      [&reading](const float* facet) {
        for (int vertex = 0; vertex < 3; ++vertex) {
          const float* v = facet + 3 + 3 * vertex;
          widen(reading.box, v[0], v[1], v[2]);
        }
        return true;
      },
      reading.facetCount);
  if (reading.result < 0) reading = StlReading{};
  reading.form = form;
  return reading;
}

// Pass 2: the facets go, translated, straight into the writer's buffer in
// blocks; the writer sees one reserve and one append per block.
class FacetStreamer {
 public:
  FacetStreamer(FlatWriter& writer, const BoundingBox& box, std::int32_t expected)
      : writer_(writer), box_(box), expected_(expected) {}

  bool add(const float* facet) {
    if (written_ == expected_) return false;  // more facets than pass 1 counted
    if (block_ == nullptr) {
      block_ = writer_.reserve(kBlockBytes);
      used_ = 0;
    }
    std::uint8_t* out = block_ + used_;
    for (int k = 0; k < 3; ++k) format::storeDouble(out + 8 * k, facet[k]);
    for (int vertex = 0; vertex < 3; ++vertex) {
      const float* v = facet + 3 + 3 * vertex;
      std::uint8_t* o = out + 24 + 24 * vertex;
      format::storeDouble(o, static_cast<double>(v[0]) - box_.xmin);
      format::storeDouble(o + 8, static_cast<double>(v[1]) - box_.ymin);
      // z is referred to the top of the box: every z ends up 0 or below.
      format::storeDouble(o + 16, static_cast<double>(v[2]) - box_.zmax);
    }
    ++written_;
    used_ += kFacetSetBytesPerFacet;
    if (used_ == kBlockBytes) flush();
    return true;
  }

  void flush() {
    if (block_ != nullptr) writer_.append(used_);
    block_ = nullptr;
    used_ = 0;
  }

  std::int32_t written() const { return written_; }

 private:
  static constexpr std::size_t kBlockBytes = 2048 * kFacetSetBytesPerFacet;
  static_assert(kBlockBytes <= FlatWriter::kMaxReserve, "a block fits the writer's reserve");
  FlatWriter& writer_;
  const BoundingBox box_;
  const std::int32_t expected_;
  std::int32_t written_ = 0;
  std::uint8_t* block_ = nullptr;  // reserved room in the writer's buffer
  std::size_t used_ = 0;
};

}  // namespace

StlReading measureAscii(const StlSource& source) { return measure(StlForm::Ascii, source); }
StlReading measureBinary(const StlSource& source) { return measure(StlForm::Binary, source); }

double roundedSize(double size) { return 25.0 * (1.0 + std::trunc(0.04 * size)); }

std::int32_t writeFacetSet(const StlSource& source, const StlReading& reading,
                           FlatWriter& writer) {
  const std::int32_t facetCount = reading.facetCount;
  if (facetCount < 0 || facetCount > kMaxFacetCount) return -1;
  if (writer.beginRecord(converter::kRecordFacetSet,
                         kFacetSetBaseLength + static_cast<std::int32_t>(kFacetSetBytesPerFacet) * facetCount,
                         facetSetStyle()) < 0) {
    return -1;
  }
  writer.putInt32(facetCount);

  // The count and length are already written; a second pass that reads
  // other facets (the file changed in between) must not leave a record
  // whose payload disagrees with them, so it fails the conversion.
  FacetStreamer streamer(writer, reading.box, facetCount);
  std::int32_t secondCount = 0;
  const std::int32_t secondResult = readForm(
      reading.form, source, [&streamer](const float* facet) { return streamer.add(facet); },
      secondCount);
  streamer.flush();
  if (secondResult < 0 || streamer.written() != facetCount) return -1;
  writer.endRecord();
  return 0;
}

std::int32_t convertStl(const StlSource& source, FlatWriter& writer, converter::Extents& extents) {
  StlReading reading = measureAscii(source);
  if (reading.result < 0) {
    reading = measureBinary(source);
    if (reading.result < 0) return reading.result;
  }
  if (writeFacetSet(source, reading, writer) < 0) return -1;

  extents = converter::Extents{0.0, roundedSize(reading.box.xmax - reading.box.xmin),
                               0.0, roundedSize(reading.box.ymax - reading.box.ymin),
                               0.0, roundedSize(reading.box.zmax - reading.box.zmin)};
  return 0;
}

converter::ConverterOptions stlConverterOptions() {
  converter::ConverterOptions options;
  options.sourceKind = converter::kSourceStl;
  options.extents = converter::Extents{};
  options.layout = converter::SectionLayout::Standard;
  return options;
}

int convertStlBytes(const std::uint8_t* data, std::size_t size, converter::OutputSink& sink,
                    const converter::WriteTime* fixedTime) {
  const StlSource source = StlSource::memory(data, size);
  return converter::runConversion(
      sink, stlConverterOptions(),
      [&source](FlatWriter& writer, converter::Extents& extents) {
        return convertStl(source, writer, extents);
      },
      fixedTime);
}

}  // namespace varno::stl
