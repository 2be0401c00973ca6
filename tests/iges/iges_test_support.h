// SPDX-License-Identifier: Apache-2.0
// Support for the IGES importer tests: IGES files written by Open CASCADE
// from shapes built in code, runs of the importer, and the records of the
// drawing it wrote, read back through the drawing reader.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <IGESData_IGESModel.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include "iges/import_driver.h"
#include "model/reader/drawing_reader.h"
#include "tests/support/files.h"
#include "tests/support/program.h"

namespace varno::iges::test {

// A fresh, empty folder for one test, under the build folder.
std::string freshFolder(const std::string& name);

// Writes the shapes, each as its own independent entity, to an IGES file.
// brep false writes faces as trimmed surfaces, true as B-rep solids and
// shells. tweak may change the model's entities before the file is written.
void writeIges(const std::string& path, const std::vector<TopoDS_Shape>& shapes, bool brep = false,
               const std::function<void(const Handle(IGESData_IGESModel) &)>& tweak = {});

struct ImportRun {
  int exitCode = -1;
  std::string console;
  std::string log;                      // empty when no log was written
  std::vector<std::uint8_t> drawing;    // empty when no drawing was written
  std::vector<reader::Record> records;  // views into drawing
  std::string readError;                // set when the drawing does not read back

  std::vector<std::string> consoleLines() const;
  std::vector<std::string> logLines() const;
  // Record kinds in file order.
  std::vector<std::int32_t> kinds() const;
};

// The outcome of a run that ended with exitCode and printed console: the
// log beside output and the drawing's records.
ImportRun collectRun(int exitCode, const std::string& console, const std::string& output);

// Expects run `other` (of output otherOutput) to have the exit code, console,
// log (the output's name aside) and drawing (its creation time and date
// aside) of run `one` (of output oneOutput), and one to have a drawing.
void expectSameOutcome(const ImportRun& one, const std::string& oneOutput, const ImportRun& other,
                       const std::string& otherOutput);

// Runs the importer in this process with the program name "cadimport", with
// the given number of worker processes (kAutomaticWorkers: as cadimport).
ImportRun runImporter(const std::string& input, const std::string& output, int workers = kAutomaticWorkers);

// Runs the program with the arguments (each passed as it is, whatever
// characters it holds) under the sanitizer options below; out holds what it
// printed on standard output.
varno::test::ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments);

// For programs started by the tests under the sanitizers: adds the leak
// suppressions of Open CASCADE (tests/iges/lsan.supp) unless suppressions
// are already given, and the full malloc stacks that they need.
void prepareChildSanitizerOptions();

using varno::test::readFile;
using varno::test::readText;
using varno::test::writeFile;
std::vector<std::string> splitLines(const std::string& text);  // "\n"-ended lines

// --- Evaluation of the records as drawn. ---

// The point of a rational B-spline of this degree, flat knots and poles at
// parameter t (knots clamped at both ends; t inside the knot range).
gp_Pnt evaluateSplineCurve(int degree, const reader::DoubleArray& knots, const reader::PoleArray& poles, double t);
gp_Pnt evaluateSplineSurface(const reader::SplineSurfacePayload& s, double u, double v);
// The arc's point at angle a (degrees) through its frame matrix.
gp_Pnt evaluateArc(const reader::ArcPayload& arc, double degrees);

// Smallest distance from p to the shape (its vertices, edges and faces).
double distanceToShape(const gp_Pnt& p, const TopoDS_Shape& shape);
// Largest extent of the shape's bounding box.
double shapeSize(const TopoDS_Shape& shape);

}  // namespace varno::iges::test
