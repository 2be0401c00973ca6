// SPDX-License-Identifier: Apache-2.0
// The fuzz targets of the parsers: one function per target that runs an
// input through the entry point the program uses and checks what the
// program promises for any input. The libFuzzer mains (fuzz/fuzz_main.cpp)
// and the replay test (tests/fuzz_regressions) call the same functions.
//
// A function returns an empty string when every property held, otherwise
// one line saying which property broke. Crashes, leaks and undefined
// behaviour are left to the sanitizers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/format/drawing_format.h"

namespace varno::fuzz {

using Finding = std::string;
using TargetFunction = Finding (*)(const std::uint8_t* data, std::size_t size);

// stlimport on bytes in memory (ASCII first, then binary).
[[nodiscard]] Finding runStlTarget(const std::uint8_t* data, std::size_t size);
// glyphsheet on a glyph file in memory.
[[nodiscard]] Finding runGlyphSheetTarget(const std::uint8_t* data, std::size_t size);
// emfimport: the enhanced-metafile source and the record translation.
[[nodiscard]] Finding runEmfTarget(const std::uint8_t* data, std::size_t size);
// wmfimport: the Windows-metafile checks, the conversion into an enhanced
// record stream and the translation.
[[nodiscard]] Finding runWmfTarget(const std::uint8_t* data, std::size_t size);
// The drawing reader behind `varno check`: checkDrawing and a full walk of
// every record and every array view.
[[nodiscard]] Finding runReaderTarget(const std::uint8_t* data, std::size_t size);
// The `varno` inspector: check, info, dump and dump --json on the input.
[[nodiscard]] Finding runVarnoTarget(const std::uint8_t* data, std::size_t size);
// `varno render` to SVG (some inputs PNG or PDF), on files.
[[nodiscard]] Finding runRenderTarget(const std::uint8_t* data, std::size_t size);
// The SVG check of the render target: well-formed as the renderer writes
// it, finite geometry attributes. Empty when sound.
[[nodiscard]] Finding checkSvgDocument(const std::string& svg);
// cadimport (built where Open CASCADE is found): IGES file to drawing.
[[nodiscard]] Finding runIgesTarget(const std::uint8_t* data, std::size_t size);
// stepimport (built where Open CASCADE and its STEP toolkits are found):
// STEP file to drawing.
[[nodiscard]] Finding runStepTarget(const std::uint8_t* data, std::size_t size);
// The typed stream reads of the drawing model: the first byte picks the
// kind (every element kind, the element list, the trim boundary, the
// attributes), the rest is its stream form.
[[nodiscard]] Finding runModelTarget(const std::uint8_t* data, std::size_t size);

struct FuzzTarget {
  const char* name;  // folder name under fuzz/regressions, binary fuzz_<name>
  TargetFunction run;
};

// stl, glyphsheet, emf, wmf, reader, varno, render, model, and iges and
// step where they are built.
const std::vector<FuzzTarget>& fuzzTargets();
// nullptr for an unknown name.
const FuzzTarget* findFuzzTarget(std::string_view name);

// --- The converter property, shared by the four converter targets. ---

struct ConverterExpectation {
  std::int32_t sourceKind = 0;
  std::size_t failureSize = format::kFlatElementSectionOffset;  // the file behind exit code 3
  bool glyphLayout = false;                                     // three-entry directory with section 3
  bool trailingBytesAllowed = false;                            // records rolled back stay behind the count
  std::int64_t expectedRecords = -1;                            // when known in advance (-1: not known)
  std::vector<std::int32_t> kinds;                              // the record kinds the converter writes
  std::vector<double> penWidths;  // the pen widths its records may carry (empty: the table)
  bool groups = false;            // records may name a parent group
};

// Checks one finished run: the exit code is 0 or 3; on 0 the output passes
// the drawing reader and holds exactly the element count its layer section
// claims (and expectedRecords when given), all of the kinds it writes, each
// record with the flat writer's fixed header values and a pen of the
// pen-width table; on 3 it is the documented
// failure output, header and sections with element count 0 and nothing
// behind them. closed tells whether the sink was closed.
[[nodiscard]] Finding checkConverterRun(int exitCode, const std::vector<std::uint8_t>& output, bool closed,
                                        const ConverterExpectation& expect);

}  // namespace varno::fuzz
