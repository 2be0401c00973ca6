// SPDX-License-Identifier: Apache-2.0
// Small writers of enhanced metafiles and Windows metafiles for the tests:
// each call appends one record laid out as MS-EMF / MS-WMF define it, so a
// test reads as the list of records it feeds the converters.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <initializer_list>
#include <utility>
#include <vector>

#include "model/format/little_endian.h"

namespace varno::metafile::testing {

using Xy = std::pair<std::int32_t, std::int32_t>;

// Fields through the format's little-endian codec.
inline void putU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // The vector grows first and the pointer is taken afterwards, because resize may move the bytes.
  // Only the low 16 bits are stored: -5 arrives as 0xFFFFFFFB and is written as 0xFFFB, which is
  // still -5 when read as int16.
  out.resize(out.size() + 2);
  format::storeU16(out.data() + out.size() - 2, static_cast<std::uint16_t>(value));
}

inline void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.resize(out.size() + 4);
  format::storeU32(out.data() + out.size() - 4, value);
}

// Overwrites four bytes already in the vector and never makes it longer; the size and count fields
// are filled this way once their values are known.
inline void patchU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  // at() throws std::out_of_range when the field's last byte lies past the end, whereas the store
  // below goes through a raw pointer without a check.
  static_cast<void>(out.at(at + 3));  // the field lies inside the bytes
  format::storeU32(out.data() + at, value);
}

// Enhanced metafile: EMR_HEADER first (reference device as given), then the
// records in call order. bytes() patches nBytes and nRecords.
class EmfWriter {
 public:
  // The header is fixed at 88 bytes, equal to the size written in its second field. Tests vary
  // only the device's pixels and millimetres; with the defaults, 1280 pixels over 320 mm give 4
  // pixels per mm across.
  explicit EmfWriter(std::int32_t devicePixelsX = 1280, std::int32_t devicePixelsY = 1024, std::int32_t deviceMmX = 320,
                     std::int32_t deviceMmY = 240) {
    putU32(out_, 1);                              // EMR_HEADER
    putU32(out_, 88);                             // size
    for (int i = 0; i < 8; ++i) putU32(out_, 0);  // rclBounds, rclFrame
    putU32(out_, 0x464D4520);                     // " EMF"
    putU32(out_, 0x00010000);                     // version
    // This field starts at byte 48: 8 bytes of type and size, 32 of rectangles, 4 of signature and
    // 4 of version come before it. nRecords follows at 52. bytes() patches both by these offsets,
    // so a field added above would have to move them too.
    putU32(out_, 0);                              // nBytes
    putU32(out_, 0);                              // nRecords
    putU16(out_, 1);                              // nHandles
    putU16(out_, 0);
    putU32(out_, 0);  // nDescription
    putU32(out_, 0);  // offDescription
    putU32(out_, 0);  // nPalEntries
    putU32(out_, static_cast<std::uint32_t>(devicePixelsX));
    putU32(out_, static_cast<std::uint32_t>(devicePixelsY));
    putU32(out_, static_cast<std::uint32_t>(deviceMmX));
    putU32(out_, static_cast<std::uint32_t>(deviceMmY));
    // The header counts as a record, so a writer without further calls reports 1.
    records_ = 1;
  }

  // Any record: the type, then int32 parameters; size = 8 + 4 n.
  EmfWriter& record(std::uint32_t type, std::initializer_list<std::int32_t> params) {
    // The size is known beforehand, so begin() and end() are not needed. Two parameters, as in
    // moveTo, give 8 + 4 * 2 = 16 bytes.
    putU32(out_, type);
    putU32(out_, static_cast<std::uint32_t>(8 + 4 * params.size()));
    for (std::int32_t p : params) putU32(out_, static_cast<std::uint32_t>(p));
    ++records_;
    return *this;
  }
  // Raw bytes appended as they are (broken records).
  EmfWriter& raw(const std::vector<std::uint8_t>& bytes) {
    // Neither the record count nor the alignment is adjusted: nBytes will include these bytes,
    // nRecords will not, and the next record starts directly after them.
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return *this;
  }

