// SPDX-License-Identifier: Apache-2.0
// The page chosen from the extents and what is drawn, at the edge of the
// slack that the extents allow; stroke widths and dash patterns of thin
// pens (1 to 2 device units), where the minimum width and the smallest dash
// unit take over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/format/drawing_format.h"
#include "tools/render/canvas.h"
#include "tools/render/page.h"
#include "tools/render/style.h"

namespace varno::render {
namespace {

void expectBox(const Box2& actual, const Box2& expected) {
  EXPECT_DOUBLE_EQ(actual.xmin, expected.xmin);
  EXPECT_DOUBLE_EQ(actual.xmax, expected.xmax);
  EXPECT_DOUBLE_EQ(actual.ymin, expected.ymin);
  EXPECT_DOUBLE_EQ(actual.ymax, expected.ymax);
}

TEST(RenderPage, ExtentsHoldWhatIsDrawnWithinHalfAPercent) {
  // Extents 200 x 100: the slack is 0.005 · 200 = 1 on every side, from
  // the longer side.
  const Box2 extents{0, 200, 0, 100};
  struct Case {
    const char* what;
    Box2 drawn;
    Box2 page;
  };
  const Case cases[] = {
      {"inside", {10, 190, 10, 90}, extents},
      {"over the left side by 0.99", {-0.99, 100, 10, 90}, extents},
      {"over the right side by 0.99", {10, 200.99, 10, 90}, extents},
      {"under the bottom by 0.99 (the slack of the longer side)", {10, 100, -0.99, 90}, extents},
      {"over the top by 0.99", {10, 100, 10, 100.99}, extents},
      {"over the left side by 1.01", {-1.01, 100, 10, 90}, {-1.01, 200, 0, 100}},
      {"over the right side by 1.01", {10, 201.01, 10, 90}, {0, 201.01, 0, 100}},
      {"under the bottom by 1.01", {10, 100, -1.01, 90}, {0, 200, -1.01, 100}},
      {"over the top by 1.01", {10, 100, 10, 101.01}, {0, 200, 0, 101.01}},
      {"apart from the extents", {300, 400, 10, 90}, {300, 400, 10, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectBox(choosePage(Fit::Extents, true, extents, c.drawn), c.page);
    expectBox(choosePage(Fit::Content, true, extents, c.drawn), c.drawn);
  }
}

TEST(RenderPen, ThinPensKeepTheirWidthAboveOneDeviceUnit) {
  // Scale 10 device units per millimetre.
  struct Case {
    double penMm;
    double width;
  };
  const Case cases[] = {
      {0.0, 1.0},  {0.05, 1.0}, {0.1, 1.0},  {0.11, 1.1}, {0.13, 1.3},
      {0.18, 1.8}, {0.2, 2.0},  {0.25, 2.5}, {-1.0, 1.0}, {20.0, 100.0},  // at most 10 mm
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(strokeWidth(c.penMm, 10.0, 1000.0), c.width) << c.penMm;
  EXPECT_DOUBLE_EQ(strokeWidth(0.5, 10.0, 3.0), 3.0);   // the page's maximum
  EXPECT_DOUBLE_EQ(strokeWidth(0.15, 10.0, 1.0), 1.5);  // a maximum of 1 is none
}

TEST(RenderPen, DashesOfPensUpToTwoUnitsUseTheTwoUnitPattern) {
  struct Case {
    std::int32_t style;
    double width;
    std::vector<double> dashes;
  };
  const Case cases[] = {
      {format::kLineDashed, 1.0, {12, 6}},
      {format::kLineDashed, 1.5, {12, 6}},
      {format::kLineDashed, 2.0, {12, 6}},
      {format::kLineDashed, 2.5, {15, 7.5}},
      {format::kLineDashDot, 1.2, {12, 5, 1, 5}},
      {format::kLineDashDot, 4.0, {24, 10, 2, 10}},
      {format::kLineSolid, 1.5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("style " + std::to_string(c.style) + ", width " + std::to_string(c.width));
    double dashes[4] = {};
    const std::size_t n = dashPattern(c.style, c.width, dashes);
    ASSERT_EQ(n, c.dashes.size());
    for (std::size_t i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(dashes[i], c.dashes[i]) << i;
  }
  EXPECT_DOUBLE_EQ(crossHalfSize(1.5), 4.0);
  EXPECT_DOUBLE_EQ(crossHalfSize(2.5), 5.0);
}

}  // namespace
}  // namespace varno::render
