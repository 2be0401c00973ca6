// SPDX-License-Identifier: Apache-2.0
// `varno view --3d`: the scene it builds from the records, the page it
// writes, and that page at work in headless chromium with software WebGL
// (skipped with a message where chromium or WebGL is absent), including a
// mesh of a million facets.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "tests/render/browser.h"
#include "tests/render/test_drawing.h"
#include "tools/render/scene.h"
#include "tools/render/view3d_page.h"
#include "tools/varno/varno_cli.h"

namespace varno::render::testing {
namespace {

// Checked before the tests that write a 3-D page, which carries three.js inside it; without the
// library they are skipped, not failed.
bool haveThreeJs() { return std::filesystem::exists(std::string(kThreeJsDir) + "/three.min.js"); }

// A line rising in z, a quarter arc in the XZ plane, a point, a triangle
// and a flat spline surface.
void sampleDrawing(TestDrawing& d) {
  // The order of these calls fixes the sequence numbers the tests look for, such as 3 for the
  // facet set, so new records belong at the end.
  d.polyline({{0, 0, 0}, {10, 0, 40}, {10, 10, 40}});                               // 0
  // The matrix takes (x, y, 0) of the arc's frame to (x + 50, 0, -y). The arc therefore runs from
  // (60, 0, 0) to (50, 0, -10), and its y stays 0.
  d.arc({0, 0, 0}, 10, 0, 90, {1, 0, 0, 50, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1});  // 1
  d.point({5, 5, 5});                                                               // 2
  d.facets({{Point{60, 60, 0}, Point{90, 60, 0}, Point{60, 90, 30}}});              // 3
  // Degree 1 both ways over four poles at z 0: a flat square from (0, 20) to (20, 40), untrimmed
  // because the list of loops is empty.
  d.splineSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, 2, 2,
                  {{0, 20, 0, 1}, {0, 40, 0, 1}, {20, 20, 0, 1}, {20, 40, 0, 1}}, {});  // 4
}

TEST(RenderView3d, SceneHoldsEveryRecordIn3D) {
  TestDrawing d({0, 100, 0, 100, 0, 40});
  sampleDrawing(d);
  const std::vector<std::uint8_t> bytes = d.bytes();
  reader::Drawing drawing;
  std::string error;
  ASSERT_TRUE(reader::Drawing::open(bytes.data(), bytes.size(), drawing, error)) << error;
  Scene scene;
  ASSERT_TRUE(buildScene(drawing, scene, error)) << error;
  // The origin is the middle of the extents: (0 + 100) / 2 = 50 in x and (0 + 40) / 2 = 20 in z.
  // Positions are stored relative to it.
  EXPECT_EQ(scene.origin[0], 50.0);
  EXPECT_EQ(scene.origin[2], 20.0);
  std::map<std::string, const SceneKind*> kinds;
  // The map points into scene.kinds, so the scene must stay alive and unchanged while it is used.
  for (const SceneKind& k : scene.kinds) kinds[k.name] = &k;
  ASSERT_EQ(kinds.size(), 5u);
  // The polyline's two segments, back in drawing coordinates.
  const SceneKind& line = *kinds.at("polyline");
  // Two segments of two ends with three coordinates make 12 floats. The shared corner (10, 0, 40)
  // is stored twice.
  ASSERT_EQ(line.positions.size(), 12u);
  const float o[3] = {50, 50, 20};
  const float want[12] = {0, 0, 0, 10, 0, 40, 10, 0, 40, 10, 10, 40};
  // i % 3 selects the axis whose origin is added back: positions[3] is 10 - 50 = -40, and adding
  // 50 gives 10 again.
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(line.positions[i] + o[i % 3], want[i]) << i;
  ASSERT_EQ(line.owners.size(), 1u);
  EXPECT_EQ(line.owners[0].sequence, 0);
  // An owner counts primitives, here two segments, not vertices or floats.
  EXPECT_EQ(line.owners[0].count, 2u);
  // The arc stands in the XZ plane about (50, 0, 0): every point at radius 10, y 0.
  const SceneKind& arc = *kinds.at("arc");
  // At least eight segments of six floats, so the quarter circle is really subdivided.
  ASSERT_GE(arc.positions.size(), 6u * 8);
  for (std::size_t i = 0; i < arc.positions.size(); i += 3) {
    // In x, the first 50 undoes the scene origin and the second subtracts the arc's centre. The
    // centre has y and z of 0, so those only need the origin added back.
    const double x = arc.positions[i] + 50.0 - 50.0, y = arc.positions[i + 1] + 50.0, z = arc.positions[i + 2] + 20.0;
    // For radius 10 that error is 0.0027, just inside the tolerance. Only the stored points are
    // measured, not the middles of the chords between them.
    EXPECT_NEAR(std::hypot(x, z), 10.0, 0.003) << i;  // cubic pieces of 90 degrees: 2.7e-4 of the radius
    EXPECT_NEAR(y, 0.0, 1e-4) << i;
  }
  EXPECT_EQ(kinds.at("point")->positions.size(), 3u);
  EXPECT_EQ(kinds.at("facet-set")->primitive, Primitive::Triangles);
  EXPECT_EQ(kinds.at("facet-set")->positions.size(), 9u);
  EXPECT_EQ(kinds.at("facet-set")->owners[0].sequence, 3);
  EXPECT_EQ(kinds.at("spline-surface")->owners[0].sequence, 4);
  EXPECT_GT(kinds.at("spline-surface")->positions.size(), 6u * 4);
}

// Values a float cannot hold are left out with their facet or segment;
// the rest of the record stays.
TEST(RenderView3d, SceneLeavesOutWhatAFloatCannotHold) {
  const double nan = std::nan("");
  TestDrawing d({0, 100, 0, 100, 0, 0});
  // The first facet has a NaN, the second a value beyond the largest float (about 3.4e38), and
  // only the third can be kept.
  d.facets({{Point{0, 0, 0}, Point{1, 0, 0}, Point{0, nan, 0}},
            {Point{0, 0, 0}, Point{1e300, 0, 0}, Point{0, 1, 0}},
            {Point{0, 0, 0}, Point{1, 0, 0}, Point{0, 1, 0}}});
  // The vertex at 1e300 belongs to the first two of the three segments, so both go and only the
  // last remains.
  d.polyline({{0, 0, 0}, {1e300, 0, 0}, {5, 5, 0}, {6, 5, 0}});
  d.point({1e300, 0, 0});
  const std::vector<std::uint8_t> bytes = d.bytes();
  reader::Drawing drawing;
  std::string error;
  ASSERT_TRUE(reader::Drawing::open(bytes.data(), bytes.size(), drawing, error)) << error;
  Scene scene;
  ASSERT_TRUE(buildScene(drawing, scene, error)) << error;
  // The point record has nothing left to draw, so its kind does not appear at all.
  ASSERT_EQ(scene.kinds.size(), 2u);  // no point
  // The facet set was added first, yet polyline comes first here: kinds do not follow the order of
  // the records.
  EXPECT_EQ(scene.kinds[0].name, "polyline");
  EXPECT_EQ(scene.kinds[0].positions.size(), 6u);  // (5, 5) to (6, 5)
  EXPECT_EQ(scene.kinds[1].name, "facet-set");
  EXPECT_EQ(scene.kinds[1].positions.size(), 9u);
  // The count covers the one facet kept, not the three in the record, so it agrees with the nine
  // floats above.
  EXPECT_EQ(scene.kinds[1].owners[0].count, 1u);
}

TEST(RenderView3d, PageIsSelfContained) {
  if (!haveThreeJs())
    GTEST_SKIP() << "no " << kThreeJsDir << "/three.min.js (libjs-three): the 3-D page is not written";
  TempFolder dir;
  TestDrawing d;
  sampleDrawing(d);
  const std::string in = dir.file("d.vno").string(), page = dir.file("d.html").string();
  writeFile(in, d.bytes());
  const RunResult r = runVarno({"view", "--3d", in, "-o", page});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string html = readText(page);
  EXPECT_EQ(html.find("<script src"), std::string::npos);
  // This ties the test to revision 111 of three.js; with another revision installed the
  // expectation has to change too.
  EXPECT_NE(html.find("REVISION=\"111\""), std::string::npos) << "three.js is not inlined";
  EXPECT_NE(html.find("THREE.OrbitControls"), std::string::npos);
  EXPECT_NE(html.find("<script type=\"application/json\" id=\"records\">\n0\t"), std::string::npos);
  // The --3d option belongs to view, and render turns it down with exit code 2.
  EXPECT_EQ(runVarno({"render", "--3d", in, "-o", dir.file("x.svg").string()}).code, 2);
}

// What tests/render/view3d_harness.html saw of the page, by line name.
std::map<std::string, std::string> inBrowser(const std::string& browser, const TempFolder& dir, const std::string& page,
                                             int pick) {
  const std::string harness = std::string(VARNO_SOURCE_DIR) + "/tests/render/view3d_harness.html";
  varno::test::RunOptions options;
  options.stderrPath = "/dev/null";
  options.timeoutSeconds = 180;
  // The harness loads the page from another local file, which needs
  // --allow-file-access-from-files. The virtual time budget lets the page's timers run ahead
  // before --dump-dom prints the document, while timeoutSeconds limits real time. The profile
  // lives in the test's temporary folder, apart from any user's own.
  const varno::test::ProgramResult run = varno::test::runProgram(
      {browser, "--headless", "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
       "--no-first-run", "--allow-file-access-from-files", "--user-data-dir=" + dir.file("profile").string(),
       "--virtual-time-budget=120000", "--dump-dom",
       "file://" + harness + "?page=file://" + page + "&pick=" + std::to_string(pick)},
      options);
  std::map<std::string, std::string> seen;
  // EXPECT rather than ASSERT, because the fatal macros only compile in functions that return
  // void.
  EXPECT_EQ(run.code, 0) << "the browser failed: " << run;
  const std::string& dom = run.out;
  const std::size_t a = dom.find("<pre id=\"result\">"), b = dom.find("</pre>", a);
  // Without a result the map comes back empty, and the caller's checks on it then fail as well.
  if (a == std::string::npos || b == std::string::npos) {
    ADD_FAILURE() << "no result in: " << dom.substr(0, 400);
    return seen;
  }
  // 17 is the length of the opening pre tag searched for above.
  std::istringstream result(dom.substr(a + 17, b - a - 17));
  for (std::string row; std::getline(result, row);) {
    // Splitting at the first colon and space leaves later ones in the value: "picked: record 3:
    // facet-set" becomes the name "picked" and the value "record 3: facet-set". Rows without a
    // separator are ignored.
    const std::size_t colon = row.find(": ");
    if (colon != std::string::npos) seen[row.substr(0, colon)] = row.substr(colon + 2);
  }
  return seen;
}

std::string unescaped(std::string s) {
  // Each pass turns one six-character quote entity into a plain quote, so the string shrinks until
  // none is left. Other entities stay as they are.
  for (std::size_t at; (at = s.find("&quot;")) != std::string::npos;) s.replace(at, 6, "\"");
  return s;
}

TEST(RenderView3d, PageWorksInABrowser) {
  const std::string browser = findBrowser();
  if (browser.empty())
    GTEST_SKIP()
        << "no chromium here (scripts/setup.sh installs Debian's chromium): the 3-D page is not tried in a browser";
  if (!haveThreeJs()) GTEST_SKIP() << "no libjs-three: the 3-D page is not written";
  TempFolder dir;
  TestDrawing d;
  sampleDrawing(d);
  const std::string in = dir.file("d.vno").string(), page = dir.file("d.html").string();
  writeFile(in, d.bytes());
  ASSERT_EQ(runVarno({"view", "--3d", in, "-o", page}).code, 0);
  // The last argument is the sequence number of the record to pick, here the triangle. The map
  // isn't const because reading an absent name with [] inserts an empty string.
  auto seen = inBrowser(browser, dir, page, 3);
  if (seen["ready"] == "no-webgl")
    GTEST_SKIP() << "this chromium has no WebGL, even in software: the 3-D page is not tried";
  EXPECT_EQ(seen["error"], "");
  const std::string ready = unescaped(seen["ready"]);
  // The comma after a number keeps 1 from matching 10. Arc and spline surface are only checked for
  // presence, since their counts depend on how finely they are divided.
  for (const char* count : {"\"point\":1,", "\"polyline\":2,", "\"facet-set\":1,", "\"arc\":", "\"spline-surface\":"})
    EXPECT_NE(ready.find(count), std::string::npos) << count << " in " << ready;
  EXPECT_EQ(seen["scripts with a source"], "0");
  EXPECT_EQ(seen["layer toggles"], "8");
  EXPECT_EQ(seen["kind toggles"], "point,polyline,arc,facet-set,spline-surface");
  EXPECT_EQ(seen["pick there"], "{\"seq\":3,\"kind\":\"facet-set\"}");
  EXPECT_EQ(seen["picked"], "record 3: facet-set");
  EXPECT_NE(seen["fields"].find("\"sequence\":3,"), std::string::npos) << seen["fields"];
  EXPECT_EQ(seen["pick with its kind hidden"], "null");
  EXPECT_EQ(seen["pick with the first layer hidden"], "null");
}

// A million facets open (a check that it works, not a timing: bench/render/
// run_view3d_bench.sh times it).
TEST(RenderView3d, MillionFacetMeshOpens) {
  const std::string browser = findBrowser();
  if (browser.empty()) GTEST_SKIP() << "no chromium here: the 3-D page is not tried in a browser";
  if (!haveThreeJs()) GTEST_SKIP() << "no libjs-three: the 3-D page is not written";
  TempFolder dir;
  TestDrawing d({0, 1000, 0, 1000, 0, 10});
  std::vector<std::array<Point, 3>> triangles;
  triangles.reserve(1000000);
  for (int i = 0; i < 1000; ++i)
    for (int j = 0; j < 1000; ++j) {
      // One triangle per grid cell gives 1000 * 1000 facets on a wavy sheet. The last cell ends at
      // x + 1 = 1000, the edge of the extents.
      const double x = i, y = j, z = 5.0 * std::sin(0.05 * (i + j));
      triangles.push_back({Point{x, y, z}, Point{x + 1, y, z}, Point{x, y + 1, z + 0.5}});
    }
  // The whole mesh is a single record of 116 + 96 * 1000000 = 96000116 bytes, which still fits the
  // signed 32-bit length.
  d.facets(triangles);
  const std::string in = dir.file("mesh.vno").string(), page = dir.file("mesh.html").string();
  writeFile(in, d.bytes());
  ASSERT_EQ(runVarno({"view", "--3d", in, "-o", page}).code, 0);
  auto seen = inBrowser(browser, dir, page, 0);
  if (seen["ready"] == "no-webgl") GTEST_SKIP() << "this chromium has no WebGL, even in software";
  EXPECT_EQ(seen["error"], "");
  // The full text is compared, so every facet must have reached the page and no other kind may be
  // there.
  EXPECT_EQ(unescaped(seen["ready"]), "{\"facet-set\":1000000}");
  EXPECT_EQ(seen["pick there"], "{\"seq\":0,\"kind\":\"facet-set\"}");
}

}  // namespace
}  // namespace varno::render::testing
