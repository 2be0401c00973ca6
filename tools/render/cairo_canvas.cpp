#include "tools/render/cairo_canvas.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <string>

namespace varno::render {
namespace {

cairo_status_t writeChunk(void* closure, const unsigned char* data, unsigned int length) {
  auto* target = static_cast<CairoCanvas::WriteTarget*>(closure);
  if (target->failed || std::fwrite(data, 1, length, target->out) != length) {
    target->failed = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

CairoCanvas::CairoCanvas(CairoOutput output, std::FILE* out, int width, int height, const Rgb& background)
    : output_(output) {
  target_.out = out;
  if (output == CairoOutput::Png) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  } else {
    surface_ = cairo_pdf_surface_create_for_stream(&writeChunk, &target_, width * 0.75, height * 0.75);
  }
  cr_ = cairo_create(surface_);
  if (output == CairoOutput::Pdf) cairo_scale(cr_, 0.75, 0.75);
  cairo_set_source_rgb(cr_, background.r, background.g, background.b);
  cairo_paint(cr_);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
}

CairoCanvas::~CairoCanvas() { release(); }

void CairoCanvas::release() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
  cr_ = nullptr;
  surface_ = nullptr;
}

bool CairoCanvas::ok(std::string& error) const {
  cairo_status_t status = cairo_surface_status(surface_);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_status(cr_);
  if (status == CAIRO_STATUS_SUCCESS) return true;
  error = std::string("cannot make the picture: ") + cairo_status_to_string(status);
  return false;
}

void CairoCanvas::moveTo(double x, double y) { cairo_move_to(cr_, x, y); }
void CairoCanvas::lineTo(double x, double y) { cairo_line_to(cr_, x, y); }
void CairoCanvas::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  cairo_curve_to(cr_, x1, y1, x2, y2, x3, y3);
}
void CairoCanvas::closePath() { cairo_close_path(cr_); }

void CairoCanvas::stroke(const Stroke& s) {
  cairo_set_source_rgb(cr_, s.colour.r, s.colour.g, s.colour.b);
  cairo_set_line_width(cr_, s.width);
  double dashes[4];
  const std::size_t n = dashPattern(s.lineStyle, s.width, dashes);
  cairo_set_dash(cr_, dashes, static_cast<int>(n), 0.0);
  cairo_stroke(cr_);
}

void CairoCanvas::fillAndStroke(const Rgb& fill, const Stroke& s) {
  cairo_set_source_rgb(cr_, fill.r, fill.g, fill.b);
  cairo_fill_preserve(cr_);
  stroke(s);
}

void CairoCanvas::text(double x, double y, double size, std::string_view utf8, std::string_view, const Rgb& colour) {
  // One face for every text: fontconfig lookups of arbitrary names from the
  // file would cost a match each.
  if (!fontSet_) {
    cairo_select_font_face(cr_, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    fontSet_ = true;
  }
  const std::string s(utf8);
  cairo_new_path(cr_);
  cairo_set_font_size(cr_, size);
  cairo_set_source_rgb(cr_, colour.r, colour.g, colour.b);
  cairo_move_to(cr_, x, y);
  cairo_show_text(cr_, s.c_str());
  cairo_new_path(cr_);
}

bool CairoCanvas::finish(std::string& error) {
  if (!ok(error)) {
    release();
    return false;
  }
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  if (output_ == CairoOutput::Png) {
    cairo_surface_flush(surface_);
    status = cairo_surface_write_to_png_stream(surface_, &writeChunk, &target_);
  } else {
    cairo_show_page(cr_);
    cairo_surface_finish(surface_);
    status = cairo_surface_status(surface_);
  }
  release();
  if (target_.failed) {
    error = "write failed";
    return false;
  }
  if (status != CAIRO_STATUS_SUCCESS) {
    error = std::string("cannot make the picture: ") + cairo_status_to_string(status);
    return false;
  }
  return true;
}

void releaseCairoCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace varno::render
