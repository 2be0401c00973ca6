// SPDX-License-Identifier: Apache-2.0
// `varno render` on any bytes, as the program runs it: the input is a file,
// the picture goes to a file in a private temporary folder. A hash of the
// input picks the view, the shading and the output (SVG mostly; a small
// PNG or PDF for some inputs), so an input always takes the same path.
// Property: exit 0 exactly when the drawing reader finds the file sound,
// else 1 (never 2: the command line is right); a picture exactly on 0; an
// SVG is well-formed and holds no NaN or infinity in its geometry.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/targets/fuzz_targets.h"
#include "model/reader/drawing_reader.h"
#include "tests/support/temp_folder.h"
#include "tools/render/render_command.h"

namespace varno::fuzz {
namespace {

std::string readText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' || c == '.';
}

// The SVG is well-formed XML as far as the renderer writes it (nested
// elements, quoted attributes, one <svg> root, nothing raw after it) and
// its geometry attributes hold finite numbers only.
}  // namespace

Finding checkSvgDocument(const std::string& svg) {
  static const char* const kGeometry[] = {"d",         "x",       "y",         "width",  "height", "stroke-width",
                                          "font-size", "viewBox", "transform", "points", "cx",     "cy",
                                          "r",         "x1",      "y1",        "x2",     "y2"};
  std::vector<std::string> open;
  bool rootSeen = false;
  std::size_t i = 0;
  const std::size_t n = svg.size();
  while (i < n) {
    if (svg[i] != '<') {
      if (open.empty() && !std::isspace(static_cast<unsigned char>(svg[i]))) {
        return "text outside the root element at byte " + std::to_string(i);
      }
      ++i;
      continue;
    }
    if (svg.compare(i, 5, "<?xml") == 0) {
      const std::size_t end = svg.find("?>", i);
      if (end == std::string::npos) return "an unterminated XML declaration";
      i = end + 2;
      continue;
    }
    if (svg.compare(i, 4, "<!--") == 0) {
      const std::size_t end = svg.find("-->", i);
      if (end == std::string::npos) return "an unterminated comment";
      i = end + 3;
      continue;
    }
    const bool closing = i + 1 < n && svg[i + 1] == '/';
    std::size_t j = i + (closing ? 2 : 1);
    const std::size_t nameStart = j;
    while (j < n && isNameChar(svg[j])) ++j;
    const std::string name = svg.substr(nameStart, j - nameStart);
    if (name.empty()) return "a tag without a name at byte " + std::to_string(i);
    if (closing) {
      while (j < n && std::isspace(static_cast<unsigned char>(svg[j]))) ++j;
      if (j >= n || svg[j] != '>') return "a malformed end tag </" + name;
      if (open.empty() || open.back() != name) return "</" + name + "> closes nothing open";
      open.pop_back();
      i = j + 1;
      continue;
    }
    if (open.empty()) {
      if (rootSeen || name != "svg") return "a second root element <" + name + ">";
      rootSeen = true;
    }
    // Attributes: name="value", values without raw quotes or '<'.
    for (;;) {
      while (j < n && std::isspace(static_cast<unsigned char>(svg[j]))) ++j;
      if (j >= n) return "an unterminated <" + name + "> tag";
      if (svg[j] == '>' || svg.compare(j, 2, "/>") == 0) break;
      const std::size_t attrStart = j;
      while (j < n && isNameChar(svg[j])) ++j;
      const std::string attr = svg.substr(attrStart, j - attrStart);
      if (attr.empty() || j + 1 >= n || svg[j] != '=' || svg[j + 1] != '"') {
        return "a malformed attribute in <" + name + "> at byte " + std::to_string(attrStart);
      }
      const std::size_t valueStart = j + 2;
      const std::size_t valueEnd = svg.find('"', valueStart);
      if (valueEnd == std::string::npos) return "an unterminated " + attr + " attribute";
      const std::string value = svg.substr(valueStart, valueEnd - valueStart);
      if (value.find('<') != std::string::npos) return "a raw '<' in the " + attr + " attribute";
      for (const char* geometry : kGeometry) {
        if (attr != geometry) continue;
        for (const char* bad : {"nan", "NaN", "inf", "Inf"}) {
          if (value.find(bad) != std::string::npos) {
            return "the " + attr + " attribute of <" + name + "> is not finite: " + value.substr(0, 60);
          }
        }
      }
      j = valueEnd + 1;
    }
    if (svg[j] == '/') {
      j += 2;
    } else {
      open.push_back(name);
      ++j;
    }
    i = j;
  }
  if (!rootSeen) return "the SVG has no <svg> element";
  if (!open.empty()) return "<" + open.back() + "> is never closed";
  return {};
}

Finding runRenderTarget(const std::uint8_t* data, std::size_t size) {
  static const test::TempFolder folder(std::nothrow, "varno-fuzz-render");
  if (folder.path().empty()) return {};  // no temporary folder here
  const std::string input = folder.file("in.varno").string();
  {
    std::ofstream f(input, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!f) return {};
  }
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  static const char* const kViews[] = {"top", "front", "side", "iso"};
  const char* extension = hash % 16 == 1 ? ".png" : hash % 16 == 2 ? ".pdf" : ".svg";
  const std::string output = folder.file("out").string() + extension;
  std::remove(output.c_str());
  std::vector<std::string> args = {
      input, "-o", output, "--view", kViews[(hash >> 4) % 4], "--background", (hash >> 6) % 2 ? "black" : "white"};
  if ((hash >> 7) % 2) args.push_back("--shade");
  if (extension[1] != 's') args.insert(args.end(), {"--width", "48"});

  std::FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) return {};
  const int exitCode = render::renderCommand(args, sink, sink);
  std::fclose(sink);

  std::string error;
  const bool sound = reader::checkDrawing(data, size, nullptr, error);
  if (exitCode != (sound ? 0 : 1)) {
    return "varno render " + std::string(extension + 1) + " exits " + std::to_string(exitCode) + " on a " +
           (sound ? "sound" : "damaged") + " drawing";
  }
  if (exists(output) != sound) return sound ? "no picture for a sound drawing" : "a picture of a damaged drawing";
  if (sound && extension[1] == 's') return checkSvgDocument(readText(output));
  return {};
}

}  // namespace varno::fuzz
