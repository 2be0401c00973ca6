// SPDX-License-Identifier: Apache-2.0
// Text records: EMR_EXTTEXTOUTA/W, EMR_POLYTEXTOUTA/W and EMR_SMALLTEXTOUT
// become text records (kind 5).
//
// The record's text is Latin-1: 8-bit strings are taken byte for byte,
// UTF-16 code units up to U+00FF become that byte and any other character
// becomes '?'. The position is the left end of the baseline, in drawing
// millimetres; the height is |lfHeight| of the selected font through the
// page mapping (16 logical units when the font gives none); the face is the
// selected font's ("Arial" without one), and the world transform's scale
// (the square root of its determinant) is part of it. The frame matrix
// holds the rest of the escapement and the world transform, determinant 1
// or -1, as a linear map about the position (M p = p for the position
// itself): the identity for upright text.
//
// The escapement is counterclockwise as logical units lie on the device:
// in a mapping whose logical y runs up, a positive escapement turns the
// text clockwise in the drawing.
//
// A string of glyph indices (ETO_GLYPH_INDEX) holds no characters to write:
// it gives no record.
//
// The reference point is mapped as a point and moved by the alignment of
// EMR_SETTEXTALIGN as far as the record allows: the advance is the sum of
// the record's character spacings (half the height per character when it
// has none); the ascent is 0.8 and the descent 0.2 of the height.
#include <cmath>
#include <string>

#include "metafile/metafile_translator.h"
#include "metafile/translator_records.h"

namespace varno::metafile {

using converter::Point;
using format::loadI32;
using format::loadU16;
using format::loadU32;
using platform::EmfRecord;

namespace {

constexpr std::size_t kEmrTextSize = 40;          // EMRTEXT
constexpr std::uint32_t kEtoGlyphIndex = 0x0010;  // the "characters" are glyph indices of the font
constexpr std::uint32_t kEtoPdy = 0x2000;
constexpr std::uint32_t kEtoNoRect = 0x0100;
constexpr std::uint32_t kEtoSmallChars = 0x0200;

constexpr double kAscent = 0.8;
constexpr double kDescent = 0.2;
constexpr double kEstimatedAdvance = 0.5;  // per character, in heights
constexpr std::int32_t kDefaultFontHeight = 16;

std::string latin1(const std::uint8_t* chars, std::size_t count, bool wide) {
  std::string text;
  text.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!wide) {
      text += static_cast<char>(chars[i]);
      continue;
    }
    const std::uint16_t unit = loadU16(chars + 2 * i);
    if (unit >= 0xDC00 && unit <= 0xDFFF) continue;  // the second half of a pair: one '?' is enough
    text += unit <= 0xFF ? static_cast<char>(unit) : '?';
  }
  return text;
}

}  // namespace

// The EMRTEXT at 36 (its string and spacing offsets count from the record's start).
void MetafileTranslator::extTextOut(const EmfRecord& record, bool wide) {
  constexpr std::size_t kTextAt = 36;
  if (!detail::fits(record, kTextAt, kEmrTextSize)) return;
  const std::uint8_t* t = record.data + kTextAt;
  const std::uint64_t chars = loadU32(t + 8), offString = loadU32(t + 12);
  const std::uint32_t options = loadU32(t + 16);
  const std::uint64_t offDx = loadU32(t + 36);
  if ((options & kEtoGlyphIndex) || !detail::fits(record, offString, chars * (wide ? 2 : 1))) return;
  double advance = -1.0;
  const std::uint64_t dxCount = (options & kEtoPdy) ? 2 * chars : chars;
  if (offDx != 0 && chars > 0 && detail::fits(record, offDx, 4 * dxCount)) {
    advance = 0.0;
    for (std::uint64_t i = 0; i < chars; ++i) {
      advance += loadI32(record.data + offDx + ((options & kEtoPdy) ? 8 : 4) * i);
    }
  }
  placeText(detail::pointField(record, kTextAt), latin1(record.data + offString, chars, wide), advance);
}

void MetafileTranslator::polyTextOut(const EmfRecord& record, bool wide) {
  if (record.size < 40) return;
  const std::uint64_t strings = loadU32(record.data + 36);
  if (!detail::fits(record, 40, strings * kEmrTextSize)) return;
  for (std::uint64_t i = 0; i < strings && !failed_; ++i) {
    const std::uint8_t* t = record.data + 40 + kEmrTextSize * i;
    const std::uint64_t chars = loadU32(t + 8), offString = loadU32(t + 12);
    if ((loadU32(t + 16) & kEtoGlyphIndex) || !detail::fits(record, offString, chars * (wide ? 2 : 1))) continue;
    const LogicalPoint reference{static_cast<double>(loadI32(t)), static_cast<double>(loadI32(t + 4))};
    placeText(reference, latin1(record.data + offString, chars, wide), -1.0);
  }
}

