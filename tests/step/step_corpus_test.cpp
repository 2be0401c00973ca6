// SPDX-License-Identifier: Apache-2.0
// The real STEP files of the corpus: every one converts with exit code 0,
// its log lists every root, the drawing reads back with as many records as
// the log counts, and every face that Open CASCADE transfers is drawn,
// except the known losses of the face conversion listed below.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <BRepAdaptor_Surface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <BRep_Tool.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>

#include "cad/conversion.h"
#include "model/drawing_file_writer.h"
#include "cad/import_run.h"
#include "cad/occ_guard.h"
#include "step/surface_forms.h"
#include "step_test_support.h"
#include "tests/support/case_names.h"

namespace varno::step::test {
namespace {

using iges::test::freshFolder;
using iges::test::readFile;
using iges::test::readText;
using iges::test::splitLines;

std::string corpusFolder() { return std::string(VARNO_CORPUS_DIR) + "/step"; }

std::vector<std::string> corpusFiles() {
  std::vector<std::string> files;
  std::error_code error;
  if (!std::filesystem::is_directory(corpusFolder(), error)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(corpusFolder())) {
    if (entry.path().filename() != "README.md") files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Faces the face conversion drops today, by file: qfn16's pads (faces of
// 0.2 mm whose short edges break the loop chaining, "Restriction non
// fermee (1)"). Fewer is better; the test only refuses more.
const std::map<std::string, int> kKnownLosses = {{"qfn16_3x3_p05.step", 32}};

// Faces of the roots (given their basis surfaces as stepimport gives them)
// that the conversion drops, by surface type.
std::map<std::string, int> droppedFaces(const std::vector<TopoDS_Shape>& roots) {
  std::map<std::string, int> dropped;
  std::ostringstream quiet;
  cad::FaceDiagnostics diagnostics(quiet);
  for (const TopoDS_Shape& root : roots) {
    for (const TopoDS_Face& face : facesOf(root)) {
      SplineSurfaceElement element;
      const int32_t status = cad::guardedCall([&] { return cad::fillSplineSurface(face, element, diagnostics); }, -2);
      if (status >= 0) continue;
      const GeomAbs_SurfaceType type = BRepAdaptor_Surface(face).GetType();
      dropped[std::string(status == -2 ? "exception, type " : "refused, type ") + std::to_string(type)]++;
    }
  }
  return dropped;
}

// The faces of the roots that stepimport gives their basis surface (see
// unwrapWholePeriodTrims), each drawn alone and checked like the built
// shapes' faces: points sampled inside the face lie on the record and
// inside its loops, or within 2 % of the face's size of its boundary.
// Returns how many were checked.
int expectUnwrappedFacesDrawn(const std::vector<TopoDS_Shape>& roots, const std::string& folder) {
  int checked = 0;
  std::ostringstream quiet;
  cad::FaceDiagnostics diagnostics(quiet);
  for (const TopoDS_Shape& root : roots) {
    std::vector<TopoDS_Face> trimmed;
    for (const TopoDS_Face& face : facesOf(root))
      if (BRep_Tool::Surface(face)->IsKind(STANDARD_TYPE(Geom_RectangularTrimmedSurface))) trimmed.push_back(face);
    static_cast<void>(unwrapWholePeriodTrims(root));
    for (const TopoDS_Face& face : trimmed) {
      if (BRep_Tool::Surface(face)->IsKind(STANDARD_TYPE(Geom_RectangularTrimmedSurface))) continue;
      DrawingModel model;
      EXPECT_TRUE(cad::convertEntityShape(model, face, diagnostics));
      DrawingFileWriter writer;
      static_cast<void>(writer.setElements(model.elements));
      static_cast<void>(writer.setDefaultLayers());
      const std::string path = folder + "/face";
      EXPECT_GE(writer.save(path), 0);
      const ImportRun run = iges::test::collectRun(0, "", path);
      EXPECT_EQ(run.records.size(), 1u) << run.readError;
      // Loops stray from the boundary as on the built oblique cylinder.
      EXPECT_EQ(expectFaceDrawn(run, face, iges::test::shapeSize(face), 0.02), 0);
      ++checked;
    }
  }
  return checked;
}

// Under the sanitizers a megabyte of STEP takes minutes to read: there the
// files above it are converted and their drawings checked, but the test
// reads them again (to count faces) only in the plain build.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uintmax_t kLargestReadAgain = 1u << 20;
#else
constexpr std::uintmax_t kLargestReadAgain = UINTMAX_MAX;
#endif

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, ConvertsEveryRootAndKeepsItsFaces) {
  const std::string name = GetParam();
  if (name.empty()) GTEST_SKIP() << "no STEP corpus at " << corpusFolder();
  const std::string input = corpusFolder() + "/" + name;
  std::string stem = name.substr(0, name.find('.'));
  const std::string output = freshFolder("step_corpus_" + stem) + "/" + stem;

  const auto start = std::chrono::steady_clock::now();
  const varno::test::ProgramResult run = iges::test::runProgram(STEPIMPORT_PATH, {input, output});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(run.signal, 0) << run.out;
  ASSERT_EQ(run.code, 0) << run.out;

  const std::vector<std::string> log = splitLines(readText(output + ".log"));
  const ImportRun read = iges::test::collectRun(run.code, run.out, output);
  ASSERT_TRUE(read.readError.empty()) << read.readError;
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "   Nombre d'entites importees : " + std::to_string(read.records.size()));
  if (std::filesystem::file_size(input) > kLargestReadAgain) {
    std::cout << "[ corpus ] " << name << ": " << read.records.size() << " records, " << seconds
              << " s; its faces are counted in the plain build\n";
    return;
  }

  const std::vector<TopoDS_Shape> roots = transferredRoots(input);
  int rootLines = 0;
  for (const std::string& line : log) rootLines += line.rfind("Entity ", 0) == 0;
  EXPECT_EQ(rootLines, static_cast<int>(roots.size()));

  int faces = 0;
  for (const TopoDS_Shape& root : roots) faces += static_cast<int>(facesOf(root).size());
  int surfaces = 0;
  for (const reader::Record& r : read.records) surfaces += r.header.kind == format::kRecordSplineSurface;
  const int lost = faces - surfaces;
  const auto known = kKnownLosses.find(name);
  EXPECT_LE(lost, known == kKnownLosses.end() ? 0 : known->second);
  std::cout << "[ corpus ] " << name << ": " << roots.size() << " roots, " << faces << " faces, " << surfaces
            << " surface records, " << read.records.size() << " records, " << seconds << " s\n";
  const int unwrapped = expectUnwrappedFacesDrawn(roots, freshFolder("step_corpus_face_" + stem));
  if (unwrapped > 0) std::cout << "[ corpus ] " << name << ": " << unwrapped << " faces given their basis surface\n";
  if (lost > 0) {
    std::cout << "[ corpus ] " << name << ": " << lost << " faces not drawn:";
    for (const auto& [why, count] : droppedFaces(roots)) std::cout << " " << count << " " << why << ";";
    std::cout << "\n";
  }
}

std::vector<std::string> casesOrPlaceholder() {
  std::vector<std::string> files = corpusFiles();
  if (files.empty()) files.push_back("");
  return files;
}

INSTANTIATE_TEST_SUITE_P(StepCorpus, Corpus, ::testing::ValuesIn(casesOrPlaceholder()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           return varno::test::testNameOf(param.param.empty() ? "absent" : param.param);
                         });

}  // namespace
}  // namespace varno::step::test
