// SPDX-License-Identifier: Apache-2.0
#include "platform/metafile/windows_metafile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "model/format/little_endian.h"
#include "platform/metafile/emf_records.h"
#include "platform/metafile/wmf_drawing_records.h"
#include "platform/metafile/wmf_record_stream.h"

namespace varno::platform {

using format::loadI16;
using format::loadU16;
using format::loadU32;
using format::storeU16;
using format::storeU32;

namespace {

// WMF record functions.
constexpr std::uint16_t kMetaEof = 0x0000;
constexpr std::uint16_t kMetaSetMapMode = 0x0103;
constexpr std::uint16_t kMetaSetWindowOrg = 0x020B;
constexpr std::uint16_t kMetaSetWindowExt = 0x020C;
constexpr std::uint16_t kMetaOffsetWindowOrg = 0x020F;
constexpr std::uint16_t kMetaScaleWindowExt = 0x0410;
constexpr std::uint16_t kMetaSetViewportOrg = 0x020D;
constexpr std::uint16_t kMetaSetViewportExt = 0x020E;
constexpr std::uint16_t kMetaOffsetViewportOrg = 0x0211;
constexpr std::uint16_t kMetaScaleViewportExt = 0x0412;
constexpr std::uint16_t kMetaLineTo = 0x0213;
constexpr std::uint16_t kMetaMoveTo = 0x0214;
constexpr std::uint16_t kMetaPolygon = 0x0324;
constexpr std::uint16_t kMetaPolyline = 0x0325;
constexpr std::uint16_t kMetaEllipse = 0x0418;
constexpr std::uint16_t kMetaRectangle = 0x041B;
constexpr std::uint16_t kMetaPolyPolygon = 0x0538;
constexpr std::uint16_t kMetaCreatePenIndirect = 0x02FA;
constexpr std::uint16_t kMetaSaveDc = 0x001E;
constexpr std::uint16_t kMetaRestoreDc = 0x0127;

using namespace emf;
using wmf::ObjectTable;
using wmf::RecordStream;
using wmf::WmfParams;

std::int32_t clampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Plays the WMF records against a device context of its own and writes the
// enhanced records that draw the same: one WMF record gives zero, one or a
// few enhanced records.
class WmfRecordTranslator {
 public:
  explicit WmfRecordTranslator(RecordStream& emf) : emf_(emf) {}

  void start() {
    emf_.header();
    emf_.begin(kEmrSetMapMode);
    emf_.putI32(kMmAnisotropic);
    emf_.end();
    // Until the metafile sets a window: one logical unit is a twip.
    emf_.pair(kEmrSetWindowExtEx, state_.windowExtX, state_.windowExtY);
    emf_.pair(kEmrSetViewportExtEx, placedExtX_, placedExtY_);
  }

  // One record: its function and its parameter words.
  void record(std::uint16_t function, const std::uint8_t* params, std::size_t size) {
    params_ = params;
    paramBytes_ = size;
    switch (function) {
      case kMetaSetMapMode:
        if (has(1)) setMapMode(static_cast<std::int32_t>(loadU16(params)));
        break;
      case kMetaSetWindowOrg:
        if (has(2)) setWindowOrg(word(1), word(0));
        break;
      case kMetaOffsetWindowOrg:  // yOffset, xOffset
        if (has(2)) setWindowOrg(moved(state_.windowOrgX, 1), moved(state_.windowOrgY, 0));
        break;
      case kMetaSetWindowExt:
        if (has(2)) setWindowExt(word(1), word(0));
        break;
      case kMetaScaleWindowExt:  // yDenom, yNum, xDenom, xNum
        if (scalable()) setWindowExt(scaled(state_.windowExtX, 3, 2), scaled(state_.windowExtY, 1, 0));
        break;
      case kMetaSetViewportOrg:
        if (has(2)) setViewportOrg(word(1), word(0));
        break;
      case kMetaOffsetViewportOrg:  // yOffset, xOffset
        if (has(2)) setViewportOrg(moved(state_.viewportOrgX, 1), moved(state_.viewportOrgY, 0));
        break;
      case kMetaSetViewportExt:
        if (has(2)) setViewportExt(word(1), word(0));
        break;
      case kMetaScaleViewportExt:  // yDenom, yNum, xDenom, xNum
        if (scalable()) setViewportExt(scaled(deviceExtX(), 3, 2), scaled(deviceExtY(), 1, 0));
        break;
      case kMetaMoveTo:
        if (has(2)) {
          drawing();
          emf_.pair(kEmrMoveToEx, word(1), word(0));
        }
        break;
      case kMetaLineTo:
        if (has(2)) {
          drawing();
          emf_.pair(kEmrLineTo, word(1), word(0));
        }
        break;
      case kMetaPolyline: poly(kEmrPolyline16); break;
      case kMetaPolygon: poly(kEmrPolygon16); break;
      case kMetaPolyPolygon: polyPolygon(); break;
      case kMetaRectangle:
        if (has(4)) {
          drawing();
          emf_.box(kEmrRectangle, word(3), word(2), word(1), word(0));
        }
        break;
      case kMetaEllipse:
        if (has(4)) {
          drawing();
          emf_.box(kEmrEllipse, word(3), word(2), word(1), word(0));
        }
        break;
      case kMetaCreatePenIndirect:
        if (has(5)) createPen();
        break;
      case kMetaSaveDc:
        // A device keeps so many saved states and refuses deeper saves, so
        // that no metafile of saves alone outgrows the memory bound.
        if (saved_.size() < kWmfMaxSavedStates) {
          saved_.push_back(state_);
          emf_.begin(kEmrSaveDc);
          emf_.end();
        }
        break;
      case kMetaRestoreDc:
        if (has(1)) restore(word(0));
        break;
      default: otherRecord(function); break;
    }
  }

