// SPDX-License-Identifier: Apache-2.0
// The files `varno render` writes (SVG structure, PNG and PDF), its command
// line, and what it does with damaged and hostile drawings.
#include <cmath>
#include <map>

#ifdef VARNO_RENDER_TEST_XML
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

#include "model/reader/drawing_reader.h"
#include "tools/render/svg_canvas.h"
#include "tests/render/test_drawing.h"

namespace varno::render::testing {
namespace {

namespace fs = std::filesystem;

// One record of every kind, in red on 0..100.
void everyKind(TestDrawing& d) {
  d.style.colourIndex = converter::kColourRed;
  d.point({50, 50, 0});
  d.polyline({{0, 50, 0}, {100, 50, 0}});
  d.bezier({{10, 50, 0}, {10, 90, 0}, {90, 90, 0}, {90, 50, 0}});
  d.arc({50, 50, 0}, 30, 0, 360, kIdentity);
  d.text({10, 10, 0}, "A & <b> \xE9", 5);
  d.facets({{Point{10, 20, 30}, Point{90, 40, 30}, Point{30, 80, 70}}});
  d.splineCurve(2, {0, 0, 0, 1, 1, 1}, {{80, 50, 0, 1}, {80, 80, 0, 0.7}, {50, 80, 0, 1}});
  d.splineSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, 2, 2,
                  {{20, 20, 0, 1}, {20, 80, 0, 1}, {80, 20, 0, 1}, {80, 80, 0, 1}},
                  {{{{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}, {0.25, 0.25}}}});
  d.group({0, 1});
}

std::string renderTo(const TempFolder& dir, TestDrawing& d, const std::string& outName,
                     const std::vector<std::string>& options = {}, RunResult* result = nullptr) {
  const std::string in = dir.file("d.vno"), out = dir.file(outName);
  writeFile(in, d.bytes());
  std::vector<std::string> args = {in, "-o", out};
  args.insert(args.end(), options.begin(), options.end());
  const RunResult r = runRender(args);
  if (result)
    *result = r;
  else
    EXPECT_EQ(r.code, 0) << r.err;
  return out;
}

std::vector<std::string> folderEntries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> sortedNames(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

#ifdef VARNO_RENDER_TEST_XML
// A parsed SVG document.
class Svg {
 public:
  explicit Svg(const std::string& text)
      : doc_(xmlReadMemory(text.data(), static_cast<int>(text.size()), "out.svg", nullptr, XML_PARSE_NONET)) {}
  ~Svg() {
    if (doc_) xmlFreeDoc(doc_);
  }
  Svg(const Svg&) = delete;
  Svg& operator=(const Svg&) = delete;

  bool ok() const { return doc_ != nullptr; }
  xmlNode* root() const { return xmlDocGetRootElement(doc_); }

  static std::string attr(xmlNode* n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
  }
  static std::string name(xmlNode* n) { return reinterpret_cast<const char*>(n->name); }
  static std::string content(xmlNode* n) {
    xmlChar* v = xmlNodeGetContent(n);
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
  }

  // Every element in document order.
  std::vector<xmlNode*> elements() const {
    std::vector<xmlNode*> out;
    collect(root(), out);
    return out;
  }
  xmlNode* byId(const std::string& id) const {
    for (xmlNode* n : elements())
      if (attr(n, "id") == id) return n;
    return nullptr;
  }
  // The ids of the enclosing elements, innermost first, up to the root.
  static std::vector<std::string> ancestors(xmlNode* n) {
    std::vector<std::string> ids;
    for (xmlNode* p = n->parent; p && p->type == XML_ELEMENT_NODE; p = p->parent) ids.push_back(attr(p, "id"));
    return ids;
  }

 private:
  static void collect(xmlNode* n, std::vector<xmlNode*>& out) {
    for (; n; n = n->next) {
      if (n->type != XML_ELEMENT_NODE) continue;
      out.push_back(n);
      collect(n->children, out);
    }
  }
  xmlDoc* doc_;
};

TEST(RenderSvg, ElementPerRecordGroupsAndLayers) {
  TempFolder dir;
  TestDrawing d;
  everyKind(d);  // records 0..7, group 8 holds 0 and 1 (no parent fields)
  // Glyph-sheet style groups: members name their group; a group inside another.
  d.style.parentGroup = 11;
  d.polyline({{0, 0, 0}, {10, 10, 0}});  // 9
  d.polyline({{0, 10, 0}, {10, 0, 0}});  // 10
  d.style.parentGroup = 12;
  d.group({9, 10});  // 11, inside 12
  d.style.parentGroup = -1;
  d.group({11});                       // 12
  d.polyline({{0, 0, 0}, {1, 1, 0}});  // 13, outside every group
  // Seen from the top: its facet rises in z, which makes the default iso.
  Svg svg(readText(renderTo(dir, d, "d.svg", {"--fit", "extents", "--view", "top"})));
  ASSERT_TRUE(svg.ok());
  EXPECT_EQ(Svg::name(svg.root()), "svg");
  // The page in pixels, shown at 96 pixels per inch.
  EXPECT_EQ(Svg::attr(svg.root(), "viewBox"), "0 0 1600 1600");
  EXPECT_EQ(Svg::attr(svg.root(), "width"), "423.33mm");
  EXPECT_EQ(Svg::attr(svg.root(), "height"), "423.33mm");

  const std::map<std::string, std::pair<std::string, std::string>> expected = {
      {"r0", {"path", "point"}},        {"r1", {"path", "polyline"}},
      {"r2", {"path", "bezier"}},       {"r3", {"path", "arc"}},
      {"r4", {"text", "text"}},         {"r5", {"path", "facet-set"}},
      {"r6", {"path", "spline-curve"}}, {"r7", {"path", "spline-surface"}},
      {"r8", {"g", "group"}},           {"r9", {"path", "polyline"}},
      {"r11", {"g", "group"}},          {"r12", {"g", "group"}},
      {"r13", {"path", "polyline"}}};
  for (const auto& [id, want] : expected) {
    xmlNode* n = svg.byId(id);
    ASSERT_NE(n, nullptr) << id;
    EXPECT_EQ(Svg::name(n), want.first) << id;
    EXPECT_EQ(Svg::attr(n, "class"), want.second) << id;
    EXPECT_EQ("r" + Svg::attr(n, "data-seq"), id);
    xmlNode* title = xmlFirstElementChild(n);
    ASSERT_NE(title, nullptr) << id;
    EXPECT_EQ(Svg::name(title), "title") << id;
    if (want.first == "path") {
      EXPECT_EQ(Svg::attr(n, "stroke"), "#ff0000") << id;
    }
  }
  // Curves stay curves: the arc as four cubic pieces, the Bézier as one.
  const std::string arcPath = Svg::attr(svg.byId("r3"), "d");
  EXPECT_EQ(std::count(arcPath.begin(), arcPath.end(), 'C'), 4) << arcPath;
  const std::string bezierPath = Svg::attr(svg.byId("r2"), "d");
  EXPECT_EQ(std::count(bezierPath.begin(), bezierPath.end(), 'C'), 1) << bezierPath;
  // A facet is a closed triangle; a point two strokes.
  const std::string facetPath = Svg::attr(svg.byId("r5"), "d");
  EXPECT_EQ(std::count(facetPath.begin(), facetPath.end(), 'Z'), 1) << facetPath;
  const std::string pointPath = Svg::attr(svg.byId("r0"), "d");
  EXPECT_EQ(std::count(pointPath.begin(), pointPath.end(), 'M'), 2) << pointPath;
  // Titles name the record's kind and number.
  EXPECT_EQ(Svg::content(xmlFirstElementChild(svg.byId("r2"))), "record 2: B\xC3\xA9zier curve");
  EXPECT_EQ(Svg::content(xmlFirstElementChild(svg.byId("r12"))), "record 12: group");
  // Text: escaped content (after its title), position and height on the page.
  xmlNode* text = svg.byId("r4");
  EXPECT_EQ(Svg::content(xmlGetLastChild(text)), "A & <b> \xC3\xA9");
  EXPECT_EQ(Svg::attr(text, "x"), "184.62");  // (10 + 2) * 1600 / 104
  EXPECT_EQ(Svg::attr(text, "y"), "1415.38");
  EXPECT_EQ(Svg::attr(text, "font-size"), "76.92");

  // Nesting follows the parent-group fields.
  using Ids = std::vector<std::string>;
  EXPECT_EQ(Svg::ancestors(svg.byId("r9")), (Ids{"r11", "r12", "layer-0", ""}));
  EXPECT_EQ(Svg::ancestors(svg.byId("r10")), (Ids{"r11", "r12", "layer-0", ""}));
  EXPECT_EQ(Svg::ancestors(svg.byId("r13")), (Ids{"layer-0", ""}));
  EXPECT_EQ(Svg::ancestors(svg.byId("r1")), (Ids{"layer-0", ""}));
  EXPECT_EQ(xmlChildElementCount(svg.byId("r8")), 1u);  // its title: members did not name it

  // The eight layers of the flat layout, named; the records in the first.
  const char* layerNames[] = {"Dessin", "Texte", "Cote", "Hachure", "plan 1", "plan 2", "plan 3", "plan 4"};
  for (int i = 0; i < 8; ++i) {
    xmlNode* layer = svg.byId("layer-" + std::to_string(i));
    ASSERT_NE(layer, nullptr) << i;
    EXPECT_EQ(Svg::attr(layer, "class"), "layer");
    EXPECT_EQ(Svg::attr(layer, "data-name"), layerNames[i]);
    if (i > 0) {
      EXPECT_EQ(xmlFirstElementChild(layer), nullptr);
    }
  }
}

TEST(RenderSvg, StrokeWidthForEveryPenAndDashesForLineStyles) {
  TempFolder dir;
  TestDrawing d;
  const double pens[] = {0.18, 0.25, 0.35, 0.5, 0.7, 1.0, 1.4, 2.0, 0.0, NAN};
  for (double pen : pens) {
    d.style.penWidthMm = pen;
    d.polyline({{0, 0, 0}, {100, 100, 0}});
  }
  for (std::int32_t style : {converter::kLineSolid, converter::kLineDashed, converter::kLineDashDot}) {
    d.style.penWidthMm = 0.5;
    d.style.lineStyle = style;
    d.polyline({{0, 0, 0}, {100, 0, 0}});
  }
  for (const char* lines : {"pen", "hairline", ""}) {  // a 2-D drawing keeps its pens by default
    SCOPED_TRACE(lines);
    std::vector<std::string> options;
    if (*lines) options = {"--lines", lines};
    Svg svg(readText(renderTo(dir, d, "d.svg", options)));
    ASSERT_TRUE(svg.ok());
    const double scale = 1600.0 / 104.0;
    const bool hairline = std::string(lines) == "hairline";
    for (int i = 0; i < 10; ++i) {
      SCOPED_TRACE(pens[i]);
      xmlNode* n = svg.byId("r" + std::to_string(i));
      ASSERT_NE(n, nullptr);
      const double want = i < 8 && !hairline ? pens[i] * scale : 1.0;  // no usable pen: one pixel
      EXPECT_NEAR(std::stod(Svg::attr(n, "stroke-width")), want, 0.01);
      EXPECT_EQ(Svg::attr(n, "stroke-dasharray"), "");
    }
    const std::string dashed = Svg::attr(svg.byId("r11"), "stroke-dasharray");
    const std::string dashDot = Svg::attr(svg.byId("r12"), "stroke-dasharray");
    EXPECT_EQ(std::count(dashed.begin(), dashed.end(), ' '), 1) << dashed;
    EXPECT_EQ(std::count(dashDot.begin(), dashDot.end(), ' '), 3) << dashDot;
    EXPECT_EQ(Svg::attr(svg.byId("r10"), "stroke-dasharray"), "");
  }
}

// Shaded facets: the facet set is a group of filled, outlined paths, far
// facets first whatever their order in the file; facets of one shade that
// follow each other share a path; facets too small for edges are filled
// only.
TEST(RenderSvg, ShadedFacetsAreFilledPathsFarOnesFirst) {
  TempFolder dir;
  TestDrawing d;
  d.style.colourIndex = converter::kColourBlue;
  d.facets({{Point{10, 10, 50}, Point{90, 10, 50}, Point{10, 90, 90}},           // near, tilted: its own shade
            {Point{10, 10, 0}, Point{90, 10, 0}, Point{10, 90, 0}},              // far and flat
            {Point{90, 10, 10}, Point{90, 90, 10}, Point{10, 90, 10}},           // nearer and flat
            {Point{50, 50, -10}, Point{50.1, 50, -10}, Point{50, 50.1, -10}}});  // farthest, 1.5 pixels
  Svg svg(readText(renderTo(dir, d, "d.svg", {"--view", "top", "--fit", "extents"})));
  ASSERT_TRUE(svg.ok());
  xmlNode* set = svg.byId("r0");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(Svg::name(set), "g");
  EXPECT_EQ(Svg::attr(set, "class"), "facet-set");
  EXPECT_EQ(Svg::attr(set, "data-seq"), "0");
  std::vector<xmlNode*> paths;
  for (xmlNode* n = xmlFirstElementChild(set); n; n = xmlNextElementSibling(n))
    if (Svg::name(n) == "path") paths.push_back(n);
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(Svg::attr(paths[0], "stroke"), "none");
  EXPECT_EQ(Svg::attr(paths[0], "fill"), "#bcbcff");
  paths.erase(paths.begin());
  // The two flat ones, far first (x 10 and 90 are device x 184.62 and
  // 1415.38), both turned the same way on the page; then the near tilted one.
  EXPECT_EQ(Svg::attr(paths[0], "d"),
            "M184.62 1415.38L184.62 184.62L1415.38 1415.38ZM1415.38 1415.38L184.62 184.62L1415.38 184.62Z");
  EXPECT_EQ(Svg::attr(paths[0], "fill"), "#bcbcff");  // facing the top view: light 0.76
  EXPECT_EQ(Svg::attr(paths[0], "stroke"), "#7d7dff");
  EXPECT_EQ(Svg::attr(paths[0], "stroke-width"), "0.5");
  const std::string near = Svg::attr(paths[1], "d");
  EXPECT_EQ(std::count(near.begin(), near.end(), 'Z'), 1) << near;
  EXPECT_NE(Svg::attr(paths[1], "fill"), Svg::attr(paths[0], "fill"));
}

// No attribute grows beyond 1 MB, however long a record: a 150,000-point
// polyline and a 70,000-facet shaded mesh (cut into screen cells) come as
// several elements, each with the record's class and data-seq, the id on
// the first only, and together holding every segment.
TEST(RenderSvg, LongRecordsComeAsSeveralPathsOfBoundedSize) {
  TempFolder dir;
  TestDrawing d;
  std::vector<Point> points;
  for (int i = 0; i < 150000; ++i) points.push_back({-1000.0 + i % 2000, std::sin(i * 0.01) * 1000, 0});
  d.polyline(points);
  std::vector<std::array<Point, 3>> triangles;
  for (int i = 0; i < 70000; ++i) {
    const double x = (i % 250) * 8.0 - 1000, y = (i / 250) * 8.0 - 1000, z = std::sin(i * 0.1) * 50;
    triangles.push_back({Point{x, y, z}, Point{x + 8, y, z}, Point{x, y + 8, z + 5}});
  }
  d.facets(triangles);
  Svg svg(readText(renderTo(dir, d, "d.svg", {"--view", "iso", "--shade"})));
  ASSERT_TRUE(svg.ok());
  std::size_t largest = 0, lines = 0, facets = 0;
  std::map<std::string, int> pieces;
  for (xmlNode* n : svg.elements()) {
    for (xmlAttr* a = n->properties; a; a = a->next)
      largest = std::max(largest, Svg::attr(n, reinterpret_cast<const char*>(a->name)).size());
    if (Svg::name(n) != "path") continue;
    const std::string cls = Svg::attr(n, "class"), path = Svg::attr(n, "d");
    ++pieces[cls];
    if (cls == "polyline") {
      EXPECT_EQ(Svg::attr(n, "data-seq"), "0");
      lines += static_cast<std::size_t>(std::count(path.begin(), path.end(), 'L'));
    } else {
      facets += static_cast<std::size_t>(std::count(path.begin(), path.end(), 'Z'));
    }
  }
  EXPECT_LT(largest, 1u << 20);
  EXPECT_GT(pieces["polyline"], 1);
  EXPECT_GT(pieces["facet-set"], 1);
  EXPECT_EQ(lines, points.size() - 1);
  EXPECT_EQ(facets, triangles.size());
  EXPECT_EQ(Svg::attr(svg.byId("r0"), "class"), "polyline");
  EXPECT_EQ(Svg::attr(svg.byId("r1"), "data-seq"), "1");
}

// A text's frame matrix turns it about its anchor; an identity matrix adds
// nothing to the element; a flat matrix draws no text.
TEST(RenderSvg, TextTurnedByItsFrameMatrix) {
  TempFolder dir;
  TestDrawing d;
  d.text({10, 10, 0}, "upright", 5);
  d.text({20, -50, 0}, "turned", 5, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  d.text({30, 30, 0}, "flat", 5, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  const std::string svg = readText(renderTo(dir, d, "d.svg", {"--fit", "extents"}));
  const auto element = [&](const std::string& label) {
    const std::size_t end = svg.find(label + "</text>");
    if (end == std::string::npos) return std::string();
    return svg.substr(svg.rfind("<text", end), end - svg.rfind("<text", end));
  };
  EXPECT_EQ(element("upright").find("transform"), std::string::npos) << element("upright");
  // (20, -50) maps to (50, 20); the baseline runs up the page: device
  // (0, -1), the glyphs' down direction device (1, 0).
  const std::string turned = element("turned");
  ASSERT_FALSE(turned.empty()) << svg;
  EXPECT_NE(turned.find("transform=\"matrix(0 -1 1 0 "), std::string::npos) << turned;
  EXPECT_TRUE(element("flat").empty()) << svg;
}

TEST(RenderSvg, NumbersWithTwoDecimals) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {-0.004, "0"},
      {0.005, "0.01"},
      {1.5, "1.5"},
      {1.25, "1.25"},
      {-2.5, "-2.5"},
      {184.615, "184.62"},
      {999.999, "1000"},
      {116384, "116384"},
      {-100000.129, "-100000.13"},
      {NAN, "0"},
      {INFINITY, "0"},
      {1e300, "1e+300"},
  };
  for (const auto& [value, text] : cases) {
    char buf[32];
    EXPECT_EQ(std::string(buf, formatFixed2(value, buf)), text) << value;
  }
}
#endif

// A drawing a micrometre across makes a 0.35 mm pen hundreds of millions of
// device units wide; it is drawn twice the page's diagonal wide, which paints
// the same page (all of it) without cairo building pens of that size.
TEST(RenderOutputs, PenFarWiderThanThePageIsCappedAndStillPaintsIt) {
  TempFolder dir;
  TestDrawing d(Extents{0, 1e-6, 0, 1e-6, 0, 1e-6});
  d.style.colourIndex = converter::kColourRed;
  d.style.lineStyle = converter::kLineDashed;
  d.polyline({{0, 0, 0}, {1e-6, 1e-6, 0}, {0, 1e-6, 0}, {1e-6, 0, 0}});
  d.facets({{Point{0, 0, 0}, Point{1e-6, 0, 0}, Point{0, 1e-6, 0}}});
#ifdef VARNO_RENDER_TEST_XML
  Svg svg(readText(renderTo(dir, d, "d.svg")));
  ASSERT_TRUE(svg.ok());
  for (const char* id : {"r0", "r1"}) {  // numbers carry four digits
    EXPECT_NEAR(std::stod(Svg::attr(svg.byId(id), "stroke-width")), 2.0 * std::hypot(1600.0, 1600.0), 0.5) << id;
  }
#endif
  renderTo(dir, d, "d.pdf");
  renderTo(dir, d, "d.png", {"--width", "200"});
  Image img(dir.file("d.png"));
  ASSERT_TRUE(img.ok());
  for (int x : {0, 100, 199}) EXPECT_EQ(img.at(x, x), kRed) << x;
}

// Each output is a sound file of its kind, whatever the case of the extension.
TEST(RenderOutputs, EachExtensionGivesItsKindOfFile) {
  for (const char* name : {"d.png", "d.PNG", "d.pdf", "d.Pdf", "d.svg", "d.SVG"}) {
    SCOPED_TRACE(name);
    TempFolder dir;
    TestDrawing d;
    everyKind(d);
    const std::string bytes = readText(renderTo(dir, d, name, {"--width", "400", "--fit", "extents", "--view", "top"}));
    const std::string ext = [&] {
      std::string e = fs::path(name).extension().string();
      for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return e;
    }();
    if (ext == ".png") {
      ASSERT_GE(bytes.size(), 8u);
      EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
      Image img(dir.file(name));
      ASSERT_TRUE(img.ok());
      EXPECT_EQ(img.width(), 400);
      EXPECT_EQ(img.height(), 400);
    } else if (ext == ".pdf") {
      EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
      EXPECT_NE(bytes.find("%%EOF", bytes.size() > 32 ? bytes.size() - 32 : 0), std::string::npos);
      EXPECT_NE(bytes.find("/MediaBox [ 0 0 300 300 ]"), std::string::npos);  // 400 px at 0.75 pt
    } else {
      EXPECT_EQ(bytes.substr(0, 5), "<?xml");
#ifdef VARNO_RENDER_TEST_XML
      Svg svg(bytes);
      ASSERT_TRUE(svg.ok());
      EXPECT_EQ(Svg::attr(svg.root(), "width"), "105.83mm");  // 400 pixels at 96 per inch
      EXPECT_EQ(Svg::attr(svg.root(), "viewBox"), "0 0 400 400");
#endif
    }
    EXPECT_EQ(folderEntries(dir.path()), sortedNames({"d.vno", name}));
  }
}

// Values no writer produces: not finite, enormous, degrees and weights that
// cannot be evaluated. Everything sound is drawn, the rest is passed over.
TEST(RenderOutputs, HostileValuesDrawWhatIsSound) {
  TempFolder dir;
  TestDrawing d;
  d.style.colourIndex = converter::kColourRed;
  d.style.penWidthMm = 1e300;
  d.polyline({{NAN, 50, 0}, {INFINITY, 50, 0}});
  d.style.penWidthMm = 0.35;
  d.polyline({{0, 50, 0}, {1e300, 50, 0}});  // clipped, still a line across the page
  d.polyline({{-1e300, 1e300, 0}, {1e300, -1e300, 0}, {NAN, NAN, NAN}});
  d.arc({50, 50, 0}, NAN, 0, 360, kIdentity);
  d.arc({50, 50, 0}, 1e300, 1e300, -1e300, kIdentity);
  d.splineCurve(30, std::vector<double>(62, 0.0), std::vector<WPole>(31, {1, 1, 0, 1}));
  d.splineCurve(2, {0, 0, 0, 1, 1, 1}, {{10, 10, 0, 0}, {20, 20, 0, -1}, {30, 10, 0, NAN}});
  d.splineCurve(1, {1, 0, 2, 0}, {{10, 10, 0, 1}, {20, 20, 0, 1}});
  d.splineSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, 2, 2,
                  {{20, 20, 0, 1}, {20, 80, 0, 1}, {80, 20, 0, 1}, {80, 80, 0, 1}},
                  {{{{NAN, 0.5}, {1e300, -1e300}, {0.5, 0.5}}}});
  d.text({NAN, 0, 0}, "x", 1e300);
  d.text({50, 50, 0}, "x", 1e-300);
  d.facets({{Point{NAN, 0, 0}, Point{1e300, 0, 0}, Point{0, 1e300, 0}}});
  for (const char* name : {"d.png", "d.svg", "d.pdf"}) {
    SCOPED_TRACE(name);
    renderTo(dir, d, name, {"--fit", "extents", "--lines", "pen"});
  }
  Image img(dir.file("d.png"));
  ASSERT_TRUE(img.ok());
  EXPECT_EQ(img.at(800, 800), kRed);
}

// Damaged bytes anywhere in the records: every run ends with 0 or 1, and
// what is written is a sound file of its kind.
TEST(RenderOutputs, MutatedDrawingsNeverBreakTheRenderer) {
  TempFolder dir;
  TestDrawing d;
  everyKind(d);
  const std::vector<std::uint8_t> good = d.bytes();
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  const std::string in = dir.file("m.vno");
  int rendered = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> bytes = good;
    const int flips = 1 + static_cast<int>(next() % 8);
    for (int f = 0; f < flips; ++f) {
      const std::size_t at = 404 + next() % (bytes.size() - 404);
      bytes[at] = static_cast<std::uint8_t>(next() % 3 == 0 ? 0xFF : next());
    }
    writeFile(in, bytes);
    for (const char* name : {"m.png", "m.svg"}) {
      SCOPED_TRACE(std::to_string(round) + " " + name);
      std::vector<std::string> args = {in, "-o", dir.file(name), "--width", "64", "--view", round % 2 ? "iso" : "top"};
      if (round % 3 == 0) args.push_back("--shade");
      const RunResult r = runRender(args);
      ASSERT_TRUE(r.code == 0 || r.code == 1) << r.err;
      if (r.code != 0) continue;
      ++rendered;
#ifdef VARNO_RENDER_TEST_XML
      if (std::string(name) == "m.svg") {
        Svg svg(readText(dir.file(name)));
        EXPECT_TRUE(svg.ok());
      }
#endif
      if (std::string(name) == "m.png") {
        Image img(dir.file(name));
        EXPECT_TRUE(img.ok());
      }
    }
  }
  EXPECT_GT(rendered, 150);  // most damage lands in coordinates, which still draw
}

