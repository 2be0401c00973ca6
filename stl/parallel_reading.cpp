// SPDX-License-Identifier: Apache-2.0
#include "stl/parallel_reading.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "stl/facet_reading.h"

namespace varno::stl {
namespace {

using converter::FlatWriter;
using reading::RunEnd;

constexpr unsigned kMaxThreads = 16;
constexpr std::uint64_t kMinPartBytes = 256 * 1024;
constexpr std::uint64_t kMaxPartBytes = 4 * 1024 * 1024;
// The input window of each worker.
constexpr std::size_t kWindowBytes = 256 * 1024;
// How far behind its planned offset a part may begin.
constexpr std::size_t kCutSearch = 64 * 1024;

// The box of one part, merged afterwards in order into the box that a
// reading on one thread would measure. That reading lets the first vertex
// set the box and then lowers or raises a value only by a strict
// comparison, so a NaN is never taken after the first vertex (and kept for
// good when it is the first), and of equal values the first stays.
class PartBox {
 public:
  void add(double x, double y, double z) {
    const double v[3] = {x, y, z};
    if (!any_) {
      any_ = true;
      for (int k = 0; k < 3; ++k) first_[k] = v[k];
    }
    for (int k = 0; k < 3; ++k) {
      if (v[k] < min_[k]) min_[k] = v[k];
      if (v[k] > max_[k]) max_[k] = v[k];
    }
  }

  // Continues box with this part's vertices, as the reading of one thread would.
  void mergeInto(BoundingBox& box) const {
    if (!any_) return;
    double* mins[3] = {&box.xmin, &box.ymin, &box.zmin};
    double* maxs[3] = {&box.xmax, &box.ymax, &box.zmax};
    if (box.empty) {
      box.empty = false;
      for (int k = 0; k < 3; ++k) {
        // From the first vertex on, minima only fall by a strict comparison:
        // that is min_ (which holds the first vertex), unless it is NaN.
        *mins[k] = std::isnan(first_[k]) ? first_[k] : min_[k];
        *maxs[k] = std::isnan(first_[k]) ? first_[k] : max_[k];
      }
      return;
    }
    for (int k = 0; k < 3; ++k) {
      if (min_[k] < *mins[k]) *mins[k] = min_[k];
      if (max_[k] > *maxs[k]) *maxs[k] = max_[k];
    }
  }

