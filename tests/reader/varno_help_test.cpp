// `varno` help and version: on standard output with exit 0; wrong command
// lines on standard error with exit 2.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/varno/varno_cli.h"
#include "varno/version.h"

namespace {

// Runs the varno command line inside the test process and checks its exit code and both of its
// outputs. varno() puts the program name before the given words, hands runVarno two temporary
// files as its output and error streams, and returns what contents() reads back from them. Two of
// the tests loop over varnoCommands(), so a command added to that table is tested without a change
// here.
struct CliResult {
  int code;
  std::string out, err;
};

// Rewinds first because the writer leaves the position at the end, and closes the file, so f must
// not be used afterwards.
std::string contents(std::FILE* f) {
  std::rewind(f);
  std::string s;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

CliResult varno(std::vector<std::string> args) {
  args.insert(args.begin(), "varno");
  std::vector<const char*> argv;
  // The pointers lead into the strings of args, which must not change from here until runVarno
  // returns.
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  CliResult r;
  r.code = varno::tools::runVarno(static_cast<int>(argv.size()), argv.data(), out, err);
  r.out = contents(out);
  r.err = contents(err);
  return r;
}

std::string joined(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

TEST(VarnoHelp, OverviewListsEveryCommand) {
  for (const char* form : {"--help", "-h", "help"}) {
    CliResult r = varno({form});
    EXPECT_EQ(r.code, 0) << form;
    EXPECT_EQ(r.err, "") << form;
    EXPECT_EQ(r.out.rfind("usage: varno COMMAND", 0), 0u) << form;
    for (const auto& c : varno::tools::varnoCommands()) {
      // The line break and the space after the name make it a whole word at the head of its line.
      EXPECT_NE(r.out.find(std::string("\n  ") + c.name + " "), std::string::npos) << c.name;
      EXPECT_NE(c.summary, nullptr) << c.name << " has no line in the overview";
    }
  }
}

TEST(VarnoHelp, EveryCommandAnswersHelpInEveryForm) {
  for (const auto& c : varno::tools::varnoCommands()) {
    const std::string name = c.name;
    const std::string usage = std::string("usage: varno ") + c.usage + "\n";
    const std::vector<std::vector<std::string>> forms = {
        {"help", name}, {name, "--help"}, {name, "-h"}, {name, "some.vno", "--help"}};
    for (const auto& form : forms) {
      CliResult r = varno(form);
      EXPECT_EQ(r.code, 0) << joined(form);
      EXPECT_EQ(r.err, "") << joined(form);
      EXPECT_EQ(r.out.rfind(usage, 0), 0u) << joined(form) << ":\n" << r.out;
    }
  }
  CliResult dump = varno({"dump", "--help"});
  EXPECT_NE(dump.out.find("--json"), std::string::npos) << dump.out;
}

TEST(VarnoHelp, VersionIsTheProjectVersion) {
  CliResult r = varno({"--version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, std::string("varno ") + VARNO_VERSION_STRING + "\n");
  EXPECT_EQ(r.err, "");
}

TEST(VarnoHelp, WrongCommandLinesStayExitTwo) {
  // The last line has --help after --, where it counts as an operand and no longer asks for help.
  const std::vector<std::vector<std::string>> lines = {
      {"help", "frobnicate"}, {"help", "info", "dump"}, {"--version", "x"}, {"--helpme"}, {"-x"},
      {"info", "--", "--help"}};
  for (const auto& line : lines) {
    CliResult r = varno(line);
    EXPECT_EQ(r.code, 2) << joined(line);
    EXPECT_EQ(r.out, "") << joined(line);
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << joined(line);
  }
}

}  // namespace
