// SPDX-License-Identifier: Apache-2.0
#include "model/geometry.h"

#include <cmath>

namespace varno {

namespace {

// The squares are summed in double: in float, a component above about 1.8e19
// overflows to an infinite length, and dividing by it leaves a zero vector.
double lengthOf(float x, float y, float z) {
  const double dx = x, dy = y, dz = z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

float Vector3::length() const { return static_cast<float>(lengthOf(x, y, z)); }

int32_t Vector3::normalise() {
  const double len = lengthOf(x, y, z);
  // The bound is the real 1e-6: the float 1e-6f lies just below it. A length
  // that is not finite (an infinite or NaN component) cannot be normalised.
  if (!(len >= 1e-6) || !std::isfinite(len)) return -1;
  x = static_cast<float>(x / len);
  y = static_cast<float>(y / len);
  z = static_cast<float>(z / len);
  return 0;
}

Vector3 Vector3::scaled(float factor) const { return Vector3(x * factor, y * factor, z * factor); }

Vector3 Vector3::cross(const Vector3& o) const {
  return Vector3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
}

}  // namespace varno
