// SPDX-License-Identifier: Apache-2.0
#include <cstdio>
#include <cstdlib>

#include "model/reader/mapped_file.h"
#include "tools/varno/varno_cli.h"

int main(int argc, char** argv) {
  // A drawing cut short while it is mapped: exit 1 with a message.
  varno::reader::exitOnTruncatedMapping("varno");
  std::exit(varno::cli::runVarno(argc, argv, stdout, stderr));
}
