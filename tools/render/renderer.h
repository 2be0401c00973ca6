// SPDX-License-Identifier: Apache-2.0
// Records to canvas calls: one code path for every output; the canvas
// (canvas.h) decides what the calls become. Page geometry is in page.h,
// colours and pens in style.h, the drawing of each kind in
// record_drawing.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/reader/drawing_reader.h"
#include "tools/render/canvas.h"
#include "tools/render/page.h"
#include "tools/render/path.h"
#include "tools/render/style.h"

namespace varno::render {

// Layer section: the layers in the order of the file.
std::vector<std::string_view> layerNames(const reader::Drawing& drawing);

// Parent group of each group record that has one (sequence -> parent).
using GroupParents = std::unordered_map<std::int32_t, std::int32_t>;

struct RenderStyle {
  View view = View::Top;
  Background background = Background::White;
  Lines lines = Lines::Pen;
  // Facets filled with a tint of their ink by the light they catch, far
  // ones first, with thin edges (drawShadedFacets); otherwise outlines in
  // file order.
  bool shade = false;
};

class Renderer {
 public:
  // groupParents is needed (and only read) when the canvas keeps structure.
  Renderer(Canvas& canvas, const RenderStyle& style, const PageTransform& transform, const GroupParents* groupParents);

  // Points drawn as crosses (true) or as bare positions (a bounds pass).
  void setCrossArms(bool on) { crossArms_ = on; }
  // The page in device units; strokes are kept within maxStrokeWidth of it.
  // Without it strokes are only kept finite.
  void setPageSize(int width, int height) { maxStrokeWidth_ = maxStrokeWidth(width, height); }

  void draw(const reader::Record& record);
  // Closes the groups still open; call after the last record.
  void finish();

 private:
  struct PayloadPainter;
  void drawText(const reader::TextPayload& text, PathBuilder& path, const Rgb& colour);
  void enterGroups(std::int32_t parentGroup);
  void groupRecord(std::int32_t sequence, std::int32_t parentGroup);
  std::vector<std::int32_t> groupChain(std::int32_t group) const;
  void syncGroups(const std::vector<std::int32_t>& target);

  Canvas& canvas_;
  RenderStyle style_;
  PageTransform transform_;
  const GroupParents* groupParents_;
  bool crossArms_ = true;
  double maxStrokeWidth_ = 0.0;
  std::vector<std::int32_t> openGroups_;
  std::unordered_set<std::int32_t> groupsWithId_;
  std::optional<std::int32_t> chainFor_;  // the parent group openGroups_ was made for
};

// Text bytes of the file (taken as Latin-1) as UTF-8; control characters
// become '?'. At most maxBytes input bytes are taken.
std::string latin1ToUtf8(std::string_view bytes, std::size_t maxBytes);
// The one place that decides how the bytes of a text record (its text and
// its font name) are read: Latin-1 today.
std::string textToUtf8(std::string_view bytes, std::size_t maxBytes);

// A text record's frame matrix: its anchor (the position, mapped by the
// matrix) and its glyph axes on the page. False when the matrix cannot
// place a text (not finite, flat, or stretching it a thousandfold).
bool textFrame(const double (&matrix)[16], reader::Point3& anchor, TextAxes& axes);

}  // namespace varno::render
