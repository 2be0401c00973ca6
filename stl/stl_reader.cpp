// SPDX-License-Identifier: Apache-2.0
#include "stl/stl_reader.h"

#include <cmath>
#include <string_view>

#include "model/format/little_endian.h"
#include "stl/facet_reading.h"
#include "stl/parallel_reading.h"

namespace varno::stl {
namespace {

using converter::FlatWriter;

using reading::kBinaryCountEnd;
using reading::kBinaryFacetSize;
using reading::kBinaryHeaderSize;
using reading::kFacetValues;
using reading::RunEnd;
using format::kFacetSetBaseLength;
// The record length in writeFacetSet and the block arithmetic in FacetStreamer both use this size,
// so the declared and the streamed bytes stay in step.
constexpr std::size_t kFacetSetBytesPerFacet = reading::kStoredFacetSize;

// Reads one form of STL and hands every complete facet (12 floats: normal,
// vertices 1 to 3) to the handler, which returns false to end the reading
// with a failure. Returns 0 or -1; count is the number of facets handed on.
template <class Handler>
std::int32_t readAscii(InputWindow& input, Handler&& handle, std::int32_t& count) {
  count = 0;
  if (!reading::readAsciiHeader(input)) return -1;
  const RunEnd end = reading::readAsciiFacets(input, handle, count);
  // A solid may stop at its end line or simply run out of input; any other end of the run fails
  // the ASCII reading.
  return end == RunEnd::EndLine || end == RunEnd::EndOfInput ? 0 : -1;
}

template <class Handler>
std::int32_t readBinary(InputWindow& input, Handler&& handle, std::int32_t& count) {
  count = 0;
  if (!input.ensure(kBinaryCountEnd)) return -1;
  // The count is signed: 0 or a negative value skips the loop and gives a successful reading of no
  // facets.
  const std::int32_t declared = format::loadI32(input.data() + kBinaryHeaderSize);
  input.consume(kBinaryCountEnd);
  if (declared > kMaxFacetCount) return -1;  // more than one record can hold (or the file has)

  float facet[kFacetValues];
  for (std::int32_t i = 0; i < declared; ++i) {
    // The whole facet record must be in the window before it is loaded, so a file that ends inside
    // a facet fails.
    if (!input.ensure(kBinaryFacetSize)) return -1;
    reading::loadBinaryFacet(input.data(), facet);
    input.consume(kBinaryFacetSize);
    if (!handle(facet)) return -1;
    // Counted only once the handler has taken the facet, so a refused one is left out.
    ++count;
  }
  return input.failed() ? -1 : 0;
}

// Each call opens its own window on the source, which lets the second pass start again
// independently of the first.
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
          // The first three floats are the normal and do not affect the box; the vertices start at
          // indexes 3, 6 and 9.
          const float* v = facet + 3 + 3 * vertex;
          reading::widen(reading.box, v[0], v[1], v[2]);
        }
        return true;
      },
      reading.facetCount);
  // A failed reading may have counted and measured some facets already; the reset drops them and
  // restores result -1. The form is set afterwards because the reset would overwrite it.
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
    // Refusing the extra facet makes readForm return -1 and keeps the payload within the length
    // already written.
    if (written_ == expected_) return false;  // more facets than pass 1 counted
    // Room is reserved only when a facet needs it, so a solid without facets reserves none.
    if (block_ == nullptr) {
      block_ = writer_.reserve(kBlockBytes);
      used_ = 0;
    }
    reading::storeFacet(facet, box_, block_ + used_);
    ++written_;
    used_ += kFacetSetBytesPerFacet;
    if (used_ == kBlockBytes) flush();
    return true;
  }

  // Appends the bytes used so far and does nothing when no block is open. The owner must call it
  // after the last add: with 5000 facets, add flushes at 2048 and 4096, and the last 904 wait for
  // this call.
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

