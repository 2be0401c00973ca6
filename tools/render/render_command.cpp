#include "tools/render/render_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "model/reader/drawing_reader.h"
#include "model/reader/mapped_file.h"
#include "tools/render/bounds_canvas.h"
#include "tools/render/cairo_canvas.h"
#include "tools/render/renderer.h"
#include "tools/render/svg_canvas.h"

namespace varno::render {
namespace {

enum Exit : int { kOk = 0, kFault = 1, kUsage = 2 };
enum class Format { Svg, Png, Pdf };

struct Options {
  std::string input;
  std::string output;
  Format format = Format::Png;
  View view = View::Top;
  int width = 1600;
  Background background = Background::White;
  bool shade = false;
  bool help = false;
};

void printUsage(std::FILE* f) {
  std::fprintf(f,
               "usage: varno %s\n"
               "  Draws the drawing FILE into OUT; the extension of OUT (.svg, .png or .pdf) picks the output.\n"
               "  --view V        view of 3-D content: top (the XY plane, default), front, side or iso\n"
               "  --width N       picture width in pixels, 1 to 16384 (default 1600)\n"
               "  --background B  white (default) or black; ink of the background's colour is drawn in the other\n"
               "  --shade         fill facets with a light tint by how squarely they face the view (file order,\n"
               "                  not depth sorted)\n"
               "  --help          this text\n",
               kRenderUsage);
}

int usageError(std::FILE* err, const std::string& message) {
  std::fprintf(err, "varno render: %s\n", message.c_str());
  std::fprintf(err, "usage: varno %s\n", kRenderUsage);
  return kUsage;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool endsWith(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return s.size() > n && s.compare(s.size() - n, n, tail) == 0;
}

int parseOptions(const std::vector<std::string>& args, Options& o, std::FILE* err) {
  bool haveOutput = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string word = args[i];
    std::optional<std::string> inlineValue;
    if (word.size() > 2 && word[0] == '-' && word[1] == '-') {
      const std::size_t eq = word.find('=');
      if (eq != std::string::npos) {
        inlineValue = word.substr(eq + 1);
        word.resize(eq);
      }
    }
    auto value = [&](std::string& v) {
      if (inlineValue) {
        v = *inlineValue;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    if (word == "--help" || word == "-h") {
      o.help = true;
    } else if (word == "--shade") {
      o.shade = true;
    } else if (word == "-o" || word == "--output") {
      if (!value(o.output)) return usageError(err, "missing value after " + word);
      haveOutput = true;
    } else if (word == "--view") {
      std::string v;
      if (!value(v)) return usageError(err, "missing value after --view");
      if (v == "top") o.view = View::Top;
      else if (v == "front") o.view = View::Front;
      else if (v == "side") o.view = View::Side;
      else if (v == "iso") o.view = View::Iso;
      else return usageError(err, "unknown view \"" + v + "\" (top, front, side or iso)");
    } else if (word == "--width") {
      std::string v;
      if (!value(v)) return usageError(err, "missing value after --width");
      char* end = nullptr;
      errno = 0;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || errno != 0 || n < 1 || n > kMaxPageSide)
        return usageError(err, "width \"" + v + "\" is not a whole number from 1 to 16384");
      o.width = static_cast<int>(n);
    } else if (word == "--background") {
      std::string v;
      if (!value(v)) return usageError(err, "missing value after --background");
      if (v == "white") o.background = Background::White;
      else if (v == "black") o.background = Background::Black;
      else return usageError(err, "unknown background \"" + v + "\" (white or black)");
    } else if (word.size() > 1 && word[0] == '-') {
      return usageError(err, "unknown option " + args[i]);
    } else if (o.input.empty()) {
      o.input = args[i];
    } else {
      return usageError(err, "more than one drawing file given (" + o.input + ", " + args[i] + ")");
    }
  }
  if (o.help) return kOk;
  if (o.input.empty()) return usageError(err, "no drawing file given");
  if (!haveOutput || o.output.empty()) return usageError(err, "no output given (-o OUT.svg, OUT.png or OUT.pdf)");
  const std::string ext = lower(o.output);
  if (endsWith(ext, ".svg")) o.format = Format::Svg;
  else if (endsWith(ext, ".png")) o.format = Format::Png;
  else if (endsWith(ext, ".pdf")) o.format = Format::Pdf;
  else return usageError(err, "the output " + o.output + " does not end in .svg, .png or .pdf");
  return kOk;
}

// The output under a temporary name in its folder; renamed over the final
// name by commit(), removed otherwise.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() {
    if (file_) std::fclose(file_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }

  bool create(const std::string& path, std::string& error) {
    path_ = path;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string temp = path + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
      const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
      }
      temp_ = temp;
      file_ = fdopen(fd, "wb");
      if (!file_) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
      }
      std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
      return true;
    }
    error = "cannot write " + path + ": no free temporary name beside it";
    return false;
  }

  std::FILE* stream() { return file_; }

  bool commit(std::string& error) {
    const bool bad = std::fflush(file_) != 0 || std::ferror(file_);
    const int e = errno;
    const bool closeFailed = std::fclose(file_) != 0;
    file_ = nullptr;
    if (bad || closeFailed) {
      error = "cannot write " + path_ + ": " + std::strerror(bad ? (e ? e : EIO) : errno);
      return false;
    }
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
      error = "cannot write " + path_ + ": " + std::strerror(errno);
      return false;
    }
    temp_.clear();
    return true;
  }

 private:
  std::string path_;
  std::string temp_;
  std::FILE* file_ = nullptr;
};

