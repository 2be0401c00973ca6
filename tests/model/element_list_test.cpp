// SPDX-License-Identifier: Apache-2.0
// ElementList: growth, ownership, cached bounds and stream form.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/drawing_model.h"
#include "model/drawing_stream.h"
#include "model/element_list.h"
#include "model_test_util.h"

namespace varno {
namespace {

using testutil::streamBytes;
using testutil::tempPath;

// Exercises ElementList through its public calls: an add hands over a unique_ptr, and the tests
// then check return codes, stored order, who destroys an element, the cached box and the stream
// form. Points with a known position stand in as elements, and a probe counts destructions in an
// int that the test owns. The round trip writes through a real file and reads the bytes back from
// memory, while broken input is built as raw 32-bit words. Codes here are -1 for a refusal, -10
// for a failed read and -20 for a failed write.
std::unique_ptr<Element> pointAt(float x, float y, float z) {
  auto p = std::make_unique<PointElement>();
  p->position = Point3(x, y, z);
  return p;
}

// Counts destructions, to show who destroys an element.
struct Probe : PointElement {
  explicit Probe(int* destroyed) : destroyed_(destroyed) {}
  ~Probe() override { ++*destroyed_; }
  // Borrowed from the test, so the counter must outlive each Probe, including those still held by
  // a list.
  int* destroyed_;
};

// Mode 2 doubles: the ninth add finds 8 slots full and goes to 16. Mode 1 adds the increment: the
// eleventh add goes from 10 to 20. Mode 0, and mode 7 despite its increment of 5, grow by one
// slot.
TEST(ElementListTest, CapacityGrowsByMode) {
  const struct {
    int32_t mode;
    int32_t increment;
    std::vector<int32_t> capacities;  // after each of the adds
  } cases[] = {
      {2, 1, {1, 2, 4, 4, 8, 8, 8, 8, 16}},
      {1, 10, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 20}},
      {1, 0, {1, 2, 3}},  // an increment below 1 counts as 1
      {0, 1, {1, 2, 3, 4}},
      {7, 5, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    ElementList list(c.mode, c.increment);
    for (size_t i = 0; i < c.capacities.size(); ++i) {
      // addElement returns the new count, not the index of the element, so the first add gives 1.
      EXPECT_EQ(list.addElement(pointAt(0, 0, 0)), static_cast<int32_t>(i + 1));
      EXPECT_EQ(list.capacity(), c.capacities[i]) << "mode " << c.mode << " add " << i + 1;
    }
  }
  ElementList defaults;
  EXPECT_EQ(defaults.growthMode(), 2);
  EXPECT_EQ(defaults.increment(), 1);
  EXPECT_EQ(defaults.addElement(nullptr), -1);
  EXPECT_EQ(defaults.count(), 0);
}

TEST(ElementListTest, RemoveHandsTheElementBackAndKeepsOrder) {
  int destroyed = 0;
  ElementList list;
  Element* raw[4];
  for (int i = 0; i < 4; ++i) {
    auto p = std::make_unique<Probe>(&destroyed);
    raw[i] = p.get();
    EXPECT_GE(list.addElement(std::move(p)), 0);
  }
  std::unique_ptr<Element> taken;
  // With four elements the valid indices are 0 to 3; a refused removal must leave both the list
  // and the taker untouched.
  EXPECT_EQ(list.removeElementAt(4, &taken), -1);
  EXPECT_EQ(list.removeElementAt(-1, &taken), -1);
  EXPECT_EQ(list.count(), 4);
  EXPECT_EQ(taken, nullptr);

  // The result is the number of elements left, so removing one of four gives 3.
  EXPECT_EQ(list.removeElementAt(1, &taken), 3);
  EXPECT_EQ(taken.get(), raw[1]);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(list.elementAt(0), raw[0]);
  EXPECT_EQ(list.elementAt(1), raw[2]);
  EXPECT_EQ(list.elementAt(2), raw[3]);
  EXPECT_EQ(list.elementAt(3), nullptr);
  taken.reset();
  EXPECT_EQ(destroyed, 1);

  EXPECT_EQ(list.removeElementAt(0), 2);  // without a taker it is destroyed
  EXPECT_EQ(destroyed, 2);
  {
    DrawingModel model;
    EXPECT_GE(model.elements.addElement(std::make_unique<Probe>(&destroyed)), 0);
  }
  EXPECT_EQ(destroyed, 3);  // the model's list destroys what it holds
}

TEST(ElementListTest, BoundsWidenWhileValidAndBecomeInvalidRatherThanWrong) {
  ElementList list;
  float box[6] = {4, 4, 4, 4, 4, 4};
  EXPECT_EQ(list.getBounds(box), -1);
  EXPECT_EQ(box[0], 4.0f);

  EXPECT_GE(list.addElement(pointAt(1, 2, 3)), 0);
  ASSERT_EQ(list.getBounds(box), 0);
  // A box is min x, max x, min y, max y, min z, max z, so one point gives each coordinate twice.
  const float one[6] = {1, 1, 2, 2, 3, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(box[i], one[i]);

  // The union of (1, 2, 3) and (-10, 20, 3) runs from -10 to 1 in x and from 2 to 20 in y, which
  // are box[0] and box[3] below.
  EXPECT_GE(list.addElement(pointAt(-10, 20, 3)), 0);  // widens at once
  EXPECT_EQ(list.boundsValid, 1);
  EXPECT_GE(list.getBounds(box), 0);
  EXPECT_EQ(box[0], -10.0f);
  EXPECT_EQ(box[3], 20.0f);

  EXPECT_GE(list.addElement(std::make_unique<PolylineElement>()), 0);  // no bounds
  EXPECT_EQ(list.boundsValid, 0);
  EXPECT_EQ(list.getBounds(box), -1);
  EXPECT_EQ(box[0], -10.0f);

  EXPECT_GE(list.removeElementAt(2), 0);
  EXPECT_EQ(list.getBounds(box), 0);
  EXPECT_EQ(list.computeBounds(true), 0);
}

TEST(ElementListTest, StreamFormRoundTrips) {
  ElementList list;
  EXPECT_GE(list.addElement(pointAt(1, 2, 3)), 0);
  auto arc = std::make_unique<ArcElement>();
  arc->radius = 2;
  EXPECT_GE(list.addElement(std::move(arc)), 0);
  auto poly = std::make_unique<PolylineElement>();
  EXPECT_GE(poly->setPointCount(2), 0);
  poly->point(1) = Point3(4, 5, 6);
  EXPECT_GE(list.addElement(std::move(poly)), 0);
  auto surface = std::make_unique<SplineSurfaceElement>();
  EXPECT_GE(surface->setKnotCounts(2, 2), 0);
  EXPECT_GE(surface->setPoleGrid(1, 1), 0);
  EXPECT_GE(list.addElement(std::move(surface)), 0);

  // Starts at a value that is not success, so the 0 below can only come from the write.
  int32_t written = 1;
  const auto bytes = streamBytes(
      tempPath("l"), [&](DrawingStream& s) { return list.write(s); }, &written);
  EXPECT_EQ(written, 0);

  DrawingStream in;
  EXPECT_GE(in.openForReadMemory(bytes.data(), bytes.size()), 0);
  ElementList back;
  EXPECT_GE(back.addElement(pointAt(0, 0, 0)), 0);  // reading appends
  EXPECT_GE(back.computeBounds(false), 0);
  // The result is the total count: one element already there plus four read. The bounds were made
  // valid just before, to show that reading clears them.
  EXPECT_EQ(back.read(in), 5);
  EXPECT_EQ(back.boundsValid, 0);
  const int32_t types[5] = {1, 1, 7, 3, 512};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(back.elementAt(i)->type, types[i]);
  EXPECT_EQ(static_cast<ArcElement*>(back.elementAt(2))->radius, 2.0f);
  EXPECT_EQ(static_cast<PolylineElement*>(back.elementAt(3))->point(1).z, 6.0f);
}

TEST(ElementListTest, ReadFailuresKeepWhatWasRead) {
  // The stream is a count, then for each element its type code and its body. In "unknown type" the
  // count promises two, type 1 takes three zero floats, and 99 then stops the read with -1 and one
  // element kept.
  const struct {
    const char* what;
    std::vector<int32_t> words;
    int32_t result;
    int32_t kept;
  } cases[] = {
      {"count 0", {0}, 0, 0},
      {"negative count", {-3}, 0, 0},
      {"no count", {}, -10, 0},
      {"unknown type", {2, 1, 0, 0, 0, 99}, -1, 1},
      {"missing type", {2, 1, 0, 0, 0}, -10, 1},
      {"truncated element", {2, 2, 0, 0, 0, 0}, -10, 0},
      {"huge polyline count", {1, 3, 0x10000000}, -10, 0},
      {"huge element count", {0x7fffffff, 1, 0, 0, 0}, -10, 1},
  };
  for (const auto& c : cases) {
    DrawingStream in;
    EXPECT_GE(in.openForReadMemory(c.words.data(), c.words.size() * 4), 0);
    ElementList list;
    EXPECT_EQ(list.read(in), c.result) << c.what;
    EXPECT_EQ(list.count(), c.kept) << c.what;
  }
}

TEST(ElementListTest, WriteStopsAtTheFirstFailure) {
  if (!testutil::fileExists("/dev/full")) GTEST_SKIP() << "/dev/full is not available";
  ElementList list;
  for (int i = 0; i < 3; ++i) {
    auto p = std::make_unique<PolylineElement>();
    // 50000 points of 12 bytes are 600000 bytes, enough to force real writes; a small element
    // could sit in a buffer and appear to succeed.
    EXPECT_GE(p->setPointCount(50000), 0);
    EXPECT_GE(list.addElement(std::move(p)), 0);
  }
  DrawingStream out;
  ASSERT_EQ(out.openForWrite("/dev/full"), 0);
  EXPECT_EQ(list.write(out), -20);
}

}  // namespace
}  // namespace varno