  // Objects, arcs and text (wmf_drawing_records.h).
  void otherRecord(std::uint16_t function) {
    const WmfParams p{params_, paramBytes_};
    switch (function) {
      case wmf::kMetaArc:
      case wmf::kMetaPie:
      case wmf::kMetaChord:
        if (wmf::writeArc(emf_, function, p)) drawing();
        break;
      case wmf::kMetaRoundRect:
        if (wmf::writeRoundRect(emf_, p)) drawing();
        break;
      case wmf::kMetaTextOut:
        if (wmf::writeTextOut(emf_, p)) drawing();
        break;
      case wmf::kMetaExtTextOut:
        if (wmf::writeExtTextOut(emf_, p)) drawing();
        break;
      case wmf::kMetaSetTextAlign:
        if (has(1)) emitValue(kEmrSetTextAlign, loadU16(params_));
        break;
      case wmf::kMetaSetTextColor:
        if (has(2)) emitValue(kEmrSetTextColor, loadU32(params_));
        break;
      case wmf::kMetaCreateFontIndirect: {
        const std::int32_t slot = objects_.create(ObjectTable::Kind::Font);
        if (slot >= 0) wmf::writeFont(emf_, static_cast<std::uint32_t>(slot) + 1, p);
        break;
      }
      case wmf::kMetaCreateBrushIndirect:
      case wmf::kMetaCreatePatternBrush:
      case wmf::kMetaDibCreatePatternBrush: {
        const std::int32_t slot = objects_.create(ObjectTable::Kind::Brush);
        if (slot >= 0) wmf::writeBrush(emf_, static_cast<std::uint32_t>(slot) + 1, function, p);
        break;
      }
      case wmf::kMetaCreatePalette:
      case wmf::kMetaCreateRegion: static_cast<void>(objects_.create(ObjectTable::Kind::Other)); break;
      case wmf::kMetaSelectObject:
        if (has(1)) {
          const ObjectTable::Kind kind = objects_.kind(loadU16(params_));
          if (kind != ObjectTable::Kind::Free && kind != ObjectTable::Kind::Other) {
            emitValue(kEmrSelectObject, std::uint32_t{loadU16(params_)} + 1);
          }
        }
        break;
      case wmf::kMetaDeleteObject:
        if (has(1) && objects_.kind(loadU16(params_)) != ObjectTable::Kind::Free) {
          objects_.remove(loadU16(params_));
          emitValue(kEmrDeleteObject, std::uint32_t{loadU16(params_)} + 1);
        }
        break;
      default: break;  // no counterpart that the translation draws
    }
  }

  void emitValue(std::uint32_t type, std::uint32_t value) {
    emf_.begin(type);
    emf_.putU32(value);
    emf_.end();
  }

 private:
  bool has(std::size_t words) const { return paramBytes_ >= 2 * words; }
  std::int32_t word(std::size_t index) const { return loadI16(params_ + 2 * index); }

  void setMapMode(std::int32_t mode) {
    if (mode >= kMmLoMetric && mode <= kMmTwips) {
      emitMapMode(mode);
    } else if (mode == kMmText || mode == kMmIsotropic || mode == kMmAnisotropic) {
      emitMapMode(kMmAnisotropic);
    }
  }

