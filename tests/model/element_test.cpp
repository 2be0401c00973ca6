// SPDX-License-Identifier: Apache-2.0
// Element kinds: factory, bounds, parameter ranges and stream forms.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/drawing_stream.h"
#include "model/element.h"
#include "model_test_util.h"

namespace varno {
namespace {

using testutil::f32At;
using testutil::i32At;
using testutil::streamBytes;
using testutil::tempPath;

// --- Builders of one filled element per kind --------------------------------

std::unique_ptr<Element> makePoint() {
  auto e = std::make_unique<PointElement>();
  e->position = Point3(1, -2, 3);
  return e;
}

// x falls from 4 to -1 while y and z rise, so a box that took start as minimum and end as maximum
// would be wrong in x.
std::unique_ptr<Element> makeLine() {
  auto e = std::make_unique<LineElement>();
  e->start = Point3(4, 5, -6);
  e->end = Point3(-1, 8, 2);
  return e;
}

// The extremes are spread over the points: the largest x and z and the smallest y are in the
// second, the smallest x and largest y in the third, and the smallest z in the first. Skipping any
// one point therefore changes the box.
std::unique_ptr<Element> makePolyline() {
  auto e = std::make_unique<PolylineElement>();
  EXPECT_GE(e->setPointCount(3), 0);
  e->point(0) = Point3(0, 0, 0);
  e->point(1) = Point3(2, -1, 5);
  e->point(2) = Point3(-3, 4, 1);
  return e;
}

// The arc lies in the plane x = 5 and covers only 1.5 radians, yet its expected box is 3 to 7, 4
// to 8 and 5 to 9: the centre plus and minus the radius on each axis. The box is thus a bound that
// ignores plane and span, not a tight fit.
std::unique_ptr<Element> makeArc() {
  auto e = std::make_unique<ArcElement>();
  e->centre = Point3(5, 6, 7);
  e->xAxis = Vector3(0, 1, 0);
  e->yAxis = Vector3(0, 0, 1);
  e->radius = 2;
  e->start = 0.5f;
  e->end = 2.0f;
  return e;
}

std::unique_ptr<Element> makePolylineCurve() {
  auto e = std::make_unique<PolylineCurveElement>();
  EXPECT_GE(e->setPointCount(2), 0);
  e->point(0) = Point3(1, 1, 1);
  e->point(1) = Point3(2, 3, 4);
  return e;
}

// The counts satisfy knots = poles + degree + 1, here 8 = 4 + 3 + 1; reading relies on this to
// derive the degree. The weights run from 1 to 1.75, while the expected box uses the pole
// coordinates as they stand, such as 0 to 9 in y, so the weights must not scale it.
std::unique_ptr<Element> makeSplineCurve() {
  auto e = std::make_unique<SplineCurveElement>();
  e->degree = 3;
  EXPECT_GE(e->setKnotCount(8), 0);
  const float knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  for (int i = 0; i < 8; ++i) e->knot(i) = knots[i];
  EXPECT_GE(e->setPoleCount(4), 0);
  for (int i = 0; i < 4; ++i) e->pole(i) = WeightedPoint(float(i), float(i * i), -float(i), 1.0f + float(i) / 4);
  return e;
}

// Builds one closed triangle in parameter space from two polylines: the second starts where the
// first ends, at (0.75, 0.25), and returns to (0.25, 0.25). Both parameters span 0.25 to 0.75,
// which the range test expects of the trimmed surfaces. Each count is set before the entries it
// covers are filled.
void fillTrim(TrimBoundary& trim) {
  EXPECT_GE(trim.setLoopCount(1), 0);
  TrimLoop& loop = trim.loop(0);
  EXPECT_GE(loop.setPolylineCount(2), 0);
  EXPECT_GE(loop.polyline(0).setPointCount(2), 0);
  loop.polyline(0).point(0) = Point2(0.25f, 0.25f);
  loop.polyline(0).point(1) = Point2(0.75f, 0.25f);
  EXPECT_GE(loop.polyline(1).setPointCount(3), 0);
  loop.polyline(1).point(0) = Point2(0.75f, 0.25f);
  loop.polyline(1).point(1) = Point2(0.5f, 0.75f);
  loop.polyline(1).point(2) = Point2(0.25f, 0.25f);
}

// Two rows by three columns, with x from the column, y from the row and z their product, so mixing
// up rows and columns would change the box of 0 to 2, 0 to 1 and 0 to 2.
std::unique_ptr<Element> makeGridSurface() {
  auto e = std::make_unique<GridSurfaceElement>();
  EXPECT_GE(e->setGrid(2, 3), 0);
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) e->point(r, c) = Point3(float(c), float(r), float(r * c));
  }
  fillTrim(e->trimBoundary);
  return e;
}

