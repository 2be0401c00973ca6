// SPDX-License-Identifier: Apache-2.0
// Pixels of rendered PNGs: each record kind lands where its fields put it.
#include <cmath>
#include <functional>

#include "tests/render/test_drawing.h"

namespace varno::render::testing {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The page of a 0..100 square drawing at the default width: 2 % margin on
// each side, 1600 pixels for 104 units, y downwards.
struct PageMap {
  double x0 = 0, y1 = 100, w = 100, h = 100;
  int width = 1600;
  double scale() const { return width / (std::max(w, h) * 0.04 + w); }
  double margin() const { return std::max(w, h) * 0.02; }
  int px(double x) const { return static_cast<int>(std::floor((x - x0 + margin()) * scale())); }
  int py(double y) const { return static_cast<int>(std::floor((y1 + margin() - y) * scale())); }
};

std::string renderPng(TestDrawing& d, const TempFolder& dir, const std::vector<std::string>& options = {}) {
  const std::string in = dir.file("d.vno"), out = dir.file("d.png");
  writeFile(in, d.bytes());
  std::vector<std::string> args = {in, "-o", out};
  args.insert(args.end(), options.begin(), options.end());
  const RunResult r = runRender(args);
  EXPECT_EQ(r.code, 0) << r.err;
  return out;
}

struct Xy {
  double x, y;
};
Xy onCircle(double cx, double cy, double r, double deg) {
  return {cx + r * std::cos(deg * kPi / 180), cy + r * std::sin(deg * kPi / 180)};
}

struct KindCase {
  const char* name;
  std::function<void(TestDrawing&)> build;  // draws in red on 0..100
  std::vector<Xy> ink;                      // drawing coordinates that must be red
  std::vector<Xy> paper;                    // and that must stay white
};

const std::array<double, 16> kRotate90About50 = {0, -1, 0, 50, 1, 0, 0, 50, 0, 0, 1, 0, 0, 0, 0, 1};

const std::vector<KindCase>& kindCases() {
  static const double h = std::sqrt(0.5);
  static const std::vector<KindCase> cases = {
      {"polyline across the middle",
       [](TestDrawing& d) {
         d.polyline({{0, 50, 0}, {100, 50, 0}});
       },
       {{50, 50}, {3, 50}, {97, 50}},
       {{50, 45}, {50, 55}, {1, 1}, {99, 99}, {1, 99}}},
      {"full arc",
       [](TestDrawing& d) {
         d.arc({50, 50, 0}, 30, 0, 360, kIdentity);
       },
       {onCircle(50, 50, 30, 0), onCircle(50, 50, 30, 45), onCircle(50, 50, 30, 100), onCircle(50, 50, 30, 200),
        onCircle(50, 50, 30, 300)},
       {{50, 50}, {74, 50}, {86, 50}, {50, 14}}},
      {"quarter arc placed and turned by its frame matrix",
       [](TestDrawing& d) {
         d.arc({0, 0, 0}, 30, 0, 90, kRotate90About50);
       },
       {onCircle(50, 50, 30, 95), onCircle(50, 50, 30, 135), onCircle(50, 50, 30, 175)},
       {onCircle(50, 50, 30, 45), onCircle(50, 50, 30, 270), onCircle(50, 50, 30, 0)}},
      {"arc from 270 to 90 degrees runs through 0",
       [](TestDrawing& d) {
         d.arc({50, 50, 0}, 30, 270, 90, kIdentity);
       },
       {onCircle(50, 50, 30, 0), onCircle(50, 50, 30, 300), onCircle(50, 50, 30, 60)},
       {onCircle(50, 50, 30, 180), onCircle(50, 50, 30, 135)}},
      {"Bezier run",
       [](TestDrawing& d) {
         d.bezier({{10, 50, 0}, {10, 90, 0}, {90, 90, 0}, {90, 50, 0}});
       },
       {{50, 80}, {22.5, 72.5}, {77.5, 72.5}},
       {{50, 90}, {10, 90}, {50, 60}}},
      {"rational quadratic spline is a quarter circle",
       [](TestDrawing& d) {
         d.splineCurve(2, {0, 0, 0, 1, 1, 1}, {{80, 50, 0, 1}, {80, 80, 0, h}, {50, 80, 0, 1}});
       },
       {onCircle(50, 50, 30, 45), onCircle(50, 50, 30, 20), onCircle(50, 50, 30, 70)},
       {{72.5, 72.5}, {80, 80}}},
      {"linear spline with an interior knot",
       [](TestDrawing& d) {
         d.splineCurve(1, {0, 0, 1, 2, 2}, {{10, 10, 0, 1}, {50, 90, 0, 1}, {90, 10, 0, 1}});
       },
       {{30, 50}, {70, 50}, {50, 90}},
       {{50, 10}, {50, 50}}},
      {"trimmed surface: trim loop and clipped iso-parameter lines",
       [](TestDrawing& d) {
         d.splineSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, 2, 2,
                         {{20, 20, 0, 1}, {20, 80, 0, 1}, {80, 20, 0, 1}, {80, 80, 0, 1}},
                         {{{{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}}, {{0.75, 0.75}, {0.25, 0.75}, {0.25, 0.25}}}});
       },
       {{50, 35}, {35, 50}, {65, 60}, {50, 50}, {50, 42}, {42, 50}},
       {{50, 25}, {25, 50}, {20, 50}, {50, 80}, {42, 42}}},
      {"untrimmed surface: boundary and iso-parameter lines",
       [](TestDrawing& d) {
         d.splineSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, 2, 2,
                         {{20, 20, 0, 1}, {20, 80, 0, 1}, {80, 20, 0, 1}, {80, 80, 0, 1}}, {});
       },
       {{20, 50}, {50, 20}, {80, 70}, {50, 30}, {35, 70}},
       {{42, 42}, {10, 50}, {90, 50}}},
      {"point as a cross",
       [](TestDrawing& d) {
         d.point({50, 50, 0});
       },
       {{50, 50}, {50 + 7 / 15.3846, 50}, {50, 50 - 7 / 15.3846}},
       {{50 + 7 / 15.3846, 50 + 7 / 15.3846}, {52, 50}}},
  };
  return cases;
}

