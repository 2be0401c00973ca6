// SPDX-License-Identifier: Apache-2.0
#include "tools/render/pdf_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "tools/render/pdf_file.h"
#include "varno/version.h"

namespace varno::render {
namespace {

constexpr double kPointsPerUnit = 0.75;  // 96 device units per inch
// A piece of the content has at least this many points, so that a thread
// pays for itself.
constexpr std::size_t kPointsPerPiece = 1 << 16;
constexpr std::size_t kMostPieces = 256;
// Slices of content text handed to zlib at a time.
constexpr std::size_t kSliceBytes = 1 << 18;
// zlib's fastest level: the content is numbers and a few operators.
constexpr int kDeflateLevel = 1;

bool operator==(const PdfCanvas::Fixed& a, const PdfCanvas::Fixed& b) { return a.x == b.x && a.y == b.y; }

// b - a as cairo's 32-bit fixed-point arithmetic gives it: wrapping round
// for points far off the page (whose fills are left out later anyway).
std::int32_t wrappingDifference(std::int32_t b, std::int32_t a) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(a));
}

// |b - a| held to the 32-bit range.
std::int32_t clampedDistance(std::int32_t b, std::int32_t a) {
  const std::int64_t d = std::abs(static_cast<std::int64_t>(b) - a);
  return static_cast<std::int32_t>(std::min<std::int64_t>(d, INT32_MAX));
}

std::int32_t toFixed(double v) {
  const double f = std::nearbyint(v * kFixedOne);  // to nearest, ties to even
  if (!(f > -2147483648.0)) return INT32_MIN;
  if (!(f < 2147483647.0)) return INT32_MAX;
  return static_cast<std::int32_t>(f);
}

void appendPoint(std::string& text, const PdfCanvas::Fixed& p, const char* op) {
  appendFixed(text, p.x);
  text += ' ';
  appendFixed(text, p.y);
  text += op;
}

void appendColour(std::string& text, const Rgb& c, const char* op) {
  for (const double v : {c.r, c.g, c.b}) appendDecimal(text, v), text += ' ';
  text += op;
}

}  // namespace

PdfCanvas::PdfCanvas(std::FILE* out, int width, int height, const Rgb& background, unsigned threads)
    : out_(out),
      width_(width),
      height_(height),
      background_(background),
      threads_(std::max(threads, 1u)),
      colour_(background) {}

PdfCanvas::~PdfCanvas() = default;

bool PdfCanvas::ok(std::string& error) const { return cairo_ == nullptr || cairo_->ok(error); }

PdfCanvas::Fixed PdfCanvas::fixed(double x, double y) const {
  return Fixed{toFixed(x * kPointsPerUnit), toFixed(y * kPointsPerUnit)};
}

// --- The path, kept as cairo keeps it. ---

void PdfCanvas::moveTo(double x, double y) {
  if (cairo_) return cairo_->moveTo(x, y);
  needsMove_ = true;  // the move goes in with the segment that follows it
  hasCurrent_ = true;
  current_ = lastMove_ = fixed(x, y);
}

void PdfCanvas::applyMove() {
  if (!needsMove_) return;
  needsMove_ = false;
  ops_.push_back(kMove);
  points_.push_back(current_);
  lastMove_ = current_;
}

void PdfCanvas::addLine(Fixed p) {
  if (!hasCurrent_) {
    needsMove_ = hasCurrent_ = true;
    current_ = lastMove_ = p;
    return;
  }
  applyMove();
  if (ops_.back() != kMove && p == current_) return;  // nothing drawn
  if (ops_.back() == kLine) {
    // The previous segment goes when it is empty, or when this one goes on
    // in its direction.
    const Fixed q = points_[points_.size() - 2];
    const std::int32_t dx1 = wrappingDifference(current_.x, q.x), dy1 = wrappingDifference(current_.y, q.y);
    const std::int32_t dx2 = wrappingDifference(p.x, current_.x), dy2 = wrappingDifference(p.y, current_.y);
    const bool empty = dx1 == 0 && dy1 == 0;
    const bool sameSlope = static_cast<std::int64_t>(dy1) * dx2 == static_cast<std::int64_t>(dy2) * dx1;
    const bool backwards = ((dx1 ^ dx2) | (dy1 ^ dy2)) < 0;
    if (empty || (sameSlope && !backwards)) {
      ops_.pop_back();
      points_.pop_back();
    }
  }
  ops_.push_back(kLine);
  points_.push_back(p);
  current_ = p;
}

void PdfCanvas::lineTo(double x, double y) {
  if (cairo_) return cairo_->lineTo(x, y);
  addLine(fixed(x, y));
}

void PdfCanvas::closePath() {
  if (cairo_) return cairo_->closePath();
  if (!hasCurrent_) return;
  addLine(lastMove_);  // the closing segment is the close itself
  if (ops_.back() == kLine) {
    ops_.pop_back();
    points_.pop_back();
  }
  needsMove_ = true;
  ops_.push_back(kClose);
}

void PdfCanvas::clearPath() {
  pathOps_ = ops_.size();
  pathPoints_ = points_.size();
  hasCurrent_ = false;
  needsMove_ = true;
}

