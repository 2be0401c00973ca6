// SPDX-License-Identifier: Apache-2.0
#include "tools/batch/convert_command.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>

namespace varno::batch {
namespace {

// Turns the argument list of the convert subcommand into a ConvertOptions and hands it to
// runConvert. parseConvertArguments makes one pass, offering an option first to isFlag and then,
// split into name and value, to setOption; what depends on several options, such as the shard, is
// settled after the pass. The number helpers only return false on failure, and their callers put
// one message in the shared error string. convertCommand prints that message with the usage text.
bool positive(const std::string& text, unsigned& value) {
  unsigned parsed = 0;
  const char* end = text.data() + text.size();
  const auto [at, status] = std::from_chars(text.data(), end, parsed);
  // from_chars takes no sign or blank for an unsigned and reports overflow, so +4, -1 and
  // 5000000000 are refused, as are 0 and 12x, where at stops short of end. The value is untouched
  // on failure.
  if (status != std::errc() || at != end || parsed == 0) return false;
  value = parsed;
  return true;
}

// Unlike positive, this accepts zero and negative numbers, and an unset or empty variable is no
// number. A text such as 5x returns false with 5 already stored in value, so a caller that goes on
// must set its own fallback.
bool wholeNumber(const char* text, long& value) {
  if (text == nullptr || *text == '\0') return false;
  const char* end = text + std::char_traits<char>::length(text);
  const auto [at, status] = std::from_chars(text, end, value);
  return status == std::errc() && at == end;
}

bool shard(const std::string& text, unsigned& index, unsigned& count) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  // 2/8 gives index 2 and count 8; 0/4, 5/4 and 1/2/3 are refused, the last because only the first
  // slash splits and 2/3 is no number.
  return positive(text.substr(0, slash), index) && positive(text.substr(slash + 1), count) && index <= count;
}

// --shard auto: a Slurm array task (its id less the array's first id, of
// SLURM_ARRAY_TASK_COUNT or --shards N), else a Kubernetes indexed Job's
// JOB_COMPLETION_INDEX (from 0) of --shards N.
bool automaticShard(unsigned shards, ConvertOptions& options, std::string& error) {
  long id = 0, first = 0, count = shards;
  if (wholeNumber(std::getenv("SLURM_ARRAY_TASK_ID"), id)) {
    if (!wholeNumber(std::getenv("SLURM_ARRAY_TASK_MIN"), first)) first = 0;
    // A given --shards wins over the count in the environment. A missing count becomes 0, which
    // the range check below turns into an error.
    if (shards == 0 && !wholeNumber(std::getenv("SLURM_ARRAY_TASK_COUNT"), count)) count = 0;
  } else if (wholeNumber(std::getenv("JOB_COMPLETION_INDEX"), id)) {
    if (shards == 0) {
      error = "--shard auto with JOB_COMPLETION_INDEX needs --shards N";
      return false;
    }
  } else {
    error = "--shard auto needs SLURM_ARRAY_TASK_ID or JOB_COMPLETION_INDEX in the environment";
    return false;
  }
  // Shards count from 1: task 7 of an array that starts at 5 is shard 3, and completion index 0,
  // with first left at 0, is shard 1.
  const long index = id - first + 1;
  if (count < 1 || index < 1 || index > count) {
    error = "--shard auto: task " + std::to_string(id) + " is not one of " + std::to_string(count) + " shards";
    return false;
  }
  options.shardIndex = static_cast<unsigned>(index);
  options.shardCount = static_cast<unsigned>(count);
  return true;
}

// Compares whole arguments, so short flags cannot be joined: -n0 is no flag here and ends as an
// unknown option.
bool isFlag(const std::string& arg, ConvertOptions& options, bool& nul) {
  if (arg == "--force")
    options.force = true;
  else if (arg == "--dry-run" || arg == "-n")
    options.dryRun = true;
  else if (arg == "--fail-empty")
    options.failEmpty = true;
  else if (arg == "-0" || arg == "--null")
    nul = true;
  else
    return false;
  return true;
}

// A name added here also needs its own branch in setOption, whose final branch treats whatever is
// left as --memory.
constexpr const char* kValued[] = {"-o",       "--output",  "-j",        "--jobs",       "--summary", "--shard",
                                   "--shards", "--include", "--exclude", "--files-from", "--timeout", "--memory"};

bool takesValue(const std::string& name) {
  for (const char* valued : kValued)
    if (name == valued) return true;
  return false;
}

// One option with its value; false with the message.
bool setOption(const std::string& name, const std::string& value, ConvertOptions& options, std::string& shardText,
               unsigned& shards, std::string& list, std::string& error) {
  if (name == "-o" || name == "--output") {
    options.outDir = value;
    if (value.empty()) error = name + " needs a folder";
  } else if (name == "-j" || name == "--jobs") {
    if (!positive(value, options.jobs)) error = name + " needs a whole number of jobs, at least 1, not " + value;
  } else if (name == "--summary") {
    options.summaryPath = value;
    if (value.empty()) error = "--summary needs a file";
  } else if (name == "--shard") {
    // Kept as text until the pass is over, because auto depends on --shards, which may come later.
    shardText = value;
  } else if (name == "--shards") {
    if (!positive(value, shards)) error = "--shards needs a whole number, at least 1, not " + value;
  } else if (name == "--include" || name == "--exclude") {
    (name == "--include" ? options.selection.include : options.selection.exclude).push_back(value);
    if (value.empty()) error = name + " needs a glob";
  } else if (name == "--files-from") {
    list = value;
    if (value.empty()) error = "--files-from needs a file (or - for standard input)";
  } else if (name == "--timeout") {
    if (!positive(value, options.limits.seconds)) error = "--timeout needs whole seconds, at least 1, not " + value;
  } else if (!positive(value, options.limits.memoryMiB) || options.limits.memoryMiB > (1u << 22)) {
    error = "--memory needs whole MiB, from 1 to 4194304, not " + value;
  }
  // Success is judged by the message alone, so error must be empty on entry.
  return error.empty();
}

}  // namespace

