// Constants of the VARNO drawing file layout.
#pragma once

#include <cstdint>

namespace varno {
namespace format {

// Header block.
constexpr int32_t kHeaderSize = 128;
constexpr int32_t kReservedSize = 100;

// Section ids of the directory.
constexpr int32_t kLayerSectionId = 1;
constexpr int32_t kElementSectionId = 2;
constexpr int32_t kSection3Id = 3;

// Record kinds of the element section.
constexpr int32_t kRecordPoint = 1;
constexpr int32_t kRecordPolyline = 2;
constexpr int32_t kRecordBezier = 3;
constexpr int32_t kRecordArc = 4;
constexpr int32_t kRecordText = 5;
constexpr int32_t kRecordFacetSet = 10;
constexpr int32_t kRecordSplineCurve = 40;
constexpr int32_t kRecordSplineSurface = 50;
constexpr int32_t kRecordGroup = 1000;

// Common element header.
constexpr int32_t kElementHeaderSize = 112;
constexpr double kModelPenWidth = 0.35;

// Fixed-width name fields.
constexpr int32_t kLayerNameSize = 20;

}  // namespace format
}  // namespace varno