std::string checkMessage(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::string error;
  EXPECT_FALSE(reader::checkDrawing(bytes.data(), bytes.size(), nullptr, error));
  return path + ": " + error + "\n";
}

// A damaged drawing: exit 1 with the reader's message as `varno check`
// prints it; an existing output stays as it was and nothing is left behind.
TEST(RenderOutputs, DamagedDrawingKeepsTheOldOutput) {
  TestDrawing d;
  d.style.colourIndex = converter::kColourRed;
  d.polyline({{0, 50, 0}, {100, 50, 0}});
  d.polyline({{0, 60, 0}, {100, 60, 0}});
  const std::vector<std::uint8_t> good = d.bytes();
  struct Damage {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Damage> damages;
  damages.push_back({"cut in the second record", {good.begin(), good.end() - 20}});
  damages.push_back({"colour index 9", good});
  damages.back().bytes[404 + 164 + 72] = 9;
  damages.push_back({"not a drawing", {good.begin(), good.begin() + 40}});
  damages.back().bytes[0] = 'X';
  for (const Damage& damage : damages) {
    for (const char* name : {"d.png", "d.svg", "d.pdf"}) {
      SCOPED_TRACE(std::string(damage.what) + ", " + name);
      TempFolder dir;
      const std::string in = dir.file("d.vno"), out = dir.file(name);
      writeFile(in, damage.bytes);
      RunResult r = runRender({in, "-o", out});
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.err, checkMessage(in, damage.bytes));
      EXPECT_EQ(folderEntries(dir.path()), sortedNames({"d.vno"}));  // nothing new
      writeFile(out, {'o', 'l', 'd'});
      r = runRender({in, "-o", out});
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(readText(out), "old");
      EXPECT_EQ(folderEntries(dir.path()), sortedNames({"d.vno", name}));
    }
  }
}

