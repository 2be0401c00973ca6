// SPDX-License-Identifier: Apache-2.0
// Writes the bundled samples examples/sample.emf and examples/sample.wmf:
//   metafile_samples <folder>
// A small drawing in each: a frame, a house of polygons and lines, a wheel
// (ellipse), a curve, in three pens; the EMF also has a filled-only path
// that the converters drop.
#include <cstdio>
#include <fstream>
#include <string>

#include "metafile_test_writer.h"

using namespace varno::metafile::testing;

namespace {

bool save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: metafile_samples <folder>\n");
    return 1;
  }
  const std::string folder = argv[1];

  EmfWriter emf;  // MM_TEXT on 1280 x 1024 px over 320 x 240 mm
  emf.createPen(0, 2, 0x00000000).rectangle(0, 0, 400, 300);
  emf.createPen(0, 3, 0x000000FF).poly(86, {{100, 250}, {300, 250}, {300, 150}, {100, 150}});
  emf.poly(87, {{90, 160}, {200, 80}, {310, 160}});
  emf.createPen(1, 1, 0x00FF0000).moveTo(180, 250).lineTo(180, 190).lineTo(220, 190).lineTo(220, 250);
  emf.ellipse(320, 20, 380, 80);
  emf.createPen(0, 1, 0x0000AA00).poly(85, {{20, 280}, {60, 200}, {120, 290}, {160, 220}});
  emf.beginPath().poly(86, {{330, 250}, {370, 250}, {350, 210}}).endPath().fillPath();
  emf.eof();

  WmfWriter wmf;  // placeable, window 4000 x 3000 units
  wmf.windowOrg(0, 0).windowExt(4000, 3000);
  wmf.createPen(0, 20, 0x00000000).rectangle(0, 0, 4000, 3000);
  wmf.createPen(0, 30, 0x000000FF).polygon({{1000, 2500}, {3000, 2500}, {3000, 1500}, {1000, 1500}});
  wmf.polyline({{900, 1600}, {2000, 800}, {3100, 1600}});
  wmf.createPen(1, 10, 0x00FF0000).moveTo(1800, 2500).lineTo(1800, 1900).lineTo(2200, 1900);
  wmf.lineTo(2200, 2500).ellipse(3200, 200, 3800, 800);
  wmf.polyPolygon({{{200, 2800}, {600, 2800}, {400, 2400}}, {{3300, 2800}, {3700, 2800}, {3500, 2400}}});

  if (!save(folder + "/sample.emf", emf.bytes()) || !save(folder + "/sample.wmf", wmf.bytes())) {
    std::fprintf(stderr, "cannot write the samples into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
