// SPDX-License-Identifier: Apache-2.0
// `varno convert` end to end: the real program with the suite's converters
// (or stand-ins beside a copy of it), checked through its outputs, summary
// lines and exit codes.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "tests/convert/convert_program_support.h"
#include "tests/support/program.h"
#ifdef VARNO_HAVE_IGES_SUPPORT
#include "tests/iges/iges_test_support.h"
#endif

namespace varno::batch {
namespace {

namespace fs = std::filesystem;
using namespace varno::batch::testing;

// The inputs of examples/ under names that hide their kinds (and the same
// IGES file under two names that differ in their extension only, when the
// build has cadimport): input name, kind, converter.
std::vector<std::tuple<std::string, std::string, std::string>> copyExamples(const ScratchFolder& scratch) {
  const std::vector<std::tuple<std::string, std::string, std::string, std::string>> copies = {
      {"box_ascii.stl", "box.txt", "stl", "stlimport"},
      {"tetra_binary.stl", "solids/tetra.emf", "stl", "stlimport"},
      {"sample.emf", "pictures/one.wmf", "emf", "emfimport"},
      {"sample.wmf", "pictures/two", "wmf", "wmfimport"},
      {"plate.igs", "part.igs", "iges", "cadimport"},
      {"plate.igs", "part.iges", "iges", "cadimport"},
      {"letters.glyph", "letters.stl", "glyph", "glyphsheet"}};
  std::vector<std::tuple<std::string, std::string, std::string>> copied;
  for (const auto& [from, to, kind, program] : copies) {
    if (kind == "iges" && !haveCadimport()) continue;
    fs::create_directories(fs::path(scratch / "in/" + to).parent_path());
    fs::copy_file(kExamples + from, scratch / "in/" + to);
    copied.emplace_back(to, kind, program);
  }
  return copied;
}

TEST(ConvertProgram, EachInputByContentExactlyAsItsConverterWritesIt) {
#ifdef VARNO_HAVE_IGES_SUPPORT
  iges::test::prepareChildSanitizerOptions();
#endif
  // Outputs hold their date: compared byte for byte under one fixed clock
  // (faketime, whose preloaded library the sanitizers' runtime does not
  // work with; there the bytes are not compared).
#ifdef __SANITIZE_ADDRESS__
  const bool compareBytes = false && haveFakeTime();
#else
  const bool compareBytes = haveFakeTime();
#endif
  ScratchFolder scratch;
  const auto expected = copyExamples(scratch);
  const RunSetup clock{{"TZ=UTC"}, compareBytes};
  const Ran ran = convert({"-o", scratch / "out", "-j", "3", scratch / "in"}, clock);
  ASSERT_EQ(ran.exit, 0) << ran.errText;
  // Not a terminal: the one-line tally and nothing else.
  EXPECT_EQ(std::count(ran.errText.begin(), ran.errText.end(), '\n'), 1) << ran.errText;
  const std::string count = std::to_string(expected.size());
  EXPECT_EQ(ran.errText.rfind("varno convert: " + count + " of " + count + " inputs done: " + count + " converted", 0),
            0u)
      << ran.errText;

  const auto lines = summary(scratch / "out/convert-summary.jsonl");
  ASSERT_EQ(lines.size(), expected.size());
  ScratchFolder direct;
  for (const auto& [name, kind, program] : expected) {
    SCOPED_TRACE(name);
    auto line = lines.at(name);
    EXPECT_EQ(line["kind"], kind);
    EXPECT_EQ(line["status"], "converted");
    EXPECT_EQ(line["exit"], "0");
    EXPECT_EQ(line["output"], scratch / "out" + "/" + name + ".vno");
    EXPECT_EQ(line["reason"], "null");
    EXPECT_NE(line["elements"], "null");
    EXPECT_NE(line["elements"], "0");
    if (!compareBytes) continue;
    // The converter run by hand under the same clock writes the same bytes.
    const std::string mine = direct / "drawing";
    ASSERT_EQ(run({std::string(VARNO_BIN_DIR) + "/" + program, scratch / "in/" + name, mine}, clock).exit, 0);
    EXPECT_EQ(readFile(scratch / "out/" + name + ".vno"), readFile(mine));
  }
  for (const auto& entry : fs::directory_iterator(scratch.path() / "out"))
    EXPECT_NE(entry.path().filename().string().rfind(".varno-convert", 0), 0u) << entry.path();
  if (!haveCadimport()) return;
  // Each IGES input has its own log beside its drawing; nothing else is left.
  for (const char* name : {"part.igs", "part.iges"}) {
    const std::string log = readFile(scratch / "out/" + std::string(name) + ".log");
    EXPECT_NE(log.find("IMPORTATION IGES"), std::string::npos);
    EXPECT_NE(log.find(std::string("/in/") + name + " drawing"), std::string::npos) << log.substr(0, 400);
  }
  EXPECT_EQ(filesUnder(scratch / "out", ".log").size(), 2u);
}

struct Refusal {
  const char* name;
  std::string content;
  const char* status;
  const char* reason;  // words the reason holds
};

std::string binaryStlHeader(std::int32_t count) {
  std::string b(80, ' ');
  for (int i = 0; i < 4; ++i) b += static_cast<char>((static_cast<std::uint32_t>(count) >> (8 * i)) & 0xFF);
  return b;
}

std::string wmf(std::uint16_t version, std::uint32_t words) {
  std::string b = {1, 0, 9, 0, static_cast<char>(version & 0xFF), static_cast<char>(version >> 8)};
  for (int i = 0; i < 4; ++i) b += static_cast<char>((words >> (8 * i)) & 0xFF);
  b.resize(18, '\0');
  return b;
}

std::string emfWithRecordPastTheEnd() {
  std::string b(108, '\0');
  auto put = [&b](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(0, 1);
  put(4, 100);
  put(40, 0x464D4520);
  put(100, 27);    // a second record
  put(104, 4000);  // longer than the file
  return b;
}

TEST(ConvertProgram, FailuresLeaveNoOutputAndSayWhy) {
  ScratchFolder scratch;
  const std::vector<Refusal> refusals = {
      {"facetless.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n", "failed",
       "no STL reading accepts it"},
      {"short-binary.stl", "solid x\n" + std::string(72, ' ') + binaryStlHeader(3).substr(80) + "tail", "failed",
       "facet count 3 needs 234 bytes but the file has 88"},
      {"old.wmf", wmf(0x0200, 9), "unknown", "version 0x0200 is neither 0x0100 nor 0x0300"},
      {"long.wmf", wmf(0x0300, 1000), "failed", "declares 2000 bytes but the file holds 18"},
      {"broken.emf", emfWithRecordPastTheEnd(), "failed", "record 1 at offset 100 has the size 4000, past the end"},
      {"tiny.glyph", std::string("ONRV\x64\0\0\0", 8), "failed",
       "shorter (8 bytes) than the 128-byte glyph file header"},
      {"notes.txt", "just words\n", "unknown", "none of the known kinds"},
      {"indented.stl", " solid x\nendsolid x\n", "unknown", "blanks before \"solid\""},
      {"output.vno", std::string("ONRV\x01\0\0\0", 8) + std::string(120, '\0'), "unknown", "a VARNO drawing already"},
  };
  for (const Refusal& r : refusals) writeFile(scratch / "in/" + r.name, r.content);
  // A stale output of an input that no longer converts goes too.
  writeFile(scratch / "in/was-good.stl", readFile(kExamples + "box_ascii.stl"));
  ASSERT_EQ(convert({"-o", scratch / "out", scratch / "in/was-good.stl"}).exit, 0);
  ASSERT_TRUE(fs::exists(scratch / "out/was-good.stl.vno"));
  writeFile(scratch / "in/was-good.stl", "solid x\nnot a facet\n");

  const Ran ran = convert({"-o", scratch / "out", scratch / "in"});
  EXPECT_EQ(ran.exit, 1) << ran.errText;
  const auto lines = summary(scratch / "out/convert-summary.jsonl");
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    auto line = lines.at(r.name);
    EXPECT_EQ(line["status"], r.status);
    EXPECT_NE(line["reason"].find(r.reason), std::string::npos) << line["reason"];
    EXPECT_EQ(line["output"], "null");
    EXPECT_EQ(line["elements"], "null");
    EXPECT_EQ(line["exit"], std::string(r.status) == "failed" ? "3" : "null");
  }
  EXPECT_EQ(lines.at("was-good.stl").at("status"), "failed");
  EXPECT_EQ(filesUnder(scratch / "out", ".vno"), std::vector<std::string>{});
  EXPECT_EQ(filesUnder(scratch / "out", ".stamp"), std::vector<std::string>{});
}

TEST(ConvertProgram, UpToDateInputsAreSkippedUntilTheyChange) {
  ScratchFolder scratch;
  fs::create_directories(scratch / "in");
  for (const char* name : {"box_ascii.stl", "tetra_binary.stl", "sample.emf"})
    fs::copy_file(kExamples + name, scratch / "in/" + name);
  const std::string out = scratch / "out";
  auto statuses = [&] {
    std::map<std::string, std::string> s;
    for (auto& [input, line] : summary(out + "/convert-summary.jsonl")) s[input] = line["status"];
    return s;
  };
  using Statuses = std::map<std::string, std::string>;

  ASSERT_EQ(convert({"-o", out, scratch / "in"}).exit, 0);
  EXPECT_EQ(statuses(),
            (Statuses{{"box_ascii.stl", "converted"}, {"sample.emf", "converted"}, {"tetra_binary.stl", "converted"}}));
  const auto written = fs::last_write_time(out + "/sample.emf.vno");
  const std::string elements = summary(out + "/convert-summary.jsonl").at("sample.emf").at("elements");

  const Ran again = convert({"-o", out, scratch / "in"});
  EXPECT_EQ(again.exit, 0);
  EXPECT_EQ(statuses(),
            (Statuses{{"box_ascii.stl", "skipped"}, {"sample.emf", "skipped"}, {"tetra_binary.stl", "skipped"}}));
  EXPECT_EQ(fs::last_write_time(out + "/sample.emf.vno"), written);
  EXPECT_EQ(summary(out + "/convert-summary.jsonl").at("sample.emf").at("elements"), elements);
  EXPECT_EQ(summary(out + "/convert-summary.jsonl").at("sample.emf").at("output"), out + "/sample.emf.vno");

  // New content, a removed output: converted again; the rest stays.
  writeFile(scratch / "in/box_ascii.stl", readFile(kExamples + "box_ascii.stl") + "\n");
  fs::remove(out + "/tetra_binary.stl.vno");
  ASSERT_EQ(convert({"-o", out, scratch / "in"}).exit, 0);
  EXPECT_EQ(statuses(),
            (Statuses{{"box_ascii.stl", "converted"}, {"sample.emf", "skipped"}, {"tetra_binary.stl", "converted"}}));

  ASSERT_EQ(convert({"-o", out, "--force", scratch / "in"}).exit, 0);
  EXPECT_EQ(statuses(),
            (Statuses{{"box_ascii.stl", "converted"}, {"sample.emf", "converted"}, {"tetra_binary.stl", "converted"}}));
}

TEST(ConvertProgram, ShardsOfOneFolderConvertEveryInputOnce) {
  ScratchFolder scratch;
  std::set<std::string> all;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "group" + std::to_string(i % 4) + "/solid" + std::to_string(i) + ".stl";
    writeFile(scratch / "in/" + name, "solid s" + std::to_string(i) + "\nendsolid\n");
    all.insert(name);
  }
  std::multiset<std::string> seen;
  for (const char* shard : {"1/3", "2/3", "3/3"}) {
    const Ran ran = convert({"-o", scratch / "out", "--shard", shard, "-j", "2", scratch / "in"});
    EXPECT_EQ(ran.exit, 0) << ran.errText;
  }
  // Shards sharing one output folder keep one summary each.
  for (const char* name : {"1-of-3", "2-of-3", "3-of-3"}) {
    const auto lines = summary(scratch / "out/convert-summary-" + std::string(name) + ".jsonl");
    EXPECT_GT(lines.size(), 3u) << name;
    for (const auto& [input, line] : lines) {
      seen.insert(input);
      EXPECT_EQ(line.at("status"), "converted");
    }
  }
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), all);
  EXPECT_EQ(seen.size(), all.size());
  EXPECT_EQ(filesUnder(scratch / "out", ".vno").size(), all.size());
}

