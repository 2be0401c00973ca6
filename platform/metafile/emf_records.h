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
  kEmrMoveToEx = 27,
  kEmrCreatePen = 38,
  kEmrEllipse = 42,
  kEmrRectangle = 43,
  kEmrLineTo = 54,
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
  kEmrExtCreatePen = 95,
};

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
