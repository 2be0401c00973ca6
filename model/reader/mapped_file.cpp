#include "model/reader/mapped_file.h"
#include "base/unique_descriptor.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace varno::reader {
namespace {

std::string tooLarge(const std::string& path, std::uint64_t size) {
  return "cannot read " + path + ": " + std::to_string(size) + " bytes is more than a drawing can address (" +
         std::to_string(kMaxDrawingSize) + ")";
}

}  // namespace

MappedFile::~MappedFile() { close(); }

void MappedFile::close() {
  if (map_) ::munmap(map_, size_);
  map_ = nullptr;
  size_ = 0;
  bytes_ = std::vector<std::uint8_t>();
}

const std::uint8_t* MappedFile::data() const {
  static const std::uint8_t kEmpty[1] = {0};
  if (map_) return static_cast<const std::uint8_t*>(map_);
  return bytes_.empty() ? kEmpty : bytes_.data();
}

bool MappedFile::open(const std::string& path, std::string& error, Streams streams) {
  close();
  // Without streams, a FIFO is opened without waiting for a writer, only to
  // be refused.
  const int flags = O_RDONLY | O_CLOEXEC | (streams == Streams::Refuse ? O_NONBLOCK : 0);
  const base::UniqueDescriptor file(::open(path.c_str(), flags));
  if (file.get() < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    error = "cannot read " + path + ": " + std::strerror(EISDIR);
    return false;
  }
  device_ = status.st_dev;
  inode_ = status.st_ino;
  if (!S_ISREG(status.st_mode)) {
    if (streams == Streams::Read) return readStream(file.get(), path, error);
    error = "cannot read " + path + ": not a regular file";
    return false;
  }
  const auto length = static_cast<std::uint64_t>(status.st_size);
  if (length > kMaxDrawingSize) {
    error = tooLarge(path, length);
    return false;
  }
  if (length == 0) return true;
  void* map = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_PRIVATE, file.get(), 0);
  if (map == MAP_FAILED) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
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
      if (bytes_.size() + static_cast<std::size_t>(got) > kMaxDrawingSize) {
        error = tooLarge(path, bytes_.size() + static_cast<std::size_t>(got));
        bytes_ = std::vector<std::uint8_t>();
        return false;
      }
      bytes_.insert(bytes_.end(), chunk, chunk + got);
    }
  } catch (const std::bad_alloc&) {
    bytes_ = std::vector<std::uint8_t>();
    error = "cannot read " + path + ": " + std::strerror(ENOMEM);
    return false;
  }
  size_ = bytes_.size();
  return true;
}

}  // namespace varno::reader
