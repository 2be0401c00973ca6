// SPDX-License-Identifier: Apache-2.0
// The skip rule of `varno convert`: an input is skipped only while its stamp
// is whole and matches the converter, the input's content and the output's
// size and time to the nanosecond; any other change converts it again.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "tests/convert/convert_test_support.h"
#include "tests/support/program.h"

namespace varno::batch {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::ScratchFolder;
using testing::writeFile;

// The status of the one input in the run's summary.
std::string statusOf(const std::string& outDir) {
  const std::string summary = readFile(outDir + "/convert-summary.jsonl");
  std::smatch match;
  // With one input there is one status to find. Without a match the whole summary is returned, so
  // that the failing comparison shows what was written instead.
  if (!std::regex_search(summary, match, std::regex("\"status\":\"([a-z]+)\""))) return "none: " + summary;
  return match[1];
}

// Runs `varno convert -o outDir inDir`; the summary's status of the input.
std::string convertFolder(const std::string& inDir, const std::string& outDir) {
  const test::ProgramResult result = test::runProgram({VARNO_TOOL, "convert", "-o", outDir, inDir}, {});
  EXPECT_EQ(result.code, 0) << result << "\n" << result.err;
  return statusOf(outDir);
}

struct timespec modificationTime(const std::string& path) {
  struct stat info {};
  // When stat fails the test is marked as failed and the zeroed time is returned.
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mtim;
}

void setModificationTime(const std::string& path, struct timespec time) {
  // UTIME_OMIT leaves the access time alone; the second entry is the modification time.
  const struct timespec times[2] = {{0, UTIME_OMIT}, time};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  // Read back because a file system may round the time it stores, and then the one-nanosecond
  // cases would prove nothing. A failed ASSERT leaves only this function; the caller goes on.
  const struct timespec set = modificationTime(path);
  ASSERT_EQ(set.tv_sec, time.tv_sec);
  ASSERT_EQ(set.tv_nsec, time.tv_nsec) << "the file system keeps no nanoseconds";
}

// Moves the output's modification time by the given seconds and nanoseconds
// (kept inside the second).
void shiftTime(const std::string& path, long seconds, long nanoseconds) {
  struct timespec time = modificationTime(path);
  time.tv_sec += seconds;
  // utimensat takes nanoseconds from 0 to 999999999, so a sum that reaches a full second is turned
  // into a step back: 999999999 with a shift of 1 becomes 999999998. A nanosecond shift thus
  // promises a different time, not a later one.
  time.tv_nsec = time.tv_nsec + nanoseconds >= 1000000000L ? time.tv_nsec - nanoseconds : time.tv_nsec + nanoseconds;
  setModificationTime(path, time);
}

// The stamp's text with the line that starts with key replaced (removed
// when line is empty).
std::string replaceLine(const std::string& text, const std::string& key, const std::string& line) {
  // key is used as a regular expression and matches the start of a line. $1 puts back the line
  // break in front of it, so with key "version" the lines "a", "version 3", "b" become "a", "b"
  // when line is empty. A key that is not found leaves the text as it was.
  return std::regex_replace(text, std::regex("(^|\n)" + key + "[^\n]*\n"), line.empty() ? "$1" : "$1" + line + "\n");
}

TEST(ConvertSkipRule, StampAndOutputChanges) {
  using Change = std::function<void(const std::string& stamp, const std::string& output)>;
  const auto editStamp = [](std::function<std::string(const std::string&)> edit) -> Change {
    // edit is captured by value because the returned change runs after this lambda's parameter is
    // gone.
    return [edit](const std::string& stamp, const std::string&) { writeFile(stamp, edit(readFile(stamp))); };
  };
  const auto stampLine = [&](const std::string& key, const std::string& line) {
    return editStamp([key, line](const std::string& text) { return replaceLine(text, key, line); });
  };
  struct Case {
    const char* what;
    Change change;
    const char* expected;
  };
  // Only the first two cases expect a skip: an untouched pair, and a stamp with an extra line. The
  // others remove or alter something that the rule compares. The case one nanosecond earlier reads
  // the stamp's time as a single integer and writes it back less one, for example 1000 as 999.
  const Case cases[] = {
      {"nothing changed", [](const std::string&, const std::string&) {}, "skipped"},
      {"a line the stamp does not know, added", editStamp([](const std::string& t) { return t + "note kept\n"; }),
       "skipped"},
      {"the output's time one second later", [](const std::string&, const std::string& o) { shiftTime(o, 1, 0); },
       "converted"},
      {"the output's time one nanosecond away", [](const std::string&, const std::string& o) { shiftTime(o, 0, 1); },
       "converted"},
      {"the output one byte longer, its time kept",
       [](const std::string&, const std::string& o) {
         // The old time is put back after the write so that the size alone differs from the stamp.
         const struct timespec time = modificationTime(o);
         writeFile(o, readFile(o) + "x");
         setModificationTime(o, time);
       },
       "converted"},
      {"the output rewritten with one byte changed",
       [](const std::string&, const std::string& o) {
         std::string bytes = readFile(o);
         // Flipping the lowest bit changes the content but keeps the size, so the time has to give
         // the change away.
         bytes.back() = static_cast<char>(bytes.back() ^ 1);
         writeFile(o, bytes);
         shiftTime(o, 1, 0);  // however coarse the clock
       },
       "converted"},
      {"the output removed", [](const std::string&, const std::string& o) { fs::remove(o); }, "converted"},
      {"the stamp removed", [](const std::string& s, const std::string&) { fs::remove(s); }, "converted"},
      {"the stamp's first line changed", stampLine("varno convert stamp", "varno convert stamp 2"), "converted"},
      {"no converter line", stampLine("converter", ""), "converted"},
      {"no version line", stampLine("version", ""), "converted"},
      {"no digest line", stampLine("digest", ""), "converted"},
      {"no output-size line", stampLine("output-size", ""), "converted"},
      {"no output-time line", stampLine("output-time", ""), "converted"},
      {"no elements line", stampLine("elements", ""), "converted"},
      {"another converter", stampLine("converter", "converter emfimport"), "converted"},
      {"another version", stampLine("version", "version 0"), "converted"},
      {"another digest", stampLine("digest", "digest 00"), "converted"},
      {"another output size", stampLine("output-size", "output-size 1"), "converted"},
      {"an output time one nanosecond earlier", editStamp([](const std::string& t) {
         std::smatch m;
         std::regex_search(t, m, std::regex("\noutput-time ([0-9]+)\n"));
         return replaceLine(t, "output-time", "output-time " + std::to_string(std::stoll(m[1]) - 1));
       }),
       "converted"},
      {"an output time that is not a number", stampLine("output-time", "output-time soon"), "converted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so that no stamp or output of an earlier case is met.
    ScratchFolder scratch;
    fs::create_directories(scratch / "in");
    fs::copy_file(std::string(VARNO_SOURCE_DIR) + "/examples/tetra_binary.stl", scratch / "in/tetra.stl");
    const std::string out = scratch / "out";
    // The change needs a stamp and an output to work on, so the case stops here unless the first
    // run converted.
    ASSERT_EQ(convertFolder(scratch / "in", out), "converted");
    ASSERT_TRUE(fs::exists(out + "/tetra.stl.stamp"));
    c.change(out + "/tetra.stl.stamp", out + "/tetra.stl.vno");
    EXPECT_EQ(convertFolder(scratch / "in", out), c.expected);
    // A conversion leaves a stamp that the next run skips by.
    EXPECT_EQ(convertFolder(scratch / "in", out), "skipped");
  }
}

}  // namespace
}  // namespace varno::batch
