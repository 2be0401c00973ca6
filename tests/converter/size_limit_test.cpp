// SPDX-License-Identifier: Apache-2.0
// The format's offsets are int32: a drawing that would pass 2^31 - 1 bytes
// is a failed conversion (exit 3 and the empty drawing), for every small
// converter, never a drawing with records silently left out. The writer is
// moved close to the limit before the conversion, so no gigabytes are
// written: the sink keeps only the first bytes and the length.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/converter_frame.h"
#include "glyphs/glyph_sheet.h"
#include "metafile/metafile_loading.h"
#include "stl/stl_reader.h"
#include "tests/support/drawing_bytes.h"
#include "tests/support/files.h"

namespace varno::converter {
namespace {

using test::int32At;

// Keeps the bytes below kKept and the length of the output.
class HeadSink final : public OutputSink {
 public:
  static constexpr std::uint64_t kKept = 4096;

  bool writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
    const std::uint64_t end = offset + size;
    if (offset < kKept) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(end, kKept) - offset);
      if (head_.size() < offset + n) head_.resize(static_cast<std::size_t>(offset + n), 0);
      std::memcpy(head_.data() + offset, data, n);
    }
    if (end > length_) length_ = end;
    return true;
  }
  bool truncate(std::uint64_t size) override {
    if (size < length_) length_ = size;
    if (size < head_.size()) head_.resize(static_cast<std::size_t>(size));
    return true;
  }
  bool close() override { return true; }

  std::uint64_t length() const { return length_; }
  const std::vector<std::uint8_t>& head() const { return head_; }

 private:
  std::vector<std::uint8_t> head_;
  std::uint64_t length_ = 0;
};

std::vector<std::uint8_t> readExample(const char* name) {
  return test::readFile(std::string(VARNO_SOURCE_DIR) + "/examples/" + name);
}

using BytesConversion = std::function<std::int32_t(const std::vector<std::uint8_t>&, FlatWriter&, Extents&)>;

struct Converter {
  const char* name;
  const char* example;
  ConverterOptions options;
  std::uint64_t emptySize;
  BytesConversion convert;
};

std::vector<Converter> converters() {
  ConverterOptions glyphOptions{kSourceGlyphSheet, glyphs::kSheetExtents, SectionLayout::WithSection3};
  return {
      {"stlimport ASCII", "box_ascii.stl", stl::stlConverterOptions(), 404,
       [](const std::vector<std::uint8_t>& in, FlatWriter& w, Extents& e) {
         return stl::convertStl(stl::StlSource::memory(in.data(), in.size()), w, e);
       }},
      {"stlimport binary", "tetra_binary.stl", stl::stlConverterOptions(), 404,
       [](const std::vector<std::uint8_t>& in, FlatWriter& w, Extents& e) {
         return stl::convertStl(stl::StlSource::memory(in.data(), in.size()), w, e);
       }},
      {"glyphsheet", "letters.glyph", glyphOptions, 420,
       [](const std::vector<std::uint8_t>& in, FlatWriter& w, Extents&) {
         return glyphs::convertGlyphBuffer(in.data(), in.size(), w);
       }},
      {"emfimport", "sample.emf", ConverterOptions{kSourceEmf, kDefaultExtents}, 404,
       [](const std::vector<std::uint8_t>& in, FlatWriter& w, Extents&) {
         return metafile::loadEnhancedMetafileBytes(in.data(), in.size(), w);
       }},
      {"wmfimport", "sample.wmf", ConverterOptions{kSourceWmf, kDefaultExtents}, 404,
       [](const std::vector<std::uint8_t>& in, FlatWriter& w, Extents&) {
         return metafile::loadWindowsMetafileBytes(in.data(), in.size(), w);
       }},
  };
}

TEST(SizeLimitTest, EveryConverterFailsADrawingThatPassesTheOffsetRange) {
  constexpr std::int32_t kRoomForAll = INT32_MAX - (1 << 20);  // each example's drawing fits
  constexpr std::int32_t kRoomForNone = INT32_MAX - 100;       // not even one record fits
  for (const Converter& c : converters()) {
    const std::vector<std::uint8_t> input = readExample(c.example);
    ASSERT_FALSE(input.empty()) << c.example;
    for (const std::int32_t start : {kRoomForAll, kRoomForNone}) {
      SCOPED_TRACE(std::string(c.name) + (start == kRoomForAll ? ", room for all" : ", no room"));
      HeadSink sink;
      const int exitCode = runConversion(sink, c.options, [&](FlatWriter& writer, Extents& extents) {
        writer.rollBack(start, 0);  // as if the drawing were already that long
        return c.convert(input, writer, extents);
      });
      if (start == kRoomForAll) {
        EXPECT_EQ(exitCode, kExitSuccess);
        EXPECT_GT(sink.length(), static_cast<std::uint64_t>(start));
        EXPECT_LE(sink.length(), static_cast<std::uint64_t>(INT32_MAX));
      } else {
        EXPECT_EQ(exitCode, kExitConversionFailed);
        EXPECT_EQ(sink.length(), c.emptySize);  // the empty drawing, nothing behind it
        EXPECT_EQ(int32At(sink.head(), c.emptySize == 420 ? 156 + 48 : 148 + 48), 0);
      }
    }
  }
}

// A conversion that ignores the writer's refusal (as a translation going on
// past a record it could not write) still fails, and records that would
// fit again after a roll-back do not make the drawing whole.
TEST(SizeLimitTest, RefusedRecordFailsTheRunEvenWhenTheConversionSucceeds) {
  HeadSink sink;
  const int exitCode =
      runConversion(sink, ConverterOptions{kSourceEmf, kDefaultExtents}, [](FlatWriter& writer, Extents&) {
        const double line[6] = {0, 0, 0, 1, 1, 0};
        writer.rollBack(INT32_MAX - 100, 0);  // a 164-byte polyline no longer fits
        EXPECT_EQ(writer.writeElement(kRecordPolyline, 2, line), -1);
        EXPECT_TRUE(writer.sizeLimitPassed());
        writer.rollBack(404, 0);
        EXPECT_EQ(writer.writeElement(kRecordPolyline, 2, line), 0);
        return 0;
      });
  EXPECT_EQ(exitCode, kExitConversionFailed);
  EXPECT_EQ(sink.length(), 404u);
}

}  // namespace
}  // namespace varno::converter