// Pass 1: the bounds of what is drawn and, for SVG structure, the parent of
// every group record.
bool firstPass(const reader::Drawing& drawing, View view, GroupParents* parents, Box2& bounds, std::string& error) {
  BoundsCanvas boundsCanvas;
  Renderer renderer(boundsCanvas, view, Background::White, PageTransform{}, nullptr);
  renderer.setCrossArms(false);
  reader::RecordCursor cursor(drawing);
  reader::Record record;
  while (cursor.next(record)) {
    if (parents && record.header.kind == format::kRecordGroup && record.header.parentGroup >= 0)
      (*parents)[record.sequence] = record.header.parentGroup;
    renderer.draw(record);
  }
  if (cursor.failed()) {
    error = cursor.error();
    return false;
  }
  // Device coordinates of the identity transform are (x, -y).
  const Box2& b = boundsCanvas.bounds();
  if (!b.empty()) bounds = Box2{b.xmin, b.xmax, -b.ymax, -b.ymin};
  return true;
}

// The page: the extents when what is drawn lies within them; grown to the
// drawn bounds when the drawing spills over them; the drawn bounds alone
// when the extents are unusable or lie apart from everything drawn.
Box2 choosePage(bool extentsUsable, const Box2& extents, const Box2& drawn) {
  if (!extentsUsable) return drawn;
  if (drawn.empty()) return extents;
  const double slack = 0.005 * std::max(extents.xmax - extents.xmin, extents.ymax - extents.ymin);
  if (drawn.xmin >= extents.xmin - slack && drawn.xmax <= extents.xmax + slack && drawn.ymin >= extents.ymin - slack &&
      drawn.ymax <= extents.ymax + slack)
    return extents;
  const bool apart = drawn.xmin > extents.xmax || drawn.xmax < extents.xmin || drawn.ymin > extents.ymax ||
                     drawn.ymax < extents.ymin;
  if (apart) return drawn;
  Box2 both = extents;
  both.add(drawn.xmin, drawn.ymin);
  both.add(drawn.xmax, drawn.ymax);
  return both;
}

