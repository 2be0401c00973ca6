// SPDX-License-Identifier: Apache-2.0
// Running programs from tests, and capturing what an in-process command
// prints, with one way of reporting how a run ended.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace varno::test {

struct ProgramResult {
  // The exit status when the program exited; 128 + the signal number when a
  // signal ended it (as a shell reports it); -1 when it could not be started.
  int code = -1;
  int signal = 0;         // the signal that ended it, 0 when it exited
  bool timedOut = false;  // killed because it outlived RunOptions::timeoutSeconds
  std::string out;        // standard output, when captured
  std::string err;        // standard error, when captured

  bool exited() const { return code >= 0 && signal == 0; }
};

// "exit 3", "killed by signal 11 (Segmentation fault)", "not started",
// "timed out after 20 s": how failure messages name a run.
std::string describe(const ProgramResult& result);
std::ostream& operator<<(std::ostream& out, const ProgramResult& result);

struct RunOptions {
  std::filesystem::path workingDirectory;  // empty: this process's
  // Where standard output goes: captured into ProgramResult::out when empty,
  // else this file (e.g. "/dev/null", "/dev/full"). Likewise standard error.
  std::string stdoutPath;
  std::string stderrPath;
  bool errorsIntoOutput = false;  // standard error joins standard output (2>&1)
  int timeoutSeconds = 0;         // 0: wait for as long as it runs
  // NAME=VALUE settings over this process's environment.
  std::vector<std::string> environment;
};

// A started program; wait() reaps it. One that is never waited for is
// killed and reaped when the object goes.
class RunningProgram {
 public:
  RunningProgram(RunningProgram&& other) noexcept;
  RunningProgram& operator=(RunningProgram&&) = delete;
  ~RunningProgram();

  // The process id; -1 when the program could not be started.
  int pid() const { return pid_; }
  // Waits for the end (bounded by the options' timeout) and collects what
  // was captured. Once only.
  [[nodiscard]] ProgramResult wait();

 private:
  friend RunningProgram startProgram(const std::vector<std::string>&, const RunOptions&);
  RunningProgram(int timeoutSeconds, std::FILE* out, std::FILE* err)
      : timeoutSeconds_(timeoutSeconds), out_(out), err_(err) {}

  int pid_ = -1;
  int timeoutSeconds_ = 0;
  std::FILE* out_ = nullptr;  // owned capture files
  std::FILE* err_ = nullptr;
};

// Starts argv[0] (a path; no search, no shell) with the arguments.
[[nodiscard]] RunningProgram startProgram(const std::vector<std::string>& argv, const RunOptions& options = {});
// Starts it and waits for it.
[[nodiscard]] ProgramResult runProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

// What an in-process command prints: call(out, err) writes to two temporary
// files whose text ends up in the result; code is what call returned.
[[nodiscard]] ProgramResult captureStreams(const std::function<int(std::FILE* out, std::FILE* err)>& call);

}  // namespace varno::test
