// emfimport benchmark (not a test):
//   emf_bench <emfimport> [shape records [folder to keep the files in]]
// Generates a large enhanced metafile in a temporary folder (about a million
// shape records by default, mostly 16-bit polylines and polygons), measures
// the I/O floor in the same run (reading the input twice, as the two passes
// do, and writing a file of the output's size once), converts the file with
// emfimport and prints both times, their ratio, records per second and the
// converter's peak memory against the input's size. Each measurement is
// taken three times and the best is kept. The folder is removed at the end.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

// Builds a synthetic metafile in memory, writes it to disk, then times an external converter
// against plain file I/O of the same volume. The order of steps matters: the converter runs before
// the floor is measured, because the floor writes as many bytes as the converter's output turned
// out to hold. Small file helpers serve the generator and the floor, while each conversion is a
// child process whose exit code, time and memory come back in one struct. Any failed conversion
// ends the program before figures are printed.
extern char** environ;

namespace {

// Grows a metafile as little-endian bytes. Fixed records of 32-bit parameters go through record(),
// which also counts them; code that appends a record by hand has to raise the counter itself, or
// the count patched into the header falls short.
class Emf {
 public:
  // Emits the lowest byte first by shifting, so the result does not depend on the host's byte
  // order: 0x464D4520 becomes 20 45 4D 46.
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  // Only the low 16 bits are kept; the higher ones are dropped silently.
  void u16(std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  // The size field covers the 8 bytes of type and size as well as the parameters, so three
  // parameters give 8 + 4 * 3 = 20.
  void record(std::uint32_t type, std::initializer_list<std::int32_t> params) {
    u32(type);
    u32(static_cast<std::uint32_t>(8 + 4 * params.size()));
    for (std::int32_t p : params) i32(p);
    ++records;
  }
  std::vector<std::uint8_t> out;
  std::uint64_t records = 0;
};

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A write may accept only part of the data, so the loop advances by what was taken until nothing
// is left. Any error or zero-byte write gives false, possibly with part of the data already in the
// file.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A file that cannot be examined counts as 0 bytes, the same as an empty one.
std::uint64_t fileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// Opens the file anew for each pass, so both start at offset 0. The 1 MiB buffer is allocated
// before the clock starts.
double readTwice(const std::string& path) {
  std::vector<std::uint8_t> buffer(1 << 20);
  const auto start = std::chrono::steady_clock::now();
  for (int pass = 0; pass < 2; ++pass) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
  }
  return seconds(start);
}

// The old file is removed before the clock starts, so creation is timed but deletion is not. The
// last block is cut to what remains: 100000 bytes go out as 65536 and then 34464.
double writeOnce(const std::string& path, std::uint64_t size) {
  std::vector<std::uint8_t> buffer(1 << 16, 0x5a);
  ::unlink(path.c_str());
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return -1;
  for (std::uint64_t left = size; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    if (!writeAll(fd, buffer.data(), n)) break;
    left -= n;
  }
  ::close(fd);
  return seconds(start);
}

struct Run {
  // Stays -1 when the program could not be started or waited for, and is also -1 when a signal
  // ended it.
  int exitCode = -1;
  double seconds = 0;
  long peakKiB = 0;
  double userSeconds = 0, systemSeconds = 0;
};

Run runConverter(const std::string& program, const std::string& input, const std::string& output) {
  Run run;
  ::unlink(output.c_str());  // every run creates its output, as the floor does
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(input.c_str()),
                             const_cast<char*>(output.c_str()), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // posix_spawn does not search PATH, so the program has to be given as a path.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return run;
  int status = 0;
  struct rusage usage {};
  // wait4 reports the resource usage of this one child, so earlier runs do not add to its times.
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = seconds(start);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakKiB = usage.ru_maxrss;
  run.userSeconds = static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
  run.systemSeconds = static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: emf_bench <emfimport> [shape records]\n");
    return 1;
  }
  const std::string program = argv[1];
  const std::uint64_t shapes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000;

