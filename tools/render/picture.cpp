// SPDX-License-Identifier: Apache-2.0
#include "tools/render/picture.h"

#include "tools/render/bounds_canvas.h"
#include "tools/render/picture_defaults.h"

namespace varno::render {

// Adds to the counts already in survey, so it must come in fresh. After a failure the counts are
// partial and the kind is not set.
bool surveyDrawing(const reader::Drawing& drawing, bool wantGroupParents, DrawingSurvey& survey, std::string& error) {
  reader::RecordCursor cursor(drawing);
  reader::Record record;
  while (cursor.next(record)) {
    const reader::CommonHeader& h = record.header;
    const int index = format::recordKindIndex(h.kind);
    // Kinds without an index are passed over and play no part in choosing the drawing's kind.
    if (index >= 0) ++survey.perKind[index];
    if (wantGroupParents && h.kind == format::kRecordGroup && h.parentGroup >= 0)
      survey.groupParents[record.sequence] = h.parentGroup;
  }
  // The loop ends in the same way at the last record and at a damaged one; only this tells them
  // apart.
  if (cursor.failed()) {
    error = cursor.error();
    return false;
  }
  // Groups are left out of the sum, so 3 facet sets inside 2 groups still count as 3 of 3 and make
  // a mesh.
  std::int64_t drawn = 0;
  for (int i = 0; i < format::kRecordKindCount; ++i)
    if (format::kRecordKinds[i].kind != format::kRecordGroup) drawn += survey.perKind[i];
  const std::int64_t facetSets = survey.perKind[format::recordKindIndex(format::kRecordFacetSet)];
  const std::int64_t splines = survey.perKind[format::recordKindIndex(format::kRecordSplineCurve)] +
                               survey.perKind[format::recordKindIndex(format::kRecordSplineSurface)];
  // Without the first test an empty drawing, 0 of 0, would be a mesh. Meshes are tested first, so
  // a drawing of facet sets alone is one whatever its source kind.
  if (facetSets > 0 && facetSets == drawn)
    survey.kind = DrawingKind::Mesh;
  else if (drawing.header().sourceKind == 0 || splines > 0)
    survey.kind = DrawingKind::Model;
  else
    survey.kind = DrawingKind::Sheet;
  return true;
}

RenderStyle pictureStyle(DrawingKind kind, const PictureOptions& o) {
  RenderStyle style;
  style.background = o.background;
  // Top is only provisional for a model: planPicture() may turn it to iso once the bounds are
  // known.
  style.view = o.view.value_or(kind == DrawingKind::Mesh ? View::Iso : View::Top);
  style.lines = o.lines.value_or(kind == DrawingKind::Sheet ? Lines::Pen : Lines::Hairline);
  style.shade = o.shade.value_or(kind == DrawingKind::Mesh);
  return style;
}

namespace {

// The bounds of what is drawn, in view coordinates.
bool drawnBounds(const reader::Drawing& drawing, const RenderStyle& style, Box2& bounds, std::string& error) {
  BoundsCanvas boundsCanvas;
  RenderStyle plain = style;
  // Only this copy loses its shading; the caller's style is left as it was.
  plain.shade = false;
  Renderer renderer(boundsCanvas, plain, PageTransform{}, nullptr);
  renderer.setCrossArms(false);
  reader::RecordCursor cursor(drawing);
  reader::Record record;
  while (cursor.next(record)) renderer.draw(record);
  if (cursor.failed()) {
    error = cursor.error();
    return false;
  }
  // Device coordinates of the identity transform are (x, -y).
  const Box2& b = boundsCanvas.bounds();
  // Negating y swaps its ends: -30 to -10 on the canvas becomes 10 to 30. When nothing was drawn,
  // bounds keeps what the caller put in it.
  if (!b.empty()) bounds = Box2{b.xmin, b.xmax, -b.ymax, -b.ymin};
  return true;
}

}  // namespace

// Reads the records once for the bounds, or for a model without a chosen view twice, and a third
// time when it turns out deep in z.
bool planPicture(const reader::Drawing& drawing, const DrawingSurvey& survey, const PictureOptions& options,
                 Picture& picture, std::string& error) {
  picture.style = pictureStyle(survey.kind, options);
  Box2 drawn;
  if (!options.view && survey.kind == DrawingKind::Model) {
    // What is drawn, from the top and from the front (x and z): a model
    // deep in z is seen iso instead.
    RenderStyle front = picture.style;
    front.view = View::Front;
    Box2 fromFront;
    if (!drawnBounds(drawing, picture.style, drawn, error) || !drawnBounds(drawing, front, fromFront, error))
      return false;
    // A part 100 by 40 seen from the top turns iso when its z extent is above 100 / 20 = 5; at
    // exactly 5 it stays in top view.
    if (deepInZ(drawn, fromFront)) {
      picture.style.view = View::Iso;
      // Emptied first, as drawnBounds() leaves the box alone when nothing is drawn and the top
      // view's bounds would remain.
      drawn = Box2{};
      if (!drawnBounds(drawing, picture.style, drawn, error)) return false;
    }
  } else if (!drawnBounds(drawing, picture.style, drawn, error)) {
    return false;
  }
  Box2 extents;
  // Comes after the view is settled, since the declared extents are judged for that view.
  const bool extentsUsable = extentsPage(picture.style.view, drawing.layers().extents, extents);
  const Box2 box = choosePage(options.fit, extentsUsable, extents, drawn);
  picture.page = options.height > 0 ? fitPageInBox(box, options.width, options.height) : fitPage(box, options.width);
  return true;
}

bool drawPicture(const reader::Drawing& drawing, Canvas& canvas, const Picture& picture,
                 const GroupParents* groupParents, std::string& error) {
  const std::vector<std::string_view> layers = layerNames(drawing);
  if (!layers.empty()) canvas.beginLayer(0, layers[0]);
  Renderer renderer(canvas, picture.style, picture.page.transform, groupParents);
  renderer.setPageSize(picture.page.width, picture.page.height);
  reader::RecordCursor cursor(drawing);
  reader::Record record;
  while (cursor.next(record)) renderer.draw(record);
  // Before the layer is closed, so that whatever the renderer still puts out lands inside it.
  renderer.finish();
  if (!layers.empty()) canvas.endLayer();
  for (std::size_t i = 1; i < layers.size(); ++i) {
    canvas.beginLayer(static_cast<std::int32_t>(i), layers[i]);
    canvas.endLayer();
  }
  // Checked last, so a damaged drawing still leaves every layer closed, with the records before
  // the damage already drawn on the canvas.
  if (cursor.failed()) {
    error = cursor.error();
    return false;
  }
  return true;
}

}  // namespace varno::render
