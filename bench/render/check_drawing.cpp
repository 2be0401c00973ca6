// SPDX-License-Identifier: Apache-2.0
// check_drawing FILE: the reader's whole-file check, for timing beside
// `varno render` when the varno program is not built.
#include <cstdio>
#include <string>
#include <vector>

#include "model/reader/drawing_reader.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!varno::reader::loadFile(argv[1], bytes, error) ||
      !varno::reader::checkDrawing(bytes.data(), bytes.size(), nullptr, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::printf("%s: sound\n", argv[1]);
  return 0;
}
