// SPDX-License-Identifier: Apache-2.0
// Metafile converters benchmark (not a test):
//   metafile_bench emf EMFIMPORT [records]
//       emfimport on a large enhanced metafile (about a million shape records
//       by default: 16-bit and 32-bit polylines and polygons, Bézier runs,
//       lines, rectangles, ellipses, pens, filled paths);
//   metafile_bench wmf WMFIMPORT EMFIMPORT [shapes ...]
//       wmfimport on Windows metafiles of several sizes (32k, 250k and 1M
//       shapes by default), each beside emfimport on the enhanced metafile
//       that draws the same picture (the records the WMF converts into).
// Each run is compared with the I/O floor measured in the same run,
// interleaved with the converters: reading the input twice (the two passes)
// and writing a file of the output's size once in 1 MiB blocks,
//   cat IN IN > /dev/null; dd if=/dev/zero of=OUT bs=1M count=SIZE iflag=count_bytes
// Every measurement is taken five times, the best kept. Printed: time,
// MB/s of input, records/s, peak memory (resident) against the input's size,
// the ratio to the floor, the processor count and the load. The files live
// in a temporary folder (METAFILE_BENCH_DIR, default TMPDIR or /tmp),
// removed at the end unless METAFILE_BENCH_KEEP is set.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/metafile/windows_metafile.h"

extern char** environ;

