// SPDX-License-Identifier: Apache-2.0
// `varno convert` for batch work: folders with other files in them, lists
// and filters, exit codes, the summary's lock, limits on the converters,
// names that are not UTF-8, shards taken from a scheduler's environment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fcntl.h>
#include <set>
#include <thread>

#include "tests/convert/convert_program_support.h"

namespace varno::batch {
namespace {

using namespace varno::batch::testing;

std::string box() { return readFile(kExamples + "box_ascii.stl"); }

// A supplier's folder: drawings to convert and the files that come with them.
void supplierFolder(const ScratchFolder& scratch) {
  writeFile(scratch / "in/README", "Parts for the spring order.\n");
  writeFile(scratch / "in/notes.txt", "see README\n");
  writeFile(scratch / "in/parts/box.stl", box());
  // copy_file makes no folders, so in/parts has to exist already from the write above.
  fs::copy_file(kExamples + "sample.emf", scratch / "in/parts/sheet.emf");
  writeFile(scratch / "in/parts/old/box.stl", box());
}

// Reduces the summary to input and status. The tests compare the whole map, so a missing or an
// extra input fails them just as a wrong status does.
std::map<std::string, std::string> statuses(const std::string& summaryPath) {
  std::map<std::string, std::string> s;
  for (auto& [input, line] : summary(summaryPath)) s[input] = line["status"];
  return s;
}

TEST(ConvertBatch, FolderRunsTakeWhatTheyAreAskedAndUnknownFilesDoNotFailThem) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // "IN" is the input folder, "LIST" a list file
    std::string list;
    int exit;
    // Keys are relative to the input folder, or start with "IN/" where the summary is to show the
    // full path. Left empty, only README's status is checked.
    std::map<std::string, std::string> statuses;
  };
  using S = std::map<std::string, std::string>;
  // The same unknown file counts differently by how it was reached: found in a folder it leaves
  // the exit code at 0, named or listed it makes it 1. The NUL list gives its length, 16
  // characters and the NUL, since a string built from the bare literal would end before the NUL.
  const std::vector<Case> cases = {
      {"a folder",
       {"IN"},
       "",
       0,
       S{{"README", "unknown"},
         {"notes.txt", "unknown"},
         {"parts/box.stl", "converted"},
         {"parts/old/box.stl", "converted"},
         {"parts/sheet.emf", "converted"}}},
      {"a named file of no kind", {"IN", "IN/README"}, "", 1, {}},
      {"includes",
       {"--include", "*.stl", "--include=*.emf", "IN"},
       "",
       0,
       S{{"parts/box.stl", "converted"}, {"parts/old/box.stl", "converted"}, {"parts/sheet.emf", "converted"}}},
      {"excludes",
       {"--exclude", "old", "--exclude", "*.txt", "--exclude=README", "IN"},
       "",
       0,
       S{{"parts/box.stl", "converted"}, {"parts/sheet.emf", "converted"}}},
      {"a list",
       {"--files-from", "LIST"},
       "IN/parts/box.stl\nIN/parts/sheet.emf\n",
       0,
       S{{"IN/parts/box.stl", "converted"}, {"IN/parts/sheet.emf", "converted"}}},
      {"a NUL list",
       {"-0", "--files-from=LIST"},
       std::string("IN/parts/box.stl\0", 17),
       0,
       S{{"IN/parts/box.stl", "converted"}}},
      {"a listed file of no kind", {"--files-from", "LIST"}, "IN/notes.txt\n", 1, S{{"IN/notes.txt", "unknown"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch;
    supplierFolder(scratch);
    std::string list = c.list;
    // Each pass replaces one marker. The text put in has "in/" in lower case, so the search runs
    // out, provided the scratch path holds no "IN/" of its own.
    for (std::size_t at; (at = list.find("IN/")) != std::string::npos;) list.replace(at, 3, scratch / "in/");
    writeFile(scratch / "list", list);
    std::vector<std::string> args = {"--output", scratch / "out", "--jobs", "2"};
    for (std::string arg : c.args) {
      if (const std::size_t at = arg.find("LIST"); at != std::string::npos) arg.replace(at, 4, scratch / "list");
      // rfind with position 0 tests for a prefix, so "IN/README" becomes the scratch folder's
      // in/README while options such as "--include" stay as they are.
      if (arg.rfind("IN", 0) == 0) arg = scratch / "in" + arg.substr(2);
      args.push_back(arg);
    }
    const Ran ran = convert(args);
    EXPECT_EQ(ran.exit, c.exit) << ran.errText;
    S seen = statuses(scratch / "out/convert-summary.jsonl");
    if (c.statuses.empty()) {
      EXPECT_EQ(seen.at("README"), "unknown");  // found first, named as well
      continue;
    }
    S expected;
    for (const auto& [key, status] : c.statuses) {
      std::string name = key;
      // A listed file is reported under the path written in the list, so the key gets the same
      // scratch path that the list got.
      if (name.rfind("IN/", 0) == 0) name = scratch / "in/" + name.substr(3);
      expected[name] = status;
    }
    EXPECT_EQ(seen, expected);
  }
}

TEST(ConvertBatch, AListFromStandardInputAndADryRun) {
  ScratchFolder scratch;
  supplierFolder(scratch);
  // The shell changes to in/ before it opens the list and starts the tool, so the paths passed as
  // $2 to $4 must be absolute. The extra "sh" after the script only fills $0.
  writeFile(scratch / "list", "parts/box.stl\nREADME\n");
  // From standard input, names relative to the current folder keep their path.
  const test::ProgramResult listed =
      test::runProgram({"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" convert -o \"$3\" --files-from - < \"$4\"", "sh",
                        scratch / "in", VARNO_TOOL, scratch / "out", scratch / "list"});
  EXPECT_EQ(listed.code, 1) << listed.err;  // README was named
  EXPECT_EQ(statuses(scratch / "out/convert-summary.jsonl"),
            (std::map<std::string, std::string>{{"parts/box.stl", "converted"}, {"README", "unknown"}}));
  // The relative folder from the list is carried into the output, parts/ included.
  EXPECT_TRUE(fs::exists(scratch / "out/parts/box.stl.vno"));

  test::RunOptions options;
  const test::ProgramResult dry = test::runProgram(
      {VARNO_TOOL, "convert", "-n", "-o", scratch / "dry", "--exclude", "old", scratch / "in"}, options);
  EXPECT_EQ(dry.code, 0) << dry.err;
  std::vector<std::string> lines;
  std::istringstream text(dry.out);
  // Cuts the explanation off the lines of unknown files. Where "\tnone of" does not occur, find
  // returns npos and substr keeps the whole line.
  for (std::string line; std::getline(text, line);) lines.push_back(line.substr(0, line.find("\tnone of")));
  // A vector, so order counts too: README comes before notes.txt, as capitals do in byte order.
  // The last column is the file that would be written, or "-" for none.
  EXPECT_EQ(lines, (std::vector<std::string>{"README\tunknown\t-", "notes.txt\tunknown\t-",
                                             "parts/box.stl\tstl\t" + scratch / "dry/parts/box.stl.vno",
                                             "parts/sheet.emf\temf\t" + scratch / "dry/parts/sheet.emf.vno"}));
  EXPECT_FALSE(fs::exists(scratch / "dry"));  // nothing written, not even the folder
}

TEST(ConvertBatch, ExitCodesSayWhatASchedulerCanDo) {
  ScratchFolder scratch;
  writeFile(scratch / "in/box.stl", box());
  writeFile(scratch / "in/bad.stl", "solid x\nnot a facet\n");
  // A plain file where a folder is needed: nothing can be created beneath it, not even by root,
  // whom permissions would not stop.
  writeFile(scratch / "afile", "x");
  writeFile(scratch / "in/notes", "a named file of no known kind\n");
  const std::string good = scratch / "in/box.stl";
  struct Case {
    std::vector<std::string> args;
    int exit;
    // Looked for in the error output, where successful runs also print their counts.
    const char* words;
  };
  // The rows share one scratch folder and run in order, so the second meets a box.stl that the
  // first has already converted. 0 means all went well, 1 that an input failed, 2 that the command
  // line was refused, 3 that the output folder or the summary could not be used.
  const std::vector<Case> cases = {
      {{"-o", scratch / "out", good}, 0, "1 converted"},
      {{"-o", scratch / "out", scratch / "in"}, 1, "1 failed"},
      {{"-o", scratch / "out", "--timeout", "0", good}, 2, "--timeout needs"},
      {{"-o", scratch / "out", "--memory", "lots", good}, 2, "--memory needs"},
      {{"-o", scratch / "out", "--files-from", scratch / "missing"}, 2, "cannot read the list"},
      {{"-o", scratch / "out", "--shards", "3", good}, 2, "--shards N goes with --shard auto"},
      {{"-o", scratch / "afile/out", good}, 3, "cannot use the output folder"},
      {{"-o", scratch / "out", "--summary", scratch / "no/such/summary", good}, 3, "cannot write the summary"},
      // The summary named as an input, however spelled: refused, the input kept.
      {{"-o", scratch / "out", "--summary", scratch / "in/../in/box.stl", good}, 2, "is an input (stl)"},
      {{"-o", scratch / "out", "--summary", scratch / "in/notes", scratch / "in/./notes"}, 2, "is the input"},
      {{"-o", scratch / "out", "--summary", scratch / "in/box.stl", scratch / "in"}, 2, "is an input (stl)"},
  };
  for (const Case& c : cases) {
    const Ran ran = convert(c.args);
    EXPECT_EQ(ran.exit, c.exit) << ::testing::PrintToString(c.args) << ran.errText;
    EXPECT_NE(ran.errText.find(c.words), std::string::npos) << ran.errText;
  }
  // Checked after all the rows: a summary opened for writing before the refusal would have emptied
  // these inputs.
  EXPECT_EQ(readFile(good), box());
  EXPECT_EQ(readFile(scratch / "in/notes"), "a named file of no known kind\n");
  // An earlier summary inside an input folder is written over again.
  ASSERT_EQ(convert({"-o", scratch / "out", "--summary", scratch / "in/summary.jsonl", good}).exit, 0);
  EXPECT_EQ(convert({"-o", scratch / "out", "--summary", scratch / "in/summary.jsonl", good}).exit, 0);
  // --help lists the codes.
  const test::ProgramResult help = test::runProgram({VARNO_TOOL, "convert", "--help"});
  EXPECT_NE(help.out.find("3 the run could not work"), std::string::npos) << help.out;
}

TEST(ConvertBatch, ASummaryInUseRefusesASecondRun) {
  ScratchFolder scratch;
  writeFile(scratch / "in/box.stl", box());
  fs::create_directories(scratch / "out");
  const std::string summaryPath = scratch / "out/convert-summary.jsonl";
  // A recognisable old line, to show later whether the refused run touched the file.
  writeFile(summaryPath, "{\"input\":\"kept\"}\n");
  {
    // Another run holds the lock.
    const int held = ::open(summaryPath.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // An flock belongs to the open file, not to the process, so it conflicts with the program's
    // own open of the same path. O_CLOEXEC keeps the descriptor out of the programs started here;
    // otherwise a child could hold the lock beyond the close below.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // The refusal has to come before the summary is emptied and before anything is converted; the
    // checks after it look at both.
    const Ran refused = convert({"-o", scratch / "out", scratch / "in"});
    EXPECT_EQ(refused.exit, 3);
    EXPECT_NE(refused.errText.find("is in use by another run"), std::string::npos) << refused.errText;
    EXPECT_EQ(readFile(summaryPath), "{\"input\":\"kept\"}\n");  // not emptied
    EXPECT_FALSE(fs::exists(scratch / "out/box.stl.vno"));
    ::close(held);
  }
  // Two runs at once on one folder: one works, the other is refused, and
  // every summary line is whole.
  test::RunningProgram first =
      test::startProgram({VARNO_TOOL, "convert", "-o", scratch / "out", "--force", scratch / "in"});
  const Ran second = convert({"-o", scratch / "out", "--force", scratch / "in"});
  const test::ProgramResult firstEnd = first.wait();
  // Either run may get the lock first. Both may also succeed, if one ends before the other asks
  // for the lock, but both being refused would mean that nobody did the work.
  EXPECT_TRUE((firstEnd.code == 0 && (second.exit == 0 || second.exit == 3)) ||
              (firstEnd.code == 3 && second.exit == 0))
      << firstEnd.code << " " << second.exit;
  // --force makes this hold for every order: if the runs follow one another, the later one
  // converts again instead of skipping a file that is up to date.
  EXPECT_EQ(statuses(summaryPath), (std::map<std::string, std::string>{{"box.stl", "converted"}}));
}

TEST(ConvertBatch, EmptyConversionsAreSaidAndFailOnlyWhenAsked) {
  ScratchFolder scratch;
  // A metafile of a header and its end record: a drawing without elements.
  std::string emf(100, '\0');
  // Writes v as four bytes, lowest first: put(4, 100) sets byte 4 to 100 and bytes 5 to 7 to zero.
  auto put = [&emf](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) emf[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(0, 1);
  put(4, 100);
  put(40, 0x464D4520);
  // The length of the whole file: the 100 bytes above and the 20 appended next. Change one and
  // this has to follow.
  put(48, 120);
  // The length is given because the literal holds NULs and would otherwise end at the first one.
  emf += std::string("\x0E\0\0\0\x14\0\0\0\0\0\0\0\0\0\0\0\x14\0\0\0", 20);
  writeFile(scratch / "in/empty.emf", emf);
  writeFile(scratch / "in/box.stl", box());

  const Ran ran = convert({"-o", scratch / "out", scratch / "in"});
  EXPECT_EQ(ran.exit, 0) << ran.errText;
  EXPECT_NE(ran.errText.find("2 converted (1 without elements)"), std::string::npos) << ran.errText;
  auto lines = summary(scratch / "out/convert-summary.jsonl");
  EXPECT_EQ(lines.at("empty.emf").at("status"), "converted");
  EXPECT_EQ(lines.at("empty.emf").at("elements"), "0");
  EXPECT_EQ(lines.at("empty.emf").at("warning"), "no elements");
  // The summary helper hands values over as text, so a JSON null arrives as the word "null" and a
  // count as "0".
  EXPECT_EQ(lines.at("box.stl").at("warning"), "null");

  // The first run has already converted both files; --force makes this one do the work again, so
  // that --fail-empty has something to judge.
  const Ran strict = convert({"-o", scratch / "out", "--force", "--fail-empty", scratch / "in"});
  EXPECT_EQ(strict.exit, 1);
  lines = summary(scratch / "out/convert-summary.jsonl");
  EXPECT_EQ(lines.at("empty.emf").at("status"), "failed");
  EXPECT_NE(lines.at("empty.emf").at("reason").find("no elements"), std::string::npos);
  // The first run converted this same input, so the failed one must leave no drawing from then
  // either. The box beside it is unaffected.
  EXPECT_FALSE(fs::exists(scratch / "out/empty.emf.vno"));
  EXPECT_TRUE(fs::exists(scratch / "out/box.stl.vno"));
}

// Waits (bounded, a guard against hanging) until n converters noted their ids.
std::vector<pid_t> waitForMarks(const std::string& marks, std::size_t n) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::vector<pid_t> found;
  // The list is rebuilt on each pass, so a mark is not counted twice. At the deadline it may hold
  // fewer than n ids, which is why callers check the size. The marks folder must exist, or
  // directory_iterator throws.
  while (found.size() < n && std::chrono::steady_clock::now() < deadline) {
    found.clear();
    for (const auto& mark : fs::directory_iterator(marks))
      if (!readFile(mark.path()).empty()) found.push_back(std::stoi(mark.path().filename().string()));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return found;
}

// Changes the input between the converter's start and its end. The drawing is kept with a warning,
// but without a stamp, and the second run shows what follows from that.
TEST(ConvertBatch, AnInputThatChangesWhileItConvertsIsNotStamped) {
  ScratchFolder scratch;
  const std::string varno = lonelyVarno(scratch);
  slowStlimport(scratch);
  fs::create_directories(scratch / "marks");
  writeFile(scratch / "in/slow.stl", "solid\nendsolid\n");
  test::RunOptions options = runOptions({{"MARKS=" + scratch / "marks", "PAUSE=1"}});
  test::RunningProgram running = test::startProgram({varno, "convert", "-o", scratch / "out", scratch / "in"}, options);
  // Without this wait the new text could be written before the converter started, and the run
  // would see an input that never changed.
  ASSERT_EQ(waitForMarks(scratch / "marks", 1).size(), 1u);
  // The new text is also longer, so the change does not show in the file's time alone.
  writeFile(scratch / "in/slow.stl", "solid changed\nendsolid\n");  // while the converter works
  const test::ProgramResult ended = running.wait();
  EXPECT_EQ(ended.code, 0) << ended.err;
  auto line = summary(scratch / "out/convert-summary.jsonl").at("slow.stl");
  EXPECT_EQ(line.at("status"), "converted");
  EXPECT_NE(line.at("warning").find("the input changed while it was converted"), std::string::npos);
  EXPECT_TRUE(fs::exists(scratch / "out/slow.stl.vno"));
  EXPECT_FALSE(fs::exists(scratch / "out/slow.stl.stamp"));
  // So the next run converts it again rather than skip it.
  fs::remove_all(scratch / "marks");
  fs::create_directories(scratch / "marks");
  const Ran again =
      convert({"-o", scratch / "out", scratch / "in"}, {{"MARKS=" + scratch / "marks", "PAUSE=0"}}, varno);
  EXPECT_EQ(again.exit, 0) << again.errText;
  // Had the first run left a stamp, this could have been a skip. The input now stays as it is, so
  // the stamp is written this time.
  EXPECT_EQ(statuses(scratch / "out/convert-summary.jsonl").at("slow.stl"), "converted");
  EXPECT_TRUE(fs::exists(scratch / "out/slow.stl.stamp"));
}

TEST(ConvertBatch, NamesThatAreNotUtf8ReadBackAsTheSameBytes) {
  ScratchFolder scratch;
  // One valid name and three broken ones: a lone byte E9, two bytes that occur nowhere in UTF-8,
  // and a three-byte character cut after its second byte.
  const std::vector<std::string> names = {"caf\xC3\xA9.stl", "caf\xE9.stl", "bad\xFF\xFE.stl", "cut\xE2\x82.stl"};
  for (const std::string& name : names) writeFile(scratch / "in/" + name, box());
  const Ran ran = convert({"-o", scratch / "out", scratch / "in"});
  ASSERT_EQ(ran.exit, 0) << ran.errText;
  // Python's json and surrogateescape give each line's bytes back.
  const test::ProgramResult read = test::runProgram(
      {"/usr/bin/python3", "-c",
       "import json,sys\n"
       "for line in open(sys.argv[1], encoding='utf-8'):\n"
       "    sys.stdout.buffer.write(json.loads(line)['input'].encode('utf-8', 'surrogateescape') + b'\\n')\n",
       scratch / "out/convert-summary.jsonl"});
  // The script opens the summary as strict UTF-8, so a raw E9 in it would end the script with an
  // error. The byte has to be written as the surrogate U+DCE9, which surrogateescape turns back
  // into E9.
  ASSERT_EQ(read.code, 0) << read.err;
  std::set<std::string> back;
  std::istringstream lines(read.out);
  for (std::string line; std::getline(lines, line);) back.insert(line);
  // Compared as sets, since the order of the lines is not what is tested.
  EXPECT_EQ(back, std::set<std::string>(names.begin(), names.end()));
}

TEST(ConvertBatch, ConvertersAreHeldToTheirTimeAndMemory) {
  ScratchFolder scratch;
  const std::string varno = lonelyVarno(scratch);
  slowStlimport(scratch);  // waits two minutes unless stopped
  // An emfimport that allocates without end.
  writeFile(scratch / "bin/emfimport", "#!/bin/sh\nx=a\nwhile :; do x=$x$x; done\n");
  // The script can be started only if it is executable. Its string doubles on each pass, so 26
  // passes from one byte reach 64 MiB and the limit is hit quickly.
  fs::permissions(scratch / "bin/emfimport", fs::perms::owner_all);
  fs::create_directories(scratch / "marks");
  writeFile(scratch / "in/slow.stl", "solid\nendsolid\n");
  fs::copy_file(kExamples + "sample.emf", scratch / "in/hungry.emf");
  const auto started = std::chrono::steady_clock::now();
  const Ran ran = convert({"-o", scratch / "out", "--timeout", "1", "--memory", "64", scratch / "in"},
                          {{"MARKS=" + scratch / "marks", "PAUSE="}}, varno);
  // Far above the limit of 1 s, to allow for a slow machine, yet well below the time the converter
  // would take by itself.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));  // not the two minutes
  EXPECT_EQ(ran.exit, 1) << ran.errText;
  const auto lines = summary(scratch / "out/convert-summary.jsonl");
  EXPECT_EQ(lines.at("slow.stl").at("status"), "failed");
  EXPECT_EQ(lines.at("slow.stl").at("reason"), "stlimport was stopped at the time limit of 1 s");
  EXPECT_EQ(lines.at("hungry.emf").at("status"), "failed");
  EXPECT_NE(lines.at("hungry.emf").at("reason").find("under the memory limit of 64 MiB"), std::string::npos)
      << lines.at("hungry.emf").at("reason");
  // Neither converter may leave a drawing behind, not even a partial one.
  EXPECT_EQ(filesUnder(scratch / "out", ".vno"), std::vector<std::string>{});
}

TEST(ConvertBatch, ConvertersDieWithARunKilledOutright) {
  ScratchFolder scratch;
  const std::string varno = lonelyVarno(scratch);
  slowStlimport(scratch);
  fs::create_directories(scratch / "marks");
  // Two inputs for two jobs, so that both converters are running when the program is killed.
  for (int i = 0; i < 2; ++i) writeFile(scratch / "in/s" + std::to_string(i) + ".stl", "solid\nendsolid\n");
  test::RunningProgram running =
      test::startProgram({varno, "convert", "-o", scratch / "out", "-j", "2", scratch / "in"},
                         runOptions({{"MARKS=" + scratch / "marks", "PAUSE="}}));
  const std::vector<pid_t> converters = waitForMarks(scratch / "marks", 2);
  ASSERT_EQ(converters.size(), 2u);
  // SIGKILL cannot be caught, so the program gets no chance to stop its converters. Their end
  // cannot depend on any clean-up it does on the way out.
  ASSERT_EQ(::kill(running.pid(), SIGKILL), 0);
  // A death by signal is reported as 128 plus its number, here 128 + 9 = 137.
  EXPECT_EQ(running.wait().code, 128 + SIGKILL);
  // One deadline for both converters. It is shorter than the two minutes they would wait if left
  // alone, so a survivor is still there to be noticed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (pid_t converter : converters) {
    // Gone (or a zombie waiting for init): no longer in a state that runs.
    auto alive = [converter] {
      // The line reads like "123 (sh) S ...", with the state after the closing bracket, so ") Z"
      // marks a zombie. An empty text means that the process is gone.
      const std::string state = readFile("/proc/" + std::to_string(converter) + "/stat");
      return !state.empty() && state.find(") Z") == std::string::npos;
    };
    while (alive() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Asked once more, because the loop also ends when time runs out.
    EXPECT_FALSE(alive()) << converter << " still runs";
  }
}

TEST(ConvertBatch, AThreadLimitStopsTheRunWithAMessage) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user under ulimit -u";
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer's own thread counts against the limit";
#endif
  // The limit counts every process and thread of the user: run as a user
  // of its own, one no other process has.
  const std::string user = std::to_string(60000 + ::getpid() % 5000);
  // The program's main thread takes the first place under the limit. With 1 there is none left for
  // a worker; with 2 one worker of the four starts, and no place remains for a converter.
  for (const auto& [limit, words] :
       {std::pair{1, "no worker could be started"}, {2, "1 of 4 workers could be started"}}) {
    SCOPED_TRACE(limit);
    ScratchFolder scratch;
    const std::string varno = VARNO_TOOL;
    for (int i = 0; i < 4; ++i) writeFile(scratch / "in/s" + std::to_string(i) + ".stl", box());
    fs::create_directories(scratch / "out");
    fs::permissions(scratch.path(), fs::perms::all);
    fs::permissions(scratch / "out", fs::perms::all);
    // The files were made by root but are used by another user, who must read the inputs and write
    // to the output folder. The iterator leaves out the folder it starts from, so that one is
    // opened up separately above.
    for (const auto& entry : fs::recursive_directory_iterator(scratch.path()))
      fs::permissions(entry.path(), fs::perms::all);
    // The user is switched before bash sets the limit, so it applies to the new user. exec then
    // puts the program in the shell's place, as a shell left waiting would use up one of the few
    // processes.
    const test::ProgramResult ran = test::runProgram(
        {"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups", "--", "/bin/bash", "-c",
         // (LeakSanitizer's check at exit needs a thread of its own.)
         "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"; ulimit -u " + std::to_string(limit) +
             " && exec \"$0\" convert -o \"$1\" -j 4 \"$2\"",
         varno, scratch / "out", scratch / "in"});
    EXPECT_EQ(ran.code, 3) << ran.err;  // not an abort
    EXPECT_NE(ran.err.find(words), std::string::npos) << ran.err;
    // The worker that could be made could start no converter either.
    if (limit == 2) {
      EXPECT_NE(summary(scratch / "out/convert-summary.jsonl").at("s0.stl").at("reason").find("could not start"),
                std::string::npos);
    }
    // Even a run that gives up must leave no name starting with .varno-convert in the output
    // folder. rfind with position 0 returns 0 just for those.
    for (const auto& entry : fs::directory_iterator(scratch / "out"))
      EXPECT_NE(entry.path().filename().string().rfind(".varno-convert", 0), 0u) << entry.path();
  }
}

TEST(ConvertBatch, ShardAutoFollowsTheScheduler) {
  ScratchFolder scratch;
  writeFile(scratch / "in/box.stl", box());
  struct Case {
    std::vector<std::string> environment;
    std::vector<std::string> extra;
    int exit;
    const char* summaryName;  // or the words of the error
  };
  // Shards are counted from 1. With Slurm the number is id - min + 1: id 3 with min 1 is shard 3
  // of 4, id 0 with min 0 is shard 1 of 2. JOB_COMPLETION_INDEX starts at 0 and brings no count,
  // so --shards must supply it: index 4 is shard 5 of 5, and index 5 would be a sixth.
  const std::vector<Case> cases = {
      {{"SLURM_ARRAY_TASK_ID=3", "SLURM_ARRAY_TASK_MIN=1", "SLURM_ARRAY_TASK_COUNT=4"},
       {},
       0,
       "convert-summary-3-of-4.jsonl"},
      {{"SLURM_ARRAY_TASK_ID=0", "SLURM_ARRAY_TASK_MIN=0", "SLURM_ARRAY_TASK_COUNT=2"},
       {},
       0,
       "convert-summary-1-of-2.jsonl"},
      {{"JOB_COMPLETION_INDEX=4"}, {"--shards", "5"}, 0, "convert-summary-5-of-5.jsonl"},
      {{"JOB_COMPLETION_INDEX=5"}, {"--shards", "5"}, 2, "is not one of 5 shards"},
      {{"JOB_COMPLETION_INDEX=1"}, {}, 2, "needs --shards N"},
      {{}, {}, 2, "needs SLURM_ARRAY_TASK_ID or JOB_COMPLETION_INDEX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.environment));
    std::vector<std::string> environment = c.environment;
    // The tests may themselves run under a scheduler. Blanking the variable a row does not set
    // keeps the outer value from choosing the shard, and the last row relies on an empty value
    // counting as not set.
    for (const char* name : {"SLURM_ARRAY_TASK_ID", "JOB_COMPLETION_INDEX"}) {
      bool given = false;
      for (const std::string& setting : c.environment) given = given || setting.rfind(name, 0) == 0;
      if (!given) environment.push_back(std::string(name) + "=");
    }
    std::vector<std::string> args = {VARNO_TOOL, "convert", "-o", scratch / "out", "--shard", "auto"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back(scratch / "in");
    const Ran ran = run(args, {environment});
    EXPECT_EQ(ran.exit, c.exit) << ran.errText;
    // The rows share the output folder, but their summary names differ, so none can pass on a file
    // left by another. Only existence is checked, since a shard may get nothing of the single
    // input.
    if (c.exit == 0)
      EXPECT_TRUE(fs::exists(scratch / "out/" + c.summaryName));
    else
      EXPECT_NE(ran.errText.find(c.summaryName), std::string::npos) << ran.errText;
  }
}

TEST(ConvertBatch, ASmallConverterWhoseWriteFailsLeavesNoCutFile) {
  // A file size limit of 1 KiB (SIGXFSZ ignored) stands for a full disk.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"emfimport", "sample.emf"}, {"wmfimport", "sample.wmf"}, {"glyphsheet", "letters.glyph"}};
  for (const auto& [program, input] : cases) {
    SCOPED_TRACE(program);
    ScratchFolder scratch;
    const std::string output = scratch / "out.vno";
    // An earlier result at the same path: after the failed write it must be gone as well, so that
    // nobody takes a cut or outdated file for the new drawing.
    writeFile(output, "an older drawing");
    // bash counts ulimit -f in units of 1024 bytes. The ignored signal stays ignored across exec,
    // so the program sees a failing write instead of being killed by SIGXFSZ.
    const test::ProgramResult ran =
        test::runProgram({"/bin/bash", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$1\" \"$2\"",
                          std::string(VARNO_BIN_DIR) + "/" + program, kExamples + input, output});
    EXPECT_EQ(ran.code, 3) << ran.err;
    EXPECT_FALSE(fs::exists(output));
    // Without the limit the same run writes its drawing.
    EXPECT_EQ(run({std::string(VARNO_BIN_DIR) + "/" + program, kExamples + input, output}).exit, 0);
    // Shows that the limit really was in the way: a drawing of 1024 bytes or less would have
    // fitted under it.
    EXPECT_GT(fs::file_size(output), 1024u);
  }
  // A device is never removed.
  EXPECT_EQ(run({std::string(VARNO_BIN_DIR) + "/stlimport", kExamples + "box_ascii.stl", "/dev/full"}).exit, 3);
  // Each write to /dev/full fails for lack of space, which is the case where an ordinary output
  // file is removed. Run as root, removing the device would succeed, so the program has to tell
  // the two apart.
  EXPECT_TRUE(fs::exists("/dev/full"));
}

}  // namespace
}  // namespace varno::batch
