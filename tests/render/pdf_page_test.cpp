// SPDX-License-Identifier: Apache-2.0
// The PDF pages written without cairo: the same page content as cairo's
// for the same fills, the hand-over to cairo for what only it draws, and
// the file's structure.
#include <zlib.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "model/reader/drawing_reader.h"
#include "tools/render/cairo_canvas.h"
#include "tools/render/pdf_canvas.h"
#include "tools/render/pdf_file.h"
#include "tools/render/picture.h"
#include "tests/render/test_drawing.h"

namespace varno::render::testing {
namespace {

// Draws the same thing through PdfCanvas and through CairoCanvas and asks that the two PDF files
// agree. drawBoth() replays a list of canvas calls, and renderPdf() plans and draws a whole
// drawing; pageContent() and tokens() then reduce a file to its page operators, so that the split
// into streams and the white space do not count. Where the page was handed to cairo, the whole
// files are compared except for the date. The PdfFile tests look at the canvas's own output:
// cross-reference table and streams, a failed write and the printing of numbers.
constexpr int kWidth = 400, kHeight = 300;
const Rgb kPaper{1, 1, 1};

// The bytes of one zlib stream starting at `at`.
std::string inflateAt(const std::string& data, std::size_t at) {
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + at));
  // The input runs to the end of the file, as zlib finds the end of the stream in the data itself,
  // without need of /Length.
  z.avail_in = static_cast<uInt>(data.size() - at);
  std::string out;
  int rc = Z_OK;
  // Cut or broken data ends the loop with an error code instead of Z_STREAM_END, which the check
  // below reports; what the last call produced is still appended.
  while (rc == Z_OK) {
    char buffer[1 << 14];
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  EXPECT_EQ(rc, Z_STREAM_END);
  inflateEnd(&z);
  return out;
}

// The page's content (the streams /Contents names, in order), inflated.
std::string pageContent(const std::string& pdf) {
  const std::size_t at = pdf.find("/Contents ");
  if (at == std::string::npos) return {};
  // Takes the text up to the closing bracket or the line's end. From "[ 7 0 R 8 0 R ]" the loop
  // below keeps 7 and 8: the bracket and R do not start with a digit, and the generation 0 is
  // dropped. A number directly behind the bracket, as in "[7", would be lost.
  std::istringstream refs(pdf.substr(at + 10, pdf.find_first_of("]\n", at + 10) - at - 10));
  std::string word, content;
  std::vector<std::string> objects;
  while (refs >> word)
    if (std::isdigit(static_cast<unsigned char>(word[0])) && word != "0") objects.push_back(word);
  for (const std::string& n : objects) {
    // The line break in front keeps object 7 from matching inside "17 0 obj".
    const std::size_t object = pdf.find("\n" + n + " 0 obj\n");
    const std::size_t stream = pdf.find("stream\n", object);
    if (object == std::string::npos || stream == std::string::npos) return {};
    content += inflateAt(pdf, stream + 7) + "\n";
  }
  return content;
}

std::vector<std::string> tokens(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

// The same calls on our page and on cairo's PDF surface: the files.
struct TwoPages {
  std::string ours, cairos;
  bool handedOver = false;
};
// Runs draw once on each canvas, so draw must make the same calls both times. Each file is closed
// before it is read back, since buffered bytes would otherwise be missing.
TwoPages drawBoth(const std::function<void(Canvas&)>& draw, int width = kWidth, int height = kHeight) {
  TempFolder dir;
  TwoPages pages;
  std::string error;
  {
    std::FILE* f = std::fopen(dir.file("ours.pdf").c_str(), "wb");
    PdfCanvas canvas(f, width, height, kPaper, 4);
    draw(canvas);
    EXPECT_TRUE(canvas.finish(error)) << error;
    pages.handedOver = canvas.handedToCairo();
    std::fclose(f);
  }
  {
    std::FILE* f = std::fopen(dir.file("cairo.pdf").c_str(), "wb");
    CairoCanvas canvas(CairoOutput::Pdf, f, width, height, kPaper);
    draw(canvas);
    EXPECT_TRUE(canvas.finish(error)) << error;
    std::fclose(f);
  }
  pages.ours = readText(dir.file("ours.pdf"));
  pages.cairos = readText(dir.file("cairo.pdf"));
  return pages;
}

// Removes the text from the key up to the closing bracket, which stays, because two files written
// a moment apart may differ there. A file without a date comes back unchanged.
std::string withoutDate(std::string pdf) {
  const std::size_t at = pdf.find("/CreationDate (D:");
  if (at != std::string::npos) pdf.erase(at, pdf.find(')', at) - at);
  return pdf;
}

struct Pt {
  double x, y;
};
// A path of subpaths, each closed or not, filled in one colour.
struct FillCase {
  const char* name;
  std::vector<std::vector<Pt>> subpaths;
  // When false, drawCase() leaves closePath() out: filling still closes the area, but the edges
  // lack the last side.
  bool close = true;
};

// Paths whose points cairo folds: repeated, on one line, back at the start,
// off the page, rectangles, a lone move; each is a page of its own, then all
// on one page in turning colours.
TEST(PdfPage, FillsGiveCairosPageContent) {
  // Each subpath needs at least one point, as drawCase() moves to sub[0]. The last case has
  // coordinates between the multiples of 1/256 in which appendFixed() counts: 0.001 is 0.256 of
  // such a step and 0.0026 is 0.6656.
  const std::vector<FillCase> cases = {
      {"triangle", {{{10, 10}, {50, 12.3456}, {30, 40}}}},
      {"open triangle", {{{10, 10}, {50, 12}, {30, 40}}}, false},
      {"repeated points", {{{10, 10}, {10, 10}, {50, 10}, {50, 10}, {30, 40}, {30, 40}}}},
      {"points along a side", {{{10, 10}, {20, 10}, {30, 10}, {50, 10}, {30, 40}, {20, 25}}}},
      {"side turning back", {{{10, 10}, {50, 10}, {30, 10}, {30, 40}}}},
      {"last side back at the start", {{{10, 10}, {50, 10}, {30, 40}, {10, 10}}}},
      {"closing side in line with the last", {{{10, 10}, {50, 10}, {50, 40}, {30, 25}}}},
      {"rectangle", {{{10, 10}, {60, 10}, {60, 40}, {10, 40}}}},
      {"rectangle the other way", {{{10.2, 10.7}, {10.2, 40}, {60, 40}, {60, 10.7}}}},
      {"open rectangle", {{{10, 10}, {60, 10}, {60, 40}, {10, 40}}}, false},
      {"two subpaths", {{{10, 10}, {50, 10}, {30, 40}}, {{60, 60}, {90, 60}, {90, 90}, {60, 90}}}},
      {"all off the page", {{{-50, -50}, {-10, -50}, {-30, -20}}}},
      {"partly off the page", {{{-50, 10}, {40, 10}, {-30, 80}}}},
      {"a line", {{{10, 10.5}, {50, 10.5}}}},
      {"a point", {{{10, 10}}}},
      {"fractions of a fixed unit", {{{0.001, 0.0026}, {399.9987, 0.0013}, {200.0004, 299.9996}}}},
  };
  // Without edges, then with edges of one width, then of another.
  const auto drawCase = [](Canvas& c, const FillCase& f, const Rgb& colour, int edges) {
    for (const std::vector<Pt>& sub : f.subpaths) {
      c.moveTo(sub[0].x, sub[0].y);
      for (std::size_t i = 1; i < sub.size(); ++i) c.lineTo(sub[i].x, sub[i].y);
      if (f.close) c.closePath();
    }
    Stroke edge;
    // Turning the channels round gives the edge a colour of its own: a fill of (0.25, 0.5,
    // 0.0123456789) gets edges of (0.5, 0.0123456789, 0.25).
    edge.colour = Rgb{colour.g, colour.b, colour.r};
    edge.width = edges == 1 ? 0.5 : 3.0;
    if (edges == 0)
      c.fill(colour);
    else
      c.fillAndStroke(colour, edge);
  };
  for (int edges = 0; edges < 3; ++edges) {
    for (const FillCase& f : cases) {
      SCOPED_TRACE(std::string(f.name) + (edges ? " with edges" : ""));
      const TwoPages pages = drawBoth([&](Canvas& c) { drawCase(c, f, Rgb{0.25, 0.5, 0.0123456789}, edges); });
      // Without this, equal contents could come from cairo having drawn both pages.
      EXPECT_FALSE(pages.handedOver);
      EXPECT_EQ(tokens(pageContent(pages.ours)), tokens(pageContent(pages.cairos)));
    }
  }
  const TwoPages all = drawBoth([&](Canvas& c) {
    // The 16 cases come round three times. The red channel changes with every fill, and i % 5 % 3
    // runs 0, 1, 2, 0, 1, so a case meets different edges on its rounds: the triangle, at i = 0,
    // 16 and 32, is drawn with 0, 1 and 2.
    for (std::size_t i = 0; i < 3 * cases.size(); ++i)
      drawCase(c, cases[i % cases.size()], Rgb{static_cast<double>(i % 3) / 2.0, 0.3, 1.0},
               static_cast<int>(i % 5 % 3));
    c.lineTo(5, 5);  // a path left unfilled at the end
  });
  EXPECT_FALSE(all.handedOver);
  EXPECT_EQ(tokens(pageContent(all.ours)), tokens(pageContent(all.cairos)));
}

// Strokes of lines, dashed edges, curves and text are cairo's: the page
// becomes cairo's page, with the fills drawn before, whichever call comes
// first (in the middle of a path, too).
TEST(PdfPage, WhatOnlyCairoDrawsHandsThePageOver) {
  Stroke pen;
  pen.colour = Rgb{1, 0, 0};
  Stroke dashed = pen;
  dashed.lineStyle = kLineDashed;
  const auto fills = [&](Canvas& c) {
    c.moveTo(10, 10), c.lineTo(50, 10), c.lineTo(30, 40), c.closePath();
    c.fill(Rgb{0.5, 0.5, 1});
    c.moveTo(10, 50), c.lineTo(50, 50), c.lineTo(30, 90), c.fillAndStroke(Rgb{0, 0.5, 1}, pen);
    // This path stays unfinished, so the taker's first call arrives in the middle of it and the
    // points gathered so far must reach cairo too.
    c.moveTo(60, 60), c.lineTo(90, 60);
  };
  const std::vector<std::pair<const char*, std::function<void(Canvas&)>>> takers = {
      {"stroke", [&](Canvas& c) { c.stroke(pen); }},
      {"dashed edges",
       [&](Canvas& c) {
         c.lineTo(70, 90), c.fillAndStroke(Rgb{0, 1, 0}, dashed);
       }},
      {"curve",
       [&](Canvas& c) {
         c.curveTo(100, 60, 100, 100, 60, 100), c.fill(Rgb{0, 0, 1});
       }},
      {"text",
       [&](Canvas& c) {
         c.text(20, 200, 12, TextAxes{}, "Ab", "sans", Rgb{0, 0, 0});
       }},
  };
  for (const auto& [name, taker] : takers) {
    SCOPED_TRACE(name);
    const TwoPages pages = drawBoth([&](Canvas& c) {
      fills(c);
      taker(c);
      c.moveTo(5, 5), c.lineTo(100, 5), c.lineTo(5, 100), c.fill(Rgb{0.2, 0.2, 0.2});
    });
    EXPECT_TRUE(pages.handedOver);
    EXPECT_EQ(withoutDate(pages.ours), withoutDate(pages.cairos));
  }
  releaseCairoCaches();
}

// A drawing read back: the picture planned and drawn as `varno render` does.
std::string renderPdf(const std::vector<std::uint8_t>& bytes, bool ours, const PictureOptions& options) {
  reader::Drawing drawing;
  std::string error;
  EXPECT_TRUE(reader::Drawing::open(bytes.data(), bytes.size(), drawing, error)) << error;
  DrawingSurvey survey;
  Picture picture;
  // planPicture() takes the survey that surveyDrawing() fills, so && keeps it from running on a
  // failed one.
  EXPECT_TRUE(surveyDrawing(drawing, false, survey, error) && planPicture(drawing, survey, options, picture, error));
  TempFolder dir;
  std::FILE* f = std::fopen(dir.file("d.pdf").c_str(), "wb");
  const Rgb paper = backgroundColour(picture.style.background);
  const auto draw = [&](auto& canvas) {
    EXPECT_TRUE(drawPicture(drawing, canvas, picture, nullptr, error)) << error;
    EXPECT_TRUE(canvas.finish(error)) << error;
  };
  if (ours) {
    PdfCanvas canvas(f, picture.page.width, picture.page.height, paper, 3);
    draw(canvas);
    EXPECT_FALSE(canvas.handedToCairo());
  } else {
    CairoCanvas canvas(CairoOutput::Pdf, f, picture.page.width, picture.page.height, paper);
    draw(canvas);
  }
  std::fclose(f);
  return readText(dir.file("d.pdf"));
}

// A bumpy sheet of facets too small for edges at 200 pixels (many shades,
// runs merged into outlines), one without area, and a lone square above it,
// a rectangle seen from the top.
constexpr int kMeshWidth = 200;
// The facets do not depend on extents, which are just handed to TestDrawing: with 20 to 50 the
// sheet still covers 0 to 100, and a page fitted to the extents cuts through it.
std::vector<std::uint8_t> meshDrawing(const Extents& extents) {
  TestDrawing d(extents);
  std::vector<std::array<Point, 3>> sheet;
  constexpr int kSide = 120;
  constexpr double kStep = 100.0 / kSide;
  const auto at = [](int i, int j) {
    const double x = i * kStep, y = j * kStep;
    return Point{x, y, 8 * std::sin(x / 9) * std::cos(y / 7)};
  };
  for (int i = 0; i < kSide; ++i)
    for (int j = 0; j < kSide; ++j) {
      // The two facets of a cell share the diagonal from (i, j) to (i + 1, j + 1) and turn the
      // same way round. With 120 cells a side this makes 28800 facets; neighbours compute their
      // common corners from the same i and j, so they meet exactly.
      sheet.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      sheet.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  sheet.push_back({Point{10, 10, 5}, Point{10.5, 10, 5}, Point{10.5, 10, 5}});
  d.facets(sheet);
  // At z = 9 the square lies above the sheet, whose heights stay between -8 and 8, so from the top
  // nothing hides it.
  d.facets({{Point{95, 95, 9}, Point{95.5, 95, 9}, Point{95.5, 95.5, 9}},
            {Point{95, 95, 9}, Point{95.5, 95.5, 9}, Point{95, 95.5, 9}}});
  return d.bytes();
}

TEST(PdfPage, MeshPageIsCairosPageInFewerStreams) {
  PictureOptions iso, top, cut, edged;
  for (PictureOptions* o : {&iso, &top, &cut}) o->width = kMeshWidth;
  top.view = View::Top;
  cut.fit = Fit::Extents;  // the page shows part of the mesh
  edged.width = 1000;      // facets large enough for edges
  for (const auto& [name, extents, options] :
       std::vector<std::tuple<const char*, Extents, PictureOptions>>{{"iso", {0, 100, 0, 100, -8, 8}, iso},
                                                                     {"top", {0, 100, 0, 100, -8, 8}, top},
                                                                     {"cut", {20, 50, 20, 50, -8, 8}, cut},
                                                                     {"edged", {0, 100, 0, 100, -8, 8}, edged}}) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> bytes = meshDrawing(extents);
    const std::string ours = renderPdf(bytes, true, options), cairos = renderPdf(bytes, false, options);
    const std::vector<std::string> content = tokens(pageContent(ours));
    // pageContent() returns nothing when it cannot find the streams, and two empty contents would
    // compare equal.
    EXPECT_GT(content.size(), 10000u);
    EXPECT_EQ(content, tokens(pageContent(cairos)));
    // B fills and strokes a path in one operator; the width of 1000 marks the one case whose
    // facets are large enough for edges.
    if (options.width == 1000) {
      EXPECT_GT(std::count(content.begin(), content.end(), "B"), 100);
    }
    if (options.view == View::Top) {
      EXPECT_GT(std::count(content.begin(), content.end(), "re"), 1);  // the paper and rectangles of facets
    }
    // The page size stands outside the content streams, so it is compared on its own: cairo's
    // entry, up to the closing bracket, must occur in our file.
    const std::string mediaBox =
        cairos.substr(cairos.find("/MediaBox"), cairos.find(']', cairos.find("/MediaBox")) - cairos.find("/MediaBox"));
    EXPECT_NE(ours.find(mediaBox), std::string::npos) << mediaBox;
  }
  releaseCairoCaches();
}

// The rasterised pages (poppler's pdftoppm, when installed) are the same.
TEST(PdfPage, MeshPageRasterisesLikeCairos) {
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdftoppm is not installed (apt-get install poppler-utils): no raster comparison";
  TempFolder dir;
  const std::vector<std::uint8_t> bytes = meshDrawing({0, 100, 0, 100, -8, 8});
  PictureOptions small;
  small.width = kMeshWidth;
  for (const bool ours : {true, false}) {
    const std::string name = ours ? "ours" : "cairo";
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the file before pdftoppm opens it.
    std::ofstream(dir.file(name + ".pdf"), std::ios::binary) << renderPdf(bytes, ours, small);
    // -singlefile keeps the page number out of the name, so the pictures are ours.png and
    // cairo.png as read below.
    const std::string command =
        "pdftoppm -r 150 -png -singlefile '" + dir.file(name + ".pdf").string() + "' '" + dir.file(name).string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  Image a(dir.file("ours.png")), b(dir.file("cairo.png"));
  ASSERT_TRUE(a.ok() && b.ok());
  ASSERT_EQ(a.width(), b.width());
  ASSERT_EQ(a.height(), b.height());
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) differing += a.at(x, y) == b.at(x, y) ? 0 : 1;
  EXPECT_EQ(differing, 0);
  releaseCairoCaches();
}

// Many fills in turning colours: the content comes as several streams; the
// cross-reference table points at every object, each stream is as long as
// its /Length says and inflates to the page's operators.
TEST(PdfFile, ObjectsStreamsAndCrossReferences) {
  TempFolder dir;
  constexpr int kFills = 50000;
  std::FILE* f = std::fopen(dir.file("d.pdf").c_str(), "wb");
  {
    PdfCanvas canvas(f, kWidth, kHeight, kPaper, 4);
    for (int i = 0; i < kFills; ++i) {
      // Each triangle has its own place inside the 400 x 300 page: x + 2.5 reaches 398.5, and
      // 50000 / 397 gives rows 0 to 125. The colour changes with each fill, so the operators
      // counted below follow from kFills.
      const double x = i % 397, y = i / 397 % 297;
      canvas.moveTo(x, y), canvas.lineTo(x + 2.5, y), canvas.lineTo(x, y + 2.5), canvas.closePath();
      canvas.fill(Rgb{i % 2 * 1.0, 0, 0});
    }
    std::string error;
    ASSERT_TRUE(canvas.finish(error)) << error;
  }
  std::fclose(f);
  const std::string pdf = readText(dir.file("d.pdf"));

  const std::size_t startxref = pdf.rfind("startxref\n");
  ASSERT_NE(startxref, std::string::npos);
  const std::size_t xref = std::stoul(pdf.substr(startxref + 10));
  ASSERT_EQ(pdf.compare(xref, 7, "xref\n0 "), 0);
  const std::size_t count = std::stoul(pdf.substr(xref + 7));
  const std::size_t table = pdf.find('\n', xref + 7) + 1;
  ASSERT_GE(count, 8u);  // five objects and at least two streams
  // Entry 0 heads the list of free objects and points at none. An entry has exactly 20 bytes (ten
  // digits of offset, the generation, n and a two-byte line end), so entry k starts at table + 20
  // * k.
  for (std::size_t k = 1; k < count; ++k) {
    const std::string entry = pdf.substr(table + 20 * k, 20);
    ASSERT_EQ(entry.substr(10), " 00000 n \n") << k;
    const std::string head = std::to_string(k) + " 0 obj\n";
    EXPECT_EQ(pdf.compare(std::stoul(entry.substr(0, 10)), head.size(), head), 0) << k;
  }
  std::size_t streams = 0;
  for (std::size_t at = pdf.find("/Length "); at != std::string::npos; at = pdf.find("/Length ", at + 1)) {
    const std::size_t length = std::stoul(pdf.substr(at + 8));
    const std::size_t start = pdf.find("stream\n", at) + 7;
    EXPECT_EQ(pdf.compare(start + length, 10, "\nendstream"), 0);
    ++streams;
  }
  // Entry 0 and the five objects that are not streams are taken off: a count of 9 means 3 streams.
  EXPECT_EQ(streams, count - 6);

  const std::vector<std::string> content = tokens(pageContent(pdf));
  // The matrix turns the y axis over on a page 225 points high, at 0.75 points a unit: 300 units
  // give 225 and 400 give 300. Then q saves the state, and the white paper is filled as a
  // rectangle of 300 x 225.
  const std::vector<std::string> frame = {"1", "0",  "0",   "-1", "0", "225", "cm",  "q",   "1",  "1",
                                          "1", "rg", "/a0", "gs", "0", "0",   "300", "225", "re", "f"};
  ASSERT_GT(content.size(), frame.size());
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), content.begin()));
  EXPECT_EQ(content.back(), "Q");
  // The extra one is the paper. Each triangle has two l operators, as closePath() makes its third
  // side.
  EXPECT_EQ(std::count(content.begin(), content.end(), "f"), kFills + 1);
  EXPECT_EQ(std::count(content.begin(), content.end(), "rg"), kFills + 1);
  EXPECT_EQ(std::count(content.begin(), content.end(), "l"), 2 * kFills);
}

