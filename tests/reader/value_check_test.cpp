#include "model/reader/value_check.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/drawing_bytes.h"
#include "tests/reader/flat_bytes.h"

namespace {

using namespace varno::reader;
using varno::test::offsetText;
using varno::test::patchInt32;

void patchDouble(std::vector<std::uint8_t>& b, std::size_t at, double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; ++i) b.at(at + i) = static_cast<std::uint8_t>(u >> (8 * i));
}

// A flat writer's file: a polyline and an arc, from emfimport; or, with
// section 3, from glyphsheet.
varno::testing::FlatFile flatFile(varno::converter::SectionLayout layout) {
  using namespace varno::converter;
  varno::testing::FlatFile f;
  varno::testing::writeFlat(f, layout, [](FlatWriter& w) {
    const double line[6] = {0, 0, 0, 5, 5, 0};
    EXPECT_EQ(w.writeElement(kRecordPolyline, 2, line), 0);
    double arc[20] = {1, 2, 0, 3};
    arc[4] = arc[9] = arc[14] = arc[19] = 1.0;
    EXPECT_EQ(w.writeElement(kRecordArc, 0, arc), 0);
  });
  return f;
}

struct StrictCase {
  const char* name;
  enum { Model, Flat, Glyph } file;
  std::function<void(std::vector<std::uint8_t>&, const std::vector<std::size_t>&)> damage;
  const char* field;
  std::function<std::string(const std::vector<std::size_t>&)> message;
};

std::string at(std::size_t sequence, std::size_t offset) {
  return "record " + std::to_string(sequence) + " at offset " + offsetText(offset) + ": ";
}

