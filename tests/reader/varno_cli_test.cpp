// SPDX-License-Identifier: Apache-2.0
#include "tools/varno/varno_cli.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/reader/run_varno.h"
#include "tests/support/drawing_bytes.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"
#include "fuzz/targets/json_checker.h"
#include "tools/dump/dumper.h"
#include "varno/version.h"

namespace {

using varno::test::ByteBuilder;
using varno::test::offsetText;
using varno::test::patchInt32;
using varno::test::TestRecord;

// This program's temporary folder, removed at exit.
const varno::test::TempFolder& tempFolder() {
  // Created on the first call and shared by all tests of the program, so the same file name used
  // in two tests means the same path.
  static const varno::test::TempFolder folder("varno-cli");
  return folder;
}

// Returns the path as a string because the tests use it both as an argument and as the start of
// the expected messages.
std::string writeTemp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = tempFolder().file(name).string();
  varno::test::writeFile(path, bytes);
  return path;
}

// A point, a polyline and a group of both.
varno::test::BuiltFile small() {
  // The records' sizes fix the literal offsets in the tests below: the first record starts at 408
  // and takes 112 + 24 = 136 bytes, so the polyline lies at 544, and with its 164 bytes the group
  // lies at 708.
  std::vector<TestRecord> r(3);
  r[0].kind = 1;
  r[0].payload = varno::test::pointPayload(1, 2, 3);
  r[1].kind = 2;
  r[1].payload = varno::test::pointListPayload({0, 0, 0, 10, 0.1, 0});
  // The number of the group's record, counted from 0. The dump shows it as "parent group 2", and
  // the group's payload lists the polyline as its member 1.
  r[1].parent = 2;
  r[2].kind = 1000;
  r[2].payload = varno::test::groupPayload({0, 1});
  return varno::test::buildModelFile(r);
}

using varno::test::patchDouble;
using CliRun = varno::test::ProgramResult;

// The lists passed here start with the command; the program's name is put in front by
// runVarnoInProcess().
CliRun varno(std::vector<std::string> args) { return varno::test::runVarnoInProcess(std::move(args)); }

// Gives each test two files that differ in one number: sound, and damaged, whose polyline claims
// far more points than its record holds.
class VarnoCli : public ::testing::Test {
 protected:
  void SetUp() override {
    auto f = small();
    sound = writeTemp("sound.vno", f.bytes);
    // The count is the first word of the payload, 112 bytes into the record. A million points
    // would need about 24 MB, but the record's length stays 164. The sound file has to be written
    // before this, since both come from the same buffer.
    patchInt32(f.bytes, f.offsets[1] + 112, 1000000);
    damaged = writeTemp("damaged.vno", f.bytes);
    damagedOffset = f.offsets[1];
  }
  std::string sound, damaged;
  std::size_t damagedOffset = 0;
};

TEST_F(VarnoCli, CheckReportsSoundAndDamagedFiles) {
  CliRun ok = varno({"check", sound});
  EXPECT_EQ(ok.code, 0);
  EXPECT_EQ(ok.out, sound + ": sound, 3 records\n");

  CliRun bad = varno({"check", damaged});
  EXPECT_EQ(bad.code, 1);
  // The message names the record and both numbers that contradict each other. It goes to the error
  // stream, and the output stream stays empty, so a script can tell the two apart.
  EXPECT_EQ(bad.err, damaged + ": record 1 at offset " + offsetText(damagedOffset) +
                         ": polyline point count 1000000 does not fit record length 164\n");
  EXPECT_EQ(bad.out, "");

  // --strict also judges values: a pen width no writer writes passes the
  // structural check only.
  CliRun strict = varno({"check", "--strict", sound});
  EXPECT_EQ(strict.code, 0) << strict.err;
  EXPECT_EQ(strict.out, sound + ": sound (strict), 3 records\n");
  auto f = small();
  // The pen width lies 80 bytes into the element header. Changing it leaves every length and count
  // intact, which is why the check without --strict still passes the file.
  patchDouble(f.bytes, f.offsets[0] + 80, 0.3);
  const std::string odd = writeTemp("odd_pen.vno", f.bytes);
  EXPECT_EQ(varno({"check", odd}).code, 0);
  CliRun refused = varno({"check", "--strict", odd});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, odd + ": record 0 at offset " + offsetText(f.offsets[0]) +
                             ": pen width 0.3 is not one of the writers' pen widths\n");
  EXPECT_EQ(refused.out, "");

  // A file that cannot be read counts as a failed check, exit 1. Exit 2 is kept for command lines
  // that are wrong in themselves.
  EXPECT_EQ(varno({"check", sound + ".missing"}).code, 1);
  EXPECT_EQ(varno({"check", tempFolder().path().string()}).code, 1);
}

