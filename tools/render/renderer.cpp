// SPDX-License-Identifier: Apache-2.0
#include "tools/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "tools/render/path.h"
#include "tools/render/record_drawing.h"

namespace varno::render {
namespace {

// Text records longer than this are cut.
constexpr std::size_t kMaxTextBytes = 4096;

}  // namespace

std::vector<std::string_view> layerNames(const reader::Drawing& drawing) {
  std::vector<std::string_view> names;
  const reader::LayerSection& layers = drawing.layers();
  for (std::int32_t i = 0; i < layers.layerCount; ++i) names.push_back(layers.layerName(i));
  return names;
}

std::string textToUtf8(std::string_view bytes, std::size_t maxBytes) { return latin1ToUtf8(bytes, maxBytes); }

bool textFrame(const double (&m)[16], reader::Point3& anchor, TextAxes& axes) {
  static const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (std::equal(m, m + 16, kIdentity)) {
    axes = TextAxes{};
    return true;
  }
  for (int i = 0; i < 12; ++i)
    if (!std::isfinite(m[i])) return false;
  const reader::Point3 p = anchor;
  anchor = {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
  // The page's y runs down: the text's x axis is (m0, m4) in the drawing,
  // its up axis (m1, m5), and the glyphs' y runs down, against it.
  axes = TextAxes{m[0], -m[4], -m[1], m[5]};
  constexpr double kMaxAxis = 1.0e3;  // a text no more than this many times its height
  const double determinant = axes.xx * axes.yy - axes.yx * axes.xy;
  return determinant != 0.0 && std::isfinite(determinant) && std::fabs(axes.xx) <= kMaxAxis &&
         std::fabs(axes.yx) <= kMaxAxis && std::fabs(axes.xy) <= kMaxAxis && std::fabs(axes.yy) <= kMaxAxis;
}

std::string latin1ToUtf8(std::string_view bytes, std::size_t maxBytes) {
  std::string out;
  const std::size_t n = std::min(bytes.size(), maxBytes);
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      out += '?';
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

Renderer::Renderer(Canvas& canvas, const RenderStyle& style, const PageTransform& transform,
                   const GroupParents* groupParents)
    : canvas_(canvas), style_(style), transform_(transform), groupParents_(groupParents) {}

// One drawing per payload kind: std::visit makes a new kind a compile
// error until it is drawn here.
struct Renderer::PayloadPainter {
  Renderer& r;
  const reader::CommonHeader& h;
  const Stroke& stroke;
  PathBuilder& path;
  bool shaded;

  void operator()(const reader::PointPayload& point) const {
    const Vec2 c = path.device(point.position);
    if (!r.crossArms_) {
      path.moveToDevice(c);
      path.lineToDevice(c);
    } else if (finite(c) && inSafeRange(c)) {
      const double arm = crossHalfSize(stroke.width);
      path.moveToDevice({c.x - arm, c.y});
      path.lineToDevice({c.x + arm, c.y});
      path.moveToDevice({c.x, c.y - arm});
      path.lineToDevice({c.x, c.y + arm});
    }
  }
  void operator()(const reader::PointList& list) const { drawPointList(h.kind, list, path); }
  void operator()(const reader::ArcPayload& arc) const { drawArc(arc, path); }
  void operator()(const reader::TextPayload& text) const { r.drawText(text, path, stroke.colour); }
  void operator()(const reader::FacetSetPayload& facets) const {
    if (!shaded) {
      drawFacetOutlines(facets, path);
      return;
    }
    ShadeStyle shade;
    shade.view = r.style_.view;
    shade.transform = r.transform_;
    shade.background = r.style_.background;
    shade.ink = stroke.colour;
    shade.edgeWidth = r.style_.lines == Lines::Hairline ? kFacetEdgeWidth : stroke.width;
    drawShadedFacets(facets, shade, r.canvas_);
  }
  void operator()(const reader::SplineCurvePayload& curve) const { drawSplineCurve(curve, path); }
  void operator()(const reader::SplineSurfacePayload& surface) const { drawSplineSurface(surface, path); }
  void operator()(const reader::GroupPayload&) const {}  // groups draw nothing of their own
};

void Renderer::draw(const reader::Record& record) {
  const reader::CommonHeader& h = record.header;
  if (canvas_.keepsStructure() && groupParents_) {
    if (h.kind == format::kRecordGroup) {
      groupRecord(record.sequence, h.parentGroup);
      return;
    }
    enterGroups(h.parentGroup);
  }
  if (h.kind == format::kRecordGroup) return;

  Stroke stroke;
  stroke.colour = inkColour(h.colourIndex, style_.background);
  stroke.width = style_.lines == Lines::Hairline ? 1.0 : strokeWidth(h.penWidth, transform_.scale, maxStrokeWidth_);
  stroke.lineStyle = h.lineStyle;
  PathBuilder path(canvas_, style_.view, transform_, stroke);

  const bool shadedFacets =
      style_.shade && std::holds_alternative<reader::FacetSetPayload>(record.payload) && canvas_.clipsToSafeRange();
  canvas_.beginRecord(record.sequence, h.kind, shadedFacets);
  std::visit(PayloadPainter{*this, h, stroke, path, shadedFacets}, record.payload);
  path.finish();
  canvas_.endRecord();
}

// Text faces the viewer whatever the view: it starts at its position
// mapped by its frame matrix, and the matrix's x-y part turns, slants and
// scales it on the page (the identity leaves it upright at its height).
void Renderer::drawText(const reader::TextPayload& text, PathBuilder& path, const Rgb& colour) {
  TextAxes axes;
  reader::Point3 anchor = text.position;
  if (!textFrame(text.matrix, anchor, axes)) return;
  const Vec2 p = path.device(anchor);
  const double size = text.height * transform_.scale;
  const bool drawable = canvas_.clipsToSafeRange() ? inSafeRange(p) && size >= 0.1 : size >= 0.0;
  if (finite(p) && std::isfinite(size) && drawable && !text.text.empty()) {
    const std::string utf8 = textToUtf8(text.text, kMaxTextBytes);
    const std::string font = textToUtf8(text.font, 31);
    canvas_.text(p.x, p.y, std::min(size, 1.0e5), axes, utf8, font, colour);
  }
}

// --- Groups (canvases that keep structure). ---
//
// Members come before their group record and name it in their parent-group
// field, and a group may itself sit in another group. Each record is put
// into the chain of groups from the outermost down to its parent: groups
// open when their first member is drawn and close when a record outside
// them comes. A group whose members are not contiguous is opened again
// (without its id); a group with no member drawn inside it appears as an
// empty element where its record stands.

std::vector<std::int32_t> Renderer::groupChain(std::int32_t group) const {
  std::vector<std::int32_t> chain;
  constexpr std::size_t kMaxDepth = 64;
  while (group >= 0 && chain.size() < kMaxDepth) {
    if (std::find(chain.begin(), chain.end(), group) != chain.end()) break;  // a cycle
    chain.push_back(group);
    const auto it = groupParents_->find(group);
    group = it == groupParents_->end() ? -1 : it->second;
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

void Renderer::syncGroups(const std::vector<std::int32_t>& target) {
  std::size_t common = 0;
  while (common < openGroups_.size() && common < target.size() && openGroups_[common] == target[common]) ++common;
  while (openGroups_.size() > common) {
    canvas_.endGroup();
    openGroups_.pop_back();
  }
  for (std::size_t i = common; i < target.size(); ++i) {
    const bool withId = groupsWithId_.insert(target[i]).second;
    canvas_.beginGroup(target[i], withId);
    openGroups_.push_back(target[i]);
  }
}

void Renderer::enterGroups(std::int32_t parentGroup) {
  // Runs of records with the same parent (the usual case) need no work.
  if (chainFor_ && *chainFor_ == parentGroup) return;
  syncGroups(groupChain(parentGroup));
  chainFor_ = parentGroup;
}

void Renderer::groupRecord(std::int32_t sequence, std::int32_t parentGroup) {
  chainFor_.reset();
  std::vector<std::int32_t> outer = groupChain(parentGroup);
  if (std::find(outer.begin(), outer.end(), sequence) != outer.end()) outer.clear();  // a cycle through itself
  syncGroups(outer);  // closes this group when it is open
  if (groupsWithId_.insert(sequence).second) {
    canvas_.beginGroup(sequence, true);
    canvas_.endGroup();
  }
}

void Renderer::finish() {
  syncGroups({});
  chainFor_.reset();
}

}  // namespace varno::render
