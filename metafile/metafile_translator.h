// SPDX-License-Identifier: Apache-2.0
// Translation of enhanced-metafile records (MS-EMF) into drawing element
// records, in two passes over the same record stream:
//   Pass::Measure (pass 1) measures the greatest mapped Y of every point the
//          shapes use;
//   Pass::Emit (pass 2) writes one element record per shape through the
//          FlatWriter, flipping y so that a picture drawn downward comes out
//          upright with its lowest point on the x axis. The first record
//          that the writer refuses ends the translation as failed.
//
// Mapping from logical units to millimetres: a point goes through the world
// transform (EMR_SETWORLDTRANSFORM, EMR_MODIFYWORLDTRANSFORM) and then
// through the page mapping, computed afresh after EMR_HEADER, EMR_SETMAPMODE
// and the window and viewport records (set and scale):
//   MM_TEXT         device = logical - window origin + viewport origin, in
//                   pixels; kx, ky = device millimetres / device pixels; y
//                   flipped in pass 2 (scale y -ky, offset y greatest Y - ...)
//   MM_LOMETRIC..MM_TWIPS   fixed scales 0.1, 0.01, 0.254, 0.0254, 25.4/1440
//   MM_ISOTROPIC, MM_ANISOTROPIC  window to viewport (rx, ry) times kx, ky;
//                   flipped in pass 2 like MM_TEXT, whatever the sign of ry
//                   (device pixels run downward either way; a window with
//                   a negative y extent is an upward-running picture that
//                   must come out upright too)
//   other modes     mapping unchanged
// A zero device size (pixels) or a zero window extent would divide by zero;
// the mapping then stays as it was (after EMR_HEADER: the identity, in
// both passes). EMR_SAVEDC and EMR_RESTOREDC save and bring back the map
// mode, window, viewport, world transform, selected pen and font, text
// alignment and colour, arc direction and current position.
//
// Shape records (both the 32-bit and the 16-bit forms) become polylines
// (kind 2), Bézier runs (kind 3) and, for ellipses and the arc records
// (arc, arc-to, chord, pie, angle arc, rounded rectangle), arcs (kind 4)
// whose frame matrix carries the affine map of the ellipse; text records
// become text records (kind 5). Pens go into the object table; creating one
// makes it current, EMR_SELECTOBJECT makes one of the table (or a stock pen)
// current again. A shape drawn with a null pen writes nothing, unless it is
// a closed shape filled by the brush in force, or part of a path: its
// outline then stays, in the brush's colour at the thinnest width. Path
// brackets that are ended but neither stroked nor filled before the next
// EMR_BEGINPATH or EMR_EOF (clipping paths) are rolled back: their records
// are no longer counted and later records overwrite them; filled paths keep
// their shapes as outlines.
//
// Every field is checked against the record size before it is read:
//   - a record too short for its fixed fields is ignored;
//   - a shape record whose counts do not fit inside it (a negative count,
//     points past the end of the record) is ignored whole, in both passes;
//   - a polygon without points and an ellipse of zero mapped height write
//     nothing (there is no first point to close on, no radius to scale);
//   - a transform with a value that is not finite is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "converter/flat_writer.h"
#include "platform/metafile/emf_records.h"
#include "platform/metafile/enhanced_metafile.h"

