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

  const auto* facets = std::get_if<reader::FacetSetPayload>(&record.payload);
  const bool shadedFacets = style_.shade && facets && canvas_.clipsToSafeRange();
  canvas_.beginRecord(record.sequence, h.kind, shadedFacets);
  if (const auto* point = std::get_if<reader::PointPayload>(&record.payload)) {
    const Vec2 c = path.device(point->position);
    if (!crossArms_) {
      path.moveToDevice(c);
      path.lineToDevice(c);
    } else if (finite(c) && inSafeRange(c)) {
      const double arm = crossHalfSize(stroke.width);
      path.moveToDevice({c.x - arm, c.y});
      path.lineToDevice({c.x + arm, c.y});
      path.moveToDevice({c.x, c.y - arm});
      path.lineToDevice({c.x, c.y + arm});
    }
  } else if (const auto* list = std::get_if<reader::PointList>(&record.payload)) {
    drawPointList(h.kind, *list, path);
  } else if (const auto* arc = std::get_if<reader::ArcPayload>(&record.payload)) {
    drawArc(*arc, path);
  } else if (const auto* text = std::get_if<reader::TextPayload>(&record.payload)) {
    const Vec2 p = path.device(text->position);
    const double size = text->height * transform_.scale;
    const bool drawable = canvas_.clipsToSafeRange() ? inSafeRange(p) && size >= 0.1 : size >= 0.0;
    if (finite(p) && std::isfinite(size) && drawable && !text->text.empty()) {
      const std::string utf8 = latin1ToUtf8(text->text, kMaxTextBytes);
      const std::string font = latin1ToUtf8(text->font, 31);
      canvas_.text(p.x, p.y, std::min(size, 1.0e5), utf8, font, stroke.colour);
    }
  } else if (facets) {
    if (shadedFacets) {
      ShadeStyle shade;
      shade.view = style_.view;
      shade.transform = transform_;
      shade.background = style_.background;
      shade.ink = stroke.colour;
      shade.edgeWidth = style_.lines == Lines::Hairline ? kFacetEdgeWidth : stroke.width;
      drawShadedFacets(*facets, shade, canvas_);
    } else {
      drawFacetOutlines(*facets, path);
    }
  } else if (const auto* curve = std::get_if<reader::SplineCurvePayload>(&record.payload)) {
    drawSplineCurve(*curve, path);
  } else if (const auto* surface = std::get_if<reader::SplineSurfacePayload>(&record.payload)) {
    drawSplineSurface(*surface, path);
  }
  path.finish();
  canvas_.endRecord();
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
