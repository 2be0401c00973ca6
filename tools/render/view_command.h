// SPDX-License-Identifier: Apache-2.0
// `varno view`: a drawing as one self-contained HTML page to explore in a
// browser.
//
//   varno view FILE -o PAGE.html [--view top|front|side|iso] [--fit content|extents]
//              [--lines pen|hairline] [--shade|--no-shade] [--width PIXELS]
//              [--background white|black]
//
// The page holds the drawing as inline SVG, drawn as `varno render` draws
// it (the same defaults and options; --width sets the page's resolution),
// the fields of every record as `varno dump --json` gives them (the
// dumper's recordJson), and a script of its own: no network,
// no file beside it. Drag or the arrow keys pan, the wheel or + and - zoom
// (0 fits the drawing again); a check box per layer and per record kind
// shows or hides them; a click on a shape shows that record's fields.
// Every drawn record is an element carrying data-seq="<sequence number>".
//
// SVG rather than a canvas: the browser keeps every record as an element,
// so hit testing, toggles and the data-seq attributes come from the DOM,
// and it draws a mesh's few thousand run paths (not a million facets:
// shaded facets of one shade share a path) quickly. While panning and
// zooming the page moves the picture already drawn (a CSS transform, done
// by the compositor) and draws it anew at the new scale once the motion
// stops.
//
// Large arrays are cut for the fields shown (the first kShownItems items of
// each; trim loops are kept whole), with a note of how many there are; the page is written under a
// temporary name and renamed when complete. Exit codes as `varno render`.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "model/reader/drawing_reader.h"

namespace varno::render {

inline constexpr const char* kViewUsage =
    "view FILE -o PAGE.html [--3d] [--view top|front|side|iso] [--fit content|extents] [--lines pen|hairline] "
    "[--shade|--no-shade] [--width PIXELS|--size WxH] [--background white|black]";

// Items of each array shown in a record's fields.
inline constexpr std::size_t kShownItems = 64;
// A record's fields longer than this (once cut) are left out with a note.
inline constexpr std::size_t kMaxFieldsBytes = 256 * 1024;

// args are the words after "varno view".
int viewCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// The record with every array cut to its first `keep` items; note says
// what was cut ("facets: 64 of 1000000 shown"), empty when nothing was.
reader::Record shortenedRecord(const reader::Record& record, std::size_t keep, std::string& note);

}  // namespace varno::render
