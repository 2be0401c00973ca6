// SPDX-License-Identifier: Apache-2.0
// PDF output: a page of fills (with solid edges or none) is written by our
// own writer (pdf_file.h), its content formatted and deflated in pieces on
// several threads; a page that strokes lines, dashes, curves or writes text
// goes to cairo's PDF surface instead.
//
// The fills are kept as cairo keeps a path (24.8 fixed-point points,
// consecutive moves folded, degenerate and collinear line segments merged,
// the segment that closes a subpath left to the close) and written with
// the operators, numbers and colour changes cairo's PDF surface writes for
// them, so either way the page shows the same picture. When the first call
// comes that only cairo draws, the fills so far are handed to a cairo
// canvas, and everything after goes there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/render/cairo_canvas.h"
#include "tools/render/canvas.h"

namespace varno::render {

class PdfCanvas final : public Canvas {
 public:
  // out is borrowed; nothing is written before finish() (unless cairo takes
  // over). threads: the most used to write the page (at least 1).
  PdfCanvas(std::FILE* out, int width, int height, const Rgb& background, unsigned threads);
  ~PdfCanvas() override;
  PdfCanvas(const PdfCanvas&) = delete;
  PdfCanvas& operator=(const PdfCanvas&) = delete;

  bool ok(std::string& error) const;

  void moveTo(double x, double y) override;
  void lineTo(double x, double y) override;
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
  void closePath() override;
  void stroke(const Stroke& stroke) override;
  void fillAndStroke(const Rgb& fill, const Stroke& stroke) override;
  void fill(const Rgb& fill) override;
  void text(double x, double y, double size, const TextAxes& axes, std::string_view utf8, std::string_view fontUtf8,
            const Rgb& colour) override;
  std::size_t maxSegmentsPerStroke() const override { return CairoCanvas::kSegmentsPerStroke; }
  bool mergesShadeRuns() const override { return true; }

  // Writes the file. False with a message when a write failed.
  bool finish(std::string& error);
  // Whether cairo took over the page (for tests).
  bool handedToCairo() const { return cairo_ != nullptr; }

  // A point in page units (points, y down) as a fixed-point number.
  struct Fixed {
    std::int32_t x, y;
  };
  enum Op : std::uint8_t { kMove, kLine, kClose };
  // One fill of the page, stroked with solid edges too when `stroked`:
  // its operations and points end where the next begin; rectangles go as
  // one "re". Fills or edges wholly off the page are left out (filled,
  // edged), and so are the colours and pen changes they would bring.
  struct Fill {
    std::size_t opsEnd, pointsEnd;
    Rgb colour, edge;
    double edgeWidth;
    bool stroked, filled, edged, rectangle;
    bool newColour, newEdge;
    std::uint8_t pen;  // 0 as before, 1 a new width, 2 the whole pen (the first)
  };

 private:
  Fixed fixed(double x, double y) const;
  void applyMove();
  void addLine(Fixed p);
  void clearPath();
  bool keepFill(std::size_t ops, std::size_t points, double margin) const;
  void paint(const Rgb& colour, const Stroke* edge);
  bool newColour(const Rgb& colour, bool forEdges);
  bool isRectangle(std::size_t ops, std::size_t points) const;
  CairoCanvas& cairo();
  bool writeFile(std::string& error);
  bool writePiece(std::size_t first, std::size_t last, std::string& text, class DeflateSink& sink) const;

  std::FILE* out_;
  int width_, height_;
  Rgb background_;
  unsigned threads_;
  // The page's colour so far (fills and edges share one), and its pen.
  Rgb colour_;
  bool colourForEdges_ = false;
  bool havePen_ = false;
  double penWidth_ = 0.0;
  // The page: its fills, their operations and points.
  std::vector<Fill> fills_;
  std::vector<Op> ops_;
  std::vector<Fixed> points_;
  // The path being built, at the end of ops_ and points_ from these.
  std::size_t pathOps_ = 0, pathPoints_ = 0;
  bool hasCurrent_ = false, needsMove_ = true;
  Fixed current_{0, 0}, lastMove_{0, 0};
  std::unique_ptr<CairoCanvas> cairo_;
};

}  // namespace varno::render
