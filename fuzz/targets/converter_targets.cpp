// SPDX-License-Identifier: Apache-2.0
// The four converter targets: each runs the program's conversion on bytes
// in memory through the converter frame into a memory sink, then checks the
// drawing it wrote, plus what the entry points promise of their own; then
// (for one input in eight) the program runs the same bytes from a file into
// a file, which must give the same exit code and the same drawing.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>

#include "converter/converter_frame.h"
#include "converter/output_sink.h"
#include "fuzz/targets/fuzz_targets.h"
#include "fuzz/targets/memory_file.h"
#include "fuzz/targets/stl_reference.h"
#include "glyphs/glyph_sheet.h"
#include "metafile/metafile_loading.h"
#include "model/reader/drawing_reader.h"
#include "platform/metafile/enhanced_metafile.h"
#include "platform/metafile/windows_metafile.h"
#include "stl/stl_reader.h"

namespace varno::fuzz {
namespace {

// A fixed clock: the same input gives the same bytes on every run.
constexpr converter::WriteTime kFixedTime{1700000000, 45000.5};

Finding prefixed(const char* where, const Finding& finding) {
  return finding.empty() ? finding : std::string(where) + ": " + finding;
}

// The record stream of an enhanced metafile that opened: every record lies
// inside the buffer, the first is EMR_HEADER and the walk reaches the end.
Finding checkRecordSource(const platform::EnhancedMetafile& metafile, const std::uint8_t* data, std::size_t size) {
  std::size_t seen = 0;
  std::size_t expectedOffset = 0;
  Finding finding;
  const bool all = metafile.enumerate([&](const platform::EmfRecord& record) {
    const std::size_t offset = static_cast<std::size_t>(record.data - data);
    if (record.data < data || offset > size || record.size > size - offset) {
      finding = "record " + std::to_string(seen) + " lies outside the buffer";
      return 0;
    }
    if (offset != expectedOffset) {
      finding = "record " + std::to_string(seen) + " at offset " + std::to_string(offset) +
                " does not follow the one before it";
      return 0;
    }
    if (record.size < 8 || record.size % 4 != 0) {
      finding = "record " + std::to_string(seen) + " of size " + std::to_string(record.size);
      return 0;
    }
    if (seen == 0 && record.type != 1) finding = "the first record is not EMR_HEADER";
    expectedOffset += record.size;
    ++seen;
    return finding.empty() ? 1 : 0;
  });
  if (!finding.empty()) return finding;
  if (!all) return "the enumeration stopped though the handler went on";
  if (seen != metafile.recordCount()) return "record count differs from the records enumerated";
  if (expectedOffset != metafile.recordBytes()) return "record bytes differ from the records enumerated";
  return {};
}

bool sameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The first record of stlimport's drawing, its one facet set; record and
// set view the bytes, which the caller keeps.
Finding openFacetSet(const std::vector<std::uint8_t>& bytes, reader::Drawing& drawing, reader::Record& record,
                     const reader::FacetSetPayload*& set) {
  std::string error;
  if (!reader::Drawing::open(bytes.data(), bytes.size(), drawing, error)) return error;
  reader::RecordCursor cursor(drawing);
  if (!cursor.next(record)) return "no facet set";
  set = std::get_if<reader::FacetSetPayload>(&record.payload);
  if (set == nullptr) return "the record is not a facet set";
  return {};
}

// stlimport reads what the plain reading of fuzz/targets/stl_reference.cpp
// reads: the same outcome, the same facets, normals as read and vertices
// translated by the box of all vertices (lowest x and y, highest z).
Finding compareWithReference(const std::uint8_t* data, std::size_t size, int exitCode,
                             const std::vector<std::uint8_t>& bytes) {
  const ReferenceStl ref = readStlReference(data, size);
  if (ref.ok != (exitCode == 0)) {
    return ref.ok ? std::string("the plain reading reads the file as ") + (ref.ascii ? "ASCII" : "binary") +
                        " STL, stlimport fails"
                  : "stlimport reads a file that the plain reading refuses";
  }
  if (!ref.ok) return {};
  reader::Drawing drawing;
  reader::Record record;
  const reader::FacetSetPayload* set = nullptr;
  if (Finding finding = openFacetSet(bytes, drawing, record, set); !finding.empty()) return finding;
  if (set->facets.size() != ref.facets.size()) {
    return "stlimport reads " + std::to_string(set->facets.size()) + " facets, the plain " +
           (ref.ascii ? "ASCII" : "binary") + " reading " + std::to_string(ref.facets.size());
  }
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool first = true;
  for (const ReferenceFacet& f : ref.facets) {
    for (const auto& v : f.vertex) {
      for (int a = 0; a < 3; ++a) {
        const double c = v[a];
        if (first || c < lo[a]) lo[a] = c;
        if (first || c > hi[a]) hi[a] = c;
      }
      first = false;
    }
  }
  for (std::size_t i = 0; i < ref.facets.size(); ++i) {
    const ReferenceFacet& want = ref.facets[i];
    const reader::Facet got = set->facets[i];
    const double gotNormal[3] = {got.normal.x, got.normal.y, got.normal.z};
    for (int a = 0; a < 3; ++a) {
      if (!sameValue(gotNormal[a], static_cast<double>(want.normal[a]))) {
        char text[160];
        std::snprintf(text, sizeof text, "facet %zu normal %d is %.9g (%a), the plain reading %.9g (%a)", i, a,
                      gotNormal[a], gotNormal[a], static_cast<double>(want.normal[a]),
                      static_cast<double>(want.normal[a]));
        return text;
      }
    }
    for (int v = 0; v < 3; ++v) {
      const double gotVertex[3] = {got.vertex[v].x, got.vertex[v].y, got.vertex[v].z};
      const double expected[3] = {want.vertex[v][0] - lo[0], want.vertex[v][1] - lo[1], want.vertex[v][2] - hi[2]};
      for (int a = 0; a < 3; ++a) {
        if (!sameValue(gotVertex[a], expected[a])) {
          char text[200];
          std::snprintf(text, sizeof text,
                        "facet %zu vertex %d coordinate %d is %.17g, the plain reading gives %.17g "
                        "(read as %.9g)",
                        i, v + 1, a, gotVertex[a], expected[a], static_cast<double>(want.vertex[v][a]));
          return text;
        }
      }
    }
  }
  return {};
}

// The facet set of a sound STL drawing is placed as stlimport promises:
// lowest x and y at 0, highest z at 0, and the extents 0, X, 0, Y, 0, Z
// whole steps of 25 that hold the solid. Checked when every coordinate is
// finite (infinities and NaN have no lowest point).
Finding checkStlPlacement(const std::vector<std::uint8_t>& bytes) {
  reader::Drawing drawing;
  reader::Record record;
  const reader::FacetSetPayload* set = nullptr;
  if (Finding finding = openFacetSet(bytes, drawing, record, set); !finding.empty()) return finding;
  if (record.header.colourIndex != 3 || record.header.penWidth != 0.35) {
    return "the facet set does not carry its fixed blue 0.35 pen";
  }
  const double* e = drawing.layers().extents;
  if (set->facets.empty()) {
    for (int i = 0; i < 6; ++i) {
      if (e[i] != (i % 2 == 0 ? 0.0 : 25.0)) return "extents of an empty facet set are not 0, 25";
    }
    return {};
  }
  double lo[3] = {INFINITY, INFINITY, INFINITY};
  double hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (const reader::Facet& f : set->facets) {
    for (const reader::Point3& v : f.vertex) {
      const double c[3] = {v.x, v.y, v.z};
      for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(c[a])) return {};
        lo[a] = std::fmin(lo[a], c[a]);
        hi[a] = std::fmax(hi[a], c[a]);
      }
    }
  }
  if (lo[0] != 0.0 || lo[1] != 0.0 || hi[2] != 0.0) {
    return "the facets are not translated to the origin (lowest x " + std::to_string(lo[0]) + ", lowest y " +
           std::to_string(lo[1]) + ", highest z " + std::to_string(hi[2]) + ")";
  }
  const double size[3] = {hi[0], hi[1], hi[2] - lo[2]};
  for (int a = 0; a < 3; ++a) {
    const double lowExtent = e[2 * a], highExtent = e[2 * a + 1];
    if (lowExtent != 0.0) return "an extent does not start at 0";
    // Whole steps of 25 are exact in doubles up to 2^52.
    if (!(highExtent >= 25.0) || (highExtent < 0x1p52 && std::fmod(highExtent, 25.0) != 0.0)) {
      return "extent " + std::to_string(highExtent) + " is not a whole step of 25";
    }
    // 25 * (1 + trunc(0.04 * size)) rounds twice: allow for that far out.
    if (highExtent < size[a] * (1.0 - 1e-12)) {
      return "extent " + std::to_string(highExtent) + " does not hold the solid's size " + std::to_string(size[a]);
    }
  }
  return {};
}

