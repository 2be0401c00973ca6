// SPDX-License-Identifier: Apache-2.0
// Builder of glyph files, the input of glyphsheet.
//
// Layout written: 128-byte header ("ONRV", word 1 = 100, the rest zero),
// 256 int32 glyph offsets (0 for a code without glyph), then the glyph
// records one after another in code order:
//   advance (double), contour count (int32),
//   per contour: segment count (int32),
//   per segment: Bézier flag (int32), point count (int32), (x, y) doubles.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varno::glyphgen {

struct GlyphPoint {
  double x = 0.0;
  double y = 0.0;
};

struct GlyphSegment {
  std::int32_t bezierFlag = 0;  // 0 polyline vertices, else Bézier control points
  std::vector<GlyphPoint> points;
};

struct GlyphContour {
  std::vector<GlyphSegment> segments;
};

struct Glyph {
  double advance = 1.0;
  std::vector<GlyphContour> contours;
};

class GlyphFileBuilder {
 public:
  // Gives code 0..255 a glyph (replacing any earlier one).
  void setGlyph(int code, Glyph glyph);
  // Removes the glyph of a code (offset 0).
  void clearGlyph(int code);

  // The file's bytes.
  std::vector<std::uint8_t> build() const;

  // The offset at which build() puts the record of code (nullopt for a code
  // without glyph). Tests use it to damage a record in place.
  std::optional<std::int32_t> offsetOf(int code) const;

 private:
  std::array<std::optional<Glyph>, 256> glyphs_;
};

// A few letters and signs: polylines, Bézier arcs, an empty glyph (space).
std::vector<std::uint8_t> sampleGlyphFile();
// All 256 offsets zero.
std::vector<std::uint8_t> emptyGlyphFile();
// Every code with a glyph: a box (polyline) and a Bézier bow per glyph.
std::vector<std::uint8_t> fullGlyphFile();
// One glyph (code 255) with the given number of segments of pointsPerSegment
// points each, alternating polyline and Bézier.
std::vector<std::uint8_t> largeGlyphFile(std::int32_t segments, std::int32_t pointsPerSegment);

// Writes bytes to a file; false on any failure.
[[nodiscard]] bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace varno::glyphgen
