// SPDX-License-Identifier: Apache-2.0
// Pens, fonts and the object table; path brackets.
#include <cmath>

#include "metafile/metafile_translator.h"
#include "metafile/translator_records.h"

namespace varno::metafile {

using converter::FlatWriter;
using format::loadI32;
using format::loadU32;
using platform::EmfRecord;

namespace {

// Line styles of EMR_CREATEPEN and EMR_EXTCREATEPEN, by pen style 0..7.
constexpr std::int32_t kCreatePenStyles[8] = {0, 1, 1, 2, 2, 0, 0, 0};
constexpr std::int32_t kExtCreatePenStyles[8] = {0, 1, 1, 2, 2, 0, 0, 1};

constexpr std::uint32_t kPenTypeGeometric = 0x00010000u;  // of EMR_EXTCREATEPEN's style
constexpr std::uint32_t kStockFontFirst = 0x8000000Au;    // OEM_FIXED_FONT
constexpr std::uint32_t kStockFontLast = 0x80000011u;     // DEFAULT_GUI_FONT
constexpr std::uint32_t kStockNullBrush = 0x80000005u;    // the last stock brush
constexpr std::uint32_t kBrushStyleNull = 1;              // BS_NULL

// LOGFONTW inside EMR_EXTCREATEFONTINDIRECTW.
constexpr std::size_t kLogFontOffset = 12;
constexpr std::size_t kLogFontSize = 92;
constexpr std::size_t kFaceNameOffset = kLogFontOffset + 28;

}  // namespace

bool MetafileTranslator::shapeDraws(bool closed) {
  if (!state_.pen.null) {
    writer_.setPen(state_.pen.pen);  // back from a fill's outline, if need be
    return true;
  }
  const bool inPath = pathStartCount_ >= 0 && pathEndCount_ < 0;
  if (!inPath && !(closed && state_.brush.fills)) return false;
  // What shows is the fill: its outline, in the brush's colour.
  converter::Pen outline;
  outline.colourIndex = state_.brush.colourIndex;
  outline.widthIndex = 0;
  writer_.setPen(outline);
  return true;
}

void MetafileTranslator::usePen(const SelectedPen& pen) {
  state_.pen = pen;
  if (pass_ == Pass::Emit) writer_.setPen(pen.pen);  // pass 1 leaves the writer's pen alone
}

// EMR_CREATEBRUSHINDIRECT: lbStyle (BS_NULL draws no fill) and lbColor.
void MetafileTranslator::createBrush(const EmfRecord& record) {
  if (record.size < 20) return;
  TableObject brush;
  brush.kind = TableObject::Kind::Brush;
  brush.brush.fills = loadU32(record.data + 12) != kBrushStyleNull;
  brush.brush.colourIndex = format::nearestColour(loadU32(record.data + 16));
  const std::uint32_t index = loadU32(record.data + 8);
  if (objects_.size() < kMaxTableObjects || objects_.count(index) != 0) objects_[index] = brush;
}

void MetafileTranslator::createPen(const EmfRecord& record, bool extended) {
  std::uint32_t style, width, colour;
  bool geometric = true;
  if (extended) {
    if (record.size < 44) return;
    geometric = (loadU32(record.data + 28) & kPenTypeGeometric) != 0;
    style = loadU32(record.data + 28) & 0x0Fu;
    width = loadU32(record.data + 32);
    colour = loadU32(record.data + 40);
  } else {
    if (record.size < 28) return;
    style = loadU32(record.data + 12);
    width = loadU32(record.data + 16);
    colour = loadU32(record.data + 24);
  }
  const std::int32_t* styles = extended ? kExtCreatePenStyles : kCreatePenStyles;
  SelectedPen created;
  created.pen.lineStyle = style < 8 ? styles[style] : converter::kLineSolid;
  // A mirrored mapping (negative scale x) must not make every pen the
  // thinnest: the width is a length, taken through the scale's magnitude.
  // Geometric pens grow with the world transform as the shapes do.
  double widthMm = static_cast<double>(width) * std::fabs(scaleX_);
  if (!worldIdentity_ && geometric) {
    const WorldTransform& w = state_.world;
    widthMm *= std::sqrt(std::fabs(w.m11 * w.m22 - w.m12 * w.m21));
  }
  created.pen.widthIndex = format::penWidthIndex(widthMm);
  created.pen.colourIndex = format::nearestColour(colour);
  created.null = style == kPenStyleNull;
  const std::uint32_t index = loadU32(record.data + 8);
  if (objects_.size() < kMaxTableObjects || objects_.count(index) != 0) {
    TableObject& object = objects_[index];
    object.kind = TableObject::Kind::Pen;
    object.pen = created;
  }
  usePen(created);  // writers select what they create
}

// EMR_EXTCREATEFONTINDIRECTW: the face name (UTF-16, taken as Latin-1 and
// cut at 31 bytes), the height and the escapement. Not selected yet.
void MetafileTranslator::createFont(const EmfRecord& record) {
  if (!detail::fits(record, kLogFontOffset, kLogFontSize)) return;
  TableObject font;
  font.kind = TableObject::Kind::Font;
  font.font.height = loadI32(record.data + kLogFontOffset);
  font.font.escapement = loadI32(record.data + kLogFontOffset + 8);
  std::size_t n = 0;
  for (; n < 31; ++n) {
    const std::uint16_t unit = format::loadU16(record.data + kFaceNameOffset + 2 * n);
    if (unit == 0) break;
    font.font.face[n] = unit <= 0xFF ? static_cast<char>(unit) : '?';
  }
  font.font.face[n] = '\0';
  if (n == 0) std::memcpy(font.font.face, "Arial", 6);
  const std::uint32_t index = loadU32(record.data + 8);
  if (objects_.size() < kMaxTableObjects || objects_.count(index) != 0) objects_[index] = font;
}

void MetafileTranslator::selectObject(const EmfRecord& record) {
  if (record.size < 12) return;
  const std::uint32_t index = loadU32(record.data + 8);
  if (index & kStockObject) {
    SelectedPen stock;  // black, solid, at the thinnest width of a cosmetic pen
    stock.pen.widthIndex = 0;
    if (index == kStockWhitePen) {
      stock.pen.colourIndex = converter::kColourWhite;
      usePen(stock);
    } else if (index == kStockBlackPen) {
      usePen(stock);
    } else if (index == kStockNullPen) {
      stock.null = true;
      usePen(stock);
    } else if (index >= kStockFontFirst && index <= kStockFontLast) {
      state_.font = SelectedFont{};
    } else if (index <= kStockNullBrush) {  // WHITE, LTGRAY, GRAY, DKGRAY, BLACK, NULL
      static constexpr std::int32_t kStockBrushColours[6] = {7, 7, 7, 0, 0, 0};
      state_.brush.fills = index != kStockNullBrush;
      state_.brush.colourIndex = kStockBrushColours[index - kStockObject];
    }
    return;
  }
  const auto found = objects_.find(index);
  if (found == objects_.end()) return;
  if (found->second.kind == TableObject::Kind::Pen) usePen(found->second.pen);
  if (found->second.kind == TableObject::Kind::Font) state_.font = found->second.font;
  if (found->second.kind == TableObject::Kind::Brush) state_.brush = found->second.brush;
}

// Path brackets, in pass 2. A filled path keeps its shapes as outlines, as
// a filled polygon outside a path does; a path that was ended and then
// neither stroked nor filled (a clipping path) is discarded.
void MetafileTranslator::pathRecord(std::uint32_t type) {
  switch (type) {
    case kEmrBeginPath:
      if (pathStartCount_ >= 0 && pathEndCount_ >= 0) discardPath();
      pathStartCount_ = writer_.elementCount();
      pathEndCount_ = -1;
      pathStartPosition_ = writer_.filePosition();
      break;
    case kEmrEndPath: pathEndCount_ = writer_.elementCount(); break;
    case kEmrFillPath:
    case kEmrStrokeAndFillPath:
    case kEmrStrokePath:
      pathStartCount_ = -1;
      pathEndCount_ = -1;
      break;
    case kEmrEof: endOfRecords(); break;
    default: break;
  }
}

void MetafileTranslator::endOfRecords() {
  if (pathStartCount_ >= 0 && pathEndCount_ >= 0) discardPath();
  pathStartCount_ = -1;
  pathEndCount_ = -1;
}

void MetafileTranslator::discardPath() { writer_.rollBack(pathStartPosition_, pathStartCount_); }

}  // namespace varno::metafile
