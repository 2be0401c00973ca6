// The small converters given a FIFO: the input can be read only once, and
// a converter that opened it again would wait forever for a writer. Each
// must write the same drawing as from the regular file. The wait for each
// run is bounded, so a converter that hangs fails the test instead of
// hanging it.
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

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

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

// Runs program IN OUT and returns its exit code; -1 when it did not exit
// normally, -2 when it was still running after the bound and was killed.
int runBounded(const std::string& program, const fs::path& in, const fs::path& out) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl(program.c_str(), program.c_str(), in.c_str(), out.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (child < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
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
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("varno_fifo_test_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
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
    ASSERT_EQ(runBounded(c.program, c.input, fromFile), 0);

    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t writer = startWriter(fifo, readFile(c.input));
    const int exitCode = runBounded(c.program, fifo, fromFifo);
    reapWriter(writer);
    ASSERT_NE(exitCode, -2) << "still waiting for its input after 20 seconds";
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(withoutClock(readFile(fromFifo), c.layerOffset),
              withoutClock(readFile(fromFile), c.layerOffset));
  }
}

}  // namespace
