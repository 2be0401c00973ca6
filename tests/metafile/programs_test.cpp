// SPDX-License-Identifier: Apache-2.0
// The emfimport and wmfimport programs: exit codes, failed output, the
// bundled samples and the real files of the corpus.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "metafile_test_support.h"
#include "metafile_test_writer.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_folder.h"

namespace varno::metafile::testing {
namespace {

namespace fs = std::filesystem;

// The program's exit code (128 + the signal number when a signal ended it).
int run(const std::vector<std::string>& args) { return test::runProgram(args).code; }

using test::readFile;

// Googletest builds a new fixture for each test, so every test works in a TempFolder object of its
// own and can reuse plain file names.
class MetafilePrograms : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = dir_ / name;
    test::writeFile(path, bytes);
    return path;
  }

  const test::TempFolder temp_{"varno-metafile-programs"};
  // Initialised from temp_, which therefore has to stay declared above it.
  const fs::path dir_ = temp_.path();
};

const std::string kEmfImport = EMFIMPORT_PATH;
const std::string kWmfImport = WMFIMPORT_PATH;

TEST_F(MetafilePrograms, ExitCodes) {
  EmfWriter emf;
  // One enhanced metafile serves both programs: for wmfimport the codes checked in the loop come
  // from the arguments or the paths, not from what the file holds.
  emf.mapMode(3).poly(87, {{0, 0}, {100, 100}}).eof();
  const fs::path input = write("in.emf", emf.bytes());
  const fs::path output = dir_ / "out.vno";
  for (const std::string& program : {kEmfImport, kWmfImport}) {
    SCOPED_TRACE(program);
    // One argument too few here and one too many below both give 1, and the output must not have
    // been created by then.
    EXPECT_EQ(run({program, input.string()}), 1);
    EXPECT_EQ(run({program, input.string(), output.string(), "extra"}), 1);
    EXPECT_FALSE(fs::exists(output));
    // The parent folder doesn't exist, so the output can't be created; this has its own code, 2.
    EXPECT_EQ(run({program, input.string(), (dir_ / "missing" / "out.vno").string()}), 2);
    // Unreadable input: the frame's 404 bytes with element count 0.
    EXPECT_EQ(run({program, (dir_ / "absent.emf").string(), output.string()}), 3);
    const std::vector<std::uint8_t> bytes = readFile(output);
    // Has to stop the test on a wrong size, since the loads below read at bytes 196 and 208
    // without a check.
    ASSERT_EQ(bytes.size(), 404u);
    EXPECT_EQ(format::loadI32(bytes.data() + 148 + 48), 0);
    EXPECT_EQ(format::loadI32(bytes.data() + 148 + 60), 1);
    // The next program's check that no output exists would otherwise find this file.
    fs::remove(output);
  }
  // A directory is no metafile either.
  EXPECT_EQ(run({kEmfImport, dir_.string(), output.string()}), 3);
  EXPECT_EQ(run({kEmfImport, input.string(), output.string()}), 0);
  // The 0 is merely stored in the result; the program's real code was checked just above. The
  // single polyline has to come back as one element.
  EXPECT_EQ(readBack(0, readFile(output)).elementCount, 1);
}

TEST_F(MetafilePrograms, FullDiskEndsWithExitCode3) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "/dev/full is not available";
  EmfWriter emf;
  emf.poly(87, {{0, 0}, {100, 100}}).eof();
  WmfWriter wmf;
  wmf.polyline({{0, 0}, {1, 1}});
  // Linux lets /dev/full be opened but fails writes to it with a full-disk error, so the failure
  // comes later than that of a missing folder and gives 3 instead of 2.
  EXPECT_EQ(run({kEmfImport, write("in.emf", emf.bytes()).string(), "/dev/full"}), 3);
  EXPECT_EQ(run({kWmfImport, write("in.wmf", wmf.bytes()).string(), "/dev/full"}), 3);
}

// Every file of a corpus folder converts with exit code 0 into a drawing
// that the reader accepts record by record.
void convertCorpus(const std::string& program, const std::string& folder, const std::string& ext,
                   const fs::path& outDir) {
  const fs::path dir = fs::path(VARNO_CORPUS_DIR) / folder;
  // The skip leaves only this helper, so a test should have nothing after the call that needs the
  // corpus.
  if (!fs::is_directory(dir)) GTEST_SKIP() << "corpus folder " << dir << " is absent";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    // The comparison is case-sensitive, so a name ending in .EMF is passed over.
    if (entry.path().extension() != ext) continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    const fs::path output = outDir / (entry.path().stem().string() + ".vno");
    // The first file that fails to convert ends the whole walk; the checks below it only record a
    // failure and go on to the next file.
    ASSERT_EQ(run({program, entry.path().string(), output.string()}), 0);
    const Converted out = readBack(0, readFile(output));
    EXPECT_EQ(out.readError, "");
    // The count stored in the drawing has to match the records really read.
    EXPECT_EQ(out.elementCount, static_cast<std::int32_t>(out.elements.size()));
#ifdef VARNO_CHECK_PATH
    if (fs::exists(VARNO_CHECK_PATH)) {
      EXPECT_EQ(run({VARNO_CHECK_PATH, "check", "--strict", output.string()}), 0);
    }
#endif
  }
  // Without this, a folder holding no matching file would pass with nothing tested.
  EXPECT_GT(files, 0) << "no " << ext << " files in " << dir;
}