// A fill with no segment or a flat box draws nothing; edges (margin above
// 0, half their width) always draw. Either is left out when its box, grown
// by the margin and rounded out to whole points, misses the page.
bool PdfCanvas::keepFill(std::size_t ops, std::size_t points, double margin) const {
  if (margin <= 0.0 && std::find(ops_.begin() + static_cast<std::ptrdiff_t>(ops), ops_.end(), kLine) == ops_.end())
    return false;
  if (points == points_.size()) return false;
  std::int64_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (std::size_t i = points; i < points_.size(); ++i) {
    x0 = std::min<std::int64_t>(x0, points_[i].x), x1 = std::max<std::int64_t>(x1, points_[i].x);
    y0 = std::min<std::int64_t>(y0, points_[i].y), y1 = std::max<std::int64_t>(y1, points_[i].y);
  }
  if (margin <= 0.0 && !(x0 < x1 && y0 < y1)) return false;  // no area
  if (margin > 0.0) {
    const std::int64_t grow = toFixed(std::max(margin, 2.0 / kFixedOne));
    x0 -= grow, y0 -= grow, x1 += grow, y1 += grow;
  }
  const auto floorUnit = [](std::int64_t f) { return f >> 8; };
  const auto ceilUnit = [](std::int64_t f) { return (f + 255) >> 8; };
  const auto pageW = static_cast<std::int64_t>(std::ceil(width_ * kPointsPerUnit));
  const auto pageH = static_cast<std::int64_t>(std::ceil(height_ * kPointsPerUnit));
  return std::max<std::int64_t>(floorUnit(x0), 0) < std::min(ceilUnit(x1), pageW) &&
         std::max<std::int64_t>(floorUnit(y0), 0) < std::min(ceilUnit(y1), pageH);
}

// One closed subpath of four sides along the axes.
bool PdfCanvas::isRectangle(std::size_t ops, std::size_t points) const {
  const std::size_t n = ops_.size() - ops;
  if (n < 5 || n > 6 || ops_[ops] != kMove || ops_[ops + 1] != kLine || ops_[ops + 2] != kLine ||
      ops_[ops + 3] != kLine)
    return false;
  const Fixed* p = &points_[points];
  if (ops_[ops + 4] == kLine ? !(p[4] == p[0]) : ops_[ops + 4] != kClose) return false;
  if (n == 6 && ops_[ops + 5] == kLine) return false;
  return (p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x) ||
         (p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y);
}

// Whether a colour for fills or edges has to be set: the page keeps one.
bool PdfCanvas::newColour(const Rgb& colour, bool forEdges) {
  const bool change = !(colour == colour_) || colourForEdges_ != forEdges;
  colour_ = colour;
  colourForEdges_ = forEdges;
  return change;
}

void PdfCanvas::paint(const Rgb& colour, const Stroke* edge) {
  Fill f{};
  f.colour = colour;
  f.stroked = edge != nullptr;
  f.filled = keepFill(pathOps_, pathPoints_, 0.0);
  if (edge) {
    f.edge = edge->colour;
    f.edgeWidth = edge->width * kPointsPerUnit;
    f.edged = keepFill(pathOps_, pathPoints_, 0.5 * f.edgeWidth);
  }
  if (f.filled || f.edged) {
    f.rectangle = isRectangle(pathOps_, pathPoints_);
    if (!f.rectangle && hasCurrent_ && needsMove_) {  // a pending move is written too
      ops_.push_back(kMove);
      points_.push_back(current_);
    }
    f.opsEnd = ops_.size();
    f.pointsEnd = points_.size();
    if (f.filled) f.newColour = newColour(colour, false);
    if (f.edged) {
      f.newEdge = newColour(f.edge, true);
      f.pen = !havePen_ ? 2 : f.edgeWidth != penWidth_ ? 1 : 0;
      havePen_ = true;
      penWidth_ = f.edgeWidth;
    }
    fills_.push_back(f);
  } else {
    ops_.resize(pathOps_);
    points_.resize(pathPoints_);
  }
  clearPath();
}

void PdfCanvas::fill(const Rgb& colour) {
  if (cairo_) return cairo_->fill(colour);
  paint(colour, nullptr);
}

void PdfCanvas::fillAndStroke(const Rgb& fill, const Stroke& s) {
  if (!cairo_ && s.lineStyle == kLineSolid && s.width > 0.0 && std::isfinite(s.width)) return paint(fill, &s);
  cairo().fillAndStroke(fill, s);
}

// --- What only cairo draws. ---

