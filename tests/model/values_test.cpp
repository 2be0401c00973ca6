// SPDX-License-Identifier: Apache-2.0
// Geometry values, attributes and trim structures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "model/attribute.h"
#include "model/drawing_stream.h"
#include "model/geometry.h"
#include "model/trim.h"
#include "model_test_util.h"

namespace varno {
namespace {

using testutil::streamBytes;
using testutil::tempPath;

// --- Vector3 ----------------------------------------------------------------

struct NormaliseCase {
  // For a result of -1 the test ignores out and compares the vector with in byte for byte.
  Vector3 in;
  int32_t result;
  Vector3 out;
};

TEST(Vector3Test, NormaliseScalesToUnitOrRefusesTinyVectors) {
  // A length kept in a float would not do: the vector with two components of 3e38 has a length of
  // about 4.24e38, beyond the float range, yet it has to give 1 / sqrt(2) twice. At the lower
  // limit, the next float above 1e-6f is already accepted.
  const NormaliseCase cases[] = {
      {{3, 0, 4}, 0, {0.6f, 0, 0.8f}},
      {{0, 0, 0}, -1, {0, 0, 0}},
      {{5e-7f, 0, 0}, -1, {5e-7f, 0, 0}},
      {{1e-6f, 0, 0}, -1, {1e-6f, 0, 0}},  // the float 1e-6f is below 1e-6
      {{0, 0, std::nextafter(1e-6f, 1.0f)}, 0, {0, 0, 1}},
      {{0, -2, 0}, 0, {0, -1, 0}},
      {{NAN, 0, 0}, -1, {NAN, 0, 0}},
      {{0, 1e20f, 0}, 0, {0, 1, 0}},  // the float square would overflow
      {{3e38f, 0, 3e38f}, 0, {0.70710677f, 0, 0.70710677f}},
      {{INFINITY, 0, 0}, -1, {INFINITY, 0, 0}},
  };
  for (const auto& c : cases) {
    Vector3 v = c.in;
    EXPECT_EQ(v.normalise(), c.result) << c.in.x << "," << c.in.y << "," << c.in.z;
    if (c.result == 0) {
      EXPECT_NEAR(v.x, c.out.x, 1e-6);
      EXPECT_NEAR(v.y, c.out.y, 1e-6);
      EXPECT_NEAR(v.z, c.out.z, 1e-6);
      EXPECT_NEAR(v.length(), 1.0f, 1e-6);
    } else {
      // memcmp is used because NaN does not compare equal to itself. The 12 bytes span x, y and z,
      // which have to lie next to each other in Vector3.
      EXPECT_EQ(std::memcmp(&v.x, &c.in.x, 12), 0) << "left unchanged";
    }
  }
}

TEST(Vector3Test, CrossAndScaled) {
  const Vector3 x(1, 0, 0), y(0, 1, 0);
  const Vector3 z = x.cross(y);
  EXPECT_EQ(z.x, 0.0f);
  EXPECT_EQ(z.y, 0.0f);
  EXPECT_EQ(z.z, 1.0f);
  // 2 * 6 - 3 * 5 = -3, 3 * 4 - 1 * 6 = 6 and 1 * 5 - 2 * 4 = -3; swapping the operands would flip
  // all three signs.
  const Vector3 c = Vector3(1, 2, 3).cross(Vector3(4, 5, 6));
  EXPECT_EQ(c.x, -3.0f);
  EXPECT_EQ(c.y, 6.0f);
  EXPECT_EQ(c.z, -3.0f);
  const Vector3 s = Vector3(1, -2, 3).scaled(2);
  EXPECT_EQ(s.x, 2.0f);
  EXPECT_EQ(s.y, -4.0f);
  EXPECT_EQ(s.z, 6.0f);
}

// --- Attributes -------------------------------------------------------------

TEST(AttributeTest, FactoryKnowsOnlyGraphicAndList) {
  const struct {
    int32_t key;
    bool made;
  } cases[] = {{1, true}, {4096, true}, {2, false}, {0, false}, {-1, false}};
  for (const auto& c : cases) {
    auto a = createAttribute(c.key);
    EXPECT_EQ(a != nullptr, c.made) << c.key;
    if (a) {
      EXPECT_EQ(a->key, c.key);
    }
  }
  auto g = createAttribute(1);
  auto* graphic = dynamic_cast<GraphicAttribute*>(g.get());
  ASSERT_NE(graphic, nullptr);
  EXPECT_EQ(graphic->level, 1);
  EXPECT_EQ(graphic->colour, 1);
  EXPECT_EQ(graphic->thirdValue, 1);
  EXPECT_EQ(graphic->isList(), 0);
  EXPECT_EQ(createAttribute(4096)->isList(), 1);
}

TEST(AttributeTest, ListKeepsOrderAndFindsTheFirstOfAKey) {
  AttributeList list;
  auto a = std::make_unique<GraphicAttribute>();
  a->colour = 3;
  auto b = std::make_unique<AttributeList>();
  auto c = std::make_unique<GraphicAttribute>();
  c->colour = 5;
  // The raw pointers are taken before the moves, which leave a and b null. They show later that
  // the list holds the very objects it was given, not copies.
  Attribute* first = a.get();
  Attribute* second = b.get();
  EXPECT_EQ(list.add(std::move(a)), 1);
  EXPECT_EQ(list.add(std::move(b)), 2);
  EXPECT_EQ(list.add(std::move(c)), 3);
  EXPECT_EQ(list.add(nullptr), -1);
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list.at(0), first);
  EXPECT_EQ(list.at(1), second);
  // a and c both have key 1; the search returns a, which was added first.
  EXPECT_EQ(list.findAttribute(1), first);
  EXPECT_EQ(list.findAttribute(4096), second);
  EXPECT_EQ(list.findAttribute(7), nullptr);
  EXPECT_EQ(list.at(3), nullptr);
}

TEST(AttributeTest, ListRoundTripsThroughItsStreamForm) {
  AttributeList list;
  auto g = std::make_unique<GraphicAttribute>();
  g->level = 12;
  g->colour = -3;
  EXPECT_GE(list.add(std::move(g)), 0);
  auto inner = std::make_unique<AttributeList>();
  inner->add(std::make_unique<GraphicAttribute>());
  EXPECT_GE(list.add(std::move(inner)), 0);

  int32_t written = 1;
  const auto bytes = streamBytes(
      tempPath("a"), [&](DrawingStream& s) { return list.write(s); }, &written);
  EXPECT_EQ(written, 0);
  // count 2; key 1, 12, -3, 1; key 4096, count 1, key 1, 1, 1, 1
  EXPECT_EQ(bytes.size(), 4u * 11);

  DrawingStream in;
  EXPECT_GE(in.openForReadMemory(bytes.data(), bytes.size()), 0);
  AttributeList back;
  // read returns the number of attributes at the top level: the nested list counts as one, and its
  // own attribute is not added.
  EXPECT_EQ(back.read(in), 2);
  auto* g2 = dynamic_cast<GraphicAttribute*>(back.findAttribute(1));
  ASSERT_NE(g2, nullptr);
  EXPECT_EQ(g2->level, 12);
  EXPECT_EQ(g2->colour, -3);
  auto* inner2 = dynamic_cast<AttributeList*>(back.findAttribute(4096));
  ASSERT_NE(inner2, nullptr);
  EXPECT_EQ(inner2->count(), 1);
}

TEST(AttributeTest, ListReadFailures) {
  const struct {
    const char* what;
    std::vector<int32_t> words;
    // Attributes read in full before a failure stay in the list, and kept is their number. For {2,
    // 1, 4, 5, 6, 2} the first attribute (key 1, values 4, 5, 6) is stored, then createAttribute
    // does not know key 2: result -1, kept 1. With {1, 1, 4, 5} the third value is missing, so the
    // result is -10 and the half-read attribute is dropped.
    int32_t result;
    int32_t kept;
  } cases[] = {
      {"count 0", {0}, 0, 0},
      {"negative count", {-5}, 0, 0},
      {"unknown key", {2, 1, 4, 5, 6, 2}, -1, 1},
      {"truncated attribute", {1, 1, 4, 5}, -10, 0},
      {"missing key", {3, 1, 4, 5, 6}, -10, 1},
      {"empty stream", {}, -10, 0},
  };
  for (const auto& c : cases) {
    DrawingStream in;
    // For the empty case the size is 0 and data() may be null; the open must still succeed, and
    // the first read then gives -10.
    EXPECT_GE(in.openForReadMemory(c.words.data(), c.words.size() * 4), 0);
    AttributeList list;
    EXPECT_EQ(list.read(in), c.result) << c.what;
    EXPECT_EQ(list.count(), c.kept) << c.what;
  }
}

TEST(AttributeTest, DeeplyNestedListsInAStreamAreRefused) {
  // Every level is "count 1, key 4096": without a limit the reading would
  // recurse once per eight bytes.
  std::vector<int32_t> words;
  for (int i = 0; i < 100000; ++i) {
    words.push_back(1);
    words.push_back(4096);
  }
  // The innermost list has count 0, so the stream is complete: the expected -1 comes from the
  // nesting limit and not from a shortage of data, which would give -10.
  words.push_back(0);
  DrawingStream in;
  EXPECT_GE(in.openForReadMemory(words.data(), words.size() * 4), 0);
  AttributeList list;
  EXPECT_EQ(list.read(in), -1);
}

// --- Trim structures --------------------------------------------------------

UvPolyline makePolyline(std::initializer_list<Point2> points) {
  UvPolyline p;
  EXPECT_GE(p.setPointCount(static_cast<int32_t>(points.size())), 0);
  int32_t i = 0;
  for (const Point2& q : points) p.point(i++) = q;
  return p;
}

TEST(TrimTest, PolylineBoxReverseAndCopy) {
  UvPolyline p = makePolyline({{0, 0}, {1, 5}, {2, -1}, {3, 2}, {4, 4}});
  // getBox fills the box as least u, greatest u, least v, greatest v. The 9s lie outside the
  // result, so an entry left unwritten would show.
  float box[4] = {9, 9, 9, 9};
  EXPECT_EQ(p.getBox(box), 0);
  EXPECT_EQ(box[0], 0.0f);
  EXPECT_EQ(box[1], 4.0f);
  EXPECT_EQ(box[2], -1.0f);
  EXPECT_EQ(box[3], 5.0f);

  EXPECT_GE(p.reverse(), 0);
  const float us[5] = {4, 3, 2, 1, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.point(i).u, us[i]);

  UvPolyline copy;
  EXPECT_GE(copy.copyFrom(p), 0);
  EXPECT_EQ(copy.count(), 5);
  // The box cached by getBox above is still valid after reverse, since the order of the points
  // does not affect it, and copyFrom hands it on.
  EXPECT_EQ(copy.boxValid, 1);
  EXPECT_EQ(copy.box[3], 5.0f);
  EXPECT_EQ(copy.point(0).u, 4.0f);

  UvPolyline empty;
  float untouched[4] = {7, 7, 7, 7};
  EXPECT_EQ(empty.getBox(untouched), -1);
  EXPECT_EQ(untouched[0], 7.0f);
  EXPECT_EQ(p.setPointCount(-1), -1);
  EXPECT_EQ(p.count(), 5);
}

TEST(TrimTest, SwapPolylinesExchangesPointsAndBoxes) {
  TrimLoop loop;
  EXPECT_GE(loop.setPolylineCount(2), 0);
  loop.polyline(0) = makePolyline({{0, 0}, {1, 1}});
  loop.polyline(1) = makePolyline({{5, 5}, {6, 6}, {7, 7}});
  float box[4];
  // Of the two polylines, this one alone gets a cached box. After the swap the box must have moved
  // to slot 0 together with its points, while slot 1 holds a polyline without one.
  EXPECT_GE(loop.polyline(1).getBox(box), 0);
  EXPECT_EQ(loop.swapPolylines(0, 1), 0);
  EXPECT_EQ(loop.polyline(0).count(), 3);
  EXPECT_EQ(loop.polyline(0).boxValid, 1);
  EXPECT_EQ(loop.polyline(0).box[1], 7.0f);
  EXPECT_EQ(loop.polyline(1).count(), 2);
  EXPECT_EQ(loop.polyline(1).boxValid, 0);
  EXPECT_EQ(loop.swapPolylines(0, 2), -1);
  EXPECT_EQ(loop.swapPolylines(-1, 0), -1);
  EXPECT_EQ(loop.pointTotal(), 5);
}

TEST(TrimTest, BoundaryClosesItsLoopsBeforeTakingTheBox) {
  TrimBoundary boundary;
  EXPECT_GE(boundary.setLoopCount(2), 0);
  TrimLoop& a = boundary.loop(0);
  EXPECT_GE(a.setPolylineCount(2), 0);
  // The end points miss the starts they should meet: (2, 0.1) against (2, 0) of the next polyline,
  // and (0, 0.2) against (0, 0), since the last polyline joins back to the first. getBox
  // overwrites each end with that start.
  a.polyline(0) = makePolyline({{0, 0}, {1, 0}, {2, 0.1f}});
  a.polyline(1) = makePolyline({{2, 0}, {2, 2}, {0, 2}, {0, 0.2f}});
  // Stores a box while the end point is still at v = 0.1, so that getBox meets one taken before
  // the loop was closed.
  EXPECT_GE(a.polyline(0).computeBox(false), 0);
  TrimLoop& b = boundary.loop(1);
  EXPECT_GE(b.setPolylineCount(1), 0);
  b.polyline(0) = makePolyline({{-1, 3}, {9, 3}, {-1, 4}});

  float box[4];
  ASSERT_EQ(boundary.getBox(box), 0);
  EXPECT_EQ(a.polyline(0).point(2).u, 2.0f);  // the second's first point
  EXPECT_EQ(a.polyline(0).point(2).v, 0.0f);
  EXPECT_EQ(a.polyline(1).point(3).v, 0.0f);  // the first's first point
  EXPECT_EQ(b.polyline(0).point(2).u, -1.0f);
  EXPECT_EQ(b.polyline(0).point(2).v, 3.0f);
  EXPECT_EQ(box[0], -1.0f);
  EXPECT_EQ(box[1], 9.0f);
  EXPECT_EQ(box[2], 0.0f);
  EXPECT_EQ(box[3], 3.0f);  // (−1, 4) was closed onto (−1, 3)
  // getBox leaves the totals filled in as well: 2 + 1 polylines and 3 + 4 + 3 points. Closing
  // moves end points but adds none.
  EXPECT_EQ(boundary.polylineTotal, 3);
  EXPECT_EQ(boundary.pointTotal, 10);
  EXPECT_EQ(boundary.boxValid, 1);
}

TEST(TrimTest, BoundaryWithEmptyPartsHasNoBoxAndIsLeftAlone) {
  const struct {
    const char* what;
    int loops;
    int polylines;
    int points;
  } cases[] = {{"no loops", 0, 0, 0}, {"loop without polylines", 1, 0, 0}, {"polyline without points", 1, 2, 0}};
  for (const auto& c : cases) {
    TrimBoundary boundary;
    EXPECT_GE(boundary.setLoopCount(c.loops), 0);
    if (c.loops > 0) {
      EXPECT_GE(boundary.loop(0).setPolylineCount(c.polylines), 0);
      // The first polyline stays empty and the second gets a point: a single empty polyline is
      // enough to deny the whole boundary a box.
      if (c.polylines > 1) boundary.loop(0).polyline(1) = makePolyline({{1, 1}});
    }
    float box[4] = {8, 8, 8, 8};
    EXPECT_EQ(boundary.getBox(box), -1) << c.what;
    EXPECT_EQ(box[0], 8.0f) << c.what;
    EXPECT_EQ(boundary.boxValid, 0) << c.what;
  }
}

TEST(TrimTest, BoundaryStreamFormRoundTripsAndRefusesHugeCounts) {
  TrimBoundary boundary;
  EXPECT_GE(boundary.setLoopCount(1), 0);
  EXPECT_GE(boundary.loop(0).setPolylineCount(2), 0);
  boundary.loop(0).polyline(0) = makePolyline({{0, 0}, {1, 0}});
  boundary.loop(0).polyline(1) = makePolyline({{1, 0}, {0.5f, 1}, {0, 0}});
  const auto bytes = streamBytes(tempPath("t"), [&](DrawingStream& s) { return boundary.write(s); });
  // Loop count, polyline count, then for each polyline its point count and 8 bytes per point: 4 +
  // 4 + 20 + 28 = 56.
  ASSERT_EQ(bytes.size(), 4u + 4 + (4 + 16) + (4 + 24));

  DrawingStream in;
  EXPECT_GE(in.openForReadMemory(bytes.data(), bytes.size()), 0);
  TrimBoundary back;
  ASSERT_EQ(back.read(in), 0);
  ASSERT_EQ(back.count(), 1);
  ASSERT_EQ(back.loop(0).count(), 2);
  EXPECT_EQ(back.loop(0).polyline(1).count(), 3);
  EXPECT_EQ(back.loop(0).polyline(1).point(1).v, 1.0f);

  // Every prefix fails with -10, and so do counts the stream cannot hold.
  for (size_t n = 0; n < bytes.size(); ++n) {
    DrawingStream cut;
    EXPECT_GE(cut.openForReadMemory(bytes.data(), n), 0);
    TrimBoundary t;
    EXPECT_EQ(t.read(cut), -10) << n << " bytes";
  }
  // A size worked out in 32 bits would let the third row through: 0x40000000 points of 8 bytes are
  // 2^33, which wraps to 0. Negative counts are refused here too, whereas AttributeList::read
  // takes them as an empty list.
  const int32_t hostile[][4] = {{0x7fffffff, 0, 0, 0}, {1, 0x7fffffff, 0, 0}, {1, 1, 0x40000000, 0},
                                {-1, 0, 0, 0},         {1, -3, 0, 0},         {1, 1, -1, 0}};
  for (const auto& h : hostile) {
    DrawingStream s;
    EXPECT_GE(s.openForReadMemory(h, sizeof h), 0);
    TrimBoundary t;
    EXPECT_EQ(t.read(s), -10) << h[0] << " " << h[1] << " " << h[2];
  }
}

}  // namespace
}  // namespace varno
