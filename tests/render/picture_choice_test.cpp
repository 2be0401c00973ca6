// SPDX-License-Identifier: Apache-2.0
// What a picture chooses from the drawing's shape: the iso view for CAD
// models deep in z, and a page that fits a box (--size WxH) while --width
// alone keeps its meaning.
#include <cmath>
#include <limits>

#include "tests/render/test_drawing.h"
#include "tools/render/command_line.h"
#include "tools/render/picture_defaults.h"

namespace varno::render::testing {
namespace {

TEST(PictureChoice, DeepInZIsMoreThanATwentiethOfTheLargerSide) {
  struct Case {
    Box2 top, front;  // front: x and z
    bool deep;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {{{0, 100, 0, 50}, {0, 100, 0, 5.01}, true}, {{0, 100, 0, 50}, {0, 100, 0, 5}, false},
                        {{0, 50, 0, 100}, {0, 50, 0, 6}, true},     {{0, 100, 0, 100}, {0, 100, 0, 0}, false},
                        {{0, 0, 0, 0}, {0, 0, 0, 1}, true},         {{0, 100, 0, 100}, {}, false},
                        {{0, 100, 0, inf}, {0, 100, 0, 50}, false}, {{0, 100, 0, 100}, {0, 100, -3, 3}, true}};
  for (const Case& c : cases)
    EXPECT_EQ(deepInZ(c.top, c.front), c.deep)
        << c.top.xmax << " x " << c.top.ymax << " x " << c.front.ymin << ".." << c.front.ymax;
}

TEST(PictureChoice, APageFitsInsideItsBox) {
  struct Case {
    Box2 box;
    int w, h;
    int wantW, wantH;
  };
  // Margins make a square box's page square; a 4:1 box fills the width; a
  // 1:4 box the height, but for what a pixel of width adds to it (3.6 rows).
  const Case cases[] = {{{0, 100, 0, 100}, 300, 200, 200, 200},
                        {{0, 100, 0, 100}, 200, 300, 200, 200},
                        {{0, 400, 0, 100}, 300, 200, 300, 0},
                        {{0, 100, 0, 400}, 300, 200, 55, 198},
                        {{0, 100, 0, 100}, 1, 1, 1, 1}};
  for (const Case& c : cases) {
    const Page page = fitPageInBox(c.box, c.w, c.h);
    EXPECT_LE(page.width, c.w);
    EXPECT_LE(page.height, c.h);
    EXPECT_TRUE(page.width == c.w || fitPage(c.box, page.width + 1).height > c.h)
        << "a wider page still fits " << c.w << " x " << c.h;
    if (c.wantW) {
      EXPECT_EQ(page.width, c.wantW);
    }
    if (c.wantH) {
      EXPECT_EQ(page.height, c.wantH);
    }
  }
}

TEST(PictureChoice, SizeValues) {
  for (const char* bad : {"", "10", "10x", "x10", "0x10", "10x0", "16385x1", "10x10x", "-5x5", "5x 5", "axb"}) {
    int w = 7, h = 7;
    EXPECT_FALSE(parseSize(bad, w, h)) << bad;
    EXPECT_EQ(w, 7);
  }
  int w = 0, h = 0;
  EXPECT_TRUE(parseSize("640x480", w, h));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_TRUE(parseSize("16384X1", w, h));
}

// A CAD model: a spline curve (degree 1) rising from the XY plane to the
// given height. The extents claim z from 0 to 100 whatever it is: what is
// drawn decides.
std::vector<std::uint8_t> model(double height) {
  TestDrawing d({0, 100, 0, 100, 0, 100});
  d.splineCurve(1, {0, 0, 1, 1}, {{0, 0, 0, 1}, {100, 100, height, 1}});
  d.polyline({{0, 100, 0}, {100, 0, 0}});
  return d.bytes();
}

TEST(PictureChoice, CadModelsDeepInZAreSeenIso) {
  TempFolder dir;
  const struct {
    double height;
    const char* view;
  } cases[] = {{50, "iso"}, {6, "iso"}, {5, "top"}, {0, "top"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    const std::string in = dir.file("m.vno").string();
    writeFile(in, model(c.height));
    ASSERT_EQ(runRender({in, "-o", dir.file("default.svg").string()}).code, 0);
    ASSERT_EQ(runRender({in, "-o", dir.file("chosen.svg").string(), "--view", c.view}).code, 0);
    EXPECT_EQ(readText(dir.file("default.svg")), readText(dir.file("chosen.svg"))) << "default is not " << c.view;
  }
}

TEST(PictureChoice, SizeFitsABoxAndWidthKeepsItsMeaning) {
  TempFolder dir;
  TestDrawing d({0, 400, 0, 100, 0, 0});
  d.polyline({{0, 0, 0}, {400, 100, 0}});
  const std::string in = dir.file("wide.vno").string();
  writeFile(in, d.bytes());
  const std::string png = dir.file("p.png").string();
  ASSERT_EQ(runRender({in, "-o", png, "--size", "300x200"}).code, 0);
  {
    Image img(png);
    EXPECT_EQ(img.width(), 300);
    EXPECT_LE(img.height(), 200);
  }
  ASSERT_EQ(runRender({in, "-o", png, "--size=100x200"}).code, 0);
  EXPECT_EQ(Image(png).width(), 100);
  ASSERT_EQ(runRender({in, "-o", png, "--width", "500"}).code, 0);
  EXPECT_EQ(Image(png).width(), 500);
  const RunResult both = runRender({in, "-o", png, "--width", "500", "--size", "300x200"});
  EXPECT_EQ(both.code, 2);
  EXPECT_NE(both.err.find("give one"), std::string::npos) << both.err;
  EXPECT_EQ(runRender({in, "-o", png, "--size", "300"}).code, 2);
}

}  // namespace
}  // namespace varno::render::testing
