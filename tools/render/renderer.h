// Records to canvas calls: views, the page, colours and pens, and the
// drawing of every record kind. One code path for every output; the canvas
// (canvas.h) decides what the calls become.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/reader/drawing_reader.h"
#include "tools/render/canvas.h"

namespace varno::render {

// Parallel views of 3-D content.
//   top    looks down the z axis: x right, y up (the XY plane)
//   front  looks along +y: x right, z up
//   side   looks along -x: y right, z up
//   iso    looks along (-1, 1, -1): (x + y)/sqrt 2 right, (-x + y + 2z)/sqrt 6 up
enum class View { Top, Front, Side, Iso };
enum class Background { White, Black };

struct Vec2 {
  double x = 0.0, y = 0.0;
};

Vec2 projectPoint(View view, const reader::Point3& p);

// A box in view coordinates; empty until a point is added.
struct Box2 {
  double xmin = std::numeric_limits<double>::infinity();
  double xmax = -std::numeric_limits<double>::infinity();
  double ymin = std::numeric_limits<double>::infinity();
  double ymax = -std::numeric_limits<double>::infinity();

  void add(double x, double y);
  bool empty() const { return !(xmin <= xmax && ymin <= ymax); }
};

// The box that the drawing's extents (xmin, xmax, ymin, ymax, zmin, zmax)
// cover in a view, or false when they cannot serve as the page: a value that
// is not finite or beyond 1e15 in size, a minimum above its maximum, or no
// area in the view (all zero, or a flat drawing seen edge-on).
bool extentsPage(View view, const double (&extents)[6], Box2& page);

// View coordinates to device units (x right, y down).
struct PageTransform {
  double scale = 1.0;  // device units per drawing unit
  double left = 0.0;   // view x at device x = 0
  double top = 0.0;    // view y at device y = 0
  Vec2 apply(const Vec2& v) const { return {(v.x - left) * scale, (top - v.y) * scale}; }
};

struct Page {
  PageTransform transform;
  int width = 0;  // device units (pixels)
  int height = 0;
};

// Margin around the page box on each side, as a fraction of its larger side.
inline constexpr double kPageMargin = 0.02;
inline constexpr int kMaxPageSide = 16384;

// The page for a box: the box plus kPageMargin on every side, widthPx wide
// and as high as the aspect asks (at least 1, at most kMaxPageSide; a taller
// page is narrowed to keep the aspect). An empty box gives 0..100 by
// 0..100; a box without width or height (or one below 1e-12 of its
// coordinates) is widened about its middle to a tenth of its other side, a
// single point to a unit square.
Page fitPage(Box2 box, int widthPx);

// Ink of a colour index (0 black ... 7 white) on a background: white ink on
// white and black ink on black are drawn in the opposite colour so nothing
// disappears.
Rgb inkColour(std::int32_t colourIndex, Background background);
Rgb backgroundColour(Background background);

// The fill of a shaded facet: ink mixed into the paper, lighter the more
// squarely the facet faces the viewer (facing = |cos| of the angle between
// its normal, from its vertices, and the view direction; 0 for a facet
// without area). On white paper 15 % ink facing, 50 % edge-on; on black
// paper the other way round.
Rgb facetTint(const Rgb& ink, Background background, double facing);
// |cos| between a facet's normal (from its vertices) and the view direction.
double facetFacing(View view, const reader::Facet& facet);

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

// Layer section: the layers in the order of the file.
std::vector<std::string_view> layerNames(const reader::Drawing& drawing);

// Parent group of each group record that has one (sequence -> parent).
using GroupParents = std::unordered_map<std::int32_t, std::int32_t>;

class Renderer {
 public:
  // groupParents is needed (and only read) when the canvas keeps structure.
  Renderer(Canvas& canvas, View view, Background background, const PageTransform& transform,
           const GroupParents* groupParents);

  // Points drawn as crosses (true) or as bare positions (a bounds pass).
  void setCrossArms(bool on) { crossArms_ = on; }
  // Facets filled with a light tint of their ink before their outline, the
  // tint by how squarely they face the viewer (see facetTint). Facets are
  // drawn in file order, not by depth.
  void setShade(bool on) { shade_ = on; }
  // The page in device units; strokes are kept within maxStrokeWidth of it.
  // Without it strokes are only kept finite.
  void setPageSize(int width, int height) { maxStrokeWidth_ = maxStrokeWidth(width, height); }

  void draw(const reader::Record& record);
  // Closes the groups still open; call after the last record.
  void finish();

 private:
  class Path;

  void enterGroups(std::int32_t parentGroup);
  void groupRecord(std::int32_t sequence, std::int32_t parentGroup);
  std::vector<std::int32_t> groupChain(std::int32_t group) const;
  void syncGroups(const std::vector<std::int32_t>& target);

  Canvas& canvas_;
  View view_;
  Background background_;
  PageTransform transform_;
  const GroupParents* groupParents_;
  bool crossArms_ = true;
  bool shade_ = false;
  double maxStrokeWidth_ = 0.0;
  std::vector<std::int32_t> openGroups_;
  std::unordered_set<std::int32_t> groupsWithId_;
  std::optional<std::int32_t> chainFor_;  // the parent group openGroups_ was made for
};

// Text bytes of the file (taken as Latin-1) as UTF-8; control characters
// become '?'. At most maxBytes input bytes are taken.
std::string latin1ToUtf8(std::string_view bytes, std::size_t maxBytes);

}  // namespace varno::render
