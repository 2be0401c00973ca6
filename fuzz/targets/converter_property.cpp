// SPDX-License-Identifier: Apache-2.0
// The property every converter target asserts on the drawing it wrote.
#include <string>

#include "fuzz/targets/fuzz_targets.h"
#include "model/reader/drawing_reader.h"

namespace varno::fuzz {
namespace {

// Judges one converter run by its exit code, its output bytes and whether the sink was closed; an
// empty Finding means that everything held, otherwise the text names the first mismatch. The
// checks work inwards: the outcome, the opened drawing's header and layer section, the placement
// of its sections, then the records. A run with exit code 3 leaves halfway, since it must hold no
// elements. Only a successful run goes on to the full check, whose summary is compared with the
// expectation before the record headers are walked.
std::string describe(const char* what, long long value) { return std::string(what) + " " + std::to_string(value); }

// The pen-width table of the flat writer, in millimetres.
constexpr double kPenWidthTable[] = {0.18, 0.25, 0.35, 0.5, 0.7, 1.0, 1.4, 2.0};

// Every record carries the flat writer's fixed values: 0.0 and 0 behind the
// length, word A 1, bounds all 0.0, word B 0, 0 at offset 96, one sub-block
// of id 1, and a pen width of the table.
Finding checkRecordHeaders(const reader::Drawing& drawing, const ConverterExpectation& expect) {
  reader::RecordCursor cursor(drawing);
  reader::Record record;
  while (cursor.next(record)) {
    const reader::CommonHeader& h = record.header;
    const std::string where = "record " + std::to_string(record.sequence) + ": ";
    bool zeroBounds = true;
    // A NaN bound fails this comparison, while -0.0 passes as zero.
    for (double b : h.bounds) zeroBounds = zeroBounds && b == 0.0;
    if (h.reservedDouble != 0.0 || h.reserved16 != 0 || h.wordA != 1 || !zeroBounds || h.wordB != 0 ||
        h.reserved96 != 0 || h.subBlockCount != 1 || h.subBlockId != 1) {
      return where + "a fixed value of the common element header differs from the flat writer's";
    }
    bool known = false;
    // An empty list in the expectation admits the whole table; a filled one replaces it, so
    // stlimport's {0.35} rejects a width of 0.5.
    if (expect.penWidths.empty()) {
      for (double w : kPenWidthTable) known = known || h.penWidth == w;
    } else {
      // The match is exact, without tolerance: 0.35 rounded to float and widened again is refused,
      // though the message below would print it as 0.350000.
      for (double w : expect.penWidths) known = known || h.penWidth == w;
    }
    if (!known) return where + "pen width " + std::to_string(h.penWidth) + " is not one this converter writes";
    if (!expect.groups && h.parentGroup != -1) return where + "a parent group from a converter without groups";
  }
  // The loop also ends when the cursor fails, so without this test a broken record would pass as
  // the end of the drawing.
  if (cursor.failed()) return cursor.error();
  return {};
}

}  // namespace

Finding checkConverterRun(int exitCode, const std::vector<std::uint8_t>& output, bool closed,
                          const ConverterExpectation& expect) {
  if (exitCode != 0 && exitCode != 3) return describe("undocumented exit code", exitCode);
  if (!closed) return "the output was not closed";

  reader::Drawing drawing;
  std::string error;
  // This holds for exit code 3 too: a failed conversion must still leave a drawing that opens.
  if (!reader::Drawing::open(output.data(), output.size(), drawing, error)) {
    return "exit code " + std::to_string(exitCode) + " with an output the reader refuses: " + error;
  }
  const reader::Header& header = drawing.header();
  if (header.sourceKind != expect.sourceKind) return describe("source kind", header.sourceKind);
  if (header.layerLayout != 0) return describe("header word 3 of a flat drawing is", header.layerLayout);
  const reader::LayerSection& layers = drawing.layers();
  if (layers.layout != reader::LayerLayout::Flat) return "layer section not in the flat layout";
  // A drawing without elements therefore carries the counts 0 and 1.
  if (layers.secondCount != layers.elementCount + 1) {
    return "layer section counts " + std::to_string(layers.elementCount) + " and " +
           std::to_string(layers.secondCount) + " (the second must be one more)";
  }
  if (expect.glyphLayout != drawing.section3().has_value()) {
    return expect.glyphLayout ? "section 3 missing" : "unexpected section 3";
  }
  // The comparison above has already returned if section 3 is missing, so the dereference here has
  // a value.
  if (expect.glyphLayout && *drawing.section3() != format::kSection3Value) return "section 3 does not hold 5.0";
  const std::size_t elementOffset =
      expect.glyphLayout ? format::kGlyphElementSectionOffset : format::kFlatElementSectionOffset;
  if (drawing.elementSectionOffset() != elementOffset) {
    return describe("element section at", static_cast<long long>(drawing.elementSectionOffset()));
  }

  if (exitCode == 3) {
    if (output.size() != expect.failureSize) {
      return describe("exit code 3 with an output of", static_cast<long long>(output.size())) + " bytes instead of " +
             std::to_string(expect.failureSize);
    }
    if (layers.elementCount != 0) return describe("exit code 3 with element count", layers.elementCount);
    return {};
  }

  reader::CheckSummary summary;
  if (!reader::checkDrawing(output.data(), output.size(), &summary, error)) {
    return "exit code 0 with an unsound drawing: " + error;
  }
  if (summary.records != layers.elementCount) {
    return "the drawing claims " + std::to_string(layers.elementCount) + " elements and holds " +
           std::to_string(summary.records);
  }
  // A negative expectation skips this test; the glyph sheet target passes -1 when its input
  // measures as damaged.
  if (expect.expectedRecords >= 0 && summary.records != expect.expectedRecords) {
    return "the drawing holds " + std::to_string(summary.records) + " elements, the input calls for " +
           std::to_string(expect.expectedRecords);
  }
  for (int i = 0; i < format::kRecordKindCount; ++i) {
    // Kinds without records need no permission, so a converter may leave out any kind it is
    // allowed to write.
    if (summary.perKind[i] == 0) continue;
    const std::int32_t kind = format::kRecordKinds[i].kind;
    bool written = false;
    for (std::int32_t k : expect.kinds) written = written || k == kind;
    if (!written) return describe("a record of a kind this converter does not write:", kind);
  }
  if (!expect.trailingBytesAllowed && summary.trailingBytes != 0) {
    return describe("bytes behind the last record:", static_cast<long long>(summary.trailingBytes));
  }
  return checkRecordHeaders(drawing, expect);
}

}  // namespace varno::fuzz
