// SPDX-License-Identifier: Apache-2.0
// The real IGES files of the corpus: every one converts with exit code 0,
// its log lists every independent entity with the text of its treatment,
// and the drawing reads back with as many records as the log counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <IGESControl_Reader.hxx>
#include <IGESData_IGESEntity.hxx>
#include <IGESData_IGESModel.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>

#include "iges/import_driver.h"
#include "iges_test_support.h"
#include "tests/support/case_names.h"

namespace varno::iges::test {
namespace {

std::string corpusFolder() { return std::string(VARNO_CORPUS_DIR) + "/iges"; }

// Returns the bare file names, sorted because directory iteration has no fixed order and test
// numbering would change between machines. The error_code overload turns an absent folder into an
// empty list instead of an exception. Extensions compare case-sensitively, so ".IGS" is not picked
// up.
std::vector<std::string> corpusFiles() {
  std::vector<std::string> files;
  std::error_code error;
  if (!std::filesystem::is_directory(corpusFolder(), error)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(corpusFolder())) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".igs" || ext == ".iges") files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Independent entities by number, with their type and form.
std::map<int, std::pair<int, int>> independentEntities(const std::string& path) {
  // The default messenger is shared by the whole process, so its stream printers stay removed for
  // the tests that run afterwards.
  Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
  IGESControl_Reader reader;
  reader.ReadFile(path.c_str());
  std::map<int, std::pair<int, int>> result;
  Handle(IGESData_IGESModel) model = reader.IGESModel();
  // Entity numbers start at 1, and this same number appears in the log after "Entity ". A failed
  // read can leave the model null, which gives an empty map.
  for (int i = 1; !model.IsNull() && i <= model->NbEntities(); ++i) {
    Handle(IGESData_IGESEntity) e = model->Entity(i);
    if (e->SubordinateStatus() == 0) result[i] = {e->TypeNumber(), e->FormNumber()};
  }
  return result;
}

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, ConvertsAndLogsEveryIndependentEntity) {
  const std::string name = GetParam();
  // The empty name comes from casesOrPlaceholder when no file was found.
  if (name.empty()) GTEST_SKIP() << "no IGES corpus at " << corpusFolder();
  const std::string input = corpusFolder() + "/" + name;
  std::string stem = name.substr(0, name.find('.'));
  std::replace(stem.begin(), stem.end(), '.', '_');
  // The stem holds no dot, so the importer's log path is simply this output path with ".log"
  // appended, as used below.
  const std::string output = freshFolder("corpus_" + stem) + "/" + stem;

  const varno::test::ProgramResult run = runProgram(CADIMPORT_PATH, {input, output});
  const std::string& console = run.out;
  ASSERT_EQ(run.signal, 0) << console;
  ASSERT_EQ(run.code, 0) << console;

  const std::vector<std::string> log = splitLines(readText(output + ".log"));
  const std::map<int, std::pair<int, int>> independent = independentEntities(input);
  std::map<int, std::string> logged;  // entity number -> treatment text
  for (const std::string& line : log) {
    // Header lines, the entry count and the closing count are passed over. For "Entity 6
    // (0,100:...", stoi starts after the seven-character prefix and stops at the blank, giving 6.
    if (line.rfind("Entity ", 0) != 0) continue;
    const int number = std::stoi(line.substr(7));
    EXPECT_EQ(logged.count(number), 0u) << "entity " << number << " logged twice";
    // The + 1 skips only the closing parenthesis, so the kept text begins with a blank: " - Type
    // non transferee".
    logged[number] = line.substr(line.find(") - ") + 1);
  }
  // Equal sizes, with the lookup of each independent entity below, show that both sets are the
  // same; an extra subordinate entity in the log would fail here.
  ASSERT_EQ(logged.size(), independent.size());
  int transfers = 0;
  for (const auto& [number, typeForm] : independent) {
    ASSERT_EQ(logged.count(number), 1u) << "entity " << number << " missing from the log";
    const std::string& text = logged[number];
    // A transfer that ends in an error still counts in transfers, because the console announces it
    // before its outcome is known.
    switch (treatmentOf(typeForm.first, typeForm.second)) {
      case EntityTreatment::NotTransferred: EXPECT_EQ(text, " - Type non transferee") << number; break;
      case EntityTreatment::Transferred:
        ++transfers;
        EXPECT_TRUE(text == " - Entite transferee" || text == " - ERREUR de transfert") << text;
        break;
      case EntityTreatment::Unfiltered:
        ++transfers;
        EXPECT_TRUE(text == " - Entite transferee (non filtree)" || text == " - ERREUR de transfert (non filtree)")
            << text;
        break;
    }
  }
  int transferLines = 0;
  int diagnostics = 0;
  // Every console line must be a transfer announcement, a face diagnostic or a geometry range;
  // diagnostics are counted for the final report and do not fail the test.
  for (const std::string& line : splitLines(console)) {
    if (line.rfind("Transfert de l'entite ", 0) == 0)
      ++transferLines;
    else if (line.find(" ??? - ") != std::string::npos)
      ++diagnostics;
    else
      EXPECT_EQ(line.rfind("-> Geometry ", 0), 0u) << line;
  }
  EXPECT_EQ(transferLines, transfers);

  const std::vector<std::uint8_t> drawing = readFile(output);
  reader::CheckSummary summary;
  std::string error;
  ASSERT_TRUE(reader::checkDrawing(drawing.data(), drawing.size(), &summary, error)) << error;
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "   Nombre d'entites importees : " + std::to_string(summary.records));
  std::cout << "[ corpus ] " << name << ": " << summary.records << " records, " << diagnostics << " face diagnostics\n";
}

// One empty name stands in for an absent corpus, so the suite still has a case and reports it as
// skipped.
std::vector<std::string> casesOrPlaceholder() {
  std::vector<std::string> files = corpusFiles();
  if (files.empty()) files.push_back("");
  return files;
}

INSTANTIATE_TEST_SUITE_P(IgesCorpus, Corpus, ::testing::ValuesIn(casesOrPlaceholder()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           return varno::test::testNameOf(param.param.empty() ? "absent" : param.param);
                         });

}  // namespace
}  // namespace varno::iges::test
