// SPDX-License-Identifier: Apache-2.0
// A picture of a drawing: the defaults its content asks for, the page, and
// the passes over its records. Shared by `varno render` and `varno view`.
//
// Three passes read the records: a survey (which kinds, group parents), the
// bounds of what is drawn in the chosen view, and the drawing itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/format/drawing_format.h"
#include "model/reader/drawing_reader.h"
#include "tools/render/canvas.h"
#include "tools/render/page.h"
#include "tools/render/renderer.h"

namespace varno::render {

// What a drawing is, for its defaults.
//   mesh   every drawn record is a facet set (an STL import)
//   model  3-D geometry: written by the model writer (CAD imports) or
//          holding spline curves or surfaces
//   sheet  anything else: 2-D pictures (metafiles, glyph sheets)
enum class DrawingKind { Mesh, Model, Sheet };

struct DrawingSurvey {
  DrawingKind kind = DrawingKind::Sheet;
  std::int64_t perKind[format::kRecordKindCount] = {};  // by format::recordKindIndex()
  GroupParents groupParents;                            // filled when asked for
};

// One pass over the records. False with the reader's message at the first
// damaged record.
[[nodiscard]] bool surveyDrawing(const reader::Drawing& drawing, bool wantGroupParents, DrawingSurvey& survey,
                                 std::string& error);

// What the command line asked for; what it left open follows the kind.
struct PictureOptions {
  std::optional<View> view;    // mesh, and a model deep in z (deepInZ): iso; otherwise top
  std::optional<Lines> lines;  // sheet: pen; mesh and model: hairline
  std::optional<bool> shade;   // mesh: on; otherwise off
  Fit fit = Fit::Content;
  Background background = Background::White;
  int width = 1600;
  int height = 0;  // above 0: the page fits inside width by height (--size)
};

// The defaults for a kind of drawing, with what the options fix.
//
// Lines: a sheet's pens were chosen by whoever drew it (a metafile's pens
// are part of its look: thick outlines, thin hatching) and the page is the
// size they drew for, so pens are kept. The pens of meshes and CAD models are
// nominal (0.35 mm whatever the part's size), and such drawings come at any
// scale: a 25 mm box at 1600 pixels turns a 0.35 mm pen into 22 pixels and
// a dense mesh into a solid blob, so they are drawn in hairlines.
RenderStyle pictureStyle(DrawingKind kind, const PictureOptions& options);

struct Picture {
  RenderStyle style;
  Page page;
};

// The style, then the bounds pass and the page.
[[nodiscard]] bool planPicture(const reader::Drawing& drawing, const DrawingSurvey& survey,
                               const PictureOptions& options, Picture& picture, std::string& error);

// Every record onto the canvas, inside the layer groups (all records go in
// the first layer; the others follow empty). groupParents only for
// canvases that keep structure.
[[nodiscard]] bool drawPicture(const reader::Drawing& drawing, Canvas& canvas, const Picture& picture,
                               const GroupParents* groupParents, std::string& error);

}  // namespace varno::render
