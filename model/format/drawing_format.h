// SPDX-License-Identifier: Apache-2.0
// The VARNO drawing file, described once: positions, widths, record kinds,
// record lengths and the fixed tables (palette, line styles, pen widths).
// Every writer, the reader, the inspector, the renderer and the fuzz targets
// take the layout from here; the bytes themselves go through the codec of
// little_endian.h beside this file.
//
// All numbers are little-endian; fields follow one another without padding.
// Offsets named k...Offset inside a namespace are relative to the start of
// the structure the namespace names; the others are absolute file offsets.
//
// Header-only and self-contained: it includes nothing of the project.
#pragma once

#include <cmath>
#include <cstdint>

namespace varno::format {

// --- Header (128 bytes at offset 0). ---

inline constexpr std::uint32_t kMagic = 0x56524E4Fu;  // the bytes "ONRV"
inline constexpr char kMagicBytes[4] = {'O', 'N', 'R', 'V'};
inline constexpr std::int32_t kHeaderSize = 128;
inline constexpr std::int32_t kHeaderReservedSize = 100;

namespace header {
inline constexpr std::int32_t kMagicOffset = 0;
inline constexpr std::int32_t kWord1Offset = 4;  // 1 in a drawing, 100 in a glyph file
inline constexpr std::int32_t kWord2Offset = 8;
inline constexpr std::int32_t kWord3Offset = 12;         // 2 model writer, 0 flat writer
inline constexpr std::int32_t kCreationTimeOffset = 16;  // seconds since 1970 UTC
inline constexpr std::int32_t kWord5Offset = 20;
inline constexpr std::int32_t kSourceKindOffset = 24;
inline constexpr std::int32_t kReservedOffset = 28;
}  // namespace header

inline constexpr std::int32_t kDrawingWord1 = 1;
inline constexpr std::int32_t kGlyphFileWord1 = 100;
inline constexpr std::int32_t kModelWriterWord3 = 2;
inline constexpr std::int32_t kFlatWriterWord3 = 0;

// Source kinds (header offset 24) of the flat writer's programs; the model
// writer leaves 0 there.
inline constexpr std::int32_t kSourceWmf = 11;
inline constexpr std::int32_t kSourceEmf = 13;
inline constexpr std::int32_t kSourceStl = 14;
inline constexpr std::int32_t kSourceGlyphSheet = 100;

// --- Section directory (at offset 128): int32 n, then n (id, offset). ---

inline constexpr std::int32_t kDirectoryOffset = 128;
inline constexpr std::int32_t kDirectoryEntrySize = 8;

inline constexpr std::int32_t kLayerSectionId = 1;
inline constexpr std::int32_t kElementSectionId = 2;
inline constexpr std::int32_t kSection3Id = 3;

// --- Layer section (id 1), in two layouts. ---

inline constexpr std::int32_t kLayerNameSize = 20;  // NUL-terminated, zero-filled

namespace layers {
inline constexpr std::int32_t kExtentsOffset = 0;  // 6 doubles: xmin, xmax, ymin, ymax, zmin, zmax
inline constexpr std::int32_t kElementCountOffset = 48;
inline constexpr std::int32_t kDateOffset = 52;         // double
inline constexpr std::int32_t kSecondCountOffset = 60;  // model: the count again; flat: count + 1
// Model writer: int32 layer count L, L names, L int32 flags.
inline constexpr std::int32_t kModelLayerCountOffset = 64;
inline constexpr std::int32_t kModelNamesOffset = 68;
// Flat writer: always eight names and eight flags, no count.
inline constexpr std::int32_t kFlatNamesOffset = 64;
inline constexpr std::int32_t kFlatLayerCount = 8;
inline constexpr std::int32_t kFlatFlagsOffset = kFlatNamesOffset + kFlatLayerCount * kLayerNameSize;  // 224
inline constexpr std::int32_t kFlatSize = kFlatFlagsOffset + 4 * kFlatLayerCount;                      // 256

// Bytes of the model writer's layout with L layers (260 for eight).
constexpr std::int64_t modelSize(std::int64_t layerCount) {
  return kModelNamesOffset + (kLayerNameSize + 4) * layerCount;
}
}  // namespace layers

inline constexpr std::int32_t kStandardLayerCount = 8;

// --- Section 3 (id 3, glyph sheets only): one double. ---

inline constexpr double kSection3Value = 5.0;
inline constexpr std::int32_t kSection3Size = 8;

// --- Fixed positions of the files the writers produce. ---

// Flat writer, two entries: (1, 148), (2, 404).
inline constexpr std::int32_t kFlatLayerSectionOffset = kDirectoryOffset + 4 + 2 * kDirectoryEntrySize;  // 148
inline constexpr std::int32_t kFlatElementSectionOffset = kFlatLayerSectionOffset + layers::kFlatSize;   // 404
// Glyph sheet, three entries: (1, 156), (3, 412), (2, 420).
inline constexpr std::int32_t kGlyphLayerSectionOffset = kDirectoryOffset + 4 + 3 * kDirectoryEntrySize;  // 156
inline constexpr std::int32_t kGlyphSection3Offset = kGlyphLayerSectionOffset + layers::kFlatSize;        // 412
inline constexpr std::int32_t kGlyphElementSectionOffset = kGlyphSection3Offset + kSection3Size;          // 420
// Model writer with the eight standard layers: (1, 148), (2, 408).
inline constexpr std::int32_t kModelLayerSectionOffset = kFlatLayerSectionOffset;  // 148
inline constexpr std::int32_t kModelElementSectionOffset =
    kModelLayerSectionOffset + static_cast<std::int32_t>(layers::modelSize(kStandardLayerCount));  // 408

// --- Element records (element section, id 2). ---

// Record kinds: the int32 that opens each record.
inline constexpr std::int32_t kRecordPoint = 1;
inline constexpr std::int32_t kRecordPolyline = 2;
inline constexpr std::int32_t kRecordBezier = 3;
inline constexpr std::int32_t kRecordArc = 4;
inline constexpr std::int32_t kRecordText = 5;
inline constexpr std::int32_t kRecordFacetSet = 10;
inline constexpr std::int32_t kRecordSplineCurve = 40;
inline constexpr std::int32_t kRecordSplineSurface = 50;
inline constexpr std::int32_t kRecordGroup = 1000;

// The common element header: the first 112 bytes of every record.
inline constexpr std::int32_t kElementHeaderSize = 112;

namespace element {
inline constexpr std::int32_t kKindOffset = 0;
inline constexpr std::int32_t kLengthOffset = 4;          // bytes from the kind to the end of the payload
inline constexpr std::int32_t kReservedDoubleOffset = 8;  // 0.0
inline constexpr std::int32_t kReserved16Offset = 16;     // 0
inline constexpr std::int32_t kWordAOffset = 20;          // 0 model writer, 1 flat writer
inline constexpr std::int32_t kBoundsOffset = 24;         // 6 doubles
inline constexpr std::int32_t kColourIndexOffset = 72;
inline constexpr std::int32_t kLineStyleOffset = 76;
inline constexpr std::int32_t kPenWidthOffset = 80;        // double, millimetres
inline constexpr std::int32_t kWordBOffset = 88;           // 1 model writer, 0 flat writer
inline constexpr std::int32_t kParentGroupOffset = 92;     // sequence number of the group, -1 none
inline constexpr std::int32_t kReserved96Offset = 96;      // 0
inline constexpr std::int32_t kSubBlockCountOffset = 100;  // 1
inline constexpr std::int32_t kSubBlockIdOffset = 104;     // 1
inline constexpr std::int32_t kPayloadOffsetOffset = 108;  // absolute offset of record byte 112
}  // namespace element

inline constexpr std::int32_t kNoParentGroup = -1;
inline constexpr std::int32_t kSubBlockCount = 1;
inline constexpr std::int32_t kSubBlockId = 1;

// Sizes of the items of the payload arrays.
inline constexpr std::int32_t kPointSize = 24;    // x, y, z doubles
inline constexpr std::int32_t kPoleSize = 32;     // x, y, z, weight doubles
inline constexpr std::int32_t kUvSize = 16;       // u, v doubles
inline constexpr std::int32_t kFacetSize = 96;    // normal, three vertices
inline constexpr std::int32_t kMemberSize = 4;    // int32 sequence number
inline constexpr std::int32_t kMatrixSize = 128;  // 4 x 4 doubles, row by row

// Record lengths. Kinds with a count: the length of the record with none;
// each item adds its size.
inline constexpr std::int32_t kPointRecordLength = kElementHeaderSize + kPointSize;  // 136
inline constexpr std::int32_t kPointListBaseLength = kElementHeaderSize + 4;         // 116, + 24 per point
inline constexpr std::int32_t kFacetSetBaseLength = kElementHeaderSize + 4;          // 116, + 96 per facet
inline constexpr std::int32_t kGroupBaseLength = kElementHeaderSize + 4;             // 116, + 4 per member
inline constexpr std::int32_t kFontNameSize = 32;                                    // NUL-terminated

// Arc payload (kind 4, 180 bytes).
namespace arc {
inline constexpr std::int32_t kCentreOffset = 0;  // 3 doubles, in the arc's own frame
inline constexpr std::int32_t kRadiusOffset = 24;
inline constexpr std::int32_t kStartAngleOffset = 32;  // degrees
inline constexpr std::int32_t kEndAngleOffset = 40;
inline constexpr std::int32_t kFlagOffset = 48;  // int32
inline constexpr std::int32_t kMatrixOffset = 52;
inline constexpr std::int32_t kPayloadSize = kMatrixOffset + kMatrixSize;  // 180
}  // namespace arc
inline constexpr std::int32_t kArcRecordLength = kElementHeaderSize + arc::kPayloadSize;  // 292

// Text payload (kind 5): position, int32 length L, L bytes, then the tail.
namespace text {
inline constexpr std::int32_t kPositionOffset = 0;
inline constexpr std::int32_t kLengthOffset = 24;
inline constexpr std::int32_t kTextOffset = 28;
// Offsets behind the L text bytes.
inline constexpr std::int32_t kFontOffset = 0;
inline constexpr std::int32_t kHeightOffset = kFontNameSize;        // double
inline constexpr std::int32_t kReservedOffset = kHeightOffset + 8;  // int32 0
inline constexpr std::int32_t kMatrixOffset = kReservedOffset + 4;
inline constexpr std::int32_t kTailSize = kMatrixOffset + kMatrixSize;  // 172
}  // namespace text
inline constexpr std::int32_t kTextBaseLength = kElementHeaderSize + text::kTextOffset + text::kTailSize;  // 312, + L

// Spline curve (kind 40): int32 degree, K, P; K knots; P poles.
inline constexpr std::int32_t kSplineCurveBaseLength = kElementHeaderSize + 12;  // 124, + 8K + 32P
// Spline surface (kind 50): six int32 (degrees, knot counts, pole rows and
// columns), the knots, the poles, int32 loop count, the loops.
inline constexpr std::int32_t kSplineSurfaceBaseLength = kElementHeaderSize + 24 + 4;  // 140

constexpr std::int64_t pointListRecordLength(std::int64_t points) { return kPointListBaseLength + kPointSize * points; }
constexpr std::int64_t facetSetRecordLength(std::int64_t facets) { return kFacetSetBaseLength + kFacetSize * facets; }
constexpr std::int64_t groupRecordLength(std::int64_t members) { return kGroupBaseLength + kMemberSize * members; }
constexpr std::int64_t textRecordLength(std::int64_t textBytes) { return kTextBaseLength + textBytes; }
constexpr std::int64_t splineCurveRecordLength(std::int64_t knots, std::int64_t poles) {
  return kSplineCurveBaseLength + 8 * knots + kPoleSize * poles;
}

// --- Record kinds by name. ---

struct RecordKindInfo {
  std::int32_t kind;
  const char* name;   // for people: "Bézier curve"
  const char* token;  // for machines (SVG classes, JSON): "bezier"
};

inline constexpr int kRecordKindCount = 9;
inline constexpr RecordKindInfo kRecordKinds[kRecordKindCount] = {
    {kRecordPoint, "point", "point"},
    {kRecordPolyline, "polyline", "polyline"},
    {kRecordBezier, "Bézier curve", "bezier"},
    {kRecordArc, "arc", "arc"},
    {kRecordText, "text", "text"},
    {kRecordFacetSet, "facet set", "facet-set"},
    {kRecordSplineCurve, "spline curve", "spline-curve"},
    {kRecordSplineSurface, "spline surface", "spline-surface"},
    {kRecordGroup, "group", "group"},
};

// Position of a kind in kRecordKinds, -1 for any other value.
constexpr int recordKindIndex(std::int32_t kind) {
  for (int i = 0; i < kRecordKindCount; ++i)
    if (kRecordKinds[i].kind == kind) return i;
  return -1;
}

// "point", "polyline", "Bézier curve", ...; "unknown" for any other kind.
constexpr const char* recordKindName(std::int32_t kind) {
  const int i = recordKindIndex(kind);
  return i < 0 ? "unknown" : kRecordKinds[i].name;
}

// "point", "polyline", "bezier", "facet-set", ...; "unknown" for any other kind.
constexpr const char* recordKindToken(std::int32_t kind) {
  const int i = recordKindIndex(kind);
  return i < 0 ? "unknown" : kRecordKinds[i].token;
}

// --- Palette: colour index 0 to 7. ---

inline constexpr std::int32_t kColourBlack = 0;
inline constexpr std::int32_t kColourRed = 1;
inline constexpr std::int32_t kColourGreen = 2;
inline constexpr std::int32_t kColourBlue = 3;
inline constexpr std::int32_t kColourCyan = 4;
inline constexpr std::int32_t kColourMagenta = 5;
inline constexpr std::int32_t kColourYellow = 6;
inline constexpr std::int32_t kColourWhite = 7;

struct PaletteEntry {
  const char* name;
  double red, green, blue;  // each 0 or 1
};

inline constexpr int kPaletteSize = 8;
inline constexpr PaletteEntry kPalette[kPaletteSize] = {
    {"black", 0, 0, 0}, {"red", 1, 0, 0},     {"green", 0, 1, 0},  {"blue", 0, 0, 1},
    {"cyan", 0, 1, 1},  {"magenta", 1, 0, 1}, {"yellow", 1, 1, 0}, {"white", 1, 1, 1},
};

// The palette name of a colour index; nullptr outside 0 to 7.
constexpr const char* colourName(std::int32_t index) {
  return index >= 0 && index < kPaletteSize ? kPalette[index].name : nullptr;
}

// --- Line styles. ---

inline constexpr std::int32_t kLineSolid = 0;
inline constexpr std::int32_t kLineDashed = 1;
inline constexpr std::int32_t kLineDashDot = 2;

// "solid", "dashed", "dash-dot"; nullptr for any other value.
constexpr const char* lineStyleName(std::int32_t style) {
  switch (style) {
    case kLineSolid: return "solid";
    case kLineDashed: return "dashed";
    case kLineDashDot: return "dash-dot";
    default: return nullptr;
  }
}

// --- Pen widths (millimetres) by pen-width index. ---

inline constexpr int kPenWidthCount = 8;
inline constexpr double kPenWidthsMm[kPenWidthCount] = {0.18, 0.25, 0.35, 0.5, 0.7, 1.0, 1.4, 2.0};
inline constexpr std::int32_t kDefaultPenWidthIndex = 2;  // 0.35 mm
// The model writer's pen width in every record.
inline constexpr double kModelPenWidth = 0.35;

// Midway between neighbouring widths, then 3.0: at or above it the pen is 0.7 mm.
inline constexpr double kPenWidthBoundsMm[kPenWidthCount] = {0.215, 0.3, 0.425, 0.6, 0.85, 1.2, 1.7, 3.0};
inline constexpr std::int32_t kPenWidthIndexAboveTable = 4;

// The pen-width index of a width in millimetres: the first bound it lies
// strictly below gives 0..7; 3.0 mm and above give 4 (0.7 mm).
constexpr std::int32_t penWidthIndex(double widthMm) {
  for (std::int32_t index = 0; index < kPenWidthCount; ++index)
    if (widthMm < kPenWidthBoundsMm[index]) return index;
  return kPenWidthIndexAboveTable;
}

// 0.18, 0.25, 0.35, 0.5, 0.7, 1.0, 1.4, 2.0 for 0..7; 0.7 for any other index.
constexpr double penWidthMm(std::int32_t index) {
  return index < 0 || index >= kPenWidthCount ? kPenWidthsMm[kPenWidthIndexAboveTable] : kPenWidthsMm[index];
}

// The palette entry nearest to a Windows COLORREF (red bits 0-7, green
// 8-15, blue 16-23, top byte ignored), by Euclidean distance in the unit
// cube; ties go to the lower index.
inline std::int32_t nearestColour(std::uint32_t colorRef) {
  constexpr double kChannelScale = 0.00392156862745098;  // 1/255
  const double red = static_cast<double>(colorRef & 0xFFu) * kChannelScale;
  const double green = static_cast<double>((colorRef >> 8) & 0xFFu) * kChannelScale;
  const double blue = static_cast<double>((colorRef >> 16) & 0xFFu) * kChannelScale;
  const auto distance = [&](const PaletteEntry& entry) {
    const double dr = entry.red - red;
    const double dg = entry.green - green;
    const double db = entry.blue - blue;
    return std::sqrt(dr * dr + dg * dg + db * db);
  };
  std::int32_t best = 0;
  double bestDistance = distance(kPalette[0]);
  for (std::int32_t index = 1; index < kPaletteSize; ++index) {
    const double d = distance(kPalette[index]);
    if (d < bestDistance) {
      best = index;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace varno::format
