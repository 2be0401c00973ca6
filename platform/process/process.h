// The few process and directory services the launcher needs, behind a
// narrow interface. Nothing here prints anything.
#pragma once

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
bool setCurrentDirectory(const std::string& directory);

// Starts the program at `programPath` directly (no shell, no search of
// PATH) with the argument vector `arguments` (arguments[0] is the name the
// program sees as its own), the inherited environment, the inherited
// standard streams and the current directory, and waits until it has
// ended. Returns false, without waiting, when the program could not be
// started (missing, not executable). The program's exit status is not
// reported.
bool runAndWait(const std::string& programPath, const std::vector<std::string>& arguments);

}  // namespace varno::platform