// The directions differ in degree, knot count and knot range, so swapping u and v shows up. In u,
// 4 knots = 2 rows + 1 + 1; in v, 6 knots = 3 columns + 2 + 1. Without a trim the ranges are 0 to
// 2 and -1 to 3.
std::unique_ptr<Element> makeSplineSurface() {
  auto e = std::make_unique<SplineSurfaceElement>();
  e->uDegree = 1;
  e->vDegree = 2;
  EXPECT_GE(e->setKnotCounts(4, 6), 0);
  const float uk[4] = {0, 0, 2, 2};
  const float vk[6] = {-1, -1, -1, 3, 3, 3};
  for (int i = 0; i < 4; ++i) e->uKnot(i) = uk[i];
  for (int i = 0; i < 6; ++i) e->vKnot(i) = vk[i];
  EXPECT_GE(e->setPoleGrid(2, 3), 0);
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) e->pole(r, c) = WeightedPoint(float(r), float(c), float(r + c), 1);
  }
  fillTrim(e->trimBoundary);
  return e;
}

// Joins a builder with its type code. An element's own stream form does not hold the code, so a
// test needs it to create the empty element that the bytes are read into.
struct Kind {
  const char* name;
  int32_t type;
  std::function<std::unique_ptr<Element>()> make;
};

// The round trip, truncation and mutation tests loop over this table, so a kind entered here is
// covered by all three. The bounds test has its own table, as it needs expected numbers.
const Kind kKinds[] = {
    {"point", kTypePoint, makePoint},
    {"line", kTypeLine, makeLine},
    {"polyline", kTypePolyline, makePolyline},
    {"arc", kTypeArc, makeArc},
    {"polyline curve", kTypePolylineCurve, makePolylineCurve},
    {"spline curve", kTypeSplineCurve, makeSplineCurve},
    {"grid surface", kTypeGridSurface, makeGridSurface},
    {"spline surface", kTypeSplineSurface, makeSplineSurface},
};

// The tag also names the temporary file. A loop may reuse a tag, because the bytes are already in
// memory when the next call overwrites the file.
std::vector<unsigned char> bytesOf(Element& e, const std::string& tag) {
  int32_t r = 1;
  auto bytes = streamBytes(
      tempPath(tag), [&](DrawingStream& s) { return e.write(s); }, &r);
  EXPECT_EQ(r, 0) << tag;
  return bytes;
}

// --- Factory ------------------------------------------------------------------

TEST(ElementFactoryTest, TypeCodesGiveTheirKindsWithDefaults) {
  // Codes 4, 5 and 6 are accepted as well as 7, and each gives an element whose own type is 7.
  // Codes outside the known set, such as 8 or -1, give null rather than a fallback kind.
  const struct {
    int32_t code;
    int32_t type;  // 0: none
  } cases[] = {{1, 1},   {2, 2},     {3, 3},     {4, 7}, {5, 7}, {6, 7},  {7, 7},   {16, 16},
               {32, 32}, {256, 256}, {512, 512}, {0, 0}, {8, 0}, {-1, 0}, {1000, 0}};
  for (const auto& c : cases) {
    auto e = createElement(c.code);
    if (c.type == 0) {
      EXPECT_EQ(e, nullptr) << c.code;
      continue;
    }
    ASSERT_NE(e, nullptr) << c.code;
    EXPECT_EQ(e->type, c.type) << c.code;
    EXPECT_EQ(e->boundsValid, 0);
    EXPECT_EQ(e->notOwned, 0);
    EXPECT_EQ(e->attributes.count(), 0);
  }
  auto arc = createElement(7);
  const auto& a = static_cast<ArcElement&>(*arc);
  EXPECT_EQ(a.radius, 1.0f);
  EXPECT_EQ(a.end, 2.0f * 3.1415927f);
  EXPECT_EQ(a.arcFlag, 1);
  EXPECT_EQ(a.xAxis.x, 1.0f);
  EXPECT_EQ(a.yAxis.y, 1.0f);
}