 private:
  bool any_ = false;
  double first_[3] = {0, 0, 0};
  double min_[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::infinity()};
  double max_[3] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                    -std::numeric_limits<double>::infinity()};
};

void addVertices(PartBox& box, const float* facet) {
  for (int vertex = 0; vertex < 3; ++vertex) {
    const float* v = facet + 3 + 3 * vertex;
    box.add(v[0], v[1], v[2]);
  }
}

// The size of a source that can be read at any offset, or nothing.
bool randomAccessSize(const StlSource& source, std::uint64_t& size) {
  if (!source.isFile()) {
    size = source.size();
    return true;
  }
  const auto& input = source.input();
  if (input == nullptr || !input->regular()) return false;
  size = input->size();
  return true;
}

// Up to size bytes of the source at offset; the number read.
std::size_t readBytesAt(const StlSource& source, std::uint64_t offset, std::uint8_t* out, std::size_t size) {
  if (!source.isFile()) {
    if (offset >= source.size()) return 0;
    const std::size_t n = std::min<std::uint64_t>(size, source.size() - offset);
    std::memcpy(out, source.data() + offset, n);
    return n;
  }
  std::size_t done = 0;
  while (done < size) {
    const long got = source.input()->readAt(offset + done, out + done, size - done);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// Threads running work(worker) for workers first .. last - 1; fewer when
// threads cannot be had (the work is shared out by the callers' counters,
// so the others do it).
std::vector<std::thread> startWorkers(unsigned first, unsigned last, const std::function<void(unsigned)>& work) {
  std::vector<std::thread> threads;
  for (unsigned worker = first; worker < last; ++worker) {
    try {
      threads.emplace_back(work, worker);
    } catch (const std::system_error&) {
      break;
    }
  }
  return threads;
}

// Runs work(worker) for workers 0 .. count - 1, worker 0 on the calling
// thread, and waits for them.
void runWorkers(unsigned count, const std::function<void(unsigned)>& work) {
  if (count == 0) return;
  std::vector<std::thread> threads = startWorkers(1, count, work);
  work(0);
  for (std::thread& thread : threads) thread.join();
}

// --- The plan -----------------------------------------------------------------

struct Part {
  std::uint64_t start = 0;  // byte offset
  std::uint64_t stop = 0;   // the next part's start (UINT64_MAX for the last)
  // Pass 1.
  RunEnd end = RunEnd::Failed;
  std::int32_t count = 0;
  PartBox box;
  unsigned spool = 0;             // the worker whose spool holds the facets
  std::uint64_t spoolOffset = 0;  // where they begin there
  bool spooled = false;           // false when the spool could not take them
};

bool isLineEnd(std::uint8_t c) { return c == '\r' || c == '\n'; }

// The first offset within search bytes behind from where a line that
// begins (after blanks) with "facet" starts, behind a run of line ends; 0
// when there is none there.
std::uint64_t findCut(const StlSource& source, std::uint64_t from, std::size_t search,
                      std::vector<std::uint8_t>& scratch) {
  scratch.resize(search + 16);
  const std::size_t n = readBytesAt(source, from, scratch.data(), search + 16);
  for (std::size_t i = 0; i + 16 <= n; ++i) {
    if (!isLineEnd(scratch[i])) continue;
    std::size_t k = i + 1;
    while (k < n && isLineEnd(scratch[k])) ++k;
    std::size_t q = k;
    while (q < n && (scratch[q] == ' ' || scratch[q] == '\t')) ++q;
    if (q + 8 <= n && reading::kFacet.begins(reinterpret_cast<const char*>(scratch.data() + q))) return from + k;
    i = k - 1;
  }
  return 0;
}

std::vector<Part> planAsciiParts(const StlSource& source, std::uint64_t size, std::uint64_t partBytes) {
  std::vector<Part> parts(1);
  std::vector<std::uint8_t> scratch;
  // Parts of a few bytes (tests) look no further than their own length.
  const std::size_t search = static_cast<std::size_t>(std::min<std::uint64_t>(kCutSearch, partBytes + 256));
  for (std::uint64_t target = partBytes; target + partBytes / 2 < size; target += partBytes) {
    const std::uint64_t cut = findCut(source, target, search, scratch);
    if (cut == 0 || cut <= parts.back().start) continue;
    parts.back().stop = cut;
    Part next;
    next.start = cut;
    parts.push_back(next);
  }
  parts.back().stop = UINT64_MAX;
  return parts;
}

// --- Reading one part -----------------------------------------------------------

// ASCII part j: from its start (part 0 from the header line) to its stop.
template <class Handler>
RunEnd readAsciiPart(const StlSource& source, InputWindow& window, const Part& part, bool first, Handler&& handle,
                     std::int32_t& count) {
  count = 0;
  const std::uint64_t softEnd = part.stop == UINT64_MAX ? 0 : part.stop;
  if (!window.open(source, part.start, softEnd)) return RunEnd::Failed;
  if (first && !reading::readAsciiHeader(window)) return RunEnd::Failed;
  return reading::readAsciiFacets(window, handle, count, part.stop);
}

// --- Writing blocks in order --------------------------------------------------------

// Stored facets per block that pass 2 makes and the writer takes: 1.5 MiB,
// more than the writer's buffer, so each goes to the sink uncopied.
constexpr std::size_t kWriteBlockFacets = 16384;
constexpr std::size_t kWriteBlockBytes = kWriteBlockFacets * reading::kStoredFacetSize;
// Threads that make blocks while the calling thread writes: the writing is
// the slower side.
constexpr unsigned kMaxProducers = 3;

// Makes blocks 0 .. count - 1 on up to `producers` threads, produce(index,
// out, worker) storing block index at out (kWriteBlockBytes of room) and
// returning its size, or SIZE_MAX when it cannot; the calling thread hands
// them to the writer in order (0 producers: the calling thread makes them
// too). The buffers form a ring of producers + 2, made once. False when a
// block fails or the buffers cannot be had.
bool writeBlocksInOrder(std::size_t count, unsigned producers,
                        const std::function<std::size_t(std::size_t, std::uint8_t*, unsigned)>& produce,
                        FlatWriter& writer) {
  producers = std::min<unsigned>(producers, static_cast<unsigned>(std::min<std::size_t>(count, kMaxProducers)));
  const std::size_t ringSize = producers == 0 ? 1 : producers + 2;
  std::vector<std::unique_ptr<std::uint8_t[]>> buffers;
  for (std::size_t i = 0; i < ringSize; ++i) {
    buffers.emplace_back(new (std::nothrow) std::uint8_t[kWriteBlockBytes]);
    if (!buffers.back()) return false;
  }
  struct Slot {
    std::size_t index = SIZE_MAX;  // the block it holds, once made
    std::size_t size = 0;
  };
  std::vector<Slot> ring(ringSize);
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t written = 0;  // blocks handed to the writer
  bool stop = false;
  std::atomic<std::size_t> next{0};

  const auto work = [&](unsigned worker) {
    for (std::size_t j = next++; j < count; j = next++) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        // The slot of block j is free once block j - ringSize is written.
        changed.wait(lock, [&] { return stop || j < written + ringSize; });
        if (stop) return;
      }
      const std::size_t size = produce(j, buffers[j % ringSize].get(), worker);
      {
        std::lock_guard<std::mutex> lock(mutex);
        ring[j % ringSize] = Slot{j, size};
      }
      changed.notify_all();
    }
  };

  std::vector<std::thread> threads = startWorkers(0, producers, work);
  bool ok = true;
  for (std::size_t j = 0; ok && j < count; ++j) {
    std::size_t size;
    if (threads.empty()) {
      size = produce(j, buffers[0].get(), 0);  // no thread to be had: one after another here
    } else {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return ring[j % ringSize].index == j; });
      size = ring[j % ringSize].size;
    }
    ok = size != SIZE_MAX;
    if (ok) writer.putBytes(buffers[threads.empty() ? 0 : j % ringSize].get(), size);
    {
      std::lock_guard<std::mutex> lock(mutex);
      written = j + 1;
    }
    changed.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
  }
  changed.notify_all();
  for (std::thread& thread : threads) thread.join();
  return ok;
}

