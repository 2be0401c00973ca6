// SPDX-License-Identifier: Apache-2.0
// `varno convert` on STEP files: told by content whatever their names,
// converted by stepimport, and a file that begins as STEP but is cut short
// reported in words.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <BRepPrimAPI_MakeBox.hxx>

#include "step_test_support.h"

namespace varno::step::test {
namespace {

using iges::test::freshFolder;
using iges::test::readText;
using iges::test::splitLines;

// The summary line of the input.
std::string summaryLine(const std::string& summary, const std::string& input) {
  for (const std::string& line : splitLines(summary))
    if (line.find("{\"input\":\"" + input + "\"") == 0) return line;
  return std::string();
}

TEST(StepConvert, StepFilesAreToldByContentAndFailuresSayWhy) {
  const std::string folder = freshFolder("step_convert");
  std::filesystem::create_directories(folder + "/in");
  writeStep(folder + "/in/part.txt", BRepPrimAPI_MakeBox(10.0, 20.0, 30.0).Shape(), "MM");
  const std::string whole = readText(folder + "/in/part.txt");
  varno::test::writeText(folder + "/in/cut.stp", whole.substr(0, whole.size() * 2 / 3));
  varno::test::writeText(folder + "/in/bom.step", "\xEF\xBB\xBF\n" + whole);

  const varno::test::ProgramResult run =
      iges::test::runProgram(VARNO_PATH, {"convert", "-o", folder + "/out", folder + "/in"});
  EXPECT_EQ(run.code, 1) << run.out;  // one input failed
  const std::string summary = readText(folder + "/out/convert-summary.jsonl");
  for (const char* name : {"part.txt", "bom.step"}) {
    const std::string line = summaryLine(summary, name);
    EXPECT_NE(line.find("\"kind\":\"step\",\"status\":\"converted\",\"exit\":0"), std::string::npos) << line;
    EXPECT_NE(line.find("\"elements\":6"), std::string::npos) << line;
  }
  const std::string cut = summaryLine(summary, "cut.stp");
  EXPECT_NE(cut.find("\"kind\":\"step\",\"status\":\"failed\",\"exit\":2"), std::string::npos) << cut;
  EXPECT_NE(cut.find("it does not end with END-ISO-10303-21; (cut short?)"), std::string::npos) << cut;
}

}  // namespace
}  // namespace varno::step::test
