// SPDX-License-Identifier: Apache-2.0
// An anonymous in-memory file (memfd) that programs and streams open by
// path (/proc/self/fd/N): the fuzz targets give inputs to the code that
// reads files, and read back what it wrote, without touching the disk.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varno::fuzz {

class MemoryFile {
 public:
  explicit MemoryFile(const char* name) : descriptor_(memfd_create(name, MFD_CLOEXEC)) {
    if (descriptor_ >= 0) path_ = "/proc/self/fd/" + std::to_string(descriptor_);
  }
  ~MemoryFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // False where memory files cannot be made (the target then skips the
  // part that needs one).
  bool ok() const { return descriptor_ >= 0; }
  const std::string& path() const { return path_; }

  // Writes the bytes from offset 0 on; false when a write failed.
  bool write(const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t put = ::pwrite(descriptor_, data + done, size - done, static_cast<off_t>(done));
      if (put <= 0) return false;
      done += static_cast<std::size_t>(put);
    }
    return true;
  }

  // The file's bytes from offset on; false when they cannot be read.
  bool read(std::vector<std::uint8_t>& out, std::size_t offset = 0) const {
    const off_t end = ::lseek(descriptor_, 0, SEEK_END);
    if (end < 0 || static_cast<std::size_t>(end) < offset) return false;
    out.resize(static_cast<std::size_t>(end) - offset);
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t got = ::pread(descriptor_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int descriptor_;
  std::string path_;
};

}  // namespace varno::fuzz