BinaryLayout checkBinaryLayout(const std::uint8_t* head, std::size_t headSize, std::uint64_t size) {
  BinaryLayout layout;
  // Both sizes are checked: headSize guards the load from head, while size is the length of the
  // whole file. On this fault count and needed stay 0.
  if (headSize < kBinaryCountEnd || size < kBinaryCountEnd) {
    layout.fault = BinaryLayout::Fault::NoCount;
    return layout;
  }
  layout.count = format::loadI32(head + kBinaryHeaderSize);
  // Computed in 64 bits, since a large int32 count times 50 overflows 32 bits. A count of 2 needs
  // 84 + 100 = 184 bytes; a negative one needs just the 84. A file shorter than this is reported
  // as CutShort even when its count is also too large.
  layout.needed = kBinaryCountEnd + kBinaryFacetSize * std::uint64_t(layout.count > 0 ? layout.count : 0);
  if (size < layout.needed)
    layout.fault = BinaryLayout::Fault::CutShort;
  else if (layout.count > kMaxFacetCount)
    layout.fault = BinaryLayout::Fault::TooManyFacets;
  return layout;
}

StlReading measureAscii(const StlSource& source) { return measure(StlForm::Ascii, source); }
StlReading measureBinary(const StlSource& source) { return measure(StlForm::Binary, source); }

// A size of 60 gives 0.04 * 60 = 2.4, truncated to 2, so 25 * 3 = 75. A size of 0 gives 25, and an
// exact multiple such as 100 moves up to 125.
double roundedSize(double size) { return 25.0 * (1.0 + std::trunc(0.04 * size)); }

std::int32_t writeFacetSet(const StlSource& source, const StlReading& reading, FlatWriter& writer) {
  const std::int32_t facetCount = reading.facetCount;
  // Must come before the length is computed, as a larger count would overflow the int32 sum.
  if (facetCount < 0 || facetCount > kMaxFacetCount) return -1;
  if (writer.beginRecord(converter::kRecordFacetSet,
                         kFacetSetBaseLength + static_cast<std::int32_t>(kFacetSetBytesPerFacet) * facetCount,
                         reading::facetSetStyle()) < 0) {
    return -1;
  }
  writer.putInt32(facetCount);

  // The count and length are already written; a second pass that reads
  // other facets (the file changed in between) must not leave a record
  // whose payload disagrees with them, so it fails the conversion.
  FacetStreamer streamer(writer, reading.box, facetCount);
  std::int32_t secondCount = 0;
  const std::int32_t secondResult = readForm(
      reading.form, source, [&streamer](const float* facet) { return streamer.add(facet); }, secondCount);
  // The last, partly filled block has to reach the writer before the record can be ended.
  streamer.flush();
  // Catches a second pass that found fewer facets; add has already refused any surplus.
  if (secondResult < 0 || streamer.written() != facetCount) return -1;
  writer.endRecord();
  return 0;
}

// Only the lengths of the box sides matter, not its position. The all-zero box of a solid without
// facets gives 25 on each axis.
converter::Extents drawingExtents(const BoundingBox& box) {
  return converter::Extents{0.0, roundedSize(box.xmax - box.xmin), 0.0, roundedSize(box.ymax - box.ymin),
                            0.0, roundedSize(box.zmax - box.zmin)};
}

std::int32_t convertStl(const StlSource& source, FlatWriter& writer, converter::Extents& extents,
                        const StlReadOptions& options) {
  bool ascii = true;  // may be ASCII, as far as known
  if (!options.twoPasses) {
    switch (convertInParts(source, options, writer, extents)) {
      case PartsOutcome::Converted: return 0;
      case PartsOutcome::Failed: return -1;
      // Skips measureAscii; reading keeps its initial result of -1, which leads straight to the
      // binary reading below.
      case PartsOutcome::NotAscii: ascii = false; break;
      case PartsOutcome::Sequential: break;
    }
  }
  StlReading reading;
  if (ascii) reading = measureAscii(source);
  // Reached with a failure either from the ASCII pass or from the default value; when binary fails
  // too, nothing has been written by this path.
  if (reading.result < 0) {
    reading = measureBinary(source);
    if (reading.result < 0) return reading.result;
  }
  if (writeFacetSet(source, reading, writer) < 0) return -1;

  extents = drawingExtents(reading.box);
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
                    const converter::WriteTime* fixedTime, const StlReadOptions& options) {
  const StlSource source = StlSource::memory(data, size);
  return converter::runConversion(
      sink, stlConverterOptions(),
      [&source, &options](FlatWriter& writer, converter::Extents& extents) {
        return convertStl(source, writer, extents, options);
      },
      fixedTime);
}

}  // namespace varno::stl