  // A third argument names a folder in which the files are kept.
  const bool keep = argc > 3;
  char folderTemplate[] = "/tmp/emf-bench-XXXXXX";
  // mkdtemp replaces the X characters in place, which is why the template is a writable array. A
  // folder named by the caller must already exist, as nothing here creates it.
  const char* folderName = keep ? argv[3] : ::mkdtemp(folderTemplate);
  if (folderName == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string folder = folderName;
  const std::string input = folder + "/large.emf";
  const std::string output = folder + "/large.vno";
  const std::string floorFile = folder + "/floor.bin";

  // --- Generate. ---
  Emf emf;
  emf.u32(1);
  emf.u32(88);
  for (int i = 0; i < 8; ++i) emf.u32(0);
  emf.u32(0x464D4520);
  emf.u32(0x00010000);
  emf.u32(0);  // nBytes (patched)
  emf.u32(0);  // nRecords (patched)
  emf.u16(1);
  emf.u16(0);
  for (int i = 0; i < 3; ++i) emf.u32(0);
  for (std::int32_t v : {1280, 1024, 320, 240}) emf.i32(v);
  // The header was written field by field, not through record(), so it is counted here.
  emf.records = 1;
  emf.record(17, {8});              // MM_ANISOTROPIC
  emf.record(9, {20000, 20000});    // window extent
  emf.record(11, {1000, 1000});     // viewport extent

  // The fixed seed and plain modulo arithmetic give the same file for the same shape count, so
  // results can be compared between runs.
  std::mt19937 random(2024);
  const auto rnd = [&random]() { return static_cast<std::uint32_t>(random()); };
  // Values run from 0 to 19999, inside the window extent set above and small enough for a signed
  // 16-bit coordinate.
  const auto coordinate = [&]() { return static_cast<std::int32_t>(rnd() % 20000); };
  std::uint64_t shapeRecords = 0;
  while (shapeRecords < shapes) {
    const unsigned pick = rnd() % 100;
    // A pick of 99 lands here too and takes type 86, leaving only 98 for the last branch.
    if (pick < 45 || pick >= 99) {  // EMR_POLYLINE16 / EMR_POLYGON16
      const std::uint32_t type = pick < 45 ? 87 : 86;
      const std::uint32_t n = 20 + rnd() % 21;
      emf.u32(type);
      // 28 bytes come before the points: type, size, four bounds values and the count. Each point
      // adds 4, so 20 points make 108 bytes.
      emf.u32(28 + 4 * n);
      for (int i = 0; i < 4; ++i) emf.u32(0);
      emf.u32(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        emf.u16(static_cast<std::uint32_t>(coordinate()));
        emf.u16(static_cast<std::uint32_t>(coordinate()));
      }
      ++emf.records;
    } else if (pick < 80) {
      const std::uint32_t n = 20 + rnd() % 21;
      emf.u32(86);
      emf.u32(28 + 4 * n);
      for (int i = 0; i < 4; ++i) emf.u32(0);
      emf.u32(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        emf.u16(static_cast<std::uint32_t>(coordinate()));
        emf.u16(static_cast<std::uint32_t>(coordinate()));
      }
      ++emf.records;
    } else if (pick < 85) {  // EMR_POLYLINE, 32-bit
      const std::uint32_t n = 5 + rnd() % 11;
      emf.u32(4);
      // Points take 8 bytes here, two 32-bit values each, so 5 points make 68 bytes.
      emf.u32(28 + 8 * n);
      for (int i = 0; i < 4; ++i) emf.u32(0);
      emf.u32(n);
      for (std::uint32_t i = 0; i < 2 * n; ++i) emf.i32(coordinate());
      ++emf.records;
    } else if (pick < 90) {  // move and line
      emf.record(27, {coordinate(), coordinate()});
      emf.record(54, {coordinate(), coordinate()});
    } else if (pick < 94) {
      emf.record(43, {coordinate(), coordinate(), coordinate(), coordinate()});
    } else if (pick < 96) {
      emf.record(42, {coordinate(), coordinate(), coordinate(), coordinate()});
    } else if (pick < 97) {  // EMR_POLYBEZIER16
      emf.u32(85);
      // Seven points are a start point and two curves of three points each.
      emf.u32(28 + 4 * 7);
      for (int i = 0; i < 4; ++i) emf.u32(0);
      emf.u32(7);
      for (int i = 0; i < 14; ++i) emf.u16(static_cast<std::uint32_t>(coordinate()));
      ++emf.records;
    } else if (pick < 98) {
      emf.record(38, {1, static_cast<std::int32_t>(rnd() % 5), static_cast<std::int32_t>(rnd() % 40), 0,
                      static_cast<std::int32_t>(rnd() & 0xFFFFFF)});
    } else {  // a filled-only path around a rectangle
      emf.record(59, {});
      emf.record(43, {coordinate(), coordinate(), coordinate(), coordinate()});
      emf.record(60, {});
      emf.record(62, {0, 0, 0, 0});
    }
    // Counts passes of the loop, not records: a move and line adds two records and a path four,
    // yet each is one shape.
    ++shapeRecords;
  }
  emf.record(14, {0, 16, 20});
  // Patched only after the closing record, so that the size and count include it. The size field
  // sits at offset 48, after ten 32-bit values, the signature and the version.
  for (int i = 0; i < 4; ++i) emf.out[48 + i] = static_cast<std::uint8_t>(emf.out.size() >> (8 * i));
  for (int i = 0; i < 4; ++i) emf.out[52 + i] = static_cast<std::uint8_t>(emf.records >> (8 * i));
  {
    const int fd = ::open(input.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || !writeAll(fd, emf.out.data(), emf.out.size())) {
      std::fprintf(stderr, "cannot write %s\n", input.c_str());
      return 1;
    }
    ::close(fd);
  }
  const std::uint64_t inputBytes = emf.out.size();
  const std::uint64_t records = emf.records;
  // Assigning a new vector frees the buffer, where clear() would keep its capacity. The size had
  // to be saved first.
  emf.out = std::vector<std::uint8_t>();

  // --- Convert (first run also gives the output size for the floor). ---
  Run best;
  for (int i = 0; i < 3; ++i) {
    const Run run = runConverter(program, input, output);
    if (run.exitCode != 0) {
      std::fprintf(stderr, "emfimport failed with exit code %d\n", run.exitCode);
      return 1;
    }
    // The whole run is kept, so the memory and processor times printed belong to the fastest run
    // and are not separate minimums.
    if (i == 0 || run.seconds < best.seconds) best = run;
  }
  const std::uint64_t outputBytes = fileSize(output);

  // --- I/O floor. ---
  double floorSeconds = 0;
  for (int i = 0; i < 3; ++i) {
    const double t = readTwice(input) + writeOnce(floorFile, outputBytes);
    // The first round is taken unconditionally, since the initial 0 would beat every real time.
    if (i == 0 || t < floorSeconds) floorSeconds = t;
  }

  const double inputMiB = static_cast<double>(inputBytes) / (1 << 20);
  const double peakMiB = static_cast<double>(best.peakKiB) / 1024.0;
  std::printf("input:   %.1f MiB, %llu records (%llu shape records)\n", inputMiB,
              static_cast<unsigned long long>(records), static_cast<unsigned long long>(shapeRecords));
  std::printf("output:  %.1f MiB\n", static_cast<double>(outputBytes) / (1 << 20));
  std::printf("floor:   %.3f s (read the input twice, write the output's size once)\n", floorSeconds);
  std::printf("emfimport: %.3f s, %.2fx the floor (target 2x), %.2f M records/s\n", best.seconds,
              best.seconds / floorSeconds, static_cast<double>(records) / best.seconds / 1e6);
  std::printf("           user %.3f s, system %.3f s\n", best.userSeconds, best.systemSeconds);
  std::printf("peak memory: %.1f MiB, input + %.1f MiB (target input + 16 MiB)\n", peakMiB,
              peakMiB - inputMiB);

  // Kept files skip the removal below, where the files go first because rmdir needs an empty
  // folder.
  if (keep) return 0;
  ::unlink(input.c_str());
  ::unlink(output.c_str());
  ::unlink(floorFile.c_str());
  ::rmdir(folder.c_str());
  return 0;
}
