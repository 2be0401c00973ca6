// SPDX-License-Identifier: Apache-2.0
// The main sequence of stepimport: reads a STEP file (ISO 10303-21), logs
// its header and its transfer roots, converts the shape of every root, in
// file order, into elements of one drawing model, and saves the model as a
// drawing file. The shape conversion is that of cadimport (cad/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include <TopoDS_Shape.hxx>

#include "cad/conversion.h"
#include "cad/import_run.h"
#include "model/drawing_model.h"

namespace varno::step {

using cad::kExitInputUnreadable;
using cad::kExitLogNotOpened;
using cad::kExitSaveFailed;
using cad::kExitSuccess;
using cad::kExitUsage;

// The colour value every element gets: the value cadimport gives an entity
// without a colour of its own (the reader keeps no presentation).
constexpr int32_t kColourValueNone = 10;

// Why a file is no STEP file the reader can take, told before the reader
// runs. The text is the French log and console line that says so; empty
// when the file may be read.
enum class InputProblem { None, Missing, Empty, NotStep };
[[nodiscard]] InputProblem inputProblemOf(const std::string& path);
[[nodiscard]] const char* problemText(InputProblem problem);

// Converts the shape of one root; when its conversion breaks off (an
// exception or a signal inside Open CASCADE), converts its parts one by one
// instead, in the order and with the placement the traversal gives them,
// so that a part that does not convert costs only itself. Returns how many
// parts were dropped.
[[nodiscard]] int32_t convertRootShape(DrawingModel& model, const TopoDS_Shape& shape,
                                       cad::FaceDiagnostics& diagnostics);

// Runs the whole sequence with argv[0] as the program name and returns the
// exit code. Console lines go to console, each ended by "\n" and flushed.
// The roots of a model of many are transferred and converted by as many
// worker processes as the processors this process may use, at most 16
// (cad/forked_conversion.h, units of roots in step/root_units.h); the
// drawing, the log and the console lines are those of a run on one.
[[nodiscard]] int runImport(int argc, const char* const* argv, std::ostream& console);
// The same with a given number of workers: below 2, everything happens in
// this process, root by root; kAutomaticWorkers chooses as runImport above
// (workers for a model of two units of roots or more, none holding nearly
// all the work, whose roots' transfers meet kEntitiesWorthWorkers entities
// or more), and any other number uses that many workers whenever the
// model has two such units.
constexpr int kAutomaticWorkers = 0;
// Below this many entities met by the roots' transfers, a model converts in
// less time than starting workers takes.
constexpr std::size_t kEntitiesWorthWorkers = 2000;
// beforeWorkerRoot, when given, is called in a worker process before it
// transfers root `rank` (1-based); a test stops a worker there.
using WorkerRootHook = std::function<void(int32_t rank)>;
[[nodiscard]] int runImportWithWorkers(int argc, const char* const* argv, std::ostream& console, int workers,
                                       const WorkerRootHook& beforeWorkerRoot = {});

}  // namespace varno::step