// --- Bounds ---------------------------------------------------------------------

TEST(ElementBoundsTest, EveryKindBoxesItsGeometry) {
  const struct {
    const char* name;
    std::function<std::unique_ptr<Element>()> make;
    float box[6];
  } cases[] = {
      {"point", makePoint, {1, 1, -2, -2, 3, 3}},
      {"line", makeLine, {-1, 4, 5, 8, -6, 2}},
      {"polyline", makePolyline, {-3, 2, -1, 4, 0, 5}},
      {"arc", makeArc, {3, 7, 4, 8, 5, 9}},
      {"polyline curve", makePolylineCurve, {1, 2, 1, 3, 1, 4}},
      {"spline curve", makeSplineCurve, {0, 3, 0, 9, -3, 0}},
      {"grid surface", makeGridSurface, {0, 2, 0, 1, 0, 2}},
      {"spline surface", makeSplineSurface, {0, 1, 0, 2, 0, 3}},
  };
  for (const auto& c : cases) {
    auto e = c.make();
    float box[6];
    ASSERT_EQ(e->getBounds(box), 0) << c.name;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(box[i], c.box[i]) << c.name << " bound " << i;
    // getBounds computes the box on demand and leaves it cached, although nothing called
    // computeBounds first.
    EXPECT_EQ(e->boundsValid, 1);
  }
}

TEST(ElementBoundsTest, EmptyElementsHaveNoBoundsAndLeaveOutAlone) {
  std::vector<std::unique_ptr<Element>> empties;
  empties.push_back(std::make_unique<PolylineElement>());
  empties.push_back(std::make_unique<PolylineCurveElement>());
  empties.push_back(std::make_unique<SplineCurveElement>());
  auto grid = std::make_unique<GridSurfaceElement>();
  // One zero dimension is enough to leave no points, even with three rows.
  EXPECT_GE(grid->setGrid(3, 0), 0);
  empties.push_back(std::move(grid));
  auto surface = std::make_unique<SplineSurfaceElement>();
  EXPECT_GE(surface->setPoleGrid(0, 4), 0);
  empties.push_back(std::move(surface));
  for (auto& e : empties) {
    // The fives are a marker: a failed call must not leave a half-built box behind.
    float box[6] = {5, 5, 5, 5, 5, 5};
    EXPECT_EQ(e->getBounds(box), -1) << e->type;
    EXPECT_EQ(box[0], 5.0f) << e->type;
    EXPECT_EQ(e->computeBounds(true), -1) << e->type;
  }
}

// point() gives out a plain reference, so the element cannot notice a write through it. Code that
// moves points after the box was computed must call computeBounds(true), or getBounds keeps
// answering with the old box.
TEST(ElementBoundsTest, CacheIsKeptUntilForcedOrReset) {
  PolylineElement e;
  EXPECT_GE(e.setPointCount(2), 0);
  e.point(1) = Point3(1, 1, 1);
  ASSERT_EQ(e.computeBounds(false), 0);
  e.point(1) = Point3(9, 9, 9);  // a direct change does not reset the cache
  float box[6];
  EXPECT_GE(e.getBounds(box), 0);
  EXPECT_EQ(box[1], 1.0f);
  EXPECT_EQ(e.computeBounds(true), 0);
  EXPECT_GE(e.getBounds(box), 0);
  EXPECT_EQ(box[1], 9.0f);
  EXPECT_GE(e.setPointCount(1), 0);  // setters reset it
  EXPECT_EQ(e.boundsValid, 0);
  // Only point 0 at the origin is left, so the largest x falls from 9 to 0.
  EXPECT_GE(e.getBounds(box), 0);
  EXPECT_EQ(box[1], 0.0f);
}

// --- Parameter ranges ---------------------------------------------------------

