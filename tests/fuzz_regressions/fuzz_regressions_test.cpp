// SPDX-License-Identifier: Apache-2.0
// Every input the fuzzers ever broke something with stays fixed: the files
// of fuzz/regressions/<target>/ run through the target's checks (the same
// code the libFuzzer binaries call). The sample files run through them too,
// and the converter property itself is checked on outputs made to break it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "converter/converter_frame.h"
#include "converter/output_sink.h"
#include "glyphs/glyph_sheet.h"
#include "metafile/metafile_loading.h"
#include "model/format/drawing_format.h"
#include "stl/stl_reader.h"
#include "fuzz/targets/fuzz_targets.h"
#include "tests/support/drawing_bytes.h"
#include "tests/support/files.h"

#if defined(__SANITIZE_ADDRESS__)
// The cadimport target reads IGES in process and meets the leaks of Open
// CASCADE's own parameter tables; the Debian libraries have no frame
// pointers, so only full malloc stacks reach the frame named here. As in
// the fuzzing runs, a single block above 128 MiB for these small inputs is
// a fault (a size taken from the file, or work out of proportion to it).
// The library's IGES file reader leaves its line tables (iges_initfile)
// allocated when it gives up on a file midway, as one of the sample files
// makes it do; the STEP controller's tables are the library's own.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:MoniTool_TypedValue::AddEnum\nleak:iges_initfile\nleak:STEPControl_Controller::STEPControl_Controller\n";
}
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0:max_allocation_size_mb=128"; }
#endif

namespace fs = std::filesystem;
using varno::fuzz::ConverterExpectation;
using varno::fuzz::FuzzTarget;
using varno::fuzz::checkConverterRun;
using varno::fuzz::findFuzzTarget;
using varno::fuzz::fuzzTargets;

namespace {

using varno::test::patchInt32;
using varno::test::readFile;

bool isNote(const fs::path& path) {
  const std::string name = path.filename().string();
  return name.rfind("README", 0) == 0 || name.rfind("NOTES", 0) == 0 || path.extension() == ".md";
}

// The input files of a folder, sorted; empty when the folder is absent.
std::vector<fs::path> inputsIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return files;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.is_regular_file(ec) && !isNote(entry.path())) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

const fs::path kRegressions = fs::path(VARNO_SOURCE_DIR) / "fuzz" / "regressions";

const fs::path kExamples = fs::path(VARNO_SOURCE_DIR) / "examples";

struct Sample {
  fs::path from;
  std::vector<std::uint8_t> bytes;
};

// The sample files of a folder whose names end in one of the extensions
// (any name when none is given).
void addFiles(const fs::path& folder, const std::vector<std::string>& extensions, std::vector<Sample>& out) {
  for (const fs::path& file : inputsIn(folder)) {
    const std::string extension = file.extension().string();
    if (!extensions.empty() && std::find(extensions.begin(), extensions.end(), extension) == extensions.end()) continue;
    out.push_back({file, readFile(file)});
  }
}

namespace conv = varno::converter;

constexpr conv::WriteTime kSampleTime{1700000000, 45000.5};

// The drawing a converter writes of one example, through the frame.
std::vector<std::uint8_t> convertedExample(const fs::path& file, std::int32_t sourceKind,
                                           std::int32_t (*convert)(const std::uint8_t*, std::size_t,
                                                                   conv::FlatWriter&)) {
  const auto input = readFile(file);
  const bool glyphs = sourceKind == conv::kSourceGlyphSheet;
  const conv::ConverterOptions options{sourceKind, glyphs ? varno::glyphs::kSheetExtents : conv::kDefaultExtents,
                                       glyphs ? conv::SectionLayout::WithSection3 : conv::SectionLayout::Standard};
  conv::MemorySink sink;
  const int code = conv::runConversion(
      sink, options, [&](conv::FlatWriter& w, conv::Extents&) { return convert(input.data(), input.size(), w); },
      &kSampleTime);
  EXPECT_EQ(code, 0) << file;
  return sink.bytes();
}