// The clock readings in a flat drawing: the creation time in the header and
// the date in the layer section (behind the two- or three-entry directory).
void clearClock(std::vector<std::uint8_t>& bytes, bool glyphLayout) {
  const std::size_t date =
      (glyphLayout ? format::kGlyphLayerSectionOffset : format::kFlatLayerSectionOffset) + format::layers::kDateOffset;
  const std::size_t time = format::header::kCreationTimeOffset;
  for (std::size_t i = time; i < time + 4 && i < bytes.size(); ++i) bytes[i] = 0;
  for (std::size_t i = date; i < date + 8 && i < bytes.size(); ++i) bytes[i] = 0;
}

// One input in eight, picked by a hash of its bytes (so an input is always
// or never picked), also runs through files: the file path costs about ten
// in-memory runs, and the fuzzers keep their speed this way.
bool pickedForFiles(const std::uint8_t* data, std::size_t size) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash % 8 == 0;
}

// The program itself: runConverter with argv naming an input file that
// holds the bytes and an output file, as a user runs it. Its exit code and
// output must be those of the in-memory run, the clock readings aside.
Finding compareWithProgram(const converter::ConverterOptions& options, const converter::PathConversion& conversion,
                           const std::uint8_t* data, std::size_t size, int memoryExit,
                           std::vector<std::uint8_t> memoryBytes) {
  if (!pickedForFiles(data, size)) return {};
  MemoryFile input("varno-fuzz-input");
  MemoryFile output("varno-fuzz-output");
  if (!input.ok() || !output.ok()) return {};  // no memory files here
  if (!input.write(data, size)) return "cannot write the input file";
  std::string program = "converter";
  std::vector<char*> argv = {&program[0], const_cast<char*>(input.path().c_str()),
                             const_cast<char*>(output.path().c_str())};
  const int fileExit = converter::runConverter(3, argv.data(), options, conversion);
  std::vector<std::uint8_t> fileBytes;
  if (!output.read(fileBytes)) return "cannot read the output file back";
  if (fileExit != memoryExit) {
    return "the program exits " + std::to_string(fileExit) + " on a file, " + std::to_string(memoryExit) +
           " on the same bytes in memory";
  }
  const bool glyphLayout = options.layout == converter::SectionLayout::WithSection3;
  clearClock(fileBytes, glyphLayout);
  clearClock(memoryBytes, glyphLayout);
  if (fileBytes != memoryBytes) {
    return "the program writes " + std::to_string(fileBytes.size()) + " bytes from a file, unlike the " +
           std::to_string(memoryBytes.size()) + " bytes from the same bytes in memory";
  }
  return {};
}

