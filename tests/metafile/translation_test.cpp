// SPDX-License-Identifier: Apache-2.0
// Record translation: mapping modes and the flip, every shape record in both
// widths, pens and path brackets. Inputs come from the EMF writer of
// metafile_test_writer.h; outputs are read back with the drawing reader.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "metafile/metafile_translator.h"
#include "metafile_test_support.h"
#include "metafile_test_writer.h"

namespace varno::metafile::testing {
namespace {

using Points = std::vector<std::pair<double, double>>;

// One element expected in the output. Coordinates are millimetres after mapping and flip. Arc rows
// leave the points empty, and their geometry is checked in EllipseIsAStretchedFullCircle.
struct Expected {
  std::int32_t kind;
  Points points;
};

// One table row. Rows that need the eof flag must also spell out the device, because aggregate
// initialisation fills the members in order.
struct Case {
  std::string name;
  // Appends the row's records to the writer. These functions leave out EMR_EOF, since runCases
  // adds it according to the eof flag.
  std::function<void(EmfWriter&)> records;
  std::vector<Expected> elements;
  // The writer's reference device; the default is 1280 x 1024 px, 320 x 240 mm.
  std::vector<std::int32_t> device = {1280, 1024, 320, 240};
  // False: the records end without EMR_EOF.
  bool eof = true;
};

// Builds a metafile for each row, converts it and compares kind and points in output order. The
// ASSERT macros return from this function, so the first row that fails one also ends the table; a
// failed EXPECT lets the remaining rows run.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmfWriter emf(c.device[0], c.device[1], c.device[2], c.device[3]);
    c.records(emf);
    if (c.eof) emf.eof();
    const Converted out = convertEmf(emf.bytes());
    ASSERT_EQ(out.exitCode, 0);
    ASSERT_EQ(out.readError, "");
    // The reported count and the number of elements read back are compared separately, because
    // bytes of a discarded path may still follow the counted records. The size check also keeps
    // the indexing below within bounds.
    ASSERT_EQ(out.elementCount, static_cast<std::int32_t>(c.elements.size()));
    ASSERT_EQ(out.elements.size(), c.elements.size());
    for (std::size_t i = 0; i < c.elements.size(); ++i) {
      SCOPED_TRACE("element " + std::to_string(i));
      EXPECT_EQ(out.elements[i].kind, c.elements[i].kind);
      expectPoints(out.elements[i], c.elements[i].points);
    }
  }
}

constexpr std::int32_t kLine = converter::kRecordPolyline;
constexpr std::int32_t kBezier = converter::kRecordBezier;

