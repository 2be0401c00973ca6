// SPDX-License-Identifier: Apache-2.0
// glyphsheet: draws the 256 glyphs of a glyph file on a 16 x 16 sheet.
//
// Glyph file (little-endian): 128-byte header with the magic "ONRV" and
// word 1 = 100, then 256 int32 glyph offsets (absolute; zero or negative for
// a code without glyph). A glyph record: advance (double), contour count
// (int32), per contour a segment count (int32), per segment a Bézier flag
// (int32, 0 polyline), a point count (int32) and that many (x, y) doubles.
// Counts of zero or less mean none.
//
// The sheet: 34 grid lines, then per code either a label (no glyph) or
// label, advance mark, one record per segment and a group binding them.
//
// Damaged input: the whole glyph file is measured before anything is drawn.
// A file too short for its offset table, an offset outside the file, a glyph
// record that runs past the end, or counts larger than the rest of the file
// can hold make the conversion fail (-1, exit code 3) with nothing drawn, as
// does a sheet whose records would pass the 2^31-byte offset range of the
// drawing format. Memory use is bounded by the size of the input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "converter/flat_writer.h"

namespace varno::glyphs {

// The extents of the sheet's layer section.
inline constexpr converter::Extents kSheetExtents{0.0, 320.0, 0.0, 320.0, 0.0, 10.0};

// What a sound glyph file gives, from measuring it.
struct SheetMeasure {
  std::int64_t records = 0;      // element count of the sheet
  std::int64_t recordBytes = 0;  // bytes of the element section
  std::int32_t glyphs = 0;       // codes with a glyph
};

// Measures a glyph file held in memory. False (and nothing set) when the
// header is not that of a glyph file or the file is damaged as above.
[[nodiscard]] bool measureGlyphFile(const std::uint8_t* data, std::size_t size, SheetMeasure* measure);

// Draws a glyph file held in memory through the writer: 0 on success, -1 on
// failure (nothing appended when the file is refused).
[[nodiscard]] std::int32_t convertGlyphBuffer(const std::uint8_t* data, std::size_t size,
                                              converter::FlatWriter& writer);

// Reads the file at path ("rb") and draws it: 0, or -1 when it cannot be
// opened or read (a directory, a missing file) or is refused.
[[nodiscard]] std::int32_t convertGlyphFile(const char* path, converter::FlatWriter& writer);

// The program: glyphsheet GLYPHFILE DRAWING. Returns the exit code.
[[nodiscard]] int runGlyphSheet(int argc, char** argv);

}  // namespace varno::glyphs
