// SPDX-License-Identifier: Apache-2.0
// SVG output, written as the records come (nothing is held back):
//
//   <svg ... width="423.33mm" height="423.33mm" viewBox="0 0 1600 1600">
//     <rect class="background" .../>
//     <g class="layer" id="layer-0" data-name="DESSIN">   every record
//       <path id="r0" class="polyline" data-seq="0" d="M..." fill="none" stroke="#ff0000" stroke-width="5.6" ...>
//         <title>record 0: polyline</title></path>
//       <g id="r12" class="group" data-seq="12"> members of group record 12 </g>
//       <text id="r3" class="text" data-seq="3" x=".." y=".." font-size=".." ...><title>..</title>label</text>
//     </g>
//     <g class="layer" id="layer-1" data-name="TEXTE"/>   the other layers, empty
//   </svg>
//
// The viewBox is the page in pixels; the size is the same page at 96 pixels
// per inch, in millimetres, so the picture scales wherever it is shown.
// Every drawing record becomes an element (a path, or a text) whose id is
// "r" and its sequence number, whose class is its kind (point, polyline,
// bezier, arc, facet-set, spline-curve, spline-surface, text), and whose
// data-seq is its sequence number; a <title> inside names the record for
// tooltips. Long paths come as several <path> elements, each with the
// class, data-seq and title (the id on the first only), so that no
// attribute grows beyond a few hundred kilobytes whatever the drawing's
// size. Shaded facet sets are a <g> of that id, class and title holding
// filled paths. Group records are <g class="group"> with the same kind of
// id.
//
// Numbers are written with two decimals (a hundredth of a pixel) by hand;
// the output goes through a buffer of the canvas's own.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "tools/render/canvas.h"

namespace varno::render {

class SvgCanvas final : public Canvas {
 public:
  // Segments per <path>: at most 8192 segments of up to 89 bytes each
  // (a move, a cubic piece and a close at the widest numbers of the safe
  // range) keep a path's d attribute under 750 KB.
  static constexpr std::size_t kSegmentsPerPath = 8192;

  struct Document {
    bool declaration = true;   // the <?xml ...?> line
    bool physicalSize = true;  // width and height in millimetres
  };

  // out is borrowed; the document starts at once.
  SvgCanvas(std::FILE* out, int width, int height, const Rgb& background);
  SvgCanvas(std::FILE* out, int width, int height, const Rgb& background, const Document& document);
  ~SvgCanvas() override;
  SvgCanvas(const SvgCanvas&) = delete;
  SvgCanvas& operator=(const SvgCanvas&) = delete;

  void beginLayer(std::int32_t index, std::string_view name) override;
  void endLayer() override;
  void beginGroup(std::int32_t sequence, bool withId) override;
  void endGroup() override;
  void beginRecord(std::int32_t sequence, std::int32_t kind, bool several) override;
  void endRecord() override;
  bool keepsStructure() const override { return true; }

  void moveTo(double x, double y) override;
  void lineTo(double x, double y) override;
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
  void closePath() override;
  void stroke(const Stroke& stroke) override;
  void fillAndStroke(const Rgb& fill, const Stroke& stroke) override;
  void fill(const Rgb& fill) override;
  void text(double x, double y, double size, const TextAxes& axes, std::string_view utf8, std::string_view fontUtf8,
            const Rgb& colour) override;
  std::size_t maxSegmentsPerStroke() const override { return kSegmentsPerPath; }
  std::size_t maxSegmentsPerRun() const override { return kSegmentsPerPath; }

  // Ends the document. False when any write failed.
  [[nodiscard]] bool finish();

 private:
  void openElement(const char* tag);
  // <title>record N: kind</title>.
  void title(std::int32_t sequence, std::int32_t kind);
  void openPath();
  // stroke null: filled only.
  void endPath(const Rgb* fill, const Stroke* stroke);
  void number(double v);
  void integer(long long v);
  void put(char c) {
    if (used_ == sizeof buffer_) flush();
    buffer_[used_++] = c;
  }
  void put(std::string_view s);
  void flush();

  std::FILE* out_;
  std::int32_t sequence_ = -1;
  std::int32_t kind_ = 0;
  const char* kindClass_ = "";
  bool idUsed_ = false;  // the record's id went out with its first element
  bool pathOpen_ = false;
  bool wrapper_ = false;  // the record's <g> is open (it holds the title)
  int depth_ = 1;
  bool failed_ = false;
  std::size_t used_ = 0;
  char buffer_[1 << 16];
};

// Colours as #rrggbb.
std::string svgColour(const Rgb& c);
// Text escaped for XML content and attribute values.
std::string xmlEscape(std::string_view utf8);
// v with at most two decimals, trailing zeros dropped, "-0" as "0"; values
// that are not finite as "0". Writes at most 32 bytes; returns the length.
std::size_t formatFixed2(double v, char* out);

}  // namespace varno::render
