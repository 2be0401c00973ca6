// SVG output, written as the records come (nothing is held back):
//
//   <svg ... width="W" height="H" viewBox="0 0 W H">
//     <rect class="background" .../>
//     <g class="layer" id="layer-0" data-name="DESSIN">   every record
//       <path id="r0" class="polyline" d="M..." fill="none" stroke="#ff0000" stroke-width="5.6" .../>
//       <g id="r12" class="group"> members of group record 12 </g>
//       <text id="r3" class="text" x=".." y=".." font-size=".." ...>label</text>
//     </g>
//     <g class="layer" id="layer-1" data-name="TEXTE"/>   the other layers, empty
//   </svg>
//
// Every drawing record becomes one element (a path, or a text) whose id is
// "r" and its sequence number and whose class is its kind: point,
// polyline, bezier, arc, facet-set, spline-curve, spline-surface, text.
// Shaded facet sets are a <g> of that id and class holding one filled path
// per facet. Group records are <g class="group"> with the same kind of id.
#pragma once

#include <cstdio>
#include <string>

#include "tools/render/canvas.h"

namespace varno::render {

class SvgCanvas final : public Canvas {
 public:
  // out is borrowed; the document starts at once.
  SvgCanvas(std::FILE* out, int width, int height, const Rgb& background);

  void beginLayer(std::int32_t index, std::string_view name) override;
  void endLayer() override;
  void beginGroup(std::int32_t sequence, bool withId) override;
  void endGroup() override;
  void beginRecord(std::int32_t sequence, const char* kindClass, bool several) override;
  void endRecord() override;
  bool keepsStructure() const override { return true; }

  void moveTo(double x, double y) override;
  void lineTo(double x, double y) override;
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
  void closePath() override;
  void stroke(const Stroke& stroke) override;
  void fillAndStroke(const Rgb& fill, const Stroke& stroke) override;
  void text(double x, double y, double size, std::string_view utf8, std::string_view fontUtf8,
            const Rgb& colour) override;

  // Ends the document. False when any write failed.
  bool finish();

 private:
  void openPath();
  void endPath(const Rgb* fill, const Stroke& stroke);
  void number(double v);
  void put(const char* s);
  void put(std::string_view s);

  std::FILE* out_;
  std::int32_t sequence_ = -1;
  const char* kindClass_ = "";
  bool idUsed_ = false;  // the record's id went out with its first element
  bool pathOpen_ = false;
  bool wrapper_ = false;  // the record's <g> is open
  int depth_ = 1;
};

// Colours as #rrggbb.
std::string svgColour(const Rgb& c);
// Text escaped for XML content and attribute values.
std::string xmlEscape(std::string_view utf8);

}  // namespace varno::render
