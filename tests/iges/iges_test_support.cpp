// SPDX-License-Identifier: Apache-2.0
#include "iges_test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <Bnd_Box.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>

#include "cad/conversion.h"
#include "iges/import_driver.h"
#include "model/format/drawing_format.h"

#if defined(__SANITIZE_ADDRESS__)
// The test programs read and write IGES in process, so they meet the leaks
// of Open CASCADE's own parameter tables (see lsan.supp); the Debian
// libraries have no frame pointers, so only full malloc stacks reach them.
// The STEP tests meet the STEP reader's controller tables too, and the STEP
// writer's direction arrays that GeomToStep_MakeDirection never frees.
extern "C" const char* __lsan_default_suppressions() {
  // Each line names a function, and a leak is ignored when its allocation stack contains that
  // name.
  return "leak:MoniTool_TypedValue::AddEnum\nleak:STEPControl_Controller::STEPControl_Controller\n"
         "leak:GeomToStep_MakeDirection::GeomToStep_MakeDirection\n";
}
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif

namespace varno::iges::test {

using namespace varno::cad;

// Changes the environment of this process, which children started later inherit. Calling it again
// adds nothing, because each option is then found already present.
void prepareChildSanitizerOptions() {
  auto extend = [](const char* name, const std::string& option, const char* unless) {
    const char* current = std::getenv(name);
    std::string value = current != nullptr ? current : "";
    // An option already set is kept whatever its value, so a caller's own choice wins.
    if (value.find(unless) != std::string::npos) return;
    // Sanitizer options are separated by colons: "detect_leaks=1" becomes
    // "detect_leaks=1:fast_unwind_on_malloc=0".
    if (!value.empty()) value += ":";
    setenv(name, (value + option).c_str(), 1);
  };
  extend("ASAN_OPTIONS", "fast_unwind_on_malloc=0", "fast_unwind_on_malloc");
  extend("LSAN_OPTIONS", std::string("suppressions=") + VARNO_SOURCE_DIR + "/tests/iges/lsan.supp", "suppressions=");
}

varno::test::ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments) {
  // Has to come before the start of the program, since a sanitizer reads its options at startup.
  prepareChildSanitizerOptions();
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return varno::test::runProgram(argv);
}