// Fixed metric and English modes keep the sign of y, so their rows expect no flip. MM_TEXT,
// MM_ISOTROPIC and MM_ANISOTROPIC rows expect greatest Y minus y, where the greatest Y comes from
// a first pass over the records.
TEST(MetafileMapping, ModesAndFlip) {
  runCases({
      // MM_TEXT, 0.25 x 0.234375 mm per pixel; pass 1 measures Y = 46.875
      // for (100, 200), pass 2 places it at greatest Y - 46.875 = 0.
      {"MM_TEXT flips about the greatest Y",
       [](EmfWriter& e) {
         e.poly(kEmrPolyline, {{0, 0}, {100, 200}});
       },
       {{kLine, {{0, 46.875}, {25, 0}}}}},
      {"MM_TEXT without a map-mode record is the header's mapping",
       [](EmfWriter& e) {
         e.mapMode(1).poly(kEmrPolyline16, {{0, 0}, {100, 200}});
       },
       {{kLine, {{0, 46.875}, {25, 0}}}}},
      {"MM_LOMETRIC",
       [](EmfWriter& e) {
         // One unit is 0.1 mm, so (100, 200) gives (10, 20). The negative y stays negative, which
         // shows that no flip and no shift by the greatest Y takes place.
         e.mapMode(2).poly(kEmrPolyline, {{100, 200}, {0, -10}});
       },
       {{kLine, {{10, 20}, {0, -1}}}}},
      {"MM_HIMETRIC",
       [](EmfWriter& e) {
         e.mapMode(3).poly(kEmrPolyline, {{1000, 500}, {0, 0}});
       },
       {{kLine, {{10, 5}, {0, 0}}}}},
      {"MM_LOENGLISH",
       [](EmfWriter& e) {
         // One unit is 0.01 inch: 100 units are 1 inch or 25.4 mm, and 10 units are 2.54 mm.
         e.mapMode(4).poly(kEmrPolyline, {{100, 10}});
       },
       {{kLine, {{25.4, 2.54}}}}},
      {"MM_HIENGLISH",
       [](EmfWriter& e) {
         // One unit is 0.001 inch, so ten times the MM_LOENGLISH coordinates must give the same
         // result.
         e.mapMode(5).poly(kEmrPolyline, {{1000, 100}});
       },
       {{kLine, {{25.4, 2.54}}}}},
      {"MM_TWIPS",
       [](EmfWriter& e) {
         // A twip is 1/1440 inch, so 1440 gives 25.4 mm and 720 gives 12.7 mm.
         e.mapMode(6).poly(kEmrPolyline, {{1440, 720}});
       },
       {{kLine, {{25.4, 12.7}}}}},
      {"window origin does not shift MM_LOMETRIC",
       [](EmfWriter& e) {
         // If the window origin were applied here, x would be (100 - 500) * 0.1 = -40 instead of
         // 10.
         e.mapMode(2).windowOrg(500, 500).poly(kEmrPolyline, {{100, 200}});
       },
       {{kLine, {{10, 20}}}}},
      // Scale 0.125 x 0.1171875; ry = 0.5 > 0, so pass 2 flips.
      {"MM_ANISOTROPIC window 1000, viewport 500, flipped",
       [](EmfWriter& e) {
         e.mapMode(8).windowExt(1000, 1000).viewportExt(500, 500);
         e.poly(kEmrPolyline, {{0, 0}, {8, 16}});
       },
       {{kLine, {{0, 1.875}, {1, 0}}}}},
      {"MM_ISOTROPIC is treated as MM_ANISOTROPIC (no equal aspect)",
       [](EmfWriter& e) {
         // The ratios are 500/1000 = 0.5 in x and 500/2000 = 0.25 in y. So 8 * 0.5 * 0.25 = 1 mm,
         // and 32 * 0.25 * 0.234375 = 1.875 mm. Forcing one common scale on both axes would change
         // one of these.
         e.mapMode(7).windowExt(1000, 2000).viewportExt(500, 500);
         e.poly(kEmrPolyline, {{0, 0}, {8, 32}});
       },
       {{kLine, {{0, 1.875}, {1, 0}}}}},
      // ry < 0: logical y runs upward on the device; the flip keeps it so.
      {"negative viewport height: flipped too, the picture stays upright",
       [](EmfWriter& e) {
         // Logical y 16 lands at -1.875 mm on the device, and the greatest Y is 0 from the first
         // point. The flip gives 0 - (-1.875) = 1.875.
         e.mapMode(8).windowExt(1000, 1000).viewportExt(500, -500);
         e.poly(kEmrPolyline, {{0, 0}, {8, 16}});
       },
       {{kLine, {{0, 0}, {1, 1.875}}}}},
      {"negative window height against a positive viewport (y-up chart)",
       [](EmfWriter& e) {
         // The device y is (y - 1000) * -1, so logical 0 is at 1000 px or 234.375 mm, the greatest
         // Y, and comes out as 0. Logical 1000 is at 0 px and comes out as 234.375.
         e.mapMode(8).windowOrg(0, 1000).windowExt(1000, -1000).viewportExt(1000, 1000);
         e.poly(kEmrPolyline, {{0, 0}, {0, 1000}, {1000, 1000}});
       },
       {{kLine, {{0, 0}, {0, 234.375}, {250, 234.375}}}}},
      {"window and viewport origins",
       [](EmfWriter& e) {
         // Without extent records both ratios are 1. x is (100 - 100 + 40) px * 0.25 = 10 mm. The
         // two y values are 0 and 100 px, which the flip turns into 23.4375 and 0.
         e.mapMode(8).windowOrg(100, 100).viewportOrg(40, 0);
         e.poly(kEmrPolyline, {{100, 100}, {100, 200}});
       },
       {{kLine, {{10, 23.4375}, {10, 0}}}}},
      {"an unknown map mode keeps the mapping in force",
       [](EmfWriter& e) {
         // Mode 9 must leave MM_HIMETRIC active: 1000 * 0.01 = 10 mm. A fall back to MM_TEXT would
         // give 250 mm.
         e.mapMode(3).mapMode(9).poly(kEmrPolyline, {{1000, 500}});
       },
       {{kLine, {{10, 5}}}}},
      {"a zero window extent keeps the mapping in force",
       [](EmfWriter& e) {
         // A zero in x rejects the extent as a whole. If the 7 were still taken for y, the ratio
         // would become 500/7 instead of 0.5.
         e.mapMode(8).windowExt(1000, 1000).viewportExt(500, 500).windowExt(0, 7);
         e.poly(kEmrPolyline, {{0, 0}, {8, 16}});
       },
       {{kLine, {{0, 1.875}, {1, 0}}}}},
      {"a zero device size keeps the mapping in force (identity at the start)",
       [](EmfWriter& e) {
         // With 0 px there is no millimetre-per-pixel scale to compute, so logical units pass
         // through unscaled and unflipped.
         e.poly(kEmrPolyline, {{3, 4}});
       },
       {{kLine, {{3, 4}}}},
       {0, 0, 320, 240}},
      // Pass 2 must not start from the mapping that pass 1 ended with.
      {"a zero device size gives the identity in both passes, whatever follows",
       [](EmfWriter& e) {
         // Were the mapping not reset between the passes, the first line would already use
         // MM_HIMETRIC and come out as (3, 4).
         e.poly(kEmrPolyline, {{300, 400}}).mapMode(3).poly(kEmrPolyline, {{300, 400}});
       },
       {{kLine, {{300, 400}}}, {kLine, {{3, 4}}}},
       {0, 0, 320, 240}},
      {"map mode set after the shapes changes only later shapes",
       [](EmfWriter& e) {
         // The device gives 0.25 mm per pixel. The greatest Y is taken over the whole file: the
         // later MM_HIMETRIC point at 1 mm sets it, so the first line at y 0 moves to 1 although
         // its own points reach no higher than 0.
         e.poly(kEmrPolyline, {{0, 0}, {4, 0}}).mapMode(3).poly(kEmrPolyline, {{100, 100}});
       },
       {{kLine, {{0, 1}, {1, 1}}}, {kLine, {{1, 1}}}},
       {100, 100, 25, 25}},
  });
}

