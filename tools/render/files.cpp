// SPDX-License-Identifier: Apache-2.0
#include "tools/render/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "model/reader/mapped_file.h"

namespace varno::render {

// A non-empty temp_ means create() made a file that commit() did not rename into place, so it is
// removed here. After a successful commit() both file_ and temp_ are clear and nothing is closed
// or unlinked.
OutputFile::~OutputFile() {
  if (file_) std::fclose(file_);
  reader::removeOnTruncatedMapping(nullptr);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool OutputFile::create(const std::string& path, std::string& error) {
  path_ = path;
  if (path == "-") {  // standard output, written as it goes
    // Works on a duplicate, so that commit()'s fclose leaves descriptor 1 open; the minimum of 3
    // keeps the duplicate off the standard descriptors.
    const int fd = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    file_ = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (!file_) {
      error = std::string("cannot write to standard output: ") + std::strerror(errno);
      if (fd >= 0) ::close(fd);
      return false;
    }
    return true;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = path + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
    // O_EXCL makes a name already in use fail with EEXIST, which moves on to the next attempt
    // number instead of overwriting that file; other errors end the search.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
    temp_ = temp;
    reader::removeOnTruncatedMapping(temp_.c_str());
    file_ = fdopen(fd, "wb");
    if (!file_) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    return true;
  }
  error = "cannot write " + path + ": no free temporary name beside it";
  return false;
}

bool OutputFile::commit(std::string& error) {
  const bool bad = std::fflush(file_) != 0 || std::ferror(file_);
  // Saved at once, because fclose may change errno before the message is built.
  const int e = errno;
  const bool closeFailed = std::fclose(file_) != 0;
  file_ = nullptr;
  if (bad || closeFailed) {
    error = "cannot write " + path_ + ": " + std::strerror(bad ? (e ? e : EIO) : errno);
    return false;
  }
  if (temp_.empty()) return true;  // standard output
  // On failure temp_ stays set, so the destructor still removes the temporary file.
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    error = "cannot write " + path_ + ": " + std::strerror(errno);
    return false;
  }
  reader::removeOnTruncatedMapping(nullptr);
  temp_.clear();
  return true;
}

}  // namespace varno::render
