// SPDX-License-Identifier: Apache-2.0
#include "tools/render/style.h"

#include <algorithm>
#include <cmath>

#include "model/format/drawing_format.h"

namespace varno::render {

Rgb inkColour(std::int32_t index, Background background) {
  // Done before the swap below, so an index outside the palette also turns white on a black page
  // instead of vanishing.
  if (index < 0 || index >= format::kPaletteSize) index = format::kColourBlack;
  if (background == Background::White && index == format::kColourWhite)
    index = format::kColourBlack;
  else if (background == Background::Black && index == format::kColourBlack)
    index = format::kColourWhite;
  const format::PaletteEntry& entry = format::kPalette[index];
  return Rgb{entry.red, entry.green, entry.blue};
}

Rgb backgroundColour(Background background) { return background == Background::White ? Rgb{1, 1, 1} : Rgb{0, 0, 0}; }

namespace {
Rgb mix(const Rgb& a, const Rgb& b, double f) {
  return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}
}  // namespace

Rgb facetTint(const Rgb& ink, Background background, double light) {
  // NaN must be caught before std::clamp, which would return it unchanged; infinities count as no
  // light too.
  light = std::isfinite(light) ? std::clamp(light, 0.0, 1.0) : 0.0;
  // The share of ink: on white it falls from 0.65 unlit to 0.15 fully lit, on black it rises from
  // 0.2 to 0.8, so more light is brighter on both.
  const double f = background == Background::White ? 0.65 - 0.5 * light : 0.2 + 0.6 * light;
  return mix(backgroundColour(background), ink, f);
}

Rgb facetEdge(const Rgb& fill, const Rgb& ink) { return mix(fill, ink, 1.0 / 3.0); }

double facetLight(View view, const reader::Facet& f) {
  const reader::Point3& a = f.vertex[0];
  const reader::Point3& b = f.vertex[1];
  const reader::Point3& c = f.vertex[2];
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const reader::Point3 n = viewDirection(view, {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx});
  const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // A facet without area has no normal; returning here also avoids dividing by zero below.
  if (!(length > 0.0) || !std::isfinite(length)) return 0.0;
  const double lightLength = std::sqrt(kLight[0] * kLight[0] + kLight[1] * kLight[1] + kLight[2] * kLight[2]);
  const double towards = n.z < 0.0 ? -1.0 : 1.0;  // both sides of a facet are lit
  const double d = towards * (n.x * kLight[0] + n.y * kLight[1] + n.z * kLight[2]) / (length * lightLength);
  // A normal can still point away from the light after the flip; the negative cosine then counts
  // as unlit.
  return std::clamp(d, 0.0, 1.0);
}

// A 0.5 mm pen at scale 4 gives 2; a 12 mm pen is first cut to 10 mm and gives 40.
double strokeWidth(double penWidthMm, double scale, double maxWidth) {
  double pen = std::isfinite(penWidthMm) && penWidthMm > 0.0 ? std::min(penWidthMm, 10.0) : 0.0;
  double w = pen * scale;
  if (!std::isfinite(w) || !(w > 1.0)) return 1.0;
  // A maximum of 1 or less, such as the renderer's initial 0, means no upper limit.
  if (maxWidth > 1.0) w = std::min(w, maxWidth);
  return w;
}

// Twice the page diagonal: a 300 by 400 page gives 1000.
double maxStrokeWidth(int pageWidth, int pageHeight) {
  return 2.0 * std::hypot(static_cast<double>(pageWidth), static_cast<double>(pageHeight));
}

double crossHalfSize(double width) { return std::max(4.0, 2.0 * width); }

std::size_t dashPattern(std::int32_t lineStyle, double width, double (&dashes)[4]) {
  // The floor of 2 keeps the dashes of thin lines apart: width 1 gives dashes of 12 and gaps of 6.
  const double unit = std::max(width, 2.0);
  switch (lineStyle) {
    case kLineDashed: dashes[0] = 6.0 * unit, dashes[1] = 3.0 * unit; return 2;
    case kLineDashDot:
      dashes[0] = 6.0 * unit, dashes[1] = 2.5 * unit, dashes[2] = 0.5 * unit, dashes[3] = 2.5 * unit;
      return 4;
    // Zero entries stand for a solid line, and dashes is left unwritten.
    default: return 0;
  }
}

}  // namespace varno::render