// The reading in parts on several threads, with parts small enough for
// cuts near every line, must give the bytes of the reading on one thread.
Finding compareWithParts(const std::uint8_t* data, std::size_t size, int exitCode,
                         const std::vector<std::uint8_t>& bytes) {
  stl::StlReadOptions options;
  options.threads = 3;
  options.partBytes = 8 + size % 61;
  options.smallestInput = 0;
  converter::MemorySink sink;
  const int partsExit = stl::convertStlBytes(data, size, sink, &kFixedTime, options);
  if (partsExit != exitCode) {
    return "read in parts of " + std::to_string(options.partBytes) + " bytes, stlimport exits " +
           std::to_string(partsExit) + ", on one thread " + std::to_string(exitCode);
  }
  if (sink.bytes() != bytes) {
    return "read in parts of " + std::to_string(options.partBytes) +
           " bytes, stlimport writes other bytes than on one thread";
  }
  return {};
}

}  // namespace

Finding runStlTarget(const std::uint8_t* data, std::size_t size) {
  converter::MemorySink sink;
  const int exitCode = stl::convertStlBytes(data, size, sink, &kFixedTime);
  ConverterExpectation expect;
  expect.sourceKind = converter::kSourceStl;
  expect.expectedRecords = 1;  // the facet set, even without facets
  expect.kinds = {converter::kRecordFacetSet};
  expect.penWidths = {0.35};
  Finding finding = checkConverterRun(exitCode, sink.bytes(), sink.closed(), expect);
  if (!finding.empty()) return finding;
  if (exitCode == 0) {
    finding = checkStlPlacement(sink.bytes());
    if (!finding.empty()) return finding;
  }
  finding = compareWithReference(data, size, exitCode, sink.bytes());
  if (!finding.empty()) return finding;
  finding = compareWithParts(data, size, exitCode, sink.bytes());
  if (!finding.empty()) return finding;
  return compareWithProgram(
      stl::stlConverterOptions(),
      [](const char* input, converter::FlatWriter& writer, converter::Extents& extents) {
        return stl::convertStl(stl::StlSource::file(input), writer, extents);
      },
      data, size, exitCode, sink.bytes());
}

