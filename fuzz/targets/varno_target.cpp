// SPDX-License-Identifier: Apache-2.0
// The `varno` inspector on any bytes: check, info, dump and the --json forms,
// run as the program runs them (on a file; here an anonymous memory file).
// Property: exit codes 0 or 1 only; check and dump say 0 exactly when the
// drawing reader finds the file sound; the JSON output is well-formed JSON
// whatever the file holds.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/targets/fuzz_targets.h"
#include "fuzz/targets/json_checker.h"
#include "fuzz/targets/memory_file.h"
#include "model/reader/drawing_reader.h"
#include "tools/varno/varno_cli.h"

namespace varno::fuzz {
namespace {

// Output of one subcommand, gathered in memory.
struct Captured {
  int exitCode = -1;
  std::string out;
};

Captured runCommand(cli::CommandFunction command, const cli::CommandArgs& args) {
  Captured c;
  char* buffer = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&buffer, &length);
  std::FILE* err = std::fopen("/dev/null", "w");
  if (out != nullptr && err != nullptr) {
    c.exitCode = command(args, out, err);
    std::fflush(out);
    c.out.assign(buffer, length);
  }
  if (out != nullptr) std::fclose(out);
  if (err != nullptr) std::fclose(err);
  std::free(buffer);
  return c;
}

}  // namespace

Finding runVarnoTarget(const std::uint8_t* data, std::size_t size) {
  MemoryFile file("varno-fuzz-input");
  if (!file.ok() || !file.write(data, size)) return {};  // no memory files here
  std::string error;
  const bool sound = reader::checkDrawing(data, size, nullptr, error);
  const int expected = sound ? cli::kVarnoOk : cli::kVarnoFault;

  const Captured check = runCommand(cli::commandCheck, {file.path()});
  if (check.exitCode != expected) return "varno check exits " + std::to_string(check.exitCode);
  const Captured info = runCommand(cli::commandInfo, {file.path()});
  if (info.exitCode != cli::kVarnoOk && info.exitCode != cli::kVarnoFault) {
    return "varno info exits " + std::to_string(info.exitCode);
  }
  if (sound && info.exitCode != cli::kVarnoOk) return "varno info refuses a sound drawing";
  const Captured dump = runCommand(cli::commandDump, {file.path()});
  if (dump.exitCode != expected) return "varno dump exits " + std::to_string(dump.exitCode);
  const Captured json = runCommand(cli::commandDump, {"--json", file.path()});
  if (json.exitCode != expected) return "varno dump --json exits " + std::to_string(json.exitCode);
  const std::string syntax = JsonChecker(json.out).check();
  if (!syntax.empty()) return "varno dump --json writes invalid JSON: " + syntax;
  const Captured infoJson = runCommand(cli::commandInfo, {"--json", file.path()});
  if (infoJson.exitCode != info.exitCode) return "varno info --json and varno info disagree";
  const std::string infoSyntax = JsonChecker(infoJson.out).check();
  if (!infoSyntax.empty()) return "varno info --json writes invalid JSON: " + infoSyntax;
  return {};
}

}  // namespace varno::fuzz
