// Translation of enhanced-metafile records (MS-EMF) into drawing element
// records, in two passes over the same record stream:
//   Pass::Measure (pass 1) measures the greatest mapped Y of every point the
//          shapes use;
//   Pass::Emit (pass 2) writes one element record per shape through the
//          FlatWriter, flipping y so that a picture drawn downward comes out
//          upright with its lowest point on the x axis. The first record
//          that the writer refuses ends the translation as failed.
//
// Mapping from logical units to millimetres, computed afresh after
// EMR_HEADER, EMR_SETMAPMODE and the window and viewport records:
//   MM_TEXT         kx, ky = device millimetres / device pixels; y flipped
//                   in pass 2 (scale y -ky, offset y greatest Y)
//   MM_LOMETRIC..MM_TWIPS   fixed scales 0.1, 0.01, 0.254, 0.0254, 25.4/1440
//   MM_ISOTROPIC, MM_ANISOTROPIC  window to viewport (rx, ry) times kx, ky;
//                   flipped in pass 2 like MM_TEXT, whatever the sign of ry
//                   (device pixels run downward either way; a window with
//                   a negative y extent is an upward-running picture that
//                   must come out upright too)
//   other modes     mapping unchanged
// A zero device size (pixels) or a zero window extent would divide by zero;
// the mapping then stays as it was (after EMR_HEADER: the identity, in
// both passes).
//
// Shape records (both the 32-bit and the 16-bit forms) become polylines
// (kind 2), Bézier runs (kind 3) and, for ellipses, stretched full circles
// (kind 4). Pen records set the writer's current pen at once. Path brackets
// whose shapes are only filled, or that are ended but never stroked before
// the next EMR_BEGINPATH or EMR_EOF, are rolled back: their records are no
// longer counted and later records overwrite them.
//
// Every field is checked against the record size before it is read:
//   - a record too short for its fixed fields is ignored;
//   - a shape record whose counts do not fit inside it (a negative count,
//     points past the end of the record) is ignored whole, in both passes;
//   - a polygon without points and an ellipse of zero mapped height write
//     nothing (there is no first point to close on, no radius to scale).
#pragma once

#include <cstddef>
#include <cstdint>

#include "converter/flat_writer.h"
#include "platform/metafile/emf_records.h"
#include "platform/metafile/enhanced_metafile.h"

namespace varno::metafile {

// Record types and map modes, by their MS-EMF names.
using namespace platform::emf;

struct LogicalPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// The two walks over the records: the first measures, the second writes.
enum class Pass { Measure, Emit };

class MetafileTranslator {
 public:
  explicit MetafileTranslator(converter::FlatWriter& writer) : writer_(writer) {}
  MetafileTranslator(const MetafileTranslator&) = delete;
  MetafileTranslator& operator=(const MetafileTranslator&) = delete;

  // Called by the loading before each walk. Measure also starts the
  // measuring afresh (the first point measured sets the greatest Y); the
  // rest of the state carries over from one walk to the next.
  void beginPass(Pass pass);

  // The handler of both enumerations: nonzero to go on. Zero once a record
  // could not be written (failed()), which ends the enumeration.
  [[nodiscard]] int translateRecord(const platform::EmfRecord& record);

  // The end of the metafile in the writing walk (EMR_EOF, or the end of
  // records that lack it): a path that was ended but neither stroked nor
  // filled is discarded. A second call changes nothing.
  void endOfRecords();

  // True once the writer refused an element record: the conversion has
  // failed and must end with -1.
  bool failed() const { return failed_; }

  // Maps a logical point with the mapping in force.
  converter::Point mapPoint(std::int32_t x, std::int32_t y) const {
    return {x * scaleX_ + offsetX_, y * scaleY_ + offsetY_, 0.0};
  }

 private:
  void header(const platform::EmfRecord& record);
  void remap();

  void measure(std::int32_t y);
  void polyRecord(const platform::EmfRecord& record);
  void polyPolyRecord(const platform::EmfRecord& record);
  void moveTo(const platform::EmfRecord& record);
  void lineTo(const platform::EmfRecord& record);
  void closeFigure();
  void rectangle(const platform::EmfRecord& record);
  void ellipse(const platform::EmfRecord& record);
  void createPen(const platform::EmfRecord& record, bool extended);
  void discardPath();

  // Writing walk: one kind-2 or kind-3 record of the points, stored
  // straight into the writer's buffer: the current position first when
  // leadingCurrent, then count points of width pointBytes (8: int32 x, y;
  // 4: int16 x, y) from points, then the first of them again when closing.
  void writeRun(std::int32_t kind, bool leadingCurrent, const std::uint8_t* points,
                std::int32_t count, std::size_t pointBytes, bool closing);
  void writeSegment(const LogicalPoint& from, const LogicalPoint& to);
  // Records a refused element record (a negative writer result).
  void checkWritten(std::int32_t result);

  template <std::size_t PointBytes>
  void measureRun(const std::uint8_t* points, std::size_t count);
  // count points from index `from` on, mapped, into out (24 bytes each).
  template <std::size_t PointBytes>
  void storeMapped(const std::uint8_t* points, std::size_t from, std::size_t count,
                   std::uint8_t* out) const;

  converter::FlatWriter& writer_;
  bool failed_ = false;

  // --- State kept between records and walks. ---
  Pass pass_ = Pass::Measure;
  bool firstPoint_ = true;  // set until the first point is measured
  double greatestY_ = 0.0;  // greatest mapped Y of the measuring walk

  double deviceWidth_ = 1280.0, deviceHeight_ = 1024.0;  // pixels
  double deviceWidthMm_ = 320.0, deviceHeightMm_ = 240.0;
  std::int32_t mapMode_ = kMmText;
  double windowExtX_ = 1.0, windowExtY_ = 1.0;
  double windowOrgX_ = 0.0, windowOrgY_ = 0.0;
  double viewportExtX_ = 1.0, viewportExtY_ = 1.0;
  double viewportOrgX_ = 0.0, viewportOrgY_ = 0.0;
  double scaleX_ = 1.0, scaleY_ = 1.0;
  double offsetX_ = 0.0, offsetY_ = 0.0;

  LogicalPoint currentPosition_;
  LogicalPoint figureStart_;

  std::int32_t pathStartCount_ = -1;  // element count when the open path began; -1: none
  std::int32_t pathEndCount_ = -1;    // element count when it was ended; -1: not ended
  std::int32_t pathStartPosition_ = 0;
};

}  // namespace varno::metafile