namespace {

// Little-endian record bytes of either metafile kind.
class Emf {
 public:
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void u16(std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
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

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool ok = writeAll(fd, bytes.data(), bytes.size());
  return ::close(fd) == 0 && ok;
}

std::uint64_t fileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

struct Run {
  int exitCode = -1;
  double seconds = 0;
  long peakKiB = 0;
  double userSeconds = 0, systemSeconds = 0;
};

// Runs argv[0] with its arguments; the output file is removed first, so
// every run creates its output.
Run runProgram(std::vector<std::string> args, const std::string& output) {
  Run run;
  ::unlink(output.c_str());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return run;
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = seconds(start);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakKiB = usage.ru_maxrss;
  run.userSeconds = static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
  run.systemSeconds = static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
  return run;
}

Run runConverter(const std::string& program, const std::string& input, const std::string& output) {
  return runProgram({program, input, output}, output);
}

Run runFloor(const std::string& input, const std::string& output, std::uint64_t outputBytes) {
  const std::string command = "cat '" + input + "' '" + input + "' > /dev/null; dd if=/dev/zero of='" + output +
                              "' bs=1M count=" + std::to_string(outputBytes) + " iflag=count_bytes status=none";
  return runProgram({"/bin/sh", "-c", command}, output);
}

// --- The pictures. ---

// An enhanced metafile of mixed shape records.
std::vector<std::uint8_t> enhancedPicture(std::uint64_t shapes, std::uint64_t& records) {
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
  emf.records = 1;
  emf.record(17, {8});            // MM_ANISOTROPIC
  emf.record(9, {20000, 20000});  // window extent
  emf.record(11, {1000, 1000});   // viewport extent

  std::mt19937 random(2024);
  const auto rnd = [&random]() { return static_cast<std::uint32_t>(random()); };
  const auto coordinate = [&]() { return static_cast<std::int32_t>(rnd() % 20000); };
  std::uint64_t shapeRecords = 0;
  while (shapeRecords < shapes) {
    const unsigned pick = rnd() % 100;
    if (pick < 80 || pick >= 99) {  // EMR_POLYLINE16 / EMR_POLYGON16
      const std::uint32_t type = pick < 45 ? 87 : 86;
      const std::uint32_t n = 20 + rnd() % 21;
      emf.u32(type);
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
    ++shapeRecords;
  }
  emf.record(14, {0, 16, 20});
  for (int i = 0; i < 4; ++i) emf.out[48 + i] = static_cast<std::uint8_t>(emf.out.size() >> (8 * i));
  for (int i = 0; i < 4; ++i) emf.out[52 + i] = static_cast<std::uint8_t>(emf.records >> (8 * i));
  records = emf.records;
  return std::move(emf.out);
}

// A Windows metafile (placeable) of shapes in the kinds that WMF has:
// polylines and polygons of 20 to 40 points, poly-polygons, lines,
// rectangles, ellipses, pens, and saved and restored window origins.
std::vector<std::uint8_t> windowsPicture(std::uint64_t shapes, std::uint64_t& records) {
  Emf wmf;
  const auto record = [&wmf](std::uint16_t function, std::initializer_list<std::int32_t> words) {
    wmf.u32(static_cast<std::uint32_t>(3 + words.size()));
    wmf.u16(function);
    for (std::int32_t w : words) wmf.u16(static_cast<std::uint32_t>(w));
    ++wmf.records;
  };
  wmf.u32(0x9AC6CDD7);
  wmf.u16(0);
  for (std::uint32_t v : {0u, 0u, 20000u, 20000u}) wmf.u16(v);
  wmf.u16(1440);
  wmf.u32(0);
  wmf.u16(0);
  for (std::uint32_t v : {1u, 9u, 0x0300u}) wmf.u16(v);
  wmf.u32(0);  // size in words (patched)
  wmf.u16(0);
  wmf.u32(0);
  wmf.u16(0);
  record(0x0103, {8});             // META_SETMAPMODE MM_ANISOTROPIC
  record(0x020B, {0, 0});          // META_SETWINDOWORG
  record(0x020C, {20000, 20000});  // META_SETWINDOWEXT

  std::mt19937 random(2024);
  const auto rnd = [&random]() { return static_cast<std::uint32_t>(random()); };
  const auto coordinate = [&]() { return static_cast<std::int32_t>(rnd() % 20000); };
  const auto points = [&](std::uint32_t n) {
    for (std::uint32_t i = 0; i < 2 * n; ++i) wmf.u16(static_cast<std::uint32_t>(coordinate()));
  };
  for (std::uint64_t shape = 0; shape < shapes; ++shape) {
    const unsigned pick = rnd() % 100;
    if (pick < 80) {  // META_POLYLINE / META_POLYGON
      const std::uint32_t n = 20 + rnd() % 21;
      wmf.u32(4 + 2 * n);
      wmf.u16(pick < 45 ? 0x0325 : 0x0324);
      wmf.u16(n);
      points(n);
      ++wmf.records;
    } else if (pick < 85) {  // META_POLYPOLYGON of 2 to 4 polygons
      const std::uint32_t m = 2 + rnd() % 3;
      std::vector<std::uint32_t> counts;
      std::uint32_t total = 0;
      for (std::uint32_t i = 0; i < m; ++i) total += counts.emplace_back(5 + rnd() % 11);
      wmf.u32(4 + m + 2 * total);
      wmf.u16(0x0538);
      wmf.u16(m);
      for (std::uint32_t c : counts) wmf.u16(c);
      points(total);
      ++wmf.records;
    } else if (pick < 90) {
      record(0x0214, {coordinate(), coordinate()});  // META_MOVETO
      record(0x0213, {coordinate(), coordinate()});  // META_LINETO
    } else if (pick < 94) {
      record(0x041B, {coordinate(), coordinate(), coordinate(), coordinate()});  // META_RECTANGLE
    } else if (pick < 96) {
      record(0x0418, {coordinate(), coordinate(), coordinate(), coordinate()});  // META_ELLIPSE
    } else if (pick < 98) {                                                      // META_CREATEPENINDIRECT
      const std::uint32_t colour = rnd() & 0xFFFFFF;
      record(0x02FA, {static_cast<std::int32_t>(rnd() % 5), static_cast<std::int32_t>(rnd() % 40), 0,
                      static_cast<std::int32_t>(colour & 0xFFFF), static_cast<std::int32_t>(colour >> 16)});
    } else {  // a shape in a moved window: META_SAVEDC, META_OFFSETWINDOWORG, ..., META_RESTOREDC
      record(0x001E, {});
      record(0x020F, {coordinate() % 500, coordinate() % 500});
      record(0x041B, {coordinate(), coordinate(), coordinate(), coordinate()});
      record(0x0127, {-1});
    }
  }
  record(0x0000, {});  // META_EOF
  const std::uint32_t words = static_cast<std::uint32_t>((wmf.out.size() - 22) / 2);
  for (int i = 0; i < 4; ++i) wmf.out[22 + 6 + i] = static_cast<std::uint8_t>(words >> (8 * i));
  records = wmf.records;
  return std::move(wmf.out);
}

// --- Measuring and printing. ---

std::string processorsAndLoad() {
  std::ifstream loadavg("/proc/loadavg");
  std::string one, five, fifteen;
  loadavg >> one >> five >> fifteen;
  return std::to_string(std::thread::hardware_concurrency()) + " processors, load " + one + " " + five + " " + fifteen;
}

struct Measured {
  std::string label;
  std::string input;
  std::uint64_t inputBytes = 0;
  std::uint64_t records = 0;
  std::string program;
  std::uint64_t outputBytes = 0;
  Run best, floor;
};

void printRow(const char* label, const Run& run, const Measured& m, const Run* floor) {
  const double t = run.seconds > 0 ? run.seconds : 1e-6;
  const double peakMiB = static_cast<double>(run.peakKiB) / 1024.0;
  const double inputMiB = static_cast<double>(m.inputBytes) / (1 << 20);
  std::printf("  %-10s %8.3f s %8.1f MB/s %7.2f M records/s %8.1f MiB peak", label, run.seconds,
              static_cast<double>(m.inputBytes) / 1e6 / t, static_cast<double>(m.records) / 1e6 / t, peakMiB);
  if (floor != nullptr) {
    std::printf(" (input + %.1f MiB)  %.2fx the floor", peakMiB - inputMiB, run.seconds / floor->seconds);
  }
  std::printf("\n");
}

bool better(const Run& candidate, const Run& best, int round) { return round == 0 || candidate.seconds < best.seconds; }

// Measures every file kRounds times, each converter run paired with a floor
// run on the same input, the rounds interleaved over all files.
constexpr int kRounds = 5;
bool measureAll(std::vector<Measured>& all, const std::string& folder) {
  const std::string output = folder + "/out.vno";
  const std::string floorOutput = folder + "/floor.bin";
  for (Measured& m : all) {  // once to size the floor (and warm the page cache)
    const Run run = runConverter(m.program, m.input, output);
    if (run.exitCode != 0) {
      std::fprintf(stderr, "%s failed on %s with exit code %d\n", m.program.c_str(), m.input.c_str(), run.exitCode);
      return false;
    }
    m.outputBytes = fileSize(output);
  }
  ::unlink(output.c_str());
  // Each output is removed right after its run, so that no run meets the
  // dirty pages of the one before; the order of the pair alternates.
  for (int round = 0; round < kRounds; ++round) {
    for (Measured& m : all) {
      Run floor, run;
      for (int step = 0; step < 2; ++step) {
        if ((step == 0) == (round % 2 == 0)) {
          floor = runFloor(m.input, floorOutput, m.outputBytes);
          ::unlink(floorOutput.c_str());
          if (floor.exitCode != 0) {
            std::fprintf(stderr, "the floor command failed on %s\n", m.input.c_str());
            return false;
          }
        } else {
          run = runConverter(m.program, m.input, output);
          const bool whole = fileSize(output) == m.outputBytes;
          ::unlink(output.c_str());
          if (run.exitCode != 0 || !whole) {
            std::fprintf(stderr, "%s failed on %s\n", m.program.c_str(), m.input.c_str());
            return false;
          }
        }
      }
      if (better(floor, m.floor, round)) m.floor = floor;
      if (better(run, m.best, round)) m.best = run;
    }
  }
  ::unlink(output.c_str());
  ::unlink(floorOutput.c_str());
  return true;
}

void printAll(const std::vector<Measured>& all) {
  for (const Measured& m : all) {
    std::printf("%s: %.1f MB in, %llu records, %.1f MB out\n", m.label.c_str(), static_cast<double>(m.inputBytes) / 1e6,
                static_cast<unsigned long long>(m.records), static_cast<double>(m.outputBytes) / 1e6);
    printRow("I/O floor", m.floor, m, nullptr);
    printRow(m.program.substr(m.program.find_last_of('/') + 1).c_str(), m.best, m, &m.floor);
    std::printf("  %-10s user %.3f s, system %.3f s\n", "", m.best.userSeconds, m.best.systemSeconds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!((mode == "emf" && argc >= 3) || (mode == "wmf" && argc >= 4))) {
    std::fprintf(stderr,
                 "usage: metafile_bench emf EMFIMPORT [records]\n"
                 "       metafile_bench wmf WMFIMPORT EMFIMPORT [shapes ...]\n");
    return 1;
  }
  const char* base = std::getenv("METAFILE_BENCH_DIR");
  if (base == nullptr) base = std::getenv("TMPDIR");
  std::string folderTemplate = std::string(base != nullptr ? base : "/tmp") + "/metafile-bench-XXXXXX";
  if (::mkdtemp(folderTemplate.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string folder = folderTemplate;
  std::vector<std::string> files;
  std::vector<Measured> all;
  // The pictures are made in a child process, so that this process (whose
  // memory high-water mark the converters it starts would inherit) stays
  // small: the child writes the files and sends the record counts back.
  const auto add = [&](const std::string& label, const std::string& name, std::uint64_t records,
                       const std::string& program) {
    const std::string path = folder + "/" + name;
    files.push_back(path);
    Measured m;
    m.label = label;
    m.input = path;
    m.inputBytes = fileSize(path);
    m.records = records;
    m.program = program;
    all.push_back(m);
  };
  const auto generate = [&](const std::function<bool(std::uint64_t(&)[2])>& make, std::uint64_t(&counts)[2]) {
    int channel[2];
    if (::pipe(channel) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      ::close(channel[0]);
      std::uint64_t made[2] = {0, 0};
      const bool done = make(made) && writeAll(channel[1], reinterpret_cast<const std::uint8_t*>(made), sizeof made);
      ::_exit(done ? 0 : 1);
    }
    ::close(channel[1]);
    const bool got = ::read(channel[0], counts, sizeof counts) == static_cast<ssize_t>(sizeof counts);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };

  bool ok = true;
  std::uint64_t counts[2] = {0, 0};
  if (mode == "emf") {
    const std::uint64_t shapes = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1000000;
    ok = generate(
        [&](std::uint64_t(&made)[2]) { return writeFile(folder + "/large.emf", enhancedPicture(shapes, made[0])); },
        counts);
    if (ok) add("EMF, " + std::to_string(shapes) + " shapes", "large.emf", counts[0], argv[2]);
  } else {
    std::vector<std::uint64_t> sizes;
    for (int i = 4; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
    if (sizes.empty()) sizes = {32000, 250000, 1000000};
    for (std::uint64_t shapes : sizes) {
      const std::string n = std::to_string(shapes);
      ok = generate(
          [&](std::uint64_t(&made)[2]) {
            const std::vector<std::uint8_t> wmf = windowsPicture(shapes, made[0]);
            std::vector<std::uint8_t> emf;
            if (!varno::platform::convertWindowsMetafileRecords(wmf.data() + 22, wmf.size() - 22, emf)) return false;
            made[1] = emf[52] | emf[53] << 8 | emf[54] << 16 | std::uint64_t{emf[55]} << 24;  // nRecords
            return writeFile(folder + "/" + n + ".wmf", wmf) && writeFile(folder + "/" + n + ".emf", emf);
          },
          counts);
      if (!ok) {
        std::fprintf(stderr, "cannot make the pictures of %s shapes\n", n.c_str());
        break;
      }
      add("WMF, " + n + " shapes", n + ".wmf", counts[0], argv[2]);
      add("EMF of the same picture, " + n + " shapes", n + ".emf", counts[1], argv[3]);
    }
  }
  if (ok) ok = measureAll(all, folder);
  if (ok) {
    std::printf("%s\n", processorsAndLoad().c_str());
    printAll(all);
    std::printf("after the runs: %s\n", processorsAndLoad().c_str());
  }
  if (std::getenv("METAFILE_BENCH_KEEP") != nullptr) {
    std::printf("inputs kept in %s\n", folder.c_str());
  } else {
    for (const std::string& f : files) ::unlink(f.c_str());
    ::rmdir(folder.c_str());
  }
  return ok ? 0 : 1;
}
