// SPDX-License-Identifier: Apache-2.0
// `varno` in pipes: drawings from standard input, pictures to standard
// output, and a drawing cut short while it is mapped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using varno::test::ProgramResult;
using varno::test::readText;
using varno::test::runProgram;

const std::string kTool = VARNO_TOOL;
const std::string kSample = std::string(VARNO_SOURCE_DIR) + "/examples/sample.emf";

bool haveRender() { return runProgram({kTool, "help", "render"}).code == 0; }

// A drawing made by a converter of the suite from one of the examples.
std::string sampleDrawing(const varno::test::TempFolder& folder) {
  const std::string drawing = folder.file("sample.vno").string();
  const std::string converter = fs::path(kTool).parent_path().string() + "/emfimport";
  EXPECT_EQ(runProgram({converter, kSample, drawing}).code, 0);
  return drawing;
}

// The words run through sh, the drawing fed to standard input by a
// redirection (a regular file: mapped) or by cat (a pipe: read).
ProgramResult fedTo(const std::string& words, const std::string& drawing, bool pipe) {
  const std::string line = pipe ? "cat \"$1\" | \"$0\" " + words : "exec \"$0\" " + words + " < \"$1\"";
  return runProgram({"/bin/sh", "-c", line, kTool, drawing});
}

TEST(VarnoStreams, EveryReadingCommandTakesStandardInput) {
  varno::test::TempFolder folder("varno-streams");
  const std::string drawing = sampleDrawing(folder);
  std::vector<std::string> commands = {"info -",        "info --json -", "dump -",
                                       "dump --json -", "check -",       "check --strict -"};
  if (haveRender()) {
    commands.insert(commands.end(), {"render - -o - --format svg", "render - -o - --format png",
                                     "render - -o - --format pdf", "view - -o -"});
  }
  for (const std::string& words : commands) {
    SCOPED_TRACE(words);
    const ProgramResult mapped = fedTo(words, drawing, false);
    const ProgramResult piped = fedTo(words, drawing, true);
    EXPECT_EQ(mapped.code, 0) << mapped.err;
    EXPECT_EQ(piped.code, 0) << piped.err;
    EXPECT_FALSE(mapped.out.empty());
    if (words.find("--format pdf") == std::string::npos) {
      EXPECT_EQ(mapped.out, piped.out);  // (a PDF holds its date)
    }
  }
  // Standard output holds what a file would.
  if (haveRender()) {
    const std::string svg = folder.file("out.svg").string(), page = folder.file("page.html").string();
    ASSERT_EQ(fedTo("render - -o " + svg, drawing, true).code, 0);
    EXPECT_EQ(fedTo("render - -o - --format svg", drawing, true).out, readText(svg));
    ASSERT_EQ(fedTo("view - -o " + page, drawing, true).code, 0);
    EXPECT_EQ(fedTo("view - -o -", drawing, true).out, readText(page));
    const ProgramResult noFormat = fedTo("render - -o -", drawing, true);
    EXPECT_EQ(noFormat.code, 2);
    EXPECT_NE(noFormat.err.find("--format"), std::string::npos) << noFormat.err;
  }
  // What is not a drawing is said as from standard input.
  const ProgramResult empty = runProgram({"/bin/sh", "-c", "exec \"$0\" check - < /dev/null", kTool});
  EXPECT_EQ(empty.code, 1);
  EXPECT_NE(empty.err.find("-: "), std::string::npos) << empty.err;
}

// A binary STL of `facets` facets converted: a drawing of about 96 bytes a facet.
std::string largeDrawing(const varno::test::TempFolder& folder, std::uint32_t facets) {
  std::string stl(80, ' ');
  for (int i = 0; i < 4; ++i) stl += static_cast<char>((facets >> (8 * i)) & 0xFF);
  std::string facet(50, '\0');
  for (std::uint32_t i = 0; i < facets; ++i) {
    const float v[12] = {0,
                         0,
                         1,
                         float(i % 1000),
                         float(i / 1000),
                         0,
                         float(i % 1000) + 1,
                         float(i / 1000),
                         0,
                         float(i % 1000),
                         float(i / 1000) + 1,
                         0};
    std::memcpy(&facet[0], v, sizeof v);
    stl += facet;
  }
  const std::string input = folder.file("large.stl").string(), drawing = folder.file("large.vno").string();
  varno::test::writeText(input, stl);
  const std::string converter = fs::path(kTool).parent_path().string() + "/stlimport";
  EXPECT_EQ(runProgram({converter, input, drawing}).code, 0);
  return drawing;
}

// Waits (bounded: a guard against hanging) until ready() holds.
template <class Ready>
bool waitFor(Ready ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(VarnoStreams, ADrawingCutShortWhileMappedEndsWithAMessage) {
  varno::test::TempFolder folder("varno-cut");
  struct Case {
    std::vector<std::string> args;
    bool render;
  };
  const std::string out = folder.file("cut.svg").string();
  std::vector<Case> cases = {{{"dump", "DRAWING"}, false}};
  if (haveRender()) cases.push_back({{"render", "DRAWING", "-o", out, "--lines", "hairline"}, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const std::string drawing = largeDrawing(folder, 400000);
    std::vector<std::string> argv = {kTool};
    for (const std::string& a : c.args) argv.push_back(a == "DRAWING" ? drawing : a);
    varno::test::RunOptions options;
    const std::string printed = folder.file("printed").string();
    options.stdoutPath = printed;
    varno::test::RunningProgram running = varno::test::startProgram(argv, options);
    // Once it reads the records (dump prints them; render has its temporary output).
    const std::string temporary = out + "." + std::to_string(running.pid()) + "-0.tmp";
    ASSERT_TRUE(waitFor([&] {
      std::error_code e;
      return c.render ? fs::exists(temporary, e) : fs::exists(printed, e) && fs::file_size(printed, e) > 65536;
    }));
    fs::resize_file(drawing, 4096);
    const ProgramResult ended = running.wait();
    EXPECT_EQ(ended.code, 1) << ended;
    EXPECT_NE(ended.err.find("cut short while it was read"), std::string::npos) << ended.err;
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
