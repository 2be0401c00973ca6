// SPDX-License-Identifier: Apache-2.0
#include "tests/support/program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

extern char** environ;

namespace varno::test {
namespace {

// unique_ptr skips its deleter for a null pointer, so a failed tmpfile() does not reach fclose.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string contents(std::FILE* file) {
  std::string text;
  // Output written through this FILE may still be in its buffer. A child writes through a
  // duplicated descriptor that shares the file position, which leaves it at the end, so reading
  // must start with a rewind.
  std::fflush(file);
  std::rewind(file);
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

// Waits for the child, killing it once the bound (if any) has passed.
int waitFor(pid_t child, int timeoutSeconds, bool& timedOut) {
  int status = 0;
  // Zero or less means no bound. waitpid is repeated when a signal handler interrupts it.
  if (timeoutSeconds <= 0) {
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    // WNOHANG returns 0 while the child runs, so the loop polls every 2 ms until it ends or the
    // deadline passes.
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) return status;
    if (std::chrono::steady_clock::now() > deadline) {
      timedOut = true;
      ::kill(child, SIGKILL);
      // The killed child still has to be reaped, and its status then shows SIGKILL unless it ended
      // just before.
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

std::string describe(const ProgramResult& result) {
  // Tested first because a run killed for its time also carries signal 9 and code 137 and would
  // otherwise read as a plain kill.
  if (result.timedOut) return "timed out";
  if (result.code < 0) return "not started";
  if (result.signal != 0) {
    const char* name = ::strsignal(result.signal);
    return "killed by signal " + std::to_string(result.signal) + (name ? std::string(" (") + name + ")" : "");
  }
  return "exit " + std::to_string(result.code);
}

std::ostream& operator<<(std::ostream& out, const ProgramResult& result) { return out << describe(result); }

RunningProgram::RunningProgram(RunningProgram&& other) noexcept
    : pid_(other.pid_), timeoutSeconds_(other.timeoutSeconds_), out_(other.out_), err_(other.err_) {
  // The source gives up the process and both files, so its destructor neither kills nor closes
  // what now belongs here.
  other.pid_ = -1;
  other.out_ = nullptr;
  other.err_ = nullptr;
}

RunningProgram::~RunningProgram() {
  // The guard matters: kill() with -1 would signal every process this user may signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (out_ != nullptr) std::fclose(out_);
  if (err_ != nullptr) std::fclose(err_);
}

ProgramResult RunningProgram::wait() {
  ProgramResult result;
  // Nothing was started, or wait() already ran: the default result has code -1, which describe()
  // calls "not started".
  if (pid_ <= 0) return result;
  const int status = waitFor(pid_, timeoutSeconds_, result.timedOut);
  // Once reaped, the number may go to another process, so the destructor must not kill it.
  pid_ = -1;
  if (WIFEXITED(status)) {
    result.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
    // A SIGKILL gives 128 + 9 = 137.
    result.code = 128 + result.signal;
  }
  if (out_ != nullptr) result.out = contents(out_);
  if (err_ != nullptr) result.err = contents(err_);
  return result;
}

RunningProgram startProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  RunningProgram program(options.timeoutSeconds, options.stdoutPath.empty() ? std::tmpfile() : nullptr,
                         options.stderrPath.empty() && !options.errorsIntoOutput ? std::tmpfile() : nullptr);
  if (argv.empty()) return program;
  // The spawn call wants mutable char pointers, so they point into this copy, which must stay
  // alive and unchanged until the call returns.
  std::vector<std::string> words = argv;
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);

  // This process's environment with the settings of the options over it.
  std::vector<std::string> settings;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string entry = *variable;
    // The name keeps its '=', so a setting for PATH= does not replace PATHS=.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& setting : options.environment)
      replaced = replaced || setting.compare(0, name.size(), name) == 0;
    if (!replaced) settings.push_back(entry);
  }
  settings.insert(settings.end(), options.environment.begin(), options.environment.end());
  // Pointers are taken once settings has stopped growing, since a reallocation would move the
  // strings.
  std::vector<char*> environment;
  for (std::string& setting : settings) environment.push_back(setting.data());
  environment.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the order added. Descriptor 1 is set first so that joining 2 to it follows
  // standard output wherever it went.
  if (program.out_ != nullptr)
    posix_spawn_file_actions_adddup2(&actions, ::fileno(program.out_), 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (options.errorsIntoOutput)
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  else if (program.err_ != nullptr)
    posix_spawn_file_actions_adddup2(&actions, ::fileno(program.err_), 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, options.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Coming after the opens, this leaves relative output paths relative to this process's folder,
  // while a relative argv[0] is looked up in the new one.
  if (!options.workingDirectory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
  pid_t child = 0;
  if (::posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environment.data()) == 0)
    program.pid_ = child;
  posix_spawn_file_actions_destroy(&actions);
  return program;
}

ProgramResult runProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  return startProgram(argv, options).wait();
}

ProgramResult captureStreams(const std::function<int(std::FILE* out, std::FILE* err)>& call) {
  ProgramResult result;
  const File out(std::tmpfile());
  const File err(std::tmpfile());
  if (!out || !err) return result;
  // The call must leave both streams open: they are read afterwards and closed by File.
  result.code = call(out.get(), err.get());
  result.out = contents(out.get());
  result.err = contents(err.get());
  return result;
}

}  // namespace varno::test
