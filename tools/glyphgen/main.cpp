// SPDX-License-Identifier: Apache-2.0
// glyphgen: writes glyph files for glyphsheet.
//
//   glyphgen sample OUT              a few letters (the bundled example)
//   glyphgen empty OUT               all 256 codes without glyph
//   glyphgen full OUT                a glyph for every code
//   glyphgen large OUT SEGMENTS POINTS
//                                    code 255 with SEGMENTS segments of POINTS points
//
// Exit codes: 0 written, 1 the file could not be written, 2 a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/glyphgen/glyph_file_builder.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: glyphgen sample|empty|full OUT\n"
               "       glyphgen large OUT SEGMENTS POINTS\n");
  return 2;
}

bool parseCount(const char* text, std::int32_t& value) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 0 || v > 1000000) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

int run(int argc, char** argv) {
  using namespace varno::glyphgen;
  if (argc < 3) return usage();
  const std::string mode = argv[1];
  std::vector<std::uint8_t> bytes;
  if (mode == "sample" && argc == 3) {
    bytes = sampleGlyphFile();
  } else if (mode == "empty" && argc == 3) {
    bytes = emptyGlyphFile();
  } else if (mode == "full" && argc == 3) {
    bytes = fullGlyphFile();
  } else if (mode == "large" && argc == 5) {
    std::int32_t segments, points;
    if (!parseCount(argv[3], segments) || !parseCount(argv[4], points)) return usage();
    bytes = largeGlyphFile(segments, points);
  } else {
    return usage();
  }
  if (!writeFile(argv[2], bytes)) {
    std::fprintf(stderr, "glyphgen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { std::exit(run(argc, argv)); }
