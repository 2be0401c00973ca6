// SPDX-License-Identifier: Apache-2.0
#include "tools/batch/convert_children.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process/process.h"

extern char** environ;

namespace varno::batch {

namespace fs = std::filesystem;

namespace {

// The regular-file test keeps out folders, which also pass X_OK when they can be entered.
bool isExecutable(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// In the child between vfork and exec, which shares the parent's memory:
// async-signal-safe calls only, nothing written but `failure` (the errno of
// a step that failed, read by the parent once the child has gone).
[[noreturn]] void becomeConverter(const char* program, char* const* argv, const char* directory,
                                  const ConverterLimits& limits, pid_t parent, volatile int* failure) {
  auto fail = [failure]() {
    *failure = errno != 0 ? errno : EINVAL;
    ::_exit(127);
  };
  // The run's own handlers must not run here: the signals are blocked
  // until the default takes over (an ignored signal stays ignored).
  for (const int signal : {SIGINT, SIGTERM, SIGBUS}) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      struct sigaction standard {};
      standard.sa_handler = SIG_DFL;
      ::sigaction(signal, &standard, nullptr);
    }
  }
  // Set before the parent is checked: if the run ended earlier, no death signal would come, and
  // the changed parent id reveals it.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail();
  if (::getppid() != parent) ::_exit(127);  // the run already ended
  if (limits.memoryMiB > 0) {
    // MiB to bytes: 512 becomes 536870912. Soft and hard limits are equal, so an unprivileged
    // converter cannot raise its own.
    const rlim_t bytes = static_cast<rlim_t>(limits.memoryMiB) << 20;
    const rlimit memory{bytes, bytes};
    if (::setrlimit(RLIMIT_AS, &memory) != 0) fail();
  }
  if (limits.seconds > 0) {
    // SIGXCPU at the limit, SIGKILL a second later.
    const rlimit cpu{limits.seconds, limits.seconds + 1};
    if (::setrlimit(RLIMIT_CPU, &cpu) != 0) fail();
  }
  const int null = ::open("/dev/null", O_RDWR);
  if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) fail();
  // If the run had a standard descriptor closed, open() may have returned 0, 1 or 2, which is now
  // in use and must stay open.
  if (null > 2) ::close(null);
  if (directory[0] != '\0' && ::chdir(directory) != 0) fail();
  // A signal mask survives exec, so without this the converter would start with the signals
  // blocked by startConverter.
  sigset_t empty;
  sigemptyset(&empty);
  ::sigprocmask(SIG_SETMASK, &empty, nullptr);
  ::execve(program, argv, environ);
  // Reached when execve returns, which it does only on failure.
  fail();
  ::_exit(127);
}

}  // namespace

// The folder of the running program comes first, so a converter installed beside it wins over one
// on PATH.
std::optional<std::string> findConverter(const std::string& name) {
  if (const auto self = platform::ownModulePath()) {
    const std::string beside = fs::path(*self).parent_path().string() + "/" + name;
    if (isExecutable(beside)) return beside;
  }
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  const std::string folders = path;
  std::size_t start = 0;
  // The <= lets a trailing colon count as one more, empty entry. An empty entry means the current
  // folder: "/bin:" tries "/bin" and then ".".
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + name;
    std::error_code error;
    // Made absolute because the child may change folder before execve.
    if (isExecutable(candidate)) return fs::absolute(candidate, error).string();
    start = end + 1;
  }
  return std::nullopt;
}

pid_t startConverter(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& directory, const ConverterLimits& limits, int& errorNumber) {
  // Built before vfork, as the child may not allocate. The list must begin with argv[0], since
  // program is not added to it, and the pointers borrow from arguments.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // vfork, as posix_spawn does: no copy of the run's memory for each of
  // thousands of converters. No signal reaches the child before it has
  // dropped the run's handlers.
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  // Volatile because the child writes it through shared memory, so the parent must read it afresh.
  volatile int failure = 0;
  const pid_t parent = ::getpid();
  const pid_t child = ::vfork();
  // vfork holds this thread until the child has called execve or _exit, so failure is settled when
  // the next line runs.
  if (child == 0) becomeConverter(program.c_str(), argv.data(), directory.c_str(), limits, parent, &failure);
  const int forkError = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (child < 0) {
    errorNumber = forkError;
    return -1;
  }
  // This child has already left through _exit, so it is collected here and the caller gets its
  // errno instead of a process id.
  if (failure != 0) {
    platform::waitChild(child);
    errorNumber = failure;
    return -1;
  }
  return child;
}

std::optional<unsigned> cgroupProcessorQuota(const std::string& cgroupRoot, const std::string& selfCgroup) {
  // The v2 line is "0::/path".
  std::istringstream lines(selfCgroup);
  std::string relative;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("0::", 0) == 0) relative = line.substr(3);
  if (relative.empty()) return std::nullopt;
  std::optional<unsigned> smallest;
  // A limit on any ancestor also binds this group, so the walk goes from the group up to the root
  // and keeps the smallest. For "/a/b" it reads the limits of "/a/b", "/a" and "/". The root is
  // its own parent, which ends the loop.
  for (fs::path at = fs::path(relative).lexically_normal();; at = at.parent_path()) {
    std::ifstream file(cgroupRoot + at.string() + "/cpu.max");
    std::string quota;
    long long period = 0;
    // A missing file fails the read, and "max" means no limit; both leave smallest alone.
    if (file >> quota >> period && quota != "max" && period > 0) {
      const long long q = std::atoll(quota.c_str());
      if (q > 0) {
        // Rounded up, and at least 1: "150000 100000" gives 249999 / 100000 = 2 processors.
        const auto processors = static_cast<unsigned>(std::max<long long>(1, (q + period - 1) / period));
        smallest = smallest ? std::min(*smallest, processors) : processors;
      }
    }
    if (at == at.parent_path() || at.empty()) break;
  }
  return smallest;
}

unsigned availableProcessors() {
  unsigned processors = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) processors = static_cast<unsigned>(std::max(0, CPU_COUNT(&set)));
  // Used when the affinity call fails. hardware_concurrency() may return 0, hence the 1. As a
  // quota is at least 1 too, the result is never 0.
  if (processors == 0) processors = std::max(1u, std::thread::hardware_concurrency());
  std::ifstream self("/proc/self/cgroup");
  std::stringstream text;
  text << self.rdbuf();
  if (const auto quota = cgroupProcessorQuota("/sys/fs/cgroup", text.str())) processors = std::min(processors, *quota);
  return processors;
}

}  // namespace varno::batch
