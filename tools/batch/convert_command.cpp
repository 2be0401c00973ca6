#include "tools/batch/convert_command.h"

#include <unistd.h>

#include <charconv>

namespace varno::batch {
namespace {

bool positive(const std::string& text, unsigned& value) {
  unsigned parsed = 0;
  const char* end = text.data() + text.size();
  const auto [at, status] = std::from_chars(text.data(), end, parsed);
  if (status != std::errc() || at != end || parsed == 0) return false;
  value = parsed;
  return true;
}

bool shard(const std::string& text, unsigned& index, unsigned& count) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  return positive(text.substr(0, slash), index) && positive(text.substr(slash + 1), count) && index <= count;
}

}  // namespace

bool parseConvertArguments(const std::vector<std::string>& args, ConvertOptions& options, std::string& error) {
  bool outDirGiven = false;
  bool optionsEnd = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
      options.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    if (arg == "--force") {
      options.force = true;
      continue;
    }
    // Options with a value: "-o DIR", "-oDIR", "--summary FILE", "--summary=FILE".
    std::string name = arg, value;
    bool attached = false;
    if (arg.size() > 2 && arg[1] != '-') {
      name = arg.substr(0, 2);
      value = arg.substr(2);
      attached = true;
    } else if (const std::size_t equals = arg.find('='); arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      attached = true;
    }
    if (name != "-o" && name != "-j" && name != "--summary" && name != "--shard") {
      error = "unknown option " + arg;
      return false;
    }
    if (!attached) {
      if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return false;
      }
      value = args[++i];
    }
    if (name == "-o") {
      if (value.empty()) {
        error = "-o needs a folder";
        return false;
      }
      options.outDir = value;
      outDirGiven = true;
    } else if (name == "-j") {
      if (!positive(value, options.jobs)) {
        error = "-j needs a whole number of jobs, at least 1, not " + value;
        return false;
      }
    } else if (name == "--summary") {
      if (value.empty()) {
        error = "--summary needs a file";
        return false;
      }
      options.summaryPath = value;
    } else if (!shard(value, options.shardIndex, options.shardCount)) {
      error = "--shard needs K/N with 1 <= K <= N, not " + value;
      return false;
    }
  }
  if (!outDirGiven) {
    error = "the output folder (-o OUTDIR) is missing";
    return false;
  }
  if (options.inputs.empty()) {
    error = "no INPUT given";
    return false;
  }
  return true;
}

int convertCommand(const std::vector<std::string>& args, std::FILE* /*out*/, std::FILE* err) {
  ConvertOptions options;
  std::string error;
  if (!parseConvertArguments(args, options, error)) {
    std::fprintf(err, "varno convert: %s\nusage: varno %s\n", error.c_str(), kConvertUsage);
    return kConvertWrongCommandLine;
  }
  options.progress = ::isatty(::fileno(err)) == 1;
  return runConvert(options, err);
}

}  // namespace varno::batch
