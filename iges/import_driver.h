// SPDX-License-Identifier: Apache-2.0
// The main sequence of cadimport: reads an IGES file, logs its global
// section and entities, converts every transferred entity into elements of
// one drawing model and saves the model as a drawing file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

#include <TopoDS_Shape.hxx>

#include "cad/import_run.h"

namespace varno {
class DrawingModel;
}

namespace varno::cad {
class FaceDiagnostics;
}

namespace varno::iges {

using cad::FaceDiagnostics;

// Exit codes, the log path rule and the guarded conversion are those of
// every CAD importer (cad/import_run.h).
using cad::kExitInputUnreadable;
using cad::kExitLogNotOpened;
using cad::kExitSaveFailed;
using cad::kExitSuccess;
using cad::kExitUsage;
using cad::kLogPathBufferSize;
using cad::fillLogPathBuffer;
using cad::logPathFor;

// Stack of the thread that reads and transfers: room for the transfer's
// recursion over kMaxReferenceDepth references, sanitizers included.
constexpr std::size_t kTransferStackSize = std::size_t{256} << 20;

// Treatment of an entity by its IGES type and form.
enum class EntityTreatment { Transferred, NotTransferred, Unfiltered };
[[nodiscard]] EntityTreatment treatmentOf(int32_t type, int32_t form);

// Colour value stored in the graphic attribute for an IGES colour number.
[[nodiscard]] int32_t colourValueFor(int32_t rankColor);
// True when the IGES level is copied into the attribute (0 to 999).
[[nodiscard]] bool levelCopied(int32_t level);

// The text after "-> Geometry " for the new elements at zero-based list
// positions begin to end - 1; empty when there are none.
[[nodiscard]] std::string geometryRange(int32_t begin, int32_t end);

using cad::convertEntityShape;
using cad::prepareOpenCascade;

// Runs the whole sequence with argv[0] as the program name and returns the
// exit code. Console lines go to console, each ended by "\n" and flushed.
// A model of many entities is transferred and converted by as many worker
// processes as the processors this process may use (cad/forked_conversion.h);
// the drawing, the log and the console lines are those of a run on one.
[[nodiscard]] int runImport(int argc, const char* const* argv, std::ostream& console);
// The same with a given number of workers: below 2, everything happens in
// this process, entity by entity; kAutomaticWorkers chooses as runImport
// above (one per processor for a model of 100 entities or more, else none).
constexpr int kAutomaticWorkers = 0;
[[nodiscard]] int runImport(int argc, const char* const* argv, std::ostream& console, int workers);

}  // namespace varno::iges
