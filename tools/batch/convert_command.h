// SPDX-License-Identifier: Apache-2.0
// The `varno convert` subcommand: command line in, exit code out.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/batch/convert_run.h"

namespace varno::batch {

// Declares the entry points of the convert subcommand and holds its two help texts. convertCommand
// calls parseConvertArguments to fill a ConvertOptions and passes that on to the run, whose result
// becomes the exit code. The texts are plain literals, not derived from the parser, so an option
// added or renamed there has to be changed here by hand. This short form has no line feed at its
// end and starts at the subcommand name, because convertCommand prints it after "usage: varno "
// and adds the line feed itself.
inline constexpr const char* kConvertUsage =
    "convert -o OUTDIR [-j N] [--summary FILE] [--shard K/N|auto [--shards N]] [--include GLOB]... "
    "[--exclude GLOB]... [--files-from FILE [-0]] [--timeout SECONDS] [--memory MIB] [--dry-run] "
    "[--fail-empty] [--force] INPUT...";

// The long form, one literal joined from adjacent strings, with each line carrying its own line
// feed, the last included. The defaults and limits it states are kept elsewhere: the parser
// insists on at least 1 for jobs, shards, timeout and memory, and runConvert gets the rest through
// ConvertOptions. Continuation lines are indented by hand to the column where the descriptions
// begin.
inline constexpr const char* kConvertDetails =
    "  -o, --output OUTDIR  outputs as OUTDIR/<path relative to its folder>.vno (.log, .stamp beside)\n"
    "  -j, --jobs N         N converters at once (default: the processors this process may use,\n"
    "                       the cgroup's processor quota included)\n"
    "  --summary FILE       the JSON-lines summary (default: OUTDIR/convert-summary.jsonl), locked\n"
    "                       for the run: a second run on the same summary is refused\n"
    "  --shard K/N          only the inputs of shard K of N, by a stable hash of their relative paths\n"
    "  --shard auto         K/N from SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_MIN and SLURM_ARRAY_TASK_COUNT,\n"
    "                       or from JOB_COMPLETION_INDEX (from 0) with --shards N\n"
    "  --include GLOB       of the files found in folders, only those matching GLOB (repeatable)\n"
    "  --exclude GLOB       of the files found in folders, none matching GLOB (repeatable); a GLOB\n"
    "                       with a slash matches the relative path, one without a file or folder name\n"
    "  --files-from FILE    also the files named in FILE, one a line (- for standard input)\n"
    "  -0, --null           names in --files-from end with NUL bytes, not line feeds\n"
    "  --timeout SECONDS    a converter is stopped after SECONDS (wall and processor time)\n"
    "  --memory MIB         a converter may use MIB of address space\n"
    "  -n, --dry-run        print INPUT, kind and output for each input, convert nothing\n"
    "  --fail-empty         a conversion without elements is a failure\n"
    "  --force              convert inputs whose outputs are up to date as well\n"
    "\n"
    "Files of no known kind found in folders are \"unknown\" in the summary and do not fail the run;\n"
    "a file named on the command line or in --files-from that cannot be converted does.\n"
    "Exit codes: 0 all done, 1 some input failed, 2 wrong command line, 3 the run could not work\n"
    "(output folder unusable, summary unwritable or in use, a converter not found), 130 or 143\n"
    "stopped by SIGINT or SIGTERM.\n";

// Reads the arguments (without program and subcommand names) into options.
// False with one message in error for a wrong command line.
bool parseConvertArguments(const std::vector<std::string>& args, ConvertOptions& options, std::string& error);

// The subcommand; `err` gets the progress line when it is a terminal, and
// always the final tally.
int convertCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace varno::batch