TEST(PdfFile, AFailedWriteIsReported) {
  // Writes to this device fail for lack of space. A page this small may sit in the stdio buffer
  // until it is flushed, and finish() has to notice a failure that comes that late.
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  std::string error;
  {
    PdfCanvas canvas(full, kWidth, kHeight, kPaper, 2);
    canvas.moveTo(1, 1), canvas.lineTo(9, 1), canvas.lineTo(1, 9), canvas.fill(Rgb{});
    EXPECT_FALSE(canvas.finish(error));
  }
  EXPECT_EQ(error, "write failed");
  std::fclose(full);
}

TEST(PdfFile, NumbersAsThePagePrintsThem) {
  // Values count in 1/256 and print with up to three decimals, trailing zeros dropped: 1 is
  // 0.00390625 and gives 0.004. Halves go to the even digit: 16 is 0.0625 and gives 0.062, 48 is
  // 0.1875 and gives 0.188. INT32_MIN has no positive counterpart in 32 bits, so negating it there
  // would overflow.
  const std::vector<std::pair<std::int32_t, const char*>> fixedCases = {{0, "0"},
                                                                        {256, "1"},
                                                                        {-256, "-1"},
                                                                        {1, "0.004"},
                                                                        {-1, "-0.004"},
                                                                        {16, "0.062"},
                                                                        {48, "0.188"},
                                                                        {128, "0.5"},
                                                                        {153511, "599.652"},
                                                                        {-153511, "-599.652"},
                                                                        {2560, "10"},
                                                                        {2944, "11.5"},
                                                                        {INT32_MIN, "-8388608"},
                                                                        {INT32_MAX, "8388607.996"}};
  for (const auto& [value, text] : fixedCases) {
    std::string s;
    appendFixed(s, value);
    EXPECT_EQ(s, text) << value;
  }
  // In these cases values from 0.1 up get at most six decimals, as in 0.769355; smaller ones get
  // more, as in 0.0123457 and 0.0000001, without an exponent, which PDF numbers do not allow.
  // Rounding may carry, 0.09999999 to 0.1, and minus zero loses its sign.
  const std::vector<std::pair<double, const char*>> decimalCases = {{0.0, "0"},
                                                                    {-0.0, "0"},
                                                                    {1.0, "1"},
                                                                    {0.5, "0.5"},
                                                                    {733.5, "733.5"},
                                                                    {-2.25, "-2.25"},
                                                                    {0.7693551, "0.769355"},
                                                                    {0.1, "0.1"},
                                                                    {0.05, "0.05"},
                                                                    {0.0123456789, "0.0123457"},
                                                                    {1e-7, "0.0000001"},
                                                                    {0.09999999, "0.1"}};
  for (const auto& [value, text] : decimalCases) {
    std::string s;
    appendDecimal(s, value);
    EXPECT_EQ(s, text) << value;
  }
}

}  // namespace
}  // namespace varno::render::testing