// Puts a line at y 0 first and lets another record supply the greatest Y. If that record type were
// not measured in the first pass, the line would stay at 0 instead of moving to 23.4375.
TEST(MetafileMapping, BothAxesAndTheGreatestYOfEveryRecord) {
  // MM_TEXT on the reference device: 0.25 x 0.234375 mm per pixel.
  constexpr std::int32_t kArc = converter::kRecordArc;
  const Points line0 = {{0, 23.4375}, {1, 23.4375}};  // (0, 0)-(4, 0) below a greatest Y of 100 px
  runCases({
      // A first MM_LOMETRIC shape holds the greatest Y (100 mm), so that
      // the flipped offset of the later mode shows. rx = 0.5, ry = 0.25.
      {"MM_ANISOTROPIC, x and y ratios differ, window origin in x and y",
       [](EmfWriter& e) {
         e.mapMode(2).poly(kEmrPolyline, {{0, 1000}});
         e.mapMode(8).windowExt(1000, 2000).viewportExt(500, 500).windowOrg(200, 400);
         // The second point is (400 - 200) * 0.5 px = 100 px or 25 mm in x, and (800 - 400) * 0.25
         // px = 100 px or 23.4375 mm in y. The flip gives 100 - 23.4375 = 76.5625.
         e.poly(kEmrPolyline, {{200, 400}, {400, 800}});
       },
       {{kLine, {{0, 100}}}, {kLine, {{0, 100}, {25, 76.5625}}}}},
      // rx = 0.25, ry = 0.5; logical y 0 maps to (40 + 50) px.
      {"MM_ANISOTROPIC, ratios the other way, negative window y origin, viewport y origin",
       [](EmfWriter& e) {
         e.mapMode(2).poly(kEmrPolyline, {{0, 1000}});
         e.mapMode(8).windowExt(2000, 1000).viewportExt(500, 500).windowOrg(0, -100).viewportOrg(0, 40);
         // Logical y 0 is at 90 px or 21.09375 mm, giving 78.90625. Logical y 100 is at 200 * 0.5
         // + 40 = 140 px or 32.8125 mm, giving 67.1875. Swapped ratios or a lost origin would show
         // in one of these values.
         e.poly(kEmrPolyline, {{0, 0}, {400, 100}});
       },
       {{kLine, {{0, 100}}}, {kLine, {{0, 78.90625}, {25, 67.1875}}}}},
      {"EMR_MOVETOEX sets the greatest Y",
       [](EmfWriter& e) {
         // A move draws nothing, yet its point counts for the greatest Y, so the line above is
         // shifted by it.
         e.poly(kEmrPolyline, {{0, 0}, {4, 0}}).moveTo(0, 100);
       },
       {{kLine, line0}}},
      {"EMR_LINETO sets the greatest Y",
       [](EmfWriter& e) {
         // The polyline leaves the current position alone, so the new line starts at logical (0,
         // 0) and not at (4, 0).
         e.poly(kEmrPolyline, {{0, 0}, {4, 0}}).lineTo(8, 100);
       },
       {{kLine, line0}, {kLine, {{0, 23.4375}, {2, 0}}}}},
      {"EMR_RECTANGLE: its bottom sets the greatest Y",
       [](EmfWriter& e) {
         // The arguments are left, top, right, bottom. The top at 40 px is 9.375 mm, giving
         // 23.4375 - 9.375 = 14.0625, and the bottom at 100 px gives 0.
         e.poly(kEmrPolyline, {{0, 0}, {4, 0}}).rectangle(0, 40, 40, 100);
       },
       {{kLine, line0}, {kLine, {{0, 14.0625}, {10, 14.0625}, {10, 0}, {0, 0}, {0, 14.0625}}}}},
      {"EMR_RECTANGLE: its top sets the greatest Y",
       [](EmfWriter& e) {
         // Here the top value is the larger one, so both edges have to be measured; looking at the
         // bottom alone would find only 40 px.
         e.poly(kEmrPolyline, {{0, 0}, {4, 0}}).rectangle(0, 100, 40, 40);
       },
       {{kLine, line0}, {kLine, {{0, 0}, {10, 0}, {10, 14.0625}, {0, 14.0625}, {0, 0}}}}},
      {"EMR_ELLIPSE: its bottom sets the greatest Y",
       [](EmfWriter& e) {
         // The arc has no point list, so the position of the first line is what proves that the
         // ellipse was measured.
         e.poly(kEmrPolyline, {{0, 0}, {4, 0}}).ellipse(0, 40, 40, 100);
       },
       {{kLine, line0}, {kArc, {}}}},
      {"EMR_ELLIPSE: its top sets the greatest Y",
       [](EmfWriter& e) {
         e.poly(kEmrPolyline, {{0, 0}, {4, 0}}).ellipse(0, 100, 40, 40);
       },
       {{kLine, line0}, {kArc, {}}}},
      {"the first point measured sets the greatest Y, below 0 too",
       [](EmfWriter& e) {
         // The move gives -23.4375 mm and the line lies at -46.875 mm, so the flip yields 23.4375.
         // A maximum that started from 0 would give 46.875.
         e.moveTo(0, -100).poly(kEmrPolyline, {{0, -200}, {4, -200}});
       },
       {{kLine, line0}}},
  });
}

