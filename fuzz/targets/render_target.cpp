// `varno render` on any bytes, as the program runs it: the input is a file,
// the picture goes to a file in a private temporary folder. A hash of the
// input picks the view, the shading and the output (SVG mostly; a small
// PNG or PDF for some inputs), so an input always takes the same path.
// Property: exit 0 exactly when the drawing reader finds the file sound,
// else 1 (never 2: the command line is right); a picture exactly on 0; an
// SVG is complete and holds no NaN or infinity in its geometry.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/targets/fuzz_targets.h"
#include "model/reader/drawing_reader.h"
#include "tools/render/render_command.h"

namespace varno::fuzz {
namespace {

class ScratchFolder {
 public:
  ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/varno-fuzz-render-XXXXXX";
    if (::mkdtemp(&pattern[0]) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    if (path_.empty()) return;
    for (const char* name : {"/in.varno", "/out.svg", "/out.png", "/out.pdf"}) {
      std::remove((path_ + name).c_str());
    }
    ::rmdir(path_.c_str());
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string readText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The geometry attributes of an SVG must hold finite numbers only.
std::string checkSvg(const std::string& svg) {
  if (svg.find("<svg") == std::string::npos) return "the SVG has no <svg> element";
  const std::size_t end = svg.rfind("</svg>");
  if (end == std::string::npos || svg.find_first_not_of(" \r\n", end + 6) != std::string::npos) {
    return "the SVG does not end with </svg>";
  }
  for (const char* attribute : {" d=\"", " x=\"", " y=\"", " width=\"", " height=\"",
                                " stroke-width=\"", " font-size=\"", " viewBox=\"", " transform=\""}) {
    const std::string key(attribute);
    for (std::size_t at = svg.find(key); at != std::string::npos; at = svg.find(key, at + 1)) {
      const std::size_t start = at + key.size();
      const std::size_t close = svg.find('"', start);
      if (close == std::string::npos) return "an unterminated" + key + " attribute";
      const std::string value = svg.substr(start, close - start);
      for (const char* bad : {"nan", "NaN", "inf", "Inf"}) {
        if (value.find(bad) != std::string::npos) {
          return "the SVG attribute" + key + value.substr(0, 60) + "\" is not finite";
        }
      }
    }
  }
  return {};
}

}  // namespace

Finding runRenderTarget(const std::uint8_t* data, std::size_t size) {
  static ScratchFolder folder;
  if (folder.path().empty()) return {};  // no temporary folder here
  const std::string input = folder.path() + "/in.varno";
  {
    std::ofstream f(input, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!f) return {};
  }
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  static const char* const kViews[] = {"top", "front", "side", "iso"};
  const char* extension = hash % 16 == 1 ? ".png" : hash % 16 == 2 ? ".pdf" : ".svg";
  const std::string output = folder.path() + "/out" + extension;
  std::remove(output.c_str());
  std::vector<std::string> args = {input, "-o", output, "--view", kViews[(hash >> 4) % 4],
                                   "--background", (hash >> 6) % 2 ? "black" : "white"};
  if ((hash >> 7) % 2) args.push_back("--shade");
  if (extension[1] != 's') args.insert(args.end(), {"--width", "48"});

  std::FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) return {};
  const int exitCode = render::renderCommand(args, sink, sink);
  std::fclose(sink);

  std::string error;
  const bool sound = reader::checkDrawing(data, size, nullptr, error);
  if (exitCode != (sound ? 0 : 1)) {
    return "varno render " + std::string(extension + 1) + " exits " + std::to_string(exitCode) +
           " on a " + (sound ? "sound" : "damaged") + " drawing";
  }
  if (exists(output) != sound) return sound ? "no picture for a sound drawing" : "a picture of a damaged drawing";
  if (sound && extension[1] == 's') return checkSvg(readText(output));
  return {};
}

}  // namespace varno::fuzz