TEST_F(VarnoCli, WrongCommandLinesGiveUsage) {
  // No command at all, a missing file, a file too many, an unknown command, an option without a
  // file, and --json given to check, which does not take it.
  const std::vector<std::vector<std::string>> lines = {{},
                                                       {"check"},
                                                       {"check", sound, sound},
                                                       {"check", "--strict"},
                                                       {"frobnicate", sound},
                                                       {"info"},
                                                       {"dump", "--json"},
                                                       {"info", "--json"},
                                                       {"check", "--strict", "--json", sound}};
  for (const auto& line : lines) {
    CliRun r = varno(line);
    // An empty line has no first word, so line[0] may be read only after the test for empty().
    EXPECT_EQ(r.code, 2) << (line.empty() ? "" : line[0]);
    EXPECT_NE(r.err.find("usage"), std::string::npos);
  }
}

TEST_F(VarnoCli, InfoSummarisesTheFile) {
  CliRun r = varno({"info", sound});
  EXPECT_EQ(r.code, 0) << r.err;
  // The section's 148 + 260 = 408 is where the first record begins. The leading spaces and
  // newlines in the texts tie each one to its place in the layout, not just to its words.
  for (const char* line :
       {"layer section: offset 148, size 260, layout model\n", "  extents x 0 to 100, y 0 to 100",
        "  element count 3, second count 3, date 0\n", "  kind 1 (point), count 1\n", "  kind 2 (polyline), count 1\n",
        "  kind 1000 (group), count 1\n", "    name \"DESSIN\", flag 1\n", "\ntrailing bytes: 0\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  CliRun bad = varno({"info", damaged});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("record 1 at offset"), std::string::npos);

  CliRun j = varno({"info", "--json", sound});
  EXPECT_EQ(j.code, 0) << j.err;
  // The checker returns an empty string for well-formed JSON and otherwise the complaint, so
  // comparing with "" prints the reason on failure.
  EXPECT_EQ(varno::fuzz::JsonChecker(j.out).check(), "") << j.out;
  for (const char* text : {"\"recordKinds\":[\n{\"kind\":1,\"name\":\"point\",\"count\":1},\n{\"kind\":2,",
                           "\"elementCount\":3,\"secondCount\":3,", "\"penWidth\":\"millimetres\""})
    EXPECT_NE(j.out.find(text), std::string::npos) << text << "\n" << j.out;
}

TEST_F(VarnoCli, DumpPrintsEveryField) {
  CliRun r = varno({"dump", sound});
  EXPECT_EQ(r.code, 0) << r.err;
  // The payload offset 656 is the record's 544 plus the 112 bytes of header. The coordinate 0.1
  // must come out as written, not as a rounded or longer form.
  for (const char* text : {"\n  record 1 at offset 544: kind 2 (polyline), length 164, payload offset 656\n",
                           "    colour 1 (red), line style 0 (solid), pen width 0.35, parent group 2\n",
                           "    points 2:\n      0 0 0\n      10 0.1 0\n", "    members 2: 0 1\n",
                           "    position 1 2 3\n", "    word A 0, word B 1, sub-block count 1, sub-block id 1"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;

  CliRun j = varno({"dump", "--json", sound});
  EXPECT_EQ(j.code, 0) << j.err;
  EXPECT_EQ(varno::fuzz::JsonChecker(j.out).check(), "") << j.out;
  for (const char* text : {"\"points\":[{\"x\":0,\"y\":0,\"z\":0},{\"x\":10,\"y\":0.1,\"z\":0}]", "\"members\":[0,1]",
                           "\"layout\":\"model\"", "\"layers\":[{\"name\":\"DESSIN\",\"flag\":1},{\"name\":\"TEXTE\"",
                           "\"section3\":null", "\"payloadOffset\":656",
                           "\"colour\":1,\"colourName\":\"red\",\"lineStyle\":0,"
                           "\"lineStyleName\":\"solid\"",
                           "\"extents\":{\"x\":{\"min\":0,\"max\":100},\"y\":{\"min\":0,",
                           "\"kind\":1000,\"kindName\":\"group\"", "\"reserved\":{\"at8\":0,\"at16\":0,\"at96\":0}"})
    EXPECT_NE(j.out.find(text), std::string::npos) << text << "\n" << j.out;
  // The very end of the document is compared, not just searched for: it shows that the record list
  // was closed and that nothing follows the last brace.
  const std::string tail = "],\"trailingBytes\":0,\"error\":null}\n";
  // Has to stop the test when it fails, because the subtraction below would wrap around for an
  // output shorter than the tail.
  ASSERT_GE(j.out.size(), tail.size());
  EXPECT_EQ(j.out.substr(j.out.size() - tail.size()), tail);

  // A fault is data in the document, beside its message.
  CliRun bad = varno({"dump", "--json", damaged});
  EXPECT_EQ(bad.code, 1);
  // The document must be complete even though the dump stopped at a fault: a reader of the JSON
  // gets valid input together with exit code 1.
  EXPECT_EQ(varno::fuzz::JsonChecker(bad.out).check(), "") << bad.out;
  // The record list is closed before the error, and no trailingBytes member stands between them,
  // unlike in the sound document. The field offset 656 points at the count that SetUp() changed.
  const std::string error =
      "],\"error\":{\"message\":\"record 1 at offset 544 (0x220): polyline point count 1000000 does not "
      "fit record length 164\",\"part\":\"record\",\"record\":1,\"offset\":544,\"field\":"
      "\"pointCount\",\"fieldOffset\":656}}\n";
  EXPECT_NE(bad.out.find(error), std::string::npos) << bad.out;
  CliRun missing = varno({"dump", "--json", sound + ".missing"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(varno::fuzz::JsonChecker(missing.out).check(), "") << missing.out;
  // With no file there is no record to name, so record is null and the part is "file".
  EXPECT_NE(missing.out.find("\"part\":\"file\",\"record\":null"), std::string::npos) << missing.out;
}

// Every kind of record, every value JSON cannot hold and bytes that are not
// ASCII: the JSON stays well-formed, and recordJson() gives the very object
// that `varno dump --json` lists.
TEST(VarnoDumper, JsonOfEveryKindIsWellFormedAndShared) {
  varno::test::BuiltFile f = varno::test::everyKind();
  // A NaN pen width, an infinite bound, a Latin-1 byte in a layer name.
  patchDouble(f.bytes, f.offsets[1] + 80, std::nan(""));
  // Offset 24 of the element header is the x minimum of the bounds. JSON has no number for NaN or
  // infinity, so both are expected as strings.
  patchDouble(f.bytes, f.offsets[2] + 24, -INFINITY);
  f.bytes[148 + 68] = 0xC9;
  const std::string path = writeTemp("every_kind.vno", f.bytes);
  CliRun j = varno({"dump", "--json", path});
  // dump does not judge values as the strict check does, so the NaN and the infinity do not make
  // it fail.
  ASSERT_EQ(j.code, 0) << j.err;
  EXPECT_EQ(varno::fuzz::JsonChecker(j.out).check(), "") << j.out;
  for (const char* text : {"\"penWidth\":\"NaN\"", "\"x\":{\"min\":\"-Infinity\"", "\"name\":\"\\u00C9ESSIN\"",
                           "\"kindName\":\"B\\u00E9zier curve\"", "\"vertex3\":{\"x\":0,\"y\":1,\"z\":0}",
                           "\"trimLoops\":[[[{\"u\":0,\"v\":0},{\"u\":1,\"v\":0},{\"u\":1,\"v\":1}],[{\"u\":1,"
                           "\"v\":1},{\"u\":0,\"v\":0}]]]",
                           "\"poles\":[[{\"x\":0,\"y\":0,\"z\":0.5,\"w\":1},{\"x\":1,\"y\":1,\"z\":0.5,\"w\":1}],",
                           "\"text\":\"AB\",\"font\":\"Arial\",\"height\":4,"})
    EXPECT_NE(j.out.find(text), std::string::npos) << text << "\n" << j.out;

  varno::reader::Drawing drawing;
  std::string error;
  // Opened over the same bytes that were written to the file, so the records here are those in the
  // document.
  ASSERT_TRUE(varno::reader::Drawing::open(f.bytes.data(), f.bytes.size(), drawing, error)) << error;
  varno::reader::RecordCursor cursor(drawing);
  varno::reader::Record record;
  int records = 0;
  while (cursor.next(record)) {
    const std::string object = varno::dump::recordJson(record);
    EXPECT_EQ(varno::fuzz::JsonChecker(object).check(), "") << object;
    // The newline in front and the separator behind make sure that the whole object matches, not a
    // part of a longer one. Record 8 is the last of the nine, so the list's closing bracket
    // follows it instead of a comma.
    EXPECT_NE(j.out.find("\n" + object + (record.sequence == 8 ? "]" : ",\n")), std::string::npos) << object;
    ++records;
  }
  // The loop also ends when the cursor meets a fault. The count makes sure that no record was left
  // uncompared.
  EXPECT_EQ(records, 9);
  CliRun text = varno({"dump", path});
  EXPECT_EQ(text.code, 0) << text.err;
  EXPECT_NE(text.out.find("name \"\\xC9ESSIN\""), std::string::npos) << text.out;
}

// A facet set long enough for the JSON form to print its facets in pieces
// on several threads (and a piece cut short at the end): the document's
// record is the object that one printer prints item by item.
TEST(VarnoDumper, LongListsPrintedInPiecesGiveTheSameBytes) {
  // 24653 facets, not a multiple of 8192, which leaves the short piece at the end.
  constexpr std::int32_t kFacets = 3 * 8192 + 77;
  ByteBuilder payload;
  payload.i32(kFacets);
  for (std::int32_t i = 0; i < kFacets; ++i) {
    // Twelve doubles are the four vertices of one facet. Thirds and tenths have texts of varying
    // length, so a piece put in the wrong place or cut at the wrong byte changes the result.
    for (int k = 0; k < 12; ++k) payload.f64(i * 0.1 + k / 3.0 - (k == 5 ? 1e-300 : 0));
  }
  std::vector<TestRecord> r(2);
  r[0].kind = varno::format::kRecordFacetSet;
  r[0].payload = payload.take();
  // A second record, so that the long one is followed by a comma and the comparison below can fix
  // both of its ends.
  r[1].kind = 1;
  r[1].payload = varno::test::pointPayload(1, 2, 3);
  const varno::test::BuiltFile f = varno::test::buildModelFile(r);
  const std::string path = writeTemp("long_list.vno", f.bytes);
  CliRun j = varno({"dump", "--json", path});
  ASSERT_EQ(j.code, 0) << j.err;

  varno::reader::Drawing drawing;
  std::string error;
  ASSERT_TRUE(varno::reader::Drawing::open(f.bytes.data(), f.bytes.size(), drawing, error)) << error;
  varno::reader::RecordCursor cursor(drawing);
  varno::reader::Record record;
  ASSERT_TRUE(cursor.next(record));
  const std::string object = varno::dump::recordJson(record);
  EXPECT_NE(j.out.find("[\n" + object + ",\n"), std::string::npos);
  EXPECT_EQ(varno::fuzz::JsonChecker(j.out).check(), "");
}

TEST(VarnoFormat, DoublesReadBackExactly) {
  // 0.1 + 0.2 is not the double nearest to 0.3, so it needs all 17 digits to read back as itself,
  // while 0.35 needs only two. The sign of -0 is kept, and nan and infinity have texts of their
  // own here, unlike in JSON.
  const struct {
    double value;
    const char* text;
  } cases[] = {{0.35, "0.35"}, {0.1 + 0.2, "0.30000000000000004"},     {1e300, "1e+300"}, {-0.0, "-0"},
               {320.0, "320"}, {57.2957763671875, "57.2957763671875"}, {NAN, "nan"},      {-INFINITY, "-inf"}};
  for (const auto& c : cases) EXPECT_EQ(varno::dump::formatDouble(c.value), c.text);
}

// Inputs that cannot be a drawing are refused at once with one line, before
// any byte is read: nothing grows with the input.
TEST_F(VarnoCli, RefusesInputsThatCannotBeDrawings) {
  const varno::test::TempFolder inputs("varno-cli-inputs");
  const std::string dir = inputs.path().string();
  const std::string fifo = dir + "/fifo", huge = dir + "/huge.vno";
  // Opening a pipe for reading waits until somebody writes to it. Nobody does here, so a program
  // that simply opened it would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // 3 GiB, sparse: no data blocks are written.
  const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // The shift is done in off_t because 3 << 30 does not fit an int. The result, 3221225472, is the
  // size in the expected message and lies above the limit of 2^31 = 2147483648.
  ASSERT_EQ(::ftruncate(fd, off_t{3} << 30), 0);
  ::close(fd);
  // /dev/zero never ends and the pipe has no size, so both must be refused by their type. The
  // message is the whole error output, the same for all three commands.
  const struct {
    std::string path, message;
  } cases[] = {
      {"/dev/zero", "cannot read /dev/zero: not a regular file\n"},
      {fifo, "cannot read " + fifo + ": not a regular file\n"},
      {huge, "cannot read " + huge + ": 3221225472 bytes is more than a drawing can address (2147483648)\n"},
      {dir, "cannot read " + dir + ": Is a directory\n"},
      {dir + "/missing", "cannot open " + dir + "/missing: No such file or directory\n"},
  };
  for (const auto& c : cases)
    for (const char* command : {"check", "info", "dump"}) {
      SCOPED_TRACE(std::string(command) + " " + c.path);
      CliRun r = varno({command, c.path});
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.err, c.message);
      EXPECT_EQ(r.out, "");
    }

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // the sanitizer runtimes need more address space
  // The real program under a 1 GiB address-space limit: exit 1, no abort.
  const std::string line = "ulimit -v 1048576; " + std::string(VARNO_TOOL) + " check '" + huge + "' 2>/dev/null";
  // ulimit belongs to the shell and holds for the programs it starts, so the test goes through sh.
  // Its unit is KiB: 1048576 KiB are 1 GiB, too little to hold or map the 3 GiB file.
  const int s = std::system(("sh -c \"" + line + "\"").c_str());
  // A program killed by a signal would not give exit code 1, so this also tells a refusal from an
  // abort.
  EXPECT_TRUE(WIFEXITED(s) && WEXITSTATUS(s) == 1) << s;
#endif
}

// The real program: exit codes as a script sees them.
TEST_F(VarnoCli, ProgramExitCodes) {
  // Starts the built program as a process of its own, so what main does with the result is tested
  // too.
  auto status = [](std::vector<std::string> args) {
    args.insert(args.begin(), VARNO_TOOL);
    return varno::test::runProgram(args).code;
  };
  EXPECT_EQ(status({"check", sound}), 0);
  EXPECT_EQ(status({"check", damaged}), 1);
  EXPECT_EQ(status({"info", sound}), 0);
  EXPECT_EQ(status({}), 2);
  EXPECT_EQ(status({"frobnicate", "x"}), 2);
  // Output that cannot be written is not success.
  varno::test::RunOptions toFullDisk;
  // Every write to /dev/full fails with "no space left". Output this short may sit in the stream's
  // buffer until the end, so the error can show as late as the last flush.
  toFullDisk.stdoutPath = "/dev/full";
  EXPECT_NE(varno::test::runProgram({VARNO_TOOL, "dump", sound}, toFullDisk).code, 0);
}

// --- Help and version: standard output, exit 0; wrong command lines: exit 2. ---

std::string joined(const std::vector<std::string>& words) {
  // Turns a command line into one string for the failure messages; an empty list gives an empty
  // string.
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

TEST(VarnoHelp, OverviewListsEveryCommand) {
  for (const char* form : {"--help", "-h", "help"}) {
    CliRun r = varno({form});
    EXPECT_EQ(r.code, 0) << form;
    EXPECT_EQ(r.err, "") << form;
    // rfind() with position 0 looks only at the start of the text, so this asks whether the output
    // begins with the usage line.
    EXPECT_EQ(r.out.rfind("usage: varno COMMAND", 0), 0u) << form;
    // The names come from the program's own table, so a command added there is covered without a
    // change here.
    for (const auto& c : varno::cli::varnoCommands()) {
      // The newline and two spaces in front tie the name to the start of a line in the list; a
      // mention inside another command's summary does not count.
      EXPECT_NE(r.out.find(std::string("\n  ") + c.name + " "), std::string::npos) << c.name;
      EXPECT_NE(c.summary, nullptr) << c.name << " has no line in the overview";
    }
  }
}

TEST(VarnoHelp, EveryCommandAnswersHelpInEveryForm) {
  for (const auto& c : varno::cli::varnoCommands()) {
    const std::string name = c.name;
    const std::string usage = std::string("usage: varno ") + c.usage + "\n";
    // In the last form help is asked for behind a file that was never created. The result must
    // still be 0, so the request wins before the file is opened.
    const std::vector<std::vector<std::string>> forms = {
        {"help", name}, {name, "--help"}, {name, "-h"}, {name, "some.vno", "--help"}};
    for (const auto& form : forms) {
      CliRun r = varno(form);
      EXPECT_EQ(r.code, 0) << joined(form);
      EXPECT_EQ(r.err, "") << joined(form);
      EXPECT_EQ(r.out.rfind(usage, 0), 0u) << joined(form) << ":\n" << r.out;
    }
  }
  CliRun dump = varno({"dump", "--help"});
  EXPECT_NE(dump.out.find("--json"), std::string::npos) << dump.out;
}

TEST(VarnoHelp, VersionIsTheProjectVersion) {
  CliRun r = varno({"--version"});
  EXPECT_EQ(r.code, 0);
  // As GNU tools do: the name and version, then the copyright and licence.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), std::string("varno ") + VARNO_VERSION_STRING + "\n");
  EXPECT_NE(r.out.find("\nLicense Apache-2.0: Apache License, version 2.0"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST(VarnoHelp, WrongCommandLinesStayExitTwo) {
  // help takes at most one command, and it must be a known one. "--helpme" shows that a word which
  // merely starts like --help is not accepted, and behind "--" the word --help no longer asks for
  // help.
  const std::vector<std::vector<std::string>> lines = {
      {"help", "frobnicate"},  {"help", "info", "dump"}, {"--version", "x"}, {"--helpme"}, {"-x"},
      {"info", "--", "--help"}};
  for (const auto& line : lines) {
    CliRun r = varno(line);
    EXPECT_EQ(r.code, 2) << joined(line);
    // Help that was asked for goes to the output stream, usage after a mistake to the error
    // stream, so a pipe never receives it as data.
    EXPECT_EQ(r.out, "") << joined(line);
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << joined(line);
  }
}

}  // namespace
