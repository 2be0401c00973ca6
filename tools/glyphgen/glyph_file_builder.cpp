#include "tools/glyphgen/glyph_file_builder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace varno::glyphgen {
namespace {

void putInt32(std::vector<std::uint8_t>& out, std::int32_t v) {
  std::uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

void putDouble(std::vector<std::uint8_t>& out, double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

void setInt32(std::vector<std::uint8_t>& out, std::size_t at, std::int32_t v) {
  std::uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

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

void GlyphFileBuilder::setGlyph(int code, Glyph glyph) { glyphs_.at(static_cast<std::size_t>(code)) = std::move(glyph); }

void GlyphFileBuilder::clearGlyph(int code) { glyphs_.at(static_cast<std::size_t>(code)).reset(); }

std::optional<std::int32_t> GlyphFileBuilder::offsetOf(int code) const {
  std::size_t at = 128 + 4 * 256;
  for (int k = 0; k < 256; ++k) {
    const auto& g = glyphs_[static_cast<std::size_t>(k)];
    if (k == code) return g ? std::optional<std::int32_t>(static_cast<std::int32_t>(at)) : std::nullopt;
    if (g) at += recordSize(*g);
  }
  return std::nullopt;
}

std::vector<std::uint8_t> GlyphFileBuilder::build() const {
  std::vector<std::uint8_t> out(128, 0);
  out[0] = 'O';
  out[1] = 'N';
  out[2] = 'R';
  out[3] = 'V';
  setInt32(out, 4, 100);
  out.resize(128 + 4 * 256, 0);
  for (int k = 0; k < 256; ++k) {
    const auto& g = glyphs_[static_cast<std::size_t>(k)];
    if (!g) continue;
    setInt32(out, 128 + 4 * static_cast<std::size_t>(k), static_cast<std::int32_t>(out.size()));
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
  b.setGlyph('A', Glyph{1.2, {GlyphContour{{line({{0, 0}, {0.6, 1.4}, {1.2, 0}})}},
                               GlyphContour{{line({{0.25, 0.6}, {0.95, 0.6}})}}}});
  // L: one stroke.
  b.setGlyph('L', Glyph{0.9, {GlyphContour{{line({{0, 1.4}, {0, 0}, {0.8, 0}})}}}});
  // O: four cubic arcs.
  const double k = 0.5522847498 * 0.5;
  b.setGlyph('O', Glyph{1.1, {GlyphContour{{bezier({{1.0, 0.7}, {1.0, 0.7 + k * 1.4}, {0.5 + k, 1.4}, {0.5, 1.4}}),
                                             bezier({{0.5, 1.4}, {0.5 - k, 1.4}, {0.0, 0.7 + k * 1.4}, {0.0, 0.7}}),
                                             bezier({{0.0, 0.7}, {0.0, 0.7 - k * 1.4}, {0.5 - k, 0.0}, {0.5, 0.0}}),
                                             bezier({{0.5, 0.0}, {0.5 + k, 0.0}, {1.0, 0.7 - k * 1.4}, {1.0, 0.7}})}}}});
  // D: a stem and a bow, mixing both segment kinds in one contour.
  b.setGlyph('D', Glyph{1.1, {GlyphContour{{line({{0.4, 0}, {0, 0}, {0, 1.4}, {0.4, 1.4}}),
                                             bezier({{0.4, 1.4}, {1.1, 1.4}, {1.1, 0}, {0.4, 0}})}}}});
  // 1: a flag and a stem.
  b.setGlyph('1', Glyph{0.8, {GlyphContour{{line({{0.1, 1.1}, {0.4, 1.4}, {0.4, 0}})}}}});
  // Code 255: a segment without points and an empty contour.
  b.setGlyph(255, Glyph{1.5, {GlyphContour{{GlyphSegment{7, {}}}}, GlyphContour{}}});
  return b.build();
}

std::vector<std::uint8_t> emptyGlyphFile() { return GlyphFileBuilder().build(); }

std::vector<std::uint8_t> fullGlyphFile() {
  GlyphFileBuilder b;
  for (int code = 0; code < 256; ++code) {
    const double h = 0.5 + (code % 16) / 16.0;
    b.setGlyph(code, Glyph{1.0, {GlyphContour{{line({{0, 0}, {1, 0}, {1, h}, {0, h}, {0, 0}})}},
                                 GlyphContour{{bezier({{0.1, 0.1}, {0.5, h}, {0.9, 0.1}})}}}});
  }
  return b.build();
}

std::vector<std::uint8_t> largeGlyphFile(std::int32_t segments, std::int32_t pointsPerSegment) {
  Glyph g{1.0, {GlyphContour{}}};
  g.contours[0].segments.reserve(static_cast<std::size_t>(segments > 0 ? segments : 0));
  for (std::int32_t i = 0; i < segments; ++i) {
    GlyphSegment s;
    s.bezierFlag = i % 2;
    for (std::int32_t j = 0; j < pointsPerSegment; ++j) {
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
  return std::fclose(f.release()) == 0;
}

}  // namespace varno::glyphgen
