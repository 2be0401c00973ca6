#include "tools/render/svg_canvas.h"

#include <cmath>
#include <cstring>

#include "tools/render/renderer.h"

namespace varno::render {

std::string svgColour(const Rgb& c) {
  auto channel = [](double v) {
    const double x = std::isfinite(v) ? std::fmin(std::fmax(v, 0.0), 1.0) : 0.0;
    return static_cast<unsigned>(std::lround(x * 255.0));
  };
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", channel(c.r), channel(c.g), channel(c.b));
  return buf;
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

SvgCanvas::SvgCanvas(std::FILE* out, int width, int height, const Rgb& background) : out_(out) {
  std::fprintf(out_,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%d\" height=\"%d\" "
               "viewBox=\"0 0 %d %d\">\n"
               "<rect class=\"background\" x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"%s\"/>\n",
               width, height, width, height, width, height, svgColour(background).c_str());
}

void SvgCanvas::put(const char* s) { std::fputs(s, out_); }
void SvgCanvas::put(std::string_view s) { std::fwrite(s.data(), 1, s.size(), out_); }

// Two decimals are a hundredth of a pixel; trailing zeros are dropped.
void SvgCanvas::number(double v) {
  char buf[32];
  if (!std::isfinite(v)) v = 0.0;
  int n = std::snprintf(buf, sizeof buf, "%.2f", v);
  if (n <= 0 || n >= static_cast<int>(sizeof buf)) {
    put("0");
    return;
  }
  while (n > 0 && buf[n - 1] == '0') --n;
  if (n > 0 && buf[n - 1] == '.') --n;
  buf[n] = '\0';
  if (std::strcmp(buf, "-0") == 0) std::strcpy(buf, "0");
  put(buf);
}

void SvgCanvas::beginLayer(std::int32_t index, std::string_view name) {
  std::fprintf(out_, "<g class=\"layer\" id=\"layer-%d\" data-name=\"%s\">\n", static_cast<int>(index),
               xmlEscape(latin1ToUtf8(name, name.size())).c_str());
  ++depth_;
}

void SvgCanvas::endLayer() {
  put("</g>\n");
  --depth_;
}

void SvgCanvas::beginGroup(std::int32_t sequence, bool withId) {
  if (withId)
    std::fprintf(out_, "<g id=\"r%d\" class=\"group\">\n", static_cast<int>(sequence));
  else
    std::fprintf(out_, "<g class=\"group\" data-group=\"r%d\">\n", static_cast<int>(sequence));
  ++depth_;
}

void SvgCanvas::endGroup() {
  put("</g>\n");
  --depth_;
}

void SvgCanvas::beginRecord(std::int32_t sequence, const char* kindClass, bool several) {
  sequence_ = sequence;
  kindClass_ = kindClass;
  idUsed_ = false;
  if (several) {
    std::fprintf(out_, "<g id=\"r%d\" class=\"%s\">\n", static_cast<int>(sequence), kindClass);
    idUsed_ = true;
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
  sequence_ = -1;
}

void SvgCanvas::openPath() {
  if (pathOpen_) return;
  if (!idUsed_ && sequence_ >= 0) {
    std::fprintf(out_, "<path id=\"r%d\" class=\"%s\" d=\"", static_cast<int>(sequence_), kindClass_);
    idUsed_ = true;
  } else {
    std::fprintf(out_, "<path class=\"%s\" d=\"", kindClass_);
  }
  pathOpen_ = true;
}

void SvgCanvas::moveTo(double x, double y) {
  openPath();
  put("M");
  number(x);
  put(" ");
  number(y);
}

void SvgCanvas::lineTo(double x, double y) {
  openPath();
  put("L");
  number(x);
  put(" ");
  number(y);
}

void SvgCanvas::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  openPath();
  put("C");
  const double v[6] = {x1, y1, x2, y2, x3, y3};
  for (int i = 0; i < 6; ++i) {
    if (i) put(" ");
    number(v[i]);
  }
}

void SvgCanvas::closePath() {
  if (pathOpen_) put("Z");
}

void SvgCanvas::stroke(const Stroke& s) { endPath(nullptr, s); }

void SvgCanvas::fillAndStroke(const Rgb& fill, const Stroke& s) { endPath(&fill, s); }

void SvgCanvas::endPath(const Rgb* fill, const Stroke& s) {
  if (!pathOpen_) return;
  put("\" fill=\"");
  put(fill ? svgColour(*fill) : std::string("none"));
  put("\" stroke=\"");
  put(svgColour(s.colour));
  put("\" stroke-width=\"");
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", s.width);
  put(buf);
  put("\" stroke-linecap=\"round\" stroke-linejoin=\"round\"");
  double dashes[4];
  const std::size_t n = dashPattern(s.lineStyle, s.width, dashes);
  if (n) {
    put(" stroke-dasharray=\"");
    for (std::size_t i = 0; i < n; ++i) {
      if (i) put(" ");
      std::snprintf(buf, sizeof buf, "%.4g", dashes[i]);
      put(buf);
    }
    put("\"");
  }
  put("/>\n");
  pathOpen_ = false;
}

void SvgCanvas::text(double x, double y, double size, std::string_view utf8, std::string_view fontUtf8,
                     const Rgb& colour) {
  if (pathOpen_) put("\" fill=\"none\" stroke=\"none\"/>\n"), pathOpen_ = false;
  if (!idUsed_ && sequence_ >= 0) {
    std::fprintf(out_, "<text id=\"r%d\" class=\"%s\"", static_cast<int>(sequence_), kindClass_);
    idUsed_ = true;
  } else {
    std::fprintf(out_, "<text class=\"%s\"", kindClass_);
  }
  put(" x=\"");
  number(x);
  put("\" y=\"");
  number(y);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", size);
  put("\" font-size=\"");
  put(buf);
  put("\" font-family=\"");
  if (!fontUtf8.empty()) {
    put(xmlEscape(fontUtf8));
    put(", ");
  }
  put("sans-serif\" fill=\"");
  put(svgColour(colour));
  put("\" xml:space=\"preserve\">");
  put(xmlEscape(utf8));
  put("</text>\n");
}

bool SvgCanvas::finish() {
  if (pathOpen_) put("\" fill=\"none\" stroke=\"none\"/>\n"), pathOpen_ = false;
  if (wrapper_) put("</g>\n"), wrapper_ = false;
  while (depth_ > 1) endGroup();
  put("</svg>\n");
  return std::fflush(out_) == 0 && !std::ferror(out_);
}

}  // namespace varno::render