// Pass 2: every record onto the canvas, inside the layer groups.
bool drawPass(const reader::Drawing& drawing, Canvas& canvas, const Options& o, const Page& page,
              const GroupParents* parents, std::string& error) {
  const std::vector<std::string_view> layers = layerNames(drawing);
  if (!layers.empty()) canvas.beginLayer(0, layers[0]);
  Renderer renderer(canvas, o.view, o.background, page.transform, parents);
  renderer.setShade(o.shade);
  renderer.setPageSize(page.width, page.height);
  reader::RecordCursor cursor(drawing);
  reader::Record record;
  while (cursor.next(record)) renderer.draw(record);
  renderer.finish();
  if (!layers.empty()) canvas.endLayer();
  for (std::size_t i = 1; i < layers.size(); ++i) {
    canvas.beginLayer(static_cast<std::int32_t>(i), layers[i]);
    canvas.endLayer();
  }
  if (cursor.failed()) {
    error = cursor.error();
    return false;
  }
  return true;
}

int render(const Options& o, std::FILE* err) {
  std::string error;
  reader::MappedFile input;
  if (!input.open(o.input, error, reader::MappedFile::Streams::Read)) {
    std::fprintf(err, "%s\n", error.c_str());
    return kFault;
  }
  struct stat outStat {};
  if (::stat(o.output.c_str(), &outStat) == 0 && input.sameFile(outStat.st_dev, outStat.st_ino)) {
    std::fprintf(err, "varno render: the output %s is the drawing itself\n", o.output.c_str());
    return kUsage;
  }
  reader::Drawing drawing;
  if (!reader::Drawing::open(input.data(), input.size(), drawing, error)) {
    std::fprintf(err, "%s: %s\n", o.input.c_str(), error.c_str());
    return kFault;
  }

  Box2 extents;
  const bool extentsUsable = extentsPage(o.view, drawing.layers().extents, extents);
  GroupParents parents;
  const bool svg = o.format == Format::Svg;
  Box2 drawnBounds;
  if (!firstPass(drawing, o.view, svg ? &parents : nullptr, drawnBounds, error)) {
    std::fprintf(err, "%s: %s\n", o.input.c_str(), error.c_str());
    return kFault;
  }
  const Page page = fitPage(choosePage(extentsUsable, extents, drawnBounds), o.width);
  const Rgb paper = backgroundColour(o.background);

  OutputFile output;
  if (!output.create(o.output, error)) {
    std::fprintf(err, "varno render: %s\n", error.c_str());
    return kFault;
  }
  bool drawn = false;
  if (svg) {
    SvgCanvas canvas(output.stream(), page.width, page.height, paper);
    drawn = drawPass(drawing, canvas, o, page, &parents, error);
    if (drawn && !canvas.finish()) {
      std::fprintf(err, "varno render: cannot write %s: %s\n", o.output.c_str(), std::strerror(errno ? errno : EIO));
      return kFault;
    }
  } else {
    const CairoOutput kind = o.format == Format::Png ? CairoOutput::Png : CairoOutput::Pdf;
    bool ok = true;
    {
      CairoCanvas canvas(kind, output.stream(), page.width, page.height, paper);
      std::string cairoError;
      if (!canvas.ok(cairoError)) {
        std::fprintf(err, "varno render: %s: %s\n", o.output.c_str(), cairoError.c_str());
        ok = false;
      } else {
        drawn = drawPass(drawing, canvas, o, page, nullptr, error);
        if (drawn && !canvas.finish(cairoError)) {
          std::fprintf(err, "varno render: cannot write %s: %s\n", o.output.c_str(), cairoError.c_str());
          ok = false;
        }
      }
    }
    releaseCairoCaches();
    if (!ok) return kFault;
  }
  if (!drawn) {
    std::fprintf(err, "%s: %s\n", o.input.c_str(), error.c_str());
    return kFault;
  }
  if (!output.commit(error)) {
    std::fprintf(err, "varno render: %s\n", error.c_str());
    return kFault;
  }
  return kOk;
}

}  // namespace

int renderCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  Options o;
  const int rc = parseOptions(args, o, err);
  if (rc != kOk) return rc;
  if (o.help) {
    printUsage(out);
    return kOk;
  }
  return render(o, err);
}

int renderMain(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const int rc = renderCommand(args, out, err);
  if (std::fflush(out) != 0 && rc == kOk) return kFault;
  return rc;
}

}  // namespace varno::render
