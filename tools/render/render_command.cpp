// SPDX-License-Identifier: Apache-2.0
#include "tools/render/render_command.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/processors.h"
#include "model/reader/drawing_reader.h"
#include "model/reader/mapped_file.h"
#include "tools/render/cairo_canvas.h"
#include "tools/render/command_line.h"
#include "tools/render/files.h"
#include "tools/render/pdf_canvas.h"
#include "tools/render/picture.h"
#include "tools/render/svg_canvas.h"

namespace varno::render {
namespace {

// Turns the words of the command line into one picture file. The words are parsed first, and the
// output format is settled from --format or the output's extension before the drawing is opened.
// The drawing is then surveyed and a page planned from the survey; only after both succeed is the
// output created, drawn through the canvas of the chosen format and committed. Each failure prints
// its message to err and comes back as an exit code.
enum class Format { Svg, Png, Pdf };

void printUsage(std::FILE* f) {
  std::fprintf(f,
               "usage: varno %s\n"
               "  Draws the drawing FILE into OUT; the extension of OUT (.svg, .png or .pdf) picks the output.\n"
               "%s"
               "  --format F      svg, png or pdf, for an OUT without that extension (- is standard output)\n"
               "  --help          this text\n"
               "  FILE - reads the drawing from standard input.\n",
               kRenderUsage, kPictureOptionHelp);
}

// Folds ASCII letters only, whatever the locale, so the bytes of a non-ASCII file name pass
// through unchanged.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool endsWith(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  // The strict > wants at least one character before the extension: "a.svg" (5 > 4) matches, a
  // bare ".svg" does not. It also keeps s.size() - n from wrapping round.
  return s.size() > n && s.compare(s.size() - n, n, tail) == 0;
}

// Draws onto cairo's canvas or the PDF page's and finishes the file; false
// (with the message printed) when the canvas could not be made or written.
template <class PageCanvas>
bool drawAndFinish(PageCanvas& canvas, const reader::Drawing& drawing, const Picture& picture, const CommandLine& line,
                   bool& drawn, std::string& error, std::FILE* err) {
  // Canvas faults are kept apart from error, which carries drawing faults: the first are printed
  // here against the output, the second by render() against the input.
  std::string canvasError;
  if (!canvas.ok(canvasError)) {
    std::fprintf(err, "varno render: %s: %s\n", line.output.c_str(), canvasError.c_str());
    return false;
  }
  drawn = drawPicture(drawing, canvas, picture, nullptr, error);
  if (drawn && !canvas.finish(canvasError)) {
    std::fprintf(err, "varno render: cannot write %s: %s\n", line.output.c_str(), canvasError.c_str());
    return false;
  }
  // True does not mean the picture was drawn: a failed drawPicture also ends here, with drawn
  // false and error set, so the caller has to test drawn as well.
  return true;
}

int render(const CommandLine& line, Format format, std::FILE* err) {
  std::string error;
  reader::MappedFile input;
  reader::Drawing drawing;
  if (const int rc = openInput("render", line, input, drawing, err); rc != kExitOk) return rc;
  const bool svg = format == Format::Svg;
  DrawingSurvey survey;
  Picture picture;
  // The || runs planPicture only on a completed survey, and either failure leaves its text in
  // error.
  if (!surveyDrawing(drawing, svg, survey, error) || !planPicture(drawing, survey, line.picture, picture, error)) {
    std::fprintf(err, "%s: %s\n", line.input.c_str(), error.c_str());
    return kExitFault;
  }
  const Page& page = picture.page;
  const Rgb paper = backgroundColour(picture.style.background);

  OutputFile output;
  if (!createOutput("render", line, output, err)) return kExitFault;
  bool drawn = false;
  if (svg) {
    SvgCanvas canvas(output.stream(), page.width, page.height, paper);
    drawn = drawPicture(drawing, canvas, picture, &survey.groupParents, error);
    if (drawn && !canvas.finish()) {
      // errno can still be 0 after a failed finish; EIO then stands in, so the message does not
      // report success.
      std::fprintf(err, "varno render: cannot write %s: %s\n", line.output.c_str(), std::strerror(errno ? errno : EIO));
      return kExitFault;
    }
  } else {
    bool ok = true;
    if (format == Format::Png) {
      CairoCanvas canvas(CairoOutput::Png, output.stream(), page.width, page.height, paper);
      ok = drawAndFinish(canvas, drawing, picture, line, drawn, error, err);
    } else {
      PdfCanvas canvas(output.stream(), page.width, page.height, paper,
                       static_cast<unsigned>(base::usableProcessors()));
      ok = drawAndFinish(canvas, drawing, picture, line, drawn, error, err);
    }
    // Each canvas lives in its own block above, so it is destroyed before the caches are released.
    // This comes before the test of ok so that a failed run releases them too.
    releaseCairoCaches();
    if (!ok) return kExitFault;
  }
  if (!drawn) {
    std::fprintf(err, "%s: %s\n", line.input.c_str(), error.c_str());
    return kExitFault;
  }
  // Reached only with a fully drawn and finished picture; every earlier return leaves the output
  // uncommitted.
  if (!output.commit(error)) {
    std::fprintf(err, "varno render: %s\n", error.c_str());
    return kExitFault;
  }
  return kExitOk;
}

}  // namespace

int renderCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  CommandLine line;
  const int rc = parseCommandLine("render", kRenderUsage, args, line, err);
  if (rc != kExitOk) return rc;
  if (line.help) {
    printUsage(out);
    return kExitOk;
  }
  // Tested after help, so --help together with --3d still prints the usage.
  if (line.threeD) return usageError("render", kRenderUsage, err, "--3d is an option of varno view");
  if (!line.haveOutput || line.output.empty())
    return usageError("render", kRenderUsage, err, "no output given (-o OUT.svg, OUT.png or OUT.pdf)");
  // "-o -" writes to standard output, in the --format given.
  const std::string ext = line.format.empty() ? lower(line.output) : "out." + line.format;
  // A given --format outranks the extension: "-o - --format png" is matched as "out.png", while
  // "-o A.PNG" alone is matched as "a.png". Only this copy is lowercased; line.output keeps its
  // case.
  Format format;
  if (endsWith(ext, ".svg"))
    format = Format::Svg;
  else if (endsWith(ext, ".png"))
    format = Format::Png;
  else if (endsWith(ext, ".pdf"))
    format = Format::Pdf;
  else
    return usageError("render", kRenderUsage, err,
                      "the output " + line.output + " does not end in .svg, .png or .pdf (or use --format)");
  return render(line, format, err);
}

int renderMain(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const int rc = renderCommand(args, out, err);
  // Buffered text may fail to be written only at the flush, which turns a success into a fault; an
  // earlier error code is kept.
  if (std::fflush(out) != 0 && rc == kExitOk) return kExitFault;
  return rc;
}

}  // namespace varno::render
