// SPDX-License-Identifier: Apache-2.0
#include "tools/render/cairo_canvas.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace varno::render {
namespace {

// Draws Canvas calls with cairo and writes the result to a borrowed FILE* as PNG or PDF. The
// constructor makes a surface and context, path calls gather in cairo's current path, and
// stroke(), fill() or text() put ink on the surface. A PDF surface sends its bytes through
// writeChunk as it goes; a PNG stays in memory until finish() encodes it through libpng, whose
// output passes through the same writeChunk. Both share target_, whose failed flag, once set,
// refuses later chunks and lets finish() name the cause.
cairo_status_t writeChunk(void* closure, const unsigned char* data, unsigned int length) {
  auto* target = static_cast<CairoCanvas::WriteTarget*>(closure);
  if (target->failed || std::fwrite(data, 1, length, target->out) != length) {
    target->failed = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

// The zlib level of the PNG: the picture of a render is not an archive, and
// level 1 deflates several times faster than the default for a file a few
// per cent larger.
constexpr int kPngLevel = 1;

// png_error jumps out to the setjmp in writePngRows and does not return, so a failed write ends
// the encoding at once.
void writePngData(png_structp png, png_bytep data, png_size_t length) {
  auto* target = static_cast<CairoCanvas::WriteTarget*>(png_get_io_ptr(png));
  if (writeChunk(target, data, static_cast<unsigned int>(length)) != CAIRO_STATUS_SUCCESS)
    png_error(png, "write failed");
}

// Does nothing, but has to be passed: given a null flush function, libpng would install its
// default, which treats the WriteTarget pointer as a FILE*.
void flushPng(png_structp) {}

// The rows of an RGB24 image surface into png, as 8-bit RGB with a white
// background chunk: the pixels that cairo's own PNG writer gives.
bool writePngRows(png_structp png, png_infop info, cairo_surface_t* surface, std::vector<png_byte>& row) {
  // A libpng error below jumps back here and yields false. The jump skips destructors, so objects
  // that own memory must be created in the caller, as row is.
  if (setjmp(png_jmpbuf(png))) return false;
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color_16 white = {};
  white.red = white.green = white.blue = 0xFF;
  png_set_bKGD(png, info, &white);
  png_set_compression_level(png, kPngLevel);
  png_write_info(png, info);
  row.resize(3 * static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    // The offset is widened before multiplying: a stride of 65536 bytes times row 32768 would
    // already overflow an int.
    const unsigned char* in = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      std::uint32_t v;
      // A pixel is a native-endian 32-bit word with red in bits 16 to 23, so shifting the word
      // works on either byte order: 0x00FF8040 gives FF, 80, 40. Padding between rows, if any, is
      // skipped by the stride.
      std::memcpy(&v, in + 4 * x, 4);
      row[3 * x] = static_cast<png_byte>(v >> 16);
      row[3 * x + 1] = static_cast<png_byte>(v >> 8);
      row[3 * x + 2] = static_cast<png_byte>(v);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  return true;
}

cairo_status_t writePng(cairo_surface_t* surface, CairoCanvas::WriteTarget& target) {
  // With null handlers libpng prints its message to stderr and jumps to the setjmp point.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row;  // outlives the jump out of libpng
  bool written = false;
  if (info != nullptr) {
    png_set_write_fn(png, &target, &writePngData, &flushPng);
    written = writePngRows(png, info, surface, row);
  }
  // Accepts null pointers, so this also serves the cases where a create call above failed.
  png_destroy_write_struct(&png, &info);
  // A failed write also makes written false, so it is tested first; other libpng failures come out
  // as NO_MEMORY.
  if (target.failed) return CAIRO_STATUS_WRITE_ERROR;
  return written ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_NO_MEMORY;
}

}  // namespace

// cairo dashes a path along its whole length, off the page too: a segment
// that runs far past the page would cost memory and time in proportion to
// its length. The current path is rebuilt with its line segments cut to the
// page plus a margin wider than any pen and dash; what lies outside is never
// seen. Curves are kept unless their control points lie wholly outside.
void CairoCanvas::clipPathToPage(double margin) {
  const double x0 = -margin, y0 = -margin, x1 = width_ + margin, y1 = height_ + margin;
  double ext[4];
  cairo_path_extents(cr_, &ext[0], &ext[1], &ext[2], &ext[3]);
  // Usual case: the path is inside already and stays as it is. An empty path has zero extents and
  // returns here too.
  if (ext[0] >= x0 && ext[1] >= y0 && ext[2] <= x1 && ext[3] <= y1) return;

  cairo_path_t* path = cairo_copy_path(cr_);
  if (path == nullptr || path->status != CAIRO_STATUS_SUCCESS) {
    if (path != nullptr) cairo_path_destroy(path);
    return;
  }
  cairo_new_path(cr_);
  double cx = 0.0, cy = 0.0, sx = 0.0, sy = 0.0;
  bool penAt = false;  // the rebuilt path ends at (cx, cy)
  auto segment = [&](double bx, double by) {
    double ax = cx, ay = cy, ex = bx, ey = by;
    // With x limits -10 and 110, a line from (0, 50) to (200, 50) is drawn to (110, 50). The pen
    // then is not at the true end, so penAt turns false and the next visible piece starts with its
    // own move.
    if (clipSegmentToBox(ax, ay, ex, ey, x0, y0, x1, y1)) {
      if (!penAt || ax != cx || ay != cy) cairo_move_to(cr_, ax, ay);
      cairo_line_to(cr_, ex, ey);
      penAt = ex == bx && ey == by;
    } else {
      penAt = false;
    }
    // The original end is kept, not the clipped one, so the next segment keeps its true direction.
    cx = bx, cy = by;
  };
  // header.length counts the header itself plus its points, so d[1] is the first point and the
  // step lands on the next header.
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t* d = &path->data[i];
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO:
        cx = sx = d[1].point.x, cy = sy = d[1].point.y;
        penAt = false;
        break;
      case CAIRO_PATH_LINE_TO: segment(d[1].point.x, d[1].point.y); break;
      case CAIRO_PATH_CURVE_TO: {
        // A Bézier curve lies within the hull of its four control points, so if their box misses
        // the page the curve does too. The box may touch while the curve does not; it is then kept
        // whole.
        double lx = cx, hx = cx, ly = cy, hy = cy;
        for (int k = 1; k <= 3; ++k) {
          lx = std::min(lx, d[k].point.x), hx = std::max(hx, d[k].point.x);
          ly = std::min(ly, d[k].point.y), hy = std::max(hy, d[k].point.y);
        }
        if (hx < x0 || lx > x1 || hy < y0 || ly > y1) {
          penAt = false;
        } else {
          if (!penAt) cairo_move_to(cr_, cx, cy);
          cairo_curve_to(cr_, d[1].point.x, d[1].point.y, d[2].point.x, d[2].point.y, d[3].point.x, d[3].point.y);
          penAt = true;
        }
        cx = d[3].point.x, cy = d[3].point.y;
        break;
      }
      // The closing edge is cut like any other, so it becomes a plain line to the subpath's start.
      case CAIRO_PATH_CLOSE_PATH: segment(sx, sy); break;
    }
  }
  cairo_path_destroy(path);
}

// target_.out is set before the PDF surface exists, because cairo may call writeChunk from then on
// with &target_. The scale of 0.75 lets both outputs take the same coordinates: 1600 units make a
// page 1200 pt wide.
CairoCanvas::CairoCanvas(CairoOutput output, std::FILE* out, int width, int height, const Rgb& background)
    : output_(output), width_(width), height_(height) {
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

// Pointers are nulled so that the destructor can run this again after finish(). Destroying an
// unfinished PDF surface finishes it and may still write, so target_ has to be alive here.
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

// Errors in cairo stick to the context and turn later calls into no-ops, so the drawing methods
// check nothing and finish() reports.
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
  // The margin keeps cut ends and their round caps off the page: with width 2, dash 8 and gap 4 it
  // is 8 + 8 + 4 = 20 units.
  if (n > 0) clipPathToPage(4.0 * s.width + dashes[0] + dashes[1]);
  // Called for solid lines too: a count of 0 switches off the dashes of an earlier stroke.
  cairo_set_dash(cr_, dashes, static_cast<int>(n), 0.0);
  cairo_stroke(cr_);
}

void CairoCanvas::fill(const Rgb& fill) {
  cairo_set_source_rgb(cr_, fill.r, fill.g, fill.b);
  cairo_fill(cr_);
}

// The fill keeps the path for stroke(), and comes first because stroke() may rebuild a dashed path
// with parts cut away.
void CairoCanvas::fillAndStroke(const Rgb& fill, const Stroke& s) {
  cairo_set_source_rgb(cr_, fill.r, fill.g, fill.b);
  cairo_fill_preserve(cr_);
  stroke(s);
}

void CairoCanvas::text(double x, double y, double size, const TextAxes& axes, std::string_view utf8, std::string_view,
                       const Rgb& colour) {
  // One face for every text: fontconfig lookups of arbitrary names from the
  // file would cost a match each.
  if (!fontSet_) {
    cairo_select_font_face(cr_, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    fontSet_ = true;
  }
  // A string_view need not end in a zero byte, which cairo_show_text requires.
  const std::string s(utf8);
  cairo_new_path(cr_);
  if (axes.upright()) {
    cairo_set_font_size(cr_, size);
  } else {
    cairo_matrix_t glyphs;
    // The columns are the images of the two glyph axes. Size 10 with xx = 0, yx = -1, xy = 1, yy =
    // 0 sends the baseline to (0, -10), up the page. Either branch replaces the whole font matrix,
    // so nothing of an earlier text's slant remains.
    cairo_matrix_init(&glyphs, size * axes.xx, size * axes.yx, size * axes.xy, size * axes.yy, 0.0, 0.0);
    cairo_set_font_matrix(cr_, &glyphs);
  }
  cairo_set_source_rgb(cr_, colour.r, colour.g, colour.b);
  cairo_move_to(cr_, x, y);
  cairo_show_text(cr_, s.c_str());
  // cairo_show_text leaves a current point behind the last glyph; dropping it keeps it out of the
  // next path.
  cairo_new_path(cr_);
}

// Drawing errors are caught first, before a PNG is encoded. For PDF, finishing the surface writes
// what is left, so its status is read afterwards. The objects are released on every way out; out
// is neither flushed nor closed here.
bool CairoCanvas::finish(std::string& error) {
  if (!ok(error)) {
    release();
    return false;
  }
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  if (output_ == CairoOutput::Png) {
    cairo_surface_flush(surface_);
    status = writePng(surface_, target_);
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

// cairo goes first, since its cached fonts hold fontconfig objects that FcFini() expects to be
// given back.
void releaseCairoCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace varno::render
