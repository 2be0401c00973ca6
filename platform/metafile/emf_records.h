// SPDX-License-Identifier: Apache-2.0
// Numbers of the enhanced-metafile format (MS-EMF) that the metafile
// services and the translation share: record types and map modes. Stated
// once here; the record layouts are read field by field beside their use.
#pragma once

#include <cstdint>

namespace varno::platform::emf {

// Record types (iType of every record).
enum RecordType : std::uint32_t {
  kEmrHeader = 1,
  kEmrPolyBezier = 2,
  kEmrPolygon = 3,
  kEmrPolyline = 4,
  kEmrPolyBezierTo = 5,
  kEmrPolylineTo = 6,
  kEmrPolyPolyline = 7,
  kEmrPolyPolygon = 8,
  kEmrSetWindowExtEx = 9,
  kEmrSetWindowOrgEx = 10,
  kEmrSetViewportExtEx = 11,
  kEmrSetViewportOrgEx = 12,
  kEmrEof = 14,
  kEmrSetMapMode = 17,
  kEmrSetTextAlign = 22,
  kEmrSetTextColor = 24,
  kEmrMoveToEx = 27,
  kEmrScaleViewportExtEx = 31,
  kEmrScaleWindowExtEx = 32,
  kEmrSaveDc = 33,
  kEmrRestoreDc = 34,
  kEmrSetWorldTransform = 35,
  kEmrModifyWorldTransform = 36,
  kEmrSelectObject = 37,
  kEmrCreatePen = 38,
  kEmrCreateBrushIndirect = 39,
  kEmrDeleteObject = 40,
  kEmrAngleArc = 41,
  kEmrEllipse = 42,
  kEmrRectangle = 43,
  kEmrRoundRect = 44,
  kEmrArc = 45,
  kEmrChord = 46,
  kEmrPie = 47,
  kEmrCreatePalette = 49,
  kEmrLineTo = 54,
  kEmrArcTo = 55,
  kEmrPolyDraw = 56,
  kEmrSetArcDirection = 57,
  kEmrBeginPath = 59,
  kEmrEndPath = 60,
  kEmrCloseFigure = 61,
  kEmrFillPath = 62,
  kEmrStrokeAndFillPath = 63,
  kEmrStrokePath = 64,
  kEmrPolyBezier16 = 85,
  kEmrPolygon16 = 86,
  kEmrPolyline16 = 87,
  kEmrPolyBezierTo16 = 88,
  kEmrPolylineTo16 = 89,
  kEmrPolyPolyline16 = 90,
  kEmrPolyPolygon16 = 91,
  kEmrPolyDraw16 = 92,
  kEmrExtCreateFontIndirectW = 82,
  kEmrExtTextOutA = 83,
  kEmrExtTextOutW = 84,
  kEmrCreateMonoBrush = 93,
  kEmrCreateDibPatternBrushPt = 94,
  kEmrExtCreatePen = 95,
  kEmrPolyTextOutA = 96,
  kEmrPolyTextOutW = 97,
  kEmrSmallTextOut = 108,
};

// Stock objects of EMR_SELECTOBJECT (the index with its top bit set).
inline constexpr std::uint32_t kStockObject = 0x80000000u;
inline constexpr std::uint32_t kStockWhitePen = 0x80000006u;
inline constexpr std::uint32_t kStockBlackPen = 0x80000007u;
inline constexpr std::uint32_t kStockNullPen = 0x80000008u;

// Pen style PS_NULL, the pen that draws no line.
inline constexpr std::uint32_t kPenStyleNull = 5;

// Text alignment bits (EMR_SETTEXTALIGN, META_SETTEXTALIGN).
inline constexpr std::uint32_t kTaUpdateCp = 1;
inline constexpr std::uint32_t kTaHorizontalMask = 6;  // TA_LEFT 0, TA_RIGHT 2, TA_CENTER 6
inline constexpr std::uint32_t kTaRight = 2;
inline constexpr std::uint32_t kTaCenter = 6;
inline constexpr std::uint32_t kTaVerticalMask = 24;  // TA_TOP 0, TA_BOTTOM 8, TA_BASELINE 24
inline constexpr std::uint32_t kTaBottom = 8;
inline constexpr std::uint32_t kTaBaseline = 24;

// Arc directions (EMR_SETARCDIRECTION).
inline constexpr std::uint32_t kArcClockwise = 2;

// Map modes (EMR_SETMAPMODE, and the WMF META_SETMAPMODE that becomes it).
inline constexpr std::int32_t kMmText = 1;
inline constexpr std::int32_t kMmLoMetric = 2;
inline constexpr std::int32_t kMmHiMetric = 3;
inline constexpr std::int32_t kMmLoEnglish = 4;
inline constexpr std::int32_t kMmHiEnglish = 5;
inline constexpr std::int32_t kMmTwips = 6;
inline constexpr std::int32_t kMmIsotropic = 7;
inline constexpr std::int32_t kMmAnisotropic = 8;

}  // namespace varno::platform::emf
