#include "stl/input_window.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varno::stl {

StlSource StlSource::file(std::string path) {
  StlSource source;
  source.isFile_ = true;
  source.path_ = std::move(path);
  return source;
}

StlSource StlSource::memory(const std::uint8_t* data, std::size_t size) {
  StlSource source;
  source.data_ = data;
  source.size_ = data != nullptr ? size : 0;
  return source;
}

InputWindow::~InputWindow() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool InputWindow::open(const StlSource& source) {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  memory_ = nullptr;
  memoryLeft_ = 0;
  failed_ = false;
  if (source.isFile()) {
    int descriptor;
    do {
      descriptor = ::open(source.path().c_str(), O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return false;
    descriptor_ = descriptor;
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
  if (descriptor_ < 0) {
    const std::size_t n = std::min(memoryLeft_, static_cast<std::size_t>(limit - fill));
    if (n > 0) std::memcpy(fill, memory_, n);
    memory_ += n;
    memoryLeft_ -= n;
    fill += n;
    endOfFile_ = memoryLeft_ == 0;
  }
  while (descriptor_ >= 0 && fill < limit) {
    const ssize_t got = ::read(descriptor_, fill, static_cast<std::size_t>(limit - fill));
    if (got < 0) {
      if (errno == EINTR) continue;
      failed_ = true;  // e.g. EISDIR for a directory
      endOfFile_ = true;
      break;
    }
    if (got == 0) {
      endOfFile_ = true;
      break;
    }
    fill += got;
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
