// SPDX-License-Identifier: Apache-2.0
// Runs of shaded facets to the canvas: facets of one look (shade, and edges
// or none) in one screen cell, one after another in painting order, go as
// one path, filled (and stroked with their edge colour when they have
// edges); a run is cut after perPath facets.
//
// A canvas that merges runs (mergesShadeRuns(), PDF) gets each run without
// edges as its outline instead of its facets: every facet is a closed loop
// turning counter-clockwise, and the edges that two facets of the run share
// in opposite senses cancel out. That leaves the winding number of every
// point, so the area filled under the nonzero rule is the same, drawn with
// far fewer points (no seams between the facets, either).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/render/canvas.h"
#include "tools/render/page.h"

namespace varno::render {

struct ShadeStyle;

class ShadeRuns {
 public:
  ShadeRuns(Canvas& canvas, const ShadeStyle& style, std::size_t perPath);

  // A facet of the run (its cell and look) with its corners on the page;
  // fewer than 3 corners draw nothing (the run still ends when it changes).
  void add(std::uint32_t run, const Vec2* corners, std::size_t count);
  // Draws the run so far.
  void end();

 private:
  struct Edge {
    Vec2 a, b;
  };
  void drawOutline();

  Canvas& canvas_;
  const ShadeStyle& style_;
  const std::size_t perPath_;
  const bool merge_;
  std::uint32_t run_ = UINT32_MAX;
  std::size_t inRun_ = 0;
  std::vector<Edge> edges_;  // of the run, when it goes as its outline
};

}  // namespace varno::render
