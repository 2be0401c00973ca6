// SPDX-License-Identifier: Apache-2.0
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
// A converted input whose drawing holds no element is said in its summary
// line ("warning":"no elements"); with --fail-empty it is a failure. An
// input that changed while its converter ran keeps its output but gets no
// stamp, so that the next run converts it again.
//
// SIGINT and SIGTERM stop the run: the running converters get the same
// signal (SIGKILL after 3 seconds), their unfinished outputs are removed,
// no further input is started, and the run ends with 128 + the signal.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/batch/convert_children.h"
#include "tools/batch/convert_inputs.h"
#include "tools/batch/convert_outputs.h"

namespace varno::batch {

struct ConvertOptions {
  std::string outDir;
  unsigned jobs = 0;        // 0: the processors this process may use
  std::string summaryPath;  // empty: OUTDIR/convert-summary.jsonl
  unsigned shardIndex = 1;  // 1 .. shardCount
  unsigned shardCount = 1;
  bool force = false;
  bool dryRun = false;     // tell kind and output per input, convert nothing
  bool failEmpty = false;  // a conversion without elements is a failure
  bool progress = false;   // a progress line on err (a terminal)
  ConverterLimits limits;
  InputSelection selection;
  std::vector<std::string> inputs;
  std::vector<std::string> listed;  // from --files-from
};

enum ConvertExit : int {
  kConvertAllDone = 0,     // every input converted or skipped (or unknown, when found in a folder)
  kConvertSomeFailed = 1,  // an input failed, or a named input is of no known kind
  kConvertWrongCommandLine = 2,
  kConvertCannotWork = 3,  // output folder, summary or converter missing or unusable
};

// Runs the whole conversion; returns the exit code (or 128 + signal when
// stopped). Messages and the final tally go to err; a dry run's lines to out.
int runConvert(const ConvertOptions& options, std::FILE* out, std::FILE* err);

}  // namespace varno::batch
