// SPDX-License-Identifier: Apache-2.0
#include "fuzz/targets/stl_reference.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "model/format/little_endian.h"

namespace varno::fuzz {
namespace {

// Reads STL bytes into facets, trying the ASCII form first and the binary form when that fails.
// The line reader hands the ASCII parser one line at a time and moves a shared position in the
// input. The parser takes a facet as seven lines in fixed order and gives up at the first that
// does not fit.
constexpr std::size_t kMaxLine = 255;

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
  bool atEnd() const { return pos >= size; }
};

enum class End { LineBreak, Limit, EndOfInput };

// One line as the converter reads it; the characters are kept as they are
// (NUL bytes included), sscanf then stops at the first NUL.
End readLine(Input& in, std::string& line) {
  line.clear();
  End end = End::EndOfInput;
  while (!in.atEnd()) {
    // Tested before a character is taken: 255 characters followed by LF end as Limit, and the LF
    // is swallowed below as the extra break.
    if (line.size() == kMaxLine) {
      end = End::Limit;
      break;
    }
    const char c = static_cast<char>(in.data[in.pos++]);
    if (c == '\r' || c == '\n') {
      end = End::LineBreak;
      break;
    }
    line.push_back(c);
  }
  if (!in.atEnd()) {
    const char next = static_cast<char>(in.data[in.pos]);
    if (next == '\r' || next == '\n') ++in.pos;
  }
  return end;
}

// The word begins with the keyword, ignoring case.
bool begins(const char* word, const char* keyword) { return strncasecmp(word, keyword, std::strlen(keyword)) == 0; }

bool readAscii(const std::uint8_t* data, std::size_t size, std::vector<ReferenceFacet>& facets) {
  Input in{data, size};
  std::string line;
  // A first line that runs to the end of the input, such as a bare "solid x", is not taken as
  // ASCII.
  if (readLine(in, line) == End::EndOfInput) return false;
  if (!begins(line.c_str(), "solid")) return false;
  // One byte more than the %255s width, for the terminating NUL.
  char w1[kMaxLine + 1], w2[kMaxLine + 1];
  while (!in.atEnd()) {
    readLine(in, line);
    const char* text = line.c_str();
    if (begins(text, "endsolid")) break;
    if (std::sscanf(text, "%255s %255s", w1, w2) == 2 && begins(w1, "end") && begins(w2, "solid")) break;
    ReferenceFacet f;
    if (std::sscanf(text, "%255s %255s %f %f %f", w1, w2, &f.normal[0], &f.normal[1], &f.normal[2]) != 5 ||
        !begins(w1, "facet") || !begins(w2, "normal")) {
      return false;
    }
    readLine(in, line);
    if (std::sscanf(line.c_str(), "%255s %255s", w1, w2) != 2 || !begins(w1, "outer") || !begins(w2, "loop")) {
      return false;
    }
    for (auto& v : f.vertex) {
      readLine(in, line);
      if (std::sscanf(line.c_str(), "%255s %f %f %f", w1, &v[0], &v[1], &v[2]) != 4 || !begins(w1, "vertex")) {
        return false;
      }
    }
    readLine(in, line);
    if (std::sscanf(line.c_str(), "%255s", w1) != 1 || !begins(w1, "endloop")) return false;
    readLine(in, line);
    if (std::sscanf(line.c_str(), "%255s", w1) != 1 || !begins(w1, "endfacet")) return false;
    facets.push_back(f);
  }
  // Input that ends right after a complete facet, without an endsolid line, is accepted too.
  return true;
}

using varno::format::loadFloat;

bool readBinary(const std::uint8_t* data, std::size_t size, std::vector<ReferenceFacet>& facets) {
  if (size < 84) return false;
  const std::int32_t count = varno::format::loadI32(data + 80);
  // A zero or negative count is a readable file without facets.
  if (count <= 0) return true;
  // Widened to 64 bits so the product cannot overflow. With 184 bytes, 100 follow the count: two
  // facets fit, three are refused.
  if (static_cast<std::uint64_t>(count) * 50 > size - 84) return false;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t* p = data + 84 + 50 * static_cast<std::size_t>(i);
    ReferenceFacet f;
    for (int k = 0; k < 3; ++k) f.normal[k] = loadFloat(p + 4 * k);
    for (int v = 0; v < 3; ++v) {
      for (int k = 0; k < 3; ++k) f.vertex[v][k] = loadFloat(p + 12 + 12 * v + 4 * k);
    }
    facets.push_back(f);
  }
  return true;
}

}  // namespace

ReferenceStl readStlReference(const std::uint8_t* data, std::size_t size) {
  // Process-wide setting; sscanf's %f then takes '.' as the decimal point.
  std::setlocale(LC_NUMERIC, "C");
  ReferenceStl r;
  if (readAscii(data, size, r.facets)) {
    r.ok = r.ascii = true;
    return r;
  }
  // The ASCII attempt may have stored facets before it failed.
  r.facets.clear();
  r.ok = readBinary(data, size, r.facets);
  if (!r.ok) r.facets.clear();
  return r;
}

}  // namespace varno::fuzz
