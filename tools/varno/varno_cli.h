// SPDX-License-Identifier: Apache-2.0
// The `varno` inspection tool: one program, several subcommands.
//
//   varno info [--json] FILE     header, sections, extents, counts per record kind
//   varno dump [--json] FILE     every record with all its fields (tools/dump/dumper.h)
//   varno check [--strict] FILE  exit 0 when sound, else 1 and one line naming the fault;
//                                --strict judges values too (model/reader/value_check.h)
//
// Exit codes: 0 success (a sound file), 1 a file that cannot be read or is
// not sound, 2 a wrong command line. Files are mapped, not read: memory use
// does not grow with the file. Inputs that are not regular files, or larger
// than a drawing can address (2 GiB), are refused with exit 1 and one line;
// so is a run that cannot allocate what it needs.
//
// Subcommands live in a table (varnoCommands()). A subcommand is a function
// taking its arguments (without the program and subcommand names) and the
// two output streams, returning the exit code.
//
// Help and version, answered on standard output with exit 0:
//   varno --help | -h | help   the commands, one line each
//   varno help CMD             CMD's usage, summary and details
//   varno CMD --help | -h      the same (an argument --help or -h anywhere)
//   varno --version            "varno VERSION"
// A command whose details are null answers "--help" itself: the table hands
// it the arguments unchanged.
//
// `varno render` lives in tools/render, in the library varno_render. When
// tools/render/render_command.h exists, tools/CMakeLists.txt links that
// library and defines VARNO_HAVE_RENDER, and the table lists
// {"render", varno::render::kRenderUsage, varno::render::renderCommand}.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/dump/printer.h"  // formatDouble

namespace varno::cli {

enum VarnoExit : int {
  kVarnoOk = 0,
  kVarnoFault = 1,
  kVarnoUsage = 2,
};

using CommandArgs = std::vector<std::string>;
using CommandFunction = int (*)(const CommandArgs& args, std::FILE* out, std::FILE* err);

struct Command {
  const char* name;
  const char* usage;  // e.g. "info FILE"
  CommandFunction run;
  const char* summary = nullptr;  // one line for `varno --help`
  const char* details = nullptr;  // option lines for `varno help NAME`, each ending in a line feed
};

// The table of subcommands, in the order `varno` lists them.
const std::vector<Command>& varnoCommands();

// The whole program: argv[0] is the program name. Returns the exit code.
[[nodiscard]] int runVarno(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

[[nodiscard]] int commandInfo(const CommandArgs& args, std::FILE* out, std::FILE* err);
[[nodiscard]] int commandDump(const CommandArgs& args, std::FILE* out, std::FILE* err);
[[nodiscard]] int commandCheck(const CommandArgs& args, std::FILE* out, std::FILE* err);

}  // namespace varno::cli
