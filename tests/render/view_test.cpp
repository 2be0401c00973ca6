// SPDX-License-Identifier: Apache-2.0
// `varno view`: the page it writes, and that page at work in a real browser
// (Debian's chromium, headless; skipped with a message where it is absent).
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>

#include "tests/render/browser.h"
#include "tests/render/test_drawing.h"
#include "tools/varno/varno_cli.h"

namespace varno::render::testing {
namespace {

// A small sheet: a thick line, a text whose words would end a script (or
// make the page read on past its end), a
// group of two crosses, and a facet set larger than the fields shown.
void sampleDrawing(TestDrawing& d) {
  d.style.colourIndex = converter::kColourRed;
  d.style.penWidthMm = 2.0;
  d.polyline({{0, 50, 0}, {100, 50, 0}});  // 0
  d.style.penWidthMm = 0.35;
  d.text({10, 80, 0}, "</script><b>&<!--<script>", 6);  // 1
  d.point({20, 20, 0});                                 // 2
  d.point({30, 20, 0});                                 // 3
  d.group({2, 3});                                      // 4
  std::vector<std::array<Point, 3>> triangles;
  for (int i = 0; i < 100; ++i)
    triangles.push_back({Point{60.0 + i * 0.3, 10, 0}, Point{61.0 + i * 0.3, 10, 0}, Point{60.0 + i * 0.3, 30, 0}});
  d.facets(triangles);  // 5
}

std::string writePage(const TempFolder& dir, TestDrawing& d) {
  const std::string in = dir.file("d.vno").string(), page = dir.file("d.html").string();
  writeFile(in, d.bytes());
  const RunResult r = runVarno({"view", in, "-o", page});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return page;
}

// The text between the records' script tags.
std::string recordLines(const std::string& html) {
  const std::string open = "<script type=\"application/json\" id=\"records\">\n";
  const std::size_t a = html.find(open);
  const std::size_t b = html.find("</script>", a);
  if (a == std::string::npos || b == std::string::npos) return {};
  return html.substr(a + open.size(), b - a - open.size());
}

TEST(RenderView, OnePageWithEveryRecordAndItsFields) {
  TempFolder dir;
  TestDrawing d;
  sampleDrawing(d);
  const std::string html = readText(writePage(dir, d));
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  // Self-contained: no script, style or picture from elsewhere, no address
  // but the SVG namespace.
  for (const char* outside : {" src=", "<link", "url(", "@import"})
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  const std::regex address("https?://");
  std::string rest = html;
  for (std::smatch m; std::regex_search(rest, m, address); rest = m.suffix()) {
    EXPECT_EQ(m.suffix().str().rfind("www.w3.org/2000/svg\"", 0), 0u) << m.suffix().str().substr(0, 60);
  }
  // Every drawn record is an element with its data-seq, inside the SVG.
  for (int seq : {0, 1, 2, 3, 4, 5})
    EXPECT_NE(html.find("data-seq=\"" + std::to_string(seq) + "\""), std::string::npos) << seq;
  // One line of fields per record; nothing in them ends the script early.
  const std::string lines = recordLines(html);
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < lines.size();) {
    const std::size_t end = lines.find('\n', at);
    rows.push_back(lines.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(rows.size(), 6u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].rfind(std::to_string(i) + "\t", 0), 0u) << rows[i].substr(0, 80);
    EXPECT_NE(rows[i].find("{\"sequence\":" + std::to_string(i) + ","), std::string::npos) << rows[i].substr(0, 80);
  }
  EXPECT_NE(rows[1].find("\\u003c/script>\\u003cb>&\\u003c!--\\u003cscript>"), std::string::npos) << rows[1];
  EXPECT_EQ(rows[5].rfind("5\tfacets: 64 of 100 shown\t{", 0), 0u) << rows[5].substr(0, 80);
}

TEST(RenderView, CommandLineAndDamagedDrawings) {
  TempFolder dir;
  TestDrawing d;
  d.polyline({{0, 0, 0}, {1, 1, 0}});
  const std::string in = dir.file("d.vno").string(), page = dir.file("d.html").string();
  std::vector<std::uint8_t> bytes = d.bytes();
  writeFile(in, bytes);
  EXPECT_EQ(runVarno({"view", in}).code, 2);
  EXPECT_NE(runVarno({"view", in}).err.find("no output given (-o PAGE.html)"), std::string::npos);
  EXPECT_EQ(runVarno({"view", in, "-o", page, "--view", "up"}).code, 2);
  EXPECT_NE(runVarno({"view", "--help"}).out.find("usage: varno view FILE -o PAGE.html"), std::string::npos);
  bytes.resize(bytes.size() - 10);
  writeFile(in, bytes);
  const RunResult r = runVarno({"view", in, "-o", page});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(in + ": "), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(page));
}

