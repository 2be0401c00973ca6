// SPDX-License-Identifier: Apache-2.0
#include "tools/batch/convert_inputs.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

namespace varno::batch {

namespace fs = std::filesystem;

// Builds the ordered list of inputs for one run and derives their output names and shards.
// collectInputs turns named files, walked folders and listed paths into Input records, then passes
// over them once to drop repeats and settle name clashes. What cannot be converted stays in the
// list as a settled record with a status and a reason, so one bad input does not end the
// collection. Files are told apart by device and inode, not by the spelling of their paths, while
// the relative name decides the output and the shard.
const char* statusName(Status status) {
  switch (status) {
    case Status::Converted: return "converted";
    case Status::Failed: return "failed";
    case Status::Unknown: return "unknown";
    case Status::Skipped: return "skipped";
  }
  return "failed";
}

namespace {

struct Identity {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
};

Identity identityOf(const std::string& path) {
  // stat follows links, so a link and its target share one identity. A path that cannot be looked
  // up gives an identity with known false.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {true, info.st_dev, info.st_ino};
}

Input settledInput(std::string shown, std::string path, std::string relative, Status status, std::string reason) {
  Input input;
  input.shown = std::move(shown);
  input.path = std::move(path);
  input.relative = std::move(relative);
  input.settled = true;
  input.status = status;
  input.reason = std::move(reason);
  return input;
}

// A file (or a link to one); anything else is settled here.
Input fileInput(std::string shown, std::string path, std::string relative) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const std::error_code error(errno, std::generic_category());
    return settledInput(std::move(shown), std::move(path), std::move(relative), Status::Failed,
                        "cannot be read: " + error.message());
  }
  // The type is that of a link's target. A FIFO, socket or device is settled here without being
  // opened.
  if (!S_ISREG(info.st_mode)) {
    return settledInput(std::move(shown), std::move(path), std::move(relative), Status::Unknown, "not a regular file");
  }
  Input input;
  input.shown = std::move(shown);
  input.path = std::move(path);
  input.relative = std::move(relative);
  // Kept so that collectInputs can tell one file reached twice from two files that share a name.
  input.device = info.st_dev;
  input.inode = info.st_ino;
  return input;
}

bool same(const Identity& a, const Identity& b) {
  // Two unknown identities both hold zeros, so without the known checks they would pass for the
  // same file.
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

bool globMatches(const std::string& glob, const std::string& relative) {
  const bool whole = glob.find('/') != std::string::npos;
  const std::string pattern = whole && glob[0] == '/' ? glob.substr(1) : glob;
  if (whole) return ::fnmatch(pattern.c_str(), relative.c_str(), 0) == 0;
  std::size_t start = 0;
  for (;;) {
    // For the glob old and the path a/old/x.igs, the parts a, old and x.igs are tried in turn and
    // the second matches.
    const std::size_t slash = relative.find('/', start);
    const std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (::fnmatch(pattern.c_str(), part.c_str(), 0) == 0) return true;
    if (slash == std::string::npos) return false;
    start = slash + 1;
  }
}

// A listed path as an output name: itself when relative and below its
// folder, its file name otherwise.
std::string listedName(const std::string& listed) {
  // Normalising works on the text alone: a/./b.igs and a/c/../b.igs both become a/b.igs. ../b.igs
  // is cut to b.igs, since its full form would lead out of OUTDIR, and so is the absolute
  // /data/b.igs.
  const fs::path path = fs::path(listed).lexically_normal();
  const std::string normal = path.generic_string();
  if (path.is_relative() && !normal.empty() && normal != "." && normal.rfind("..", 0) != 0 && normal.back() != '/')
    return normal;
  std::string name = path.filename().string();
  return name.empty() || name == "." || name == ".." ? listed : name;
}

void walkFolder(const std::string& argument, const Identity& skip, const Identity& skipFile,
                const InputSelection& selection, std::vector<Input>& out) {
  const fs::path root(argument);
  std::vector<Input> found;
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
  // A folder that cannot be opened becomes one failed input, and the arguments after it are still
  // collected.
  if (error) {
    out.push_back(settledInput(argument, argument, root.filename().string(), Status::Failed,
                               "folder cannot be read: " + error.message()));
    return;
  }
  for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) {
      // An unreadable subfolder: reported once, its siblings still walked.
      out.push_back(settledInput(argument, argument, root.filename().string(), Status::Failed,
                                 "folder cannot be read: " + error.message()));
      error.clear();
      continue;
    }
    const fs::directory_entry& entry = *it;
    std::error_code typeError;
    const bool isLink = entry.is_symlink(typeError);
    const bool isFolder = entry.is_directory(typeError);
    // is_directory follows links, so a link to a folder also comes here and is passed over,
    // instead of reaching fileInput and being listed as not a regular file.
    if (isFolder) {
      if (isLink) {
        it.disable_recursion_pending();
        continue;
      }
      // Compared by identity, so the output folder is recognised however its path was written.
      // Walking it would bring back the outputs of earlier runs as inputs.
      if (skip.known && same(identityOf(entry.path().string()), skip)) it.disable_recursion_pending();
      continue;
    }
    if (skipFile.known && same(identityOf(entry.path().string()), skipFile)) continue;
    const std::string relative = entry.path().lexically_relative(root).generic_string();
    // Filtering comes before fileInput, so an excluded file that cannot be read causes no failure.
    if (!selected(relative, selection)) continue;
    found.push_back(fileInput(relative, entry.path().string(), relative));
    found.back().walked = true;
  }
  // Directory order differs between file systems. Sorting only this folder's files gives a
  // repeatable order and leaves the order of the arguments alone.
  std::sort(found.begin(), found.end(), [](const Input& a, const Input& b) { return a.relative < b.relative; });
  for (Input& input : found) out.push_back(std::move(input));
}

}  // namespace

