#include "model/geometry.h"

#include <cmath>

namespace varno {

float Vector3::length() const { return std::sqrt(x * x + y * y + z * z); }

int32_t Vector3::normalise() {
  const float len = length();
  // The bound is the real 1e-6: the float 1e-6f lies just below it.
  if (!(static_cast<double>(len) >= 1e-6)) return -1;
  x /= len;
  y /= len;
  z /= len;
  return 0;
}

Vector3 Vector3::scaled(float f) const { return Vector3(x * f, y * f, z * f); }

Vector3 Vector3::cross(const Vector3& o) const {
  return Vector3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
}

}  // namespace varno
