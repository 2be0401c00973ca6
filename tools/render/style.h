// SPDX-License-Identifier: Apache-2.0
// Colours and pens: ink on the paper, stroke widths, dashes and the shading
// of facets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/reader/drawing_reader.h"
#include "tools/render/canvas.h"
#include "tools/render/page.h"

namespace varno::render {

enum class Background { White, Black };

// How lines are drawn.
//   pen       the record's pen width, one drawing unit taken as a millimetre
//   hairline  one device unit, whatever the pen and the scale
enum class Lines { Pen, Hairline };

// Ink of a colour index (0 black ... 7 white) on a background: white ink on
// white and black ink on black are drawn in the opposite colour so nothing
// disappears.
Rgb inkColour(std::int32_t colourIndex, Background background);
Rgb backgroundColour(Background background);

// How much light a facet catches, 0 to 1: the cosine between its normal
// (from its vertices, turned towards the viewer) and a light that comes from
// the upper left, over the viewer's shoulder (kLight, in view coordinates
// right, up, towards the viewer). Faces of a box seen in any view get
// different values; 0 for a facet without area.
double facetLight(View view, const reader::Facet& facet);
inline constexpr double kLight[3] = {-0.35, 0.55, 0.76};

// The fill of a shaded facet: ink mixed into the paper, lighter the more
// light it catches. On white paper 15 % ink fully lit, 65 % unlit; on black
// paper 80 % and 20 %.
Rgb facetTint(const Rgb& ink, Background background, double light);
// The edges of a shaded facet: a third of the way from its fill to the ink.
Rgb facetEdge(const Rgb& fill, const Rgb& ink);
// Width of the edges of shaded facets drawn as hairlines: half a device unit.
inline constexpr double kFacetEdgeWidth = 0.5;

// Stroke width in device units for a pen width in millimetres, taking one
// drawing unit as a millimetre: pen * scale, at least 1 device unit and at
// most maxWidth (when that is above 1). Pens that are not finite or not
// positive give the minimum; pens above 10 mm are taken as 10 mm.
double strokeWidth(double penWidthMm, double scale, double maxWidth);

// The widest stroke drawn on a page: twice its diagonal. A wider pen paints
// the same (the whole page) wherever its line touches the page, while cairo
// builds the round joins and caps of a pen from vertices in proportion to
// the square root of its width, so a pen scaled to millions of device units
// by a tiny drawing would cost hundreds of megabytes.
double maxStrokeWidth(int pageWidth, int pageHeight);

// Half the arm of a point's cross for a stroke width, device units.
double crossHalfSize(double strokeWidth);

}  // namespace varno::render
