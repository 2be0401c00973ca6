// SPDX-License-Identifier: Apache-2.0
#include "tools/glyphgen/glyph_file_builder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "model/format/drawing_format.h"
#include "model/format/little_endian.h"

namespace varno::glyphgen {
namespace {

// The glyph file shares the drawing header and its little-endian fields.
constexpr std::size_t kOffsetTableStart = format::kHeaderSize;
constexpr std::size_t kGlyphCodes = 256;
// The table holds one four-byte offset per code, so the records start 1024 bytes after the header.
constexpr std::size_t kRecordsStart = kOffsetTableStart + 4 * kGlyphCodes;

void putInt32(std::vector<std::uint8_t>& out, std::int32_t value) {
  // The pointer is taken after the resize, which may move the buffer.
  out.resize(out.size() + 4);
  format::storeI32(out.data() + out.size() - 4, value);
}

void putDouble(std::vector<std::uint8_t>& out, double value) {
  out.resize(out.size() + 8);
  format::storeDouble(out.data() + out.size() - 8, value);
}

// Must match what build() writes: 12 bytes for the advance and the contour count, 4 per contour
// for its segment count, 8 per segment for flag and point count, 16 per point. One contour with
// one segment of three points gives 12 + 4 + 8 + 48 = 72.
std::size_t recordSize(const Glyph& g) {
  std::size_t n = 12;
  for (const GlyphContour& c : g.contours) {
    n += 4;
    for (const GlyphSegment& s : c.segments) n += 8 + 16 * s.points.size();
  }
  return n;
}

GlyphSegment line(std::initializer_list<GlyphPoint> pts) { return GlyphSegment{0, pts}; }
GlyphSegment bezier(std::initializer_list<GlyphPoint> pts) { return GlyphSegment{1, pts}; }

}  // namespace

void GlyphFileBuilder::setGlyph(int code, Glyph glyph) {
  // A negative code becomes a huge index, which at() rejects by throwing.
  glyphs_.at(static_cast<std::size_t>(code)) = std::move(glyph);
}

void GlyphFileBuilder::clearGlyph(int code) { glyphs_.at(static_cast<std::size_t>(code)).reset(); }

// Finds the offset without building the file, by adding up the records of the lower codes. In the
// sample file the space takes 12 bytes, so '1', the next code in use, lies at kRecordsStart + 12.
// The result is empty both for a code without a glyph and for one outside 0 to 255.
std::optional<std::int32_t> GlyphFileBuilder::offsetOf(int code) const {
  std::size_t at = kRecordsStart;
  for (int k = 0; k < static_cast<int>(kGlyphCodes); ++k) {
    const auto& g = glyphs_[static_cast<std::size_t>(k)];
    if (k == code) return g ? std::optional<std::int32_t>(static_cast<std::int32_t>(at)) : std::nullopt;
    if (g) at += recordSize(*g);
  }
  return std::nullopt;
}

std::vector<std::uint8_t> GlyphFileBuilder::build() const {
  std::vector<std::uint8_t> out(kRecordsStart, 0);  // header, then the offset table
  std::memcpy(out.data(), format::kMagicBytes, sizeof format::kMagicBytes);
  format::storeI32(out.data() + format::header::kWord1Offset, format::kGlyphFileWord1);
  for (std::size_t k = 0; k < kGlyphCodes; ++k) {
    const auto& g = glyphs_[k];
    if (!g) continue;
    // The entry is stored before the record is appended, while out.size() is still the record's
    // start. Codes without a glyph keep the 0 from the initial fill, which cannot be a real offset
    // because records start after the table.
    format::storeI32(out.data() + kOffsetTableStart + 4 * k, static_cast<std::int32_t>(out.size()));
    putDouble(out, g->advance);
    putInt32(out, static_cast<std::int32_t>(g->contours.size()));
    for (const GlyphContour& c : g->contours) {
      putInt32(out, static_cast<std::int32_t>(c.segments.size()));
      for (const GlyphSegment& s : c.segments) {
        putInt32(out, s.bezierFlag);
        putInt32(out, static_cast<std::int32_t>(s.points.size()));
        for (const GlyphPoint& p : s.points) {
          putDouble(out, p.x);
          putDouble(out, p.y);
        }
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> sampleGlyphFile() {
  GlyphFileBuilder b;
  // Space: advance only, no contours.
  b.setGlyph(' ', Glyph{0.6, {}});
  // A: two strokes and a bar.
  b.setGlyph('A', Glyph{1.2,
                        {GlyphContour{{line({{0, 0}, {0.6, 1.4}, {1.2, 0}})}},
                         GlyphContour{{line({{0.25, 0.6}, {0.95, 0.6}})}}}});
  // L: one stroke.
  b.setGlyph('L', Glyph{0.9, {GlyphContour{{line({{0, 1.4}, {0, 0}, {0.8, 0}})}}}});
  // O: four cubic arcs.
  const double k = 0.5522847498 * 0.5;
  // Control points stand off by k = 0.276 across and k * 1.4 = 0.387 up, the same share of the
  // half-width 0.5 and the half-height 0.7. Each arc starts where the one before ended, and the
  // last returns to (1.0, 0.7).
  b.setGlyph('O', Glyph{1.1,
                        {GlyphContour{{bezier({{1.0, 0.7}, {1.0, 0.7 + k * 1.4}, {0.5 + k, 1.4}, {0.5, 1.4}}),
                                       bezier({{0.5, 1.4}, {0.5 - k, 1.4}, {0.0, 0.7 + k * 1.4}, {0.0, 0.7}}),
                                       bezier({{0.0, 0.7}, {0.0, 0.7 - k * 1.4}, {0.5 - k, 0.0}, {0.5, 0.0}}),
                                       bezier({{0.5, 0.0}, {0.5 + k, 0.0}, {1.0, 0.7 - k * 1.4}, {1.0, 0.7}})}}}});
  // D: a stem and a bow, mixing both segment kinds in one contour.
  b.setGlyph('D', Glyph{1.1,
                        {GlyphContour{{line({{0.4, 0}, {0, 0}, {0, 1.4}, {0.4, 1.4}}),
                                       bezier({{0.4, 1.4}, {1.1, 1.4}, {1.1, 0}, {0.4, 0}})}}}});
  // 1: a flag and a stem.
  b.setGlyph('1', Glyph{0.8, {GlyphContour{{line({{0.1, 1.1}, {0.4, 1.4}, {0.4, 0}})}}}});
  // Code 255: a segment without points and an empty contour.
  b.setGlyph(255, Glyph{1.5, {GlyphContour{{GlyphSegment{7, {}}}}, GlyphContour{}}});
  // Records are laid out by code, not in the order of the calls above: '1' (49) comes before 'A'
  // (65) though it is set later.
  return b.build();
}

std::vector<std::uint8_t> emptyGlyphFile() { return GlyphFileBuilder().build(); }

std::vector<std::uint8_t> fullGlyphFile() {
  GlyphFileBuilder b;
  for (int code = 0; code < 256; ++code) {
    // The height runs from 0.5 to 1.4375 and repeats every 16 codes; dividing by 16.0 keeps the
    // fraction. The shape of the record does not change, so each takes 12 + 92 + 60 = 164 bytes.
    const double h = 0.5 + (code % 16) / 16.0;
    b.setGlyph(code, Glyph{1.0,
                           {GlyphContour{{line({{0, 0}, {1, 0}, {1, h}, {0, h}, {0, 0}})}},
                            GlyphContour{{bezier({{0.1, 0.1}, {0.5, h}, {0.9, 0.1}})}}}});
  }
  return b.build();
}

std::vector<std::uint8_t> largeGlyphFile(std::int32_t segments, std::int32_t pointsPerSegment) {
  Glyph g{1.0, {GlyphContour{}}};
  // A negative count would turn into a huge size in the cast, so it reserves nothing; the loop
  // then does not run and the contour stays empty.
  g.contours[0].segments.reserve(static_cast<std::size_t>(segments > 0 ? segments : 0));
  for (std::int32_t i = 0; i < segments; ++i) {
    GlyphSegment s;
    s.bezierFlag = i % 2;
    for (std::int32_t j = 0; j < pointsPerSegment; ++j) {
      // t covers 0 to 1 with both ends included: five points give 0, 0.25, 0.5, 0.75 and 1. A
      // single point would divide by zero, so it gets 0.
      const double t = pointsPerSegment > 1 ? static_cast<double>(j) / (pointsPerSegment - 1) : 0.0;
      s.points.push_back(GlyphPoint{t, 0.5 + 0.5 * std::sin(t * 6.283185307179586 + i)});
    }
    g.contours[0].segments.push_back(std::move(s));
  }
  GlyphFileBuilder b;
  b.setGlyph(255, std::move(g));
  return b.build();
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!f) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) return false;
  // Buffered bytes may reach the disk only on closing, so the result of fclose counts as part of
  // the write. release() keeps the pointer from closing the file again; on the early returns the
  // pointer closes it.
  return std::fclose(f.release()) == 0;
}

}  // namespace varno::glyphgen