// --- The two passes ---------------------------------------------------------------

// The facets of pass 1, as read (12 floats each), are kept in one spool per
// worker, so that pass 2 need not read the text again.
constexpr std::size_t kReadFacetBytes = reading::kFacetValues * sizeof(float);
// Facets gathered before they go to the spool, and read back at once in pass 2.
constexpr std::size_t kBlockFacets = 8192;
// Each worker's spool stays in memory up to this, then goes to a temporary file.
constexpr std::size_t kSpoolMemory = 1024 * 1024;

class PartReading {
 public:
  PartReading(const StlSource& source, std::uint64_t size, std::vector<Part> parts, unsigned threads)
      : source_(source),
        parts_(std::move(parts)),
        threads_(std::min<unsigned>(threads, static_cast<unsigned>(parts_.size()))) {
    // No larger than the input needs (small inputs in tests): a facet takes
    // at least 85 characters.
    const std::size_t windowBytes = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowBytes, size + 1024));
    blockFacets_ = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockFacets, size / 85 + 1));
    for (unsigned worker = 0; worker < threads_; ++worker) {
      windows_.push_back(std::make_unique<InputWindow>(windowBytes));
      spools_.push_back(std::make_unique<Spool>(kSpoolMemory));
    }
  }

  // Pass 1 on every part: counts, boxes and the facets read, spooled.
  void measure() {
    std::atomic<std::size_t> next{0};
    runWorkers(threads_, [&](unsigned worker) {
      InputWindow& window = *windows_[worker];
      Spool& spool = *spools_[worker];
      std::vector<float> block(blockFacets_ * reading::kFacetValues);
      for (std::size_t j = next++; j < parts_.size(); j = next++) {
        Part& part = parts_[j];
        part.spool = worker;
        part.spoolOffset = spool.size();
        PartBox box;
        std::size_t used = 0;
        bool spooled = true;
        const auto flush = [&] {
          spooled = spooled && spool.append(block.data(), used * kReadFacetBytes);
          used = 0;
          return spooled;
        };
        const auto keep = [&](const float* facet) {
          addVertices(box, facet);
          std::memcpy(block.data() + reading::kFacetValues * used, facet, kReadFacetBytes);
          return ++used < blockFacets_ || flush();
        };
        part.end = readAsciiPart(source_, window, part, j == 0, keep, part.count);
        part.spooled = flush();
        part.box = box;
      }
    });
  }

  const std::vector<Part>& parts() const { return parts_; }
  // Only the parts up to the one that ends the solid are written.
  void keepParts(std::size_t count) { parts_.resize(count); }

  // Pass 2: the spooled facets of every part, in order, translated with
  // box on the workers and written by the calling thread. False when a
  // spool cannot be read back.
  bool write(const BoundingBox& box, FlatWriter& writer) const {
    struct Block {
      const Spool* spool;
      std::uint64_t offset;
      std::size_t count;
    };
    std::vector<Block> blocks;
    for (const Part& part : parts_) {
      for (std::size_t done = 0; done < static_cast<std::size_t>(part.count); done += kWriteBlockFacets) {
        const std::size_t n = std::min(kWriteBlockFacets, static_cast<std::size_t>(part.count) - done);
        blocks.push_back(Block{spools_[part.spool].get(), part.spoolOffset + done * kReadFacetBytes, n});
      }
    }
    const std::size_t readBlockFacets = std::min(kWriteBlockFacets, blockFacets_);
    std::vector<std::vector<float>> read(kMaxProducers, std::vector<float>(readBlockFacets * reading::kFacetValues));
    return writeBlocksInOrder(
        blocks.size(), threads_ > 1 ? threads_ : 0,
        [&](std::size_t index, std::uint8_t* out, unsigned worker) -> std::size_t {
          const Block& block = blocks[index];
          float* facets = read[worker].data();
          for (std::size_t done = 0; done < block.count;) {
            const std::size_t n = std::min(readBlockFacets, block.count - done);
            if (!block.spool->readAt(block.offset + done * kReadFacetBytes, facets, n * kReadFacetBytes)) {
              return SIZE_MAX;
            }
            for (std::size_t i = 0; i < n; ++i) {
              reading::storeFacet(facets + reading::kFacetValues * i, box,
                                  out + reading::kStoredFacetSize * (done + i));
            }
            done += n;
          }
          return block.count * reading::kStoredFacetSize;
        },
        writer);
  }

 private:
  const StlSource& source_;
  std::vector<Part> parts_;
  unsigned threads_;
  std::size_t blockFacets_ = kBlockFacets;
  std::vector<std::unique_ptr<InputWindow>> windows_;  // one per worker
  std::vector<std::unique_ptr<Spool>> spools_;         // one per worker
};

