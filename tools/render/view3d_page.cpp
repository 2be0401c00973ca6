// SPDX-License-Identifier: Apache-2.0
#include "tools/render/view3d_page.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "model/format/little_endian.h"
#include "model/reader/mapped_file.h"
#include "tools/render/files.h"
#include "tools/render/renderer.h"
#include "tools/render/scene.h"
#include "tools/render/view3d_script.h"
#include "tools/render/view_page.h"

namespace varno::render {
namespace {

// Builds a self-contained HTML page that shows a drawing in 3-D. view3d() loads two script
// libraries, opens the drawing, builds its scene and then writes the page front to back: fixed
// markup, record fields, scene data, scripts. writeScene() describes the kinds in JSON and
// writeBlock() adds the numbers of each as base64, tied together by the ids p0, o0, p1, o1 and so
// on. The page is read in order, so the data must come before the scripts that look it up.
constexpr const char* kStyle = R"PAGE(#stage { cursor: default; background: #d8d8d8; }
#stage > canvas { position: absolute; left: 0; top: 0; width: 100%; height: 100%; }
</style></head>
<body>
<div id="bar"><b id="file">)PAGE";

// Closes the element that kStyle leaves open for the file name; the ids here are those the page's
// script looks up.
constexpr const char* kBar = R"PAGE(</b>
<span id="layers">Layers:</span>
<span id="kinds">Kinds:</span>
<button id="fit" type="button" title="key 0">Fit</button>
<span>drag: orbit &middot; right drag or shift and drag: pan &middot; wheel: zoom &middot; click: a record's fields</span></div>
<div id="main"><div id="stage" tabindex="0">
)PAGE";

// A library file to inline, refused when it could end its script element.
bool readScript(const std::string& path, std::string& text, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  if (in) all << in.rdbuf();
  if (!in || all.str().empty()) {
    error = "cannot read " + path + " (the package libjs-three holds it)";
    return false;
  }
  text = all.str();
  // Tag names in HTML ignore case, so the search runs on a lowered copy while the text itself is
  // kept as read.
  std::string lower = text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The closing bracket is left out of the search because a space or slash after the name ends the
  // element too. An opening comment mark matters because it changes how the HTML parser looks for
  // the end of a script.
  if (lower.find("</script") != std::string::npos || lower.find("<!--") != std::string::npos) {
    error = path + " holds text that would end its script element";
    return false;
  }
  return true;
}

// Bytes as base64 in lines of 76 characters.
class Base64Writer {
 public:
  explicit Base64Writer(std::FILE* f) : f_(f) {}
  ~Base64Writer() { finish(); }
  void put(std::uint8_t b) {
    group_[used_++] = b;
    if (used_ == 3) emit(3);
  }
  void finish() {
    if (used_ > 0) emit(used_);
    if (column_ > 0) std::fputc('\n', f_);
    column_ = 0;
  }

 private:
  void emit(int n) {
    static const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Missing bytes count as zero, so nothing from the previous group leaks in. A lone byte 255
    // gives v = 0xFF0000, the indices 63 and 48, and so the text /w==.
    for (int i = n; i < 3; ++i) group_[i] = 0;
    const unsigned v = (unsigned(group_[0]) << 16) | (unsigned(group_[1]) << 8) | group_[2];
    char out[4] = {kAlphabet[(v >> 18) & 63], kAlphabet[(v >> 12) & 63], n > 1 ? kAlphabet[(v >> 6) & 63] : '=',
                   n > 2 ? kAlphabet[v & 63] : '='};
    std::fwrite(out, 1, 4, f_);
    used_ = 0;
    column_ += 4;
    if (column_ >= 76) {
      std::fputc('\n', f_);
      column_ = 0;
    }
  }

  std::FILE* f_;
  std::uint8_t group_[3] = {};
  int used_ = 0;
  int column_ = 0;
};

void putWord(Base64Writer& out, std::uint32_t w) {
  std::uint8_t b[4];
  format::storeU32(b, w);
  for (std::uint8_t x : b) out.put(x);
}

void writeBlock(std::FILE* f, const std::string& id, const SceneKind& k, bool positions) {
  std::fprintf(f, "<script type=\"application/octet-stream\" id=\"%s\">\n", id.c_str());
  {
    // The inner scope ends the writer, and with it the padding and last line break, before the
    // closing tag is written.
    Base64Writer out(f);
    if (positions) {
      for (float v : k.positions) {
        std::uint32_t w;
        std::memcpy(&w, &v, sizeof w);
        putWord(out, w);
      }
    } else {
      for (const SceneOwner& o : k.owners) {
        // Three words per owner; the page steps through them in threes and searches them by first,
        // so owners must be in ascending order of it.
        putWord(out, static_cast<std::uint32_t>(o.sequence));
        putWord(out, o.first);
        putWord(out, o.count);
      }
    }
  }
  std::fputs("</script>\n", f);
}

