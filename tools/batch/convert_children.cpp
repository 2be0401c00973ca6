#include "tools/batch/convert_children.h"

#include <fcntl.h>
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

#include "base/unique_descriptor.h"
#include "platform/process/process.h"

extern char** environ;

namespace varno::batch {

namespace fs = std::filesystem;

namespace {

bool isExecutable(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// In the child between fork and exec: async-signal-safe calls only. Tells
// the parent errno through the pipe when it cannot go on.
[[noreturn]] void becomeConverter(const char* program, char* const* argv, const char* directory,
                                  const ConverterLimits& limits, pid_t parent, int report) {
  auto fail = [report]() {
    const int number = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &number, sizeof number);
    ::_exit(127);
  };
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail();
  if (::getppid() != parent) ::_exit(127);  // the run already ended
  if (limits.memoryMiB > 0) {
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
  if (null > 2) ::close(null);
  if (directory[0] != '\0' && ::chdir(directory) != 0) fail();
  sigset_t empty;
  sigemptyset(&empty);
  ::sigprocmask(SIG_SETMASK, &empty, nullptr);
  ::execve(program, argv, environ);
  fail();
  ::_exit(127);
}

}  // namespace

std::optional<std::string> findConverter(const std::string& name) {
  if (const auto self = platform::ownModulePath()) {
    const std::string beside = fs::path(*self).parent_path().string() + "/" + name;
    if (isExecutable(beside)) return beside;
  }
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  const std::string folders = path;
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + name;
    std::error_code error;
    if (isExecutable(candidate)) return fs::absolute(candidate, error).string();
    start = end + 1;
  }
  return std::nullopt;
}

pid_t startConverter(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& directory, const ConverterLimits& limits, int& errorNumber) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    errorNumber = errno;
    return -1;
  }
  platform::UniqueDescriptor reportRead(report[0]);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) becomeConverter(program.c_str(), argv.data(), directory.c_str(), limits, parent, report[1]);
  const int forkError = errno;
  ::close(report[1]);
  if (child < 0) {
    errorNumber = forkError;
    return -1;
  }
  int childError = 0;
  ssize_t got;
  while ((got = ::read(reportRead.get(), &childError, sizeof childError)) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof childError)) {
    platform::waitChild(child);
    errorNumber = childError;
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
  for (fs::path at = fs::path(relative).lexically_normal();; at = at.parent_path()) {
    std::ifstream file(cgroupRoot + at.string() + "/cpu.max");
    std::string quota;
    long long period = 0;
    if (file >> quota >> period && quota != "max" && period > 0) {
      const long long q = std::atoll(quota.c_str());
      if (q > 0) {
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
  if (processors == 0) processors = std::max(1u, std::thread::hardware_concurrency());
  std::ifstream self("/proc/self/cgroup");
  std::stringstream text;
  text << self.rdbuf();
  if (const auto quota = cgroupProcessorQuota("/sys/fs/cgroup", text.str())) processors = std::min(processors, *quota);
  return processors;
}

}  // namespace varno::batch