// The sample inputs of each target: the sample corpus's files of the kinds
// it reads and the examples it reads; for the targets that read drawings,
// the drawings the converters make of the examples.
std::vector<Sample> samplesFor(const std::string& target) {
  const fs::path corpus(VARNO_CORPUS_DIR);
  std::vector<Sample> samples;
  if (target == "stl") {
    addFiles(corpus / "stl", {}, samples);
    addFiles(kExamples, {".stl"}, samples);
  } else if (target == "emf") {
    addFiles(corpus / "emf", {}, samples);
    addFiles(kExamples, {".emf"}, samples);
  } else if (target == "wmf") {  // enhanced files exercise the placeable and type checks
    addFiles(corpus / "wmf", {}, samples);
    addFiles(corpus / "emf", {}, samples);
    addFiles(kExamples, {".wmf"}, samples);
  } else if (target == "iges") {
    addFiles(corpus / "iges", {}, samples);
    addFiles(kExamples, {".igs"}, samples);
  } else if (target == "step") {
    // The smaller corpus files: the largest take a minute each under the
    // sanitizers, and the STEP corpus test reads them all.
    addFiles(corpus / "step", {}, samples);
    samples.erase(
        std::remove_if(samples.begin(), samples.end(), [](const Sample& s) { return s.bytes.size() > 200 * 1024; }),
        samples.end());
  } else if (target == "glyphsheet") {
    addFiles(kExamples, {".glyph"}, samples);
  } else if (target == "reader" || target == "varno" || target == "render") {
    for (const char* name : {"box_ascii.stl", "tetra_binary.stl"}) {
      const auto input = readFile(kExamples / name);
      conv::MemorySink sink;
      EXPECT_EQ(varno::stl::convertStlBytes(input.data(), input.size(), sink, &kSampleTime), 0) << name;
      samples.push_back({kExamples / name, sink.bytes()});
    }
    samples.push_back({kExamples / "sample.emf", convertedExample(kExamples / "sample.emf", conv::kSourceEmf,
                                                                  varno::metafile::loadEnhancedMetafileBytes)});
    samples.push_back({kExamples / "sample.wmf", convertedExample(kExamples / "sample.wmf", conv::kSourceWmf,
                                                                  varno::metafile::loadWindowsMetafileBytes)});
    samples.push_back(
        {kExamples / "letters.glyph",
         convertedExample(kExamples / "letters.glyph", conv::kSourceGlyphSheet, varno::glyphs::convertGlyphBuffer)});
  }
  return samples;
}

class FuzzTargetReplay : public ::testing::TestWithParam<std::string> {
 protected:
  const FuzzTarget& target() const { return *findFuzzTarget(GetParam()); }
};

TEST_P(FuzzTargetReplay, KeptFindingsStayFixed) {
  const auto files = inputsIn(kRegressions / GetParam());
  if (files.empty()) GTEST_SKIP() << "no findings kept for " << GetParam() << " in " << kRegressions / GetParam();
  for (const fs::path& file : files) {
    const auto bytes = readFile(file);
    EXPECT_EQ(target().run(bytes.data(), bytes.size()), "") << file;
  }
}

TEST_P(FuzzTargetReplay, EveryKeptFindingHasANote) {
  const auto files = inputsIn(kRegressions / GetParam());
  if (files.empty()) GTEST_SKIP() << "no findings kept for " << GetParam();
  std::string notes;
  for (const char* name : {"README", "NOTES", "README.md", "NOTES.md"}) {
    const auto bytes = readFile(kRegressions / GetParam() / name);
    notes.append(bytes.begin(), bytes.end());
  }
  for (const fs::path& file : files) {
    EXPECT_NE(notes.find(file.filename().string()), std::string::npos)
        << file.filename() << " is not described in the notes of " << GetParam();
  }
}

TEST_P(FuzzTargetReplay, SampleFilesKeepTheProperty) {
  // The model target reads the model's stream forms, which no sample file holds.
  if (GetParam() == "model") GTEST_SKIP() << "no sample files hold the stream forms the model target reads";
  const auto samples = samplesFor(GetParam());
  if (samples.empty()) GTEST_SKIP() << "no sample files for " << GetParam() << " under " << VARNO_CORPUS_DIR;
  for (const Sample& sample : samples) {
    EXPECT_EQ(target().run(sample.bytes.data(), sample.bytes.size()), "") << sample.from;
  }
}

// Every target but the model's has sample inputs here (a missing corpus
// leaves the examples; STEP files come from the corpus alone).
TEST(FuzzTargets, EveryTargetButTheModelsHasSamples) {
  const bool haveCorpus = fs::is_directory(fs::path(VARNO_CORPUS_DIR) / "step");
  for (const FuzzTarget& t : fuzzTargets()) {
    if (std::string(t.name) == "model" || (std::string(t.name) == "step" && !haveCorpus)) continue;
    EXPECT_FALSE(samplesFor(t.name).empty()) << t.name;
  }
}

TEST_P(FuzzTargetReplay, EmptyAndTinyInputsKeepTheProperty) {
  const std::uint8_t bytes[] = {'s', 'o', 'l', 'i', 'd', '\n', 'O', 'N', 'R', 'V', 1, 0, 0, 0};
  for (std::size_t size = 0; size <= sizeof bytes; ++size) {
    EXPECT_EQ(target().run(bytes, size), "") << "size " << size;
  }
}