TEST(RenderOutputs, CommandLine) {
  TempFolder dir;
  TestDrawing d;
  d.polyline({{0, 50, 0}, {100, 50, 0}});
  const std::string in = dir.file("d.vno");
  writeFile(in, d.bytes());
  const std::string png = dir.file("d.png");
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* errorText;  // part of the message
  };
  const Case cases[] = {
      {{in, "-o", png}, 0, ""},
      {{in, "--output=" + png, "--view=iso", "--width=64", "--background=black"}, 0, ""},
      {{in}, 2, "no output"},
      {{"-o", png}, 2, "no drawing file"},
      {{in, "-o"}, 2, "missing value after -o"},
      {{in, "-o", dir.file("d.jpg")}, 2, "does not end in .svg, .png or .pdf"},
      {{in, "-o", dir.file("png")}, 2, "does not end in"},
      {{in, "-o", png, "--view", "bottom"}, 2, "unknown view"},
      {{in, "-o", png, "--width", "0"}, 2, "not a whole number"},
      {{in, "-o", png, "--width", "16385"}, 2, "not a whole number"},
      {{in, "-o", png, "--width", "12px"}, 2, "not a whole number"},
      {{in, "-o", png, "--background", "grey"}, 2, "unknown background"},
      {{in, "-o", png, "--colour"}, 2, "unknown option --colour"},
      {{in, "-o", png, "--shade"}, 0, ""},
      {{in, "-o", png, "--no-shade", "--fit", "extents", "--lines=hairline"}, 0, ""},
      {{in, "-o", png, "--fit=content", "--lines", "pen"}, 0, ""},
      {{in, "-o", png, "--fit", "page"}, 2, "unknown fit \"page\" (content or extents)"},
      {{in, "-o", png, "--lines", "thin"}, 2, "unknown lines \"thin\" (pen or hairline)"},
      {{in, "-o", png, "--lines"}, 2, "missing value after --lines"},
      {{in, in, "-o", png}, 2, "more than one drawing"},
      {{in, "-o", in + ".png"}, 0, ""},
      {{dir.file("missing.vno"), "-o", png}, 1, "cannot open"},
      {{dir.path(), "-o", png}, 1, "Is a directory"},
      {{in, "-o", dir.file("no/such/folder/d.png")}, 1, "cannot write"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const RunResult r = runRender(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.errorText), std::string::npos) << r.err;
    if (c.code == 0) {
      EXPECT_EQ(r.err, "");
    }
  }
  const RunResult help = runRender({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("usage: varno render FILE -o OUT.svg|OUT.png|OUT.pdf"), std::string::npos);
  EXPECT_EQ(help.err, "");
  // The picture never replaces the drawing itself.
  fs::copy_file(in, dir.file("same.png"));
  EXPECT_EQ(runRender({dir.file("same.png"), "-o", dir.file("same.png")}).code, 2);
  EXPECT_EQ(readText(dir.file("same.png")), readText(in));
}

}  // namespace
}  // namespace varno::render::testing