// The fills so far and the path being built go to a new cairo canvas,
// which draws the rest of the page.
CairoCanvas& PdfCanvas::cairo() {
  if (cairo_) return *cairo_;
  cairo_ = std::make_unique<CairoCanvas>(CairoOutput::Pdf, out_, width_, height_, background_);
  const double unit = 1.0 / (kFixedOne * kPointsPerUnit);
  std::size_t op = 0, point = 0;
  const auto replay = [&](std::size_t opsEnd) {
    for (; op < opsEnd; ++op) {
      if (ops_[op] == kClose) {
        cairo_->closePath();
        continue;
      }
      const Fixed p = points_[point++];
      if (ops_[op] == kMove)
        cairo_->moveTo(p.x * unit, p.y * unit);
      else
        cairo_->lineTo(p.x * unit, p.y * unit);
    }
  };
  for (const Fill& f : fills_) {
    replay(f.opsEnd);
    Stroke edge;
    edge.colour = f.edge;
    edge.width = f.edgeWidth / kPointsPerUnit;
    if (f.stroked)
      cairo_->fillAndStroke(f.colour, edge);
    else
      cairo_->fill(f.colour);
  }
  replay(ops_.size());
  if (hasCurrent_ && needsMove_) cairo_->moveTo(current_.x * unit, current_.y * unit);
  fills_ = {};
  ops_ = {};
  points_ = {};
  return *cairo_;
}

void PdfCanvas::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  cairo().curveTo(x1, y1, x2, y2, x3, y3);
}
void PdfCanvas::stroke(const Stroke& s) { cairo().stroke(s); }
void PdfCanvas::text(double x, double y, double size, const TextAxes& axes, std::string_view utf8,
                     std::string_view fontUtf8, const Rgb& colour) {
  cairo().text(x, y, size, axes, utf8, fontUtf8, colour);
}

// --- The file. ---

bool PdfCanvas::finish(std::string& error) {
  if (cairo_) return cairo_->finish(error);
  return writeFile(error);
}

bool PdfCanvas::writePiece(std::size_t first, std::size_t last, std::string& text, DeflateSink& sink) const {
  const double w = width_ * kPointsPerUnit, h = height_ * kPointsPerUnit;
  if (first == 0) {  // the page's frame: y down from the top, and the paper
    text += "1 0 0 -1 0 ";
    appendDecimal(text, h);
    text += " cm\nq\n";
    appendColour(text, background_, "rg /a0 gs\n0 0 ");
    appendDecimal(text, std::ceil(w));
    text += ' ';
    appendDecimal(text, std::ceil(h));
    text += " re f\n";
  }
  std::size_t op = first ? fills_[first - 1].opsEnd : 0, point = first ? fills_[first - 1].pointsEnd : 0;
  for (std::size_t i = first; i < last; ++i) {
    const Fill& f = fills_[i];
    if (f.newColour) appendColour(text, f.colour, "rg\n");
    if (f.newEdge) appendColour(text, f.edge, "RG ");
    if (f.pen) {
      appendDecimal(text, f.edgeWidth);
      text += f.pen == 2 ? " w\n1 J\n1 j\n[] 0.0 d\n10 M " : " w\n";
    }
    if (f.edged) text += "q 1 0 0 1 0 0 cm\n";
    if (f.rectangle) {
      const Fixed a = points_[point], c = points_[point + 2];
      appendPoint(text, Fixed{std::min(a.x, c.x), std::min(a.y, c.y)}, " ");
      appendPoint(text, Fixed{clampedDistance(c.x, a.x), clampedDistance(c.y, a.y)}, " re\n");
    }
    std::size_t lineStart = text.size();
    for (; op < f.opsEnd; ++op) {
      if (ops_[op] == kClose) {
        if (!f.rectangle) text += "h\n";
        lineStart = text.size();
        continue;
      }
      const Fixed& p = points_[point++];
      if (f.rectangle) continue;
      appendPoint(text, p, ops_[op] == kMove ? " m " : " l ");
      if (text.size() - lineStart >= 96) text += '\n', lineStart = text.size();
    }
    text += !f.edged ? "f\n" : f.filled ? "B Q\n" : "S Q\n";
    if (text.size() >= kSliceBytes && !sink.take(text)) return false;
  }
  if (last == fills_.size()) text += "Q\n";
  return true;
}

bool PdfCanvas::writeFile(std::string& error) {
  // Pieces of about equal numbers of points, cut between fills; their
  // number follows the content alone, so the file does not depend on the
  // machine.
  const std::size_t pieces = std::clamp<std::size_t>(points_.size() / kPointsPerPiece, 1, kMostPieces);
  std::vector<std::size_t> cuts = {0};
  for (std::size_t i = 0; i < fills_.size() && cuts.size() < pieces; ++i)
    if (fills_[i].pointsEnd * pieces >= cuts.size() * points_.size()) cuts.push_back(i + 1);
  cuts.push_back(fills_.size());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  if (cuts.size() < 2) cuts.push_back(0);  // an empty page: one piece, frame only
  const auto streams = deflatePieces(cuts.size() - 1, threads_, kDeflateLevel,
                                     [&](std::size_t piece, std::string& text, DeflateSink& sink) {
                                       return writePiece(cuts[piece], cuts[piece + 1], text, sink);
                                     });
  if (streams.empty()) {
    error = "cannot make the picture: out of memory";
    return false;
  }
  PdfPageInfo page;
  page.width = width_ * kPointsPerUnit;
  page.height = height_ * kPointsPerUnit;
  page.producer = "varno " VARNO_VERSION_STRING;
  page.creationDate = pdfDateNow();
  return writePdfFile(out_, page, streams, error);
}

}  // namespace varno::render