namespace varno::metafile {

// Record types and map modes, by their MS-EMF names.
using namespace platform::emf;

// A point in the metafile's logical units (integers as read; the ends of
// arcs may fall between them).
struct LogicalPoint {
  double x = 0.0;
  double y = 0.0;
};

// The two walks over the records: the first measures, the second writes.
enum class Pass { Measure, Emit };

// An XFORM: x' = x m11 + y m21 + dx, y' = x m12 + y m22 + dy.
struct WorldTransform {
  double m11 = 1.0, m12 = 0.0, m21 = 0.0, m22 = 1.0, dx = 0.0, dy = 0.0;
  bool isIdentity() const { return m11 == 1.0 && m12 == 0.0 && m21 == 0.0 && m22 == 1.0 && dx == 0.0 && dy == 0.0; }
};

// A pen of the object table, or the one in force.
struct SelectedPen {
  converter::Pen pen;
  bool null = false;  // PS_NULL or the stock NULL_PEN: draws no line
};

// A brush of the object table, or the one in force: whether it fills, and
// its colour (the palette index of its COLORREF).
struct SelectedBrush {
  bool fills = true;
  std::int32_t colourIndex = converter::kColourWhite;  // the device's WHITE_BRUSH
};

// The font in force for text: face (Latin-1, at most 31 bytes), lfHeight,
// lfEscapement in tenths of a degree.
struct SelectedFont {
  char face[32] = "Arial";
  std::int32_t height = 0;
  std::int32_t escapement = 0;
};

// What EMR_SAVEDC saves and EMR_RESTOREDC brings back.
struct DeviceState {
  std::int32_t mapMode = kMmText;
  double windowExtX = 1.0, windowExtY = 1.0;
  double windowOrgX = 0.0, windowOrgY = 0.0;
  double viewportExtX = 1.0, viewportExtY = 1.0;
  double viewportOrgX = 0.0, viewportOrgY = 0.0;
  WorldTransform world;
  SelectedPen pen;
  SelectedBrush brush;
  SelectedFont font;
  std::uint32_t textAlign = 0;
  std::int32_t textColour = converter::kColourBlack;
  bool clockwise = false;  // EMR_SETARCDIRECTION AD_CLOCKWISE
  LogicalPoint currentPosition;
};

// An ellipse of the logical plane: centre and half axes (not negative).
struct LogicalEllipse {
  double cx = 0.0, cy = 0.0, a = 0.0, b = 0.0;
};

// EMR_SAVEDC beyond this depth is refused (the state is not saved).
inline constexpr std::size_t kMaxSavedStates = 65536;
// Object-table entries beyond this many are not kept.
inline constexpr std::size_t kMaxTableObjects = 65536;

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

  // Maps a logical point with the world transform and the mapping in force.
  converter::Point mapPoint(double x, double y) const {
    if (!worldIdentity_) {
      const WorldTransform& w = state_.world;
      const double wx = x * w.m11 + y * w.m21 + w.dx;
      const double wy = x * w.m12 + y * w.m22 + w.dy;
      x = wx;
      y = wy;
    }
    return {x * scaleX_ + offsetX_, y * scaleY_ + offsetY_, 0.0};
  }
  converter::Point mapPoint(const LogicalPoint& p) const { return mapPoint(p.x, p.y); }

 private:
  // --- Dispatch (metafile_translator.cpp). ---
  [[nodiscard]] bool stateRecord(const platform::EmfRecord& record);
  [[nodiscard]] bool shapeRecord(const platform::EmfRecord& record);
  [[nodiscard]] bool objectRecord(const platform::EmfRecord& record);

  // --- Mapping and saved states (translator_mapping.cpp). ---
  void header(const platform::EmfRecord& record);
  void remap();
  void setExtentOrOrigin(const platform::EmfRecord& record);
  void scaleExtent(const platform::EmfRecord& record);
  void worldTransform(const platform::EmfRecord& record);
  void saveState();
  void restoreState(const platform::EmfRecord& record);
  // The linear part of logical -> drawing, column by column: (l11, l21) is
  // the image of (1, 0), (l12, l22) that of (0, 1).
  void linearMap(double& l11, double& l12, double& l21, double& l22) const;

  // --- Shapes (translator_shapes.cpp). ---
  void measure(double x, double y);
  void measureMappedY(double mappedY);
  void polyRecord(const platform::EmfRecord& record);
  void polyPolyRecord(const platform::EmfRecord& record);
  void moveTo(const platform::EmfRecord& record);
  void lineTo(const platform::EmfRecord& record);
  void closeFigure();
  void rectangle(const platform::EmfRecord& record);
  void ellipse(const platform::EmfRecord& record);

