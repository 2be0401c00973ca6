// SPDX-License-Identifier: Apache-2.0
#include <cstdlib>

#include "glyphs/glyph_sheet.h"

// The code that runGlyphSheet returns becomes the process's exit status.
int main(int argc, char** argv) { std::exit(varno::glyphs::runGlyphSheet(argc, argv)); }
