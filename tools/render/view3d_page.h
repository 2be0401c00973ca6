// SPDX-License-Identifier: Apache-2.0
// `varno view --3d`: the drawing as one self-contained WebGL page.
//
// The page holds the scene (scene.h) as base64 blocks of little-endian
// floats and integers, the fields of every record as the 2-D page holds
// them, three.js and its orbit controls from Debian's libjs-three (read at
// run time from kThreeJsDir and inlined: the page needs no network), and a
// script of its own. Facet sets are shaded meshes, curves and the
// iso-parameter curves of surfaces line segments, points dots. Drag orbits,
// right drag (or shift and drag) pans, the wheel zooms, Fit (or 0) sees
// everything again from the iso direction; the toolbar has a check box per
// layer and per record kind, and a click shows the record's fields.
//
// For tests and tools the page sets window.varnoView: { ready, counts
// (primitives per kind), screenOf(seq) (the client point of a record's
// first primitive), pickAt(x, y) (the sequence number there, or null) },
// and body's data-ready attribute once the scene is drawn ("no-webgl"
// when the browser has no WebGL), with data-drawn-ms, the milliseconds
// from the page's start to then.
#pragma once

#include <cstdio>

#include "tools/render/command_line.h"

namespace varno::render {

#ifndef VARNO_THREE_JS_DIR
#define VARNO_THREE_JS_DIR "/usr/share/javascript/three"
#endif
inline constexpr const char* kThreeJsDir = VARNO_THREE_JS_DIR;

int view3d(const CommandLine& line, std::FILE* err);

}  // namespace varno::render
