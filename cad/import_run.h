// SPDX-License-Identifier: Apache-2.0
// Pieces of an importer's main sequence that do not depend on the exchange
// format: exit codes, the log beside the drawing and its lines, console
// lines, the preparation of Open CASCADE, the guarded conversion of one
// transferred shape and the save of the model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <string>

#include <TopoDS_Shape.hxx>

#include "model/drawing_model.h"

namespace varno::cad {

class FaceDiagnostics;

// Exit codes of the CAD importers.
constexpr int kExitSuccess = 0;
constexpr int kExitUsage = 1;
constexpr int kExitInputUnreadable = 2;
constexpr int kExitSaveFailed = 3;
constexpr int kExitLogNotOpened = 4;

// Size of the log path buffer, terminating NUL included.
constexpr std::size_t kLogPathBufferSize = 256;

// The output path with its file name (what follows the last "/") cut at its
// first ".", followed by ".log"; folder names are never cut.
[[nodiscard]] std::string logPathFor(const std::string& outputPath);
// Copies the log path into the buffer. False (buffer untouched) when it
// does not fit with its terminating NUL.
[[nodiscard]] bool fillLogPathBuffer(const std::string& logPath, char (&buffer)[kLogPathBufferSize]);

// Lines of the log file: each ends with a single line feed and is flushed.
class ImportLog {
 public:
  explicit ImportLog(const char* path);
  bool opened() const { return static_cast<bool>(stream_); }
  std::ostream& text() { return stream_; }
  void endLine();
  void line(const std::string& text);
  void close() { stream_.close(); }

 private:
  std::ofstream stream_;
};

// The log's first lines: an empty line, the title ("IMPORTATION " and the
// format's name, centred as the importers write it), the command line
// under its heading, and an empty line.
void writeLogTitle(ImportLog& log, const std::string& format, const std::string& program, const std::string& input,
                   const std::string& output);

// One console line, ended by "\n" and flushed.
void consoleLine(std::ostream& console, const std::string& text);

// True for a regular file that holds at least one byte.
[[nodiscard]] bool isReadableFile(const std::string& path);

// Opens the log beside the output; null, after the console message, when
// its path does not fit the buffer or the file cannot be opened.
[[nodiscard]] std::unique_ptr<ImportLog> openLog(const std::string& output, std::ostream& console);

// Makes signals raised inside Open CASCADE (an access violation, a
// division by zero) come back as exceptions at the nearest guard, keeps
// the interrupt and termination signals as they were, and silences the
// library's own console messages. Done once per process.
void prepareOpenCascade();

// Converts the shape of one entity into the model. When the conversion
// breaks off with an exception (or a signal inside Open CASCADE), the
// elements it had added are dropped and false is returned.
[[nodiscard]] bool convertEntityShape(DrawingModel& model, const TopoDS_Shape& shape, FaceDiagnostics& diagnostics);

// Saves the model as the drawing file and ends the log: the exit code
// (kExitSuccess, or kExitSaveFailed after the console line).
[[nodiscard]] int saveDrawing(ElementList& list, const std::string& output, ImportLog& log, std::ostream& console);

}  // namespace varno::cad
