// Byte-built drawing files for the reader tests: the model writer's layout
// (header word 3 = 2, layer count, eight layers "DESSIN".."PLAN4") with any
// records, and little helpers to patch fields in place.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace varno::testing {

class Bytes {
 public:
  std::vector<std::uint8_t> data;

  void i32(std::int32_t v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
  }
  void f64(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) data.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
  }
  void raw(const void* p, std::size_t n) {
    auto* b = static_cast<const std::uint8_t*>(p);
    data.insert(data.end(), b, b + n);
  }
  void name(const std::string& s, std::size_t width) {
    std::vector<std::uint8_t> field(width, 0);
    std::memcpy(field.data(), s.data(), s.size() < width ? s.size() : width);
    raw(field.data(), width);
  }
  void points(std::initializer_list<double> xyz) {
    for (double v : xyz) f64(v);
  }
  std::size_t size() const { return data.size(); }
};

inline void patchInt32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(u >> (8 * i));
}

struct TestRecord {
  std::int32_t kind = 0;
  std::vector<std::uint8_t> payload;
  std::int32_t colour = 1;
  std::int32_t lineStyle = 0;
  std::int32_t parent = -1;
  double bounds[6] = {0, 0, 0, 0, 0, 0};
};

struct BuiltFile {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> offsets;  // of each record
};

// A file of the model writer's layout holding the records in order.
inline BuiltFile buildModelFile(const std::vector<TestRecord>& records) {
  Bytes b;
  b.raw("ONRV", 4);
  b.i32(1);
  b.i32(1);
  b.i32(2);
  b.i32(0);
  b.i32(0);
  b.i32(0);
  b.data.resize(128, 0);
  b.i32(2);
  b.i32(1);
  b.i32(148);
  b.i32(2);
  b.i32(408);
  const auto count = static_cast<std::int32_t>(records.size());
  for (double e : {0.0, 100.0, 0.0, 100.0, 0.0, 100.0}) b.f64(e);
  b.i32(count);
  b.f64(0.0);
  b.i32(count);
  b.i32(8);
  for (const char* n : {"DESSIN", "TEXTE", "COTATION", "HACHURE", "PLAN1", "PLAN2", "PLAN3", "PLAN4"}) b.name(n, 20);
  for (int i = 0; i < 8; ++i) b.i32(1);
  BuiltFile out;
  for (const TestRecord& r : records) {
    out.offsets.push_back(b.size());
    b.i32(r.kind);
    b.i32(static_cast<std::int32_t>(112 + r.payload.size()));
    b.f64(0.0);
    b.i32(0);
    b.i32(0);
    for (double v : r.bounds) b.f64(v);
    b.i32(r.colour);
    b.i32(r.lineStyle);
    b.f64(0.35);
    b.i32(1);
    b.i32(r.parent);
    b.i32(0);
    b.i32(1);
    b.i32(1);
    b.i32(static_cast<std::int32_t>(b.size() + 4));
    b.raw(r.payload.data(), r.payload.size());
  }
  out.bytes = std::move(b.data);
  return out;
}

// Payload builders.
inline std::vector<std::uint8_t> pointPayload(double x, double y, double z) {
  Bytes b;
  b.points({x, y, z});
  return b.data;
}

inline std::vector<std::uint8_t> pointListPayload(std::initializer_list<double> xyz) {
  Bytes b;
  b.i32(static_cast<std::int32_t>(xyz.size() / 3));
  b.points(xyz);
  return b.data;
}

inline std::vector<std::uint8_t> groupPayload(std::initializer_list<std::int32_t> members) {
  Bytes b;
  b.i32(static_cast<std::int32_t>(members.size()));
  for (std::int32_t m : members) b.i32(m);
  return b.data;
}

}  // namespace varno::testing