TEST(ConvertProgram, WrongCommandLinesEndWithExitTwo) {
  ScratchFolder scratch;
  writeFile(scratch / "a.stl", "solid\nendsolid\n");
  const std::string out = scratch / "out";
  const std::vector<std::vector<std::string>> lines = {
      {scratch / "a.stl"},
      {"-o", out},
      {"-o"},
      {"-o", out, "-j", "0", scratch / "a.stl"},
      {"-o", out, "-j", "many", scratch / "a.stl"},
      {"-o", out, "--shard", "4/3", scratch / "a.stl"},
      {"-o", out, "--shard", "0/3", scratch / "a.stl"},
      {"-o", out, "--shard", "3", scratch / "a.stl"},
      {"-o", out, "--fast", scratch / "a.stl"},
      {"-o", scratch.path().string(), scratch.path().string()},
  };
  for (const auto& args : lines) {
    const Ran ran = convert(args);
    EXPECT_EQ(ran.exit, 2) << ::testing::PrintToString(args) << ran.errText;
    EXPECT_NE(ran.errText.find("varno convert"), std::string::npos) << ran.errText;
  }
  EXPECT_FALSE(fs::exists(out + "/a.stl.vno"));
}

TEST(ConvertProgram, ASummaryThatCannotBeWrittenFailsTheRun) {
  ScratchFolder scratch;
  writeFile(scratch / "in/a.stl", "solid\nendsolid\n");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/dev/full", "could not be written completely"},
      {scratch / "no/such/folder/summary.jsonl", "cannot write the summary"},
  };
  for (const auto& [summaryPath, words] : cases) {
    const Ran ran = convert({"-o", scratch / "out", "--force", "--summary", summaryPath, scratch / "in"});
    EXPECT_EQ(ran.exit, 3) << summaryPath;
    EXPECT_NE(ran.errText.find(words), std::string::npos) << ran.errText;
  }
}

