// SPDX-License-Identifier: Apache-2.0
#include "stl/input_window.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varno::stl {

std::shared_ptr<FileInput> FileInput::open(const std::string& path) {
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return nullptr;
  struct stat info {};
  const bool regular = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
  const std::uint64_t size = regular && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  return std::shared_ptr<FileInput>(new FileInput(descriptor, regular, size));
}

FileInput::~FileInput() { ::close(descriptor_); }

long FileInput::readAt(std::uint64_t offset, void* buffer, std::size_t size) {
  if (!regular_) return readStreamAt(offset, buffer, size);
  for (;;) {
    const ssize_t got = ::pread(descriptor_, buffer, size, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) return -1;  // e.g. EIO
  }
}

namespace {

// An unlinked temporary file, read and written by this process only.
int createTemporaryFile() {
  std::error_code error;
  std::string folder = std::filesystem::temp_directory_path(error).string();
  if (error || folder.empty()) folder = "/tmp";
  int descriptor = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor >= 0) return descriptor;
  std::string name = folder + "/stlimport-XXXXXX";  // file systems without O_TMPFILE
  descriptor = ::mkostemp(name.data(), O_CLOEXEC);
  if (descriptor >= 0) ::unlink(name.c_str());
  return descriptor;
}

bool writeAll(int descriptor, const std::uint8_t* bytes, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t written = ::pwrite(descriptor, bytes, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return true;
}

}  // namespace

Spool::~Spool() {
  if (file_ >= 0) ::close(file_);
}

bool Spool::append(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (file_ < 0 && memory_.size() + size <= memoryLimit_) {
    memory_.insert(memory_.end(), bytes, bytes + size);
    size_ += size;
    return true;
  }
  if (file_ < 0) {
    // Too much for memory: everything so far goes to a temporary file.
    file_ = createTemporaryFile();
    if (file_ < 0 || !writeAll(file_, memory_.data(), memory_.size(), 0)) return false;
    std::vector<std::uint8_t>().swap(memory_);
  }
  if (!writeAll(file_, bytes, size, size_)) return false;
  size_ += size;
  return true;
}

