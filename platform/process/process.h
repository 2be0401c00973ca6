// SPDX-License-Identifier: Apache-2.0
// The few process and directory services the launcher needs, behind a
// narrow interface. Nothing here prints anything.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace varno::platform {

// The full path of the running program's own executable file (symbolic
// links resolved), or nothing when it cannot be read.
std::optional<std::string> ownModulePath();

// The current directory, of any length, or nothing when it cannot be read
// (for example when it has been removed).
std::optional<std::string> currentDirectory();

// Makes `directory` the current directory; false when that fails.
[[nodiscard]] bool setCurrentDirectory(const std::string& directory);

// Starts the program at `programPath` directly (no shell, no search of
// PATH) with the argument vector `arguments` (arguments[0] is the name the
// program sees as its own), the inherited environment, the inherited
// standard streams and the current directory, and waits until it has
// ended. Returns false, without waiting, when the program could not be
// started (missing, not executable). The program's exit status is not
// reported.
[[nodiscard]] bool runAndWait(const std::string& programPath, const std::vector<std::string>& arguments);

// How startChild sets up the program it starts.
struct ChildSetup {
  std::string directory;  // its current directory; empty: ours
  bool quiet = false;     // standard input from, output and error to /dev/null
};

// Starts the program at `programPath` directly (no shell, no search of
// PATH) like runAndWait, but returns at once: the process id, or -1 with
// errorNumber set (errno value) when it could not be started. The child
// has the inherited environment, our signal dispositions and an empty
// signal mask.
pid_t startChild(const std::string& programPath, const std::vector<std::string>& arguments, const ChildSetup& setup,
                 int& errorNumber);

// How a child ended.
struct ChildEnd {
  bool signalled = false;  // killed by a signal
  int code = 0;            // its exit code, or the signal's number
};

// Waits until the child has ended (retrying when interrupted) and reaps it.
ChildEnd waitChild(pid_t child);

}  // namespace varno::platform
