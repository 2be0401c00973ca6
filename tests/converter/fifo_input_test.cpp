// SPDX-License-Identifier: Apache-2.0
// The small converters given a FIFO: the input can be read only once, and
// a converter that opened it again would wait forever for a writer. Each
// must write the same drawing as from the regular file. And an endless
// stream must not be read forever. The wait for each run is bounded, so a
// converter that hangs fails the test instead of hanging it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "model/format/little_endian.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using varno::test::readFile;
using varno::test::writeFile;
namespace test = varno::test;

// A process that opens the FIFO for writing, writes the bytes and ends.
pid_t startWriter(const fs::path& fifo, const std::vector<std::uint8_t>& bytes) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    const int descriptor = ::open(fifo.c_str(), O_WRONLY);
    if (descriptor < 0) ::_exit(1);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(descriptor, bytes.data() + done, bytes.size() - done);
      if (n <= 0) ::_exit(2);  // the reader stopped reading: nothing more to do
      done += static_cast<std::size_t>(n);
    }
    ::close(descriptor);
    ::_exit(0);
  }
  return child;
}

// Runs program IN OUT, bounded: a converter that waits for its input
// forever is killed and reported as timed out.
test::ProgramResult runBounded(const std::string& program, const fs::path& in, const fs::path& out) {
  test::RunOptions options;
  options.timeoutSeconds = 20;
  return test::runProgram({program, in.string(), out.string()}, options);
}

// Ends the writer whatever state it is in (blocked in open when the
// converter never opened the FIFO).
void reapWriter(pid_t writer) {
  ::kill(writer, SIGKILL);
  int status = 0;
  ::waitpid(writer, &status, 0);
}

// The drawing with its two clock fields zeroed: the runs may straddle a second.
std::vector<std::uint8_t> withoutClock(std::vector<std::uint8_t> bytes, std::size_t layerOffset) {
  if (bytes.size() >= layerOffset + 60) {
    std::memset(bytes.data() + 16, 0, 4);
    std::memset(bytes.data() + layerOffset + 52, 0, 8);
  }
  return bytes;
}

// A binary STL whose header begins with "solid": the ASCII reading reads
// and refuses it first, so the binary reading must see the same bytes again.
// Larger than the converter's input window, so the second reading continues
// from the FIFO where the first one stopped.
std::vector<std::uint8_t> binaryStlCalledSolid(std::uint32_t facets) {
  std::vector<std::uint8_t> bytes(84 + 50 * std::size_t{facets}, 0);
  std::memcpy(bytes.data(), "solid but binary", 16);
  varno::format::storeU32(bytes.data() + 80, facets);
  for (std::uint32_t i = 0; i < facets; ++i) {
    std::uint8_t* facet = bytes.data() + 84 + 50 * std::size_t{i};
    for (int k = 0; k < 12; ++k) {
      const float value = static_cast<float>(i % 1000) * 0.5f + static_cast<float>(k);
      std::uint32_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      varno::format::storeU32(facet + 4 * k, bits);
    }
  }
  return bytes;
}

class FifoInputTest : public ::testing::Test {
 protected:
  const test::TempFolder temp_{"varno-fifo"};
  const fs::path folder_ = temp_.path();
};

TEST_F(FifoInputTest, EveryConverterReadsAFifoAsTheFile) {
  const fs::path examples = fs::path(VARNO_SOURCE_DIR) / "examples";
  const fs::path bigBinary = folder_ / "solid-but-binary.stl";
  writeFile(bigBinary, binaryStlCalledSolid(60000));  // 3 MB
  struct Case {
    const char* program;
    fs::path input;
    std::size_t layerOffset;
  } cases[] = {
      {STLIMPORT_PATH, examples / "box_ascii.stl", 148},
      {STLIMPORT_PATH, examples / "tetra_binary.stl", 148},
      {STLIMPORT_PATH, bigBinary, 148},
      {GLYPHSHEET_PATH, examples / "letters.glyph", 156},
      {EMFIMPORT_PATH, examples / "sample.emf", 148},
      {WMFIMPORT_PATH, examples / "sample.wmf", 148},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fs::path(c.program).filename().string() + " " + c.input.filename().string());
    const fs::path fromFile = folder_ / "from-file.vno";
    const fs::path fromFifo = folder_ / "from-fifo.vno";
    const fs::path fifo = folder_ / "input.fifo";
    const test::ProgramResult direct = runBounded(c.program, c.input, fromFile);
    ASSERT_EQ(direct.code, 0) << direct;

    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t writer = startWriter(fifo, readFile(c.input));
    const test::ProgramResult throughFifo = runBounded(c.program, fifo, fromFifo);
    reapWriter(writer);
    ASSERT_FALSE(throughFifo.timedOut) << "still waiting for its input after 20 seconds";
    EXPECT_EQ(throughFifo.code, 0) << throughFifo;
    EXPECT_EQ(withoutClock(readFile(fromFifo), c.layerOffset), withoutClock(readFile(fromFile), c.layerOffset));
  }
}

// An endless stream: each converter reads only as far as its format needs
// and then ends, never reading on forever. Zeros are no metafile and no
// glyph file; as STL they are a binary file that declares no facets.
TEST_F(FifoInputTest, EndlessStreamEndsAtOnce) {
  if (!fs::exists("/dev/zero")) GTEST_SKIP() << "/dev/zero is not available";
  const struct {
    const char* program;
    int exitCode;
    std::uintmax_t outputSize;
  } cases[] = {
      {STLIMPORT_PATH, 0, 520},
      {GLYPHSHEET_PATH, 3, 420},
      {EMFIMPORT_PATH, 3, 404},
      {WMFIMPORT_PATH, 3, 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fs::path(c.program).filename().string());
    const fs::path out = folder_ / "out.vno";
    const test::ProgramResult run = runBounded(c.program, "/dev/zero", out);
    ASSERT_FALSE(run.timedOut) << "still reading after 20 seconds";
    EXPECT_EQ(run.code, c.exitCode) << run;
    EXPECT_EQ(fs::file_size(out), c.outputSize);
  }
}

}  // namespace