TEST(MetafileShapes, EveryShapeRecord) {
  // MM_HIMETRIC everywhere: 0.01 mm per unit, no flip.
  const auto him = [](std::function<void(EmfWriter&)> body) {
    // The body is captured by copy because it is a parameter of him, and the returned function
    // runs later, inside runCases.
    return [body](EmfWriter& e) {
      e.mapMode(3);
      body(e);
    };
  };
  runCases({
      {"EMR_POLYGON closes on its first point",
       him([](EmfWriter& e) {
         e.poly(kEmrPolygon, {{0, 0}, {10, 0}, {10, 10}});
       }),
       {{kLine, {{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0}}}}},
      {"EMR_POLYGON16",
       him([](EmfWriter& e) {
         // Negative 16-bit coordinates have to keep their sign; read as unsigned, -10 would become
         // 65526.
         e.poly(kEmrPolygon16, {{0, 0}, {-10, 0}, {0, 10}});
       }),
       {{kLine, {{0, 0}, {-0.1, 0}, {0, 0.1}, {0, 0}}}}},
      {"EMR_POLYLINE and EMR_POLYLINE16 (sign-extended)",
       him([](EmfWriter& e) {
         e.poly(kEmrPolyline, {{100, -200}, {300, 400}});
         // The second point holds both ends of the 16-bit range, giving -327.68 and 327.67 mm.
         e.poly(kEmrPolyline16, {{100, -200}, {-32768, 32767}});
       }),
       {{kLine, {{1, -2}, {3, 4}}}, {kLine, {{1, -2}, {-327.68, 327.67}}}}},
      {"EMR_POLYBEZIER and EMR_POLYBEZIER16 keep the control points",
       him([](EmfWriter& e) {
         e.poly(kEmrPolyBezier, {{0, 0}, {100, 100}, {200, 100}, {300, 0}});
         e.poly(kEmrPolyBezier16, {{0, 0}, {100, 100}, {200, 100}, {300, 0}});
       }),
       {{kBezier, {{0, 0}, {1, 1}, {2, 1}, {3, 0}}}, {kBezier, {{0, 0}, {1, 1}, {2, 1}, {3, 0}}}}},
      {"EMR_POLYLINETO without a move starts at logical (0, 0) and moves on",
       him([](EmfWriter& e) {
         // The -TO record gets the current position as an extra first point, so two points become
         // three. Its last point is then the start of the following line.
         e.poly(kEmrPolylineTo, {{100, 0}, {100, 100}});
         e.lineTo(0, 100);
       }),
       {{kLine, {{0, 0}, {1, 0}, {1, 1}}}, {kLine, {{1, 1}, {0, 1}}}}},
      {"EMR_POLYLINETO16 and EMR_POLYBEZIERTO16 after a move",
       him([](EmfWriter& e) {
         e.moveTo(100, 100).poly(kEmrPolylineTo16, {{200, 100}});
         // Three points plus the current position (2, 1) left by the previous record make one
         // complete Bezier segment of four control points.
         e.poly(kEmrPolyBezierTo16, {{300, 200}, {400, 200}, {500, 100}});
       }),
       {{kLine, {{1, 1}, {2, 1}}}, {kBezier, {{2, 1}, {3, 2}, {4, 2}, {5, 1}}}}},
      {"EMR_POLYBEZIERTO (32-bit) moves the current position",
       him([](EmfWriter& e) {
         e.moveTo(0, 0).poly(kEmrPolyBezierTo, {{100, 0}, {100, 100}, {200, 100}});
         e.lineTo(300, 100);
       }),
       {{kBezier, {{0, 0}, {1, 0}, {1, 1}, {2, 1}}}, {kLine, {{2, 1}, {3, 1}}}}},
      {"zero points: polyline and Bezier records of 0 points, the -TO forms the current position",
       him([](EmfWriter& e) {
         e.moveTo(100, 200);
         e.poly(kEmrPolyline, {}).poly(kEmrPolyBezier16, {});
         // With no points of their own, these write a record holding just the current position and
         // do not move it, as the start (1, 2) of the last line shows.
         e.poly(kEmrPolylineTo16, {}).poly(kEmrPolyBezierTo, {});
         e.lineTo(200, 200);
       }),
       {{kLine, {}}, {kBezier, {}}, {kLine, {{1, 2}}}, {kBezier, {{1, 2}}}, {kLine, {{1, 2}, {2, 2}}}}},
      {"a polygon without points writes nothing",
       him([](EmfWriter& e) { e.poly(kEmrPolygon, {}).poly(kEmrPolygon16, {}); }),
       {}},
      {"EMR_POLYPOLYLINE: one record per polyline, points taken in one run",
       him([](EmfWriter& e) {
         // The polylines have 2 and 3 points stored back to back. The second one starts at the
         // third point of the run, so a wrong running index would mix up the two elements.
         e.polyPoly(kEmrPolyPolyline, {{{0, 0}, {100, 0}}, {{200, 0}, {300, 0}, {300, 100}}});
       }),
       {{kLine, {{0, 0}, {1, 0}}}, {kLine, {{2, 0}, {3, 0}, {3, 1}}}}},
      {"EMR_POLYPOLYLINE16 gives the same elements",
       him([](EmfWriter& e) {
         e.polyPoly(kEmrPolyPolyline16, {{{0, 0}, {100, 0}}, {{200, 0}, {300, 0}, {300, 100}}});
       }),
       {{kLine, {{0, 0}, {1, 0}}}, {kLine, {{2, 0}, {3, 0}, {3, 1}}}}},
      {"EMR_POLYPOLYGON and EMR_POLYPOLYGON16 close each polygon; an empty one is skipped",
       him([](EmfWriter& e) {
         // Each polygon gets its first point again at the end, so even the two-point one becomes
         // three points. The empty polygon in the middle must not disturb where the next one
         // starts reading.
         e.polyPoly(kEmrPolyPolygon, {{{0, 0}, {100, 0}, {0, 100}}, {}, {{500, 500}, {600, 500}}});
         e.polyPoly(kEmrPolyPolygon16, {{{0, 0}, {-100, 0}, {0, -100}}});
       }),
       {{kLine, {{0, 0}, {1, 0}, {0, 1}, {0, 0}}},
        {kLine, {{5, 5}, {6, 5}, {5, 5}}},
        {kLine, {{0, 0}, {-1, 0}, {0, -1}, {0, 0}}}}},
      {"EMR_POLYPOLYLINE with an empty polyline writes a 0-point record",
       him([](EmfWriter& e) {
         // An empty polyline still counts as an element, unlike an empty polygon, which is left
         // out.
         e.polyPoly(kEmrPolyPolyline16, {{}, {{100, 100}}});
       }),
       {{kLine, {}}, {kLine, {{1, 1}}}}},
      {"EMR_LINETO to the current position writes nothing",
       him([](EmfWriter& e) { e.moveTo(5, 5).lineTo(5, 5).lineTo(6, 5); }),
       {{kLine, {{0.05, 0.05}, {0.06, 0.05}}}}},
      {"move, two lines and EMR_CLOSEFIGURE back to the figure start",
       him([](EmfWriter& e) { e.moveTo(0, 0).lineTo(1000, 0).lineTo(1000, 1000).closeFigure(); }),
       {{kLine, {{0, 0}, {10, 0}}}, {kLine, {{10, 0}, {10, 10}}}, {kLine, {{10, 10}, {0, 0}}}}},
      {"EMR_CLOSEFIGURE writes even a zero-length line",
       him([](EmfWriter& e) { e.moveTo(100, 100).closeFigure(); }),
       {{kLine, {{1, 1}, {1, 1}}}}},
      {"EMR_RECTANGLE: five corners from (left, top)",
       him([](EmfWriter& e) { e.rectangle(0, 0, 100, 50); }),
       {{kLine, {{0, 0}, {1, 0}, {1, 0.5}, {0, 0.5}, {0, 0}}}}},
      {"an ellipse of zero height writes nothing", him([](EmfWriter& e) { e.ellipse(0, 100, 200, 100); }), {}},
      // Records whose counts do not fit them are ignored whole, in both
      // passes: no element, and the current position stays where it was.
      {"broken counts are ignored",
       him([](EmfWriter& e) {
         // Marks the position that has to survive all the broken records. The closing EMR_LINETO
         // must start here, at (1, 1) mm; a broken -TO record that was partly applied would change
         // its start.
         e.moveTo(100, 100);
         e.poly(kEmrPolylineTo, {{200, 200}}, 2);  // 2 points, room for 1
         // The count becomes 2147483647. At 4 bytes a point the needed size does not fit in 32
         // bits, so a 32-bit product could wrap round and look small enough.
         e.poly(kEmrPolyline16, {{200, 200}}, -1 & 0x7fffffff);
         e.poly(kEmrPolygon16, {{0, 0}, {1, 1}}, 3);
         e.polyPoly(kEmrPolyPolyline, {{{0, 0}, {1, 1}}}, {3});
         // The counts -1 and 4 add up to 3, the number of points supplied, so checking the sum
         // alone is not enough. Each count has to be tested for being negative.
         e.polyPoly(kEmrPolyPolygon16, {{{0, 0}, {1, 1}}, {{2, 2}}}, {-1, 4});
         e.polyPoly(kEmrPolyPolyline16, {{{0, 0}}}, {1, 5});   // points past the record
         // The first four values are the record's bounds rectangle; the polygon or polyline count
         // follows them.
         e.record(kEmrPolyPolyline16, {0, 0, 0, 0, 1000, 0});  // counts past the record
         e.record(kEmrPolyline, {0, 0, 0, 0, -5});             // negative count
         e.record(kEmrPolyPolygon, {0, 0, 0, 0, -1, 0});       // negative polygon count
         e.record(kEmrLineTo, {7});                            // too short for its point
         e.record(kEmrRectangle, {1, 2, 3});
         e.lineTo(200, 100);
       }),
       {{kLine, {{1, 1}, {2, 1}}}}},
  });
}