  void emitMapMode(std::int32_t mode) {
    state_.mapMode = mode;
    emf_.begin(kEmrSetMapMode);
    emf_.putI32(mode);
    emf_.end();
  }

  void setWindowOrg(std::int32_t x, std::int32_t y) {
    state_.windowOrgX = x;
    state_.windowOrgY = y;
    emf_.pair(kEmrSetWindowOrgEx, x, y);
  }

  void setWindowExt(std::int32_t x, std::int32_t y) {
    state_.windowExtX = x;
    state_.windowExtY = y;
    emf_.pair(kEmrSetWindowExtEx, x, y);
    windowExtentChanged();
  }

  void setViewportOrg(std::int32_t x, std::int32_t y) {
    state_.viewportOrgX = x;
    state_.viewportOrgY = y;
    placeViewport();
  }

  void setViewportExt(std::int32_t x, std::int32_t y) {
    state_.viewportExtSet = true;
    state_.viewportExtX = x;
    state_.viewportExtY = y;
    placeViewport();
  }

  // The offset and scale records: value moved by the parameter word at
  // `by`, or times the word at `numerator` over the word at `denominator`.
  std::int32_t moved(std::int32_t value, std::size_t by) const { return clampToInt32(std::int64_t{value} + word(by)); }
  bool scalable() const { return has(4) && word(0) != 0 && word(2) != 0; }
  std::int32_t scaled(std::int32_t value, std::size_t numerator, std::size_t denominator) const {
    return clampToInt32(std::int64_t{value} * word(numerator) / word(denominator));
  }

  // --- Placement. ---
  //
  // The metafile's viewport is in the device units of whatever device its
  // author drew on; the placement maps that device onto our pixels with
  // one factor, pixels per device unit, and writes the metafile's viewport
  // in pixels. A metafile that sets no viewport extent of its own has, as
  // on a player that maps the picture onto its frame, the viewport of its
  // window: one device unit per logical unit of the window that the factor
  // was fitted on. The factor is fitted so that the picture (its viewport
  // extent in device units) spans kWmfFitPixels on its longer side, once a
  // window extent with both sides nonzero has been set, and again whenever
  // the window or viewport extent changes, until the first shape is drawn;
  // from then on it stays, and later extents scale the picture as on a
  // real device. Before any window extent one device unit is a twip.

  // The metafile's viewport extent, in its device units.
  std::int32_t deviceExtX() const { return state_.viewportExtSet ? state_.viewportExtX : fitWindowX_; }
  std::int32_t deviceExtY() const { return state_.viewportExtSet ? state_.viewportExtY : fitWindowY_; }

  void windowExtentChanged() {
    if (!fitFixed_ && state_.windowExtX != 0 && state_.windowExtY != 0) {
      fitting_ = true;
      fitWindowX_ = std::abs(state_.windowExtX);
      fitWindowY_ = std::abs(state_.windowExtY);
    }
    placeViewport();
  }

  // A shape is drawn: the fit stays from now on.
  void drawing() {
    if (fitting_) fitFixed_ = true;
  }