Finding runGlyphSheetTarget(const std::uint8_t* data, std::size_t size) {
  converter::ConverterOptions options;
  options.sourceKind = converter::kSourceGlyphSheet;
  options.extents = glyphs::kSheetExtents;
  options.layout = converter::SectionLayout::WithSection3;
  converter::MemorySink sink;
  const int exitCode = converter::runConversion(
      sink, options,
      [&](converter::FlatWriter& writer, converter::Extents&) {
        return glyphs::convertGlyphBuffer(data, size, writer);
      },
      &kFixedTime);

  glyphs::SheetMeasure measure;
  const bool sound = glyphs::measureGlyphFile(data, size, &measure);
  ConverterExpectation expect;
  expect.sourceKind = converter::kSourceGlyphSheet;
  expect.failureSize = format::kGlyphElementSectionOffset;
  expect.glyphLayout = true;
  expect.expectedRecords = sound ? measure.records : -1;
  expect.kinds = {converter::kRecordPoint, converter::kRecordPolyline, converter::kRecordBezier, converter::kRecordText,
                  converter::kRecordGroup};
  expect.penWidths = {0.35, 0.18};
  expect.groups = true;
  Finding finding = checkConverterRun(exitCode, sink.bytes(), sink.closed(), expect);
  if (!finding.empty()) return finding;
  if (sound != (exitCode == 0)) {
    return sound ? "a glyph file that measures sound fails to convert" : "a glyph file that measures damaged converts";
  }
  if (sound &&
      static_cast<std::int64_t>(sink.bytes().size()) != format::kGlyphElementSectionOffset + measure.recordBytes) {
    return "the sheet's element section is " +
           std::to_string(sink.bytes().size() - format::kGlyphElementSectionOffset) + " bytes, measured " +
           std::to_string(measure.recordBytes);
  }
  return compareWithProgram(
      options,
      [](const char* input, converter::FlatWriter& writer, converter::Extents&) {
        return glyphs::convertGlyphFile(input, writer);
      },
      data, size, exitCode, sink.bytes());
}

