// SPDX-License-Identifier: Apache-2.0
// What one input of a `varno convert` run leaves behind: its summary line,
// the summary file that holds the lines, and the files it may write under
// OUTDIR (drawing, log, stamp), removed again unless the input's
// conversion commits them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "tools/batch/convert_inputs.h"
#include "tools/batch/input_kind.h"

namespace varno::batch {

// What became of one input.
struct Outcome {
  InputKind kind = InputKind::Unknown;
  bool kindKnown = false;  // false: no kind could be told (unreadable)
  Status status = Status::Failed;
  std::optional<int> exit;
  std::string output;
  std::optional<std::int64_t> elements;
  std::string reason;
  std::string warning;       // a converted input with something to say
  bool interrupted = false;  // stopped before it was done: no summary line
  bool runBroken = false;    // failed for want of something the run needs (exit 3)
};

// A JSON string of bytes taken as UTF-8; a byte that is not part of a
// valid sequence is written as the lone surrogate U+DC00 + its value (the
// escape that reads back to the same bytes with "surrogateescape").
std::string jsonText(const std::string& text);

// One line of the summary, ending in a line feed.
std::string summaryLine(const Input& input, const Outcome& outcome, double seconds);

// The summary file, opened without truncating, locked (flock, exclusive)
// for the run, and only then emptied: a second run on the same summary is
// refused while the first holds it.
class SummaryFile {
 public:
  enum class Opened { Ok, Locked, Failed };
  SummaryFile() = default;
  SummaryFile(const SummaryFile&) = delete;
  SummaryFile& operator=(const SummaryFile&) = delete;
  ~SummaryFile();

  Opened open(const std::string& path, std::string& error);
  // False once any line failed to reach the file.
  void write(const std::string& line);
  [[nodiscard]] bool close();

 private:
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// The outputs of one input under OUTDIR, and its slot's working files.
// Until commit(), the destructor removes the working files and the
// input's outputs (so no failure leaves a .vno, .log or .stamp of its
// name); after it, only the working files.
class InputFiles {
 public:
  InputFiles(const std::string& outDir, const std::string& relative, std::string slotFolder);
  InputFiles(const InputFiles&) = delete;
  InputFiles& operator=(const InputFiles&) = delete;
  ~InputFiles();

  const std::string& drawing() const { return finalDrawing_; }
  const std::string& stamp() const { return stamp_; }
  const std::string& slotDrawing() const { return slotDrawing_; }
  // Drops the slot's working files of an earlier input.
  void clearSlot() const;
  // Moves the log (or removes an old one) and the drawing to their final
  // names; false with errno's text in error when a move fails.
  [[nodiscard]] bool adopt(std::string& error);
  // Writes the stamp through the slot folder; false when it could not be.
  bool writeStamp(const std::string& text) const;
  // Keeps the outputs: the input converted.
  void commit() { committed_ = true; }

 private:
  std::string finalDrawing_, finalLog_, stamp_;
  std::string slot_, slotDrawing_, slotLog_;
  bool committed_ = false;
};

// Removes OUTDIR/<relative>.vno, .log and .stamp.
void removeOutputs(const std::string& outDir, const std::string& relative);

std::string errnoText(int number);

}  // namespace varno::batch