// The expected arc is a circle with half the height as its radius, stretched in x by k = width /
// height. For 2 x 1 mm, k is 2 and the radius 0.5.
TEST(MetafileShapes, EllipseIsAStretchedFullCircle) {
  EmfWriter emf;
  emf.mapMode(3).ellipse(0, 0, 200, 100).mapMode(2).ellipse(-10, -10, 10, 10).eof();
  const Converted out = convertEmf(emf.bytes());
  ASSERT_EQ(out.elements.size(), 2u);
  const auto& arc = out.elements[0];
  EXPECT_EQ(arc.kind, converter::kRecordArc);
  EXPECT_EQ(arc.length, 292);
  EXPECT_DOUBLE_EQ(arc.arc.centre.x, 1.0);
  EXPECT_DOUBLE_EQ(arc.arc.centre.y, 0.5);
  EXPECT_DOUBLE_EQ(arc.arc.centre.z, 0.0);
  EXPECT_DOUBLE_EQ(arc.arc.radius, 0.5);
  EXPECT_EQ(arc.arc.startAngle, 0.0);
  EXPECT_EQ(arc.arc.endAngle, 360.0);
  EXPECT_EQ(arc.arc.flag, 1);
  // The matrix is stored row by row. Element 3 is centre x * (1 - k) = 1 * (1 - 2) = -1, which
  // keeps the centre in place: 2 * 1 - 1 = 1. The circle's right edge at 1.5 goes to 2, the right
  // edge of the ellipse.
  const double expected[16] = {2, 0, 0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(arc.arc.matrix[i], expected[i]) << i;
  // A circle: k = 1, the identity.
  const auto& circle = out.elements[1];
  EXPECT_DOUBLE_EQ(circle.arc.radius, 1.0);
  EXPECT_DOUBLE_EQ(circle.arc.matrix[0], 1.0);
  EXPECT_DOUBLE_EQ(circle.arc.matrix[3], 0.0);
}

// A point record takes 112 bytes of header, 4 for the point count and 24 per point. Five points
// give 116 + 120 = 236, and the closed triangle with four points gives 116 + 96 = 212.
TEST(MetafileShapes, RecordLengthsAndPayloadOffsets) {
  EmfWriter emf;
  emf.mapMode(3).poly(kEmrPolyline, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
  emf.poly(kEmrPolygon, {{0, 0}, {10, 0}, {10, 10}}).rectangle(0, 0, 100, 50).eof();
  const Converted out = convertEmf(emf.bytes());
  ASSERT_EQ(out.elements.size(), 3u);
  EXPECT_EQ(out.elements[0].offset, 404u);
  EXPECT_EQ(out.elements[0].length, 236);
  EXPECT_EQ(out.elements[1].length, 212);
  EXPECT_EQ(out.elements[2].length, 236);
  EXPECT_EQ(out.bytes.size(), 404u + 236 + 212 + 236);
  // The reader checks every payload offset against the record's offset + 112;
  // the first one is 516.
  EXPECT_EQ(format::loadI32(out.bytes.data() + 404 + 108), 516);
}

// A row of the pen table: the records to apply, then the colour index, line style and width in
// millimetres expected on the next shape. In the rows, style 0 is solid, 1 dashed and 2
// dash-dotted.
struct PenCase {
  std::string name;
  std::function<void(EmfWriter&)> records;
  std::int32_t colour, lineStyle;
  double width;
};

TEST(MetafilePens, StyleWidthAndColour) {
  // Widths are logical units scaled by the x mapping in force, then held between 0.18 and 0.7 mm.
  // One MM_TEXT unit gives 0.25 mm and 300 MM_HIMETRIC units give 3 mm, cut to 0.7. Colours are in
  // COLORREF order, red in the lowest byte, so 0x00FF0000 is blue.
  const std::vector<PenCase> cases = {
      {"no pen record: black, solid, 0.35 mm", [](EmfWriter&) {}, 0, 0, 0.35},
      {"cosmetic width 1 in MM_TEXT on 1280 px / 320 mm: 0.25 mm", [](EmfWriter& e) { e.createPen(0, 1, 0); }, 0, 0,
       0.25},
      {"width 0 gives the thinnest pen", [](EmfWriter& e) { e.createPen(0, 0, 0); }, 0, 0, 0.18},
      {"width 35 in MM_HIMETRIC: 0.35 mm", [](EmfWriter& e) { e.mapMode(3).createPen(0, 35, 0); }, 0, 0, 0.35},
      {"width 300 in MM_HIMETRIC: 3 mm gives 0.7 mm", [](EmfWriter& e) { e.mapMode(3).createPen(0, 300, 0); }, 0, 0,
       0.7},
      {"blue, PS_DASHDOT", [](EmfWriter& e) { e.createPen(3, 1, 0x00FF0000); }, 3, 2, 0.25},
      {"PS_DOT dashed, grey 128 white", [](EmfWriter& e) { e.createPen(2, 1, 0x00808080); }, 7, 1, 0.25},
      {"PS_DASHDOTDOT", [](EmfWriter& e) { e.createPen(4, 1, 0x000000FF); }, 1, 2, 0.25},
      {"EMR_CREATEPEN PS_USERSTYLE is solid", [](EmfWriter& e) { e.createPen(7, 1, 0); }, 0, 0, 0.25},
      {"EMR_CREATEPEN compares the whole style: PS_DASH with a join bit is solid",
       [](EmfWriter& e) { e.createPen(0x1001, 1, 0); }, 0, 0, 0.25},
      {"EMR_EXTCREATEPEN PS_USERSTYLE is dashed", [](EmfWriter& e) { e.extCreatePen(7, 1, 0); }, 0, 1, 0.25},
      {"EMR_EXTCREATEPEN ignores cap, join and type bits",
       [](EmfWriter& e) { e.mapMode(3).extCreatePen(0x00010000 | 0x200 | 0x1000 | 3, 50, 0x0000FFFF); }, 6, 2, 0.5},
      {"EMR_EXTCREATEPEN PS_ALTERNATE is solid", [](EmfWriter& e) { e.extCreatePen(8, 1, 0); }, 0, 0, 0.25},
      {"two pens in a row: the second one wins, whatever is selected",
       [](EmfWriter& e) {
         // A pen takes effect when its record is read, so the green one applies without being
         // selected.
         e.createPen(1, 1, 0x000000FF).createPen(0, 1, 0x0000FF00);
         e.record(37, {2}).record(37, {1});  // EMR_SELECTOBJECT, ignored
       },
       2, 0, 0.25},
      {"a mirrored mapping takes the width by its size",
       [](EmfWriter& e) { e.mapMode(8).windowExt(-1, 1).createPen(0, 2, 0); }, 0, 0, 0.5},
  };
  for (const PenCase& c : cases) {
    SCOPED_TRACE(c.name);
    EmfWriter emf;
    c.records(emf);
    // Pen records write no element themselves. This line is the single element that carries the
    // pen's values.
    emf.poly(kEmrPolyline16, {{0, 0}, {1, 1}}).eof();
    const Converted out = convertEmf(emf.bytes());
    ASSERT_EQ(out.elements.size(), 1u);
    EXPECT_EQ(out.elements[0].colour, c.colour);
    EXPECT_EQ(out.elements[0].lineStyle, c.lineStyle);
    EXPECT_DOUBLE_EQ(out.elements[0].penWidth, c.width);
  }
}

// Shapes inside a bracket are written as they come and taken back later if the bracket was ended
// but not painted. What decides is whether a stroke or fill arrives before the next EMR_BEGINPATH
// or the end of the records.
TEST(MetafilePaths, Brackets) {
  // Each case is wrapped in a line before (kept) and may be followed by
  // nothing: the table gives the elements left counted.
  const auto line = [](EmfWriter& e) { e.mapMode(3).poly(kEmrPolyline, {{0, 0}, {100, 0}}); };
  const auto tri = [](EmfWriter& e) { e.poly(kEmrPolygon, {{0, 0}, {100, 0}, {0, 100}}); };
  const Points kLinePts = {{0, 0}, {1, 0}};
  const Points kTriPts = {{0, 0}, {1, 0}, {0, 1}, {0, 0}};
  // The rows capture the helpers by reference, which works because runCases calls them before this
  // test returns.
  runCases({
      {"filled only: kept as its outline",
       [&](EmfWriter& e) {
         line(e);
         e.beginPath();
         tri(e);
         e.endPath().fillPath();
       },
       {{kLine, kLinePts}, {kLine, kTriPts}}},
      {"stroked and filled: kept",
       [&](EmfWriter& e) {
         line(e);
         e.beginPath();
         tri(e);
         e.endPath().strokeAndFillPath();
       },
       {{kLine, kLinePts}, {kLine, kTriPts}}},
      {"stroked: kept",
       [&](EmfWriter& e) {
         line(e);
         e.beginPath();
         tri(e);
         e.endPath().strokePath();
       },
       {{kLine, kLinePts}, {kLine, kTriPts}}},
      {"ended, then EMR_EOF: discarded",
       [&](EmfWriter& e) {
         line(e);
         // The rectangle is written first and then taken back at the end, because no stroke or
         // fill used the ended path.
         e.beginPath().rectangle(0, 0, 100, 50).endPath();
       },
       {{kLine, kLinePts}}},
      {"never ended: kept",
       [&](EmfWriter& e) {
         line(e);
         // The line starts at (0, 0) since the polyline before it did not move the current
         // position. An open bracket is kept because only an ended one waits to be discarded.
         e.beginPath().lineTo(100, 100);
       },
       {{kLine, kLinePts}, {kLine, {{0, 0}, {1, 1}}}}},
      {"ended, and the records end without EMR_EOF: discarded all the same",
       [&](EmfWriter& e) {
         line(e);
         e.beginPath().rectangle(0, 0, 100, 50).endPath();
       },
       {{kLine, kLinePts}},
       {1280, 1024, 320, 240},
       false},
      {"never ended, no EMR_EOF: kept",
       [&](EmfWriter& e) {
         line(e);
         e.beginPath().lineTo(100, 100);
       },
       {{kLine, kLinePts}, {kLine, {{0, 0}, {1, 1}}}},
       {1280, 1024, 320, 240},
       false},
      {"ended, then a new bracket: the first is discarded, the second stroked",
       [&](EmfWriter& e) {
         line(e);
         e.beginPath();
         tri(e);
         // The second EMR_BEGINPATH settles the fate of the first bracket. The later stroke must
         // apply to the second one only and cannot bring the triangle back.
         e.endPath().beginPath().lineTo(100, 100).endPath().strokePath();
       },
       {{kLine, kLinePts}, {kLine, {{0, 0}, {1, 1}}}}},
      {"open bracket meets EMR_BEGINPATH: kept, the new one ended unused and discarded",
       [&](EmfWriter& e) {
         line(e);
         e.beginPath();
         tri(e);
         // The triangle's bracket was still open at this point and so is kept. The new bracket is
         // ended but not painted, so the end of the records removes its line.
         e.beginPath().lineTo(100, 100).endPath();
       },
       {{kLine, kLinePts}, {kLine, kTriPts}}},
      {"filled while still open: kept too",
       [&](EmfWriter& e) {
         line(e);
         e.beginPath();
         tri(e);
         e.fillPath();
       },
       {{kLine, kLinePts}, {kLine, kTriPts}}},
      {"out of order: end, stroke and fill without a bracket discard nothing",
       [&](EmfWriter& e) {
         // With no bracket open, an end must not set up a discard; otherwise the line drawn next,
         // or the one before the last end, could be lost.
         e.endPath();
         line(e);
         e.strokePath().fillPath().endPath();
       },
       {{kLine, kLinePts}}},
      {"abort, flatten, widen and clip-path records are ignored",
       [&](EmfWriter& e) {
         line(e);
         e.beginPath();
         tri(e);
         // The ignored records leave the ended bracket waiting, so the stroke that follows still
         // finds it and keeps the triangle.
         e.endPath().record(68, {}).record(65, {}).record(66, {}).record(67, {5}).strokePath();
       },
       {{kLine, kLinePts}, {kLine, kTriPts}}},
  });
}

TEST(MetafilePaths, DiscardedBytesStayBehindTheLastCountedRecord) {
  EmfWriter emf;
  emf.mapMode(3).poly(kEmrPolyline, {{0, 0}, {100, 0}});
  emf.beginPath().poly(kEmrPolygon, {{0, 0}, {100, 0}, {0, 100}}).endPath().eof();
  const Converted clipping = convertEmf(emf.bytes());
  EXPECT_EQ(clipping.elementCount, 1);
  // Taking a bracket back lowers the element count and the write position but does not shorten the
  // output. The 212 bytes are 112 + 4 + 4 * 24 for the closed triangle.
  EXPECT_EQ(clipping.trailingBytes, 212u);  // the polygon's record, no longer counted

  // A record after the discarded bracket overwrites it at the same offset.
  EmfWriter later;
  later.mapMode(3).poly(kEmrPolyline, {{0, 0}, {100, 0}});
  later.beginPath().poly(kEmrPolygon, {{0, 0}, {100, 0}, {0, 100}}).endPath();
  // EMR_BEGINPATH discards the first bracket. The empty second one is ended and stroked at once,
  // so nothing is pending when the last polyline is written.
  later.beginPath().endPath().strokePath();
  later.poly(kEmrPolyline, {{0, 0}, {0, 100}}).eof();
  const Converted overwritten = convertEmf(later.bytes());
  ASSERT_EQ(overwritten.elements.size(), 2u);
  // The polyline of two points takes 116 + 48 = 164 bytes. It starts right after the first one and
  // covers the beginning of the 212 discarded bytes, leaving 48 behind.
  EXPECT_EQ(overwritten.elements[1].offset, 404u + 164);
  EXPECT_EQ(overwritten.trailingBytes, 212u - 164);
}

// --- Byte-exact element records. ---

class Bytes {
 public:
  Bytes& i32(std::int32_t v) {
    putU32(out_, static_cast<std::uint32_t>(v));
    return *this;
  }
  Bytes& f64(double v) {
    std::uint64_t bits;
    // Copies the bit pattern, since reading a double through an integer pointer is undefined. The
    // shifts below then put the lowest byte first on every host.
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return *this;
  }
  // The 112-byte common element header of the flat writer.
  Bytes& header(std::int32_t kind, std::int32_t length, std::int32_t colour, std::int32_t style, double width,
                std::int32_t recordOffset) {
    // The fields add up to 24 + 48 + 8 + 8 + 24 = 112 bytes. The last one, at byte 108, is the
    // absolute offset of the payload, which is why the caller has to pass the record's own offset.
    i32(kind).i32(length).f64(0.0).i32(0).i32(1);
    for (int i = 0; i < 6; ++i) f64(0.0);
    i32(colour).i32(style).f64(width).i32(0).i32(-1).i32(0).i32(1).i32(1).i32(recordOffset + 112);
    return *this;
  }
  const std::vector<std::uint8_t>& bytes() const { return out_; }

 private:
  std::vector<std::uint8_t> out_;
};

// Compares the element section with hand-built bytes, so fields that the reader does not report
// are covered as well.
TEST(MetafileBytes, ElementSectionIsExact) {
  EmfWriter emf;
  emf.mapMode(3).extCreatePen(3, 50, 0x00FF0000);  // blue, dash-dot, 0.5 mm
  emf.poly(kEmrPolygon16, {{0, 0}, {10, 0}, {10, 10}}).ellipse(0, 0, 200, 100).eof();
  const Converted out = convertEmf(emf.bytes());
  ASSERT_EQ(out.exitCode, 0);

  Bytes expected;
  expected.header(2, 212, 3, 2, 0.5, 404).i32(4);
  for (auto [x, y] : Points{{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0}}) expected.f64(x).f64(y).f64(0.0);
  // The offset depends on the length of the record before it: the polygon's 212 bytes put the
  // ellipse at 616 and its payload at 728.
  expected.header(4, 292, 3, 2, 0.5, 404 + 212);
  // Centre, radius and the two angles take 48 bytes and the flag 4. With the 128-byte matrix and
  // the header that makes the 292 bytes given above.
  expected.f64(1.0).f64(0.5).f64(0.0).f64(0.5).f64(0.0).f64(360.0).i32(1);
  for (double m : {2.0, 0.0, 0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0}) {
    expected.f64(m);
  }
  // Has to be an ASSERT, because the slice in the next check is valid only if the output holds at
  // least 404 bytes.
  ASSERT_EQ(out.bytes.size(), 404u + expected.bytes().size());
  EXPECT_EQ(std::vector<std::uint8_t>(out.bytes.begin() + 404, out.bytes.end()), expected.bytes());
  // Element count and count + 1 in the layer section.
  EXPECT_EQ(format::loadI32(out.bytes.data() + 148 + 48), 2);
  EXPECT_EQ(format::loadI32(out.bytes.data() + 148 + 60), 3);
}

// A record that the writer refuses (here: it would pass the format's offset
// range) ends the translation there, and the loading fails; a later record
// small enough to fit is not written.
TEST(MetafileBytes, RefusedRecordEndsTheTranslation) {
  std::vector<Xy> fifty;
  for (std::int32_t i = 0; i < 50; ++i) fifty.emplace_back(i, i);
  EmfWriter emf;
  // The order matters: the rectangle fits, the 50 points do not, and the last line would need only
  // 164 bytes of the space still left. Its absence proves that translation stopped instead of
  // skipping one record.
  emf.mapMode(3).rectangle(0, 0, 10, 10).poly(kEmrPolyline16, fifty).poly(kEmrPolyline16, {{0, 0}, {1, 1}});
  WmfWriter wmf;
  wmf.mapMode(3).rectangle(0, 0, 10, 10).polyline(fifty).polyline({{0, 0}, {1, 1}});
  const std::vector<std::uint8_t> inputs[2] = {emf.eof().bytes(), wmf.bytes()};
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind == 0 ? "enhanced metafile" : "Windows metafile");
    converter::NullSink sink;
    converter::FlatWriter writer(sink);
    // Sets the write position close to the upper limit so that the limit is reached without
    // producing gigabytes of output. The second argument starts the element count at 0. The
    // polyline needs 116 + 50 * 24 = 1316 bytes.
    writer.rollBack(INT32_MAX - 1000, 0);  // room for the rectangle (236 bytes), not the polyline (1316)
    const std::vector<std::uint8_t>& in = inputs[kind];
    const std::int32_t result = kind == 0 ? loadEnhancedMetafileBytes(in.data(), in.size(), writer)
                                          : loadWindowsMetafileBytes(in.data(), in.size(), writer);
    EXPECT_EQ(result, -1);
    // Only the rectangle is counted. It stays counted although the load as a whole reports
    // failure.
    EXPECT_EQ(writer.elementCount(), 1);
    EXPECT_TRUE(writer.sizeLimitPassed());
  }
}

// Mapping, pen and selection records change state but write no element, so the output ends at byte
// 404, where the first element would begin. The count-plus-one field is then 1.
TEST(MetafileBytes, NothingDrawableGivesAnEmptyDrawing) {
  EmfWriter emf;
  emf.mapMode(8).windowExt(10, 10).createPen(1, 1, 0xFF).record(37, {1}).eof();
  const Converted out = convertEmf(emf.bytes());
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_EQ(out.bytes.size(), 404u);
  EXPECT_EQ(out.elementCount, 0);
  EXPECT_EQ(format::loadI32(out.bytes.data() + 148 + 60), 1);
}

}  // namespace
}  // namespace varno::metafile::testing
