// SPDX-License-Identifier: Apache-2.0
#include "tools/render/svg_canvas.h"

#include <cmath>
#include <cstring>

#include "model/format/drawing_format.h"
#include "tools/render/renderer.h"

namespace varno::render {

// Writes drawing calls as SVG text in the order they arrive, so no earlier element is revisited.
// The constructor opens the root element and paints the background, layers and groups nest inside
// it, and finish() closes what is still open. Within a record, openElement() decides from the
// shared state which element carries the id, and a path stays open inside its d attribute until
// endPath() or a clean-up closes it. Text gathers in one fixed buffer, and a failed write is
// remembered until finish() reports it.
std::string svgColour(const Rgb& c) {
  static const char kHex[] = "0123456789abcdef";
  auto channel = [](double v) {
    // Clamping before scaling keeps b >> 4 within the 16 hex digits; a channel that is not finite
    // counts as 0. For example 0.5 becomes lround(127.5) = 128, written as 80.
    const double x = std::isfinite(v) ? std::fmin(std::fmax(v, 0.0), 1.0) : 0.0;
    return static_cast<unsigned>(std::lround(x * 255.0));
  };
  std::string s = "#";
  for (double v : {c.r, c.g, c.b}) {
    const unsigned b = channel(v);
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

std::string xmlEscape(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      case '\'': r += "&apos;"; break;
      default: r += c;
    }
  }
  return r;
}

// Rounds to whole hundredths first and then works on integers alone. -12.5 becomes -1250, then a
// minus sign, 12 and .5; 0.05 becomes 5, then 0 and .05. This path adds no terminating zero, so
// callers must use the returned length.
std::size_t formatFixed2(double v, char* out) {
  if (!std::isfinite(v)) v = 0.0;
  if (std::fabs(v) >= 1e15) {  // no page coordinate; not worth the digits
    const int n = std::snprintf(out, 32, "%.6g", v);
    return n > 0 && n < 32 ? static_cast<std::size_t>(n) : 0;
  }
  long long hundredths = std::llround(v * 100.0);
  char* p = out;
  if (hundredths < 0) {
    *p++ = '-';
    hundredths = -hundredths;
  }
  const long long whole = hundredths / 100;
  const int frac = static_cast<int>(hundredths % 100);
  char digits[20];
  int n = 0;
  long long w = whole;
  do {
    digits[n++] = static_cast<char>('0' + w % 10);
    w /= 10;
  } while (w > 0);
  while (n > 0) *p++ = digits[--n];
  if (frac != 0) {
    *p++ = '.';
    *p++ = static_cast<char>('0' + frac / 10);
    if (frac % 10 != 0) *p++ = static_cast<char>('0' + frac % 10);
  }
  if (p - out == 2 && out[0] == '-' && out[1] == '0') {  // -0.001 rounds to zero
    out[0] = '0';
    return 1;
  }
  return static_cast<std::size_t>(p - out);
}

SvgCanvas::SvgCanvas(std::FILE* out, int width, int height, const Rgb& background)
    : SvgCanvas(out, width, height, background, Document{}) {}

SvgCanvas::SvgCanvas(std::FILE* out, int width, int height, const Rgb& background, const Document& document)
    : out_(out) {
  if (document.declaration) put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  put("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"");
  if (document.physicalSize) {
    constexpr double kMmPerPixel = 25.4 / 96.0;
    put(" width=\"");
    number(width * kMmPerPixel);
    put("mm\" height=\"");
    number(height * kMmPerPixel);
    put("mm\"");
  }
  put(" viewBox=\"0 0 ");
  integer(width);
  put(' ');
  integer(height);
  put("\">\n<rect class=\"background\" x=\"0\" y=\"0\" width=\"");
  integer(width);
  put("\" height=\"");
  integer(height);
  put("\" fill=\"");
  put(svgColour(background));
  put("\"/>\n");
}

SvgCanvas::~SvgCanvas() { flush(); }

void SvgCanvas::flush() {
  // A short write loses these bytes for good: the buffer is emptied regardless so that later
  // output can go on, and failed_ makes finish() return false.
  if (used_ && std::fwrite(buffer_, 1, used_, out_) != used_) failed_ = true;
  used_ = 0;
}

void SvgCanvas::put(std::string_view s) {
  // Flushing before a string that does not fit keeps the bytes in order; one longer than the whole
  // buffer then goes straight to the stream.
  if (s.size() > sizeof buffer_ - used_) {
    flush();
    if (s.size() > sizeof buffer_) {
      if (std::fwrite(s.data(), 1, s.size(), out_) != s.size()) failed_ = true;
      return;
    }
  }
  std::memcpy(buffer_ + used_, s.data(), s.size());
  used_ += s.size();
}

void SvgCanvas::number(double v) {
  // formatFixed2() writes straight into the buffer, so its full 32 bytes must be free beforehand.
  if (sizeof buffer_ - used_ < 32) flush();
  used_ += formatFixed2(v, buffer_ + used_);
}

void SvgCanvas::integer(long long v) {
  char digits[24];
  const int n = std::snprintf(digits, sizeof digits, "%lld", v);
  put(std::string_view(digits, n > 0 ? static_cast<std::size_t>(n) : 0));
}

void SvgCanvas::beginLayer(std::int32_t index, std::string_view name) {
  put("<g class=\"layer\" id=\"layer-");
  integer(index);
  put("\" data-name=\"");
  put(xmlEscape(latin1ToUtf8(name, name.size())));
  put("\">\n");
  // depth_ counts the root element as 1, so finish() knows how many groups are left to close.
  ++depth_;
}

void SvgCanvas::endLayer() {
  put("</g>\n");
  --depth_;
}

void SvgCanvas::beginGroup(std::int32_t sequence, bool withId) {
  // An id must be unique within an XML document, so the form without one names the record through
  // data-group instead and has no title.
  if (withId) {
    put("<g id=\"r");
    integer(sequence);
    put("\" class=\"group\" data-seq=\"");
    integer(sequence);
    put("\">");
    title(sequence, format::kRecordGroup);
    put('\n');
  } else {
    put("<g class=\"group\" data-group=\"r");
    integer(sequence);
    put("\">\n");
  }
  ++depth_;
}

void SvgCanvas::endGroup() {
  put("</g>\n");
  --depth_;
}

void SvgCanvas::title(std::int32_t sequence, std::int32_t kind) {
  put("<title>record ");
  integer(sequence);
  put(": ");
  put(format::recordKindName(kind));
  put("</title>");
}

void SvgCanvas::beginRecord(std::int32_t sequence, std::int32_t kind, bool several) {
  sequence_ = sequence;
  kind_ = kind;
  kindClass_ = format::recordKindToken(kind);
  idUsed_ = false;
  if (several) {
    openElement("g");
    put(">");
    title(sequence_, kind_);
    put('\n');
    // Set only after openElement(), so that the group itself takes the id and data-seq while the
    // elements inside get the class alone.
    wrapper_ = true;
  }
}

void SvgCanvas::endRecord() {
  if (pathOpen_) {  // a path never stroked: drop its drawing, keep the document sound
    put("\" fill=\"none\" stroke=\"none\"/>\n");
    pathOpen_ = false;
  }
  if (wrapper_) put("</g>\n");
  wrapper_ = false;
  // A negative sequence means no record is open: openElement() then writes the class alone and no
  // title follows.
  sequence_ = -1;
}

// "<tag id=.. class=.. data-seq=.." for the record's next element: the id on
// its first element only, nothing of the record inside its wrapper group.
void SvgCanvas::openElement(const char* tag) {
  put('<');
  put(tag);
  if (wrapper_ || sequence_ < 0) {
    put(" class=\"");
    put(kindClass_);
    put('"');
    return;
  }
  if (!idUsed_) {
    put(" id=\"r");
    integer(sequence_);
    put('"');
    idUsed_ = true;
  }
  put(" class=\"");
  put(kindClass_);
  put("\" data-seq=\"");
  integer(sequence_);
  put('"');
}

void SvgCanvas::openPath() {
  if (pathOpen_) return;
  openElement("path");
  put(" d=\"");
  pathOpen_ = true;
}

void SvgCanvas::moveTo(double x, double y) {
  openPath();
  put('M');
  number(x);
  put(' ');
  number(y);
}

void SvgCanvas::lineTo(double x, double y) {
  openPath();
  put('L');
  number(x);
  put(' ');
  number(y);
}

void SvgCanvas::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  openPath();
  put('C');
  const double v[6] = {x1, y1, x2, y2, x3, y3};
  for (int i = 0; i < 6; ++i) {
    if (i) put(' ');
    number(v[i]);
  }
}

void SvgCanvas::closePath() {
  if (pathOpen_) put('Z');
}

void SvgCanvas::stroke(const Stroke& s) { endPath(nullptr, &s); }

void SvgCanvas::fillAndStroke(const Rgb& fill, const Stroke& s) { endPath(&fill, &s); }

void SvgCanvas::fill(const Rgb& fill) { endPath(&fill, nullptr); }

namespace {
std::string shortNumber(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}
}  // namespace

void SvgCanvas::endPath(const Rgb* fill, const Stroke* stroke) {
  // With nothing drawn since the last path there is no element to finish, so painting writes
  // nothing.
  if (!pathOpen_) return;
  put("\" fill=\"");
  put(fill ? svgColour(*fill) : std::string("none"));
  if (stroke == nullptr) {
    put("\" stroke=\"none\"");
  } else {
    const Stroke& s = *stroke;
    put("\" stroke=\"");
    put(svgColour(s.colour));
    put("\" stroke-width=\"");
    put(shortNumber(s.width));
    put("\" stroke-linecap=\"round\" stroke-linejoin=\"round\"");
    double dashes[4];
    const std::size_t n = dashPattern(s.lineStyle, s.width, dashes);
    if (n) {
      put(" stroke-dasharray=\"");
      for (std::size_t i = 0; i < n; ++i) {
        if (i) put(' ');
        put(shortNumber(dashes[i]));
      }
      put('"');
    }
  }
  // Inside a wrapper the group already holds the title, so the path closes itself; otherwise each
  // path of a record gets its own.
  if (wrapper_ || sequence_ < 0) {
    put("/>\n");
  } else {
    put('>');
    title(sequence_, kind_);
    put("</path>\n");
  }
  pathOpen_ = false;
}

void SvgCanvas::text(double x, double y, double size, const TextAxes& axes, std::string_view utf8,
                     std::string_view fontUtf8, const Rgb& colour) {
  // A path left open would swallow the text element into its d attribute, so it is closed first,
  // unpainted.
  if (pathOpen_) put("\" fill=\"none\" stroke=\"none\"/>\n"), pathOpen_ = false;
  openElement("text");
  put(" x=\"");
  number(x);
  put("\" y=\"");
  number(y);
  if (!axes.upright()) {
    // The glyph axes about (x, y): x' = xx x + xy y + e, y' = yx x + yy y + f.
    const double e = x - axes.xx * x - axes.xy * y, f = y - axes.yx * x - axes.yy * y;
    put("\" transform=\"matrix(");
    // SVG lists a matrix column by column, hence yx before xy. The offsets keep (x, y) where it
    // is: a quarter turn with xx 0, yx 1, xy -1, yy 0 at (10, 20) gives e = 10 + 20 = 30 and f =
    // 20 - 10 = 10, which maps (10, 20) onto itself.
    for (const double v : {axes.xx, axes.yx, axes.xy, axes.yy}) {
      put(shortNumber(v));
      put(' ');
    }
    number(e);
    put(' ');
    number(f);
    put(')');
  }
  put("\" font-size=\"");
  put(shortNumber(size));
  put("\" font-family=\"");
  if (!fontUtf8.empty()) {
    put(xmlEscape(fontUtf8));
    put(", ");
  }
  put("sans-serif\" fill=\"");
  put(svgColour(colour));
  put("\" xml:space=\"preserve\">");
  if (!wrapper_ && sequence_ >= 0) title(sequence_, kind_);
  put(xmlEscape(utf8));
  put("</text>\n");
}

bool SvgCanvas::finish() {
  // Closes from the inside out: path, record wrapper, then layers and groups, whose end tags are
  // alike, and last the root.
  if (pathOpen_) put("\" fill=\"none\" stroke=\"none\"/>\n"), pathOpen_ = false;
  if (wrapper_) put("</g>\n"), wrapper_ = false;
  while (depth_ > 1) endGroup();
  put("</svg>\n");
  flush();
  return !failed_ && std::fflush(out_) == 0 && !std::ferror(out_);
}

}  // namespace varno::render
