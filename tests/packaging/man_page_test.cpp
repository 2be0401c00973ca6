// SPDX-License-Identifier: Apache-2.0
// The man pages follow the programs: every option that `varno help COMMAND`
// lists (with its argument) is in that command's part of varno(1), every
// page has the sections a user looks for, and varno(1)'s SEE ALSO names
// every page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/program.h"

namespace varno::test {
namespace {

namespace fs = std::filesystem;

const fs::path kManDir = fs::path(VARNO_SOURCE_DIR) / "packaging/man";

std::string varnoOutput(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {std::string(VARNO_BIN_DIR) + "/varno"};
  argv.insert(argv.end(), args.begin(), args.end());
  const ProgramResult r = runProgram(argv);
  EXPECT_EQ(r.code, 0) << r;
  return r.out;
}

// A page's source as the reader sees its words: font changes dropped,
// \- as -, the macro names of lines like ".B x" dropped, quotes removed.
std::vector<std::string> pageLines(const fs::path& page) {
  std::vector<std::string> lines;
  std::istringstream in(readText(page));
  static const std::regex fonts(R"(\\f(\[[A-Z]*\]|\(..|.))");
  static const std::regex macro(R"(^\.(B|I|BI|IB|BR|RB|IR|RI|SM|SB)\s+)");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".\\\"", 0) == 0) continue;  // a comment
    line = std::regex_replace(line, fonts, "");
    const bool joined = std::regex_search(line, std::regex(R"(^\.(BI|IB|BR|RB|IR|RI)\s)"));
    line = std::regex_replace(line, macro, "");
    std::string plain;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '-' || line[i + 1] == '&')) {
        if (line[i + 1] == '-') plain += '-';
        ++i;
      } else if (line[i] == '"') {
        if (!joined) plain += ' ';  // the alternating macros join their words
      } else {
        plain += line[i];
      }
    }
    lines.push_back(plain);
  }
  return lines;
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The text from the heading that starts with `heading` to the next heading
// of the same or a higher level (".SS" or ".SH"; ".SH" only for ".SH").
std::string part(const std::vector<std::string>& lines, const std::string& heading) {
  std::string text;
  bool in = false;
  const bool section = heading.rfind(".SH", 0) == 0;
  for (const std::string& line : lines) {
    const bool isHeading = line.rfind(".SH", 0) == 0 || (!section && line.rfind(".SS", 0) == 0);
    if (isHeading) {
      if (in) break;
      std::string words = line;
      words.erase(std::unique(words.begin(), words.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
                  words.end());
      in = words.rfind(heading, 0) == 0;
      continue;
    }
    if (in) text += line + "\n";
  }
  // One blank between words, as the page renders them.
  std::string squeezed;
  for (char c : text) {
    const char w = (c == '\n' || c == '\t') ? ' ' : c;
    if (w == ' ' && !squeezed.empty() && squeezed.back() == ' ') continue;
    squeezed += w;
  }
  return squeezed;
}

struct Option {
  std::string name;      // "--view"
  std::string argument;  // "V", or empty
};

// The option lines of a help text: "  -o OUTDIR   text", "  -h, --help  text".
std::vector<Option> helpOptions(const std::string& help) {
  std::vector<Option> options;
  static const std::regex line(R"(^  (-[-A-Za-z0-9]+)(, (-[-A-Za-z0-9]+))?( ([A-Z][A-Za-z/]*|[A-Z]x[A-Z]))?(  |$))");
  std::istringstream in(help);
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (!std::regex_search(text, m, line)) continue;
    options.push_back({m[1], m[5]});
    if (m[3].matched) options.push_back({m[3], m[5]});
  }
  return options;
}

std::vector<std::string> commands() {
  std::vector<std::string> names;
  std::istringstream in(varnoOutput({"help"}));
  bool listing = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "commands:") {
      listing = true;
      continue;
    }
    if (listing && line.empty()) break;
    if (listing) {
      std::istringstream words(line);
      std::string name;
      words >> name;
      if (name != "help") names.push_back(name);
    }
  }
  return names;
}

TEST(ManPages, EveryOptionOfEveryCommandIsInItsPart) {
  const std::vector<std::string> lines = pageLines(kManDir / "varno.1");
  const std::vector<std::string> names = commands();
  ASSERT_GE(names.size(), 4u);
  for (const std::string& command : names) {
    SCOPED_TRACE("varno " + command);
    const std::string text = lowered(part(lines, ".SS " + command));
    ASSERT_FALSE(text.empty()) << "varno.1 has no .SS part for " << command;
    const std::vector<Option> options = helpOptions(varnoOutput({"help", command}));
    EXPECT_FALSE(options.empty());
    for (const Option& o : options) {
      if (o.name == "--help") continue;  // said once for all commands
      const std::string wanted = lowered(o.argument.empty() ? o.name : o.name + " " + o.argument);
      EXPECT_NE(text.find(wanted), std::string::npos)
          << "varno.1 does not describe \"" << wanted << "\" in its part on " << command;
    }
  }
  const std::string all = lowered(part(lines, ".SH OPTIONS"));
  for (const Option& o : helpOptions(varnoOutput({"--help"})))
    EXPECT_NE(all.find(o.name), std::string::npos) << "varno.1's OPTIONS lack " << o.name;
}

TEST(ManPages, EveryPageHasItsSectionsAndSeesAllTheOthers) {
  std::set<std::string> pages;
  for (const auto& entry : fs::directory_iterator(kManDir))
    if (entry.path().extension() == ".1") pages.insert(entry.path().stem().string());
  ASSERT_TRUE(pages.count("varno"));
  for (const std::string& page : pages) {
    SCOPED_TRACE(page + ".1");
    const std::vector<std::string> lines = pageLines(kManDir / (page + ".1"));
    for (const char* section : {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH EXIT STATUS", ".SH SEE ALSO"})
      EXPECT_FALSE(part(lines, section).empty()) << "no " << section;
    // varno(1) names every page; the others name varno(1) at least.
    const std::string seeAlso = part(lines, ".SH SEE ALSO");
    for (const std::string& other : pages) {
      if (other == page || (page != "varno" && other != "varno")) continue;
      EXPECT_NE(seeAlso.find(other + " (1)"), std::string::npos) << "SEE ALSO lacks " << other << "(1)";
    }
  }
  const std::vector<std::string> varno = pageLines(kManDir / "varno.1");
  for (const char* section : {".SH OPTIONS", ".SH FILES", ".SH ENVIRONMENT", ".SH EXAMPLES"})
    EXPECT_FALSE(part(varno, section).empty()) << "varno.1 has no " << section;
  const std::string environment = part(varno, ".SH ENVIRONMENT");
  for (const char* variable : {"TMPDIR", "SOURCE_DATE_EPOCH", "SLURM_CPUS_PER_TASK", "SLURM_ARRAY_TASK_ID"})
    EXPECT_NE(environment.find(variable), std::string::npos) << "varno.1's ENVIRONMENT lacks " << variable;
  EXPECT_NE(part(varno, ".SH NAME").find("convert"), std::string::npos) << "varno.1's NAME leaves converting out";
}

}  // namespace
}  // namespace varno::test
