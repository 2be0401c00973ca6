// SPDX-License-Identifier: Apache-2.0
#include "launcher/launcher.h"

#include <optional>

#include "platform/process/process.h"

namespace varno::launcher {

std::string launcherDirectory(const std::string& modulePath) {
  const std::string::size_type separator = modulePath.rfind('/');
  if (separator == std::string::npos) return std::string();
  return modulePath.substr(0, separator + 1);
}

std::string argumentText(const std::vector<std::string>& arguments) {
  std::string text;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) text += ' ';
    text += arguments[i];
  }
  return text;
}

std::string argumentTail(const std::string& directory, const std::string& arguments) {
  std::string tail = arguments;
  tail += " \"";
  tail += directory;
  tail += kConfigFileName;
  tail += "\" ";
  return tail;
}

std::string commandLine(const std::string& directory, const std::string& arguments) {
  std::string line = directory;
  line += kConverterFileName;
  line += ' ';
  line += argumentTail(directory, arguments);
  return line;
}

ConverterStart converterStart(const std::string& directory, const std::vector<std::string>& arguments) {
  ConverterStart start;
  start.programPath = directory + kConverterFileName;
  start.arguments.reserve(arguments.size() + 2);
  start.arguments.push_back(start.programPath);
  start.arguments.insert(start.arguments.end(), arguments.begin(), arguments.end());
  start.arguments.push_back(directory + kConfigFileName);
  return start;
}

void runConverter(const std::string& directory, const std::vector<std::string>& arguments) {
  if (directory.empty()) return;
  const ConverterStart start = converterStart(directory, arguments);

  const std::optional<std::string> saved = platform::currentDirectory();
  // The converter starts in the launcher directory. The program path is
  // absolute, so a failure here does not change which program runs. The
  // launcher reports nothing and always ends with 0, so the results of the
  // start and of the two directory changes are not used.
  static_cast<void>(platform::setCurrentDirectory(directory));
  static_cast<void>(platform::runAndWait(start.programPath, start.arguments));
  if (saved) static_cast<void>(platform::setCurrentDirectory(*saved));
}

int runLauncher(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);

  const std::optional<std::string> modulePath = platform::ownModulePath();
  if (modulePath) runConverter(launcherDirectory(*modulePath), arguments);
  return 0;
}

}  // namespace varno::launcher