TEST(RenderPixels, EveryKindLandsWhereItsFieldsPutIt) {
  for (const KindCase& c : kindCases()) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    TestDrawing d;
    d.style.colourIndex = converter::kColourRed;
    c.build(d);
    // Drawings with splines are CAD models, drawn in hairlines by default.
    Image img(renderPng(d, dir, {"--fit", "extents", "--lines", "pen"}));
    ASSERT_TRUE(img.ok());
    ASSERT_EQ(img.width(), 1600);
    ASSERT_EQ(img.height(), 1600);
    PageMap page;
    for (const Xy& p : c.ink) EXPECT_EQ(img.at(page.px(p.x), page.py(p.y)), kRed) << "ink at " << p.x << ", " << p.y;
    for (const Xy& p : c.paper)
      EXPECT_EQ(img.at(page.px(p.x), page.py(p.y)), kWhite) << "paper at " << p.x << ", " << p.y;
  }
}

// Text sized and turned by its height and frame matrix: the box of its ink
// in drawing units, with the anchor mapped by the matrix.
TEST(RenderPixels, TextFollowsItsFrameMatrix) {
  struct InkBox {
    double xmin = 1e9, xmax = -1e9, ymin = 1e9, ymax = -1e9;
  };
  const auto inkOf = [](const std::array<double, 16>& matrix, const Point& position) {
    TempFolder dir;
    TestDrawing d;
    d.style.colourIndex = converter::kColourRed;
    d.text(position, "MMMM", 8, matrix);
    d.point({0, 0, 0});  // the page stays 0..100
    d.point({100, 100, 0});
    Image img(renderPng(d, dir, {"--fit", "extents"}));
    EXPECT_TRUE(img.ok());
    const PageMap page;
    InkBox box;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const Pixel p = img.at(x, y);
        if (p.g > 128 || p.r < 128) continue;  // paper, or the edge of a glyph
        const double dx = x / page.scale() - page.margin(), dy = page.y1 + page.margin() - y / page.scale();
        if (std::fabs(dx) < 2 && std::fabs(dy) < 2) continue;  // the points' crosses
        if (std::fabs(dx - 100) < 2 && std::fabs(dy - 100) < 2) continue;
        box.xmin = std::min(box.xmin, dx), box.xmax = std::max(box.xmax, dx);
        box.ymin = std::min(box.ymin, dy), box.ymax = std::max(box.ymax, dy);
      }
    return box;
  };
  const InkBox upright = inkOf(kIdentity, {20, 50, 0});
  EXPECT_GT(upright.xmax - upright.xmin, 2 * (upright.ymax - upright.ymin));  // along x
  EXPECT_GE(upright.xmin, 19.5);
  EXPECT_GE(upright.ymin, 49.5);  // above its baseline
  EXPECT_LE(upright.ymax, 50 + 8.5);

  // A quarter turn: the baseline runs up the page, the glyphs' tops to -x;
  // the position (20, -50) maps to (50, 20).
  const InkBox turned = inkOf({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {20, -50, 0});
  EXPECT_GT(turned.ymax - turned.ymin, 2 * (turned.xmax - turned.xmin));
  EXPECT_NEAR(turned.ymax - turned.ymin, upright.xmax - upright.xmin, 1.0);
  EXPECT_LE(turned.xmax, 50.5);
  EXPECT_GE(turned.xmin, 50 - 8.5);
  EXPECT_GE(turned.ymin, 19.5);

  // Twice the size about the mapped anchor (10, 20).
  const InkBox doubled = inkOf({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {5, 10, 0});
  EXPECT_NEAR(doubled.xmax - doubled.xmin, 2 * (upright.xmax - upright.xmin), 1.0);
  EXPECT_GE(doubled.xmin, 9.5);
  EXPECT_GE(doubled.ymin, 19.5);
}

TEST(RenderPixels, CentrePixelOfRedLineAndBackgrounds) {
  struct Case {
    std::int32_t colour;
    const char* background;
    Pixel line, paper;
  };
  const Case cases[] = {
      {converter::kColourRed, "white", kRed, kWhite},
      {converter::kColourWhite, "white", kBlack, kWhite},  // white ink stays visible
      {converter::kColourBlack, "black", kWhite, kBlack},  // and black ink on black
      {converter::kColourGreen, "black", kGreen, kBlack},
      {converter::kColourBlue, "white", kBlue, kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.background) + " background, colour " + std::to_string(c.colour));
    TempFolder dir;
    TestDrawing d;
    d.style.colourIndex = c.colour;
    d.polyline({{0, 50, 0}, {100, 50, 0}});
    Image img(renderPng(d, dir, {"--background", c.background, "--fit", "extents"}));
    ASSERT_TRUE(img.ok());
    EXPECT_EQ(img.at(800, 800), c.line);
    for (auto [x, y] : {std::pair{800, 700}, {800, 900}, {0, 0}, {1599, 1599}, {5, 800}})
      EXPECT_EQ(img.at(x, y), c.paper) << x << ", " << y;
  }
}

