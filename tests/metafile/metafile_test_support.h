// SPDX-License-Identifier: Apache-2.0
// Runs the metafile conversions in memory, through the same frame as the
// programs, and reads the drawing back with the drawing reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "converter/converter_frame.h"
#include "metafile/metafile_loading.h"
#include "model/reader/drawing_reader.h"

namespace varno::metafile::testing {

// One record of the drawing in a form that a test can keep after readBack has dropped its cursor
// and Drawing. Only the payload member that matches the record's type is filled; the others keep
// their defaults, so check kind before reading one of them.
struct Element {
  std::int32_t kind = 0;
  std::size_t offset = 0;
  std::int32_t length = 0;
  std::int32_t colour = 0;
  std::int32_t lineStyle = 0;
  double penWidth = 0.0;
  std::vector<reader::Point3> points;  // kinds 2 and 3
  reader::ArcPayload arc;              // kind 4
  // Kind 5: the text and font copied out of the file's bytes.
  reader::TextPayload text;
  std::string textBytes, fontName;
};

// The -1 defaults mark values that were not reached: when the drawing can't be opened,
// elementCount stays -1, which differs from an opened drawing with 0 elements.
struct Converted {
  int exitCode = -1;
  std::vector<std::uint8_t> bytes;
  std::int32_t elementCount = -1;
  std::vector<Element> elements;
  std::size_t trailingBytes = 0;
  std::string readError;
};

// The bytes move into the result before the drawing is opened on them, so the reader works on the
// same buffer that the caller receives.
inline Converted readBack(int exitCode, std::vector<std::uint8_t> bytes) {
  Converted result;
  result.exitCode = exitCode;
  result.bytes = std::move(bytes);
  reader::Drawing drawing;
  // A failed open still returns the exit code and the bytes, with the reason in readError and no
  // elements.
  if (!reader::Drawing::open(result.bytes.data(), result.bytes.size(), drawing, result.readError)) {
    return result;
  }
  result.elementCount = drawing.elementCount();
  reader::RecordCursor cursor(drawing);
  reader::Record record;
  while (cursor.next(record)) {
    Element e;
    e.kind = record.header.kind;
    e.offset = record.offset;
    e.length = record.header.length;
    e.colour = record.header.colourIndex;
    e.lineStyle = record.header.lineStyle;
    e.penWidth = record.header.penWidth;
    // A payload of any other type leaves just the header fields filled.
    if (const auto* list = std::get_if<reader::PointList>(&record.payload)) {
      for (const reader::Point3& p : list->points) e.points.push_back(p);
    } else if (const auto* arc = std::get_if<reader::ArcPayload>(&record.payload)) {
      e.arc = *arc;
    } else if (const auto* text = std::get_if<reader::TextPayload>(&record.payload)) {
      e.text = *text;
      e.textBytes = std::string(text->text);
      e.fontName = std::string(text->font);
      // The characters now live in textBytes and fontName, so the copied payload must not go on
      // referring to the file's bytes.
      e.text.text = e.text.font = {};
    }
    result.elements.push_back(std::move(e));
  }
  // The loop also ends when a record can't be read; elements then holds the records before it, and
  // readError tells this end from the normal one.
  if (cursor.failed()) result.readError = cursor.error();
  result.trailingBytes = cursor.trailingBytes();
  return result;
}

// A constant write time keeps the clock out of the conversion, so equal input is converted under
// equal conditions.
inline constexpr converter::WriteTime kFixedTime{1700000000, 45000.5};

inline Converted convertEmf(const std::vector<std::uint8_t>& emf) {
  converter::MemorySink sink;
  const int code = converter::runConversion(
      sink, converter::ConverterOptions{converter::kSourceEmf, converter::kDefaultExtents},
      [&](converter::FlatWriter& writer, converter::Extents&) {
        return loadEnhancedMetafileBytes(emf.data(), emf.size(), writer);
      },
      &kFixedTime);
  // The output is read back whatever the code is, so a test can also inspect what a failed
  // conversion wrote.
  return readBack(code, sink.bytes());
}

inline Converted convertWmf(const std::vector<std::uint8_t>& wmf) {
  converter::MemorySink sink;
  const int code = converter::runConversion(
      sink, converter::ConverterOptions{converter::kSourceWmf, converter::kDefaultExtents},
      [&](converter::FlatWriter& writer, converter::Extents&) {
        return loadWindowsMetafileBytes(wmf.data(), wmf.size(), writer);
      },
      &kFixedTime);
  return readBack(code, sink.bytes());
}

// (x, y) pairs of an element's points; z must be 0 for every point.
inline std::vector<std::pair<double, double>> xy(const Element& e) {
  std::vector<std::pair<double, double>> out;
  for (const auto& p : e.points) {
    // A wrong z is reported here, but the pair is still returned, so the comparison of x and y
    // goes on.
    EXPECT_EQ(p.z, 0.0);
    out.emplace_back(p.x, p.y);
  }
  return out;
}

inline void expectPoints(const Element& e, const std::vector<std::pair<double, double>>& expected,
                         double tolerance = 1e-9) {
  const auto got = xy(e);
  // Unequal sizes end this helper before the loop can index past the shorter list; the calling
  // test itself continues.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].first, expected[i].first, tolerance) << "point " << i;
    EXPECT_NEAR(got[i].second, expected[i].second, tolerance) << "point " << i;
  }
}

}  // namespace varno::metafile::testing
