// SPDX-License-Identifier: Apache-2.0
// varno-render: `varno render` as a program of its own.
#include <cstdio>
#include <cstdlib>

#include "tools/render/render_command.h"

int main(int argc, char** argv) { std::exit(varno::render::renderMain(argc, argv, stdout, stderr)); }
