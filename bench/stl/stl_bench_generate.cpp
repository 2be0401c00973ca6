// SPDX-License-Identifier: Apache-2.0
// Writes a large STL file for the stlimport benchmark:
//   stl_bench_generate binary|ascii FACETS OUT
// The facets tile a wavy surface, so coordinates vary as in a real mesh.
// ASCII numbers are written like "%e" (as many exporters do).
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each facet index becomes twelve floats in facet(), which main encodes as a binary record or as
// ASCII text and puts into this buffer, so that stdio receives blocks of up to 1 MiB. Nothing is
// written on destruction: flush() has to run before fclose, or the tail of the mesh is lost.
struct Out {
  std::FILE* file;
  std::vector<char> buffer = std::vector<char>(1 << 20);
  std::size_t used = 0;
  void put(const char* data, std::size_t size) {
    // Flushing empties the buffer but does not grow it, so one piece must fit in it whole; the
    // largest here is the 80-byte header.
    if (used + size > buffer.size()) flush();
    std::memcpy(buffer.data() + used, data, size);
    used += size;
  }
  void put(const char* text) { put(text, std::strlen(text)); }
  void number(float value) {
    char text[32];
    // to_chars adds no terminating null, so the length comes from result.ptr. 0.25 gives
    // 2.500000e-01.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 6);
    put(text, static_cast<std::size_t>(result.ptr - text));
  }
  void flush() {
    if (used > 0 && std::fwrite(buffer.data(), 1, used, file) != used) {
      std::perror("write");
      std::exit(1);
    }
    used = 0;
  }
};

// Fills v with the normal, then three corners of x, y, z. For i = 8003 the cell is 4001, so column
// and row are both 0.25, and the odd index picks the corners (0.25, 0.25), (0.5, 0.5), (0.25,
// 0.5).
void facet(std::int64_t i, float* v) {
  // Cell (column, row) of a 4000-wide grid, two triangles per cell.
  const std::int64_t cell = i / 2;
  const float column = static_cast<float>(cell % 4000) * 0.25f;
  const float row = static_cast<float>(cell / 4000) * 0.25f;
  const float height = 5.0f * std::sin(column * 0.01f) * std::cos(row * 0.013f);
  // (c, r), (c + 1, r), (c + 1, r + 1) and (c, r), (c + 1, r + 1), (c, r + 1)
  const bool first = i % 2 == 0;
  v[0] = 0.0f;
  v[1] = 0.0f;
  v[2] = 1.0f;
  v[3] = column;
  v[4] = row;
  v[5] = height;
  v[6] = column + 0.25f;
  v[7] = first ? row : row + 0.25f;
  v[8] = height + 0.01f;
  v[9] = first ? column + 0.25f : column;
  v[10] = row + 0.25f;
  v[11] = height - 0.02f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s binary|ascii FACETS OUT\n", argv[0]);
    return 1;
  }
  const bool binary = std::strcmp(argv[1], "binary") == 0;
  const std::int64_t count = std::atoll(argv[2]);
  Out out{std::fopen(argv[3], "wb")};
  // The upper limit keeps the count within the 32-bit field of the binary form; 0 is accepted and
  // gives a mesh without facets.
  if (out.file == nullptr || count < 0 || count > INT32_MAX) {
    std::fprintf(stderr, "cannot write %s\n", argv[3]);
    return 1;
  }
  float v[12];
  if (binary) {
    char header[80] = "benchmark mesh";
    out.put(header, sizeof header);
    const std::uint32_t n = static_cast<std::uint32_t>(count);
    // Shifts fix the little-endian order whatever the host: 300 is stored as 2C 01 00 00.
    const unsigned char countBytes[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                         static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    out.put(reinterpret_cast<const char*>(countBytes), 4);
    for (std::int64_t i = 0; i < count; ++i) {
      facet(i, v);
      // The twelve floats take 48 bytes; the last two, the attribute byte count, stay zero.
      unsigned char record[50] = {};
      for (int k = 0; k < 12; ++k) {
        std::uint32_t b;
        std::memcpy(&b, &v[k], 4);
        for (int j = 0; j < 4; ++j) record[4 * k + j] = static_cast<unsigned char>(b >> (8 * j));
      }
      out.put(reinterpret_cast<const char*>(record), sizeof record);
    }
  } else {
    out.put("solid benchmark\n");
    for (std::int64_t i = 0; i < count; ++i) {
      facet(i, v);
      out.put("  facet normal ");
      for (int k = 0; k < 3; ++k) {
        out.number(v[k]);
        out.put(k < 2 ? " " : "\n");
      }
      out.put("    outer loop\n");
      for (int vertex = 0; vertex < 3; ++vertex) {
        out.put("      vertex ");
        for (int k = 0; k < 3; ++k) {
          // Skips the normal: vertex 2 with k = 1 reads v[10], the third corner's y.
          out.number(v[3 + 3 * vertex + k]);
          out.put(k < 2 ? " " : "\n");
        }
      }
      out.put("    endloop\n  endfacet\n");
    }
    out.put("endsolid benchmark\n");
  }
  out.flush();
  // stdio may still hold data, so a write error can first show up here.
  if (std::fclose(out.file) != 0) {
    std::perror("close");
    return 1;
  }
  return 0;
}
