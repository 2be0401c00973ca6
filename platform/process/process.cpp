// SPDX-License-Identifier: Apache-2.0
#include "platform/process/process.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <signal.h>

#include <cerrno>

extern char** environ;

namespace varno::platform {

std::optional<std::string> ownModulePath() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      return buffer;
    }
    // The path may have been cut off: try again with more room.
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> currentDirectory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      return buffer;
    }
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

bool setCurrentDirectory(const std::string& directory) { return ::chdir(directory.c_str()) == 0; }

bool runAndWait(const std::string& programPath, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t child = 0;
  // posix_spawn (not posix_spawnp): the path is used as it stands. glibc
  // reports a failed exec (missing file, no permission) as the result.
  if (::posix_spawn(&child, programPath.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return false;
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) break;
  }
  return true;
}

namespace {

// posix_spawn's attribute and file-action objects, destroyed on every path.
class SpawnSetup {
 public:
  SpawnSetup() {
    attributesOk_ = ::posix_spawnattr_init(&attributes_) == 0;
    actionsOk_ = ::posix_spawn_file_actions_init(&actions_) == 0;
  }
  ~SpawnSetup() {
    if (attributesOk_) ::posix_spawnattr_destroy(&attributes_);
    if (actionsOk_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool ok() const { return attributesOk_ && actionsOk_; }
  posix_spawnattr_t* attributes() { return &attributes_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }

 private:
  posix_spawnattr_t attributes_{};
  posix_spawn_file_actions_t actions_{};
  bool attributesOk_ = false;
  bool actionsOk_ = false;
};

}  // namespace

pid_t startChild(const std::string& programPath, const std::vector<std::string>& arguments, const ChildSetup& setup,
                 int& errorNumber) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  SpawnSetup spawn;
  if (!spawn.ok()) {
    errorNumber = ENOMEM;
    return -1;
  }
  sigset_t empty;
  sigemptyset(&empty);
  int result = ::posix_spawnattr_setsigmask(spawn.attributes(), &empty);
  if (result == 0) result = ::posix_spawnattr_setflags(spawn.attributes(), POSIX_SPAWN_SETSIGMASK);
  if (result == 0 && setup.quiet) {
    result = ::posix_spawn_file_actions_addopen(spawn.actions(), 0, "/dev/null", O_RDONLY, 0);
    if (result == 0) result = ::posix_spawn_file_actions_addopen(spawn.actions(), 1, "/dev/null", O_WRONLY, 0);
    if (result == 0) result = ::posix_spawn_file_actions_adddup2(spawn.actions(), 1, 2);
  }
  if (result == 0 && !setup.directory.empty())
    result = ::posix_spawn_file_actions_addchdir_np(spawn.actions(), setup.directory.c_str());
  pid_t child = -1;
  if (result == 0)
    result = ::posix_spawn(&child, programPath.c_str(), spawn.actions(), spawn.attributes(), argv.data(), environ);
  if (result != 0) {
    errorNumber = result;
    return -1;
  }
  return child;
}

ChildEnd waitChild(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return ChildEnd{true, 0};
  }
  if (WIFSIGNALED(status)) return ChildEnd{true, WTERMSIG(status)};
  return ChildEnd{false, WEXITSTATUS(status)};
}

}  // namespace varno::platform
