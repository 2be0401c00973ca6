// SPDX-License-Identifier: Apache-2.0
#include "tools/varno/varno_cli.h"

#include <cinttypes>
#include <memory>
#include <new>

#include "model/reader/drawing_reader.h"
#include "model/reader/mapped_file.h"
#include "tools/batch/convert_command.h"
#include "tools/dump/dumper.h"
#include "tools/dump/printer.h"
#include "varno/version.h"
#ifdef VARNO_HAVE_RENDER
#include "tools/render/render_command.h"
#include "tools/render/view_command.h"
#endif

namespace varno::cli {

using dump::JsonPrinter;
using dump::Printer;
using dump::printFault;
using dump::printFront;
using dump::printKindCounts;
using dump::printRecord;
using dump::quoted;
using dump::TextPrinter;
namespace {

using namespace varno::reader;

// Runs the varno command line: it finds the command in one table, answers help and version
// requests, and turns results into exit codes. runVarno looks up the first word and sends the rest
// to commandHelp or runCommand; flushed then lets a failed write change a success into a fault.
// info and dump share describe, which differs only in whether it prints the records or counts
// them, while check calls the reader's checker directly. The usage lines, the overview and the
// lookup read the same table, so a new command needs just one entry there.
[[nodiscard]] bool oneFileArgument(const CommandArgs& args, const char* usage, std::FILE* err) {
  // "-" is standard input.
  if (args.size() == 1 && !args[0].empty() && (args[0][0] != '-' || args[0] == "-")) return true;
  std::fprintf(err, "usage: varno %s\n", usage);
  return false;
}

// The words of a command line that are not --json; json tells whether it
// was there.
CommandArgs withoutJsonOption(const CommandArgs& args, bool& json) {
  // Set here, so the result does not depend on what the caller's variable held.
  json = false;
  CommandArgs files;
  // --json may stand anywhere and more than once. Another word with a dash stays in the list,
  // where oneFileArgument refuses it: "--jsn" alone is no file name, and "--jsn FILE" is two
  // words.
  for (const std::string& a : args) {
    if (a == "--json")
      json = true;
    else
      files.push_back(a);
  }
  return files;
}

// What info and dump print: the file's front, then the records themselves
// (dump) or their count by kind (info). Faults go to err as "PATH: message"
// and, in JSON, into the document's "error".
[[nodiscard]] int describe(const std::string& path, bool json, bool records, std::FILE* out, std::FILE* err) {
  // Chosen once; the code below makes the same calls for text and JSON, apart from how faults are
  // shown.
  std::unique_ptr<Printer> printer;
  if (json)
    printer = std::make_unique<JsonPrinter>(out);
  else
    printer = std::make_unique<TextPrinter>(out);
  Printer& p = *printer;
  // A file that does not open prints nothing but, in JSON, its error.
  auto refused = [&](const ReadError& fault, const MappedFile* file, const std::string& line) {
    // The document's scope ends with this block, before the message goes to err. In text form the
    // fault appears on err alone.
    if (json) {
      const dump::GroupScope document(p, nullptr, "");
      p.string("file", "file", path);
      // Null when the file itself did not open: there is no size to give.
      if (file) p.integer("size", "size", static_cast<std::int64_t>(file->size()));
      printFault(fault, p);
    }
    // The line comes complete from the caller: the message of file.open is used as it is, the
    // reader's fault with the path put in front.
    std::fprintf(err, "%s\n", line.c_str());
    return kVarnoFault;
  };

  MappedFile file;
  std::string error;
  if (!file.open(path, error)) {
    // Wraps the plain message in a ReadError, so that both kinds of refusal go through printFault.
    ReadError fault;
    fault.what = error;
    return refused(fault, nullptr, error);
  }
  Drawing drawing;
  ReadError fault;
  if (!Drawing::open(file.data(), file.size(), drawing, fault))
    return refused(fault, &file, path + ": " + fault.message());

  RecordCursor cursor(drawing);
  {
    // The scope closes at the end of this block, also after a damaged record, so the document is
    // ended before the fault is reported on err.
    const dump::GroupScope document(p, nullptr, "");
    p.string("file", "file", path);
    p.integer("size", "size", static_cast<std::int64_t>(file.size()));
    printFront(drawing, p);
    Record record;
    if (records) {
      // The count passed is the one the drawing states; a damaged drawing may yield fewer records.
      const dump::ListScope list(p, "records", "records", static_cast<std::size_t>(drawing.elementCount()));
      while (cursor.next(record)) printRecord(record, p);
    } else {
      // Starts at zero for each kind, so a kind that does not occur is counted as 0.
      std::int64_t perKind[format::kRecordKindCount] = {};
      while (cursor.next(record)) ++perKind[format::recordKindIndex(record.header.kind)];
      printKindCounts(perKind, p);
    }
    // next() ends the loops above both at the end and at a fault. The trailing bytes are given
    // only when the records were read to their end, and "error" is then null.
    if (cursor.failed()) {
      if (json) printFault(cursor.fault(), p);
    } else {
      p.integer("trailingBytes", "trailing bytes", static_cast<std::int64_t>(cursor.trailingBytes()));
      p.null("error", "");
    }
  }
  // Asked again outside the scope: here the fault goes to err in both forms and sets the exit
  // code.
  if (cursor.failed()) {
    std::fprintf(err, "%s: %s\n", path.c_str(), cursor.error().c_str());
    return kVarnoFault;
  }
  return kVarnoOk;
}

}  // namespace

// Prints the front and the counts; it still walks through the records, so a damaged one makes info
// fail as well.
int commandInfo(const CommandArgs& args, std::FILE* out, std::FILE* err) {
  bool json = false;
  const CommandArgs files = withoutJsonOption(args, json);
  if (!oneFileArgument(files, "info [--json] FILE|-", err)) return kVarnoUsage;
  return describe(files[0], json, false, out, err);
}

int commandDump(const CommandArgs& args, std::FILE* out, std::FILE* err) {
  bool json = false;
  const CommandArgs files = withoutJsonOption(args, json);
  if (!oneFileArgument(files, "dump [--json] FILE|-", err)) return kVarnoUsage;
  return describe(files[0], json, true, out, err);
}

// Prints its one line to out only for a drawing that passes; a fault goes to err. --strict may
// stand before or after the file; --json is not known here and counts as a second word, which is
// wrong usage.
int commandCheck(const CommandArgs& args, std::FILE* out, std::FILE* err) {
  CommandArgs files;
  CheckLevel level = CheckLevel::Structure;
  for (const std::string& a : args) {
    if (a == "--strict")
      level = CheckLevel::Strict;
    else
      files.push_back(a);
  }
  if (!oneFileArgument(files, "check [--strict] FILE|-", err)) return kVarnoUsage;
  const std::string& path = files[0];
  MappedFile file;
  std::string error;
  if (!file.open(path, error)) {
    std::fprintf(err, "%s\n", error.c_str());
    return kVarnoFault;
  }
  CheckSummary summary;
  ReadError fault;
  if (!checkDrawing(file.data(), file.size(), &summary, fault, level)) {
    std::fprintf(err, "%s: %s\n", path.c_str(), fault.message().c_str());
    return kVarnoFault;
  }
  std::fprintf(out, "%s: sound%s, %" PRId32 " records", path.c_str(), level == CheckLevel::Strict ? " (strict)" : "",
               summary.records);
  // Bytes after the last counted record are mentioned but do not fail the check.
  if (summary.trailingBytes) std::fprintf(out, ", %zu bytes behind the last counted record", summary.trailingBytes);
  std::fprintf(out, "\n");
  return kVarnoOk;
}

// Built at the first call and kept until the program ends, so pointers to its entries stay valid.
// The order here is the order in the help texts. render and view give no details, which
// commandHelp takes as a sign to ask the command itself. Without VARNO_HAVE_RENDER both are
// unknown commands.
const std::vector<Command>& varnoCommands() {
  static const std::vector<Command> commands = {
      {"info", "info [--json] FILE|-", commandInfo, "the header, sections, extents and the count of each record kind",
       "  --json  one JSON document instead of text\n"},
      {"dump", "dump [--json] FILE|-", commandDump, "every record with all its fields",
       "  --json  one JSON document instead of text\n"},
      {"check", "check [--strict] FILE|-", commandCheck,
       "exit 0 when the drawing is sound, else exit 1 and one line naming the fault",
       "  --strict  also judge the values against what the format and the writers allow\n"},
      {"convert", varno::batch::kConvertUsage, varno::batch::convertCommand,
       "convert files and folders of foreign files, each by its converter, N at a time", varno::batch::kConvertDetails},
#ifdef VARNO_HAVE_RENDER
      {"render", varno::render::kRenderUsage, varno::render::renderCommand, "draw to SVG, PNG or PDF"},
      {"view", varno::render::kViewUsage, varno::render::viewCommand,
       "write a page to explore the drawing in a browser"},
#endif
  };
  return commands;
}

namespace {

// Every command's memory is bounded by the file formats, but an allocation
// can still fail under a tight limit: that is a fault with a message, not
// an abort.
[[nodiscard]] int runCommand(const Command& command, const CommandArgs& args, std::FILE* out, std::FILE* err) {
  try {
    return command.run(args, out, err);
  } catch (const std::bad_alloc&) {
    // Sends out what was printed so far first, so that the message follows it where both streams
    // end in the same place.
    std::fflush(out);
    std::fprintf(err, "varno %s: out of memory\n", command.name);
    return kVarnoFault;
  }
}

// Compares the whole name, case included; an abbreviation such as "conv" is not found. Null means
// no such command.
const Command* findCommand(const std::string& name) {
  for (const Command& c : varnoCommands())
    if (name == c.name) return &c;
  return nullptr;
}

void printUsageLines(std::FILE* f) {
  std::fprintf(f, "usage:\n");
  for (const Command& c : varnoCommands()) std::fprintf(f, "  varno %s\n", c.usage);
}

[[nodiscard]] int usageError(std::FILE* err) {
  printUsageLines(err);
  return kVarnoUsage;
}

void printOverview(std::FILE* out) {
  std::fprintf(out,
               "usage: varno COMMAND [ARGUMENTS]\n"
               "\n"
               "Inspects and draws VARNO drawing files, and converts foreign files into them.\n"
               "\n"
               "commands:\n");
  for (const Command& c : varnoCommands()) std::fprintf(out, "  %-8s %s\n", c.name, c.summary ? c.summary : "");
  // "help" is not in the table, so its row is printed here, with the same column width as the rows
  // above.
  std::fprintf(out,
               "  %-8s %s\n"
               "\n"
               "options:\n"
               "  -h, --help  this text\n"
               "  --version   the version\n"
               "\n"
               "`varno help COMMAND` or `varno COMMAND --help` shows a command's usage.\n"
               "FILE - reads the drawing from standard input; render and view write to standard output with -o -.\n"
               "Exit codes: 0 success, 1 a drawing that cannot be read or is damaged, 2 a wrong command line\n"
               "(varno convert: see varno help convert).\n",
               "help", "this text, or a command's usage");
}

// A command's help; a command without details answers "--help" itself.
[[nodiscard]] int commandHelp(const Command& c, std::FILE* out, std::FILE* err) {
  // Goes through runCommand, so that running out of memory is reported here too.
  if (!c.details) return runCommand(c, {"--help"}, out, err);
  std::fprintf(out, "usage: varno %s\n", c.usage);
  if (c.summary) std::fprintf(out, "\n%s\n", c.summary);
  // Empty details differ from null ones: the usage and the summary are printed, and the command is
  // not run.
  if (*c.details) std::fprintf(out, "\n%s", c.details);
  return kVarnoOk;
}

// Finds a help option in any place, so "check FILE --help" shows the help and opens no file. A
// "--" ends the search; what follows it is left to the command.
bool asksForHelp(const CommandArgs& args) {
  for (const std::string& a : args) {
    if (a == "--") return false;
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

// Output that could not be written fails a run that would otherwise succeed.
[[nodiscard]] int flushed(int rc, std::FILE* out) {
  // fflush reports what was still buffered, ferror an earlier failed write. A code that already
  // tells of a failure is kept.
  if ((std::fflush(out) != 0 || std::ferror(out)) && rc == kVarnoOk) return kVarnoFault;
  return rc;
}

}  // namespace

// Commands from the table come first, then the help words and --version; anything else is a usage
// error.
int runVarno(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  if (argc < 2) return usageError(err);
  const std::string name = argv[1];
  // argc is at least 2 here, so the range is valid, and empty when the command stands alone.
  const CommandArgs args(argv + 2, argv + argc);
  if (const Command* c = findCommand(name)) {
    if (asksForHelp(args)) return flushed(commandHelp(*c, out, err), out);
    return flushed(runCommand(*c, args, out, err), out);
  }
  if (name == "help" || name == "--help" || name == "-h") {
    if (args.empty()) {
      printOverview(out);
      return flushed(kVarnoOk, out);
    }
    // Null for an unknown name and for more than one word; the messages below tell the two apart.
    const Command* c = args.size() == 1 ? findCommand(args[0]) : nullptr;
    if (c) return flushed(commandHelp(*c, out, err), out);
    if (args.size() == 1)
      std::fprintf(err, "varno: unknown command %s\n", quoted(args[0]).c_str());
    else
      std::fprintf(err, "varno help: one command name, or none\n");
    return usageError(err);
  }
  if (name == "--version") {
    if (!args.empty()) {
      std::fprintf(err, "varno --version: takes no arguments\n");
      return usageError(err);
    }
    std::fprintf(out,
                 "varno %s\n"
                 "Copyright (C) 2026 the VARNO developers.\n"
                 "License Apache-2.0: Apache License, version 2.0 <https://www.apache.org/licenses/LICENSE-2.0>.\n"
                 "This is free software: you are free to change and redistribute it.\n"
                 "There is NO WARRANTY, to the extent permitted by law.\n",
                 VARNO_VERSION_STRING);
    return flushed(kVarnoOk, out);
  }
  std::fprintf(err, "varno: unknown command %s\n", quoted(name).c_str());
  return usageError(err);
}

}  // namespace varno::cli
