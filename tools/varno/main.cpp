#include <cstdio>
#include <cstdlib>

#include "tools/varno/varno_cli.h"

int main(int argc, char** argv) {
  std::exit(varno::cli::runVarno(argc, argv, stdout, stderr));
}
