// SPDX-License-Identifier: Apache-2.0
// Geometry values of the drawing model, held as single-precision floats.
#pragma once

#include <cstdint>

#include "model/export.h"

namespace varno {

class VARNO_API Point3 {
 public:
  Point3() = default;
  Point3(float px, float py, float pz) : x(px), y(py), z(pz) {}
  Point3(const Point3&) = default;
  Point3& operator=(const Point3&) = default;
  virtual ~Point3() = default;

  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

class VARNO_API Vector3 {
 public:
  Vector3() = default;
  Vector3(float px, float py, float pz) : x(px), y(py), z(pz) {}
  Vector3(const Vector3&) = default;
  Vector3& operator=(const Vector3&) = default;
  virtual ~Vector3() = default;

  // sqrt(x² + y² + z²).
  float length() const;
  // Divides by the length when it is at least 1e-6 and returns 0; otherwise
  // returns -1 and leaves the vector unchanged.
  [[nodiscard]] int32_t normalise();
  // A new vector with every component multiplied by f.
  Vector3 scaled(float factor) const;
  // this × other.
  Vector3 cross(const Vector3& other) const;

  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

class VARNO_API WeightedPoint {
 public:
  WeightedPoint() = default;
  WeightedPoint(float px, float py, float pz, float pw) : x(px), y(py), z(pz), w(pw) {}
  WeightedPoint(const WeightedPoint&) = default;
  WeightedPoint& operator=(const WeightedPoint&) = default;
  virtual ~WeightedPoint() = default;

  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;  // weight
};

class VARNO_API Point2 {
 public:
  Point2() = default;
  Point2(float pu, float pv) : u(pu), v(pv) {}
  Point2(const Point2&) = default;
  Point2& operator=(const Point2&) = default;
  virtual ~Point2() = default;

  float u = 0.0f;
  float v = 0.0f;
};

}  // namespace varno