std::string freshFolder(const std::string& name) {
  const std::string folder = std::string(VARNO_BINARY_DIR) + "/iges-test-files/" + name;
  // Files of an earlier run are deleted first, so a stale drawing or log cannot pass for a new
  // one. Two tests must not share a name, or one would wipe the other's files.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

void writeIges(const std::string& path, const std::vector<TopoDS_Shape>& shapes, bool brep,
               const std::function<void(const Handle(IGESData_IGESModel) &)>& tweak) {
  IGESControl_Controller::Init();
  IGESControl_Writer writer("MM", brep ? 1 : 0);
  for (const TopoDS_Shape& shape : shapes) writer.AddShape(shape);
  // The model is completed before tweak sees it, and the file is written after tweak so that its
  // changes are included. An empty tweak is skipped.
  writer.ComputeModel();
  if (tweak) tweak(writer.Model());
  writer.Write(path.c_str());
}

// Empty lines are kept, and a final line feed adds no extra entry: "a\n\nb\n" gives "a", "" and
// "b". Empty text gives no lines.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      // The marker makes a missing last line feed visible to any test that compares lines.
      lines.push_back(text.substr(start) + "<no line feed>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> ImportRun::consoleLines() const { return splitLines(console); }
std::vector<std::string> ImportRun::logLines() const { return splitLines(log); }

std::vector<std::int32_t> ImportRun::kinds() const {
  std::vector<std::int32_t> result;
  for (const reader::Record& r : records) result.push_back(r.header.kind);
  return result;
}

ImportRun collectRun(int exitCode, const std::string& console, const std::string& output) {
  ImportRun run;
  run.exitCode = exitCode;
  run.console = console;
  run.log = readText(logPathFor(output));
  // The bytes are stored in the run before they are opened because the records point into them.
  // Moving a run keeps the buffer and so the records, but the records of a copy still point into
  // the original's bytes.
  run.drawing = readFile(output);
  // Without a drawing both records and readError stay empty, so an empty readError alone does not
  // prove that a drawing was written.
  if (!run.drawing.empty()) {
    reader::Drawing drawing;
    if (!reader::Drawing::open(run.drawing.data(), run.drawing.size(), drawing, run.readError)) {
      return run;
    }
    reader::RecordCursor cursor(drawing);
    reader::Record record;
    while (cursor.next(record)) run.records.push_back(record);
    // next also returns false on an error, so failed tells a damaged drawing from its normal end.
    // Records read before the error are kept.
    if (cursor.failed()) run.readError = cursor.error();
  }
  return run;
}

namespace {

// The drawing without its creation time and date.
std::vector<std::uint8_t> timeless(std::vector<std::uint8_t> drawing) {
  namespace f = format;
  // The second condition keeps the write inside a drawing too short to hold the field, including
  // an empty one.
  for (std::size_t i = 0; i < 4 && f::header::kCreationTimeOffset + i < drawing.size(); ++i)
    drawing[f::header::kCreationTimeOffset + i] = 0;
  const std::size_t date = f::kModelLayerSectionOffset + f::layers::kDateOffset;
  for (std::size_t i = 0; i < 8 && date + i < drawing.size(); ++i) drawing[date + i] = 0;
  return drawing;
}

}  // namespace

// Compares the two runs after putting the first output name in place of the second in the log and
// zeroing the time fields in both drawings.
void expectSameOutcome(const ImportRun& one, const std::string& oneOutput, const ImportRun& other,
                       const std::string& otherOutput) {
  EXPECT_EQ(other.exitCode, one.exitCode);
  EXPECT_EQ(other.console, one.console);
  std::string otherLog = other.log;
  // The search resumes behind the inserted name. With "out" replaced by "out2", starting again at
  // the same place would find "out" inside the new text and never finish.
  for (std::size_t at = otherLog.find(otherOutput); at != std::string::npos;
       at = otherLog.find(otherOutput, at + oneOutput.size()))
    otherLog.replace(at, otherOutput.size(), oneOutput);
  EXPECT_EQ(otherLog, one.log);
  EXPECT_EQ(timeless(other.drawing), timeless(one.drawing));
  // Two runs that both failed without a drawing would otherwise count as equal.
  EXPECT_FALSE(one.drawing.empty());
}

ImportRun runImporter(const std::string& input, const std::string& output, int workers) {
  std::ostringstream console;
  const char* argv[] = {"cadimport", input.c_str(), output.c_str()};
  // The output is captured in a string stream, and the argument pointers stay valid because both
  // strings outlive the call.
  const int exitCode = runImport(3, argv, console, workers);
  return collectRun(exitCode, console.str(), output);
}

namespace {

using Homogeneous = std::array<double, 4>;

// De Boor's algorithm on homogeneous points (x·w, y·w, z·w, w).
Homogeneous deBoor(int degree, const reader::DoubleArray& knots, const std::vector<Homogeneous>& points, double t) {
  const int n = static_cast<int>(points.size());
  // Finds the knot span holding t. With degree 3, five points and knots 0, 0, 0, 0, 0.4, 1, 1, 1,
  // 1, t = 0.2 gives k = 3 and t = 0.4 gives k = 4. The limit n - 1 keeps t = 1 in the last span,
  // also k = 4.
  int k = degree;
  while (k < n - 1 && t >= knots[static_cast<size_t>(k + 1)]) ++k;
  std::vector<Homogeneous> d(static_cast<size_t>(degree + 1));
  // Only the degree + 1 points from k - degree to k affect this span: points 0 to 3 for k = 3.
  for (int j = 0; j <= degree; ++j) d[static_cast<size_t>(j)] = points[static_cast<size_t>(j + k - degree)];
  for (int r = 1; r <= degree; ++r) {
    // j runs downwards so that d[j - 1] still holds the value of the previous round when it is
    // blended.
    for (int j = degree; j >= r; --j) {
      const int i = j + k - degree;
      const double left = knots[static_cast<size_t>(i)];
      const double right = knots[static_cast<size_t>(i + 1 + degree - r)];
      // Repeated knots can give an interval of no width, where the division would be 0 / 0.
      const double alpha = right > left ? (t - left) / (right - left) : 0.0;
      for (int c = 0; c < 4; ++c) {
        d[static_cast<size_t>(j)][static_cast<size_t>(c)] =
            (1.0 - alpha) * d[static_cast<size_t>(j - 1)][static_cast<size_t>(c)] +
            alpha * d[static_cast<size_t>(j)][static_cast<size_t>(c)];
      }
    }
  }
  return d[static_cast<size_t>(degree)];
}

// With the coordinates multiplied by the weight, rational points blend linearly. A pole (2, 4, 6)
// of weight 0.5 becomes (1, 2, 3, 0.5), and cartesian divides the weight out again, so it must not
// be zero.
Homogeneous homogeneous(const reader::Pole& p) { return {p.x * p.w, p.y * p.w, p.z * p.w, p.w}; }

gp_Pnt cartesian(const Homogeneous& h) { return gp_Pnt(h[0] / h[3], h[1] / h[3], h[2] / h[3]); }

}  // namespace

gp_Pnt evaluateSplineCurve(int degree, const reader::DoubleArray& knots, const reader::PoleArray& poles, double t) {
  std::vector<Homogeneous> points;
  for (const reader::Pole& p : poles) points.push_back(homogeneous(p));
  return cartesian(deBoor(degree, knots, points, t));
}

// Evaluates each row of poles at v, then the resulting column at u. The row results stay
// homogeneous, since dividing early would lose the weights that the second pass needs.
gp_Pnt evaluateSplineSurface(const reader::SplineSurfacePayload& s, double u, double v) {
  std::vector<Homogeneous> column;
  for (int r = 0; r < s.rows; ++r) {
    std::vector<Homogeneous> row;
    for (int c = 0; c < s.columns; ++c) {
      // Poles are stored row by row: with 4 columns, row 2 and column 1 is pole 9.
      row.push_back(homogeneous(s.poles[static_cast<size_t>(r * s.columns + c)]));
    }
    column.push_back(deBoor(s.vDegree, s.vKnots, row, v));
  }
  return cartesian(deBoor(s.uDegree, s.uKnots, column, u));
}

gp_Pnt evaluateArc(const reader::ArcPayload& arc, double degrees) {
  const double a = degrees * M_PI / 180.0;
  const double local[3] = {arc.centre.x + arc.radius * std::cos(a), arc.centre.y + arc.radius * std::sin(a),
                           arc.centre.z};
  double out[3];
  for (int i = 0; i < 3; ++i) {
    // The matrix holds three rows of four numbers, the fourth being the translation, so entries 3,
    // 7 and 11 shift x, y and z.
    out[i] = arc.matrix[i * 4 + 0] * local[0] + arc.matrix[i * 4 + 1] * local[1] + arc.matrix[i * 4 + 2] * local[2] +
             arc.matrix[i * 4 + 3];
  }
  return gp_Pnt(out[0], out[1], out[2]);
}

double distanceToShape(const gp_Pnt& p, const TopoDS_Shape& shape) {
  BRepExtrema_DistShapeShape distance(BRepBuilderAPI_MakeVertex(p).Vertex(), shape);
  // A failed computation gives a huge distance, so a check against a tolerance fails instead of
  // passing.
  return distance.IsDone() ? distance.Value() : 1e300;
}

double shapeSize(const TopoDS_Shape& shape) {
  Bnd_Box box;
  BRepBndLib::Add(shape, box);
  double x0, y0, z0, x1, y1, z1;
  // Get raises an exception on an empty box, so the shape must contain some geometry. The box
  // includes the shape's tolerances and can be slightly larger than the shape itself.
  box.Get(x0, y0, z0, x1, y1, z1);
  return std::max({x1 - x0, y1 - y0, z1 - z0});
}

}  // namespace varno::iges::test