// A JSON string of raw bytes: printable ASCII kept, the rest escaped, so
// that nothing in it ends the script element.
std::string jsonString(std::string_view s) {
  std::string r = "\"";
  char buf[8];
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      r += '\\';
      r += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F || c == '<' || c == '>' || c == '&') {
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      r += buf;
    } else {
      r += static_cast<char>(c);
    }
  }
  return r + "\"";
}

const char* primitiveName(Primitive p) {
  switch (p) {
    case Primitive::Triangles: return "triangles";
    case Primitive::Segments: return "segments";
    case Primitive::Points: return "points";
  }
  return "points";
}

std::size_t primitiveCount(const SceneKind& k) {
  // Floats per primitive: three vertices, two ends or one point, of three coordinates each. 36
  // floats of triangles make 4.
  const std::size_t per = k.primitive == Primitive::Triangles ? 9 : k.primitive == Primitive::Segments ? 6 : 3;
  return k.positions.size() / per;
}

void writeScene(std::FILE* f, const reader::Drawing& drawing, const Scene& scene, const CommandLine& line) {
  const bool black = line.picture.background == Background::Black;
  std::fprintf(f, "<script type=\"application/json\" id=\"scene\">\n{\"origin\": [%.17g, %.17g, %.17g], ",
               scene.origin[0], scene.origin[1], scene.origin[2]);
  std::fprintf(f, "\"background\": \"%s\", \"ink\": \"%s\", \"mesh\": \"#b4bccb\", \"layers\": [",
               black ? "#000000" : "#ffffff", black ? "#ffffff" : "#000000");
  const std::vector<std::string_view> layers = layerNames(drawing);
  for (std::size_t i = 0; i < layers.size(); ++i) std::fprintf(f, "%s%s", i ? ", " : "", jsonString(layers[i]).c_str());
  std::fputs("],\n\"kinds\": [", f);
  for (std::size_t i = 0; i < scene.kinds.size(); ++i) {
    const SceneKind& k = scene.kinds[i];
    std::fprintf(
        f, "%s\n {\"name\": %s, \"primitive\": \"%s\", \"count\": %zu, \"positions\": \"p%zu\", \"owners\": \"o%zu\"}",
        i ? "," : "", jsonString(k.name).c_str(), primitiveName(k.primitive), primitiveCount(k), i, i);
  }
  std::fputs("]}\n</script>\n", f);
  for (std::size_t i = 0; i < scene.kinds.size(); ++i) {
    writeBlock(f, "p" + std::to_string(i), scene.kinds[i], true);
    writeBlock(f, "o" + std::to_string(i), scene.kinds[i], false);
  }
}

}  // namespace

int view3d(const CommandLine& line, std::FILE* err) {
  std::string error;
  std::string three, orbit;
  // The libraries are read before the output is created, so a missing one ends the command with no
  // page begun.
  if (!readScript(std::string(kThreeJsDir) + "/three.min.js", three, error) ||
      !readScript(std::string(kThreeJsDir) + "/examples/js/controls/OrbitControls.js", orbit, error)) {
    std::fprintf(err, "varno view --3d: %s\n", error.c_str());
    return kExitFault;
  }
  // Being declared before drawing, the mapping outlives it: locals are destroyed in reverse order.
  reader::MappedFile input;
  reader::Drawing drawing;
  if (const int rc = openInput("view", line, input, drawing, err); rc != kExitOk) return rc;
  Scene scene;
  if (!buildScene(drawing, scene, error)) {
    std::fprintf(err, "%s: %s\n", line.input.c_str(), error.c_str());
    return kExitFault;
  }
  OutputFile output;
  if (!createOutput("view", line, output, err)) return kExitFault;
  std::FILE* f = output.stream();
  const std::string name = htmlText(line.input);
  std::fprintf(f, "%s%s</title>\n<style>\n%s%s%s%s%s", kPageHead, name.c_str(), kPageCommonStyle, kStyle, name.c_str(),
               kBar, kPagePanel);
  if (!writeRecordFields(drawing, f, error)) {
    std::fprintf(err, "%s: %s\n", line.input.c_str(), error.c_str());
    return kExitFault;
  }
  std::fputs("</script>\n", f);
  writeScene(f, drawing, scene, line);
  // three.js must run first because the orbit controls attach to the THREE object it defines. The
  // page's own two scripts share the last element, so the strict mode directive covers both.
  std::fprintf(
      f, "<script>\n%s\n</script>\n<script>\n%s\n</script>\n<script>\n\"use strict\";\n%s%s</script>\n</body></html>\n",
      three.c_str(), orbit.c_str(), kPageCommonScript, kView3dScript);
  if (!output.commit(error)) {
    std::fprintf(err, "varno view: %s\n", error.c_str());
    return kExitFault;
  }
  return kExitOk;
}

}  // namespace varno::render