TEST(ElementRangeTest, CurvesAndSurfaces) {
  float r2[2];
  // A polyline curve has the range 0 to 1 whatever its points are, while a spline curve takes it
  // from its first and last knot, which is why one without knots has none. The temporary element
  // lives until the end of the whole expression, so the reference into it stays valid during the
  // call.
  ASSERT_EQ(static_cast<CurveElement&>(*makePolylineCurve()).parameterRange(r2), 0);
  EXPECT_EQ(r2[0], 0.0f);
  EXPECT_EQ(r2[1], 1.0f);
  ASSERT_EQ(static_cast<CurveElement&>(*makeSplineCurve()).parameterRange(r2), 0);
  EXPECT_EQ(r2[1], 1.0f);
  SplineCurveElement noKnots;
  EXPECT_EQ(noKnots.parameterRange(r2), -1);

  const struct {
    const char* name;
    std::function<std::unique_ptr<Element>()> make;
    bool trimmed;
    // Order is u min, u max, v min, v max. A trim replaces the natural range: the spline surface
    // gives 0.25 to 0.75 in both directions instead of 0 to 2 and -1 to 3.
    float range[4];
  } cases[] = {
      {"grid, trimmed", makeGridSurface, true, {0.25f, 0.75f, 0.25f, 0.75f}},
      {"grid, untrimmed", makeGridSurface, false, {0, 1, 0, 1}},
      {"spline, trimmed", makeSplineSurface, true, {0.25f, 0.75f, 0.25f, 0.75f}},
      {"spline, untrimmed", makeSplineSurface, false, {0, 2, -1, 3}},
  };
  for (const auto& c : cases) {
    auto e = c.make();
    auto& s = static_cast<SurfaceElement&>(*e);
    if (!c.trimmed) {
      EXPECT_EQ(s.trimBoundary.setLoopCount(0), 0);
    }
    float r4[4];
    ASSERT_EQ(s.parameterRange(r4), 0) << c.name;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r4[i], c.range[i]) << c.name << " " << i;
  }

  // A loop without points offers no range. The call has to fail here rather than fall back to the
  // knots, which are present.
  SplineSurfaceElement badTrim;  // one loop without polylines
  EXPECT_GE(badTrim.setKnotCounts(2, 2), 0);
  EXPECT_GE(badTrim.trimBoundary.setLoopCount(1), 0);
  float r4[4];
  EXPECT_EQ(badTrim.parameterRange(r4), -1);
}

// --- Stream forms ---------------------------------------------------------------

TEST(ElementStreamTest, EveryKindRoundTrips) {
  for (const Kind& k : kKinds) {
    auto original = k.make();
    // Added only to show that it is left behind: the element read back must have none.
    EXPECT_GE(original->attributes.add(std::make_unique<GraphicAttribute>()), 0);
    const auto bytes = bytesOf(*original, "a");
    ASSERT_FALSE(bytes.empty()) << k.name;

    DrawingStream in;
    EXPECT_GE(in.openForReadMemory(bytes.data(), bytes.size()), 0);
    auto back = createElement(k.type);
    // Marked valid beforehand, so that the check below shows reading clears the flag; a stale box
    // would otherwise describe the old geometry.
    back->boundsValid = 1;
    ASSERT_EQ(back->read(in), 0) << k.name;
    // Nothing may be left over: in a list the next element's type code follows directly, so
    // reading too little would misplace all later elements.
    EXPECT_EQ(in.bytesRemaining(), 0) << k.name;
    EXPECT_EQ(back->boundsValid, 0) << k.name;
    EXPECT_EQ(back->attributes.count(), 0) << k.name << ": attributes are not in the stream form";
    // Writing the copy again compares all the streamed fields at once, bit for bit, without naming
    // them per kind.
    EXPECT_EQ(bytesOf(*back, "b"), bytes) << k.name;

    float b1[6], b2[6];
    ASSERT_EQ(original->getBounds(b1), 0);
    ASSERT_EQ(back->getBounds(b2), 0);
    EXPECT_EQ(std::memcmp(b1, b2, sizeof b1), 0) << k.name;
  }
}