void MetafileTranslator::smallTextOut(const EmfRecord& record) {
  if (record.size < 36) return;
  const std::uint64_t chars = loadU32(record.data + 16);
  const std::uint32_t options = loadU32(record.data + 20);
  const std::uint64_t at = (options & kEtoNoRect) ? 36 : 52;
  const bool wide = (options & kEtoSmallChars) == 0;
  if ((options & kEtoGlyphIndex) || !detail::fits(record, at, chars * (wide ? 2 : 1))) return;
  placeText(detail::pointField(record, 8), latin1(record.data + at, chars, wide), -1.0);
}

void MetafileTranslator::placeText(LogicalPoint reference, const std::string& text, double advance) {
  if (text.empty()) return;
  const SelectedFont& font = state_.font;
  const double logicalHeight = font.height != 0 ? std::fabs(static_cast<double>(font.height)) : kDefaultFontHeight;
  const bool updatesPosition = (state_.textAlign & kTaUpdateCp) != 0;
  if (updatesPosition) reference = state_.currentPosition;
  const double logicalAdvance =
      advance >= 0.0 ? advance : kEstimatedAdvance * logicalHeight * static_cast<double>(text.size());
  if (updatesPosition) state_.currentPosition.x += logicalAdvance;

  // The page scales as the drawing shows them (pass 2's orientation), and
  // the world transform as seen in the drawing: D = P W P^-1.
  const double sx = scaleX_;
  const double sy = pass_ == Pass::Measure && flipsInEmit_ ? -scaleY_ : scaleY_;
  const double height = logicalHeight * std::fabs(sy);
  if (!(height > 0.0) || !std::isfinite(height) || sx == 0.0 || sy == 0.0) return;
  const WorldTransform& w = state_.world;
  const double d11 = w.m11, d12 = w.m21 * sx / sy, d21 = w.m12 * sy / sx, d22 = w.m22;
  // The escapement turns counterclockwise as logical y runs down the
  // device: where the mapping turns logical y up (no flip into the drawing),
  // it turns the other way, as the glyphs stay upright.
  const double sense = sx * sy > 0.0 ? -1.0 : 1.0;
  const double angle = sense * font.escapement / 10.0 * M_PI / 180.0;
  const double c = std::cos(angle), s = std::sin(angle);
  double r11 = d11 * c + d12 * s, r12 = -d11 * s + d12 * c;
  double r21 = d21 * c + d22 * s, r22 = -d21 * s + d22 * c;

  // The baseline's start, in the text's own frame, from the reference point.
  const double width = logicalAdvance * std::fabs(sx);
  const std::uint32_t horizontal = state_.textAlign & kTaHorizontalMask;
  const std::uint32_t vertical = state_.textAlign & kTaVerticalMask;
  const double ox = horizontal == kTaCenter ? -0.5 * width : horizontal == kTaRight ? -width : 0.0;
  const double oy = vertical == kTaBaseline ? 0.0 : vertical == kTaBottom ? kDescent * height : -kAscent * height;
  const double flip = pass_ == Pass::Measure && flipsInEmit_ ? -1.0 : 1.0;
  const Point ref = mapPoint(reference);
  const Point position{ref.x + r11 * ox + r12 * oy, ref.y + flip * (r21 * ox + r22 * oy), 0.0};
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) return;
  if (pass_ == Pass::Measure) {
    measureMappedY(position.y);
    measureMappedY(position.y + flip * (r21 * width - r22 * kDescent * height));
    measureMappedY(position.y - flip * r22 * kDescent * height);
    return;
  }
  // The scale of the world transform goes into the height, so that the
  // matrix only turns (and shears) the text: its determinant is 1 or -1.
  const double scale = std::sqrt(std::fabs(r11 * r22 - r12 * r21));
  if (!(scale > 0.0) || !std::isfinite(scale)) return;
  r11 /= scale, r12 /= scale, r21 /= scale, r22 /= scale;
  const double frame[16] = {r11, r12, 0.0, position.x - (r11 * position.x + r12 * position.y),
                            r21, r22, 0.0, position.y - (r21 * position.x + r22 * position.y),
                            0.0, 0.0, 1.0, 0.0,
                            0.0, 0.0, 0.0, 1.0};
  converter::RecordStyle style;
  style.colourIndex = state_.textColour;
  style.penWidthMm = format::kPenWidthsMm[0];
  checkWritten(writer_.writeText(position, text, font.face, height * scale, frame, style));
}

}  // namespace varno::metafile