// Each damage leaves the file sound in its layout; only the strict check
// refuses it, with one message naming the part or record and the field.
TEST(StrictCheck, DamagedValuesAreNamedWithTheirField) {
  using B = std::vector<std::uint8_t>;
  using O = std::vector<std::size_t>;
  auto fixed = [](std::string m) { return [m](const O&) { return m; }; };
  const std::size_t flat0 = 404, flat1 = 404 + 164;  // the flat file's records
  const StrictCase cases[] = {
      // Header and layer section.
      {"word 2", StrictCase::Model, [](B& b, const O&) { patchInt32(b, 8, 2); }, "revision",
       fixed("header: word 2 is 2; every writer writes 1")},
      {"model source kind", StrictCase::Model, [](B& b, const O&) { patchInt32(b, 24, 13); }, "sourceKind",
       fixed("header: source kind 13 is written by no converter with the model writer (0)")},
      {"flat source kind", StrictCase::Flat, [](B& b, const O&) { patchInt32(b, 24, 12); }, "sourceKind",
       fixed("header: source kind 12 is written by no converter with the flat writer (11, 13, 14, 100)")},
      {"model creation time", StrictCase::Model, [](B& b, const O&) { patchInt32(b, 16, 5); }, "creationTime",
       fixed("header: creation time is 5; the model writer writes 0")},
      {"model word 5", StrictCase::Model, [](B& b, const O&) { patchInt32(b, 20, -1); }, "writerMark",
       fixed("header: word 5 is -1; the model writer writes 0")},
      {"flat word 5", StrictCase::Flat, [](B& b, const O&) { patchInt32(b, 20, 0); }, "writerMark",
       fixed("header: word 5 is 0; the flat writer writes -1")},
      {"reserved header byte", StrictCase::Model, [](B& b, const O&) { b[60] = 1; }, "reserved",
       fixed("header: reserved byte at offset 60 (0x3C) is 1, not 0")},
      {"section 3 elsewhere", StrictCase::Glyph, [](B& b, const O&) { patchInt32(b, 24, 13); }, "sourceKind",
       fixed("header: section 3 is listed, but only glyphsheet (source kind 100) writes it")},
      {"section 3 value", StrictCase::Glyph, [](B& b, const O&) { patchDouble(b, 412, 4.0); }, "value",
       fixed("section 3 at offset 412 (0x19C): value is 4, not 5")},
      {"extents inverted", StrictCase::Model, [](B& b, const O&) { patchDouble(b, 148, 200); }, "extents",
       fixed("layer section at offset 148 (0x94): extents x min 200 is greater than max 100")},
      {"extents not finite", StrictCase::Model, [](B& b, const O&) { patchDouble(b, 148 + 24, NAN); }, "extents",
       fixed("layer section at offset 148 (0x94): extents y max is nan, not a finite number")},
      {"model date", StrictCase::Model, [](B& b, const O&) { patchDouble(b, 148 + 52, 1.5); }, "date",
       fixed("layer section at offset 148 (0x94): date is 1.5; the model writer writes 0")},
      {"flat date", StrictCase::Flat, [](B& b, const O&) { patchDouble(b, 148 + 52, -1); }, "date",
       fixed("layer section at offset 148 (0x94): date is -1, not a day since 1899-12-30")},
      {"layer flag", StrictCase::Model, [](B& b, const O&) { patchInt32(b, 148 + 68 + 160 + 12, 0); }, "layerFlags",
       fixed("layer section at offset 148 (0x94): layer 3 flag is 0, not 1")},
      // Fixed words of the common element header.
      {"reserved double", StrictCase::Model, [](B& b, const O& o) { patchDouble(b, o[1] + 8, 1); }, "reserved",
       [](const O& o) { return at(1, o[1]) + "reserved double at record offset 8 is 1, not 0"; }},
      {"reserved int 96", StrictCase::Model, [](B& b, const O& o) { patchInt32(b, o[2] + 96, 7); }, "reserved",
       [](const O& o) { return at(2, o[2]) + "reserved int at record offset 96 is 7; every writer writes 0"; }},
      {"model word A", StrictCase::Model, [](B& b, const O& o) { patchInt32(b, o[0] + 20, 1); }, "wordA",
       [](const O& o) { return at(0, o[0]) + "word A is 1; the model writer writes 0"; }},
      {"flat word A", StrictCase::Flat, [](B& b, const O&) { patchInt32(b, 404 + 20, 0); }, "wordA",
       fixed(at(0, flat0) + "word A is 0; the flat writer writes 1")},
      {"flat word B", StrictCase::Flat, [](B& b, const O&) { patchInt32(b, flat1 + 88, 1); }, "wordB",
       fixed(at(1, flat1) + "word B is 1; the flat writer writes 0")},
      {"sub-block count", StrictCase::Model, [](B& b, const O& o) { patchInt32(b, o[3] + 100, 2); }, "subBlockCount",
       [](const O& o) { return at(3, o[3]) + "sub-block count is 2; every writer writes 1"; }},
      {"model pen width", StrictCase::Model, [](B& b, const O& o) { patchDouble(b, o[4] + 80, 0.3); }, "penWidth",
       [](const O& o) { return at(4, o[4]) + "pen width 0.3 is not one of the writers' pen widths"; }},
      {"flat pen width", StrictCase::Flat, [](B& b, const O&) { patchDouble(b, 404 + 80, 0.3); }, "penWidth",
       fixed(at(0, flat0) + "pen width 0.3 is not one of the writers' pen widths")},
      {"flat bounds", StrictCase::Flat, [](B& b, const O&) { patchDouble(b, 404 + 32, 1); }, "bounds",
       fixed(at(0, flat0) + "bounds x is 0 to 1; the flat writer writes 0")},
      {"bounds inverted", StrictCase::Model, [](B& b, const O& o) { patchDouble(b, o[0] + 24 + 16, 5); }, "bounds",
       [](const O& o) { return at(0, o[0]) + "bounds y min 5 is greater than max 2"; }},
      // Payloads.
      {"point far out", StrictCase::Model, [](B& b, const O& o) { patchDouble(b, o[0] + 112, 1e300); }, "position",
       [](const O& o) { return at(0, o[0]) + "point position x is 1e+300, beyond 1e+12"; }},
      {"polyline point", StrictCase::Model, [](B& b, const O& o) { patchDouble(b, o[1] + 116 + 32, INFINITY); },
       "points", [](const O& o) { return at(1, o[1]) + "point 1 y is inf, not a finite number"; }},
      {"negative radius", StrictCase::Model, [](B& b, const O& o) { patchDouble(b, o[2] + 112 + 24, -1); }, "radius",
       [](const O& o) { return at(2, o[2]) + "arc radius -1 is negative"; }},
      {"start angle", StrictCase::Model, [](B& b, const O& o) { patchDouble(b, o[2] + 112 + 32, NAN); }, "startAngle",
       [](const O& o) { return at(2, o[2]) + "arc start angle is nan, not a finite number"; }},
      {"end angle", StrictCase::Flat, [](B& b, const O&) { patchDouble(b, flat1 + 112 + 40, 1e6); }, "endAngle",
       fixed(at(1, flat1) + "arc end angle 1e+06 is beyond 3600 degrees")},
      {"arc frame", StrictCase::Model, [](B& b, const O& o) { patchDouble(b, o[2] + 112 + 52 + 112, 1); }, "matrix",
       [](const O& o) { return at(2, o[2]) + "arc matrix last row is 0 0 1 1, not 0 0 0 1"; }},
      {"text height", StrictCase::Model, [](B& b, const O& o) { patchDouble(b, o[3] + 112 + 62, 0); }, "height",
       [](const O& o) { return at(3, o[3]) + "text height 0 is not a positive size"; }},
      {"knots out of order", StrictCase::Model, [](B& b, const O& o) { patchDouble(b, o[4] + 124 + 24, -1); }, "knots",
       [](const O& o) { return at(4, o[4]) + "spline curve knot 3 (-1) is less than the knot before it (0)"; }},
      {"pole weight", StrictCase::Model, [](B& b, const O& o) { patchDouble(b, o[4] + 124 + 48 + 32 + 24, 0); },
       "poles",
       [](const O& o) { return at(4, o[4]) + "spline curve pole 1 weight is 0, not a positive finite number"; }},
      {"surface v knots", StrictCase::Model, [](B& b, const O& o) { patchDouble(b, o[5] + 136 + 32 + 16, -1); },
       "vKnots",
       [](const O& o) { return at(5, o[5]) + "spline surface v knot 2 (-1) is less than the knot before it (0)"; }},
      {"trim point", StrictCase::Model, [](B& b, const O& o) { patchDouble(b, o[5] + 136 + 64 + 128 + 12 + 16, NAN); },
       "trimLoops",
       [](const O& o) {
         return at(5, o[5]) + "spline surface trim loop 0 polyline 0 point 1 u is nan, not a finite number";
       }},
      {"facet vertex", StrictCase::Model, [](B& b, const O& o) { patchDouble(b, o[6] + 116 + 48, -INFINITY); },
       "facets", [](const O& o) { return at(6, o[6]) + "facet 0 vertex 2 x is -inf, not a finite number"; }},
  };
  for (const StrictCase& c : cases) {
    SCOPED_TRACE(c.name);
    varno::test::BuiltFile model = varno::test::everyKind();
    std::vector<std::uint8_t> bytes =
        c.file == StrictCase::Model
            ? model.bytes
            : flatFile(c.file == StrictCase::Flat ? varno::converter::SectionLayout::Standard
                                                  : varno::converter::SectionLayout::WithSection3)
                  .bytes;
    ReadError fault;
    ASSERT_TRUE(checkDrawing(bytes.data(), bytes.size(), nullptr, fault, CheckLevel::Strict)) << fault.message();
    c.damage(bytes, model.offsets);
    ASSERT_TRUE(checkDrawing(bytes.data(), bytes.size(), nullptr, fault)) << fault.message();
    EXPECT_FALSE(checkDrawing(bytes.data(), bytes.size(), nullptr, fault, CheckLevel::Strict));
    EXPECT_EQ(fault.message(), c.message(model.offsets));
    EXPECT_STREQ(fault.field, c.field);
    EXPECT_LT(fault.fieldOffset, bytes.size());
  }
}

