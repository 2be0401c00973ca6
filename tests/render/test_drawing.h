// SPDX-License-Identifier: Apache-2.0
// Small drawings for the renderer tests, written with the flat writer, and
// helpers to run `varno render` on them and look at what comes out.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "converter/flat_writer.h"
#include "converter/output_sink.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_folder.h"
#include "tools/render/render_command.h"
#include "tools/varno/varno_cli.h"

namespace varno::render::testing {

using converter::Extents;
using converter::FlatWriter;
using converter::Point;
using converter::RecordStyle;

struct Uv {
  double u, v;
};
struct WPole {
  double x, y, z, w;
};

// Builds a drawing in memory. The constructor writes the header, each record method appends one
// record in the current style, and bytes() closes the drawing and hands out its contents. Record
// methods return the zero-based sequence number of the record just added, which groups and the
// tests use to refer to it. Add all records before the first call of bytes().
class TestDrawing {
 public:
  // Extents are minimum and maximum for x, then y, then z. The sections are written here with a
  // count of 0, since no record exists yet, and again by bytes() with the real count.
  explicit TestDrawing(const Extents& extents = {0, 100, 0, 100, 0, 100}) : extents_(extents), writer_(sink_) {
    writer_.setFixedTime({0, 0.0});
    writer_.writeHeader(converter::kSourceEmf);
    writer_.writeSections(0, extents_);
  }

  RecordStyle style;  // used for the next records

  std::int32_t count() const { return writer_.elementCount(); }

  std::int32_t polyline(const std::vector<Point>& points) {
    return add(writer_.writePoints(converter::kRecordPolyline, static_cast<std::int32_t>(points.size()), points.data(),
                                   style));
  }
  std::int32_t bezier(const std::vector<Point>& points) {
    return add(
        writer_.writePoints(converter::kRecordBezier, static_cast<std::int32_t>(points.size()), points.data(), style));
  }
  std::int32_t point(const Point& p) { return add(writer_.writePoint(p, style)); }
  std::int32_t text(const Point& p, const std::string& s, double height,
                    const std::array<double, 16>& matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}) {
    double m[16];
    std::copy(matrix.begin(), matrix.end(), m);
    return add(writer_.writeText(p, s, "Arial", height, m, style));
  }
  // Members are sequence numbers as the other record methods return them: group({2, 3}) joins the
  // third and fourth records.
  std::int32_t group(const std::vector<std::int32_t>& members) {
    return add(writer_.writeGroup(static_cast<std::int32_t>(members.size()), members.data(), style));
  }
  // Centre in the arc's own frame, then the frame matrix row by row.
  std::int32_t arc(const Point& centre, double radius, double startDeg, double endDeg,
                   const std::array<double, 16>& m) {
    // 292 bytes are 112 that precede the payload in each record built here, six doubles (48), one
    // integer (4) and the sixteen matrix doubles (128).
    begin(converter::kRecordArc, 292);
    writer_.putDouble(centre.x), writer_.putDouble(centre.y), writer_.putDouble(centre.z);
    writer_.putDouble(radius), writer_.putDouble(startDeg), writer_.putDouble(endDeg);
    writer_.putInt32(0);
    writer_.putDoubles(m.data(), 16);
    return end();
  }
  std::int32_t facets(const std::vector<std::array<Point, 3>>& triangles) {
    // The 112 leading bytes and the 4-byte count make 116. Each triangle adds 96: 24 zero bytes
    // and three corners of 24. The length must fit a signed 32-bit integer, which allows about 22
    // million triangles.
    begin(converter::kRecordFacetSet, static_cast<std::int32_t>(116 + 96 * triangles.size()));
    writer_.putInt32(static_cast<std::int32_t>(triangles.size()));
    for (const auto& t : triangles) {
      writer_.putZeros(24);
      for (const Point& p : t) writer_.putDouble(p.x), writer_.putDouble(p.y), writer_.putDouble(p.z);
    }
    return end();
  }
  std::int32_t splineCurve(std::int32_t degree, const std::vector<double>& knots, const std::vector<WPole>& poles) {
    // 124 is the 112 leading bytes and three integers. A knot takes 8 bytes and a pole 32, so a
    // degree 1 curve with 4 knots and 2 poles has length 124 + 32 + 64 = 220.
    begin(40, static_cast<std::int32_t>(124 + 8 * knots.size() + 32 * poles.size()));
    writer_.putInt32(degree);
    writer_.putInt32(static_cast<std::int32_t>(knots.size()));
    writer_.putInt32(static_cast<std::int32_t>(poles.size()));
    writer_.putDoubles(knots.data(), knots.size());
    for (const WPole& p : poles)
      writer_.putDouble(p.x), writer_.putDouble(p.y), writer_.putDouble(p.z), writer_.putDouble(p.w);
    return end();
  }
  // loops: each a list of polylines, each a list of (u, v).
  std::int32_t splineSurface(std::int32_t ud, std::int32_t vd, const std::vector<double>& uk,
                             const std::vector<double>& vk, std::int32_t rows, std::int32_t columns,
                             const std::vector<WPole>& poles, const std::vector<std::vector<std::vector<Uv>>>& loops) {
    // The length has to be known before the first payload byte, so the nested loops are walked
    // twice: here to add up sizes, below to write them. The 24 stands for the six leading integers
    // and the 4 for the loop count, which is written even when there are no loops. A bilinear
    // surface with 4 + 4 knots, 4 poles and no loops gives 332.
    std::size_t length = 112 + 24 + 8 * uk.size() + 8 * vk.size() + 32 * poles.size() + 4;
    for (const auto& loop : loops) {
      // A loop costs 4 bytes for its number of polylines; a polyline costs 4 for its number of
      // points and 16 for each (u, v).
      length += 4;
      for (const auto& poly : loop) length += 4 + 16 * poly.size();
    }
    begin(50, static_cast<std::int32_t>(length));
    for (std::int32_t v :
         {ud, vd, static_cast<std::int32_t>(uk.size()), static_cast<std::int32_t>(vk.size()), rows, columns})
      writer_.putInt32(v);
    writer_.putDoubles(uk.data(), uk.size());
    writer_.putDoubles(vk.data(), vk.size());
    for (const WPole& p : poles)
      writer_.putDouble(p.x), writer_.putDouble(p.y), writer_.putDouble(p.z), writer_.putDouble(p.w);
    writer_.putInt32(static_cast<std::int32_t>(loops.size()));
    for (const auto& loop : loops) {
      writer_.putInt32(static_cast<std::int32_t>(loop.size()));
      for (const auto& poly : loop) {
        writer_.putInt32(static_cast<std::int32_t>(poly.size()));
        for (const Uv& p : poly) writer_.putDouble(p.u), writer_.putDouble(p.v);
      }
    }
    return end();
  }

