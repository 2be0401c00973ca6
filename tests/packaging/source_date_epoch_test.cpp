// SPDX-License-Identifier: Apache-2.0
// SOURCE_DATE_EPOCH: every converter writes that time instead of the
// clock's, the same bytes on every run and in every time zone; unset, the
// clock is read as before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "converter/flat_writer.h"
#include "model/reader/drawing_reader.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_folder.h"
#ifdef VARNO_HAVE_IGES_SUPPORT
#include "tests/iges/iges_test_support.h"
#endif

namespace varno::converter {
namespace {

using test::readFile;
using test::runProgram;

// Each row calls sourceDateEpoch directly, with no child process. The largest time taken is
// 2147483647, the top of a signed 32-bit integer. One more is refused, as are a sign, a leading
// blank and a trailing letter.
TEST(SourceDateEpoch, OnlyDigitsThatFitTheHeaderAreATime) {
  struct Case {
    const char* text;
    bool accepted;
    std::int32_t seconds;
  };
  const Case cases[] = {{"0", true, 0},
                        {"1700000000", true, 1700000000},
                        {"2147483647", true, 2147483647},
                        {"2147483648", false, 0},
                        {"", false, 0},
                        {"-1", false, 0},
                        {"12x", false, 0},
                        {" 12", false, 0},
                        {"99999999999999999999", false, 0}};
  for (const Case& c : cases) {
    // The starting value -7 matches no accepted row, so a call that returns true without storing a
    // time fails even for "0". In refused rows the stored value is not checked.
    std::int32_t seconds = -7;
    EXPECT_EQ(sourceDateEpoch(c.text, seconds), c.accepted) << '"' << c.text << '"';
    if (c.accepted) {
      EXPECT_EQ(seconds, c.seconds) << c.text;
    }
  }
  std::int32_t unused = 0;
  // std::getenv gives a null pointer for an unset variable, so null has to be refused like
  // malformed text.
  EXPECT_FALSE(sourceDateEpoch(nullptr, unused));
}

struct Converted {
  std::vector<std::uint8_t> bytes;
  std::int32_t creationTime = 0;
  double date = 0.0;
};

// The settings go to the child process only, so the test's own environment and time zone stay as
// they are and the runs don't affect one another.
Converted convert(const std::string& program, const std::string& input, const std::vector<std::string>& environment) {
  test::TempFolder folder("varno-sde");
  const std::string output = folder.file("out.vno").string();
  test::RunOptions options;
  options.environment = environment;
  options.workingDirectory = folder.path();
  const test::ProgramResult ran = runProgram(
      {std::string(VARNO_BIN_DIR) + "/" + program, std::string(VARNO_SOURCE_DIR) + "/examples/" + input, output},
      options);
  // A function that returns a value can't use the ASSERT macros. After a failed run the code goes
  // on and may return empty bytes and zero times, so callers must not take equal results alone as
  // success.
  EXPECT_EQ(ran.code, 0) << program << " " << input << ": " << ran;
  Converted c;
  c.bytes = readFile(output);
  reader::Drawing drawing;
  std::string error;
  EXPECT_TRUE(reader::Drawing::open(c.bytes.data(), c.bytes.size(), drawing, error)) << error;
  c.creationTime = drawing.header().creationTime;
  c.date = drawing.layers().date;
  return c;
}

struct Input {
  const char* program;
  const char* file;
};
const Input kInputs[] = {{"stlimport", "box_ascii.stl"},
                         {"stlimport", "tetra_binary.stl"},
                         {"emfimport", "sample.emf"},
                         {"wmfimport", "sample.wmf"},
                         {"glyphsheet", "letters.glyph"}};

TEST(SourceDateEpoch, EveryConverterWritesItsTimeWhateverTheZone) {
  // 2023-11-14 22:13:20 UTC: a date whose day differs between the zones.
  const std::string epoch = "1700000000";
  // OLE dates count days from 1899-12-30, and 45244 is 2023-11-14. The time of day is 80000 s of
  // 86400, about 0.9259. In Kiritimati, 14 hours ahead, it is already 12:13:20 on the 15th, so a
  // date built from local time would differ.
  const double oleDate = 45244.0 + (22 * 3600 + 13 * 60 + 20) / 86400.0;
  for (const Input& in : kInputs) {
    SCOPED_TRACE(std::string(in.program) + " " + in.file);
    const Converted first = convert(in.program, in.file, {"SOURCE_DATE_EPOCH=" + epoch, "TZ=UTC"});
    const Converted second = convert(in.program, in.file, {"SOURCE_DATE_EPOCH=" + epoch, "TZ=Pacific/Kiritimati"});
    EXPECT_EQ(first.creationTime, 1700000000);
    EXPECT_NEAR(first.date, oleDate, 1e-9);
    // Two failed runs could both give empty bytes and compare equal below; this check rules that
    // out.
    EXPECT_FALSE(first.bytes.empty());
    EXPECT_EQ(first.bytes, second.bytes) << "two runs with the same SOURCE_DATE_EPOCH differ";
  }
}

TEST(SourceDateEpoch, UnsetOrMalformedTheClockIsRead) {
  for (const std::string& setting : {std::string("SOURCE_DATE_EPOCH="), std::string("SOURCE_DATE_EPOCH=soon")}) {
    SCOPED_TRACE(setting);
    // The clock is read on both sides of the run, so the time written must lie between the two
    // readings. Both ends count, because a run may finish within one second.
    const std::time_t before = std::time(nullptr);
    const Converted c = convert("stlimport", "box_ascii.stl", {setting});
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(c.creationTime, static_cast<std::int32_t>(before));
    EXPECT_LE(c.creationTime, static_cast<std::int32_t>(after));
  }
}

#ifdef VARNO_HAVE_IGES_SUPPORT
// The model writer reads no clock (its time and date are 0): the same bytes
// with or without the variable.
TEST(SourceDateEpoch, CadimportWritesTheSameBytesWithOrWithout) {
  iges::test::prepareChildSanitizerOptions();
  const Converted fixed = convert("cadimport", "plate.igs", {"SOURCE_DATE_EPOCH=1700000000"});
  const Converted plain = convert("cadimport", "plate.igs", {});
  // The variable is set to 1700000000 in this run, so a zero here shows that it was not used.
  EXPECT_EQ(fixed.creationTime, 0);
  EXPECT_EQ(fixed.date, 0.0);
  EXPECT_EQ(fixed.bytes, plain.bytes);
}
#endif

}  // namespace
}  // namespace varno::converter