TEST(ConvertProgram, ConvertersThatMisbehaveAreFailuresSaidAsSuch) {
  ScratchFolder scratch;
  const std::string varno = lonelyVarno(scratch);
  const std::vector<std::pair<std::string, std::string>> standIns = {
      {"emfimport", "exit 7"},
      {"wmfimport", "kill -SEGV $$"},
      {"glyphsheet", "printf 'not a drawing' > \"$2\""},
  };  // no stlimport anywhere
  for (const auto& [name, body] : standIns) {
    writeFile(scratch / "bin/" + name, "#!/bin/sh\n" + body + "\n");
    fs::permissions(scratch / "bin/" + name, fs::perms::owner_all);
  }
  fs::create_directories(scratch / "in");
  fs::copy_file(kExamples + "sample.emf", scratch / "in/a.emf");
  fs::copy_file(kExamples + "sample.wmf", scratch / "in/b.wmf");
  fs::copy_file(kExamples + "letters.glyph", scratch / "in/c.glyph");
  fs::copy_file(kExamples + "box_ascii.stl", scratch / "in/d.stl");
  const Ran ran = convert({"-o", scratch / "out", scratch / "in"}, {{"PATH=" + scratch / "empty"}}, varno);
  EXPECT_EQ(ran.exit, 3);  // a converter missing: the run could not work
  const auto lines = summary(scratch / "out/convert-summary.jsonl");
  const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
      {"a.emf", "7", "emfimport ended with exit code 7"},
      {"b.wmf", "null", "wmfimport was killed by signal 11 (Segmentation fault)"},
      {"c.glyph", "0", "glyphsheet ended with exit code 0 but its output does not open as a drawing"},
      {"d.stl", "null", "stlimport was not found beside varno or on the PATH"},
  };
  for (const auto& [input, exit, reason] : expected) {
    SCOPED_TRACE(input);
    EXPECT_EQ(lines.at(input).at("status"), "failed");
    EXPECT_EQ(lines.at(input).at("exit"), exit);
    EXPECT_EQ(lines.at(input).at("reason").rfind(reason, 0), 0u) << lines.at(input).at("reason");
  }
  EXPECT_EQ(filesUnder(scratch / "out", ".vno"), std::vector<std::string>{});
}

