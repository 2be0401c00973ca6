// SPDX-License-Identifier: Apache-2.0
// Choices a picture makes from the drawing's shape: the default view of a
// CAD model, and a page that fits inside a box of pixels.
#pragma once

#include "tools/render/page.h"

namespace varno::render {

// True when what is drawn, seen from the top (x, y) and from the front
// (x, z), has a z extent of more than a twentieth of the larger of its x
// and y extents: a solid part rather than a drawing in the XY plane. Such a
// CAD model is seen iso by default; a flat one from the top. What is drawn,
// not the extents the file declares: writers round those up or fill them
// in for the page (a flat drawing may declare z from 0 to 100).
bool deepInZ(const Box2& top, const Box2& front);

// The page for a box (as fitPage) as large as fits inside boxWidth by
// boxHeight pixels, keeping the aspect: one side fills the box, the other
// is at most the box's (as `rsvg-convert -w W -h H` and thumbnails do).
Page fitPageInBox(const Box2& box, int boxWidth, int boxHeight);

}  // namespace varno::render