  // --- Arcs and their kin (translator_arcs.cpp). ---
  void arcRecord(const platform::EmfRecord& record);
  void angleArc(const platform::EmfRecord& record);
  void roundRect(const platform::EmfRecord& record);
  void polyDraw(const platform::EmfRecord& record);
  // The arc of e over the logical parameter range [from, to] (radians,
  // from <= to): measured in pass 1, one kind-4 record in pass 2.
  void arcSpan(const LogicalEllipse& e, double from, double to, bool closed);
  // The logical parameter range swept from angle t0 to t1 in the arc
  // direction in force (as seen in the drawing); a full turn when equal.
  void sweptRange(const LogicalEllipse& e, double t0, double t1, bool clockwise, double& from, double& to) const;
  void writePoints(std::int32_t kind, const std::vector<LogicalPoint>& points, bool closed);

  // --- Pens, the object table and paths (translator_pens.cpp). ---
  void createPen(const platform::EmfRecord& record, bool extended);
  void createFont(const platform::EmfRecord& record);
  void createBrush(const platform::EmfRecord& record);
  void selectObject(const platform::EmfRecord& record);
  void usePen(const SelectedPen& pen);
  void pathRecord(std::uint32_t type);
  void discardPath();
  // Pass 2, before a shape is written: false when it writes nothing (a
  // null pen, outside a path, on an open shape or an unfilled one); else
  // the writer's pen is the one to write it with.
  bool shapeDraws(bool closed);

  // --- Text (translator_text.cpp). ---
  void extTextOut(const platform::EmfRecord& record, bool wide);
  void polyTextOut(const platform::EmfRecord& record, bool wide);
  void smallTextOut(const platform::EmfRecord& record);
  // One string at its logical reference point; advance is the sum of its
  // character spacings in logical units, or negative when the record has
  // none.
  void placeText(LogicalPoint reference, const std::string& text, double advance);

  // Writing walk: one kind-2 or kind-3 record of the points, stored
  // straight into the writer's buffer: the current position first when
  // leadingCurrent, then count points of width pointBytes (8: int32 x, y;
  // 4: int16 x, y) from points, then the first of them again when closing.
  void writeRun(std::int32_t kind, bool leadingCurrent, const std::uint8_t* points, std::int32_t count,
                std::size_t pointBytes, bool closing);
  void writeSegment(const LogicalPoint& from, const LogicalPoint& to, bool closed = false);
  // Records a refused element record (a negative writer result).
  void checkWritten(std::int32_t result);

  template <std::size_t PointBytes>
  void measureRun(const std::uint8_t* points, std::size_t count);
  // count points from index `from` on, mapped, into out (24 bytes each).
  template <std::size_t PointBytes>
  void storeMapped(const std::uint8_t* points, std::size_t from, std::size_t count, std::uint8_t* out) const;

  converter::FlatWriter& writer_;
  bool failed_ = false;

  // --- State kept between records and walks. ---
  Pass pass_ = Pass::Measure;
  bool firstPoint_ = true;  // set until the first point is measured
  double greatestY_ = 0.0;  // greatest mapped Y of the measuring walk

  double deviceWidth_ = 1280.0, deviceHeight_ = 1024.0;  // pixels
  double deviceWidthMm_ = 320.0, deviceHeightMm_ = 240.0;
  DeviceState state_;
  std::vector<DeviceState> saved_;
  bool worldIdentity_ = true;
  double scaleX_ = 1.0, scaleY_ = 1.0;
  double offsetX_ = 0.0, offsetY_ = 0.0;
  bool flipsInEmit_ = false;  // the mapping in force is flipped in pass 2

  LogicalPoint figureStart_;
  LogicalPoint walkStartPosition_, walkStartFigure_;  // at the start of the measuring walk

  // The object table: pens and fonts by their index; other objects hold
  // their slot only.
  struct TableObject {
    enum class Kind { Pen, Brush, Font, Other } kind = Kind::Other;
    SelectedPen pen;
    SelectedBrush brush;
    SelectedFont font;
  };
  std::unordered_map<std::uint32_t, TableObject> objects_;

  std::int32_t pathStartCount_ = -1;  // element count when the open path began; -1: none
  std::int32_t pathEndCount_ = -1;    // element count when it was ended; -1: not ended
  std::int32_t pathStartPosition_ = 0;
};

}  // namespace varno::metafile
