// The names under which the `varno` program's subcommand table finds the
// render command (included from tools/varno/render_command.h).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/render/render_command.h"

namespace varno::tools {

inline constexpr const char* kRenderUsage = varno::render::kRenderUsage;

inline int commandRender(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  return varno::render::renderCommand(args, out, err);
}

}  // namespace varno::tools
