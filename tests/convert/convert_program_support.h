// SPDX-License-Identifier: Apache-2.0
// Running `varno convert` from the tests: the program, its summary lines,
// and stand-in converters beside a copy of it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/convert/convert_test_support.h"
#include "tests/support/program.h"

namespace varno::batch::testing {

namespace fs = std::filesystem;

inline const std::string kExamples = std::string(VARNO_SOURCE_DIR) + "/examples/";
inline constexpr const char* kFixedClock = "2026-01-01 12:00:00";

struct Ran {
  int exit = -1;  // exit code, or 128 + signal
  std::string errText;
};

struct RunSetup {
  std::vector<std::string> environment;  // NAME=VALUE added
  bool fixedClock = false;               // under faketime
};

inline bool haveFakeTime() { return ::access("/usr/bin/faketime", X_OK) == 0; }

inline std::vector<std::string> withClock(std::vector<std::string> argv, const RunSetup& setup) {
  if (!setup.fixedClock) return argv;
  argv.insert(argv.begin(), {"/usr/bin/faketime", "-f", kFixedClock});
  return argv;
}

inline test::RunOptions runOptions(const RunSetup& setup) {
  test::RunOptions options;
  options.environment = setup.environment;
  options.stdoutPath = "/dev/null";
  return options;
}

inline Ran run(const std::vector<std::string>& argv, const RunSetup& setup = {}) {
  const test::ProgramResult result = test::runProgram(withClock(argv, setup), runOptions(setup));
  return Ran{result.code, result.err};
}

// The exit code of a child started here (128 + the signal that ended it).
inline int finish(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

inline Ran convert(std::vector<std::string> args, const RunSetup& setup = {}, const std::string& tool = VARNO_TOOL) {
  args.insert(args.begin(), {tool, "convert"});
  return run(args, setup);
}

// The fields of one summary line: a flat JSON object of strings, numbers
// and nulls (null comes back as "null", strings without their quotes).
inline std::map<std::string, std::string> fields(const std::string& line) {
  std::map<std::string, std::string> out;
  std::size_t i = 1;
  auto readString = [&](std::string& into) {
    ++i;  // opening quote
    while (i < line.size() && line[i] != '"') {
      if (line[i] == '\\') ++i;
      into += line[i++];
    }
    ++i;
  };
  while (i < line.size() && line[i] == '"') {
    std::string key, value;
    readString(key);
    ++i;  // colon
    if (line[i] == '"') {
      readString(value);
    } else {
      while (i < line.size() && line[i] != ',' && line[i] != '}') value += line[i++];
    }
    out[key] = value;
    if (line[i] == ',') ++i;
  }
  return out;
}

// The summary lines by input.
inline std::map<std::string, std::map<std::string, std::string>> summary(const std::string& path) {
  std::map<std::string, std::map<std::string, std::string>> byInput;
  std::istringstream lines(readFile(path));
  for (std::string line; std::getline(lines, line);) {
    auto f = fields(line);
    EXPECT_EQ(f.size(), 9u) << line;
    EXPECT_TRUE(byInput.emplace(f["input"], f).second) << "twice: " << f["input"];
  }
  return byInput;
}

inline std::vector<std::string> filesUnder(const fs::path& folder, const std::string& suffix) {
  std::vector<std::string> found;
  if (!fs::exists(folder)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      found.push_back(fs::relative(entry.path(), folder).generic_string());
  }
  return found;
}

inline bool haveCadimport() { return ::access((std::string(VARNO_BIN_DIR) + "/cadimport").c_str(), X_OK) == 0; }

// A copy of varno in a folder of its own, with stand-in converters beside it.
inline std::string lonelyVarno(const ScratchFolder& scratch) {
  fs::create_directories(scratch / "bin");
  fs::copy_file(VARNO_TOOL, scratch / "bin/varno");
  return scratch / "bin/varno";
}

// Stand-in stlimport: an input named quick* gets a real drawing at once;
// any other gets half an output, notes its process id in $MARKS and waits
// to be stopped (or, with $PAUSE, that many seconds before it finishes;
// with $STUBBORN, ignoring SIGINT and SIGTERM).
inline void slowStlimport(const ScratchFolder& scratch) {
  ASSERT_EQ(run({std::string(VARNO_BIN_DIR) + "/stlimport", kExamples + "box_ascii.stl", scratch / "quick.vno"}).exit,
            0);
  writeFile(scratch / "bin/stlimport", "#!/bin/sh\ncase \"$1\" in */quick*) cp \"" + scratch / "quick.vno" +
                                           "\" \"$2\"; exit 0;; esac\n"
                                           "printf 'ONRV' > \"$2\"\necho $$ > \"$MARKS/$$\"\n"
                                           "if [ -n \"$PAUSE\" ]; then sleep \"$PAUSE\"; cp \"" +
                                           scratch / "quick.vno" +
                                           "\" \"$2\"; exit 0; fi\n"
                                           "[ -n \"$STUBBORN\" ] && trap '' INT TERM\n"
                                           "exec sleep 120\n");
  fs::permissions(scratch / "bin/stlimport", fs::perms::owner_all);
}

}  // namespace varno::batch::testing