// The converter of a sample file, by its extension ("" for none).
std::string converterFor(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (ext == "emf") return "emfimport";
  if (ext == "wmf") return "wmfimport";
  if (ext == "stl") return "stlimport";
  if (ext == "igs" || ext == "iges") return "cadimport";
  if (ext == "glyph") return "glyphsheet";
  return "";
}

// What the converters write from the real sample files and the examples
// passes the strict check: it refuses nothing that the writers produce.
TEST(StrictCheck, ConvertedSamplesPass) {
  const std::string corpus = VARNO_CORPUS_DIR;
  const std::string folders[] = {corpus + "/emf", corpus + "/wmf", corpus + "/stl", corpus + "/iges",
                                 std::string(VARNO_SOURCE_DIR) + "/examples"};
  const std::string out = ::testing::TempDir() + "strict_" + std::to_string(::getpid()) + ".vno";
  int converted = 0;
  for (const std::string& folder : folders) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) continue;
    while (const dirent* e = ::readdir(dir)) {
      const std::string program = std::string(VARNO_BINARY_DIR) + "/bin/" + converterFor(e->d_name);
      if (converterFor(e->d_name).empty() || ::access(program.c_str(), X_OK) != 0) continue;
      const std::string input = folder + "/" + e->d_name;
      SCOPED_TRACE(input);
      const std::string line = "'" + program + "' '" + input + "' '" + out + "' >/dev/null 2>&1";
      const int status = std::system(line.c_str());
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) continue;  // refused inputs are the converters' tests
      std::vector<std::uint8_t> bytes;
      std::string error;
      ASSERT_TRUE(loadFile(out, bytes, error)) << error;
      ReadError fault;
      EXPECT_TRUE(checkDrawing(bytes.data(), bytes.size(), nullptr, fault, CheckLevel::Strict)) << fault.message();
      ++converted;
    }
    ::closedir(dir);
  }
  std::remove(out.c_str());
  // cadimport leaves its log beside the drawing.
  std::remove((::testing::TempDir() + "strict_" + std::to_string(::getpid()) + ".log").c_str());
  EXPECT_GT(converted, 0);
}

}  // namespace