TEST(ElementStreamTest, LayoutsOfTheItems) {
  // Arc: centre, axes scaled by the radius, start, end; no flag.
  auto arc = makeArc();
  auto a = bytesOf(*arc, "arc");
  // Eleven floats of 4 bytes: three each for the centre and the two axes, then start and end. The
  // x axis begins at byte 12 and the y axis at 24, so 16 is the y part of the first and 32 the z
  // part of the second.
  ASSERT_EQ(a.size(), 44u);
  EXPECT_EQ(f32At(a, 0), 5.0f);
  EXPECT_EQ(f32At(a, 16), 2.0f);  // xAxis.y × radius
  EXPECT_EQ(f32At(a, 32), 2.0f);  // yAxis.z × radius
  EXPECT_EQ(f32At(a, 36), 0.5f);
  EXPECT_EQ(f32At(a, 40), 2.0f);

  // Spline curve: K, P, first and last knot, the knots, the poles.
  auto curve = makeSplineCurve();
  auto c = bytesOf(*curve, "curve");
  // A head of four 4-byte items, then 8 knots of 4 bytes and 4 poles of 16 bytes, 112 in all.
  ASSERT_EQ(c.size(), 16u + 32 + 64);
  EXPECT_EQ(i32At(c, 0), 8);
  EXPECT_EQ(i32At(c, 4), 4);
  EXPECT_EQ(f32At(c, 12), 1.0f);

  // Polyline curve: count, 0.0, 1.0, points.
  auto pc = makePolylineCurve();
  auto p = bytesOf(*pc, "pc");
  ASSERT_EQ(p.size(), 12u + 24);
  EXPECT_EQ(f32At(p, 4), 0.0f);
  EXPECT_EQ(f32At(p, 8), 1.0f);
}

TEST(ElementStreamTest, SplineReadDerivesTheDegrees) {
  auto curve = makeSplineCurve();
  static_cast<SplineCurveElement&>(*curve).degree = 99;  // not in the stream form
  auto c = bytesOf(*curve, "c");
  DrawingStream in;
  EXPECT_GE(in.openForReadMemory(c.data(), c.size()), 0);
  SplineCurveElement back;
  ASSERT_EQ(back.read(in), 0);
  EXPECT_EQ(back.degree, 3);  // K 8 − P 4 − 1

  auto surface = makeSplineSurface();
  auto s = bytesOf(*surface, "s");
  DrawingStream in2;
  EXPECT_GE(in2.openForReadMemory(s.data(), s.size()), 0);
  SplineSurfaceElement back2;
  ASSERT_EQ(back2.read(in2), 0);
  // The same rule in each direction: 4 knots - 2 rows - 1 = 1, and 6 knots - 3 columns - 1 = 2.
  EXPECT_EQ(back2.uDegree, 1);
  EXPECT_EQ(back2.vDegree, 2);
  EXPECT_EQ(back2.trimBoundary.count(), 1);
  EXPECT_EQ(back2.trimBoundary.loop(0).polyline(1).count(), 3);
}

// Stream form of an arc: centre, x axis, y axis, start, end.
std::vector<float> arcWords(Vector3 x, Vector3 y, float start, float end) {
  return {1, 2, 3, x.x, x.y, x.z, y.x, y.y, y.z, start, end};
}

