// SPDX-License-Identifier: Apache-2.0
// The browser of the page tests: Debian's chromium, found on the PATH.
#pragma once

#include <cstdio>
#include <string>

namespace varno::render::testing {

// The path of chromium (or chromium-browser), empty when neither is there.
inline std::string findBrowser() {
  for (const char* name : {"chromium", "chromium-browser"}) {
    const std::string command = std::string("command -v ") + name + " 2>/dev/null";
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) continue;
    char buf[512] = {};
    const bool found = std::fgets(buf, sizeof buf, p) != nullptr;
    pclose(p);
    if (found) {
      std::string path(buf);
      while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
      return path;
    }
  }
  return {};
}

}  // namespace varno::render::testing
