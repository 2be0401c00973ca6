// SPDX-License-Identifier: Apache-2.0
// Writes the benchmark drawings of `varno render`:
//   make_bench_drawings facets FILE N     one facet set of N facets, a wavy
//                                          surface over 0..1000 (like a
//                                          converted STL mesh)
//   make_bench_drawings polylines FILE N  N polylines of 8 points each
//   make_bench_drawings surfaces FILE N   N trimmed bicubic spline surfaces of
//                                          8 x 8 poles, in a grid of bumps
//                                          (like a converted IGES part)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "converter/flat_writer.h"
#include "converter/output_sink.h"

using namespace varno::converter;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_bench_drawings facets|polylines|surfaces FILE COUNT\n");
    return 2;
  }
  const std::string what = argv[1];
  const long count = std::strtol(argv[3], nullptr, 10);
  if (count < 1 || count > 20000000 || (what != "facets" && what != "polylines" && what != "surfaces")) {
    std::fprintf(stderr, "make_bench_drawings: bad arguments\n");
    return 2;
  }
  auto sink = FileSink::create(argv[2]);
  if (!sink) {
    std::fprintf(stderr, "make_bench_drawings: cannot create %s\n", argv[2]);
    return 1;
  }
  FlatWriter w(*sink);
  const Extents extents{0, 1000, 0, 1000, 0, 100};
  w.writeHeader(kSourceStl);
  w.writeSections(0, extents);
  RecordStyle style;
  style.colourIndex = kColourBlue;
  if (what == "facets") {
    // A grid of quads split in two, as many as asked.
    const long side = static_cast<long>(std::ceil(std::sqrt(static_cast<double>(count) / 2.0)));
    const double step = 1000.0 / static_cast<double>(side);
    auto height = [](double x, double y) { return 50.0 + 40.0 * std::sin(x / 97.0) * std::cos(y / 83.0); };
    if (w.beginRecord(kRecordFacetSet, static_cast<std::int32_t>(116 + 96 * count), style) < 0) return 1;
    w.putInt32(static_cast<std::int32_t>(count));
    long written = 0;
    for (long i = 0; i < side && written < count; ++i) {
      for (long j = 0; j < side && written < count; ++j) {
        const double x0 = static_cast<double>(i) * step, y0 = static_cast<double>(j) * step;
        const double x1 = x0 + step, y1 = y0 + step;
        const double quads[2][9] = {{x0, y0, height(x0, y0), x1, y0, height(x1, y0), x1, y1, height(x1, y1)},
                                    {x0, y0, height(x0, y0), x1, y1, height(x1, y1), x0, y1, height(x0, y1)}};
        for (int t = 0; t < 2 && written < count; ++t, ++written) {
          const double normal[3] = {0, 0, 1};
          w.putDoubles(normal, 3);
          w.putDoubles(quads[t], 9);
        }
      }
    }
    w.endRecord();
  } else if (what == "surfaces") {
    // Clamped uniform cubic knots; each surface a bump over its cell of a
    // square grid, trimmed by a circle of 96 points in (u, v).
    constexpr int kPoles = 8, kDegree = 3, kLoopPoints = 96;
    std::vector<double> knots;
    for (int i = 0; i < kPoles + kDegree + 1; ++i)
      knots.push_back(std::clamp(static_cast<double>(i - kDegree) / (kPoles - kDegree), 0.0, 1.0));
    const long side = static_cast<long>(std::ceil(std::sqrt(static_cast<double>(count))));
    // The fixed part (with the loop count), both knot vectors, the poles,
    // then one loop of one polyline.
    const std::int32_t length = varno::format::kSplineSurfaceBaseLength +
                                8 * 2 * static_cast<std::int32_t>(knots.size()) + 32 * kPoles * kPoles + 4 + 4 +
                                16 * kLoopPoints;
    for (long k = 0; k < count; ++k) {
      const double cx = static_cast<double>(k % side) * 120.0, cy = static_cast<double>(k / side) * 120.0;
      style.colourIndex = static_cast<std::int32_t>(1 + k % 6);
      if (w.beginRecord(varno::format::kRecordSplineSurface, length, style) < 0) return 1;
      const std::int32_t head[6] = {
          kDegree, kDegree, static_cast<std::int32_t>(knots.size()), static_cast<std::int32_t>(knots.size()),
          kPoles,  kPoles};
      for (std::int32_t v : head) w.putInt32(v);
      w.putDoubles(knots.data(), knots.size());
      w.putDoubles(knots.data(), knots.size());
      for (int i = 0; i < kPoles; ++i)
        for (int j = 0; j < kPoles; ++j) {
          const double u = i / (kPoles - 1.0), v = j / (kPoles - 1.0);
          const double pole[4] = {cx + 100.0 * u, cy + 100.0 * v, 40.0 * std::sin(3.1 * u) * std::sin(3.1 * v), 1.0};
          w.putDoubles(pole, 4);
        }
      w.putInt32(1);  // one loop
      w.putInt32(1);  // of one polyline
      w.putInt32(kLoopPoints);
      for (int i = 0; i < kLoopPoints; ++i) {
        const double a = 2.0 * 3.14159265358979 * i / (kLoopPoints - 1);
        const double uv[2] = {0.5 + 0.45 * std::cos(a), 0.5 + 0.45 * std::sin(a)};
        w.putDoubles(uv, 2);
      }
      w.endRecord();
    }
  } else {
    Point pts[8];
    for (long k = 0; k < count; ++k) {
      const double cx = static_cast<double>((k * 7919) % 1000), cy = static_cast<double>((k * 104729) % 1000);
      for (int p = 0; p < 8; ++p) pts[p] = {cx + 20.0 * std::cos(p * 0.8), cy + 20.0 * std::sin(p * 0.8), 0.0};
      style.colourIndex = static_cast<std::int32_t>(k % 7);
      if (w.writePoints(kRecordPolyline, 8, pts, style) != 0) return 1;
    }
  }
  w.writeSections(w.elementCount(), extents);
  return w.finish() ? 0 : 1;
}
