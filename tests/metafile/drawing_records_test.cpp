// SPDX-License-Identifier: Apache-2.0
// The records that draw as their authors drew them: world transforms, saved
// states, MM_TEXT origins and the scale records, arcs and their kin, pens
// as selected (null pens included), filled paths and text. Each table row
// is one small metafile and the elements it must give.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "metafile_test_support.h"
#include "metafile_test_writer.h"

namespace varno::metafile::testing {
namespace {

using Points = std::vector<std::pair<double, double>>;
constexpr std::int32_t kLine = 2, kBezier = 3, kArc = 4, kText = 5;
// Colours are written as 0x00BBGGRR, with red in the low byte. The drawing's colour numbers that
// the tests expect for them are 1 for red, 2 for green and 3 for blue; black is 0 and white 7.
constexpr std::uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;

// Builds a metafile from the records of one test, adds the end record and converts it. The checks
// are EXPECT because ASSERT cannot be used in a function that returns a value, so callers still
// check the number of elements before they index them.
Converted emfOf(const std::function<void(EmfWriter&)>& records) {
  EmfWriter emf;
  records(emf);
  emf.eof();
  Converted out = convertEmf(emf.bytes());
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_EQ(out.readError, "");
  return out;
}

Converted wmfOf(const std::function<void(WmfWriter&)>& records) {
  WmfWriter wmf;
  records(wmf);
  Converted out = convertWmf(wmf.bytes());
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_EQ(out.readError, "");
  return out;
}

// The kinds in the order of the elements, so one comparison checks count, type and sequence.
std::vector<std::int32_t> kinds(const Converted& out) {
  std::vector<std::int32_t> k;
  for (const Element& e : out.elements) k.push_back(e.kind);
  return k;
}

// The point of an arc record at angle theta (degrees): M (centre + r (cos, sin)).
std::pair<double, double> arcPoint(const reader::ArcPayload& arc, double theta) {
  const double t = theta * M_PI / 180.0;
  const double x = arc.centre.x + arc.radius * std::cos(t), y = arc.centre.y + arc.radius * std::sin(t);
  // The matrix is stored by rows, with the translation at indices 3 and 7. With the identity,
  // centre (1, 0), radius 1 and 90 degrees the result is (1, 1).
  const double* m = arc.matrix;
  return {m[0] * x + m[1] * y + m[3], m[4] * x + m[5] * y + m[7]};
}

// Compares the stored circle before its matrix is applied. A wrong kind ends only this helper, not
// the calling test.
void expectArc(const Element& e, double cx, double cy, double r, double start, double end) {
  ASSERT_EQ(e.kind, kArc);
  EXPECT_NEAR(e.arc.centre.x, cx, 1e-9);
  EXPECT_NEAR(e.arc.centre.y, cy, 1e-9);
  EXPECT_NEAR(e.arc.radius, r, 1e-9);
  EXPECT_NEAR(e.arc.startAngle, start, 1e-9);
  EXPECT_NEAR(e.arc.endAngle, end, 1e-9);
  // The last row has to be 0 0 0 1, so that the matrix is affine.
  for (int i = 12; i < 16; ++i) EXPECT_EQ(e.arc.matrix[i], i == 15 ? 1.0 : 0.0);
}

// --- World transforms. ---

struct WorldCase {
  std::string name;
  // A point maps to x' = m11 x + m21 y + dx and y' = m12 x + m22 y + dy, with dx and dy in the
  // units before the map mode is applied.
  float m11, m12, m21, m22, dx, dy;
};

TEST(MetafileWorld, TurnedOrShearedEllipseIsOneArcOnItsMappedEllipse) {
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  for (const WorldCase& w :
       std::vector<WorldCase>{{"rotated 30 degrees", float(c), float(s), float(-s), float(c), 50, 20},
                              {"rotated 90 degrees", 0, 1, -1, 0, 0, 0},
                              {"sheared", 1, 0, 0.5f, 1, 0, 0},
                              {"mirrored and turned", 0, 1, 1, 0, 0, 0}}) {
    SCOPED_TRACE(w.name);
    const Converted out = emfOf([&](EmfWriter& e) {
      // The box gives an ellipse with centre (100, 50) and half axes 100 and 50. Map mode 3 is
      // MM_HIMETRIC, 0.01 mm per unit.
      e.mapMode(3).worldTransform({w.m11, w.m12, w.m21, w.m22, w.dx, w.dy}).ellipse(0, 0, 200, 100);
    });
    ASSERT_EQ(kinds(out), std::vector<std::int32_t>{kArc});
    const reader::ArcPayload& arc = out.elements[0].arc;
    EXPECT_NEAR(arc.endAngle - arc.startAngle, 360.0, 1e-9);
    // Every point, taken back to logical units, lies on the ellipse of the
    // box, and the points reach both ends of its long axis.
    const double det = double(w.m11) * w.m22 - double(w.m12) * w.m21;
    double minX = 1e9, maxX = -1e9;
    for (int i = 0; i < 72; ++i) {
      const auto [px, py] = arcPoint(arc, arc.startAngle + 5.0 * i);
      // Undoes the steps in reverse: first the map mode, then the shift, then the linear part by
      // its inverse. In the 90 degree case (200, 50) maps to (-50, 200), and the next line brings
      // it back to x = 200 and y = 50.
      const double wx = px / 0.01 - w.dx, wy = py / 0.01 - w.dy;
      const double x = (wx * w.m22 - wy * w.m21) / det, y = (wy * w.m11 - wx * w.m12) / det;
      EXPECT_NEAR(std::pow((x - 100) / 100, 2) + std::pow((y - 50) / 50, 2), 1.0, 1e-6) << "angle " << 5 * i;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
    }
    // 72 steps of 5 degrees make one turn. The ends are met this closely only if a step falls on
    // them, so the arc's start must lie a whole number of steps from an end of the long axis.
    EXPECT_NEAR(minX, 0.0, 1e-6);
    EXPECT_NEAR(maxX, 200.0, 1e-6);
  }
}

TEST(MetafileWorld, PointsGoThroughTheTransformAndItsModes) {
  struct Case {
    std::string name;
    std::function<void(EmfWriter&)> transform;
    Points expected;  // of the line (0, 0) - (100, 0) in MM_HIMETRIC
  };
  const std::vector<Case> cases = {
      {"set: turned a quarter",
       [](EmfWriter& e) {
         // (100, 0) becomes (0, 100), which is (0, 1) in millimetres.
         e.worldTransform({0, 1, -1, 0, 0, 0});
       },
       {{0, 0}, {0, 1}}},
      {"set: moved",
       [](EmfWriter& e) {
         e.worldTransform({1, 0, 0, 1, 100, 200});
       },
       {{1, 2}, {2, 2}}},
      {"modify, left multiply: scale first, then the move",
       [](EmfWriter& e) {
         // In mode 2 the new transform acts before the current one: x = 100 is doubled to 200 and
         // then moved to 300, which is 3 mm, while the origin lands on 1 mm.
         e.worldTransform({1, 0, 0, 1, 100, 0}).worldTransform({2, 0, 0, 2, 0, 0}, 2);
       },
       {{1, 0}, {3, 0}}},
      {"modify, right multiply: the move, then the scale",
       [](EmfWriter& e) {
         // In mode 3 the new transform acts after the current one: x = 100 is moved to 200 and
         // then doubled to 400, which is 4 mm, and the origin ends at 2 mm.
         e.worldTransform({1, 0, 0, 1, 100, 0}).worldTransform({2, 0, 0, 2, 0, 0}, 3);
       },
       {{2, 0}, {4, 0}}},
      {"modify, identity",
       [](EmfWriter& e) {
         // Mode 1 resets to the identity and does not use the numbers of the record. They are all
         // zero here, which would collapse the line if they were applied.
         e.worldTransform({3, 0, 0, 3, 7, 7}).worldTransform({0, 0, 0, 0, 0, 0}, 1);
       },
       {{0, 0}, {1, 0}}},
      {"a transform that is not finite is ignored",
       [](EmfWriter& e) {
         // One infinite entry discards the whole record, so the identity stays in force.
         e.worldTransform({INFINITY, 0, 0, 1, 0, 0});
       },
       {{0, 0}, {1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted out = emfOf([&](EmfWriter& e) {
      e.mapMode(3);
      c.transform(e);
      e.poly(kEmrPolyline, {{0, 0}, {100, 0}});
    });
    ASSERT_EQ(out.elements.size(), 1u);
    expectPoints(out.elements[0], c.expected, 1e-6);
  }
}

// --- Saved states, origins and scales. ---

TEST(MetafileState, SavedStatesOriginsAndScales) {
  struct Case {
    std::string name;
    std::function<void(EmfWriter&)> records;  // before the line (0, 0) - (100, 0)
    Points expected;
  };
  // In the MM_TEXT rows a pixel is 0.25 mm wide: a window origin of 100 puts x = 0 at -100 × 0.25
  // = -25 mm, and a viewport origin of 40 moves that to -60 × 0.25 = -15 mm. The ignored RESTOREDC
  // leaves map mode 2, 0.1 mm per unit, so the line is 10 mm long.
  const std::vector<Case> cases = {
      {"SAVEDC, SETMAPMODE(MM_TEXT), RESTOREDC(-1) brings MM_HIMETRIC back",
       [](EmfWriter& e) { e.mapMode(3).record(33, {}).mapMode(1).record(34, {-1}); },
       {{0, 0}, {1, 0}}},
      {"RESTOREDC with an absolute index",
       [](EmfWriter& e) { e.mapMode(3).record(33, {}).mapMode(2).record(33, {}).mapMode(1).record(34, {1}); },
       {{0, 0}, {1, 0}}},
      {"RESTOREDC beyond the saves is ignored",
       [](EmfWriter& e) { e.mapMode(3).record(33, {}).mapMode(2).record(34, {-2}); },
       {{0, 0}, {10, 0}}},
      {"the world transform comes back",
       [](EmfWriter& e) {
         // The transform is set after the save, so the restore removes it and the line stays 1 mm
         // long instead of 2.
         e.mapMode(3).record(33, {}).worldTransform({2, 0, 0, 2, 0, 0}).record(34, {-1});
       },
       {{0, 0}, {1, 0}}},
      {"MM_TEXT: the window origin moves the picture", [](EmfWriter& e) { e.windowOrg(100, 0); }, {{-25, 0}, {0, 0}}},
      {"MM_TEXT: and the viewport origin, in pixels",
       [](EmfWriter& e) { e.windowOrg(100, 0).viewportOrg(40, 0); },
       {{-15, 0}, {10, 0}}},
      {"SCALEVIEWPORTEXTEX in MM_ANISOTROPIC",
       [](EmfWriter& e) {
         // The viewport extent becomes 100 × 2 / 1 = 200, so 100 units cover 200 pixels, or 50 mm.
         e.mapMode(8).windowExt(100, 100).viewportExt(100, 100).record(31, {2, 1, 1, 1});
       },
       {{0, 0}, {50, 0}}},
      {"SCALEWINDOWEXTEX in MM_ANISOTROPIC",
       [](EmfWriter& e) {
         // The window extent becomes 100 × 4 / 1 = 400, so 100 units cover 25 pixels, or 6.25 mm.
         e.mapMode(8).windowExt(100, 100).viewportExt(100, 100).record(32, {4, 1, 1, 1});
       },
       {{0, 0}, {6.25, 0}}},
      {"the scale records leave MM_HIMETRIC alone",
       [](EmfWriter& e) {
         // MM_HIMETRIC has a fixed scale, so the extents cannot be changed by these records.
         e.mapMode(3).record(31, {2, 1, 2, 1});
       },
       {{0, 0}, {1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted out = emfOf([&](EmfWriter& e) {
      c.records(e);
      e.poly(kEmrPolyline, {{0, 0}, {100, 0}});
    });
    ASSERT_EQ(out.elements.size(), 1u);
    expectPoints(out.elements[0], c.expected, 1e-9);
  }
  // The current position is saved too.
  const Converted moved = emfOf(
      [](EmfWriter& e) { e.mapMode(3).moveTo(0, 0).record(33, {}).moveTo(100, 100).record(34, {-1}).lineTo(100, 0); });
  ASSERT_EQ(moved.elements.size(), 1u);
  // Had the position not been restored, the line would start at (1, 1).
  expectPoints(moved.elements[0], {{0, 0}, {1, 0}});
}

// --- Arcs and their kin (MM_HIMETRIC: 0.01 mm, y up, no flip). ---

TEST(MetafileArcs, ArcToSequenceAndDirection) {
  // ARCTO over the circle of radius 100 about (100, 0), from (200, 0) to
  // (0, 0): the line from the current position to the start, the upper
  // half circle, and the current position left at the arc's end.
  const Converted out = emfOf([](EmfWriter& e) {
    // The record holds the box, the start point and the end point. The last line proves where the
    // position was left: it begins at (0, 0) without a move.
    e.mapMode(3).moveTo(0, 0).record(55, {0, -100, 200, 100, 200, 0, 0, 0}).lineTo(0, 200);
  });
  ASSERT_EQ(kinds(out), (std::vector<std::int32_t>{kLine, kArc, kLine}));
  expectPoints(out.elements[0], {{0, 0}, {2, 0}});
  expectArc(out.elements[1], 1, 0, 1, 0, 180);
  expectPoints(out.elements[2], {{0, 0}, {0, 2}}, 1e-9);

  const Converted clockwise = emfOf([](EmfWriter& e) {
    e.mapMode(3).record(57, {2}).record(45, {0, -100, 200, 100, 200, 0, 0, 0});
  });
  ASSERT_EQ(kinds(clockwise), std::vector<std::int32_t>{kArc});
  // Clockwise from (200, 0) to (0, 0) runs through the lower half. It is stored counterclockwise
  // with rising angles, hence 180 to 360 rather than 0 to -180.
  expectArc(clockwise.elements[0], 1, 0, 1, 180, 360);
}

TEST(MetafileArcs, KinOfTheArc) {
  struct Case {
    std::string name;
    std::function<void(EmfWriter&)> records;
    std::vector<std::int32_t> kinds;
    std::function<void(const Converted&)> check;
  };
  const std::vector<Case> cases = {
      {"CHORD: the arc and the closing line",
       [](EmfWriter& e) {
         e.record(46, {0, -100, 200, 100, 200, 0, 0, 0});
       },
       {kArc, kLine},
       [](const Converted& o) {
         expectArc(o.elements[0], 1, 0, 1, 0, 180);
         // The closing line runs from the arc's end back to its start.
         expectPoints(o.elements[1], {{0, 0}, {2, 0}});
       }},
      {"PIE: the arc and its two radii",
       [](EmfWriter& e) {
         // The end point (100, 200) lies outside the circle and only gives a direction from the
         // centre (100, 0): straight up, so the arc stops at 90 degrees. The two radii form one
         // line from the arc's end over the centre to its start.
         e.record(47, {0, -100, 200, 100, 200, 0, 100, 200});
       },
       {kArc, kLine},
       [](const Converted& o) {
         expectArc(o.elements[0], 1, 0, 1, 0, 90);
         expectPoints(o.elements[1], {{1, 1}, {1, 0}, {2, 0}});
       }},
      {"ARC with equal ends is the whole ellipse",
       [](EmfWriter& e) {
         // Start and end lie in the same direction from the centre, which is drawn as a full turn,
         // not as an empty arc.
         e.record(45, {0, 0, 200, 100, 300, 50, 300, 50});
       },
       {kArc},
       [](const Converted& o) { EXPECT_NEAR(o.elements[0].arc.endAngle - o.elements[0].arc.startAngle, 360, 1e-9); }},
      {"ANGLEARC: the line to its start, a quarter, the position at its end",
       [](EmfWriter& e) { e.moveTo(0, 0).angleArc(100, 0, 100, 0, 90).lineTo(0, 0); },
       {kLine, kArc, kLine},
       [](const Converted& o) {
         expectPoints(o.elements[0], {{0, 0}, {2, 0}});
         EXPECT_NEAR(o.elements[1].arc.endAngle - o.elements[1].arc.startAngle, 90, 1e-9);
         // ANGLEARC takes its angles with y = centre - radius × sin, so 90 degrees ends at (100,
         // -100) in logical units, below the centre although y runs up in this mode.
         expectPoints(o.elements[2], {{1, -1}, {0, 0}}, 1e-9);
       }},
      {"ROUNDRECT: four quarter arcs and four sides",
       [](EmfWriter& e) {
         e.record(44, {0, 0, 400, 200, 100, 100});
       },
       {kArc, kArc, kArc, kArc, kLine, kLine, kLine, kLine},
       [](const Converted& o) {
         // Corner ellipses of 100 by 100 have a radius of 50, so the first centre is (400 - 50,
         // 50), or (3.5, 0.5) mm. Arcs and sides each go counterclockwise from the bottom right
         // corner and the bottom side.
         expectArc(o.elements[0], 3.5, 0.5, 0.5, -90, 0);
         expectArc(o.elements[2], 0.5, 1.5, 0.5, 90, 180);
         expectPoints(o.elements[4], {{0.5, 0}, {3.5, 0}});
         expectPoints(o.elements[7], {{0, 1.5}, {0, 0.5}});
       }},
      {"POLYDRAW: moves, lines with a closed figure, a Bézier run",
       [](EmfWriter& e) {
         // Each point has its type: 6 moves, 2 draws a line, 4 belongs to a Bézier curve, and 3 is
         // a line that also closes the figure. The closing piece from (1, 1) to (0, 0) comes out
         // as an element of its own, and the curve takes the moved-to point as its first.
         e.polyDraw({{0, 0}, {100, 0}, {100, 100}, {200, 0}, {300, 0}, {300, 100}, {200, 100}}, {6, 2, 3, 6, 4, 4, 4});
       },
       {kLine, kLine, kBezier},
       [](const Converted& o) {
         expectPoints(o.elements[0], {{0, 0}, {1, 0}, {1, 1}});
         expectPoints(o.elements[1], {{1, 1}, {0, 0}});
         expectPoints(o.elements[2], {{2, 0}, {3, 0}, {3, 1}, {2, 1}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted out = emfOf([&](EmfWriter& e) {
      e.mapMode(3);
      c.records(e);
    });
    ASSERT_EQ(kinds(out), c.kinds);
    c.check(out);
  }
}

TEST(MetafileArcs, MappedTextModeArcsRunAsOnTheDevice) {
  // MM_TEXT: logical y runs down, so the counterclockwise arc from the
  // right (200, 100) to the top of the box (100, 0) is the quarter that
  // shows above the centre in the upright drawing.
  const Converted out = emfOf([](EmfWriter& e) { e.record(45, {0, 0, 200, 200, 200, 100, 100, 0}); });
  ASSERT_EQ(kinds(out), std::vector<std::int32_t>{kArc});
  const reader::ArcPayload& arc = out.elements[0].arc;
  const auto start = arcPoint(arc, arc.startAngle), middle = arcPoint(arc, (arc.startAngle + arc.endAngle) / 2);
  EXPECT_NEAR(arc.endAngle - arc.startAngle, 90, 1e-9);
  EXPECT_GT(middle.second, arc.centre.y);  // above the centre
  EXPECT_GT(middle.first, arc.centre.x);   // and to its right
  EXPECT_NEAR(start.first, 50.0, 1e-9);    // starts at the right end, x = 200 px = 50 mm
}

// --- Pens as selected, null pens, filled paths. ---

TEST(MetafilePens, SelectionDeletionStockAndNullPens) {
  struct Case {
    std::string name;
    std::function<void(EmfWriter&)> records;  // before a line, a rectangle and an ellipse
    std::size_t count;                        // elements left of the three
    std::int32_t colour;
    double width;
  };
  // The rows rely on createPenAt leaving its new pen selected: where the selection of a deleted
  // pen is ignored, the blue pen created last still draws, as colour 3. A pen of width 0 comes out
  // as 0.18 mm.
  const std::vector<Case> cases = {
      {"a selected pen of the table",
       [](EmfWriter& e) { e.createPenAt(1, 0, 0, kRed).createPenAt(2, 0, 0, kBlue).selectObject(1); }, 3, 1, 0.18},
      {"a deleted pen cannot be selected",
       [](EmfWriter& e) { e.createPenAt(1, 0, 0, kRed).createPenAt(2, 0, 0, kBlue).deleteObject(1).selectObject(1); },
       3, 3, 0.18},
      {"the stock black pen", [](EmfWriter& e) { e.createPenAt(1, 0, 35, kRed).selectObject(0x80000007); }, 3, 0, 0.18},
      {"the stock white pen", [](EmfWriter& e) { e.selectObject(0x80000006); }, 3, 7, 0.18},
      {"a pen selected after the null pen draws again",
       [](EmfWriter& e) { e.createPenAt(1, 0, 0, kGreen).createPenAt(2, 5, 0, kRed).selectObject(1); }, 3, 2, 0.18},
      {"geometric pens grow with the world transform",
       [](EmfWriter& e) {
         // The width of 35 units is 0.35 mm and the transform doubles it to 0.7.
         e.worldTransform({2, 0, 0, 2, 0, 0}).createPenAt(1, 0, 35, kRed);
       },
       3, 1, 0.7},
      {"RESTOREDC brings the pen back",
       [](EmfWriter& e) { e.createPenAt(1, 0, 0, kRed).record(33, {}).createPenAt(2, 0, 0, kBlue).record(34, {-1}); },
       3, 1, 0.18},
      // A null pen draws no line: only the fills of the closed shapes stay,
      // as outlines in the brush's colour (the device's white brush first).
      {"a created null pen: the line goes, the fills stay in white", [](EmfWriter& e) { e.createPenAt(1, 5, 0, kRed); },
       2, 7, 0.18},
      {"the stock null pen with a red brush",
       [](EmfWriter& e) {
         // The brush record gives the table index 3, the style, the colour and the hatch. The
         // brush must be selected before it can colour the fills.
         e.record(39, {3, 0, static_cast<std::int32_t>(kRed), 0}).selectObject(3).selectObject(0x80000008);
       },
       2, 1, 0.18},
      {"a null pen and the stock null brush draw nothing",
       [](EmfWriter& e) { e.selectObject(0x80000005).selectObject(0x80000008); }, 0, 0, 0},
      {"a null pen and a BS_NULL brush draw nothing",
       [](EmfWriter& e) {
         // Here the style is 1, BS_NULL. With pen style 5, the null pen, neither outline nor fill
         // is left.
         e.record(39, {3, 1, 0, 0}).selectObject(3).createPenAt(1, 5, 0, kRed);
       },
       0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted out = emfOf([&](EmfWriter& e) {
      e.mapMode(3);
      c.records(e);
      // The polyline is open and has no fill, so a null pen removes it altogether, while the
      // rectangle and the ellipse can survive as outlines.
      e.poly(kEmrPolyline, {{0, 0}, {100, 0}}).rectangle(0, 0, 10, 10).ellipse(0, 0, 10, 10);
    });
    ASSERT_EQ(out.elements.size(), c.count);
    // With two elements left they have to be the rectangle and the ellipse; the open line is the
    // one that goes.
    if (c.count == 2) {
      EXPECT_EQ(kinds(out), (std::vector<std::int32_t>{kLine, kArc}));
    }
    for (const Element& e : out.elements) {
      EXPECT_EQ(e.colour, c.colour);
      EXPECT_EQ(e.penWidth, c.width);
    }
  }
}

TEST(MetafilePaths, FilledPathKeepsItsOutlineWhateverThePen) {
  const Converted out = emfOf([](EmfWriter& e) {
    // With pen and brush both null, any element in the result can come only from the filling of
    // the path.
    e.mapMode(3).selectObject(0x80000005).selectObject(0x80000008);  // no pen, no brush
    e.beginPath().poly(kEmrPolygon, {{0, 0}, {100, 0}, {0, 100}});
    e.endPath().fillPath();
    e.beginPath().rectangle(0, 0, 50, 50).endPath();  // a clipping path: still discarded
  });
  ASSERT_EQ(kinds(out), std::vector<std::int32_t>{kLine});
  // Three corners give four points, since the outline repeats its first point to close.
  expectPoints(out.elements[0], {{0, 0}, {1, 0}, {0, 1}, {0, 0}});
}

// --- Text. ---

void expectText(const Element& e, const std::string& text, const std::string& font, double x, double y, double height,
                const double (&linear)[4] = {1, 0, 0, 1}) {
  // The four linear values are the upper left 2 by 2 part of the matrix by rows, so its first
  // column, entries 0 and 4, is the direction in which the text runs.
  ASSERT_EQ(e.kind, kText);
  EXPECT_EQ(e.textBytes, text);
  EXPECT_EQ(e.fontName, font);
  EXPECT_NEAR(e.text.position.x, x, 1e-9);
  EXPECT_NEAR(e.text.position.y, y, 1e-9);
  EXPECT_NEAR(e.text.height, height, 1e-9);
  const double* m = e.text.matrix;
  EXPECT_NEAR(m[0], linear[0], 1e-9);
  EXPECT_NEAR(m[1], linear[1], 1e-9);
  EXPECT_NEAR(m[4], linear[2], 1e-9);
  EXPECT_NEAR(m[5], linear[3], 1e-9);
  // The matrix keeps the position where it is.
  EXPECT_NEAR(m[0] * x + m[1] * y + m[3], x, 1e-9);
  // The turn is about the text's own position, so the translation has to make up for it: for a
  // counterclockwise quarter at (-10, 10) it is (0, 20).
  EXPECT_NEAR(m[4] * x + m[5] * y + m[7], y, 1e-9);
  EXPECT_EQ(e.penWidth, 0.18);
}

// Widens each char to one 16-bit unit, which is enough for the ASCII strings passed here; other
// characters are given as numbers in their rows.
std::vector<std::uint16_t> units(const std::string& s) { return {s.begin(), s.end()}; }

TEST(MetafileText, PositionAlignmentFontAndMatrix) {
  const double kQuarter[4] = {0, -1, 1, 0};    // turned 90 degrees counterclockwise
  const double kClockwise[4] = {0, 1, -1, 0};  // and clockwise
  struct Case {
    std::string name;
    std::function<void(EmfWriter&)> records;
    std::function<void(const Element&)> check;
  };
  // A font height of -200 units is 2 mm. With top alignment the baseline lies 0.8 × 2 = 1.6 mm
  // below the reference at 2 mm, hence 0.4 in the first row. Alignment 24 puts the reference on
  // the baseline, so no offset is added.
  const std::vector<Case> cases = {
      {"the selected font; TA_TOP puts the baseline 0.8 height below the reference",
       [](EmfWriter& e) { e.createFont(1, -200, 0, "Courier New").selectObject(1).textOut(100, 200, units("Hi")); },
       [](const Element& t) { expectText(t, "Hi", "Courier New", 1, 0.4, 2); }},
      {"no font: Arial, 16 logical units high", [](EmfWriter& e) { e.record(22, {24}).textOut(100, 200, units("x")); },
       [](const Element& t) { expectText(t, "x", "Arial", 1, 2, 0.16); }},
      {"escapement 90 degrees where logical y runs up: clockwise, centred on its spacings",
       [](EmfWriter& e) {
         // Escapement is in tenths of a degree. The spacings add up to 300 units and centring
         // moves the start back by half of that against the direction of the text; it runs
         // downwards, so the start is at 1000 + 150 units, or 11.5 mm.
         e.createFont(1, -200, 900, "Arial").selectObject(1).record(22, {6 | 24});
         e.textOut(1000, 1000, units("abc"), true, {100, 100, 100});
       },
       [&](const Element& t) { expectText(t, "abc", "Arial", 10, 11.5, 2, kClockwise); }},
      {"escapement 270 degrees in a window whose y runs up: reads upward, a quarter counterclockwise",
       [](EmfWriter& e) {
         // The negative window extent makes logical y run up. Entry 4 of the matrix being 1 says
         // that the text runs upward.
         e.mapMode(8).windowExt(100, -100).viewportExt(100, 100);
         e.createFont(1, -20, 2700, "Arial").selectObject(1).record(22, {24}).textOut(0, 0, units("up"));
       },
       [&](const Element& t) { EXPECT_NEAR(t.text.matrix[4], 1.0, 1e-9); }},
      {"right and bottom aligned",
       [](EmfWriter& e) {
         // Right alignment moves the start back by the 300 units of the spacings, from 10 to 7 mm.
         // Bottom alignment raises the baseline by 0.2 of the height: 10 + 0.2 × 2 = 10.4.
         e.createFont(1, -200, 0, "Arial").selectObject(1).record(22, {2 | 8});
         e.textOut(1000, 1000, units("abc"), false, {100, 100, 100});
       },
       [](const Element& t) { expectText(t, "abc", "Arial", 7, 10.4, 2); }},
      {"a world transform turns the text",
       [](EmfWriter& e) {
         // The position turns with the text: (1000, 1000) becomes (-1000, 1000), which is (-10,
         // 10) mm.
         e.worldTransform({0, 1, -1, 0, 0, 0}).createFont(1, -200, 0, "Arial").selectObject(1).record(22, {24});
         e.textOut(1000, 1000, units("w"));
       },
       [&](const Element& t) { expectText(t, "w", "Arial", -10, 10, 2, kQuarter); }},
      {"the world transform's scale goes into the height, the matrix only turns",
       [](EmfWriter& e) {
         // The height of 2 mm is doubled to 4, and the position (100, 100) goes to (-200, 200).
         // The matrix must stay a pure turn, or the scale would count twice.
         e.worldTransform({0, 2, -2, 0, 0, 0}).createFont(1, -200, 0, "Arial").selectObject(1).record(22, {24});
         e.textOut(100, 100, units("s"));
       },
       [&](const Element& t) { expectText(t, "s", "Arial", -2, 2, 4, kQuarter); }},
      {"UTF-16 to Latin-1, others become '?'",
       [](EmfWriter& e) {
         // 0x4E2D has no Latin-1 form and becomes one '?'. The last two units are a surrogate
         // pair, a single character, and together give only one more.
         e.record(22, {24}).textOut(0, 0, {'c', 0xE9, 0x4E2D, 0xD83D, 0xDE00});
       },
       [](const Element& t) { EXPECT_EQ(t.textBytes, "c\xE9??"); }},
      {"8-bit text as it is",
       [](EmfWriter& e) {
         e.record(22, {24}).textOut(0, 0, {'a', 0xE9}, false);
       },
       [](const Element& t) { EXPECT_EQ(t.textBytes, "a\xE9"); }},
      {"SMALLTEXTOUT of 8-bit characters without a rectangle",
       [](EmfWriter& e) {
         // The flags 0x300 stand for 8-bit characters and no rectangle, so the text follows the
         // scales directly, packed with its first character in the low byte.
         e.record(22, {24}).record(108, {100, 200, 2, 0x300, 1, 0, 0, 'o' | 'k' << 8});
       },
       [](const Element& t) { expectText(t, "ok", "Arial", 1, 2, 0.16); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted out = emfOf([&](EmfWriter& e) {
      e.mapMode(3);
      c.records(e);
    });
    ASSERT_EQ(out.elements.size(), 1u);
    c.check(out.elements[0]);
  }
}

TEST(MetafileText, MeasuringCoversText) {
  // MM_TEXT, the text alone: its descent is the lowest point and lands on
  // Y = 0 (0.2 of the 20-pixel height, 0.234375 mm per pixel).
  const Converted out = emfOf([](EmfWriter& e) {
    e.createFont(1, -20, 0, "Arial").selectObject(1).record(22, {24}).textOut(0, 100, units("low"));
  });
  ASSERT_EQ(out.elements.size(), 1u);
  // The descent is 0.2 × 20 × 0.234375 = 0.9375 mm, so the baseline lies that far above zero; the
  // height is 4.6875 mm.
  expectText(out.elements[0], "low", "Arial", 0, 0.2 * 20 * 0.234375, 20 * 0.234375);
}

TEST(MetafileText, GlyphIndicesAndEmptyStringsWriteNothing) {
  const Converted out = emfOf([](EmfWriter& e) {
    // With flag 0x10 the values are glyph numbers of a font, not characters, so there is no text
    // to take from them.
    e.mapMode(3).textOut(0, 0, {36, 72, 80}, true, {}, 0x10).textOut(0, 0, {});  // ETO_GLYPH_INDEX; no characters
  });
  EXPECT_EQ(out.elementCount, 0);
}

TEST(MetafileText, UpdateCpStartsAtTheCurrentPositionAndMovesIt) {
  // TA_UPDATECP: the record's own point is not used; each text starts
  // where the last ended (its spacings, 100 logical units here). MM_TEXT,
  // so the measuring must follow the position as well.
  const Converted out = emfOf([](EmfWriter& e) {
    // Alignment 1 is TA_UPDATECP, combined with the baseline. The points (999, 999) are decoys
    // that would show up in the result if they were used.
    e.createFont(1, -20, 0, "Arial").selectObject(1).record(22, {1 | 24}).moveTo(40, 100);
    e.textOut(999, 999, units("ab"), true, {50, 50}).textOut(999, 999, units("c"));
  });
  ASSERT_EQ(out.elements.size(), 2u);
  expectText(out.elements[0], "ab", "Arial", 10, 0.2 * 20 * 0.234375, 20 * 0.234375);
  // The first text starts at 40 pixels, 10 mm. Its spacings move the position by 50 + 50 to 140
  // pixels, which is 35 mm at 0.25 mm each.
  expectText(out.elements[1], "c", "Arial", 35, 0.2 * 20 * 0.234375, 20 * 0.234375);
}

// --- The WMF forms. ---

TEST(WindowsMetafileDrawing, ObjectsArcsAndText) {
  struct Case {
    std::string name;
    std::function<void(WmfWriter&)> records;
    std::vector<std::int32_t> kinds;
    std::function<void(const Converted&)> check;
  };
  const auto line = [](WmfWriter& w) { w.polyline({{0, 0}, {100, 0}}); };
  const std::vector<Case> cases = {
      {"META_SELECTOBJECT makes an earlier pen current",
       [&](WmfWriter& w) {
         // WMF objects carry no index: each takes a slot in order of creation, so red is 0 and
         // blue is 1. Selecting 0 goes back to red.
         w.createPen(0, 0, kRed).createPen(0, 0, kBlue).record(0x012D, {0});
         line(w);
       },
       {kLine},
       [](const Converted& o) { EXPECT_EQ(o.elements[0].colour, 1); }},
      {"a deleted slot is the next one taken",
       [&](WmfWriter& w) {
         // Deleting slot 0 frees it and the green pen moves in, while blue keeps slot 1. Selecting
         // 1 then 0 therefore draws blue, then green.
         w.createPen(0, 0, kRed).createPen(0, 0, kBlue).record(0x01F0, {0}).createPen(0, 0, kGreen);
         w.record(0x012D, {1});
         line(w);
         w.record(0x012D, {0});
         line(w);
       },
       {kLine, kLine},
       [](const Converted& o) {
         EXPECT_EQ(o.elements[0].colour, 3);
         EXPECT_EQ(o.elements[1].colour, 2);
       }},
      {"brushes take slots too",
       [&](WmfWriter& w) {
         // The brush takes slot 1 and the blue pen slot 2. Selecting 1 changes the brush and
         // leaves the blue pen current.
         w.createPen(0, 0, kRed).record(0x02FC, {0, 0, 0, 0}).createPen(0, 0, kBlue).record(0x012D, {1});
         line(w);
       },
       {kLine},
       [](const Converted& o) { EXPECT_EQ(o.elements[0].colour, 3); }},
      {"META_RESTOREDC brings the pen back",
       [&](WmfWriter& w) {
         w.createPen(0, 0, kRed).record(0x001E, {}).createPen(0, 0, kBlue).record(0x0127, {-1});
         line(w);
       },
       {kLine},
       [](const Converted& o) { EXPECT_EQ(o.elements[0].colour, 1); }},
      {"a null pen draws no line; a polygon's fill stays in the brush's colour",
       [&](WmfWriter& w) {
         // WMF parameters are 16 bits wide, so the colour is split into two words, low word first:
         // 0xFF0000 becomes 0 and 0xFF.
         w.record(0x02FC, {0, static_cast<std::int32_t>(kBlue & 0xFFFF), static_cast<std::int32_t>(kBlue >> 16), 0});
         w.record(0x012D, {0}).createPen(5, 0, kRed);
         line(w);
         w.polygon({{0, 0}, {100, 0}, {0, 100}});
       },
       {kLine},
       [](const Converted& o) { EXPECT_EQ(o.elements[0].colour, 3); }},
      {"META_ARC, META_CHORD, META_PIE, META_ROUNDRECT",
       [](WmfWriter& w) {
         // WMF records list their parameters backwards, y before x: end point (0, 0), start point
         // (200, 0), then bottom, right, top and left. It is the same upper half circle as in the
         // EMF tests.
         w.record(0x0817, {0, 0, 0, 200, 100, 200, -100, 0});
         w.record(0x0830, {0, 0, 0, 200, 100, 200, -100, 0});
         w.record(0x081A, {0, 0, 0, 200, 100, 200, -100, 0});
         w.record(0x061C, {100, 100, 200, 400, 0, 0});
       },
       {kArc, kArc, kLine, kArc, kLine, kArc, kArc, kArc, kArc, kLine, kLine, kLine, kLine},
       [](const Converted& o) { expectArc(o.elements[0], 1, 0, 1, 0, 180); }},
      {"META_TEXTOUT with the selected font",
       [](WmfWriter& w) {
         // The face name starts after nine words and is packed two characters to a word, the first
         // in the low byte. The zero high byte of the last word ends it.
         w.record(0x02FB, {-200, 0, 0, 0, 400, 0, 0, 0, 0, 'T' | 'i' << 8, 'm' | 'e' << 8, 's'});
         w.record(0x012D, {0}).record(0x012E, {24});
         // The count comes first, then the text padded to whole words, then y and x. So 100, 200
         // means x = 2 mm and y = 1 mm.
         w.record(0x0521, {3, 'a' | 'b' << 8, 'c', 100, 200});
       },
       {kText},
       [](const Converted& o) { expectText(o.elements[0], "abc", "Times", 2, 1, 2); }},
      {"META_EXTTEXTOUT with a rectangle and spacings, centred",
       [](WmfWriter& w) {
         w.record(0x012E, {6 | 24});
         // Here y and x come first. The option 4 announces a rectangle, whose four words must be
         // skipped to reach the text. The spacings add up to 100, so centring moves x from 200 to
         // 150 units, or 1.5 mm.
         w.record(0x0A32, {100, 200, 2, 4, 0, 0, 0, 0, 'o' | 'k' << 8, 50, 50});
       },
       {kText},
       [](const Converted& o) { expectText(o.elements[0], "ok", "Arial", 1.5, 1, 0.16); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted out = wmfOf([&](WmfWriter& w) {
      w.mapMode(3);
      c.records(w);
    });
    ASSERT_EQ(kinds(out), c.kinds);
    c.check(out);
  }
}

}  // namespace
}  // namespace varno::metafile::testing
