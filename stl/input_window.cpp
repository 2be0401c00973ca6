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

FileInput::~FileInput() {
  ::close(descriptor_);
  if (copy_ >= 0) ::close(copy_);
}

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
int createTemporaryCopy() {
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

long FileInput::readStreamAt(std::uint64_t offset, void* buffer, std::size_t size) {
  if (offset < copied_) {
    // Read before: from the copy.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, copied_ - offset));
    for (;;) {
      const ssize_t got = ::pread(copy_, buffer, n, static_cast<off_t>(offset));
      if (got > 0) return static_cast<long>(got);
      if (got == 0 || errno != EINTR) return -1;  // the copy cannot be shorter
    }
  }
  // A stream is read in order only: no offset behind what it gave so far.
  if (offset != copied_) return -1;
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
  if (copy_ < 0) copy_ = createTemporaryCopy();
  if (copy_ < 0 || !writeAll(copy_, static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(got), copied_)) {
    return -1;
  }
  copied_ += static_cast<std::uint64_t>(got);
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

bool InputWindow::open(const StlSource& source) {
  file_ = nullptr;
  fileOffset_ = 0;
  memory_ = nullptr;
  memoryLeft_ = 0;
  failed_ = false;
  if (source.isFile()) {
    if (source.input() == nullptr) return false;
    file_ = source.input();
  } else {
    memory_ = source.data();
    memoryLeft_ = source.size();
  }
  // Zeroed once, so that looking ahead never meets bytes never written.
  if (!buffer_) buffer_.reset(new std::uint8_t[kBufferSize + kPadding]());
  cursor_ = buffer_.get();
  end_ = buffer_.get();
  endOfFile_ = false;
  return true;
}

void InputWindow::refill() {
  // Keep what is left at the front, then fill the rest of the buffer.
  const std::size_t left = available();
  if (left > 0 && cursor_ != buffer_.get()) std::memmove(buffer_.get(), cursor_, left);
  cursor_ = buffer_.get();
  std::uint8_t* fill = buffer_.get() + left;
  std::uint8_t* const limit = buffer_.get() + kBufferSize;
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
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)),
                                      _mm_cmpeq_epi8(chunk, nul));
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
  if (line.end != LineEnd::EndOfInput && taken < available &&
      (text[taken] == '\r' || text[taken] == '\n')) {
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
