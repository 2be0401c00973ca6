// `varno convert`: many inputs, each converted by the suite's own converter
// program, N at a time.
//
// Per input: its kind is told by content (input_kind.h); unless --force,
// an input whose stamp (convert_stamp.h) matches is skipped; otherwise its
// converter runs in a private folder under OUTDIR with the input's absolute
// path and the output name "drawing" (no dot, so cadimport's log is
// "drawing.log" whatever the folder names hold). On exit 0 the log and the
// drawing are renamed to OUTDIR/<name>.log and OUTDIR/<name>.vno and the
// stamp is written; on any failure no .vno, .log or .stamp of that name is
// left. One JSON line per input goes to the summary as soon as it is done.
//
// SIGINT and SIGTERM stop the run: the running converters get the same
// signal (SIGKILL after 3 seconds), their unfinished outputs are removed,
// no further input is started, and the run ends with 128 + the signal.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace varno::batch {

struct ConvertOptions {
  std::string outDir;
  unsigned jobs = 0;           // 0: the processors this process may use
  std::string summaryPath;     // empty: OUTDIR/convert-summary.jsonl
  unsigned shardIndex = 1;     // 1 .. shardCount
  unsigned shardCount = 1;
  bool force = false;
  bool progress = false;       // a progress line on err (a terminal)
  std::vector<std::string> inputs;
};

enum ConvertExit : int {
  kConvertAllDone = 0,     // every input converted or skipped
  kConvertSomeFailed = 1,  // any failed or of no known kind; or OUTDIR unusable
  kConvertWrongCommandLine = 2,
};

// Runs the whole conversion; returns the exit code (or 128 + signal when
// stopped). Messages and the final tally go to err.
int runConvert(const ConvertOptions& options, std::FILE* err);

// The processors this process may run on.
unsigned availableProcessors();

// A JSON string of bytes taken as UTF-8; a byte that is not part of a
// valid sequence is written as the code point of its value.
std::string jsonText(const std::string& text);

}  // namespace varno::batch