TEST(ConvertProgram, InterruptionStopsTheConvertersAndLeavesNoPartialOutput) {
  // A converter that ignores the signal is killed all the same (SIGKILL).
  for (const auto& [signal, stubborn] : {std::pair{SIGINT, false}, {SIGTERM, false}, {SIGINT, true}}) {
    SCOPED_TRACE(std::to_string(signal) + (stubborn ? " stubborn" : ""));
    ScratchFolder scratch;
    const std::string varno = lonelyVarno(scratch);
    slowStlimport(scratch);
    fs::create_directories(scratch / "marks");
    writeFile(scratch / "in/quick.stl", "solid\nendsolid\n");
    for (int i = 0; i < 6; ++i) writeFile(scratch / "in/s" + std::to_string(i) + ".stl", "solid\nendsolid\n");

    test::RunningProgram convert =
        test::startProgram({varno, "convert", "-o", scratch / "out", "-j", "2", scratch / "in"},
                           runOptions({{"MARKS=" + scratch / "marks", stubborn ? "STUBBORN=1" : "STUBBORN="}}));
    // Until both converters wait (a guard against hanging, not a timing).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<pid_t> converters;
    while (converters.size() < 2 && std::chrono::steady_clock::now() < deadline) {
      converters.clear();
      for (const auto& mark : fs::directory_iterator(scratch / "marks"))
        if (!readFile(mark.path()).empty()) converters.push_back(std::stoi(mark.path().filename().string()));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(converters.size(), 2u);
    ASSERT_EQ(::kill(convert.pid(), signal), 0);
    const test::ProgramResult stopped = convert.wait();
    EXPECT_EQ(stopped.code, 128 + signal);

    for (pid_t converter : converters) EXPECT_NE(::kill(converter, 0), 0) << converter << " still runs";
    // What was done stays, with its summary line; nothing else is left.
    EXPECT_EQ(filesUnder(scratch / "out", ".vno"), std::vector<std::string>{"quick.stl.vno"});
    EXPECT_EQ(filesUnder(scratch / "out", "drawing"), std::vector<std::string>{});
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch.path() / "out")) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"convert-summary.jsonl", "quick.stl.vno", "quick.stl.stamp"}));
    const auto lines = summary(scratch / "out/convert-summary.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.begin()->second.at("status"), "converted");
    EXPECT_NE(stopped.err.find("interrupted"), std::string::npos) << stopped.err;
  }
}

TEST(ConvertProgram, ATerminalSeesAProgressLine) {
  ScratchFolder scratch;
  const std::string varno = lonelyVarno(scratch);
  slowStlimport(scratch);
  fs::create_directories(scratch / "marks");
  writeFile(scratch / "in/quick.stl", "solid\nendsolid\n");
  writeFile(scratch / "in/slow.stl", "solid\nendsolid\n");

  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("MARKS", (scratch / "marks").c_str(), 1);
    ::setenv("PAUSE", "1", 1);
    const std::string out = scratch / "out", in = scratch / "in";
    ::execl(varno.c_str(), varno.c_str(), "convert", "-o", out.c_str(), "-j", "1", in.c_str(), nullptr);
    ::_exit(127);
  }
  std::string seen;
  char buffer[512];
  for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;)
    seen.append(buffer, static_cast<std::size_t>(got));
  ::close(terminal);
  EXPECT_EQ(finish(child), 0);
  EXPECT_NE(seen.find("\r\033[K1/2 done, 0 failed, 0 unknown,"), std::string::npos) << seen;
  EXPECT_NE(seen.find("\r\033[Kvarno convert: 2 of 2 inputs done: 2 converted"), std::string::npos) << seen;
}

}  // namespace
}  // namespace varno::batch
