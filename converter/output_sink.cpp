// SPDX-License-Identifier: Apache-2.0
#include "converter/output_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varno::converter {

// Turns writes at absolute offsets into pwrite calls on an owned descriptor, or into copies into a
// growing vector. A FileSink comes from create, which gives null when open fails; on both sinks,
// writes, cuts and closes return false once close has run. A failed file write may leave part of
// its bytes behind, while MemorySink refuses a write as a whole.
std::unique_ptr<FileSink> FileSink::create(const char* path) {
  if (path == nullptr) return nullptr;
  int descriptor;
  do {
    descriptor = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return nullptr;
  return std::unique_ptr<FileSink>(new FileSink(descriptor));
}

FileSink::~FileSink() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool FileSink::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
  if (descriptor_ < 0) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    // pwrite may take only a part: of 10 bytes with 4 taken, the next round sends 6 at offset + 4.
    ssize_t written = ::pwrite(descriptor_, bytes, size, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;  // no progress: treat as a full device
    bytes += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return true;
}

bool FileSink::truncate(std::uint64_t size) {
  if (descriptor_ < 0) return false;
  int rc;
  do {
    rc = ::ftruncate(descriptor_, static_cast<off_t>(size));
  } while (rc < 0 && errno == EINTR);
  return rc == 0;
}

bool FileSink::close() {
  if (descriptor_ < 0) return false;
  int descriptor = descriptor_;
  // Cleared before the close, so the destructor cannot close a number that the system has since
  // given to another file.
  descriptor_ = -1;
  // Linux closes the descriptor even when close reports EINTR; do not retry.
  return ::close(descriptor) == 0;
}

bool MemorySink::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
  ++writeCalls_;
  if (closed_) return false;
  if (accepted_ + size > byteLimit_) return false;
  if (offset > SIZE_MAX - size) return false;
  const std::size_t end = static_cast<std::size_t>(offset) + size;
  if (bytes_.size() < end) bytes_.resize(end, 0);
  if (size > 0) std::memcpy(bytes_.data() + offset, data, size);
  // Overwritten bytes count again, so the limit applies to bytes written, not to the length of the
  // output.
  accepted_ += size;
  return true;
}

bool MemorySink::truncate(std::uint64_t size) {
  if (closed_) return false;
  if (size < bytes_.size()) bytes_.resize(static_cast<std::size_t>(size));
  return true;
}

bool MemorySink::close() {
  if (closed_) return false;
  closed_ = true;
  return true;
}

}  // namespace varno::converter