// Writes the facet set of a reading whose pass 1 is merged.
PartsOutcome writeParts(const PartReading& reading, std::int32_t total, const BoundingBox& box, FlatWriter& writer,
                        converter::Extents& extents) {
  if (writer.beginRecord(format::kRecordFacetSet,
                         format::kFacetSetBaseLength + static_cast<std::int32_t>(reading::kStoredFacetSize) * total,
                         reading::facetSetStyle()) < 0) {
    return PartsOutcome::Failed;
  }
  writer.putInt32(total);
  if (!reading.write(box, writer)) return PartsOutcome::Failed;
  writer.endRecord();
  extents = drawingExtents(box);
  return PartsOutcome::Converted;
}

enum class AsciiOutcome { Read, NotAscii, Doubt };

// Pass 1 of the parts, merged in order as the reading of one thread goes.
AsciiOutcome mergeAscii(PartReading& reading, std::int32_t& total, BoundingBox& box) {
  total = 0;
  box = BoundingBox{};
  const std::vector<Part>& parts = reading.parts();
  for (std::size_t j = 0; j < parts.size(); ++j) {
    const Part& part = parts[j];
    // Every part before this one ended a facet exactly at its start, so
    // this part was read from where the reading of one thread would be.
    if (!part.spooled) return AsciiOutcome::Doubt;  // no room to keep them: read on one thread
    if (part.end == RunEnd::Failed) return AsciiOutcome::NotAscii;
    if (part.end == RunEnd::Overshoot) return AsciiOutcome::Doubt;
    if (part.count > kMaxFacetCount - total) return AsciiOutcome::NotAscii;  // more than one record holds
    total += part.count;
    part.box.mergeInto(box);
    if (part.end == RunEnd::EndLine || part.end == RunEnd::EndOfInput) {
      reading.keepParts(j + 1);
      return AsciiOutcome::Read;
    }
  }
  return AsciiOutcome::Doubt;  // the last part always ends otherwise
}