// The views put a facet's edges where their projection says; the inside of
// the triangle stays empty (outlines, drawn with their pens).
TEST(RenderPixels, FacetEdgesFollowTheView) {
  using P3 = std::array<double, 3>;
  struct ViewCase {
    const char* view;
    std::function<Xy(const P3&)> project;
  };
  const double s2 = std::sqrt(2.0), s6 = std::sqrt(6.0);
  const ViewCase views[] = {
      {"top",
       [](const P3& p) {
         return Xy{p[0], p[1]};
       }},
      {"front",
       [](const P3& p) {
         return Xy{p[0], p[2]};
       }},
      {"side",
       [](const P3& p) {
         return Xy{p[1], p[2]};
       }},
      {"iso",
       [&](const P3& p) {
         return Xy{(p[0] + p[1]) / s2, (-p[0] + p[1] + 2 * p[2]) / s6};
       }},
  };
  const P3 tri[3] = {{10, 20, 30}, {90, 40, 30}, {30, 80, 70}};
  for (const ViewCase& v : views) {
    SCOPED_TRACE(v.view);
    TempFolder dir;
    TestDrawing d;  // extents: the cube 0..100
    d.style.colourIndex = converter::kColourBlue;
    d.facets({{Point{tri[0][0], tri[0][1], tri[0][2]}, Point{tri[1][0], tri[1][1], tri[1][2]},
               Point{tri[2][0], tri[2][1], tri[2][2]}}});
    Image img(renderPng(d, dir, {"--view", v.view, "--no-shade", "--lines", "pen", "--fit", "extents"}));
    ASSERT_TRUE(img.ok());
    // The page: the cube's corners in this view.
    PageMap page;
    double xmin = 1e9, xmax = -1e9, ymin = 1e9, ymax = -1e9;
    for (int c = 0; c < 8; ++c) {
      const Xy q = v.project({c & 1 ? 100.0 : 0.0, c & 2 ? 100.0 : 0.0, c & 4 ? 100.0 : 0.0});
      xmin = std::min(xmin, q.x), xmax = std::max(xmax, q.x), ymin = std::min(ymin, q.y), ymax = std::max(ymax, q.y);
    }
    page.x0 = xmin, page.y1 = ymax, page.w = xmax - xmin, page.h = ymax - ymin;
    EXPECT_EQ(img.width(), 1600);
    EXPECT_NEAR(img.height(), (page.h + 2 * page.margin()) * page.scale(), 1.0);
    for (int e = 0; e < 3; ++e) {
      const Xy a = v.project(tri[e]), b = v.project(tri[(e + 1) % 3]);
      for (double t : {0.25, 0.5, 0.75}) {
        const Xy m{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        EXPECT_EQ(img.at(page.px(m.x), page.py(m.y)), kBlue) << "edge " << e << " at t " << t;
      }
    }
    Xy centroid{0, 0};
    for (const P3& p : tri) centroid.x += v.project(p).x / 3, centroid.y += v.project(p).y / 3;
    EXPECT_EQ(img.at(page.px(centroid.x), page.py(centroid.y)), kWhite);
  }
}

// --shade fills facets by the light they catch, from the upper left; the
// edges come a third of the way from the fill to the ink.
TEST(RenderPixels, ShadedFacetsAreTintedByTheLightTheyCatch) {
  struct Case {
    const char* background;
    double tilt;  // degrees about the x axis
    Pixel fill, edge;
  };
  const Case cases[] = {
      {"white", 0, {188, 188, 255}, {125, 125, 255}},    // facing the top view: light 0.76
      {"white", -40, {209, 209, 255}, {139, 139, 255}},  // turned up towards the light: 0.94
      {"white", 60, {89, 89, 255}, {59, 59, 255}},       // turned away from it: unlit
      {"black", 0, {0, 0, 169}, {0, 0, 198}},           {"black", 60, {0, 0, 51}, {0, 0, 119}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.background) + " " + std::to_string(c.tilt));
    TempFolder dir;
    TestDrawing d;
    d.style.colourIndex = converter::kColourBlue;
    d.style.penWidthMm = 1.0;  // edges 15 pixels wide
    const double t = c.tilt * kPi / 180;
    // y runs 10..90 on the page whatever the tilt: z takes up the rest.
    d.facets({{Point{10, 10, 0}, Point{90, 10, 0}, Point{50, 90, 80 * std::tan(t)}}});
    Image img(renderPng(
        d, dir, {"--view", "top", "--shade", "--lines", "pen", "--background", c.background, "--fit", "extents"}));
    ASSERT_TRUE(img.ok());
    PageMap page;
    auto near = [](const Pixel& got, const Pixel& want) {
      return std::abs(got.r - want.r) <= 2 && std::abs(got.g - want.g) <= 2 && std::abs(got.b - want.b) <= 2;
    };
    EXPECT_PRED2(near, img.at(page.px(50), page.py(40)), c.fill);
    EXPECT_PRED2(near, img.at(page.px(50), page.py(10)), c.edge);  // the edge on top
    EXPECT_EQ(img.at(page.px(50), page.py(95)), c.background[0] == 'w' ? kWhite : kBlack);
  }
}