TEST(ElementStreamTest, ArcReadTakesRadiusFromTheAxisAndLimitsTheSpan) {
  // 2π − 0.001 with the float π, rounded to float: 6.28218555, a little
  // above the bound itself (6.2821854820...), so a span of exactly this
  // float is above the bound and is limited too.
  const float limit = static_cast<float>(static_cast<double>(2.0f * 3.1415927f) - 0.001);
  // The radius is the length of the x axis alone. A span at or above the limit loses its start
  // too: 1 to 8 becomes 0 to the limit, while 1 to 7.28 stays as it is. Adding 0.5 to the limit is
  // exact, since 6.28 and 6.78 share the float spacing of the range 4 to 8, so that case really
  // hits the limit. A zero axis gives -1, but the remaining values are still set and the other
  // axis is still normalised.
  const struct {
    const char* what;
    std::vector<float> words;
    int32_t result;
    float radius, start, end;
    float yLength;  // length of the y axis after the read
  } cases[] = {
      {"radius 2", arcWords({2, 0, 0}, {0, 2, 0}, 0, 1), 0, 2, 0, 1, 1},
      {"full circle", arcWords({0, 3, 0}, {0, 0, 3}, 0, 2.0f * 3.1415927f), 0, 3, 0, limit, 1},
      {"span above 2π", arcWords({1, 0, 0}, {0, 1, 0}, 1, 8), 0, 1, 0, limit, 1},
      {"span of the limit itself", arcWords({1, 0, 0}, {0, 1, 0}, 0.5f, 0.5f + limit), 0, 1, 0, limit, 1},
      {"span just below the limit", arcWords({1, 0, 0}, {0, 1, 0}, 1, 1 + 6.28f), 0, 1, 1, 1 + 6.28f, 1},
      {"zero x axis", arcWords({0, 0, 0}, {0, 4, 0}, 0, 1), -1, 0, 0, 1, 1},
      {"zero y axis", arcWords({1, 0, 0}, {0, 0, 0}, 0, 1), -1, 1, 0, 1, 0},
  };
  for (const auto& c : cases) {
    DrawingStream in;
    EXPECT_GE(in.openForReadMemory(c.words.data(), c.words.size() * 4), 0);
    ArcElement arc;
    EXPECT_EQ(arc.read(in), c.result) << c.what;
    // This holds for the refused arcs too: the axes are judged only after the whole item has been
    // read.
    EXPECT_EQ(in.bytesRemaining(), 0) << c.what << ": all items are consumed";
    EXPECT_FLOAT_EQ(arc.radius, c.radius) << c.what;
    EXPECT_EQ(arc.start, c.start) << c.what;
    EXPECT_EQ(arc.end, c.end) << c.what;
    EXPECT_NEAR(arc.yAxis.length(), c.yLength, 1e-6) << c.what << ": both axes are normalised";
    if (c.result == 0) {
      EXPECT_NEAR(arc.xAxis.length(), 1.0f, 1e-6) << c.what;
      EXPECT_NEAR(arc.yAxis.length(), 1.0f, 1e-6) << c.what;
    }
  }
}

// --- Hostile input ------------------------------------------------------------

TEST(ElementStreamTest, EveryTruncationFailsWithReadCode) {
  for (const Kind& k : kKinds) {
    auto e = k.make();
    const auto bytes = bytesOf(*e, "t");
    // Cuts at each length from 0 to one byte short, so also inside a number and between two items.
    // A cut must give the read code -10, not -1, which is kept for data that is complete but
    // unusable.
    for (size_t n = 0; n < bytes.size(); ++n) {
      DrawingStream in;
      EXPECT_GE(in.openForReadMemory(bytes.data(), n), 0);
      auto back = createElement(k.type);
      back->boundsValid = 1;
      EXPECT_EQ(back->read(in), -10) << k.name << " cut at " << n;
      EXPECT_EQ(back->boundsValid, 0) << k.name;
    }
  }
}

TEST(ElementStreamTest, CountsBeyondTheStreamAreRefusedBeforeAllocating) {
  const int32_t big = 0x7fffffff;
  // The products matter as much as the single counts. 65536 x 65536 is 2^32 and wraps to 0 in 32
  // bits, and 46341 x 46341 is 2147488281, just above the largest int32, so a size check done in
  // 32 bits would let them through.
  const struct {
    int32_t type;
    std::vector<int32_t> words;  // leading counts, then a few zero words
  } cases[] = {
      {kTypePolyline, {big}},
      {kTypePolyline, {-1}},
      {kTypePolylineCurve, {big}},
      {kTypePolylineCurve, {-7}},
      {kTypeSplineCurve, {big, 4}},
      {kTypeSplineCurve, {8, big}},
      {kTypeSplineCurve, {-1, 0}},
      {kTypeSplineCurve, {0, -1}},
      {kTypeGridSurface, {big, big}},
      {kTypeGridSurface, {65536, 65536}},
      {kTypeGridSurface, {-2, 3}},
      {kTypeSplineSurface, {big, big, 1, 1}},
      {kTypeSplineSurface, {2, 2, big, big}},
      {kTypeSplineSurface, {2, 2, 46341, 46341}},
      {kTypeSplineSurface, {2, 2, 1, -1}},
      // grid and surface whose trim loop count is too large
      {kTypeGridSurface, {0, 0, 0, 0, 0, 0, big}},
      {kTypeSplineSurface, {0, 0, 0, 0, 0, 0, 0, 0, big}},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> words = c.words;
    // The padding keeps some data after the counts, so the streams do not simply end there.
    words.resize(words.size() + 4, 0);
    DrawingStream in;
    EXPECT_GE(in.openForReadMemory(words.data(), words.size() * 4), 0);
    auto e = createElement(c.type);
    EXPECT_EQ(e->read(in), -10) << c.type << " " << c.words[0];
  }
}

