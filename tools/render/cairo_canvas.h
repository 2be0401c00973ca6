// SPDX-License-Identifier: Apache-2.0
// PNG and PDF output through cairo.
//
// PNG: an RGB image surface of width x height pixels, written when
// finished; memory is the image plus the path of one stroke (paths are
// stroked in pieces of kSegmentsPerStroke segments).
// PDF: one page of width x height device units at 0.75 pt each (96 per
// inch), written by cairo's PDF surface.
#pragma once

#include <cstdio>
#include <string>

#include "tools/render/canvas.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace varno::render {

enum class CairoOutput { Png, Pdf };

class CairoCanvas final : public Canvas {
 public:
  static constexpr std::size_t kSegmentsPerStroke = 4096;

  // out is borrowed and receives the file when finish() succeeds (PDF
  // output goes out while drawing, too). Check ok() before drawing.
  CairoCanvas(CairoOutput output, std::FILE* out, int width, int height, const Rgb& background);
  ~CairoCanvas() override;
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;

  // False with a message when the surface could not be made.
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
  std::size_t maxSegmentsPerStroke() const override { return kSegmentsPerStroke; }
  // PDF: a run of facets as one outline is far less for cairo to print and
  // compress. PNG keeps the facets, so its pixels stay those of a fill per
  // facet.
  bool mergesShadeRuns() const override { return output_ == CairoOutput::Pdf; }

  // Writes the file (PNG) or ends the document (PDF) and releases cairo's
  // objects. False with a message when cairo or a write failed.
  bool finish(std::string& error);

 private:
  void release();
  void clipPathToPage(double margin);

 public:
  struct WriteTarget {  // where cairo's write callback puts the bytes
    std::FILE* out = nullptr;
    bool failed = false;
  };

 private:
  CairoOutput output_;
  double width_;
  double height_;
  WriteTarget target_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  bool fontSet_ = false;
};

// Releases the static caches of cairo and fontconfig, so leak checkers see
// a clean exit. Only when no cairo object is alive.
void releaseCairoCaches();

}  // namespace varno::render
