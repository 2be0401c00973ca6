// SPDX-License-Identifier: Apache-2.0
// Loading: the structure checks of the enhanced-metafile source, the header
// checks of Windows metafiles, the conversion of WMF records and its
// placement on the sheet, and hostile inputs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "metafile/metafile_translator.h"
#include "metafile_test_support.h"
#include "metafile_test_writer.h"
#include "platform/metafile/enhanced_metafile.h"
#include "platform/metafile/windows_metafile.h"

namespace varno::metafile::testing {
namespace {

using Points = std::vector<std::pair<double, double>>;

// A refused file still yields output: exit code 3 and exactly 404 bytes with no elements. The
// comparison in PlaceableBitsStartAtOffset22 starts at that same offset, so 404 is the length of
// the output that precedes any element.
void expectRefused(const Converted& out) {
  EXPECT_EQ(out.exitCode, 3);
  EXPECT_EQ(out.bytes.size(), 404u);
  EXPECT_EQ(out.elementCount, 0);
}

// Five records come out: header, map mode, polyline, rectangle and end of file. The tests below
// depend on this layout: the header takes 88 bytes, so the map mode record starts at offset 88
// with its size field at 92, and the closing EMR_EOF takes the last 20 bytes. Changing the records
// means adjusting those offsets and the expected type list.
std::vector<std::uint8_t> sampleEmf() {
  EmfWriter emf;
  emf.mapMode(3).poly(kEmrPolyline16, {{0, 0}, {100, 100}}).rectangle(0, 0, 10, 10);
  return emf.eof().bytes();
}

// Each case damages one structural property of an otherwise valid file. The refusal is checked
// twice, once at the record source, which must return null, and once through the whole converter,
// which must report it as exit code 3.
TEST(EnhancedMetafileSource, RefusesBrokenStructure) {
  struct Case {
    std::string name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  const std::vector<Case> cases = {
      {"empty file", [](auto& b) { b.clear(); }},
      {"shorter than a header", [](auto& b) { b.resize(80); }},
      {"first record not EMR_HEADER", [](auto& b) { b[0] = 2; }},
      {"no signature", [](auto& b) { b[40] = 'X'; }},
      {"header record shorter than 88 bytes", [](auto& b) { b[4] = 84; }},
      {"record size 0 (would loop)", [](auto& b) { patchU32(b, 88 + 4, 0); }},
      {"record size 4", [](auto& b) { patchU32(b, 88 + 4, 4); }},
      {"record size not a multiple of 4", [](auto& b) { patchU32(b, 88 + 4, 13); }},
      {"record past the end of the file", [](auto& b) { patchU32(b, 88 + 4, 0x7FFFFFF0); }},
      {"truncated inside the last record", [](auto& b) { b.resize(b.size() - 4); }},
      {"a stray partial record header at the end",
       [](auto& b) {
         b.resize(b.size() - 20);  // drop EMR_EOF
         // One byte is too little for a record's type and size fields. With EMR_EOF gone the
         // records must end exactly at the end of the data, so this leftover counts as damage,
         // whereas bytes behind an EMR_EOF are ignored.
         b.push_back(14);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The damage is done in place, so every case needs its own fresh sample.
    std::vector<std::uint8_t> bytes = sampleEmf();
    c.damage(bytes);
    EXPECT_EQ(platform::EnhancedMetafile::view(bytes.data(), bytes.size()), nullptr);
    expectRefused(convertEmf(bytes));
  }
}

TEST(EnhancedMetafileSource, RecordsUpToEofAsOftenAsAsked) {
  std::vector<std::uint8_t> bytes = sampleEmf();
  // Taken before the extra bytes are appended, so that recordBytes() is compared with the size up
  // to and including EMR_EOF.
  const std::size_t recordBytes = bytes.size();
  bytes.insert(bytes.end(), {0xde, 0xad, 0xbe});  // behind EMR_EOF: not records
  const auto metafile = platform::EnhancedMetafile::view(bytes.data(), bytes.size());
  ASSERT_NE(metafile, nullptr);
  EXPECT_EQ(metafile->recordCount(), 5u);
  EXPECT_EQ(metafile->recordBytes(), recordBytes);
  // The second round shows that enumerating does not use the source up: both passes must deliver
  // the same records from the start.
  for (int round = 0; round < 2; ++round) {
    std::vector<std::uint32_t> types;
    EXPECT_TRUE(metafile->enumerate([&](const platform::EmfRecord& r) {
      types.push_back(r.type);
      return 1;
    }));
    // In order: header, map mode, 16-bit polyline, rectangle, end of file. EMR_EOF itself is
    // delivered to the callback and counted among the five.
    EXPECT_EQ(types, (std::vector<std::uint32_t>{1, 17, 87, 43, 14}));
  }
  int seen = 0;
  // A callback returning 0 stops the enumeration, and enumerate() then returns false. Here the
  // first call returns 1 and the second returns 0, so three of the five records are never seen.
  EXPECT_FALSE(metafile->enumerate([&](const platform::EmfRecord&) { return ++seen < 2 ? 1 : 0; }));
  EXPECT_EQ(seen, 2);

  // Without EMR_EOF the records run to the end of the file.
  std::vector<std::uint8_t> noEof = sampleEmf();
  // Removes exactly the 20 bytes of EMR_EOF. The polyline and the rectangle remain whole, hence
  // two elements and exit code 0.
  noEof.resize(noEof.size() - 20);
  const Converted out = convertEmf(noEof);
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_EQ(out.elementCount, 2);
}

// --- Windows metafiles. ---

WmfWriter sampleWmf() {
  // Map mode 3 counts in 0.01 mm, so the end point (1000, 500) lands at (10, 5) mm. That is the
  // point the header checks expect from each accepted variant.
  WmfWriter wmf;
  wmf.mapMode(3).polyline({{0, 0}, {1000, 500}});
  return wmf;
}

TEST(WindowsMetafileHeader, Checks) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    bool accepted;
  };
  const WmfWriter w = sampleWmf();
  using L = WmfWriter::Layout;
  // Drops n bytes from the end. The vector is taken by value, so the caller's bytes stay whole; n
  // must not exceed their number, as the subtraction is unsigned.
  auto cut = [](std::vector<std::uint8_t> b, std::size_t n) {
    b.resize(b.size() - n);
    return b;
  };
  auto add = [](std::vector<std::uint8_t> b, std::vector<std::uint8_t> tail) {
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  // The fourth layout value is how many 16-bit words the declared size exceeds the real one by.
  // The placeable header is 22 bytes, or 11 words, and a size field that counts it is tolerated
  // only for a placeable file and only at exactly that difference: 10 or 12 words are refused, and
  // so are 11 in a plain file. The two header cuts leave 17 bytes, and 22 + 17 = 39 bytes, one
  // short of a complete 18-byte header each time.
  const std::vector<Case> cases = {
      {"placeable, version 0x0300", w.bytes(), true},
      {"plain, version 0x0100, type 2", w.bytes(L{false, 2, 0x0100}), true},
      {"version 0x0200 refused", w.bytes(L{true, 1, 0x0200}), false},
      {"type 0 refused", w.bytes(L{true, 0, 0x0300}), false},
      {"type 3 refused", w.bytes(L{false, 3, 0x0300}), false},
      {"one byte short of the declared size refused", cut(w.bytes(), 1), false},
      {"plain and 22 bytes short refused", w.bytes(L{false, 1, 0x0300, 11}), false},
      {"placeable and 22 bytes short: size field counts the placeable header", w.bytes(L{true, 1, 0x0300, 11}), true},
      {"placeable and 20 bytes short refused", w.bytes(L{true, 1, 0x0300, 10}), false},
      {"placeable and 24 bytes short refused", w.bytes(L{true, 1, 0x0300, 12}), false},
      {"longer than declared: the rest is not read", add(w.bytes(), {0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 1, 2, 3}),
       true},
      {"fewer than 4 bytes", {0xD7, 0xCD, 0xC6}, false},
      {"placeable key but fewer than 22 bytes", {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0}, false},
      {"fewer than 18 header bytes", cut(w.bytes(L{false}), w.bytes(L{false}).size() - 17), false},
      {"placeable and fewer than 18 header bytes", cut(w.bytes(), w.bytes().size() - 39), false},
      {"declared size below the header", w.bytes(L{false, 1, 0x0300, -20}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted out = convertWmf(c.bytes);
    if (c.accepted) {
      EXPECT_EQ(out.exitCode, 0);
      // Must be an ASSERT, because the next line indexes the first element. A failure here leaves
      // the whole test, so the cases after it do not run.
      ASSERT_EQ(out.elementCount, 1);
      expectPoints(out.elements[0], {{0, 0}, {10, 5}});
    } else {
      expectRefused(out);
    }
  }
}

// The same records are written with and without the 22-byte placeable header. The bytes behind
// that header must equal the plain file, and both files must convert to the same drawing.
TEST(WindowsMetafileHeader, PlaceableBitsStartAtOffset22) {
  const std::vector<std::uint8_t> file = sampleWmf().bytes();
  const std::vector<std::uint8_t> plain = sampleWmf().bytes(WmfWriter::Layout{false});
  ASSERT_EQ(file.size(), plain.size() + 22);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), file.begin() + 22));
  const Converted a = convertWmf(file);
  const Converted b = convertWmf(plain);
  // Only the bytes from 404 on are compared, so this says nothing about whether the leading parts
  // of the two outputs agree.
  EXPECT_EQ(std::vector<std::uint8_t>(a.bytes.begin() + 404, a.bytes.end()),
            std::vector<std::uint8_t>(b.bytes.begin() + 404, b.bytes.end()));
  // The 32-bit value at offset 24 of the output records which kind of source the drawing came
  // from.
  EXPECT_EQ(format::loadI32(a.bytes.data() + 24), converter::kSourceWmf);
}

// One conversion case: records writes the metafile body, and elements lists the expected element
// kinds with their points in millimetres. Kind 2 is a chain of points; kind 4 is what an ellipse
// becomes, and its points are not compared.
struct WmfCase {
  std::string name;
  std::function<void(WmfWriter&)> records;
  std::vector<std::pair<std::int32_t, Points>> elements;
};

// Where y is flipped, the expected values put the lowest drawn point at y 0. A line along the top
// of a 1000 x 1000 window is therefore expected at y 0 and not at 100. In the metric map modes 2
// and 3 coordinates are not shifted and may be negative.
TEST(WindowsMetafileConversion, RecordsAndPlacement) {
  const std::vector<WmfCase> cases = {
      // The window's longer side spans 100 mm, y is flipped upright.
      {"window origin and extent fit 100 mm",
       [](WmfWriter& w) {
         // 2000 units over 100 mm give 0.05 mm per unit. The window origin (100, 200) is the top
         // left corner and lands at (0, 50); (2100, 1200) lies 2000 to the right and 1000 down, at
         // (100, 0).
         w.windowOrg(100, 200).windowExt(2000, 1000).polyline({{100, 200}, {2100, 1200}});
       },
       {{2, {{0, 50}, {100, 0}}}}},
      {"a window running upward (negative height) stays upright",
       [](WmfWriter& w) {
         // With the origin at y 1000 and height -1000, logical y 1000 is the top edge at 50 mm and
         // y 0 the bottom edge at 0 mm.
         w.windowOrg(0, 1000).windowExt(2000, -1000).polyline({{0, 0}, {0, 1000}, {2000, 1000}});
       },
       {{2, {{0, 0}, {0, 50}, {100, 50}}}}},
      {"taller than wide: the height spans 100 mm",
       [](WmfWriter& w) {
         // The height sets 0.1 mm per unit, so the width of 500 becomes 50 mm. A polygon is closed
         // by repeating its first point, which is why three points come out as four.
         w.windowExt(500, 1000).polygon({{0, 0}, {500, 0}, {500, 1000}});
       },
       {{2, {{0, 100}, {50, 100}, {50, 0}, {0, 100}}}}},
      {"a later window extent rescales against the fixed viewport",
       [](WmfWriter& w) {
         w.windowExt(1000, 1000).polyline({{0, 0}, {1000, 0}});
         // The first line has already settled the viewport at 100 mm, so doubling the window
         // halves the scale and the same 1000 units now give 50 mm.
         w.windowExt(2000, 2000).polyline({{0, 0}, {1000, 0}});
       },
       {{2, {{0, 0}, {100, 0}}}, {2, {{0, 0}, {50, 0}}}}},
      {"no window: a logical unit is a twip",
       [](WmfWriter& w) {
         // 1440 twips are one inch, or 25.4 mm.
         w.polyline({{0, 0}, {1440, 0}});
       },
       {{2, {{0, 0}, {25.4, 0}}}}},
      {"MM_ANISOTROPIC and MM_TEXT keep the fitted placement",
       [](WmfWriter& w) {
         w.mapMode(8).windowExt(100, 100).mapMode(1).polyline({{0, 0}, {100, 0}});
       },
       {{2, {{0, 0}, {100, 0}}}}},
      {"META_RESTOREDC brings back the window of the matching META_SAVEDC",
       [](WmfWriter& w) {
         w.windowExt(1000, 1000).record(0x001E, {});                    // save 1
         w.windowExt(2000, 2000).windowOrg(500, 0).record(0x001E, {});  // save 2
         // The window is still 2000 wide here, so 1000 units give 50 mm. A negative restore
         // argument counts back from the latest save and a positive one names a save level. After
         // -1 the origin is 500 again and x 1000 lands at 25 mm; after level 1 the window is 1000
         // wide and the line spans 100 mm.
         w.windowOrg(0, 0).polyline({{0, 0}, {1000, 0}});
         w.record(0x0127, {-1}).polyline({{500, 0}, {1000, 0}});          // back to save 2
         w.record(0x0127, {1}).polyline({{0, 0}, {1000, 0}});             // back to save 1
         w.record(0x0127, {-1}).record(0x0127, {0}).record(0x0127, {5});  // nothing left to restore
         // The three restores before this find no matching save and must leave the state alone: in
         // the window of 1000, 500 units are still 50 mm.
         w.polyline({{0, 0}, {500, 0}});
       },
       {{2, {{0, 0}, {50, 0}}}, {2, {{0, 0}, {25, 0}}}, {2, {{0, 0}, {100, 0}}}, {2, {{0, 0}, {50, 0}}}}},
      {"META_RESTOREDC restores the map mode",
       [](WmfWriter& w) {
         // If mode 3 survived the restore, the line would be 10 mm long instead of 100 mm.
         w.windowExt(1000, 1000).record(0x001E, {}).mapMode(3).record(0x0127, {-1});
         w.polyline({{0, 0}, {1000, 0}});
       },
       {{2, {{0, 0}, {100, 0}}}}},
      {"MM_LOMETRIC is kept",
       [](WmfWriter& w) {
         // Map mode 2 counts in 0.1 mm with y upward, so (100, 200) is (10, 20) mm without any
         // fitting or flipping.
         w.mapMode(2).polyline({{100, 200}});
       },
       {{2, {{10, 20}}}}},
      {"offset and scale of the window",
       [](WmfWriter& w) {
         w.windowExt(1000, 1000).polyline({{0, 0}, {1000, 0}});
         // Parameters are stored last first, so y comes before x. The origin moves to x 500 and
         // the width halves to 500, which makes 500 to 1000 the full 100 mm again.
         w.record(0x020F, {0, 500});      // META_OFFSETWINDOWORG y 0, x 500
         w.record(0x0410, {1, 1, 2, 1});  // META_SCALEWINDOWEXT x 1/2
         w.polyline({{500, 0}, {1000, 0}});
       },
       {{2, {{0, 0}, {100, 0}}}, {2, {{0, 0}, {100, 0}}}}},
      // The viewport records, in device units: after a window of 1000 x 1000
      // one device unit is 0.1 mm.
      {"META_OFFSETVIEWPORTORG between META_SAVEDC and META_RESTOREDC shifts by device units",
       [](WmfWriter& w) {
         w.windowExt(1000, 1000).record(0x001E, {});
         w.record(0x0211, {50, 100}).polyline({{0, 0}, {1000, 0}});  // y 50, x 100
         w.record(0x0127, {-1}).polyline({{0, 0}, {1000, 0}});
       },
       {{2, {{10, 0}, {110, 0}}}, {2, {{0, 5}, {100, 5}}}}},
      {"META_SETVIEWPORTORG moves the picture",
       [](WmfWriter& w) {
         w.windowExt(1000, 1000).record(0x020D, {0, 200}).polyline({{0, 0}, {1000, 0}});
         w.record(0x020D, {0, 0}).polyline({{0, 0}, {1000, 0}});
       },
       {{2, {{20, 0}, {120, 0}}}, {2, {{0, 0}, {100, 0}}}}},
      {"META_SETVIEWPORTEXT stretches the window onto it; the fit takes its size",
       [](WmfWriter& w) {
         w.record(0x020E, {2000, 1000});  // y 2000, x 1000
         // The viewport is twice as tall as wide, so the fit gives 50 x 100 mm and the square
         // window is stretched to fill it.
         w.windowExt(1000, 1000).polygon({{0, 0}, {1000, 0}, {1000, 1000}});
       },
       {{2, {{0, 100}, {50, 100}, {50, 0}, {0, 100}}}}},
      {"a viewport extent like the window's changes nothing",
       [](WmfWriter& w) {
         w.windowExt(2000, 1000).record(0x020E, {1000, 2000}).polyline({{0, 0}, {2000, 0}});
       },
       {{2, {{0, 0}, {100, 0}}}}},
      {"META_SCALEVIEWPORTEXT after the first shape scales the picture",
       [](WmfWriter& w) {
         w.windowExt(1000, 1000).polyline({{0, 0}, {1000, 0}});
         w.record(0x0412, {1, 1, 2, 1});  // x 1/2
         w.polyline({{0, 0}, {1000, 0}});
       },
       {{2, {{0, 0}, {100, 0}}}, {2, {{0, 0}, {50, 0}}}}},
      {"a placeholder window of 1 x 1 does not fix the aspect: the fit is the first shape's",
       [](WmfWriter& w) {
         // If the 1 x 1 window or the pen creation settled the fit, the area would be square and
         // the polygon would come out 100 mm high instead of 50.
         w.windowExt(1, 1).createPen(0, 0, 0).windowExt(2000, 1000);
         w.polygon({{0, 0}, {2000, 0}, {2000, 1000}});
       },
       {{2, {{0, 50}, {100, 50}, {100, 0}, {0, 50}}}}},
      {"move, line, rectangle, ellipse, 16-bit values sign-extended",
       [](WmfWriter& w) {
         // Moving draws nothing by itself; together with the line it gives one two-point element.
         // The rectangle becomes a closed chain of five points, and in mode 3 each 100 units are 1
         // mm.
         w.mapMode(3).moveTo(-100, -100).lineTo(100, -100);
         w.rectangle(-100, 0, 100, 50).ellipse(0, 0, 200, 100);
       },
       {{2, {{-1, -1}, {1, -1}}}, {2, {{-1, 0}, {1, 0}, {1, 0.5}, {-1, 0.5}, {-1, 0}}}, {4, {}}}},
      {"poly-polygon",
       [](WmfWriter& w) {
         // Each figure becomes an element of its own and is closed separately, even the one with
         // only two points.
         w.mapMode(3).polyPolygon({{{0, 0}, {100, 0}, {0, 100}}, {{500, 500}, {600, 600}}});
       },
       {{2, {{0, 0}, {1, 0}, {0, 1}, {0, 0}}}, {2, {{5, 5}, {6, 6}, {5, 5}}}}},
      // A window of 30000 units fits 100 mm: a third of a pixel per device
      // unit, so one device unit rounds to no pixel; a nonzero length stays
      // one pixel (0.01 mm) in either direction.
      {"a viewport origin under half a pixel stays one pixel",
       [](WmfWriter& w) {
         w.windowExt(30000, 30000).record(0x020D, {0, 1}).polyline({{0, 0}, {30000, 0}});
       },
       {{2, {{0.01, 0}, {100.01, 0}}}}},
      {"a negative viewport origin under half a pixel stays one pixel",
       [](WmfWriter& w) {
         w.windowExt(30000, 30000).record(0x020D, {0, -1}).polyline({{0, 0}, {30000, 0}});
       },
       {{2, {{-0.01, 0}, {99.99, 0}}}}},
      {"a viewport width under half a pixel stays one pixel",
       [](WmfWriter& w) {
         w.record(0x020E, {30000, 1});  // y 30000, x 1: a third of a pixel per device unit
         // The width of one device unit is raised to one pixel, so the full window width of 1000
         // units spans 0.01 mm.
         w.windowExt(1000, 1000).polyline({{0, 0}, {1000, 0}});
       },
       {{2, {{0, 0}, {0.01, 0}}}}},
      {"records without a drawing counterpart are dropped",
       [](WmfWriter& w) {
         w.mapMode(3);
         w.record(0x0201, {0, 0}).record(0x0104, {13});  // META_SETBKCOLOR, META_SETROP2
         w.record(0x012D, {0}).record(0x01F0, {0});      // selecting and deleting an empty slot
         // A single-point line still makes an element, so it shows that conversion went on behind
         // the dropped records.
         w.polyline({{100, 100}});
       },
       {{2, {{1, 1}}}}},
      {"broken counts are dropped whole",
       [](WmfWriter& w) {
         w.mapMode(3);
         // The last argument is the count written to the record, regardless of the points
         // supplied. Reading just the one point that is there would add an element and fail the
         // count check, so the record has to vanish entirely. The file itself stays acceptable,
         // unlike one with a broken record size.
         w.poly(0x0325, {{1, 1}}, 5);       // 5 points, room for 1
         w.poly(0x0324, {{1, 1}}, 0x8000);  // negative count
         w.record(0x0538, {3, 1});          // counts past the record
         w.record(0x0214, {1});             // META_MOVETO without its x
         w.polyline({{100, 100}});
       },
       {{2, {{1, 1}}}}},
  };
  for (const WmfCase& c : cases) {
    SCOPED_TRACE(c.name);
    WmfWriter wmf;
    c.records(wmf);
    const Converted out = convertWmf(wmf.bytes());
    ASSERT_EQ(out.exitCode, 0);
    ASSERT_EQ(out.readError, "");
    // The sizes must agree before the loop indexes both lists in step.
    ASSERT_EQ(out.elements.size(), c.elements.size());
    for (std::size_t i = 0; i < c.elements.size(); ++i) {
      EXPECT_EQ(out.elements[i].kind, c.elements[i].first);
      if (c.elements[i].first != 4) expectPoints(out.elements[i], c.elements[i].second, 1e-6);
    }
  }
}

// Checks how pens are converted and then, on the same records, the enhanced-metafile stream that
// the conversion is built on.
TEST(WindowsMetafileConversion, PensAndHeaderDevice) {
  WmfWriter wmf;
  // 2000 units over 100 mm: 0.05 mm per unit; width 20 is 1 mm.
  wmf.windowExt(2000, 1000).createPen(0x0201 /* join bit + PS_DASH */, 20, 0x000000FF);
  // The colours are stored with red in the low byte, so 0x000000FF is red and 0x00FF0000 is blue.
  // For the negative width the expected 0.18 mm is not simply 4 x 0.05 = 0.2 mm.
  wmf.polyline({{0, 0}, {10, 0}}).createPen(3, -4, 0x00FF0000).polyline({{0, 0}, {10, 0}});
  const Converted out = convertWmf(wmf.bytes());
  ASSERT_EQ(out.elements.size(), 2u);
  EXPECT_EQ(out.elements[0].colour, 1);
  EXPECT_EQ(out.elements[0].lineStyle, 1);
  EXPECT_DOUBLE_EQ(out.elements[0].penWidth, 1.0);
  EXPECT_EQ(out.elements[1].colour, 3);
  EXPECT_EQ(out.elements[1].lineStyle, 2);
  EXPECT_DOUBLE_EQ(out.elements[1].penWidth, 0.18);

  // The stream starts with EMR_HEADER carrying the reference device, and
  // ends with EMR_EOF; collected in one buffer, its header announces its
  // record count and size.
  std::vector<std::uint8_t> bits = wmf.bytes(WmfWriter::Layout{false});
  const auto emf = platform::WindowsMetafile::open(bits.data(), bits.size(), bits.size());
  ASSERT_NE(emf, nullptr);
  std::vector<std::uint32_t> types;
  std::uint32_t bytes = 0;
  EXPECT_TRUE(emf->enumerate([&](const platform::EmfRecord& r) {
    if (r.type == 1) {
      // In an EMR_HEADER the device size in pixels is at offset 72 and the size in millimetres at
      // offset 80.
      EXPECT_EQ(format::loadI32(r.data + 72), platform::kWmfDevicePixels);
      EXPECT_EQ(format::loadI32(r.data + 80), platform::kWmfDeviceMillimetres);
    }
    types.push_back(r.type);
    bytes += r.size;
    return 1;
  }));
  EXPECT_EQ(types.front(), 1u);
  EXPECT_EQ(types.back(), 14u);
  std::vector<std::uint8_t> collected;
  ASSERT_TRUE(platform::convertWindowsMetafileRecords(bits.data(), bits.size(), collected));
  // The one-buffer conversion must amount to the same bytes as the streamed records. Offsets 48
  // and 52 of the header hold the total size and the record count.
  EXPECT_EQ(collected.size(), bytes);
  EXPECT_EQ(format::loadU32(collected.data() + 48), bytes);
  EXPECT_EQ(format::loadU32(collected.data() + 52), types.size());
}

// A poly-polygon larger than one converted record may be goes out as several
// records of whole polygons: the drawing is the same, one element per polygon.
TEST(WindowsMetafileConversion, LargePolyPolygonIsCutIntoWholePolygons) {
  std::vector<std::vector<Xy>> figures(3);
  for (std::size_t f = 0; f < figures.size(); ++f) {
    // x repeats within 0 to 999 to stay inside 16 bits, and y is the figure's index, so each
    // resulting element can be traced to its source figure.
    for (std::int32_t i = 0; i < 30000; ++i) figures[f].emplace_back(i % 1000, static_cast<std::int32_t>(f));
  }
  WmfWriter wmf;
  wmf.mapMode(3).polyPolygon(figures);
  const Converted out = convertWmf(wmf.bytes());
  ASSERT_EQ(out.exitCode, 0);
  ASSERT_EQ(out.elements.size(), 3u);
  for (std::size_t f = 0; f < 3; ++f) {
    // 30000 points plus the closing one. Point 999 has x 999, which is 9.99 mm in mode 3.
    ASSERT_EQ(out.elements[f].points.size(), 30001u);
    EXPECT_EQ(out.elements[f].points[999].x, 9.99);
    EXPECT_EQ(out.elements[f].points[30000].y, out.elements[f].points[0].y);
    EXPECT_EQ(out.elements[f].points[0].y, 0.01 * static_cast<double>(f));
  }
  const std::vector<std::uint8_t> bits = wmf.bytes(WmfWriter::Layout{false});
  std::vector<std::uint8_t> emf;
  ASSERT_TRUE(platform::convertWindowsMetafileRecords(bits.data(), bits.size(), emf));
  const auto stream = platform::EnhancedMetafile::view(emf.data(), emf.size());
  ASSERT_NE(stream, nullptr);
  std::vector<std::uint32_t> polygonsPerRecord;
  EXPECT_TRUE(stream->enumerate([&](const platform::EmfRecord& r) {
    if (r.type == kEmrPolyPolygon16) {
      // 32 bytes are the fixed part of the record ahead of the point counts; the limit applies to
      // the counts and points behind it. The number of polygons is at offset 24.
      EXPECT_LE(r.size, 32 + platform::kWmfPolygonChunkBytes);
      polygonsPerRecord.push_back(format::loadU32(r.data + 24));
    }
    return 1;
  }));
  // A figure takes 30000 x 4 = 120000 bytes of 16-bit points. Two go into the first record and the
  // third starts another, since a polygon is not split between records. This expectation depends
  // on the value of kWmfPolygonChunkBytes.
  EXPECT_EQ(polygonsPerRecord, (std::vector<std::uint32_t>{2, 1}));
}

// Saves deeper than the device keeps are refused: a restore goes back to
// the deepest save kept.
TEST(WindowsMetafileConversion, SavesBeyondTheDepthLimitAreRefused) {
  WmfWriter wmf;
  wmf.windowExt(1000, 1000).polyline({{0, 0}, {1000, 0}});
  // Uses up every save level while the window is 1000 wide.
  for (std::size_t i = 0; i < platform::kWmfMaxSavedStates; ++i) wmf.record(0x001E, {});
  wmf.windowExt(2000, 2000).record(0x001E, {});    // one save too many
  wmf.windowExt(4000, 4000).record(0x0127, {-1});  // back to the window of 1000
  // 100 mm proves the restore reached the window of 1000. Had the extra save been kept, the line
  // would be 50 mm long, and without any restore 25 mm.
  wmf.polyline({{0, 0}, {1000, 0}});
  const Converted out = convertWmf(wmf.bytes());
  ASSERT_EQ(out.exitCode, 0);
  ASSERT_EQ(out.elements.size(), 2u);
  expectPoints(out.elements[1], {{0, 0}, {100, 0}});
}

// A placeable file 22 bytes short of its size field, whose last record runs
// into the missing bytes: they read as zeros.
TEST(WindowsMetafileConversion, RecordRunningIntoTheMissingEndOfAShortFile) {
  WmfWriter wmf = sampleWmf();
  // The record really holds 6 words: two of size, one of function and three parameters. Declaring
  // 11 more makes it end 22 bytes behind the data. Its one point (100, 100) is present and gives
  // (1, 1) mm in the sample's map mode 3.
  wmf.sizedRecord(6 + 11, 0x0325, {1, 100, 100});  // META_POLYLINE of one point, 22 bytes past the end
  const Converted out = convertWmf(wmf.bytes(WmfWriter::Layout{true, 1, 0x0300, 11, false}));
  ASSERT_EQ(out.exitCode, 0);
  ASSERT_EQ(out.elements.size(), 2u);
  expectPoints(out.elements[1], {{1, 1}});
}

// A record needs at least 3 words for its size and function, so 0 and 2 are refused. Sizes are in
// words: 0x80000001 doubled to bytes would wrap to 2 in 32 bits and must not pass as a small
// record.
TEST(WindowsMetafileConversion, BrokenRecordStructureIsRefused) {
  struct Case {
    std::string name;
    std::function<void(WmfWriter&)> records;
  };
  const std::vector<Case> cases = {
      {"record size 0 (would loop)", [](WmfWriter& w) { w.sizedRecord(0, 0x0325, {}); }},
      {"record size 2 words", [](WmfWriter& w) { w.sizedRecord(2, 0x0325, {}); }},
      {"record past the declared size",
       [](WmfWriter& w) {
         w.sizedRecord(1000, 0x0325, {1, 0, 0});
       }},
      {"record size that wraps", [](WmfWriter& w) { w.sizedRecord(0x80000001u, 0x0325, {}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WmfWriter wmf;
    // A valid shape comes first, so the refusal also has to discard what was converted before the
    // broken record: expectRefused() wants no elements at all.
    wmf.polyline({{0, 0}, {1, 1}});
    c.records(wmf);
    expectRefused(convertWmf(wmf.bytes()));
  }
}

// Byte flips over valid inputs: every outcome must be a clean 0 or 3, and
// whatever is written must read back as a sound drawing.
TEST(MetafileHostileInput, MutatedFilesNeverBreakTheConverter) {
  // The inputs mix many record types, such as mapping, pens, paths, Bezier curves and
  // poly-polygons, so that random damage reaches many record handlers.
  EmfWriter emf;
  emf.mapMode(8).windowExt(100, 100).viewportExt(50, 50).createPen(1, 2, 0xFF);
  emf.poly(kEmrPolyline16, {{0, 0}, {10, 10}, {20, 0}}).polyPoly(kEmrPolyPolygon, {{{0, 0}, {5, 5}}, {{1, 1}}});
  emf.beginPath().moveTo(1, 1).poly(kEmrPolyBezierTo16, {{2, 2}, {3, 3}, {4, 1}}).endPath().fillPath();
  emf.ellipse(0, 0, 10, 5).extCreatePen(2, 3, 0xFF00).rectangle(1, 2, 3, 4).eof();
  WmfWriter wmf;
  wmf.windowOrg(0, 0).windowExt(100, 50).createPen(1, 2, 0xFF).polyline({{0, 0}, {10, 10}});
  wmf.polyPolygon({{{0, 0}, {5, 5}, {6, 0}}, {{1, 1}}}).rectangle(0, 0, 10, 10).ellipse(0, 0, 4, 2);

  // The constant seed makes each run produce the same mutations, so a failing round can be
  // repeated. The WMF rounds go on with the generator where the EMF rounds left it, so changing
  // the number or order of draws changes all later inputs.
  std::mt19937 random(12345);
  const std::vector<std::uint8_t> inputs[2] = {emf.bytes(), wmf.bytes()};
  for (int kind = 0; kind < 2; ++kind) {
    for (int round = 0; round < 1500; ++round) {
      std::vector<std::uint8_t> bytes = inputs[kind];
      // One to four bytes are overwritten with random values. Positions may repeat and a value may
      // equal the old one, so a round can also leave the file as it was.
      const int flips = 1 + static_cast<int>(random() % 4);
      for (int f = 0; f < flips; ++f) {
        bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
      }
      // About one round in eight also cuts the file to a random length from 0 to one byte less
      // than full, so an empty file is possible.
      if (random() % 8 == 0) bytes.resize(random() % bytes.size());
      const Converted out = kind == 0 ? convertEmf(bytes) : convertWmf(bytes);
      ASSERT_TRUE(out.exitCode == 0 || out.exitCode == 3) << out.exitCode;
      // Checked for refused files too: the output of exit code 3 must also be readable.
      ASSERT_EQ(out.readError, "") << "round " << round;
    }
  }
}

}  // namespace
}  // namespace varno::metafile::testing
