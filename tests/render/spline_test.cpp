// SPDX-License-Identifier: Apache-2.0
// Spline surfaces decoded once: an iso-parameter curve reduced to a curve of
// its own gives the same points as evaluating the surface itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tools/render/spline.h"

namespace varno::render {
namespace {

// Doubles as the file stores them (little-endian, as this machine is).
struct Bytes {
  std::vector<std::uint8_t> data;
  std::size_t add(const std::vector<double>& values) {
    const std::size_t at = data.size();
    data.resize(at + 8 * values.size());
    std::memcpy(data.data() + at, values.data(), 8 * values.size());
    return at;
  }
};

TEST(RenderSpline, IsoCurvesAgreeWithTheSurface) {
  // A rational bicubic by quadratic surface, 5 x 4 poles, an interior knot
  // in u, weights away from 1.
  const std::vector<double> uKnots = {0, 0, 0, 0, 0.4, 1, 1, 1, 1}, vKnots = {0, 0, 0, 0.5, 1, 1, 1};
  std::vector<double> poles;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j)
      poles.insert(poles.end(), {10.0 * i, 7.0 * j + i, std::sin(i * 0.7 + j), 0.5 + 0.3 * ((i + j) % 3)});
  Bytes b;
  const std::size_t uk = b.add(uKnots), vk = b.add(vKnots), p = b.add(poles);
  reader::SplineSurfacePayload payload;
  payload.uDegree = 3;
  payload.vDegree = 2;
  payload.rows = 5;
  payload.columns = 4;
  payload.uKnots = reader::DoubleArray(b.data.data() + uk, uKnots.size());
  payload.vKnots = reader::DoubleArray(b.data.data() + vk, vKnots.size());
  payload.poles = reader::PoleArray(b.data.data() + p, 20);
  SplineSurface surface;
  ASSERT_TRUE(surface.load(payload));
  SplineCurve iso;
  for (bool lineIsU : {true, false}) {
    for (double c : {0.0, 0.25, 0.4, 0.77, 1.0}) {
      ASSERT_TRUE(surface.isoCurve(lineIsU, c, iso));
      for (double t : {0.0, 0.1, 0.5, 0.5001, 0.9, 1.0}) {
        const reader::Point3 a = iso.point(t);
        const reader::Point3 s = lineIsU ? surface.point(c, t) : surface.point(t, c);
        EXPECT_NEAR(a.x, s.x, 1e-9) << lineIsU << " " << c << " " << t;
        EXPECT_NEAR(a.y, s.y, 1e-9) << lineIsU << " " << c << " " << t;
        EXPECT_NEAR(a.z, s.z, 1e-9) << lineIsU << " " << c << " " << t;
      }
    }
  }
  // A corner is its pole (clamped knots), projected by its weight.
  const reader::Point3 corner = surface.point(1.0, 1.0);
  EXPECT_NEAR(corner.x, 40.0, 1e-9);
  EXPECT_NEAR(corner.y, 25.0, 1e-9);
}

TEST(RenderSpline, UnusableBasesAreRefused) {
  Bytes b;
  const std::vector<double> knots = {0, 0, 1, 1};
  const std::size_t k = b.add(knots), p = b.add({0, 0, 0, 1, 1, 1, 0, 1}), flat = b.add({1, 1, 1, 1});
  const reader::DoubleArray good(b.data.data() + k, 4);
  const reader::PoleArray poles(b.data.data() + p, 2);
  SplineCurve curve;
  EXPECT_TRUE(curve.load(1, good, poles));
  EXPECT_FALSE(curve.load(2, good, poles));                                       // too few poles for the degree
  EXPECT_FALSE(curve.load(1, reader::DoubleArray(b.data.data() + k, 3), poles));  // knot count
  EXPECT_FALSE(curve.load(0, good, poles));
  EXPECT_FALSE(curve.load(1, reader::DoubleArray(b.data.data() + flat, 4), poles));  // a domain of no length
}

}  // namespace
}  // namespace varno::render