#ifdef VARNO_CHECK_PATH
// A text record's bytes are Latin-1: `varno dump` shows the characters
// (UTF-8 on its output), its JSON the same code points.
TEST_F(MetafilePrograms, TextShowsTheSameCharactersInDumpAndJson) {
  EmfWriter emf;
  // 0xE9 exists in Latin-1 and has to survive, while 0x263A does not and is expected back as a
  // question mark.
  emf.mapMode(3).record(22, {24}).textOut(0, 0, {'C', 0xE9, 'z', 0x263A}).eof();
  const fs::path output = dir_ / "text.vno";
  ASSERT_EQ(run({kEmfImport, write("text.emf", emf.bytes()).string(), output.string()}), 0);
  const test::ProgramResult text = test::runProgram({VARNO_CHECK_PATH, "dump", output.string()});
  // C3 A9 is the UTF-8 form of 0xE9. The z directly after \xA9 is no hex digit, so the escape ends
  // there.
  EXPECT_NE(text.out.find("text \"C\xC3\xA9z?\", font \"Arial\""), std::string::npos) << text.out;
  const test::ProgramResult json = test::runProgram({VARNO_CHECK_PATH, "dump", "--json", output.string()});
  EXPECT_NE(json.out.find("\"text\":\"C\\u00E9z?\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"font\":\"Arial\""), std::string::npos) << json.out;
}
#endif

TEST_F(MetafilePrograms, EnhancedMetafileCorpus) { convertCorpus(kEmfImport, "emf", ".emf", dir_); }

TEST_F(MetafilePrograms, WindowsMetafileCorpus) { convertCorpus(kWmfImport, "wmf", ".wmf", dir_); }

// Placeable files whose size field counts the placeable header as well:
// exactly 22 bytes short of the declared size when read from offset 22.
TEST_F(MetafilePrograms, CorpusFilesWithSizeCountingThePlaceableHeader) {
  const fs::path dir = fs::path(VARNO_CORPUS_DIR) / "wmf";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "corpus folder " << dir << " is absent";
  int found = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::vector<std::uint8_t> bytes = readFile(entry.path());
    // 40 bytes are both headers, 22 + 18, so the size field read below lies inside the file. Files
    // without the placeable signature are passed over.
    if (bytes.size() < 40 || format::loadI32(bytes.data()) != static_cast<std::int32_t>(0x9AC6CDD7)) {
      continue;
    }
    // The size field sits at 22 + 6 = 28 and counts words. It is taken as unsigned and widened
    // before doubling, so a large value neither turns negative nor overflows.
    const std::uint64_t declared = 2 * std::uint64_t{static_cast<std::uint32_t>(format::loadI32(bytes.data() + 28))};
    // In a file of 1022 bytes the metafile proper has 1000 bytes, or 500 words; the files wanted
    // here declare 511 words, which is 1022 bytes.
    if (declared != bytes.size()) continue;  // the whole file, placeable header included
    ++found;
    SCOPED_TRACE(entry.path().filename().string());
    const fs::path output = dir_ / "out.vno";
    ASSERT_EQ(run({kWmfImport, entry.path().string(), output.string()}), 0);
    EXPECT_GT(readBack(0, readFile(output)).elementCount, 0);
  }
  EXPECT_GT(found, 0) << "no such file in " << dir;
}

TEST_F(MetafilePrograms, BundledSamples) {
  const std::pair<std::string, std::string> samples[] = {
      {kEmfImport, std::string(VARNO_SOURCE_DIR) + "/examples/sample.emf"},
      {kWmfImport, std::string(VARNO_SOURCE_DIR) + "/examples/sample.wmf"},
  };
  for (const auto& [program, input] : samples) {
    SCOPED_TRACE(input);
    // The samples come with the sources, so a missing one fails the test, where a missing corpus
    // only skips it.
    ASSERT_TRUE(fs::exists(input));
    const fs::path output = dir_ / "sample.vno";
    ASSERT_EQ(run({program, input, output.string()}), 0);
    const Converted out = readBack(0, readFile(output));
    EXPECT_EQ(out.readError, "");
    EXPECT_GT(out.elementCount, 3);
  }
}

}  // namespace
}  // namespace varno::metafile::testing