// A mesh (a drawing of facet sets only) is seen iso by default, shaded far
// to near: a closed cube whose hidden faces come last in the file still
// shows its top, front and right faces, each in its own shade, on a page
// that fits the cube.
TEST(RenderPixels, MeshesAreSeenIsoShadedNearFacesOnTop) {
  using P3 = std::array<double, 3>;
  const P3 corner[8] = {{0, 0, 0},   {100, 0, 0},   {100, 100, 0},   {0, 100, 0},
                        {0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}};
  // Faces as corner indices, counter-clockwise from outside: the three seen
  // from (1, -1, 1) first in the file, the three hidden ones after them, so
  // that file order would paint the hidden ones over the others.
  const int faces[6][4] = {{4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5},   // top, front (y = 0), right (x = 100)
                           {0, 3, 2, 1}, {3, 7, 6, 2}, {0, 4, 7, 3}};  // bottom, back, left
  std::vector<std::array<Point, 3>> triangles;
  for (const auto& face : faces) {
    auto p = [&](int k) {
      const P3& c = corner[face[k]];
      return Point{c[0], c[1], c[2]};
    };
    triangles.push_back({p(0), p(1), p(2)});
    triangles.push_back({p(0), p(2), p(3)});
  }
  TempFolder dir;
  TestDrawing d(Extents{-500, 500, -500, 500, -500, 500});  // far larger than the cube
  d.style.colourIndex = converter::kColourRed;
  d.facets(triangles);
  Image img(renderPng(d, dir));
  ASSERT_TRUE(img.ok());
  // The cube in the iso view: x from 0 to 100 sqrt 2, y from -100/sqrt 6 to
  // 300/sqrt 6; the page adds 2 % of the larger side on every side.
  const double s2 = std::sqrt(2.0), s6 = std::sqrt(6.0);
  const double w = 100 * s2, h = 400 / s6, margin = 0.02 * std::max(w, h);
  const double scale = 1600 / (w + 2 * margin);
  EXPECT_EQ(img.width(), 1600);
  EXPECT_NEAR(img.height(), (h + 2 * margin) * scale, 1.0);
  auto at = [&](double x, double y, double z) {
    const double vx = (x + y) / s2, vy = (-x + y + 2 * z) / s6;
    return img.at(static_cast<int>((vx + margin) * scale), static_cast<int>((300 / s6 + margin - vy) * scale));
  };
  auto near = [](const Pixel& got, const Pixel& want) {
    return std::abs(got.r - want.r) <= 2 && std::abs(got.g - want.g) <= 2 && std::abs(got.b - want.b) <= 2;
  };
  // Off the diagonals of the faces, where the edges are.
  EXPECT_PRED2(near, at(70, 30, 100), (Pixel{255, 200, 200}));  // top: light 0.89
  EXPECT_PRED2(near, at(70, 0, 30), (Pixel{255, 147, 147}));    // front: 0.46
  EXPECT_PRED2(near, at(100, 70, 30), (Pixel{255, 89, 89}));    // right: unlit
  EXPECT_EQ(img.at(5, 5), kWhite);                              // the corner of the page is outside the hexagon
}

