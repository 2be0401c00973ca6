// SPDX-License-Identifier: Apache-2.0
// The inputs of one `varno convert` run: files and walked folders, the
// names of their outputs, and the shard each belongs to.
//
// A file named on the command line keeps its name; a file found in a
// folder is named by its path relative to that folder. That relative name
// gives the outputs (OUTDIR/<name>.vno, .log, .stamp: the full input name
// plus a suffix, so part.igs and part.iges never collide) and the shard.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varno::batch {

enum class Status { Converted, Failed, Unknown, Skipped };
const char* statusName(Status status);

struct Input {
  std::string shown;     // as given (a file argument) or relative to its folder
  std::string path;      // where to open it
  std::string relative;  // output name without suffix; shard key
  bool walked = false;   // found by walking a folder (not named by the user)
  // Set when the input is settled before any reading: not convertible as
  // found (not a regular file, unreadable folder, output name taken).
  bool settled = false;
  Status status = Status::Failed;
  std::string reason;
  dev_t device = 0;
  ino_t inode = 0;
};

// Which files found by walking a folder are taken: those that match an
// include glob (all, when there is none) and no exclude glob. A glob with a
// slash is matched against the whole relative path ("*" also crosses
// slashes); one without, against the file's name and each folder's name on
// its path (so --exclude old leaves out everything under old/).
struct InputSelection {
  std::vector<std::string> include, exclude;
};
bool selected(const std::string& relative, const InputSelection& selection);

// Collects the inputs of the arguments, in order: a file as it is, a
// folder walked recursively with its entries sorted by name, the walked
// files filtered by the selection. Symbolic links to files are followed;
// links to folders are not walked. The folder `skipFolder` (the output
// folder, when it lies inside an input folder) is not walked, nor is the
// file `skipFile` (the summary) taken from a folder. The same file reached
// twice under the same name is kept once; a second input whose output name
// is taken is settled as failed. A listed file (--files-from) is named by
// its path as listed when that is relative and stays below its folder, by
// its file name otherwise.
std::vector<Input> collectInputs(const std::vector<std::string>& arguments, const std::vector<std::string>& listed,
                                 const std::string& skipFolder, const std::string& skipFile,
                                 const InputSelection& selection = {});

// The names in a list file ("-": standard input), one a line or, with
// `nulSeparated`, ended by NUL bytes; empty entries are dropped. False with
// a message when it cannot be read.
bool readNameList(const std::string& path, bool nulSeparated, std::vector<std::string>& names, std::string& error);

// A hash of the relative name that is the same on every machine and build
// (64-bit FNV-1a, then mixed so that every bit counts in a remainder).
std::uint64_t stableHash(std::string_view text);

// Shard `index` of `count` (1 <= index <= count) holds the names whose
// stable hash leaves the remainder index - 1 when divided by count.
bool inShard(std::string_view relative, unsigned index, unsigned count);

// OUTDIR/<relative><suffix> for suffix ".vno", ".log", ".stamp".
std::string outputPath(const std::string& outDir, const std::string& relative, const char* suffix);

}  // namespace varno::batch
