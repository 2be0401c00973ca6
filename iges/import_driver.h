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
[[nodiscard]] int runImport(int argc, const char* const* argv, std::ostream& console);

}  // namespace varno::iges