// Extents that cannot be a page (all zero, inverted, not finite, huge, or
// too small for any scale) give way to the bounds of what is drawn.
TEST(RenderPixels, UnusableExtentsFallBackToDrawnBounds) {
  const Extents cases[] = {{0, 0, 0, 0, 0, 0},
                           {100, 0, 100, 0, 0, 0},
                           {0, NAN, 0, 100, 0, 100},
                           {0, 1e300, 0, 100, 0, 100},
                           {0, 1e-300, 0, 1e-300, 0, 0}};
  for (const Extents& e : cases) {
    TempFolder dir;
    TestDrawing d(e);
    d.style.colourIndex = converter::kColourRed;
    d.style.penWidthMm = 10.0;  // 7.7 pixels at this scale
    d.polyline({{1000, 2000, 0}, {3000, 2000, 0}, {3000, 4000, 0}});
    Image img(renderPng(d, dir, {"--fit", "extents"}));
    ASSERT_TRUE(img.ok());
    ASSERT_EQ(img.width(), 1600);
    ASSERT_EQ(img.height(), 1600);
    PageMap page;
    page.x0 = 1000, page.y1 = 4000, page.w = 2000, page.h = 2000;
    EXPECT_EQ(img.at(page.px(2000), page.py(2000)), kRed);
    EXPECT_EQ(img.at(page.px(3000), page.py(3000)), kRed);
    EXPECT_EQ(img.at(page.px(2000), page.py(3000)), kWhite);
  }
  // A drawing without height: a strip a tenth as high as it is wide, the
  // line along its middle.
  TempFolder dir;
  TestDrawing d(Extents{0, 0, 0, 0, 0, 0});
  d.style.colourIndex = converter::kColourRed;
  d.style.penWidthMm = 4.0;  // 6 pixels
  d.polyline({{-500, 7, 0}, {500, 7, 0}});
  Image img(renderPng(d, dir, {"--fit", "extents"}));
  ASSERT_TRUE(img.ok());
  EXPECT_EQ(img.width(), 1600);
  EXPECT_EQ(img.height(), 216);  // (100 + 2 * 20) / (1000 + 2 * 20) * 1600, rounded up
  EXPECT_EQ(img.at(800, 107), kRed);
  EXPECT_EQ(img.at(800, 20), kWhite);
}

