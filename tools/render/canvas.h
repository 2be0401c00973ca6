// SPDX-License-Identifier: Apache-2.0
// The drawing surface behind `varno render`.
//
// The renderer (renderer.h) turns records into calls on a Canvas; the three
// outputs differ only in the Canvas they draw on:
//   CairoCanvas  PNG (an image surface) and PDF (a PDF surface), through cairo
//   PdfCanvas    PDF: pages of fills (and solid edges) by our own writer,
//                handing the page to a CairoCanvas for anything else
//   SvgCanvas    SVG, written element by element, keeping records, groups and
//                layers as XML structure
//   BoundsCanvas nothing drawn; collects the bounds of what would be
//
// Coordinates are device units: x to the right, y downwards, the page from
// (0, 0) to (width, height). Paths are built with moveTo/lineTo/curveTo/
// closePath and consumed by stroke(). The structure calls (layers, groups,
// records) only matter to canvases that keep structure; the others ignore
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/format/drawing_format.h"

namespace varno::render {

struct Rgb {
  double r = 0.0, g = 0.0, b = 0.0;
};

inline bool operator==(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Line styles of the format.
using format::kLineDashDot;
using format::kLineDashed;
using format::kLineSolid;

struct Stroke {
  Rgb colour;
  double width = 1.0;  // device units
  std::int32_t lineStyle = kLineSolid;
};

// The dash lengths (device units) of a line style for a stroke of the given
// width: none for solid (returns 0), dash and gap for dashed, dash, gap, dot,
// gap for dash-dot. The same pattern on every canvas (style.cpp).
std::size_t dashPattern(std::int32_t lineStyle, double width, double (&dashes)[4]);

// Liang-Barsky clipping of the segment a-b to the box [x0, x1] x [y0, y1]:
// moves the ends onto the box; false when nothing of it is inside
// (path.cpp).
bool clipSegmentToBox(double& ax, double& ay, double& bx, double& by, double x0, double y0, double x1, double y1);

// The axes of a text's glyphs on the page, in font sizes: (xx, yx) is where
// one unit along the baseline goes, (xy, yy) one unit down the glyphs. The
// default is upright text.
struct TextAxes {
  double xx = 1.0, yx = 0.0, xy = 0.0, yy = 1.0;
  bool upright() const { return xx == 1.0 && yx == 0.0 && xy == 0.0 && yy == 1.0; }
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  // Structure. index counts layers from 0; name is the layer's name as
  // stored (bytes, no terminator).
  virtual void beginLayer(std::int32_t /*index*/, std::string_view /*name*/) {}
  virtual void endLayer() {}
  // A group record's element; withId is true the first time the group is
  // opened (later openings, for members that are not contiguous, carry no id).
  virtual void beginGroup(std::int32_t /*sequence*/, bool /*withId*/) {}
  virtual void endGroup() {}
  // What follows up to endRecord() draws record `sequence` of the given kind
  // (the reader's kind number); several is true when it comes as more than
  // one element that belong together (shaded facets).
  virtual void beginRecord(std::int32_t /*sequence*/, std::int32_t /*kind*/, bool /*several*/) {}
  virtual void endRecord() {}
  // True when the structure calls are kept (the renderer then works out
  // group nesting).
  virtual bool keepsStructure() const { return false; }

  // Paths.
  virtual void moveTo(double x, double y) = 0;
  virtual void lineTo(double x, double y) = 0;
  virtual void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
  virtual void closePath() = 0;
  // Strokes the path built since the last stroke() and starts a new one.
  virtual void stroke(const Stroke& stroke) = 0;
  // Fills the path with a colour, then strokes it.
  virtual void fillAndStroke(const Rgb& fill, const Stroke& stroke) = 0;
  // Fills the path with a colour, no outline.
  virtual void fill(const Rgb& fill) = 0;

  // Text with its baseline starting at (x, y); size is the font size in
  // device units, axes turn and slant it about (x, y). utf8 is valid UTF-8
  // without control characters.
  virtual void text(double x, double y, double size, const TextAxes& axes, std::string_view utf8,
                    std::string_view fontUtf8, const Rgb& colour) = 0;

  // Paths longer than this many segments are stroked in pieces, cut where a
  // subpath starts (0: never); keeps cairo's path memory and the size of an
  // SVG path bounded.
  virtual std::size_t maxSegmentsPerStroke() const { return 0; }
  // A single run of connected segments longer than this is cut too.
  virtual std::size_t maxSegmentsPerRun() const { return 4 * maxSegmentsPerStroke(); }
  // Whether runs of shaded facets without edges may go as their outline
  // (shade_runs.h): the same area, fewer points; seams between facets go.
  virtual bool mergesShadeRuns() const { return false; }
  // Whether coordinates must be kept within a sane range (true for
  // canvases that draw; the bounds canvas wants them as they are).
  virtual bool clipsToSafeRange() const { return true; }
};

}  // namespace varno::render
