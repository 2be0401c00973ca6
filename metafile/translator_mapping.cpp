// SPDX-License-Identifier: Apache-2.0
// The page mapping, the world transform and the saved states.
#include <cmath>
#include <cstring>

#include "metafile/metafile_translator.h"
#include "metafile/translator_records.h"

namespace varno::metafile {

using detail::floatAt;
using platform::EmfRecord;

namespace {

constexpr std::uint32_t kMwtIdentity = 1;
constexpr std::uint32_t kMwtLeftMultiply = 2;
constexpr std::uint32_t kMwtRightMultiply = 3;
constexpr std::uint32_t kMwtSet = 4;

// The XFORM at p; false when a value is not finite.
bool readTransform(const std::uint8_t* p, WorldTransform& t) {
  double v[6];
  for (int i = 0; i < 6; ++i) {
    v[i] = floatAt(p + 4 * i);
    if (!std::isfinite(v[i])) return false;
  }
  t = {v[0], v[1], v[2], v[3], v[4], v[5]};
  return true;
}

// a then b, for row vectors: p (a b).
WorldTransform product(const WorldTransform& a, const WorldTransform& b) {
  WorldTransform c;
  c.m11 = a.m11 * b.m11 + a.m12 * b.m21;
  c.m12 = a.m11 * b.m12 + a.m12 * b.m22;
  c.m21 = a.m21 * b.m11 + a.m22 * b.m21;
  c.m22 = a.m21 * b.m12 + a.m22 * b.m22;
  c.dx = a.dx * b.m11 + a.dy * b.m21 + b.dx;
  c.dy = a.dx * b.m12 + a.dy * b.m22 + b.dy;
  return c;
}

bool isFinite(const WorldTransform& t) {
  return std::isfinite(t.m11) && std::isfinite(t.m12) && std::isfinite(t.m21) && std::isfinite(t.m22) &&
         std::isfinite(t.dx) && std::isfinite(t.dy);
}

}  // namespace

void MetafileTranslator::header(const EmfRecord& record) {
  if (record.size < platform::kEmfHeaderMinimumSize) return;
  deviceWidth_ = format::loadI32(record.data + 72);
  deviceHeight_ = format::loadI32(record.data + 76);
  deviceWidthMm_ = format::loadI32(record.data + 80);
  deviceHeightMm_ = format::loadI32(record.data + 84);
  // A fresh device context; the current position carries over (each walk
  // starts from the same one, see beginPass).
  const LogicalPoint position = state_.currentPosition;
  state_ = DeviceState{};
  state_.currentPosition = position;
  saved_.clear();
  objects_.clear();
  worldIdentity_ = true;
  // The mapping starts afresh too: when the device size cannot give one,
  // both passes map with the identity rather than with whatever the
  // records before left in force (for pass 2, the end of pass 1).
  scaleX_ = scaleY_ = 1.0;
  offsetX_ = offsetY_ = 0.0;
  flipsInEmit_ = false;
  remap();
}

void MetafileTranslator::setExtentOrOrigin(const EmfRecord& record) {
  if (record.size < 16) return;
  const double x = format::loadI32(record.data + 8);
  const double y = format::loadI32(record.data + 12);
  if (record.type == kEmrSetWindowExtEx) {
    state_.windowExtX = x;
    state_.windowExtY = y;
  } else if (record.type == kEmrSetWindowOrgEx) {
    state_.windowOrgX = x;
    state_.windowOrgY = y;
  } else if (record.type == kEmrSetViewportExtEx) {
    state_.viewportExtX = x;
    state_.viewportExtY = y;
  } else {
    state_.viewportOrgX = x;
    state_.viewportOrgY = y;
  }
  remap();
}

// EMR_SCALEVIEWPORTEXTEX and EMR_SCALEWINDOWEXTEX: xNum, xDenom, yNum,
// yDenom; the extents change only where they count, in modes 7 and 8.
void MetafileTranslator::scaleExtent(const EmfRecord& record) {
  if (record.size < 24) return;
  if (state_.mapMode != kMmIsotropic && state_.mapMode != kMmAnisotropic) return;
  const double xNum = format::loadI32(record.data + 8), xDenom = format::loadI32(record.data + 12);
  const double yNum = format::loadI32(record.data + 16), yDenom = format::loadI32(record.data + 20);
  if (xDenom == 0.0 || yDenom == 0.0) return;
  double& extX = record.type == kEmrScaleViewportExtEx ? state_.viewportExtX : state_.windowExtX;
  double& extY = record.type == kEmrScaleViewportExtEx ? state_.viewportExtY : state_.windowExtY;
  extX = extX * xNum / xDenom;
  extY = extY * yNum / yDenom;
  remap();
}

void MetafileTranslator::worldTransform(const EmfRecord& record) {
  WorldTransform given;
  if (record.size < 32 || !readTransform(record.data + 8, given)) return;
  WorldTransform result = given;
  if (record.type == kEmrModifyWorldTransform) {
    if (record.size < 36) return;
    switch (format::loadU32(record.data + 32)) {
      case kMwtIdentity: result = WorldTransform{}; break;
      case kMwtLeftMultiply: result = product(given, state_.world); break;
      case kMwtRightMultiply: result = product(state_.world, given); break;
      case kMwtSet: break;
      default: return;
    }
  }
  if (!isFinite(result)) return;
  state_.world = result;
  worldIdentity_ = result.isIdentity();
}

void MetafileTranslator::saveState() {
  // A device keeps so many saved states and refuses deeper saves.
  if (saved_.size() < kMaxSavedStates) saved_.push_back(state_);
}

// A negative index goes back that many saves, a positive one to that save
// counted from the first; anything else is ignored.
void MetafileTranslator::restoreState(const EmfRecord& record) {
  if (record.size < 12) return;
  const std::int64_t which = format::loadI32(record.data + 8);
  std::size_t keep;
  if (which < 0 && static_cast<std::uint64_t>(-which) <= saved_.size()) {
    keep = saved_.size() - static_cast<std::size_t>(-which);
  } else if (which > 0 && static_cast<std::uint64_t>(which) <= saved_.size()) {
    keep = static_cast<std::size_t>(which) - 1;
  } else {
    return;
  }
  state_ = saved_[keep];
  saved_.resize(keep);
  worldIdentity_ = state_.world.isIdentity();
  remap();
  usePen(state_.pen);
}

void MetafileTranslator::remap() {
  const auto fixed = [this](double scale) {
    scaleX_ = scaleY_ = scale;
    offsetX_ = offsetY_ = 0.0;
    flipsInEmit_ = false;
  };
  const bool emit = pass_ == Pass::Emit;
  switch (state_.mapMode) {
    case kMmText: {
      if (deviceWidth_ == 0.0 || deviceHeight_ == 0.0) return;
      const double kx = deviceWidthMm_ / deviceWidth_;
      const double ky = deviceHeightMm_ / deviceHeight_;
      // Only the extents are fixed in MM_TEXT: both origins still move the
      // picture, device = logical - window origin + viewport origin.
      const double shiftY = (state_.viewportOrgY - state_.windowOrgY) * ky;
      scaleX_ = kx;
      offsetX_ = (state_.viewportOrgX - state_.windowOrgX) * kx;
      scaleY_ = emit ? -ky : ky;
      offsetY_ = emit ? greatestY_ - shiftY : shiftY;
      flipsInEmit_ = true;
      return;
    }
    case kMmLoMetric: fixed(0.1); return;
    case kMmHiMetric: fixed(0.01); return;
    case kMmLoEnglish: fixed(0.254); return;
    case kMmHiEnglish: fixed(0.0254); return;
    case kMmTwips: fixed(25.4 / 1440.0); return;
    case kMmIsotropic:
    case kMmAnisotropic: {
      if (deviceWidth_ == 0.0 || deviceHeight_ == 0.0) return;
      if (state_.windowExtX == 0.0 || state_.windowExtY == 0.0) return;
      const double kx = deviceWidthMm_ / deviceWidth_;
      const double ky = deviceHeightMm_ / deviceHeight_;
      const double rx = state_.viewportExtX / state_.windowExtX;
      const double ry = state_.viewportExtY / state_.windowExtY;
      scaleX_ = rx * kx;
      scaleY_ = ry * ky;
      offsetX_ = (state_.viewportOrgX - rx * state_.windowOrgX) * kx;
      offsetY_ = (state_.viewportOrgY - ry * state_.windowOrgY) * ky;
      // Window and viewport map onto device pixels, whose y axis runs
      // downward whatever the signs of the extents: a picture whose window
      // runs upward (negative y extent against a positive viewport) is as
      // upside down in device space as any other, so pass 2 flips every
      // mapping of these modes, as it does MM_TEXT.
      if (emit) {
        scaleY_ = -scaleY_;
        offsetY_ = greatestY_ - offsetY_;
      }
      flipsInEmit_ = true;
      return;
    }
    default: return;
  }
}

void MetafileTranslator::linearMap(double& l11, double& l12, double& l21, double& l22) const {
  const WorldTransform& w = state_.world;
  l11 = scaleX_ * w.m11;
  l12 = scaleX_ * w.m21;
  l21 = scaleY_ * w.m12;
  l22 = scaleY_ * w.m22;
}

}  // namespace varno::metafile