  // The short forms from here on pass their arguments in the order given, x before y and left,
  // top, right, bottom; WmfWriter has to reverse them.
  EmfWriter& mapMode(std::int32_t mode) { return record(17, {mode}); }
  EmfWriter& windowExt(std::int32_t x, std::int32_t y) { return record(9, {x, y}); }
  EmfWriter& windowOrg(std::int32_t x, std::int32_t y) { return record(10, {x, y}); }
  EmfWriter& viewportExt(std::int32_t x, std::int32_t y) { return record(11, {x, y}); }
  EmfWriter& viewportOrg(std::int32_t x, std::int32_t y) { return record(12, {x, y}); }
  EmfWriter& moveTo(std::int32_t x, std::int32_t y) { return record(27, {x, y}); }
  EmfWriter& lineTo(std::int32_t x, std::int32_t y) { return record(54, {x, y}); }
  EmfWriter& closeFigure() { return record(61, {}); }
  EmfWriter& rectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    return record(43, {l, t, r, b});
  }
  EmfWriter& ellipse(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    return record(42, {l, t, r, b});
  }
  // The pen gets object index 1 each time, so selectObject(1) picks it. A test that needs several
  // pens at once has to use createPenAt. The 0 after the width is the unused y half of the width
  // point.
  EmfWriter& createPen(std::uint32_t style, std::uint32_t width, std::uint32_t colour) {
    return record(38, {1, static_cast<std::int32_t>(style), static_cast<std::int32_t>(width), 0,
                       static_cast<std::int32_t>(colour)});
  }
  // EMR_EXTCREATEPEN without a bitmap and without style entries.
  EmfWriter& extCreatePen(std::uint32_t style, std::uint32_t width, std::uint32_t colour) {
    // As in createPen the object index is 1. The four zeros after it are the offsets and sizes of
    // the absent bitmap, and the final 0 is the number of style entries, so nothing follows the
    // fixed part: 8 + 4 * 11 = 52 bytes.
    return record(95, {1, 0, 0, 0, 0, static_cast<std::int32_t>(style), static_cast<std::int32_t>(width), 0,
                       static_cast<std::int32_t>(colour), 0, 0});
  }
  // EMR_CREATEPEN with its object index.
  EmfWriter& createPenAt(std::uint32_t index, std::uint32_t style, std::uint32_t width, std::uint32_t colour) {
    return record(38, {static_cast<std::int32_t>(index), static_cast<std::int32_t>(style),
                       static_cast<std::int32_t>(width), 0, static_cast<std::int32_t>(colour)});
  }
  // An index with the top bit set, as stock objects have, passes through the int32 parameter and
  // is written with the same bits.
  EmfWriter& selectObject(std::uint32_t index) { return record(37, {static_cast<std::int32_t>(index)}); }
  EmfWriter& deleteObject(std::uint32_t index) { return record(40, {static_cast<std::int32_t>(index)}); }
  // An XFORM of six floats, for EMR_SETWORLDTRANSFORM (35) or, with a mode,
  // EMR_MODIFYWORLDTRANSFORM (36).
  EmfWriter& worldTransform(std::initializer_list<float> xform, std::int32_t mode = 0) {
    // Mode 0 selects record 35, which has no mode field; any other mode selects 36 and is appended
    // after the floats. A record 36 with mode 0 therefore needs record() instead. The number of
    // floats is up to the caller, who has to give six.
    const std::size_t start = begin(mode == 0 ? 35 : 36);
    for (float f : xform) {
      std::uint32_t bits;
      // The float's bit pattern is written, not its value converted to an integer: 1.0f becomes
      // 0x3F800000.
      std::memcpy(&bits, &f, sizeof bits);
      putU32(out_, bits);
    }
    if (mode != 0) putU32(out_, static_cast<std::uint32_t>(mode));
    return end(start);
  }
  // EMR_ANGLEARC: centre, radius, start and sweep in degrees.
  EmfWriter& angleArc(std::int32_t x, std::int32_t y, std::uint32_t radius, float start, float sweep) {
    const std::size_t at = begin(41);
    putU32(out_, static_cast<std::uint32_t>(x));
    putU32(out_, static_cast<std::uint32_t>(y));
    putU32(out_, radius);
    // The angles go out as float bits, while the centre and radius before them are integers; the
    // record comes to 8 + 5 * 4 = 28 bytes.
    for (float f : {start, sweep}) {
      std::uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      putU32(out_, bits);
    }
    return end(at);
  }
  // EMR_POLYDRAW: int32 points and their PT_* types.
  EmfWriter& polyDraw(const std::vector<Xy>& points, const std::vector<std::uint8_t>& types) {
    const std::size_t at = begin(56);
    for (int i = 0; i < 4; ++i) putU32(out_, 0);
    // The count comes from points alone, so types must hold one entry for each point. Three points
    // give 8 + 16 + 4 + 24 + 3 = 55 bytes, and end() pads the record to 56.
    putU32(out_, static_cast<std::uint32_t>(points.size()));
    putPoints(points, false);
    out_.insert(out_.end(), types.begin(), types.end());
    return end(at);
  }
  // EMR_EXTCREATEFONTINDIRECTW: index, lfHeight, lfEscapement, face.
  EmfWriter& createFont(std::uint32_t index, std::int32_t height, std::int32_t escapement, const std::string& face) {
    const std::size_t at = begin(82);
    putU32(out_, index);
    // Height, width, escapement, orientation and weight, in that order. The escapement is written
    // twice so that the characters turn together with the baseline.
    for (std::int32_t v : {height, 0, escapement, escapement, 400}) putU32(out_, static_cast<std::uint32_t>(v));
    for (int i = 0; i < 8; ++i) out_.push_back(0);
    // The face name takes 32 units whatever its length, with zeros after a shorter name; units
    // beyond 32 are dropped. The cast to unsigned char keeps a byte such as 0xE9 at 0x00E9, where
    // a signed char would give 0xFFE9.
    for (std::size_t i = 0; i < 32; ++i) putU16(out_, i < face.size() ? static_cast<unsigned char>(face[i]) : 0);
    return end(at);
  }
  // EMR_EXTTEXTOUTW (84) of UTF-16 units, or EMR_EXTTEXTOUTA (83) of bytes
  // (each unit's low byte), with character spacings when dx is not empty.
  EmfWriter& textOut(std::int32_t x, std::int32_t y, const std::vector<std::uint16_t>& units, bool wide = true,
                     const std::vector<std::int32_t>& dx = {}, std::uint32_t options = 0) {
    // The fixed part ends at byte 76, counted from the start of the record, and the string follows
    // it directly. The spacings come after the string, once it has been padded to a multiple of 4.
    // Both offsets depend on this layout, so a field added to the fixed part changes them.
    const std::size_t at = begin(wide ? 84 : 83);
    for (int i = 0; i < 4; ++i) putU32(out_, 0);  // bounds
    putU32(out_, 1);                              // iGraphicsMode
    putU32(out_, 0);
    putU32(out_, 0);
    putU32(out_, static_cast<std::uint32_t>(x));
    putU32(out_, static_cast<std::uint32_t>(y));
    putU32(out_, static_cast<std::uint32_t>(units.size()));
    const std::size_t textBytes = units.size() * (wide ? 2 : 1);
    // Rounds up to a multiple of 4: three wide units take 6 bytes, padded to 8, which puts the
    // spacings at 76 + 8 = 84. Three narrow units take 3 bytes, padded to 4, and the spacings
    // start at 80.
    const std::size_t padded = (textBytes + 3) & ~std::size_t{3};
    putU32(out_, 76);  // offString
    putU32(out_, options);
    for (int i = 0; i < 4; ++i) putU32(out_, 0);
    // Offset 0 stands for no spacings. When dx is given, its length is written as it is and not
    // compared with the number of units.
    putU32(out_, dx.empty() ? 0 : static_cast<std::uint32_t>(76 + padded));
    for (std::uint16_t u : units) {
      if (wide) {
        putU16(out_, u);
      } else {
        // Only the low byte survives, so 0x263A is written as 0x3A.
        out_.push_back(static_cast<std::uint8_t>(u));
      }
    }
    while ((out_.size() - at) % 4 != 0) out_.push_back(0);
    for (std::int32_t d : dx) putU32(out_, static_cast<std::uint32_t>(d));
    return end(at);
  }
  EmfWriter& beginPath() { return record(59, {}); }
  EmfWriter& endPath() { return record(60, {}); }
  EmfWriter& fillPath() { return record(62, {0, 0, 0, 0}); }
  EmfWriter& strokeAndFillPath() { return record(63, {0, 0, 0, 0}); }
  EmfWriter& strokePath() { return record(64, {0, 0, 0, 0}); }
  // The last value repeats the record's own size, 8 + 4 * 3 = 20. bytes() does not add this
  // record, so a test that wants one calls eof() last.
  EmfWriter& eof() { return record(14, {0, 16, 20}); }

  // Poly records 2..6 (int32 points) and 85..89 (int16 points); the count
  // written may differ from the points given (broken records).
  EmfWriter& poly(std::uint32_t type, const std::vector<Xy>& points, std::int32_t count = -1) {
    // The type number alone decides the width of the coordinates, so the caller can't combine them
    // wrongly.
    const bool narrow = type >= 85;
    const std::size_t start = begin(type);
    for (int i = 0; i < 4; ++i) putU32(out_, 0);  // bounds
    // A negative count means the real number of points; 0 and larger values are written as given.
    // The record size still follows the bytes really written, so a false count disagrees with it.
    putU32(out_, static_cast<std::uint32_t>(count >= 0 ? count : static_cast<std::int32_t>(points.size())));
    putPoints(points, narrow);
    return end(start);
  }
  // Poly-poly records 7, 8 (int32) and 90, 91 (int16). counts overrides the
  // counts written (broken records).
  EmfWriter& polyPoly(std::uint32_t type, const std::vector<std::vector<Xy>>& figures,
                      const std::vector<std::int32_t>& counts = {}) {
    const bool narrow = type >= 85;
    const std::size_t start = begin(type);
    for (int i = 0; i < 4; ++i) putU32(out_, 0);
    // An empty counts means no override. Figures of 3 and 2 points then write a figure count of 2,
    // a total of 5, the counts 3 and 2, and finally the five points.
    std::vector<std::int32_t> written = counts;
    std::uint32_t total = 0;
    if (written.empty()) {
      for (const auto& f : figures) written.push_back(static_cast<std::int32_t>(f.size()));
    }
    // The total always comes from the real points, so overridden counts can disagree with it.
    for (const auto& f : figures) total += static_cast<std::uint32_t>(f.size());
    putU32(out_, static_cast<std::uint32_t>(written.size()));
    putU32(out_, total);
    for (std::int32_t c : written) putU32(out_, static_cast<std::uint32_t>(c));
    for (const auto& f : figures) putPoints(f, narrow);
    return end(start);
  }

  std::vector<std::uint8_t> bytes() const {
    // The fields are patched in a copy, so the writer stays usable: a test can take the bytes,
    // append more records and take them again.
    std::vector<std::uint8_t> out = out_;
    patchU32(out, 48, static_cast<std::uint32_t>(out.size()));
    patchU32(out, 52, records_);
    return out;
  }

 private:
  // Starts a record whose length isn't known yet: the size is written as 0 and the returned
  // position goes to end(), which fills it in. The record is counted here, so end() must not count
  // it again.
  std::size_t begin(std::uint32_t type) {
    const std::size_t start = out_.size();
    putU32(out_, type);
    putU32(out_, 0);
    ++records_;
    return start;
  }
  // Pads to a multiple of 4 counted from the start of the record, not of the file, so it also
  // works after raw() has left an odd length. The size is patched after the padding and includes
  // it.
  EmfWriter& end(std::size_t start) {
    while ((out_.size() - start) % 4 != 0) out_.push_back(0);
    patchU32(out_, start + 4, static_cast<std::uint32_t>(out_.size() - start));
    return *this;
  }
  void putPoints(const std::vector<Xy>& points, bool narrow) {
    for (const auto& p : points) {
      if (narrow) {
        // Coordinates outside the int16 range wrap: 40000 is written as 0x9C40 and reads back as
        // -25536.
        putU16(out_, static_cast<std::uint16_t>(p.first));
        putU16(out_, static_cast<std::uint16_t>(p.second));
      } else {
        putU32(out_, static_cast<std::uint32_t>(p.first));
        putU32(out_, static_cast<std::uint32_t>(p.second));
      }
    }
  }

  std::vector<std::uint8_t> out_;
  // Raised by the constructor, record() and begin(), and written into the header by bytes().
  std::uint32_t records_ = 0;
};