// emfimport's or wmfimport's conversion run in memory (load reads the
// input into the writer), checked against what every run of either must
// give; exitCode receives the run's exit code.
template <typename Load>
Finding runMetafileConversion(const converter::ConverterOptions& options, const Load& load, converter::MemorySink& sink,
                              int& exitCode) {
  exitCode = converter::runConversion(
      sink, options, [&](converter::FlatWriter& writer, converter::Extents&) { return load(writer); }, &kFixedTime);
  ConverterExpectation expect;
  expect.sourceKind = options.sourceKind;
  expect.kinds = {converter::kRecordPolyline, converter::kRecordBezier, converter::kRecordArc, converter::kRecordText};
  expect.trailingBytesAllowed = true;  // records of discarded paths stay behind the count
  return checkConverterRun(exitCode, sink.bytes(), sink.closed(), expect);
}

Finding runEmfTarget(const std::uint8_t* data, std::size_t size) {
  const converter::ConverterOptions options{converter::kSourceEmf, converter::kDefaultExtents};
  converter::MemorySink sink;
  int exitCode = 0;
  Finding finding = runMetafileConversion(
      options, [&](converter::FlatWriter& writer) { return metafile::loadEnhancedMetafileBytes(data, size, writer); },
      sink, exitCode);
  if (!finding.empty()) return finding;

  // The source: it opens exactly when the conversion succeeds, and its
  // records are what it says they are.
  const auto metafile = platform::EnhancedMetafile::view(data, size);
  if ((metafile != nullptr) != (exitCode == 0)) {
    return metafile ? "an enhanced metafile that opens fails to convert"
                    : "a file that does not open as an enhanced metafile converts";
  }
  if (metafile) {
    finding = prefixed("record source", checkRecordSource(*metafile, data, size));
    if (!finding.empty()) return finding;
  }
  return compareWithProgram(
      options,
      [](const char* input, converter::FlatWriter& writer, converter::Extents&) {
        return metafile::loadEnhancedMetafile(input, writer);
      },
      data, size, exitCode, sink.bytes());
}

Finding runWmfTarget(const std::uint8_t* data, std::size_t size) {
  const converter::ConverterOptions options{converter::kSourceWmf, converter::kDefaultExtents};
  converter::MemorySink sink;
  int exitCode = 0;
  Finding finding = runMetafileConversion(
      options, [&](converter::FlatWriter& writer) { return metafile::loadWindowsMetafileBytes(data, size, writer); },
      sink, exitCode);
  if (!finding.empty()) return finding;

  // The conversion on its own, on the bits as they stand and behind a
  // placeable header: whatever it accepts must be an enhanced metafile that
  // opens, so that the loading never refuses its own conversion.
  for (std::size_t skip : {std::size_t{0}, metafile::kPlaceableHeaderSize}) {
    if (size < skip) continue;
    std::vector<std::uint8_t> emf;
    if (!platform::convertWindowsMetafileRecords(data + skip, size - skip, emf)) continue;
    const auto converted = platform::EnhancedMetafile::view(emf.data(), emf.size());
    if (!converted) {
      return "the conversion of the bits at offset " + std::to_string(skip) +
             " gives a record stream that does not open";
    }
    finding = checkRecordSource(*converted, emf.data(), emf.size());
    if (!finding.empty()) return prefixed("converted record stream", finding);
  }
  return compareWithProgram(
      options,
      [](const char* input, converter::FlatWriter& writer, converter::Extents&) {
        return metafile::loadWindowsMetafile(input, writer);
      },
      data, size, exitCode, sink.bytes());
}

}  // namespace varno::fuzz