std::vector<std::string> targetNames() {
  std::vector<std::string> names;
  for (const FuzzTarget& t : fuzzTargets()) names.push_back(t.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzTargetReplay, ::testing::ValuesIn(targetNames()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

TEST(FuzzTargets, RegistryListsEveryTargetAndEveryRegressionFolder) {
  std::vector<std::string> names = targetNames();
  for (const char* name : {"stl", "glyphsheet", "emf", "wmf", "reader", "varno", "model"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  for (const FuzzTarget& t : fuzzTargets()) EXPECT_EQ(findFuzzTarget(t.name), &t);
  EXPECT_EQ(findFuzzTarget("nonesuch"), nullptr);
  std::error_code ec;
  // A part left out of this build (-DVARNO_RENDER=OFF, -DVARNO_IGES=OFF)
  // takes its target with it; its findings stay in their folder.
  std::vector<std::string> leftOut;
#ifndef VARNO_FUZZ_HAVE_RENDER
  leftOut.push_back("render");
#endif
#ifndef VARNO_FUZZ_HAVE_IGES
  leftOut.push_back("iges");
#endif
  for (const auto& entry : fs::directory_iterator(kRegressions, ec)) {
    const std::string folder = entry.path().filename().string();
    if (entry.is_directory() && std::find(leftOut.begin(), leftOut.end(), folder) == leftOut.end()) {
      EXPECT_NE(findFuzzTarget(folder), nullptr) << entry.path() << " names no fuzz target";
    }
  }
}

#ifdef VARNO_FUZZ_HAVE_RENDER
TEST(RenderProperty, SvgCheckKnowsWellFormedFiniteDocuments) {
  const std::string head = "<?xml version=\"1.0\"?>\n<svg width=\"10\" height=\"10\">";
  const struct {
    std::string svg;
    bool sound;
  } cases[] = {
      {head + "<g data-name=\"pla height=\"><path d=\"M1 2L3 4\"/></g></svg>\n", true},
      {head + "<text x=\"1\" y=\"2\">nan &amp; inf</text></svg>", true},
      {head + "<path d=\"M1 2Lnan 4\"/></svg>", false},
      {head + "<rect width=\"-inf\"/></svg>", false},
      {head + "<g><path d=\"M0 0\"/></svg>", false},
      {head + "</g></svg>", false},
      {head + "</svg><svg></svg>", false},
      {head + "<path d=\"M0 0/></svg>", false},
      {head + "<path d=M0/></svg>", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(varno::fuzz::checkSvgDocument(c.svg).empty(), c.sound) << c.svg;
  }
}
#endif

// --- The converter property catches what it must. ---

namespace format = varno::format;
// The fields of the flat writer's files that the damages below change.
constexpr std::size_t kCount = format::kFlatLayerSectionOffset + format::layers::kElementCountOffset;
constexpr std::size_t kSecondCount = format::kFlatLayerSectionOffset + format::layers::kSecondCountOffset;
constexpr std::size_t kRecord0 = format::kFlatElementSectionOffset;
constexpr std::size_t kRecord1 = kRecord0 + format::pointListRecordLength(2);  // behind a two-point polyline

// A run of the frame whose conversion writes `polylines` two-point polylines
// and returns `result`.
struct FrameRun {
  int exitCode = -1;
  std::vector<std::uint8_t> bytes;
  bool closed = false;
};

FrameRun runFrame(int polylines, std::int32_t result) {
  conv::MemorySink sink;
  FrameRun run;
  const conv::ConverterOptions options{conv::kSourceEmf, conv::kDefaultExtents};
  run.exitCode = conv::runConversion(
      sink, options,
      [&](conv::FlatWriter& writer, conv::Extents&) {
        const double points[6] = {0, 0, 0, 1, 1, 0};
        for (int i = 0; i < polylines; ++i) EXPECT_EQ(writer.writeElement(conv::kRecordPolyline, 2, points), 0);
        return result;
      },
      &kSampleTime);
  run.bytes = sink.bytes();
  run.closed = sink.closed();
  return run;
}

ConverterExpectation emfExpectation() {
  ConverterExpectation e;
  e.sourceKind = conv::kSourceEmf;
  e.kinds = {conv::kRecordPolyline, conv::kRecordBezier, conv::kRecordArc};
  return e;
}

TEST(ConverterProperty, AcceptsSoundOutputsOfBothOutcomes) {
  const FrameRun ok = runFrame(3, 0);
  ASSERT_EQ(ok.exitCode, 0);
  EXPECT_EQ(checkConverterRun(ok.exitCode, ok.bytes, ok.closed, emfExpectation()), "");
  const FrameRun failed = runFrame(3, -1);
  ASSERT_EQ(failed.exitCode, 3);
  EXPECT_EQ(failed.bytes.size(), std::size_t{format::kFlatElementSectionOffset});
  EXPECT_EQ(checkConverterRun(failed.exitCode, failed.bytes, failed.closed, emfExpectation()), "");
}

TEST(ConverterProperty, RefusesUndocumentedExitCodesAndUnclosedOutput) {
  const FrameRun ok = runFrame(1, 0);
  EXPECT_NE(checkConverterRun(2, ok.bytes, ok.closed, emfExpectation()), "");
  EXPECT_NE(checkConverterRun(-1, ok.bytes, ok.closed, emfExpectation()), "");
  EXPECT_NE(checkConverterRun(0, ok.bytes, false, emfExpectation()), "");
}

TEST(ConverterProperty, RefusesACountThatDiffersFromTheRecords) {
  FrameRun run = runFrame(2, 0);
  // The flat writer's layer section holds the count and the count + 1.
  // Claim one record fewer than written: the reader sees trailing bytes, which only the
  // converters that roll back records may leave.
  patchInt32(run.bytes, kCount, 1);
  patchInt32(run.bytes, kSecondCount, 2);
  EXPECT_NE(checkConverterRun(0, run.bytes, true, emfExpectation()), "");
  // One more than written: the reader finds the last record missing.
  patchInt32(run.bytes, kCount, 3);
  patchInt32(run.bytes, kSecondCount, 4);
  EXPECT_NE(checkConverterRun(0, run.bytes, true, emfExpectation()), "");
  // Counts that disagree with each other.
  patchInt32(run.bytes, kCount, 2);
  patchInt32(run.bytes, kSecondCount, 2);
  EXPECT_NE(checkConverterRun(0, run.bytes, true, emfExpectation()), "");
}

TEST(ConverterProperty, RefusesARecordCountOtherThanTheInputCallsFor) {
  const FrameRun run = runFrame(2, 0);
  ConverterExpectation e = emfExpectation();
  e.expectedRecords = 2;
  EXPECT_EQ(checkConverterRun(run.exitCode, run.bytes, run.closed, e), "");
  e.expectedRecords = 1;
  EXPECT_NE(checkConverterRun(run.exitCode, run.bytes, run.closed, e), "");
}

TEST(ConverterProperty, RefusesAFailureOutputOtherThanTheDocumentedOne) {
  // Exit code 3 behind a drawing that kept its records.
  const FrameRun ok = runFrame(1, 0);
  EXPECT_NE(checkConverterRun(3, ok.bytes, ok.closed, emfExpectation()), "");
  // Exit code 3 with the right size but a count left standing.
  FrameRun failed = runFrame(0, -1);
  patchInt32(failed.bytes, kCount, 1);
  patchInt32(failed.bytes, kSecondCount, 2);
  EXPECT_NE(checkConverterRun(3, failed.bytes, failed.closed, emfExpectation()), "");
  // The glyph sheet's failure output ends where its element section begins (420).
  ConverterExpectation glyphs;
  glyphs.sourceKind = conv::kSourceEmf;
  glyphs.glyphLayout = true;
  glyphs.failureSize = format::kGlyphElementSectionOffset;
  EXPECT_NE(checkConverterRun(3, runFrame(0, -1).bytes, true, glyphs), "");
}

TEST(ConverterProperty, RefusesAnUnsoundRecordAndAWrongSourceKind) {
  FrameRun run = runFrame(1, 0);
  patchInt32(run.bytes, kRecord0 + format::element::kColourIndexOffset, 9);  // colour index outside the palette
  EXPECT_NE(checkConverterRun(0, run.bytes, true, emfExpectation()), "");
  const FrameRun ok = runFrame(1, 0);
  ConverterExpectation stl = emfExpectation();
  stl.sourceKind = conv::kSourceStl;
  EXPECT_NE(checkConverterRun(0, ok.bytes, ok.closed, stl), "");
  // Fixed values of the common element header and pens off the table.
  FrameRun wordA = runFrame(1, 0);
  patchInt32(wordA.bytes, kRecord0 + format::element::kWordAOffset, 0);
  EXPECT_NE(checkConverterRun(0, wordA.bytes, true, emfExpectation()), "");
  FrameRun pen = runFrame(1, 0);
  const double offTable = 0.3;
  std::memcpy(&pen.bytes[kRecord0 + format::element::kPenWidthOffset], &offTable, 8);
  EXPECT_NE(checkConverterRun(0, pen.bytes, true, emfExpectation()), "");
  FrameRun parent = runFrame(2, 0);
  patchInt32(parent.bytes, kRecord1 + format::element::kParentGroupOffset,
             0);  // second record inside the first: not a group
  EXPECT_NE(checkConverterRun(0, parent.bytes, true, emfExpectation()), "");
  // A polyline from a converter that writes only facet sets.
  ConverterExpectation facetsOnly = emfExpectation();
  facetsOnly.kinds = {conv::kRecordFacetSet};
  EXPECT_NE(checkConverterRun(0, ok.bytes, ok.closed, facetsOnly), "");
}

}  // namespace
