// `varno render`: a drawing file to an SVG, PNG or PDF picture.
//
//   varno render FILE -o OUT.svg|OUT.png|OUT.pdf [--view top|front|side|iso]
//                [--width PIXELS] [--background white|black] [--shade]
//   varno render --help
//
// The extension of OUT (any case) picks the output. --view picks the
// parallel view of 3-D content (default top: the XY plane); --width the
// picture's width in pixels (default 1600, 1 to 16384; SVG and PDF use the
// same page, PDF at 0.75 pt per pixel); --background the paper (default
// white); --shade fills facets with a light tint (see Renderer::setShade).
// Options also take the form --name=value.
//
// The page is the drawing's extents seen in the view, with a margin of 2 %
// of its larger side; records are read twice, first for the bounds of what
// is drawn, which replace the extents when these are zero, not finite or
// inverted, or lie apart from the drawing, and widen them when the drawing
// spills over them.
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
    "render FILE -o OUT.svg|OUT.png|OUT.pdf [--view top|front|side|iso] [--width PIXELS] "
    "[--background white|black] [--shade]";

// args are the words after "varno render".
int renderCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// The same with a whole command line: argv[0] is the program's name, the
// rest as args above (the `varno-render` program).
int renderMain(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace varno::render
