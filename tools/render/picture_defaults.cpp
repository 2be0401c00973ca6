// SPDX-License-Identifier: Apache-2.0
#include "tools/render/picture_defaults.h"

#include <algorithm>
#include <cmath>

namespace varno::render {

bool deepInZ(const Box2& top, const Box2& front) {
  if (top.empty() || front.empty()) return false;
  const double dx = top.xmax - top.xmin, dy = top.ymax - top.ymin, dz = front.ymax - front.ymin;
  if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dz)) return false;
  return dz > std::max(dx, dy) / 20.0;
}

Page fitPageInBox(const Box2& box, int boxWidth, int boxHeight) {
  boxWidth = std::clamp(boxWidth, 1, kMaxPageSide);
  boxHeight = std::clamp(boxHeight, 1, kMaxPageSide);
  Page page = fitPage(box, boxWidth);
  if (page.height <= boxHeight) return page;
  // Too tall at the full width: the width that gives the box's height, less
  // a pixel while rounding up still overshoots.
  int width = std::max(1, static_cast<int>(std::floor(double(boxWidth) * boxHeight / page.height)));
  page = fitPage(box, width);
  while (page.height > boxHeight && width > 1) page = fitPage(box, --width);
  // Rounding may leave a pixel or two of the box's height unused.
  while (width < boxWidth) {
    const Page wider = fitPage(box, width + 1);
    if (wider.height > boxHeight) break;
    page = wider;
    ++width;
  }
  return page;
}

}  // namespace varno::render