  // Device units to pixels; a nonzero length stays at least one pixel.
  std::int32_t toPixels(std::int32_t deviceUnits) const {
    const double pixels = std::round(deviceUnits * pixelsPerUnit_);
    if (deviceUnits != 0 && pixels == 0.0) return deviceUnits > 0 ? 1 : -1;
    return static_cast<std::int32_t>(
        std::clamp<double>(pixels, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  }

  // Writes the viewport records whose values have changed.
  void placeViewport() {
    if (fitting_ && !fitFixed_) {
      const double longer =
          std::max(std::fabs(static_cast<double>(deviceExtX())), std::fabs(static_cast<double>(deviceExtY())));
      if (longer > 0.0) pixelsPerUnit_ = kWmfFitPixels / longer;
    }
    const std::int32_t extX = toPixels(deviceExtX()), extY = toPixels(deviceExtY());
    if (extX != placedExtX_ || extY != placedExtY_) {
      placedExtX_ = extX;
      placedExtY_ = extY;
      emf_.pair(kEmrSetViewportExtEx, extX, extY);
    }
    const std::int32_t orgX = toPixels(state_.viewportOrgX), orgY = toPixels(state_.viewportOrgY);
    if (orgX != placedOrgX_ || orgY != placedOrgY_) {
      placedOrgX_ = orgX;
      placedOrgY_ = orgY;
      emf_.pair(kEmrSetViewportOrgEx, orgX, orgY);
    }
  }

  void poly(std::uint32_t type) {
    if (!has(1)) return;
    const std::int32_t count = word(0);
    if (count < 0) return;
    const std::size_t pointBytes = 4 * static_cast<std::size_t>(count);
    if (paramBytes_ - 2 < pointBytes) return;
    drawing();
    emf_.begin(type);
    emf_.putZeros(16);  // bounds
    emf_.putI32(count);
    emf_.putBytes(params_ + 2, pointBytes);  // int16 x, int16 y pairs, as in EMR_*16
    emf_.end();
  }

  // Whole polygons go together into records of at most about
  // kWmfPolygonChunkBytes (a single polygon may exceed it).
  void polyPolygon() {
    if (!has(1)) return;
    const std::size_t polygons = loadU16(params_);
    if (!has(1 + polygons)) return;
    const auto pointCount = [this](std::size_t i) { return std::size_t{loadU16(params_ + 2 + 2 * i)}; };
    std::size_t total = 0;
    for (std::size_t i = 0; i < polygons; ++i) total += pointCount(i);
    const std::size_t countBytes = 2 + 2 * polygons;
    if (paramBytes_ - countBytes < 4 * total) return;
    drawing();
    const std::uint8_t* points = params_ + countBytes;
    std::size_t first = 0;
    do {
      std::size_t last = first;
      std::size_t groupPoints = 0;
      while (last < polygons) {
        const std::size_t n = pointCount(last);
        if (last > first && 4 * (last - first + 1) + 4 * (groupPoints + n) > kWmfPolygonChunkBytes) break;
        groupPoints += n;
        ++last;
      }
      emf_.begin(kEmrPolyPolygon16);
      emf_.putZeros(16);  // bounds
      emf_.putU32(static_cast<std::uint32_t>(last - first));
      emf_.putU32(static_cast<std::uint32_t>(groupPoints));
      for (std::size_t i = first; i < last; ++i) emf_.putU32(static_cast<std::uint32_t>(pointCount(i)));
      emf_.putBytes(points, 4 * groupPoints);
      emf_.end();
      points += 4 * groupPoints;
      first = last;
    } while (first < polygons);
  }

  void createPen() {
    // PenStyle u16; Width PointS (x, y); ColorRef u32. The end-cap and join
    // bits of a WMF pen style belong to geometric pens; the enhanced pen
    // record's style is compared as a whole, so only the line style is kept.
    // A negative width is taken by its magnitude.
    const std::uint32_t style = loadU16(params_) & 0x000Fu;
    const std::int32_t width = std::abs(word(1));
    const std::uint32_t colour = loadU32(params_ + 6);
    const std::int32_t slot = objects_.create(ObjectTable::Kind::Pen);
    emf_.begin(kEmrCreatePen);
    emf_.putU32(slot >= 0 ? static_cast<std::uint32_t>(slot) + 1 : 0);
    emf_.putU32(style);
    emf_.putI32(width);
    emf_.putI32(0);
    emf_.putU32(colour);
    emf_.end();
  }

  // The part of the device context that places the picture, saved and
  // restored with META_SAVEDC and META_RESTOREDC.
  struct State {
    std::int32_t mapMode = kMmAnisotropic;
    std::int32_t windowOrgX = 0, windowOrgY = 0;
    std::int32_t windowExtX = 1440, windowExtY = 1440;
    std::int32_t viewportOrgX = 0, viewportOrgY = 0;  // device units
    bool viewportExtSet = false;                      // else the window's (see deviceExtX)
    std::int32_t viewportExtX = 0, viewportExtY = 0;  // device units, when set
  };

  // META_RESTOREDC: a negative count goes back that many saves, a positive
  // one to that save counted from the first; anything else is ignored.
  void restore(std::int32_t which) {
    std::size_t keep;
    if (which < 0 && static_cast<std::size_t>(-which) <= saved_.size()) {
      keep = saved_.size() - static_cast<std::size_t>(-which);
    } else if (which > 0 && static_cast<std::size_t>(which) <= saved_.size()) {
      keep = static_cast<std::size_t>(which) - 1;
    } else {
      return;
    }
    const State restored = saved_[keep];
    emf_.begin(kEmrRestoreDc);
    emf_.putI32(-static_cast<std::int32_t>(saved_.size() - keep));
    emf_.end();
    saved_.resize(keep);
    if (restored.mapMode != state_.mapMode) emitMapMode(restored.mapMode);
    if (restored.windowOrgX != state_.windowOrgX || restored.windowOrgY != state_.windowOrgY) {
      emf_.pair(kEmrSetWindowOrgEx, restored.windowOrgX, restored.windowOrgY);
    }
    const bool windowExtChanged = restored.windowExtX != state_.windowExtX || restored.windowExtY != state_.windowExtY;
    if (windowExtChanged) emf_.pair(kEmrSetWindowExtEx, restored.windowExtX, restored.windowExtY);
    state_ = restored;
    if (windowExtChanged) {
      windowExtentChanged();
    } else {
      placeViewport();
    }
  }

  RecordStream& emf_;
  const std::uint8_t* params_ = nullptr;
  std::size_t paramBytes_ = 0;
  State state_;
  std::vector<State> saved_;
  ObjectTable objects_;

  bool fitting_ = false;                                // a window extent with both sides nonzero was set
  bool fitFixed_ = false;                               // and a shape was drawn since
  std::int32_t fitWindowX_ = 1440, fitWindowY_ = 1440;  // the window the fit follows
  double pixelsPerUnit_ = 2540.0 / 1440.0;              // a twip, in 0.01 mm pixels
  std::int32_t placedExtX_ = 2540, placedExtY_ = 2540;  // the viewport last written
  std::int32_t placedOrgX_ = 0, placedOrgY_ = 0;
};

}  // namespace

std::unique_ptr<WindowsMetafile> WindowsMetafile::open(const std::uint8_t* bits, std::size_t size,
                                                       std::size_t present) {
  if (bits == nullptr || size < kWmfHeaderSize) return nullptr;
  std::unique_ptr<WindowsMetafile> metafile(new WindowsMetafile(bits, size, std::min(present, size)));
  if (!metafile->walk([](std::uint16_t, const std::uint8_t*, std::size_t) { return true; })) return nullptr;
  return metafile;
}

bool WindowsMetafile::enumerate(const EmfRecordHandler& handler) const {
  RecordStream stream(handler);
  WmfRecordTranslator translator(stream);
  translator.start();
  const bool walked = walk([&](std::uint16_t function, const std::uint8_t* params, std::size_t size) {
    translator.record(function, params, size);
    return !stream.stopped();
  });
  if (!walked) return false;
  stream.eof();
  return !stream.stopped();
}

template <typename Visit>
bool WindowsMetafile::walk(Visit&& visit) const {
  // The bytes at [offset, offset + n): in place, or, for a record that runs
  // into the missing end of a short file, copied with zeros behind.
  std::vector<std::uint8_t> padded;
  const auto bytesAt = [&](std::size_t offset, std::size_t n) -> const std::uint8_t* {
    if (offset + n <= present_) return bits_ + offset;
    padded.assign(n, 0);
    if (offset < present_) std::memcpy(padded.data(), bits_ + offset, present_ - offset);
    return padded.data();
  };

  std::size_t offset = kWmfHeaderSize;
  while (offset < size_) {
    const std::size_t left = size_ - offset;
    if (left < 6) return false;
    const std::uint8_t* head = bytesAt(offset, 6);
    const std::uint64_t recordBytes = std::uint64_t{loadU32(head)} * 2;
    const std::uint16_t function = loadU16(head + 4);
    if (recordBytes < 6 || recordBytes > left) return false;
    if (function == kMetaEof) break;
    const std::size_t n = static_cast<std::size_t>(recordBytes);
    if (!visit(function, bytesAt(offset, n) + 6, n - 6)) return false;
    offset += n;
  }
  return true;
}

bool convertWindowsMetafileRecords(const std::uint8_t* bits, std::size_t size, std::vector<std::uint8_t>& emf) {
  emf.clear();
  const auto metafile = WindowsMetafile::open(bits, size, size);
  if (!metafile) return false;
  std::uint32_t records = 0;
  const bool all = metafile->enumerate([&](const EmfRecord& record) {
    emf.insert(emf.end(), record.data, record.data + record.size);
    ++records;
    return 1;
  });
  if (!all) return false;
  // The header's nBytes and nRecords, known now.
  format::storeU32(emf.data() + 48, static_cast<std::uint32_t>(std::min<std::size_t>(emf.size(), UINT32_MAX)));
  format::storeU32(emf.data() + 52, records);
  return true;
}

}  // namespace varno::platform
