// The `varno convert` subcommand: command line in, exit code out.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/batch/convert_run.h"

namespace varno::batch {

inline constexpr const char* kConvertUsage =
    "convert -o OUTDIR [-j N] [--summary FILE] [--shard K/N] [--force] INPUT...";

inline constexpr const char* kConvertDetails =
    "  -o OUTDIR       outputs as OUTDIR/<path relative to its folder>.vno (.log, .stamp beside)\n"
    "  -j N            N converters at once (default: the processor count)\n"
    "  --summary FILE  the JSON-lines summary (default: OUTDIR/convert-summary.jsonl)\n"
    "  --shard K/N     only the inputs of shard K of N, by a stable hash of their relative paths\n"
    "  --force         convert inputs whose outputs are up to date as well\n";

// Reads the arguments (without program and subcommand names) into options.
// False with one message in error for a wrong command line.
bool parseConvertArguments(const std::vector<std::string>& args, ConvertOptions& options, std::string& error);

// The subcommand; `err` gets the progress line when it is a terminal, and
// always the final tally.
int convertCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace varno::batch
