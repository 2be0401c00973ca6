// SPDX-License-Identifier: Apache-2.0
// stepimport <STEP input file> <VARNO output file>
#include <cstdlib>
#include <iostream>

#include "step/import_driver.h"

int main(int argc, char** argv) {
  const int code = varno::step::runImport(argc, argv, std::cout);
  std::exit(code);
}