bool Spool::readAt(std::uint64_t offset, void* out, std::size_t size) const {
  if (offset > size_ || size > size_ - offset) return false;
  if (file_ < 0) {
    std::memcpy(out, memory_.data() + offset, size);
    return true;
  }
  auto* bytes = static_cast<std::uint8_t*>(out);
  while (size > 0) {
    const ssize_t got = ::pread(file_, bytes, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

long FileInput::readStreamAt(std::uint64_t offset, void* buffer, std::size_t size) {
  if (offset < copy_.size()) {
    // Read before: from the copy.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, copy_.size() - offset));
    return copy_.readAt(offset, buffer, n) ? static_cast<long>(n) : -1;
  }
  // A stream is read in order only: no offset behind what it gave so far.
  if (offset != copy_.size()) return -1;
  if (streamEnded_) return 0;
  ssize_t got;
  do {
    got = ::read(descriptor_, buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return -1;  // e.g. EISDIR for a directory
  if (got == 0) {
    streamEnded_ = true;
    return 0;
  }
  if (!copy_.append(buffer, static_cast<std::size_t>(got))) return -1;
  return static_cast<long>(got);
}

StlSource StlSource::file(const std::string& path) {
  StlSource source;
  source.isFile_ = true;
  source.input_ = FileInput::open(path);
  return source;
}

StlSource StlSource::memory(const std::uint8_t* data, std::size_t size) {
  StlSource source;
  source.data_ = data;
  source.size_ = data != nullptr ? size : 0;
  return source;
}

bool InputWindow::open(const StlSource& source, std::uint64_t start, std::uint64_t softEnd) {
  file_ = nullptr;
  fileOffset_ = start;
  memory_ = nullptr;
  memoryLeft_ = 0;
  failed_ = false;
  windowStart_ = start;
  softEnd_ = softEnd;
  if (source.isFile()) {
    if (source.input() == nullptr) return false;
    file_ = source.input();
  } else if (start < source.size()) {
    memory_ = source.data() + start;
    memoryLeft_ = source.size() - static_cast<std::size_t>(start);
  }
  if (!buffer_) {
    // No larger than a small input needs.
    std::uint64_t size = UINT64_MAX;
    if (!source.isFile()) size = source.size();
    if (source.isFile() && source.input()->regular()) size = source.input()->size();
    if (size < bufferSize_) bufferSize_ = std::max<std::size_t>(static_cast<std::size_t>(size), 4096);
    // Zeroed once, so that looking ahead never meets bytes never written.
    buffer_.reset(new std::uint8_t[bufferSize_ + kPadding]());
  }
  cursor_ = buffer_.get();
  end_ = buffer_.get();
  *end_ = 0;  // see data()
  endOfFile_ = false;
  return true;
}

void InputWindow::refill() {
  // Keep what is left at the front, then fill the rest of the buffer.
  const std::size_t left = available();
  windowStart_ += static_cast<std::uint64_t>(cursor_ - buffer_.get());
  if (left > 0 && cursor_ != buffer_.get()) std::memmove(buffer_.get(), cursor_, left);
  cursor_ = buffer_.get();
  std::uint8_t* fill = buffer_.get() + left;
  std::uint8_t* limit = buffer_.get() + bufferSize_;
  if (softEnd_ != 0) {
    // Up to the soft end, then 64 KiB at a time behind it.
    constexpr std::uint64_t kStep = 64 * 1024;
    const std::uint64_t fillOffset = windowStart_ + left;
    const std::uint64_t want = fillOffset < softEnd_ ? softEnd_ - fillOffset + kStep : kStep;
    if (want < static_cast<std::uint64_t>(limit - fill)) limit = fill + want;
  }
  if (file_ == nullptr) {
    const std::size_t n = std::min(memoryLeft_, static_cast<std::size_t>(limit - fill));
    if (n > 0) std::memcpy(fill, memory_, n);
    memory_ += n;
    memoryLeft_ -= n;
    fill += n;
    endOfFile_ = memoryLeft_ == 0;
  }
  while (file_ != nullptr && fill < limit) {
    const long got = file_->readAt(fileOffset_, fill, static_cast<std::size_t>(limit - fill));
    if (got < 0) {
      failed_ = true;
      endOfFile_ = true;
      break;
    }
    if (got == 0) {
      endOfFile_ = true;
      break;
    }
    fill += got;
    fileOffset_ += static_cast<std::uint64_t>(got);
  }
  end_ = fill;
  *end_ = 0;  // see data()
}

namespace {

// Index of the first CR, LF or NUL in text[0, limit), or limit.
std::size_t findLineEndOrNul(const char* text, std::size_t limit) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  for (; i + 16 <= limit; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)), _mm_cmpeq_epi8(chunk, nul));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; i < limit; ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n' || c == '\0') break;
  }
  return i;
}

}  // namespace

Line readLine(InputWindow& input) {
  // Room for the longest line, its line end and the character looked at.
  input.ensure(kMaxLineLength + 2);
  char* const text = reinterpret_cast<char*>(input.cursor_);
  const std::size_t available = input.available();
  const std::size_t limit = available < kMaxLineLength ? available : kMaxLineLength;

  std::size_t length = findLineEndOrNul(text, limit);
  std::size_t visibleLength = length;
  if (length < limit && text[length] == '\0') {
    // A NUL hides the rest of the line from the scanning, not from the line.
    while (length < limit && text[length] != '\r' && text[length] != '\n') ++length;
  }

  Line line;
  line.text = text;
  line.length = length;
  line.visibleLength = visibleLength;
  std::size_t taken = length;
  if (length < limit) {
    line.end = LineEnd::LineBreak;
    ++taken;  // the CR or LF
  } else if (length == kMaxLineLength) {
    line.end = LineEnd::Limit;
  } else {
    line.end = LineEnd::EndOfInput;  // fewer than 255 characters were left
  }
  if (line.end != LineEnd::EndOfInput && taken < available && (text[taken] == '\r' || text[taken] == '\n')) {
    ++taken;
  }
  input.consume(taken);

  // The NUL behind the line goes over its line end, which is taken, or
  // behind the last byte of input, where the padding is. Only a line that
  // the limit ends is followed by input still to be read: it is copied.
  if (line.end == LineEnd::Limit) {
    std::memcpy(input.limitLine_, text, length);
    input.limitLine_[length] = '\0';
    line.text = input.limitLine_;
  } else {
    text[length] = '\0';
  }
  return line;
}

}  // namespace varno::stl