bool parseConvertArguments(const std::vector<std::string>& args, ConvertOptions& options, std::string& error) {
  bool optionsEnd = false, nul = false;
  std::string shardText, list;
  unsigned shards = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone dash and an empty argument count as inputs; after -- so does everything else.
    if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
      options.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    if (isFlag(arg, options, nul)) continue;
    // Options with a value: "-o DIR", "-oDIR", "--summary FILE", "--summary=FILE".
    std::string name = arg, value;
    bool attached = false;
    // -j4 splits into -j and 4, while -j=4 gives the value =4, which positive refuses.
    if (arg.size() > 2 && arg[1] != '-') {
      name = arg.substr(0, 2);
      value = arg.substr(2);
      attached = true;
    } else if (const std::size_t equals = arg.find('='); arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      // Only the first equals sign splits, so --summary=a=b names the file a=b.
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      attached = true;
    }
    if (!takesValue(name)) {
      error = "unknown option " + arg;
      return false;
    }
    if (!attached) {
      if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return false;
      }
      // The next argument is the value whatever it looks like, which lets --files-from take a lone
      // dash. Moving i past it keeps it from being read again as an input.
      value = args[++i];
    }
    if (!setOption(name, value, options, shardText, shards, list, error)) return false;
  }
  if (shardText == "auto") {
    if (!automaticShard(shards, options, error)) return false;
  } else if (!shardText.empty() && !shard(shardText, options.shardIndex, options.shardCount)) {
    error = "--shard needs K/N with 1 <= K <= N, or auto, not " + shardText;
    return false;
  } else if (shards > 0 && shardText.empty()) {
    error = "--shards N goes with --shard auto";
    return false;
  }
  if (options.outDir.empty()) {
    error = "the output folder (-o OUTDIR) is missing";
    return false;
  }
  // Read only now, when -0 is known wherever it stood, and a command line already found wrong has
  // returned without consuming standard input.
  if (!list.empty() && !readNameList(list, nul, options.listed, error)) return false;
  // A list file that names nothing still counts as given, so that run goes on with no inputs.
  if (options.inputs.empty() && list.empty()) {
    error = "no INPUT given";
    return false;
  }
  return true;
}

int convertCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  ConvertOptions options;
  std::string error;
  if (!parseConvertArguments(args, options, error)) {
    std::fprintf(err, "varno convert: %s\nusage: varno %s\n", error.c_str(), kConvertUsage);
    return kConvertWrongCommandLine;
  }
  options.progress = !options.dryRun && ::isatty(::fileno(err)) == 1;
  return runConvert(options, out, err);
}

}  // namespace varno::batch
