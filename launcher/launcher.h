// SPDX-License-Identifier: Apache-2.0
// dxfrun starts the DXF converter dxf.exe that lies in the launcher's own
// directory, hands it the launcher's arguments followed by the path of the
// configuration file Config.dtk in that directory, runs it with that
// directory as its working directory, waits for it and ends with exit code
// 0 in every case. It prints nothing and reads nothing else (no settings,
// no environment).
//
// The launcher directory is the directory of the launcher's own executable
// with its trailing separator, taken up to the last '/' of the module path.
// (The launcher used to cut a fixed 10 characters, the length of its
// original file name, off the module path; that broke as soon as the
// program was renamed. Both rules agree for the original name.)
//
// The converter is started directly, never through a shell: its path is
// used exactly as it stands (blanks in the directory included) and every
// argument reaches it as one argument, unchanged and in order. The command
// line that the converter has always received is
//
//   <dir>dxf.exe <arguments> "<dir>Config.dtk"<blank>
//
// (commandLine() builds it); as an argument vector that is
//
//   { <dir>dxf.exe, argument 1, ..., argument n, <dir>Config.dtk }.
#pragma once

#include <string>
#include <vector>

namespace varno::launcher {

inline constexpr char kConverterFileName[] = "dxf.exe";
inline constexpr char kConfigFileName[] = "Config.dtk";

// The part of `modulePath` up to and including its last '/'; empty when the
// path holds no separator.
std::string launcherDirectory(const std::string& modulePath);

// The arguments as one text, separated by single blanks, each unchanged.
std::string argumentText(const std::vector<std::string>& arguments);

// Pieces 3 to 6 of the command line: the arguments, a blank and a double
// quote, the directory, "Config.dtk", a double quote and a blank.
std::string argumentTail(const std::string& directory, const std::string& arguments);

// The whole command line: the directory, "dxf.exe ", then the tail above.
// The converter's path is not quoted.
std::string commandLine(const std::string& directory, const std::string& arguments);

struct ConverterStart {
  std::string programPath;             // <dir>dxf.exe
  std::vector<std::string> arguments;  // programPath, the arguments, <dir>Config.dtk
};

// What is started for the given directory and arguments.
ConverterStart converterStart(const std::string& directory, const std::vector<std::string>& arguments);

// Saves the current directory, makes `directory` current, starts the
// converter there and waits for it (not when it could not be started), and
// makes the saved directory current again. Does nothing when `directory`
// is empty (no place to start a converter from).
void runConverter(const std::string& directory, const std::vector<std::string>& arguments);

// The whole program: the launcher's own arguments are argv[1] to
// argv[argc - 1]. Always returns 0.
[[nodiscard]] int runLauncher(int argc, const char* const* argv);

}  // namespace varno::launcher
