// SPDX-License-Identifier: Apache-2.0
#include "tools/render/command_line.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <utility>

namespace varno::render {

// Turns a command's arguments into a CommandLine and opens the files it names. parseCommandLine
// fills the structure, openInput then maps and reads the drawing, and createOutput opens the
// result. Messages go to the given err stream; parsing and opening the input return an exit code
// that separates a wrong command line from a faulty file. openInput also compares the output path
// with the input, so it belongs before createOutput, while that path still shows what was there.
const char* const kPictureOptionHelp =
    "  --view V        view of 3-D content: top (the XY plane), front, side or iso; default iso for\n"
    "                  meshes (drawings of facet sets only) and for CAD models whose z extent is more\n"
    "                  than a twentieth of the larger of x and y, top for everything else\n"
    "  --fit F         content (default): the page is what is drawn, with a 2 % margin; extents: the\n"
    "                  drawing's extents, grown to what is drawn when it spills over them\n"
    "  --lines L       pen: each record's pen width, a drawing unit taken as a millimetre; hairline:\n"
    "                  one pixel. Default pen for 2-D drawings (metafiles, glyph sheets), whose pens\n"
    "                  are part of the picture; hairline for meshes and CAD models, whose pens are\n"
    "                  nominal and would fill small or dense parts\n"
    "  --shade         fill facets with a tint by the light they catch, far ones first, edges thin\n"
    "  --no-shade      facets as outlines; default shaded for meshes, outlines otherwise\n"
    "  --width N       picture width in pixels, 1 to 16384 (default 1600)\n"
    "  --size WxH      the picture as large as fits inside W by H pixels (1 to 16384 each),\n"
    "                  keeping its aspect; instead of --width\n"
    "  --background B  white (default) or black; ink of the background's colour is drawn in the other\n";

namespace {

// A whole number from 1 to kMaxPageSide, all of text.
bool pageSide(const std::string& text, int& side) {
  // strtol alone would accept " 800" and "+800", hence the test for a leading digit; the test of
  // *end refuses "800px". A number too large for long shows only in errno, which strtol does not
  // clear on success, so it is zeroed first.
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 || n < 1 || n > kMaxPageSide)
    return false;
  side = static_cast<int>(n);
  return true;
}

}  // namespace

// Splits at the first x: "800x600" gives 800 and 600, while "800x600x2" fails because "600x2" is
// no number, and "800x" because its second part is empty. Both sides are read into locals, so
// "800x0" leaves width and height untouched.
bool parseSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  int w = 0, h = 0;
  if (!pageSide(text.substr(0, x), w) || !pageSide(text.substr(x + 1), h)) return false;
  width = w;
  height = h;
  return true;
}

// Returns the exit code so that a caller can report and leave in one statement. usage is printed
// straight after "varno ", so it has to begin with the command's own name.
int usageError(const char* command, const char* usage, std::FILE* err, const std::string& message) {
  std::fprintf(err, "varno %s: %s\n", command, message.c_str());
  std::fprintf(err, "usage: varno %s\n", usage);
  return kExitUsage;
}

// Fills input and drawing, which belong to the caller, and returns kExitOk only when both opened.
// A file that cannot be opened or read as a drawing is kExitFault; naming the drawing as its own
// output is kExitUsage.
int openInput(const char* command, const CommandLine& line, reader::MappedFile& input, reader::Drawing& drawing,
              std::FILE* err) {
  std::string error;
  if (!input.open(line.input, error, reader::MappedFile::Streams::Read)) {
    std::fprintf(err, "%s\n", error.c_str());
    return kExitFault;
  }
  struct stat outStat {};
  // Device and inode are compared rather than names, so "a" and "./a", or a link to the drawing,
  // count as the same file. When stat fails, as for an output that does not exist yet, there is
  // nothing to compare and the check passes.
  if (::stat(line.output.c_str(), &outStat) == 0 && input.sameFile(outStat.st_dev, outStat.st_ino)) {
    std::fprintf(err, "varno %s: the output %s is the drawing itself\n", command, line.output.c_str());
    return kExitUsage;
  }
  if (!reader::Drawing::open(input.data(), input.size(), drawing, error)) {
    std::fprintf(err, "%s: %s\n", line.input.c_str(), error.c_str());
    return kExitFault;
  }
  return kExitOk;
}

// The choice named v among choices, into out; false when none is named so.
template <typename Choice>
bool pickChoice(const std::string& v, std::initializer_list<std::pair<const char*, Choice>> choices, Choice& out) {
  // The match is exact and case-sensitive, so "Top" does not name "top". Without a match out keeps
  // its value, which leaves a default in place.
  for (const auto& [name, choice] : choices) {
    if (v == name) {
      out = choice;
      return true;
    }
  }
  return false;
}

