// SPDX-License-Identifier: Apache-2.0
// `varno` run in-process, as the program's main runs it, with what it prints.
#pragma once

#include <string>
#include <vector>

#include "tests/support/program.h"
#include "tools/varno/varno_cli.h"

namespace varno::test {

// The words after "varno"; code is runVarno's result.
inline ProgramResult runVarnoInProcess(std::vector<std::string> args) {
  args.insert(args.begin(), "varno");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return captureStreams([&](std::FILE* out, std::FILE* err) {
    return cli::runVarno(static_cast<int>(argv.size()), argv.data(), out, err);
  });
}

}  // namespace varno::test
