// SPDX-License-Identifier: Apache-2.0
// The command line shared by `varno render` and `varno view`:
//   FILE -o OUT [--view top|front|side|iso] [--fit content|extents]
//   [--lines pen|hairline] [--shade|--no-shade] [--width PIXELS | --size WxH]
//   [--background white|black] [--help], and for view [--3d]
// Options also take the form --name=value.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "model/reader/drawing_reader.h"
#include "model/reader/mapped_file.h"
#include "tools/render/files.h"
#include "tools/render/picture.h"

namespace varno::render {

enum CommandExit : int { kExitOk = 0, kExitFault = 1, kExitUsage = 2 };

struct CommandLine {
  std::string input;
  std::string output;
  bool haveOutput = false;
  std::string format;  // --format: svg, png or pdf (render); empty: from the output's extension
  PictureOptions picture;
  bool haveWidth = false;  // --width given
  bool haveSize = false;   // --size given
  bool threeD = false;     // --3d (varno view only)
  bool help = false;
};

// "WxH" (or "WXH"), each a whole number from 1 to 16384; false otherwise,
// leaving width and height as they were.
bool parseSize(const std::string& text, int& width, int& height);

// The option lines of the help text for the picture options.
extern const char* const kPictureOptionHelp;

// kExitOk, or kExitUsage after "varno COMMAND: message" and the usage line
// on err. The output's name is left to the command to check.
int parseCommandLine(const char* command, const char* usage, const std::vector<std::string>& args, CommandLine& line,
                     std::FILE* err);

// Maps the input, refuses an output that is the input itself (kExitUsage)
// and opens the drawing (kExitFault when it cannot be read); kExitOk, or the
// exit code after the message on err.
int openInput(const char* command, const CommandLine& line, reader::MappedFile& input, reader::Drawing& drawing,
              std::FILE* err);

// Creates the command's output under its temporary name; false after
// "varno COMMAND: reason" on err.
bool createOutput(const char* command, const CommandLine& line, OutputFile& output, std::FILE* err);

// "varno COMMAND: message" and the usage line on err; kExitUsage.
int usageError(const char* command, const char* usage, std::FILE* err, const std::string& message);

}  // namespace varno::render