  std::vector<std::uint8_t> bytes() {
    // Finishing happens once, so a test may ask for the bytes again and get the same sink
    // contents.
    if (!finished_) {
      writer_.writeSections(writer_.elementCount(), extents_);
      EXPECT_TRUE(writer_.finish());
      finished_ = true;
    }
    return sink_.bytes();
  }

 private:
  // The writer call is the argument, so it has run before this body and elementCount() already
  // includes the new record. A nonzero rc fails the test without stopping it, and a number is
  // still returned.
  std::int32_t add(std::int32_t rc) {
    EXPECT_EQ(rc, 0);
    return writer_.elementCount() - 1;
  }
  // The length covers the whole record, not just the payload. Whatever is put between begin() and
  // end() has to add up to it, so a change to a payload needs the same change in its length sum.
  void begin(std::int32_t kind, std::int32_t length) { EXPECT_EQ(writer_.beginRecord(kind, length, style), 0); }
  std::int32_t end() {
    writer_.endRecord();
    return writer_.elementCount() - 1;
  }

  Extents extents_;
  // Must stay declared before writer_, which is constructed from it: members are initialised in
  // declaration order.
  converter::MemorySink sink_;
  FlatWriter writer_;
  bool finished_ = false;
};

inline const std::array<double, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

using varno::test::readText;
using varno::test::TempFolder;
using varno::test::writeFile;
using RunResult = varno::test::ProgramResult;

// renderCommand with the words after "varno render"; captures both streams.
inline RunResult runRender(const std::vector<std::string>& args) {
  return varno::test::captureStreams([&](std::FILE* out, std::FILE* err) { return renderCommand(args, out, err); });
}

// The whole varno command line with these words after "varno".
inline RunResult runVarno(const std::vector<std::string>& args) {
  // argv borrows the characters of args, which outlive the call. It has no closing null pointer,
  // so its size is passed along as the count.
  std::vector<const char*> argv = {"varno"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return varno::test::captureStreams([&](std::FILE* out, std::FILE* err) {
    return cli::runVarno(static_cast<int>(argv.size()), argv.data(), out, err);
  });
}

struct Pixel {
  // -1 lies outside the 0 to 255 range of a real channel, so a default Pixel equals no colour read
  // from an image.
  int r = -1, g = -1, b = -1;
  bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
};
// Lets a failed comparison print the channels instead of raw bytes.
inline std::ostream& operator<<(std::ostream& os, const Pixel& p) {
  return os << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

// A PNG read back through cairo.
class Image {
 public:
  // When the file can't be read, cairo returns a surface in an error state and not null, so ok()
  // can ask for its status and the destructor can release it either way.
  explicit Image(const std::string& path) : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Image() { cairo_surface_destroy(surface_); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  Pixel at(int x, int y) const {
    // Outside the image the answer is the default Pixel, which makes a colour comparison fail
    // rather than read out of bounds.
    if (x < 0 || y < 0 || x >= width() || y >= height()) return {};
    // Rows are stride bytes apart, which may be more than 4 * width.
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    std::uint32_t v;
    // A pixel is one 32-bit word in the machine's byte order, with red in bits 16 to 23, green in
    // 8 to 15 and blue in 0 to 7. 0xFFFF0000 gives (255, 0, 0); the alpha byte on top is dropped.
    std::memcpy(&v, row + 4 * x, 4);
    return {static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255), static_cast<int>(v & 255)};
  }

 private:
  cairo_surface_t* surface_;
};

inline constexpr Pixel kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

}  // namespace varno::render::testing
