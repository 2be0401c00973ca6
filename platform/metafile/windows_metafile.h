// SPDX-License-Identifier: Apache-2.0
// Conversion of a Windows metafile (MS-WMF) into an enhanced-metafile record
// stream (MS-EMF) that draws the same picture: our stand-in for the Windows
// call that turns metafile bits into an enhanced metafile.
//
// The bits start at the 18-byte metafile header (any placeable header has
// been taken off by the caller, which also checks type, version and size).
// The records from offset 18 on are read up to META_EOF or the end of the
// bits. A record whose size is below 3 words or that runs past the end of
// the bits refuses the whole conversion (nullptr), as a broken enhanced
// metafile cannot be opened either.
//
// The conversion streams: opening walks the records once to check their
// structure, and every enumeration converts them afresh, one WMF record at
// a time, into a small buffer that is handed to the handler and then
// reused. No enhanced metafile is ever held whole, so memory stays at the
// bits plus the largest converted record. A
// META_POLYPOLYGON, the one record whose size has no bound of its own, is
// cut into several EMR_POLYPOLYGON16 records of whole polygons, each at most
// about kWmfPolygonChunkBytes long (one polygon alone can exceed that, up to
// 65535 points); the translation writes one element per polygon either way.
//
// The stream produced: EMR_HEADER, EMR_SETMAPMODE MM_ANISOTROPIC with a
// default window and viewport (below), then for each WMF record with an
// enhanced counterpart that the translation reads, that counterpart, then
// EMR_EOF. 16-bit values are sign-extended where the enhanced record holds
// 32-bit ones.
//
//   META_SETMAPMODE       EMR_SETMAPMODE: MM_LOMETRIC..MM_TWIPS as given;
//                         MM_TEXT, MM_ISOTROPIC, MM_ANISOTROPIC as
//                         MM_ANISOTROPIC (the picture keeps its placement on
//                         the reference device); other values dropped
//   META_SETWINDOWORG     EMR_SETWINDOWORGEX
//   META_OFFSETWINDOWORG  EMR_SETWINDOWORGEX with the moved origin
//   META_SETWINDOWEXT     EMR_SETWINDOWEXTEX, and the viewport it places
//                         (below) when that changes
//   META_SCALEWINDOWEXT   EMR_SETWINDOWEXTEX with the scaled extent
//   META_SETVIEWPORTORG, META_OFFSETVIEWPORTORG, META_SETVIEWPORTEXT,
//   META_SCALEVIEWPORTEXT EMR_SETVIEWPORTORGEX and EMR_SETVIEWPORTEXTEX in
//                         pixels: the metafile's viewport, in its device
//                         units, placed on the reference device (below)
//   META_MOVETO, META_LINETO            EMR_MOVETOEX, EMR_LINETO
//   META_POLYLINE, META_POLYGON         EMR_POLYLINE16, EMR_POLYGON16
//   META_POLYPOLYGON                    EMR_POLYPOLYGON16
//   META_RECTANGLE, META_ELLIPSE        EMR_RECTANGLE, EMR_ELLIPSE
//   META_CREATEPENINDIRECT              EMR_CREATEPEN (style bits 0-3, the
//                                       line style; width x as a magnitude)
//   META_CREATEFONTINDIRECT             EMR_EXTCREATEFONTINDIRECTW (the face
//                                       name's bytes widened as Latin-1)
//   META_CREATEBRUSHINDIRECT            EMR_CREATEBRUSHINDIRECT; pattern
//                                       brushes EMR_CREATEDIBPATTERNBRUSHPT
//                                       without their bitmap
//   palettes, regions                   no record, but a slot of the table
//   META_SELECTOBJECT, META_DELETEOBJECT  EMR_SELECTOBJECT (pens, brushes,
//                                       fonts),
//                                       EMR_DELETEOBJECT; every object takes
//                                       the lowest free slot s of the
//                                       metafile's table, index s + 1 here
//   META_ARC, META_CHORD, META_PIE      EMR_ARC, EMR_CHORD, EMR_PIE
//   META_ROUNDRECT                      EMR_ROUNDRECT
//   META_TEXTOUT, META_EXTTEXTOUT       EMR_EXTTEXTOUTA (the bytes as they
//                                       are, spacings widened to int32)
//   META_SETTEXTALIGN, META_SETTEXTCOLOR  EMR_SETTEXTALIGN, EMR_SETTEXTCOLOR
//   META_SAVEDC, META_RESTOREDC         followed here: a restore writes the
//                                       map mode, window and viewport that
//                                       come back, as their records; saves
//                                       deeper than kWmfMaxSavedStates are
//                                       refused, as by a device out of room.
//                                       EMR_SAVEDC and EMR_RESTOREDC (with
//                                       the relative index) go along, so the
//                                       translation brings back the pen,
//                                       font and current position too
// Everything else is dropped: bitmaps, clipping, palettes.
// None of the dropped records has a counterpart that the translation would
// draw or that would move what it draws.
//
// A drawing record whose counts do not fit inside it (a negative point
// count, points past the record's end) is dropped whole.
//
// Placement. A WMF carries no physical size in its bits: a placeable file's
// bounding box is in its own header, and the window extent only says how
// many logical units the picture spans. The reference device of the header
// is 32000 x 32000 pixels over 320 x 320 mm, 0.01 mm per pixel. The
// metafile's own viewport (origin and extent) is in the device units of
// the device its author drew on; the placement maps those onto pixels by
// one factor, pixels per device unit. A metafile that sets no viewport
// extent has the viewport of its window, one device unit per logical unit,
// as on a player that maps the window onto its frame. The factor is fitted
// so that the viewport's longer side spans 100 mm (10000 pixels) and the
// shorter one keeps the aspect ratio: the picture fills the 0..100 mm
// square that the drawing declares as its extents, whatever units its
// writer chose. The fit follows the window and viewport extents, from the
// first window extent with both sides nonzero on, until the first shape is
// drawn, so a placeholder window of 1 x 1 set before the real one does not
// fix the aspect; from then on the factor stays, and later extents and
// origins move and scale the picture as on a real device (a shape drawn
// after META_OFFSETVIEWPORTORG (x, y) lies x, y device units further right
// and down). A viewport with positive extents is like a device whose y
// axis runs downward; a window with a negative height is then a picture
// whose y axis runs upward, as on screen. Before any window extent (a plain
// WMF that never sets one), a logical unit and a device unit are a twip,
// 1/1440 inch, the usual unit of placeable files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/metafile/enhanced_metafile.h"