// Reports the failure itself but returns a bool, so the exit code is the caller's choice.
bool createOutput(const char* command, const CommandLine& line, OutputFile& output, std::FILE* err) {
  std::string error;
  if (output.create(line.output, error)) return true;
  std::fprintf(err, "varno %s: %s\n", command, error.c_str());
  return false;
}

// Goes through the words once, options and drawing file in any order, and stops at the first
// error, when line may be partly filled. A repeated option overrides the earlier one: "--width 100
// --width 200" gives 200. kExitOk also comes back for a help request, so the caller has to look at
// line.help before using the input.
int parseCommandLine(const char* command, const char* usage, const std::vector<std::string>& args, CommandLine& line,
                     std::FILE* err) {
  auto fail = [&](const std::string& message) { return usageError(command, usage, err, message); };
  PictureOptions& o = line.picture;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string word = args[i];
    std::optional<std::string> inlineValue;
    // Only words with two dashes are split, and at the first "=": "--output=a=b" gives the value
    // "a=b". A short "-o=x" stays whole and ends as an unknown option.
    if (word.size() > 2 && word[0] == '-' && word[1] == '-') {
      const std::size_t eq = word.find('=');
      if (eq != std::string::npos) {
        inlineValue = word.substr(eq + 1);
        word.resize(eq);
      }
    }
    std::string v;
    // Fetches the value of the current option into v. An inline value wins, even an empty one as
    // in "--width="; otherwise the next word is taken and i moves past it, so the loop does not
    // read it again. That word is not inspected: "-o --shade" names an output "--shade".
    auto value = [&]() {
      if (inlineValue) {
        v = *inlineValue;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    if (word == "--help" || word == "-h") {
      line.help = true;
    } else if (word == "--shade" || word == "--no-shade") {
      o.shade = word == "--shade";
    } else if (word == "-o" || word == "--output") {
      if (!value()) return fail("missing value after " + word);
      line.output = v;
      line.haveOutput = true;
    } else if (word == "--format") {
      if (!value()) return fail("missing value after --format");
      if (v != "svg" && v != "png" && v != "pdf") return fail("unknown format \"" + v + "\" (svg, png or pdf)");
      line.format = v;
    } else if (word == "--view") {
      if (!value()) return fail("missing value after --view");
      if (!pickChoice(v, {{"top", View::Top}, {"front", View::Front}, {"side", View::Side}, {"iso", View::Iso}},
                      o.view))
        return fail("unknown view \"" + v + "\" (top, front, side or iso)");
    } else if (word == "--fit") {
      if (!value()) return fail("missing value after --fit");
      if (!pickChoice(v, {{"content", Fit::Content}, {"extents", Fit::Extents}}, o.fit))
        return fail("unknown fit \"" + v + "\" (content or extents)");
    } else if (word == "--lines") {
      if (!value()) return fail("missing value after --lines");
      if (!pickChoice(v, {{"pen", Lines::Pen}, {"hairline", Lines::Hairline}}, o.lines))
        return fail("unknown lines \"" + v + "\" (pen or hairline)");
    } else if (word == "--width") {
      if (!value()) return fail("missing value after --width");
      char* end = nullptr;
      errno = 0;
      // Base 10 keeps a leading zero from meaning octal: "0800" is 800.
      const long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || errno != 0 || n < 1 || n > kMaxPageSide)
        return fail("width \"" + v + "\" is not a whole number from 1 to 16384");
      o.width = static_cast<int>(n);
      line.haveWidth = true;
    } else if (word == "--size") {
      if (!value()) return fail("missing value after --size");
      if (!parseSize(v, o.width, o.height))
        return fail("size \"" + v + "\" is not WxH with whole numbers from 1 to 16384");
      // Noted here and judged after the loop, so a clash with --width is found in either order.
      line.haveSize = true;
    } else if (word == "--3d") {
      line.threeD = true;
    } else if (word == "--background") {
      if (!value()) return fail("missing value after --background");
      if (!pickChoice(v, {{"white", Background::White}, {"black", Background::Black}}, o.background))
        return fail("unknown background \"" + v + "\" (white or black)");
    } else if (word.size() > 1 && word[0] == '-') {
      // Prints args[i] rather than word, which has lost any "=value" part. A lone "-" is too short
      // for this branch and is taken as a file name.
      return fail("unknown option " + args[i]);
    } else if (line.input.empty()) {
      // An empty input doubles as the sign that no file was given yet, so an empty argument counts
      // as none.
      line.input = args[i];
    } else {
      return fail("more than one drawing file given (" + line.input + ", " + args[i] + ")");
    }
  }
  // Comes before the checks for missing or clashing arguments, so "--help" needs no drawing file.
  // A wrong option still fails, because the loop has returned by then.
  if (line.help) return kExitOk;
  if (line.haveWidth && line.haveSize) return fail("--width and --size are two ways to size the picture: give one");
  if (line.input.empty()) return fail("no drawing file given");
  return kExitOk;
}

}  // namespace varno::render