TEST(ElementStreamTest, MutatedStreamsNeverReadOutsideTheirData) {
  // Deterministic mutations of sound streams: single bytes and whole words
  // replaced, including counts. Any result code is fine; the sanitizer build
  // shows that nothing is read or allocated beyond what the bytes allow.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The multiplication wraps, which is defined for unsigned values. The shift drops the lowest
    // bits, which repeat after short periods in this kind of generator.
    return seed >> 8;
  };
  // Values at the edges of a count: as int32, 0xffffffff is -1, 0x7fffffff the largest and
  // 0x80000000 the smallest value, and 0x40000000 times 4 wraps to 0 in 32 bits.
  const uint32_t words[] = {0, 1, 0xffffffffu, 0x7fffffffu, 0x80000000u, 0x40000000u, 1000, 3};
  for (const Kind& k : kKinds) {
    auto e = k.make();
    const auto sound = bytesOf(*e, "m");
    for (int round = 0; round < 400; ++round) {
      std::vector<unsigned char> bytes = sound;
      const size_t at = next() % bytes.size();
      if (round % 2 == 0) {
        bytes[at] = static_cast<unsigned char>(next());
      } else {
        const uint32_t w = words[next() % (sizeof words / sizeof words[0])];
        // Rounds down to a word boundary, so that a whole count or float is replaced: position 10
        // gives 8.
        const size_t word = (at / 4) * 4;
        if (word + 4 <= bytes.size()) std::memcpy(bytes.data() + word, &w, 4);
      }
      // Also cuts 0 to 2 bytes from the end, so a changed value and a short stream can meet in one
      // round.
      bytes.resize(bytes.size() - next() % 3);
      DrawingStream in;
      EXPECT_GE(in.openForReadMemory(bytes.data(), bytes.size()), 0);
      auto back = createElement(k.type);
      const int32_t r = back->read(in);
      EXPECT_TRUE(r == 0 || r == -1 || r == -10) << k.name << " gave " << r;
      // Whatever was read, asking for the bounds must stay inside the data
      // (an element left without points has none: -1).
      float box[6];
      // Asked even after a failed read, because the element may then be partly filled and its
      // counts must still agree with its arrays.
      const int32_t bounds = back->getBounds(box);
      EXPECT_TRUE(bounds == 0 || bounds == -1) << k.name << " bounds gave " << bounds;
    }
  }
}

TEST(ElementStreamTest, EmptyKnotArraysReadAndWriteSafely) {
  // K = 0 and P = 0: the two single knots have no place to go.
  const int32_t words[4] = {0, 0, 0, 0};
  DrawingStream in;
  EXPECT_GE(in.openForReadMemory(words, sizeof words), 0);
  SplineCurveElement curve;
  ASSERT_EQ(curve.read(in), 0);
  EXPECT_EQ(curve.knotCount(), 0);
  // The derived degree is 0 - 0 - 1 = -1, and it is accepted. Writing then has no first or last
  // knot to take and puts 0.0 for both, which gives the 16 zero bytes below.
  EXPECT_EQ(curve.degree, -1);
  const auto bytes = bytesOf(curve, "w");
  EXPECT_EQ(bytes, std::vector<unsigned char>(16, 0));
}

TEST(ElementStreamTest, WriteFailureIsReported) {
  if (!testutil::fileExists("/dev/full")) GTEST_SKIP() << "/dev/full is not available";
  auto e = std::make_unique<PolylineElement>();
  EXPECT_GE(e->setPointCount(100000), 0);  // more than any stream buffer holds
  DrawingStream out;
  ASSERT_EQ(out.openForWrite("/dev/full"), 0);
  EXPECT_EQ(e->write(out), -20);
}

}  // namespace
}  // namespace varno