// Extents that the drawing spills over grow to hold it; extents that lie
// apart from everything drawn give way to the drawn bounds.
TEST(RenderPixels, ExtentsGrowToWhatIsDrawn) {
  struct Case {
    const char* what;
    std::vector<Point> line;
    PageMap page;  // expected page box
  };
  const Case cases[] = {
      {"inside", {{10, 50, 0}, {90, 50, 0}}, {0, 100, 100, 100}},
      {"spilling over on the right", {{50, 50, 0}, {150, 50, 0}}, {0, 100, 150, 100}},
      {"spilling over below", {{50, 50, 0}, {50, -50, 0}}, {0, 100, 100, 150}},
      {"apart", {{1000, 1000, 0}, {1200, 1000, 0}, {1200, 1100, 0}}, {1000, 1100, 200, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    TestDrawing d;  // extents 0..100
    d.style.colourIndex = converter::kColourRed;
    d.style.penWidthMm = 4.0;
    d.polyline(c.line);
    Image img(renderPng(d, dir, {"--fit", "extents"}));
    ASSERT_TRUE(img.ok());
    EXPECT_EQ(img.width(), 1600);
    EXPECT_NEAR(img.height(), (c.page.h + 2 * c.page.margin()) * c.page.scale(), 1.0);
    for (const Point& p : c.line) EXPECT_EQ(img.at(c.page.px(p.x), c.page.py(p.y)), kRed) << p.x << ", " << p.y;
  }
}

// The page is what is drawn by default (--fit content) and the extents on
// --fit extents; either way with the 2 % margin.
TEST(RenderPixels, FitChoosesContentOrExtents) {
  struct Case {
    std::vector<std::string> options;
    PageMap page;
  };
  const Case cases[] = {
      {{}, {20, 50, 40, 20}},
      {{"--fit", "content"}, {20, 50, 40, 20}},
      {{"--fit", "extents"}, {0, 100, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "default" : c.options[1]);
    TempFolder dir;
    TestDrawing d;  // extents 0..100
    d.style.colourIndex = converter::kColourRed;
    d.style.penWidthMm = 0.5;
    d.polyline({{20, 30, 0}, {60, 30, 0}, {60, 50, 0}});
    Image img(renderPng(d, dir, c.options));
    ASSERT_TRUE(img.ok());
    EXPECT_EQ(img.width(), 1600);
    EXPECT_NEAR(img.height(), (c.page.h + 2 * c.page.margin()) * c.page.scale(), 1.0);
    for (Xy p : {Xy{30, 30}, Xy{60, 40}, Xy{59.9, 49.9}})
      EXPECT_EQ(img.at(c.page.px(p.x), c.page.py(p.y)), kRed) << p.x << ", " << p.y;
    EXPECT_EQ(img.at(c.page.px(40), c.page.py(40)), kWhite);
  }
}

// Dashed lines that run far past the page are cut to it before they are
// dashed; the part on the page keeps its dashes, in both styles.
TEST(RenderPixels, DashedLinesReachingFarOffThePageAreDrawnOnIt) {
  for (std::int32_t style : {converter::kLineDashed, converter::kLineDashDot}) {
    SCOPED_TRACE("line style " + std::to_string(style));
    TempFolder dir;
    TestDrawing d;  // extents 0..100; values beyond 1e15 do not widen the page
    d.style.colourIndex = converter::kColourRed;
    d.style.lineStyle = style;
    d.polyline({{-1e16, 50, 0}, {1e16, 50, 0}});
    d.style.lineStyle = converter::kLineSolid;
    d.polyline({{0, 0, 0}, {100, 100, 0}});
    Image img(renderPng(d, dir));
    ASSERT_TRUE(img.ok());
    const PageMap page;
    int red = 0, white = 0;
    for (int x = page.px(5); x < page.px(95); ++x) {
      const Pixel p = img.at(x, page.py(50));
      red += p == kRed;
      white += p == kWhite;
    }
    const int span = page.px(95) - page.px(5);
    EXPECT_GT(red, span / 2) << "the dashes cross the page";
    EXPECT_GT(white, span / 20) << "with gaps between them";
  }
}

}  // namespace
}  // namespace varno::render::testing
