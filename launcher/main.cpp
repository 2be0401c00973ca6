// SPDX-License-Identifier: Apache-2.0
// dxfrun: see launcher/launcher.h.
#include <cstdlib>

#include "launcher/launcher.h"

int main(int argc, char** argv) { std::exit(varno::launcher::runLauncher(argc, argv)); }
