// SPDX-License-Identifier: Apache-2.0
#include "model/reader/mapped_file.h"
#include "base/unique_descriptor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

namespace varno::reader {
namespace {

std::string tooLarge(const std::string& path, std::uint64_t size) {
  return "cannot read " + path + ": " + std::to_string(size) + " bytes is more than a drawing can address (" +
         std::to_string(kMaxDrawingSize) + ")";
}

// Both hold bare pointers, not copies, so that the signal handler can read them with a plain
// atomic load; the strings must stay alive as long as the handler may run.
std::atomic<const char*> gProgram{"varno"};
std::atomic<const char*> gTemporary{nullptr};

// Counts the length by hand and loops because write may take only part: of 10 bytes with 4
// written, the next pass sends the remaining 6. An error ends the attempt quietly, as the handler
// has nowhere to report it.
void writeAll(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  while (length > 0) {
    const ssize_t written = ::write(2, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

// Async-signal-safe calls only.
extern "C" void onBusError(int) {
  // Loaded once, so the unlink and the closing message act on the same value.
  const char* temporary = gTemporary.load();
  if (temporary != nullptr) ::unlink(temporary);
  writeAll(gProgram.load());
  writeAll(": the input was cut short while it was read (bus error)");
  writeAll(temporary != nullptr ? "; the unfinished output was removed\n" : "\n");
  ::_exit(1);
}

}  // namespace

void exitOnTruncatedMapping(const char* program) {
  // Stored before the handler is installed, so a bus error can't report the default name instead.
  gProgram.store(program);
  struct sigaction action {};
  action.sa_handler = onBusError;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, nullptr);
}

// A null path means there is no output to remove.
void removeOnTruncatedMapping(const char* path) { gTemporary.store(path); }

MappedFile::~MappedFile() { close(); }

void MappedFile::close() {
  // Contents live either in the mapping or in bytes_; both are dropped here, whichever was in use.
  if (map_) ::munmap(map_, size_);
  map_ = nullptr;
  size_ = 0;
  // Assigning a new vector gives the memory back, which clear() need not do.
  bytes_ = std::vector<std::uint8_t>();
}

const std::uint8_t* MappedFile::data() const {
  // Gives an empty input a non-null address; size_ is 0 then, so the byte is not part of the
  // contents.
  static const std::uint8_t kEmpty[1] = {0};
  if (map_) return static_cast<const std::uint8_t*>(map_);
  return bytes_.empty() ? kEmpty : bytes_.data();
}

bool MappedFile::open(const std::string& path, std::string& error, Streams streams) {
  close();
  // Without streams, a FIFO is opened without waiting for a writer, only to
  // be refused.
  const bool standardInput = path == "-";
  if (standardInput) streams = Streams::Read;
  const std::string shown = standardInput ? std::string("standard input") : path;
  const int flags = O_RDONLY | O_CLOEXEC | (streams == Streams::Refuse ? O_NONBLOCK : 0);
  // Standard input is duplicated to a number of at least 3, so descriptor 0 itself is not handed
  // to the owner.
  const base::UniqueDescriptor file(standardInput ? ::fcntl(0, F_DUPFD_CLOEXEC, 3) : ::open(path.c_str(), flags));
  if (file.get() < 0) {
    error = "cannot open " + shown + ": " + std::strerror(errno);
    return false;
  }
  // A mapping stays valid after its descriptor is closed, so file need not outlive this call.
  return openDescriptor(file.get(), shown, error, streams);
}

bool MappedFile::openDescriptor(int descriptor, const std::string& path, std::string& error, Streams streams) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  // Opening a directory read-only succeeds, so it has to be caught here.
  if (S_ISDIR(status.st_mode)) {
    error = "cannot read " + path + ": " + std::strerror(EISDIR);
    return false;
  }
  device_ = status.st_dev;
  inode_ = status.st_ino;
  if (!S_ISREG(status.st_mode)) {
    if (streams == Streams::Read) return readStream(descriptor, path, error);
    error = "cannot read " + path + ": not a regular file";
    return false;
  }
  const auto length = static_cast<std::uint64_t>(status.st_size);
  if (length > kMaxDrawingSize) {
    error = tooLarge(path, length);
    return false;
  }
  // mmap rejects a length of zero; an empty file counts as opened, with map_ left null.
  if (length == 0) return true;
  void* map = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_PRIVATE, descriptor, 0);
  if (map == MAP_FAILED) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  // Set only after success, so close() never unmaps MAP_FAILED.
  map_ = map;
  size_ = static_cast<std::size_t>(length);
  ::madvise(map_, size_, MADV_SEQUENTIAL);
  return true;
}

bool MappedFile::readStream(int descriptor, const std::string& path, std::string& error) {
  try {
    std::uint8_t chunk[65536];
    for (;;) {
      const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
      if (got < 0) {
        if (errno == EINTR) continue;
        error = "cannot read " + path + ": " + std::strerror(errno);
        bytes_ = std::vector<std::uint8_t>();
        return false;
      }
      if (got == 0) break;
      // Tested before appending, so bytes_ never grows past the limit; the size reported is what
      // had arrived by then, not the stream's total.
      if (bytes_.size() + static_cast<std::size_t>(got) > kMaxDrawingSize) {
        error = tooLarge(path, bytes_.size() + static_cast<std::size_t>(got));
        bytes_ = std::vector<std::uint8_t>();
        return false;
      }
      bytes_.insert(bytes_.end(), chunk, chunk + got);
    }
  } catch (const std::bad_alloc&) {
    // Freed first, since building the message needs memory too.
    bytes_ = std::vector<std::uint8_t>();
    error = "cannot read " + path + ": " + std::strerror(ENOMEM);
    return false;
  }
  // Set only once the stream has ended, so a failed read leaves the size at 0.
  size_ = bytes_.size();
  return true;
}

}  // namespace varno::reader