// Binary STL: the count, then records that must all be there (a short
// read fails on one thread too), in blocks: pass 1 measures the blocks'
// boxes on the workers, pass 2 converts them on the workers while the
// calling thread writes them.
PartsOutcome convertBinaryInParts(const StlSource& source, std::uint64_t size, unsigned threads,
                                  std::size_t blockFacets, FlatWriter& writer, converter::Extents& extents) {
  std::uint8_t head[reading::kBinaryCountEnd];
  if (readBytesAt(source, 0, head, sizeof head) != sizeof head) return PartsOutcome::Failed;
  // More facets than one record holds, or than the file has.
  const BinaryLayout layout = checkBinaryLayout(head, sizeof head, size);
  if (layout.fault != BinaryLayout::Fault::None) return PartsOutcome::Failed;
  const std::size_t facets = layout.count > 0 ? static_cast<std::size_t>(layout.count) : 0;
  const std::size_t blocks = (facets + blockFacets - 1) / blockFacets;
  if (blocks < 2) return PartsOutcome::NotAscii;  // not worth threads: read it on one
  const auto facetsOf = [&](std::size_t block) { return std::min(blockFacets, facets - block * blockFacets); };
  // Reads the records of a block into bytes; false when they are not all there.
  const auto readBlock = [&](std::size_t block, std::vector<std::uint8_t>& bytes) {
    const std::size_t n = reading::kBinaryFacetSize * facetsOf(block);
    bytes.resize(n);
    const std::uint64_t offset =
        reading::kBinaryCountEnd + reading::kBinaryFacetSize * std::uint64_t{block * blockFacets};
    return readBytesAt(source, offset, bytes.data(), n) == n;
  };

  std::vector<PartBox> boxes(blocks);
  std::atomic<bool> complete{true};
  std::atomic<std::size_t> next{0};
  runWorkers(std::min<unsigned>(threads, static_cast<unsigned>(blocks)), [&](unsigned) {
    std::vector<std::uint8_t> bytes;
    float facet[reading::kFacetValues];
    for (std::size_t j = next++; j < blocks; j = next++) {
      if (!readBlock(j, bytes)) {
        complete = false;
        return;
      }
      for (std::size_t i = 0; i < facetsOf(j); ++i) {
        reading::loadBinaryFacet(bytes.data() + reading::kBinaryFacetSize * i, facet);
        addVertices(boxes[j], facet);
      }
    }
  });
  if (!complete) return PartsOutcome::Failed;
  BoundingBox box;
  for (const PartBox& part : boxes) part.mergeInto(box);

  if (writer.beginRecord(format::kRecordFacetSet,
                         format::kFacetSetBaseLength + static_cast<std::int32_t>(reading::kStoredFacetSize * facets),
                         reading::facetSetStyle()) < 0) {
    return PartsOutcome::Failed;
  }
  writer.putInt32(static_cast<std::int32_t>(facets));
  std::vector<std::vector<std::uint8_t>> read(kMaxProducers);
  const bool written = writeBlocksInOrder(
      blocks, threads,
      [&](std::size_t index, std::uint8_t* out, unsigned worker) -> std::size_t {
        std::vector<std::uint8_t>& bytes = read[worker];
        if (!readBlock(index, bytes)) return SIZE_MAX;  // the file changed
        float facet[reading::kFacetValues];
        const std::size_t n = facetsOf(index);
        for (std::size_t i = 0; i < n; ++i) {
          reading::loadBinaryFacet(bytes.data() + reading::kBinaryFacetSize * i, facet);
          reading::storeFacet(facet, box, out + reading::kStoredFacetSize * i);
        }
        return n * reading::kStoredFacetSize;
      },
      writer);
  if (!written) return PartsOutcome::Failed;
  writer.endRecord();
  extents = drawingExtents(box);
  return PartsOutcome::Converted;
}