// The page in headless chromium, worked by tests/render/view_harness.html
// in a frame: the records are there, the layer and kind toggles hide and
// show, a click on the line shows its fields, + zooms and an arrow pans.
TEST(RenderView, PageWorksInABrowser) {
  const std::string browser = findBrowser();
  if (browser.empty())
    GTEST_SKIP()
        << "no chromium here (scripts/setup.sh installs Debian's chromium): the page is not tried in a browser";
  TempFolder dir;
  TestDrawing d;
  sampleDrawing(d);
  const std::string page = writePage(dir, d);
  const std::string harness = std::string(VARNO_SOURCE_DIR) + "/tests/render/view_harness.html";
  varno::test::RunOptions options;
  options.stderrPath = "/dev/null";
  options.timeoutSeconds = 120;
  const varno::test::ProgramResult run = varno::test::runProgram(
      {browser, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--allow-file-access-from-files",
       "--user-data-dir=" + dir.file("profile").string(), "--virtual-time-budget=5000", "--dump-dom",
       "file://" + harness + "?page=file://" + page + "&pick=0"},
      options);
  ASSERT_EQ(run.code, 0) << "the browser failed: " << run;
  const std::string& dom = run.out;
  const std::size_t a = dom.find("<pre id=\"result\">"), b = dom.find("</pre>", a);
  ASSERT_NE(a, std::string::npos) << dom.substr(0, 400);
  std::map<std::string, std::string> seen;
  std::istringstream result(dom.substr(a + 17, b - a - 17));
  for (std::string row; std::getline(result, row);) {
    const std::size_t colon = row.find(": ");
    if (colon != std::string::npos) seen[row.substr(0, colon)] = row.substr(colon + 2);
  }
  EXPECT_EQ(seen["error"], "");
  EXPECT_EQ(seen["records"], "0,1,2,3,4,5");
  EXPECT_EQ(seen["scripts with a source"], "0");
  EXPECT_EQ(seen["layer toggles"], "8");
  EXPECT_EQ(seen["layer 0 after one click"], "none");
  EXPECT_EQ(seen["layer 0 after two clicks"], "inline");
  EXPECT_EQ(seen["kind toggles"], "facet-set,point,polyline,text");
  EXPECT_EQ(seen["polyline after its toggle"], "none");
  EXPECT_EQ(seen["picked"], "record 0: polyline");
  EXPECT_NE(seen["fields"].find("\"sequence\":0,"), std::string::npos) << seen["fields"];
  EXPECT_NE(seen["fields"].find("\"points\":[{\"x\":0,\"y\":50,\"z\":0},{\"x\":100,\"y\":50,\"z\":0}]"),
            std::string::npos)
      << seen["fields"];
  // The middle of the line from (0, 50) to (100, 50), to a pixel's precision.
  double cx = 0, cy = 0;
  ASSERT_EQ(std::sscanf(seen["cursor"].c_str(), "x %lf y %lf", &cx, &cy), 2) << seen["cursor"];
  EXPECT_NEAR(cx, 50.0, 0.2);
  EXPECT_NEAR(cy, 50.0, 0.2);
  EXPECT_EQ(seen["zoomed in by"], "1.25");
  EXPECT_EQ(seen["the view moved left"], "yes");
}

}  // namespace
}  // namespace varno::render::testing
