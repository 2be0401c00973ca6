// SPDX-License-Identifier: Apache-2.0
#include "converter/converter_frame.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/drawing_bytes.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace varno::converter {
namespace {

namespace fs = std::filesystem;
using test::doubleAt;
using test::int32At;
using test::readFile;

// Runs the path-based frame with a command line made up by the test, in a temporary folder of its
// own. A test that needs another source kind, other extents or another layout assigns options_
// before it calls run.
class ConverterFrameTest : public ::testing::Test {
 protected:
  int run(std::vector<std::string> args, const PathConversion& conversion) {
    std::vector<char*> argv;
    // The pointers go into the strings of args, a parameter by value that lives through the call.
    // The closing null follows the convention of main and is not counted in argc.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return runConverter(static_cast<int>(args.size()), argv.data(), options_, conversion);
  }

  // Declared before folder_, whose initialiser reads its path: members are initialised in the
  // order of declaration.
  const test::TempFolder temp_{"varno-frame"};
  const fs::path folder_ = temp_.path();
  ConverterOptions options_{kSourceEmf, kDefaultExtents, SectionLayout::Standard};
};

// A conversion that itself succeeds, for the tests in which the output is what fails. It leaves
// the extents as they were passed in.
const PathConversion kTwoLines = [](const char*, FlatWriter& writer, Extents&) {
  const double line[6] = {0, 0, 0, 1, 1, 0};
  EXPECT_EQ(writer.writeElement(kRecordPolyline, 2, line), 0);
  EXPECT_EQ(writer.writeElement(kRecordPolyline, 2, line), 0);
  return 0;
};

TEST_F(ConverterFrameTest, NotExactlyTwoArgumentsCreatesNothing) {
  const std::string out = (folder_ / "out.vno").string();
  bool called = false;
  const PathConversion conversion = [&](const char*, FlatWriter&, Extents&) {
    called = true;
    return 0;
  };
  // The program name counts, so three entries would be right; one, two and four are tried. In the
  // second call the single argument is the output path, which must not be created either.
  EXPECT_EQ(run({"emfimport"}, conversion), kExitUsage);
  EXPECT_EQ(run({"emfimport", out}, conversion), kExitUsage);
  EXPECT_EQ(run({"emfimport", "in", out, "extra"}, conversion), kExitUsage);
  EXPECT_FALSE(called);
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(ConverterFrameTest, OutputThatCannotBeCreated) {
  // The first path lies in a folder that does not exist, the second is itself a folder.
  for (const fs::path& out : {folder_ / "missing" / "out.vno", folder_}) {
    SCOPED_TRACE(out.string());
    EXPECT_EQ(run({"emfimport", "in", out.string()}, kTwoLines), kExitOutputNotCreated);
  }
}

TEST_F(ConverterFrameTest, SuccessWritesFinalCountAndExtents) {
  const fs::path out = folder_ / "out.vno";
  options_ = ConverterOptions{kSourceStl, Extents{}, SectionLayout::Standard};
  const PathConversion conversion = [](const char* input, FlatWriter& writer, Extents& extents) {
    EXPECT_STREQ(input, "the-input");
    const double line[6] = {0, 0, 0, 1, 1, 0};
    EXPECT_EQ(writer.writeElement(kRecordPolyline, 2, line), 0);
    extents = Extents{0, 25, 0, 50, 0, 75};
    return 7;  // a count is success too
  };
  EXPECT_EQ(run({"stlimport", "the-input", out.string()}, conversion), kExitSuccess);
  const auto bytes = readFile(out);
  // 404 bytes of header and sections, then one record: 112 of header, 4 of point count and 2 * 24
  // of coordinates make 164.
  ASSERT_EQ(bytes.size(), 404u + 164);
  EXPECT_EQ(int32At(bytes, 24), kSourceStl);
  EXPECT_EQ(doubleAt(bytes, 148 + 8), 25.0);
  EXPECT_EQ(doubleAt(bytes, 148 + 24), 50.0);
  EXPECT_EQ(doubleAt(bytes, 148 + 40), 75.0);
  EXPECT_EQ(int32At(bytes, 148 + 48), 1);
  EXPECT_EQ(int32At(bytes, 148 + 60), 2);
}

TEST_F(ConverterFrameTest, FailedConversionLeavesTheEmptyDrawing) {
  const fs::path out = folder_ / "out.vno";
  const PathConversion failsAtOnce = [](const char*, FlatWriter&, Extents&) { return -1; };
  const PathConversion failsAfterWriting = [](const char*, FlatWriter& writer, Extents& extents) {
    const double line[6] = {};
    // 164000 bytes of records and new extents, of which nothing may remain in the file.
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(writer.writeElement(kRecordPolyline, 2, line), 0);
    extents = Extents{1, 2, 3, 4, 5, 6};
    return -5;
  };
  // Both runs use the same path, so the second also starts on a file left by the first.
  for (const auto* conversion : {&failsAtOnce, &failsAfterWriting}) {
    EXPECT_EQ(run({"emfimport", "in", out.string()}, *conversion), kExitConversionFailed);
    const auto bytes = readFile(out);
    ASSERT_EQ(bytes.size(), 404u);
    EXPECT_EQ(int32At(bytes, 148 + 48), 0);
    EXPECT_EQ(int32At(bytes, 148 + 60), 1);
    EXPECT_EQ(doubleAt(bytes, 148 + 8), 100.0);  // the extents of the first write
  }
}

TEST_F(ConverterFrameTest, GlyphSheetFailureLeaves420Bytes) {
  const fs::path out = folder_ / "out.vno";
  options_ = ConverterOptions{kSourceGlyphSheet, Extents{0, 320, 0, 320, 0, 10}, SectionLayout::WithSection3};
  EXPECT_EQ(run({"glyphsheet", "in", out.string()}, [](const char*, FlatWriter&, Extents&) { return -1; }),
            kExitConversionFailed);
  const auto bytes = readFile(out);
  // Sixteen bytes more than the standard 404: another entry of 8 in the section table and the 8 of
  // the double at 412.
  ASSERT_EQ(bytes.size(), 420u);
  EXPECT_EQ(int32At(bytes, 128), 3);
  EXPECT_EQ(doubleAt(bytes, 412), 5.0);
}

TEST_F(ConverterFrameTest, FullDiskIsReported) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "/dev/full is not available";
  // Opening /dev/full works and writing to it fails, so the exit code is that of a failed
  // conversion even though kTwoLines returns 0.
  EXPECT_EQ(run({"emfimport", "in", "/dev/full"}, kTwoLines), kExitConversionFailed);
}

TEST(ConverterFrameMemoryTest, RunsOnAnySink) {
  const WriteTime time{12345, 2.5};
  MemorySink sink;
  const Conversion conversion = [](FlatWriter& writer, Extents&) {
    const double line[6] = {};
    EXPECT_EQ(writer.writeElement(kRecordPolyline, 2, line), 0);
    return 0;
  };
  const ConverterOptions options{kSourceWmf, kDefaultExtents, SectionLayout::Standard};
  EXPECT_EQ(runConversion(sink, options, conversion, &time), kExitSuccess);
  EXPECT_TRUE(sink.closed());
  ASSERT_EQ(sink.bytes().size(), 404u + 164);
  EXPECT_EQ(int32At(sink.bytes(), 16), 12345);
  EXPECT_EQ(doubleAt(sink.bytes(), 148 + 52), 2.5);

  // The complete output has 568 bytes, so each limit stops it: at the first byte, after the
  // header, after the sections and inside the record.
  for (std::uint64_t limit : {0ull, 128ull, 404ull, 450ull}) {
    SCOPED_TRACE(::testing::Message() << "sink fails after " << limit << " bytes");
    MemorySink full;
    full.failAfter(limit);
    EXPECT_EQ(runConversion(full, options, conversion), kExitConversionFailed);
  }
}

}  // namespace
}  // namespace varno::converter