namespace varno::platform {

inline constexpr std::int32_t kWmfDevicePixels = 32000;     // szlDevice, both sides
inline constexpr std::int32_t kWmfDeviceMillimetres = 320;  // szlMillimeters, both sides
inline constexpr std::int32_t kWmfFitPixels = 10000;        // 100 mm: the viewport's longer side

inline constexpr std::size_t kWmfHeaderSize = 18;
inline constexpr std::size_t kWmfPolygonChunkBytes = 256 * 1024;
// META_SAVEDC beyond this depth is refused (the state is not saved).
inline constexpr std::size_t kWmfMaxSavedStates = 65536;

// The enhanced-metafile record stream of Windows metafile bits.
class WindowsMetafile final : public EmfRecordSource {
 public:
  // bits[0..size) is the metafile from its header on; only the first
  // `present` bytes are read, the rest (a file a little short of its
  // declared size) reads as zeros. The bits are borrowed: they must stay
  // alive and unchanged while the returned object is used. nullptr when
  // the bits are refused (shorter than the header, a broken record).
  [[nodiscard]] static std::unique_ptr<WindowsMetafile> open(const std::uint8_t* bits, std::size_t size,
                                                             std::size_t present);

  WindowsMetafile(const WindowsMetafile&) = delete;
  WindowsMetafile& operator=(const WindowsMetafile&) = delete;

  // Converts the records afresh on every call.
  [[nodiscard]] bool enumerate(const EmfRecordHandler& handler) const override;

 private:
  WindowsMetafile(const std::uint8_t* bits, std::size_t size, std::size_t present)
      : bits_(bits), size_(size), present_(present) {}
  // Walks the records up to META_EOF or the end of the bits, handing each to
  // visit(function, parameters, parameter bytes); false at a broken record
  // or when visit returns false.
  template <typename Visit>
  [[nodiscard]] bool walk(Visit&& visit) const;

  const std::uint8_t* bits_;
  std::size_t size_;
  std::size_t present_;
};

// The whole record stream in one buffer (tests, fuzz targets, benchmarks);
// false when the bits are refused. The streamed header record leaves nBytes
// and nRecords 0, unknown until the stream ends; here they are filled in.
[[nodiscard]] bool convertWindowsMetafileRecords(const std::uint8_t* bits, std::size_t size,
                                                 std::vector<std::uint8_t>& emf);

}  // namespace varno::platform