// Windows metafile: optional 22-byte placeable header, the 18-byte
// metafile header, the records in call order and META_EOF.
class WmfWriter {
 public:
  // Any record: the function, then 16-bit parameter words.
  WmfWriter& record(std::uint16_t function, std::initializer_list<std::int32_t> words) {
    // Sizes count 16-bit words here, not bytes: two for the size field, one for the function, then
    // the parameters. moveTo gives 3 + 2 = 5.
    putU32(body_, static_cast<std::uint32_t>(3 + words.size()));
    putU16(body_, function);
    for (std::int32_t w : words) putU16(body_, static_cast<std::uint32_t>(w));
    return *this;
  }
  // A record with a size field of its own choosing (broken records).
  WmfWriter& sizedRecord(std::uint32_t sizeWords, std::uint16_t function, std::initializer_list<std::int32_t> words) {
    // The size is taken on trust from the caller, and the words really written decide where the
    // next record begins.
    putU32(body_, sizeWords);
    putU16(body_, function);
    for (std::int32_t w : words) putU16(body_, static_cast<std::uint32_t>(w));
    return *this;
  }

  WmfWriter& mapMode(std::int32_t mode) { return record(0x0103, {mode}); }
  // Windows metafile records hold their parameters in reverse order, so y goes first:
  // windowOrg(10, 20) writes 20, then 10.
  WmfWriter& windowOrg(std::int32_t x, std::int32_t y) { return record(0x020B, {y, x}); }
  WmfWriter& windowExt(std::int32_t x, std::int32_t y) { return record(0x020C, {y, x}); }
  WmfWriter& moveTo(std::int32_t x, std::int32_t y) { return record(0x0214, {y, x}); }
  WmfWriter& lineTo(std::int32_t x, std::int32_t y) { return record(0x0213, {y, x}); }
  WmfWriter& rectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    // The same reversal for four values: bottom, right, top, left.
    return record(0x041B, {b, r, t, l});
  }
  WmfWriter& ellipse(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    return record(0x0418, {b, r, t, l});
  }
  WmfWriter& createPen(std::uint16_t style, std::int16_t width, std::uint32_t colour) {
    // The 32-bit colour is split into two words, low word first: 0x00112233 is written as 0x2233
    // and 0x0011. The 0 before it is the y half of the width point.
    return record(
        0x02FA, {style, width, 0, static_cast<std::int32_t>(colour & 0xFFFF), static_cast<std::int32_t>(colour >> 16)});
  }
  WmfWriter& polyline(const std::vector<Xy>& points) { return poly(0x0325, points); }
  WmfWriter& polygon(const std::vector<Xy>& points) { return poly(0x0324, points); }
  // Points are stored x before y, unlike the parameters of the simple records. Three points give 4
  // + 2 * 3 = 10 words; the size follows the real points even when count overrides the number
  // written.
  WmfWriter& poly(std::uint16_t function, const std::vector<Xy>& points, std::int32_t count = -1) {
    putU32(body_, static_cast<std::uint32_t>(4 + 2 * points.size()));
    putU16(body_, function);
    putU16(body_, static_cast<std::uint32_t>(count >= 0 ? count : static_cast<std::int32_t>(points.size())));
    for (const auto& p : points) {
      putU16(body_, static_cast<std::uint32_t>(p.first));
      putU16(body_, static_cast<std::uint32_t>(p.second));
    }
    return *this;
  }
  WmfWriter& polyPolygon(const std::vector<std::vector<Xy>>& figures) {
    std::size_t points = 0;
    for (const auto& f : figures) points += f.size();
    // Three words of size and function, one for the number of figures, one for each figure's count
    // and two for each point: two triangles give 4 + 2 + 12 = 18 words.
    putU32(body_, static_cast<std::uint32_t>(4 + figures.size() + 2 * points));
    putU16(body_, 0x0538);
    putU16(body_, static_cast<std::uint32_t>(figures.size()));
    // All counts precede the first point, so the figures are walked twice.
    for (const auto& f : figures) putU16(body_, static_cast<std::uint32_t>(f.size()));
    for (const auto& f : figures) {
      for (const auto& p : f) {
        putU16(body_, static_cast<std::uint32_t>(p.first));
        putU16(body_, static_cast<std::uint32_t>(p.second));
      }
    }
    return *this;
  }

  // Choices for the headers and the end of the file; a test changes the one field it is about and
  // leaves the rest at these defaults.
  struct Layout {
    bool placeable = true;
    std::uint16_t type = 1;
    std::uint16_t version = 0x0300;
    // A positive value declares more than the file holds, a negative one less. 11 words are 22
    // bytes, the length of the placeable header.
    std::int64_t sizeAdjustWords = 0;  // added to the true size in words
    bool eof = true;
  };

  std::vector<std::uint8_t> bytes(const Layout& layout) const {
    std::vector<std::uint8_t> out;
    if (layout.placeable) {
      putU32(out, 0x9AC6CDD7);
      putU16(out, 0);                                                 // handle
      for (std::uint32_t v : {0u, 0u, 2000u, 1000u}) putU16(out, v);  // bounding box
      putU16(out, 1440);                                              // units per inch
      putU32(out, 0);                                                 // reserved
      putU16(out, 0);                                                 // checksum (not checked)
    }
    // META_EOF goes into a copy, so calling bytes() again, with this or another layout, does not
    // add a second one to body_.
    std::vector<std::uint8_t> records = body_;
    if (layout.eof) {
      putU32(records, 3);
      putU16(records, 0);
    }
    // The size covers the metafile header and the records but not the placeable header. With no
    // records but META_EOF it is (18 + 6) / 2 = 12 words. The sum is turned into a signed type
    // before the adjustment, so a negative one subtracts.
    const std::uint32_t words =
        static_cast<std::uint32_t>(static_cast<std::int64_t>((18 + records.size()) / 2) + layout.sizeAdjustWords);
    putU16(out, layout.type);
    putU16(out, 9);  // header size in words
    putU16(out, layout.version);
    putU32(out, words);
    putU16(out, 0);   // objects
    putU32(out, 16);  // largest record
    putU16(out, 0);   // parameters
    out.insert(out.end(), records.begin(), records.end());
    return out;
  }
  std::vector<std::uint8_t> bytes() const { return bytes(Layout{}); }

 private:
  std::vector<std::uint8_t> body_;
};

}  // namespace varno::metafile::testing