bool selected(const std::string& relative, const InputSelection& selection) {
  // With no include glob everything starts as taken. Excludes are applied last and win over any
  // include, so the order in which globs were given does not matter.
  bool taken = selection.include.empty();
  for (const std::string& glob : selection.include) taken = taken || globMatches(glob, relative);
  for (const std::string& glob : selection.exclude) taken = taken && !globMatches(glob, relative);
  return taken;
}

bool readNameList(const std::string& path, bool nulSeparated, std::vector<std::string>& names, std::string& error) {
  std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot read the list " + path + ": " + std::error_code(errno, std::generic_category()).message();
    return false;
  }
  const int separator = nulSeparated ? '\0' : '\n';
  std::string name;
  // c is an int so that EOF stays distinct from the byte 0xFF.
  for (int c; (c = std::getc(file)) != EOF;) {
    if (c != separator) {
      name += static_cast<char>(c);
      continue;
    }
    // Lists with CR LF line ends are read as well; with NUL separators a trailing CR is part of
    // the name.
    if (!nulSeparated && !name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) names.push_back(name);
    name.clear();
  }
  // The last entry may lack its separator, so what is left over is taken the same way.
  if (!nulSeparated && !name.empty() && name.back() == '\r') name.pop_back();
  if (!name.empty()) names.push_back(name);
  // Asked before fclose, after which the stream must not be used. Names read before an error
  // remain in names.
  const bool failed = std::ferror(file) != 0;
  if (file != stdin) std::fclose(file);
  if (failed) error = "cannot read the list " + path;
  return !failed;
}

std::vector<Input> collectInputs(const std::vector<std::string>& arguments, const std::vector<std::string>& listed,
                                 const std::string& skipFolder, const std::string& skipFile,
                                 const InputSelection& selection) {
  // Both are looked up once, before any walking, so they match only what exists by then.
  const Identity skip = identityOf(skipFolder);
  const Identity skipSummary = identityOf(skipFile);
  std::vector<Input> all;
  for (const std::string& argument : arguments) {
    std::error_code error;
    // An error counts as not a folder, so a missing path goes to fileInput and is settled there
    // with its reason.
    if (fs::is_directory(argument, error)) {
      walkFolder(argument, skip, skipSummary, selection, all);
    } else {
      std::string name = fs::path(argument).filename().string();
      if (name.empty() || name == "." || name == "..") name = argument;
      all.push_back(fileInput(argument, argument, name));
    }
  }
  for (const std::string& path : listed) all.push_back(fileInput(path, path, listedName(path)));

  // One output per name: the same file twice under one name is one input;
  // another file under a name already taken cannot have its output.
  std::vector<Input> kept;
  kept.reserve(all.size());
  std::map<std::string, std::size_t> byName;
  for (Input& input : all) {
    // kept.size() is the place this input gets if it is kept. emplace leaves an existing entry
    // alone, so a name keeps pointing at the first input that had it.
    const auto [at, fresh] = byName.emplace(input.relative, kept.size());
    if (!fresh) {
      Input& first = kept[at->second];
      if (!input.settled && !first.settled && first.device == input.device && first.inode == input.inode) {
        // Named as well as found: it counts as named.
        if (!input.walked) kept[at->second].walked = false;
        continue;
      }
      // An input settled earlier keeps its own reason. With a/part.igs and b/part.igs as
      // arguments, both want part.igs.vno, so the second fails but stays in the list.
      if (!input.settled) {
        input.settled = true;
        input.status = Status::Failed;
        input.reason = "its output name " + input.relative + ".vno is that of the earlier input " + first.shown;
      }
    }
    kept.push_back(std::move(input));
  }
  return kept;
}

std::uint64_t stableHash(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  // Bytes are read as unsigned char: where char is signed, those from 0x80 up would be
  // sign-extended and hash differently, and machines would disagree on shards. The products wrap
  // modulo 2^64.
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  // The finaliser of splitmix64.
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return h;
}

bool inShard(std::string_view relative, unsigned index, unsigned count) {
  // A count of 0 or 1 means no sharding, and testing it first avoids a division by 0. With count
  // 4, a remainder of 2 belongs to index 3.
  return count <= 1 || stableHash(relative) % count == index - 1;
}

std::string outputPath(const std::string& outDir, const std::string& relative, const char* suffix) {
  std::string path = outDir;
  // out and out/ both give out/a/part.igs.vno for a/part.igs. An empty folder gets no slash, which
  // would make the path absolute.
  if (!path.empty() && path.back() != '/') path += '/';
  return path + relative + suffix;
}

}  // namespace varno::batch