// Conversions written in parts since the process started (partsConversions).
std::atomic<std::uint64_t> partsConversionCount{0};

PartsOutcome counted(PartsOutcome outcome) {
  if (outcome == PartsOutcome::Converted) partsConversionCount.fetch_add(1, std::memory_order_relaxed);
  return outcome;
}

// Blocks of kWriteBlockFacets, or as small as the parts asked for (tests).
std::size_t binaryBlockFacets(const StlReadOptions& options) {
  if (options.partBytes == 0) return kWriteBlockFacets;
  return static_cast<std::size_t>(
      std::clamp<std::uint64_t>(options.partBytes / reading::kBinaryFacetSize, 1, kWriteBlockFacets));
}

// Where reading in parts begins to pay, measured on a busy machine: on two
// or three threads the writing thread takes a processor from the readers,
// so only inputs of tens of MiB gain; from four threads on, a few MiB.
std::uint64_t smallestInParts(const StlReadOptions& options, unsigned threads) {
  if (options.smallestInput != StlReadOptions::kByThreads) return options.smallestInput;
  return threads < 4 ? std::uint64_t{16} << 20 : std::uint64_t{4} << 20;
}

}  // namespace

unsigned defaultThreadCount() {
  unsigned count = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) count = static_cast<unsigned>(CPU_COUNT(&set));
  if (count == 0) count = std::thread::hardware_concurrency();
  return std::clamp(count, 1u, kMaxThreads);
}

PartsOutcome convertInParts(const StlSource& source, const StlReadOptions& options, FlatWriter& writer,
                            converter::Extents& extents) {
  std::uint64_t size = 0;
  if (!randomAccessSize(source, size)) return PartsOutcome::Sequential;
  const unsigned threads = std::min(options.threads == 0 ? defaultThreadCount() : options.threads, kMaxThreads);
  // Below the smallest input, or on one thread, the text is read as one
  // part on the calling thread; binary STL is then read on one thread.
  const bool inParts = threads >= 2 && size >= smallestInParts(options, threads);
  const auto binary = [&] {
    return inParts ? counted(convertBinaryInParts(source, size, threads, binaryBlockFacets(options), writer, extents))
                   : PartsOutcome::NotAscii;
  };

  // Binary STL whose header does not begin with "solid" fails the ASCII
  // reading at its first line: no parts are planned for it.
  std::uint8_t start[5] = {};
  if (readBytesAt(source, 0, start, sizeof start) == sizeof start &&
      !startsWithKeyword(std::string_view(reinterpret_cast<const char*>(start), sizeof start), "solid")) {
    return binary();
  }
  std::vector<Part> plan(1);
  plan.back().stop = UINT64_MAX;
  if (inParts) {
    const std::uint64_t partBytes =
        options.partBytes != 0
            ? options.partBytes
            : std::clamp<std::uint64_t>(size / (8 * std::uint64_t{threads}), kMinPartBytes, kMaxPartBytes);
    plan = planAsciiParts(source, size, partBytes);
  }
  PartReading ascii(source, size, std::move(plan), inParts ? threads : 1);
  ascii.measure();
  std::int32_t total = 0;
  BoundingBox box;
  switch (mergeAscii(ascii, total, box)) {
    case AsciiOutcome::Doubt: return PartsOutcome::Sequential;
    case AsciiOutcome::NotAscii: return binary();
    case AsciiOutcome::Read: break;
  }
  // Only a reading in several parts counts; one part is the one-thread path.
  const PartsOutcome written = writeParts(ascii, total, box, writer, extents);
  return inParts ? counted(written) : written;
}

std::uint64_t partsConversions() { return partsConversionCount.load(std::memory_order_relaxed); }

}  // namespace varno::stl
