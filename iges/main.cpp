// SPDX-License-Identifier: Apache-2.0
// cadimport <IGES input file> <VARNO output file>
#include <cstdlib>
#include <iostream>

#include "iges/import_driver.h"

int main(int argc, char** argv) {
  const int code = varno::iges::runImport(argc, argv, std::cout);
  std::exit(code);
}
