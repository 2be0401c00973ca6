// SPDX-License-Identifier: Apache-2.0
// `varno render`: a drawing file to an SVG, PNG or PDF picture.
//
//   varno render FILE -o OUT.svg|OUT.png|OUT.pdf [--view top|front|side|iso]
//                [--fit content|extents] [--lines pen|hairline]
//                [--shade|--no-shade] [--width PIXELS] [--background white|black]
//   varno render --help
//
// The extension of OUT (any case) picks the output. What the options leave
// open follows the kind of drawing (picture.h): meshes are seen iso, shaded,
// in hairlines; CAD models from the top in hairlines; 2-D drawings from the
// top with their pens. The page is what is drawn (--fit content) or the
// drawing's extents (--fit extents), with a margin of 2 % of its larger
// side, --width pixels wide (default 1600); SVG and PDF use the same page,
// PDF at 0.75 pt per pixel and SVG at 96 pixels per inch.
//
// Exit codes: 0 picture written; 1 the drawing cannot be read or is damaged
// (message "FILE: fault", as `varno check` prints it) or the picture cannot
// be written; 2 a wrong command line. Nothing is printed on success. OUT is
// written under a temporary name beside it and renamed when complete, so a
// failed run leaves an existing OUT as it was.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace varno::render {

inline constexpr const char* kRenderUsage =
    "render FILE -o OUT.svg|OUT.png|OUT.pdf [--view top|front|side|iso] [--fit content|extents] "
    "[--lines pen|hairline] [--shade|--no-shade] [--width PIXELS|--size WxH] [--background white|black]";

// args are the words after "varno render".
int renderCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// The same with a whole command line: argv[0] is the program's name, the
// rest as args above (the `varno-render` program).
int renderMain(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace varno::render
