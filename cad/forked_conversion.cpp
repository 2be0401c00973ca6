// SPDX-License-Identifier: Apache-2.0
#include "cad/forked_conversion.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/unique_descriptor.h"
#include "cad/conversion.h"
#include "cad/element_codec.h"

namespace varno::cad {

// Moves the elements from index first to the list's end into out, keeping their order. With five
// elements and first = 3, removal yields 4 and then 3, and the final reverse makes that 3, 4.
void takeElements(ElementList& list, int32_t first, std::vector<std::unique_ptr<Element>>& out) {
  const std::size_t start = out.size();
  // From the end, so that nothing moves up in the list.
  for (int32_t k = list.count() - 1; k >= first; --k) {
    std::unique_ptr<Element> element;
    static_cast<void>(list.removeElementAt(k, &element));  // in range: the new count
    out.push_back(std::move(element));
  }
  // Only the part added by this call is turned round; what out held before stays in place.
  std::reverse(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
}

// The messages were recorded as codes during the conversion and get their numbers only here, from
// the counters of the diagnostics passed in. The numbering therefore follows the order in which
// results are adopted, not the order in which workers finished.
int32_t adoptResult(ItemResult& result, FaceDiagnostics& diagnostics, ElementList& list) {
  diagnostics.replay(result.diagnostics);
  for (auto& element : result.elements) static_cast<void>(list.addElement(std::move(element)));
  return result.status;
}

namespace {

// Where the result of one item lies, and which units are written whole;
// shared by every process of the run. Laid out in one mapping: the header,
// then a slot per item, then a done flag per unit.
struct Slot {
  // Index of the scratch file that holds the bytes, -1 until a worker has written them. The fields
  // are plain, not atomic: they may be read once the unit's done flag is seen as 1.
  int32_t worker = -1;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct SharedHeader {
  // Runs past the number of units, because each worker that finishes normally draws one number too
  // many before it stops.
  std::atomic<std::uint64_t> nextUnit{0};  // the next unit nobody has taken
};

static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free,
              "the table is shared between processes through lock-free atomics");

// An anonymous shared mapping holding the table, unmapped with its owner.
class SharedTable {
 public:
  // The offsets follow from the sizes. Where the header takes 8 bytes, a slot 24 and a flag 4, 10
  // items and 3 units put the slots at 8, the flags at 248 and the end at 260.
  SharedTable(std::size_t items, std::size_t units)
      : slotsAt_(sizeof(SharedHeader)),
        doneAt_(slotsAt_ + items * sizeof(Slot)),
        size_(doneAt_ + units * sizeof(std::atomic<int32_t>)) {
    void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    // Leaves base_ null, so mapped() is false and convertInWorkers starts no worker.
    if (p == MAP_FAILED) return;
    base_ = static_cast<char*>(p);
    // Everything is constructed before the first fork, so the workers find a ready table and must
    // not construct it again.
    new (base_) SharedHeader;
    for (std::size_t i = 0; i < items; ++i) new (&slot(i)) Slot;
    for (std::size_t u = 0; u < units; ++u) new (&done(u)) std::atomic<int32_t>(0);
  }
  ~SharedTable() {
    if (base_ != nullptr) ::munmap(base_, size_);
  }
  SharedTable(const SharedTable&) = delete;
  SharedTable& operator=(const SharedTable&) = delete;

  // To be asked before header(), slot() or done(), which compute addresses from base_ without a
  // check.
  bool mapped() const { return base_ != nullptr; }
  SharedHeader& header() { return *reinterpret_cast<SharedHeader*>(base_); }
  Slot& slot(std::size_t item) { return reinterpret_cast<Slot*>(base_ + slotsAt_)[item]; }
  std::atomic<int32_t>& done(std::size_t unit) {
    return reinterpret_cast<std::atomic<int32_t>*>(base_ + doneAt_)[unit];
  }

 private:
  std::size_t slotsAt_;
  std::size_t doneAt_;
  std::size_t size_;
  char* base_ = nullptr;
};

// An unlinked read-write file in TMPDIR, else /tmp; -1 when none can be made.
int openScratchFile() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = "/tmp";
  // Makes a file that has no name from the start. Not every file system supports this, hence the
  // named file below as a second way.
  int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string path = std::string(dir) + "/varno-cad-XXXXXX";
  // Replaces the X's in path itself, so path then names the real file. Once unlinked, the file
  // lives on until its last descriptor is closed.
  fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(path.c_str());
  return fd;
}

// Continues after short writes and interrupted calls. The explicit offset leaves the file position
// alone, which parent and child share after the fork.
bool writeAll(int fd, const std::string& bytes, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The size of bytes on entry says how much to read. Reaching the end of the file earlier makes
// pread return 0, which counts as a failure.
bool readAll(int fd, std::string& bytes, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

template <typename T>
void put(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
bool get(const std::string& in, std::size_t& at, T& value) {
  if (in.size() - at < sizeof value) return false;
  std::memcpy(&value, in.data() + at, sizeof value);
  at += sizeof value;
  return true;
}

// Status, length and codes of the diagnostics, number of elements, then the elements back to back.
// decodeResult relies on this order.
std::string encodeResult(const ItemResult& result) {
  std::string out;
  put(out, result.status);
  put(out, static_cast<std::uint64_t>(result.diagnostics.size()));
  out += result.diagnostics;
  put(out, static_cast<std::uint64_t>(result.elements.size()));
  for (const auto& element : result.elements) encodeElement(*element, out);
  return out;
}

bool decodeResult(const std::string& in, ItemResult& result) {
  std::size_t at = 0;
  std::uint64_t length = 0;
  if (!get(in, at, result.status) || !get(in, at, length) || length > in.size() - at) return false;
  result.diagnostics.assign(in, at, static_cast<std::size_t>(length));
  at += static_cast<std::size_t>(length);
  std::uint64_t count = 0;
  // An element takes at least one byte, so a count above the bytes left cannot be true.
  if (!get(in, at, count) || count > in.size() - at) return false;
  for (std::uint64_t k = 0; k < count; ++k) {
    std::unique_ptr<Element> element = decodeElement(in.data(), in.size(), at);
    if (element == nullptr) return false;
    result.elements.push_back(std::move(element));
  }
  // Bytes left over mean that the record is not what encodeResult wrote, so it is refused like a
  // short one.
  return at == in.size();
}

// The body of one worker process: units until none is left. Never returns.
[[noreturn]] void runWorker(int index, int fd, SharedTable& table, const std::vector<std::vector<std::size_t>>& units,
                            const ConvertItem& convert) {
  std::uint64_t end = 0;
  for (;;) {
    // Each call yields a different number, so no two workers get the same unit and a quick worker
    // simply takes more. With 3 units and 2 workers, 0 to 2 are handed out, and 3 and 4 end the
    // loops.
    const std::uint64_t unit = table.header().nextUnit.fetch_add(1);
    if (unit >= units.size()) break;
    for (const std::size_t item : units[unit]) {
      ItemResult result;
      convert(item, result);
      const std::string bytes = encodeResult(result);
      // The unit's flag is still 0 here, so the calling process converts its items again; the exit
      // code counts this worker as lost.
      if (!writeAll(fd, bytes, end)) ::_exit(3);
      Slot& slot = table.slot(item);
      slot.worker = index;
      slot.offset = end;
      slot.length = bytes.size();
      // Each worker appends to a file of its own, so a local offset is enough.
      end += bytes.size();
    }
    // Set only after the last item of the unit, so a worker that dies midway leaves the whole unit
    // to be redone. The release order makes the slots visible to whoever loads the 1 with acquire.
    table.done(unit).store(1, std::memory_order_release);
  }
  // No destructors, no exit handlers: they belong to the calling process.
  ::_exit(0);
}

void convertHere(std::size_t item, const ConvertItem& convert, const TakeItem& take) {
  ItemResult result;
  convert(item, result);
  take(item, result);
}

}  // namespace

// Starts the workers, waits for all of them, then walks the items from 0 to count - 1 and calls
// take for each in that order in the calling process, whether its result came from a worker or is
// computed here.
WorkerReport convertInWorkers(const std::vector<std::vector<std::size_t>>& units, std::size_t count, int workers,
                              const ConvertItem& convert, const TakeItem& take) {
  WorkerReport report;
  // An item that no unit lists keeps -1 and is converted here, without counting as redone.
  std::vector<std::int64_t> unitOf(count, -1);
  for (std::size_t u = 0; u < units.size(); ++u)
    for (const std::size_t item : units[u])
      if (item < count) unitOf[item] = static_cast<std::int64_t>(u);
  std::unique_ptr<SharedTable> table;
  if (workers >= 2 && units.size() >= 2) table = std::make_unique<SharedTable>(count, units.size());
  std::vector<std::unique_ptr<base::UniqueDescriptor>> files;
  std::vector<pid_t> children;
  for (int w = 0; table != nullptr && table->mapped() && w < workers; ++w) {
    const int fd = openScratchFile();
    // Running out of files or processes is no error: the workers already started can take all the
    // units.
    if (fd < 0) break;
    // Opened before the fork so that both processes hold the file. Its index in files equals the
    // worker's index, which slot.worker refers to later.
    files.push_back(std::make_unique<base::UniqueDescriptor>(fd));
    const pid_t pid = ::fork();
    if (pid == 0) runWorker(w, fd, *table, units, convert);
    if (pid < 0) {
      // Keeps files and children the same length when no process came of this file.
      files.pop_back();
      break;
    }
    children.push_back(pid);
  }
  report.started = static_cast<int>(children.size());
  for (const pid_t pid : children) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A lost worker's finished units remain usable, as their flags are already set.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++report.lost;
  }
  for (std::size_t item = 0; item < count; ++item) {
    const std::int64_t unit = unitOf[item];
    // Testing started first matters: without workers the table may be null or unmapped.
    const bool written = report.started > 0 && unit >= 0 &&
                         table->done(static_cast<std::size_t>(unit)).load(std::memory_order_acquire) == 1;
    if (written) {
      const Slot& slot = table->slot(item);
      std::string bytes(static_cast<std::size_t>(slot.length), '\0');
      ItemResult result;
      if (readAll(files[static_cast<std::size_t>(slot.worker)]->get(), bytes, slot.offset) &&
          decodeResult(bytes, result)) {
        take(item, result);
        continue;
      }
      // An unreadable result: its unit's later items are converted here
      // too, so that they follow it as on one process.
      table->done(static_cast<std::size_t>(unit)).store(0);
    }
    // If item 5 of the unit {2, 5, 7} is unreadable, item 2 has already been taken from the
    // worker, while 5 and 7 are converted here and add 2 to the count.
    if (report.started > 0 && unit >= 0) ++report.redone;
    convertHere(item, convert, take);
  }
  return report;
}

}  // namespace varno::cad
