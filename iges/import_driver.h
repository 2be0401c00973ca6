// The main sequence of cadimport: reads an IGES file, logs its global
// section and entities, converts every transferred entity into elements of
// one drawing model and saves the model as a drawing file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

#include <TopoDS_Shape.hxx>

namespace varno {
class DrawingModel;
}

namespace varno::cad {
class FaceDiagnostics;
}

namespace varno::iges {

using cad::FaceDiagnostics;

// Exit codes of cadimport.
constexpr int kExitSuccess = 0;
constexpr int kExitUsage = 1;
constexpr int kExitInputUnreadable = 2;
constexpr int kExitSaveFailed = 3;
constexpr int kExitLogNotOpened = 4;

// Stack of the thread that reads and transfers: room for the transfer's
// recursion over kMaxReferenceDepth references, sanitizers included.
constexpr std::size_t kTransferStackSize = std::size_t{256} << 20;

// Size of the log path buffer, terminating NUL included.
constexpr std::size_t kLogPathBufferSize = 256;

// The output path with its file name (what follows the last "/") cut at its
// first ".", followed by ".log"; folder names are never cut.
[[nodiscard]] std::string logPathFor(const std::string& outputPath);
// Copies the log path into the buffer. False (buffer untouched) when it
// does not fit with its terminating NUL.
[[nodiscard]] bool fillLogPathBuffer(const std::string& logPath, char (&buffer)[kLogPathBufferSize]);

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

// Makes signals raised inside Open CASCADE (an access violation, a
// division by zero) come back as exceptions at the nearest guard, keeps
// the interrupt and termination signals as they were, and silences the
// library's own console messages. Done once per process; runImport calls it.
void prepareOpenCascade();

// Converts the shape of one entity into the model. When the conversion
// breaks off with an exception (or a signal inside Open CASCADE), the
// elements it had added are dropped and false is returned.
[[nodiscard]] bool convertEntityShape(DrawingModel& model, const TopoDS_Shape& shape,
                                      FaceDiagnostics& diagnostics);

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
