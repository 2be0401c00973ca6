// SPDX-License-Identifier: Apache-2.0
// Sequential reading of an STL input, a file or bytes in memory, through a
// window of bounded size, and the line reading of ASCII STL.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace varno::stl {

// Bytes put aside to be read again: in memory up to memoryLimit bytes, then
// (all of them) in an unlinked temporary file, so that memory stays bounded.
class Spool {
 public:
  explicit Spool(std::size_t memoryLimit) : memoryLimit_(memoryLimit) {}
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // False when the temporary file cannot be made or written.
  [[nodiscard]] bool append(const void* data, std::size_t size);
  // Exactly size bytes from offset; false when they are not all there.
  [[nodiscard]] bool readAt(std::uint64_t offset, void* out, std::size_t size) const;
  std::uint64_t size() const { return size_; }

 private:
  std::size_t memoryLimit_;
  std::vector<std::uint8_t> memory_;
  int file_ = -1;
  std::uint64_t size_ = 0;
};

// An input file, opened once for all the readings of a conversion. A
// regular file is read at any offset (pread, so readers on several threads
// may share it). Anything else (a pipe, a FIFO, a character device) can be
// read only once: what is read from it is kept in a Spool (beyond 1 MiB an
// unlinked temporary file), so that a later reading from offset 0 gets the
// same bytes, first from that copy and then, where the earlier readings
// stopped, from the input itself. No reading ever waits for the input to be opened again.
class FileInput {
 public:
  // nullptr when the file cannot be opened.
  static std::shared_ptr<FileInput> open(const std::string& path);
  ~FileInput();
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;

  bool regular() const { return regular_; }
  // The size of a regular file when it was opened (0 for other inputs).
  std::uint64_t size() const { return size_; }

  // Reads up to size bytes at offset into buffer: the number of bytes read,
  // 0 at the end of the input, -1 on a read error, or, for an input that is
  // not a regular file, when offset lies behind the bytes read so far or the
  // temporary copy cannot be made.
  [[nodiscard]] long readAt(std::uint64_t offset, void* buffer, std::size_t size);

 private:
  FileInput(int descriptor, bool regular, std::uint64_t size)
      : descriptor_(descriptor), regular_(regular), size_(size) {}
  long readStreamAt(std::uint64_t offset, void* buffer, std::size_t size);

  int descriptor_;
  bool regular_;
  std::uint64_t size_;
  Spool copy_{1 << 20};  // what was read of a stream
  bool streamEnded_ = false;
};

// What an STL conversion reads: a file (opened when the source is made, and
// shared by the copies of the source), or bytes in memory (tests, fuzz
// targets).
class StlSource {
 public:
  static StlSource file(const std::string& path);
  static StlSource memory(const std::uint8_t* data, std::size_t size);

  bool isFile() const { return isFile_; }
  // The open file; nullptr for memory, or when the file could not be opened.
  const std::shared_ptr<FileInput>& input() const { return input_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  bool isFile_ = false;
  std::shared_ptr<FileInput> input_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

struct Line;

// A window onto the input. ensure(n) makes at least n bytes visible unless
// fewer remain; the window never holds more than its buffer (1 MiB), so
// memory stays the same whatever the input's size. Bytes in memory are
// copied through the buffer like a file's, so every line handed out lies in
// memory the window owns, with room behind it (see readLine). A read error
// counts as the end of the input and sets failed().
class InputWindow {
 public:
  static constexpr std::size_t kBufferSize = 1 << 20;
  // Readable bytes behind the buffer's last byte of input.
  static constexpr std::size_t kPadding = 16;

  // bufferSize: at least 4096 bytes (lines need room); kBufferSize unless told.
  explicit InputWindow(std::size_t bufferSize = kBufferSize) : bufferSize_(std::max<std::size_t>(bufferSize, 4096)) {}
  InputWindow(const InputWindow&) = delete;
  InputWindow& operator=(const InputWindow&) = delete;

  // Starts reading the source at byte offset start (its beginning unless
  // told). False when it is a file that could not be opened. A reader that
  // means to stop near an offset passes it as softEnd: the window then reads
  // little more than that from the source (64 KiB behind it at a time),
  // instead of whole buffers, and still reads on when asked.
  [[nodiscard]] bool open(const StlSource& source, std::uint64_t start = 0, std::uint64_t softEnd = 0);

  // Makes min(n, bytes left) bytes visible at data(); returns available() >= n.
  // n must not exceed the buffer size (nor 64 KiB with a soft end).
  bool ensure(std::size_t n) {
    if (available() >= n) return true;
    if (!endOfFile_) refill();
    return available() >= n;
  }
  // The byte behind the visible ones, data()[available()], is always a NUL
  // (behind the input in the buffer, or in its padding), so that a scan of
  // the visible bytes that stops at a NUL never runs past them.
  const std::uint8_t* data() const { return cursor_; }
  std::size_t available() const { return static_cast<std::size_t>(end_ - cursor_); }
  void consume(std::size_t n) { cursor_ += n; }
  // True when no byte is left.
  bool atEnd() { return !ensure(1); }
  bool failed() const { return failed_; }
  // The source offset of data().
  std::uint64_t position() const { return windowStart_ + static_cast<std::uint64_t>(cursor_ - buffer_.get()); }

 private:
  friend Line readLine(InputWindow& input);
  void refill();

  std::shared_ptr<FileInput> file_;       // the file being read, if any
  std::uint64_t fileOffset_ = 0;          // where the next read of it starts
  const std::uint8_t* memory_ = nullptr;  // bytes of a memory source not yet copied
  std::size_t memoryLeft_ = 0;
  bool endOfFile_ = true;
  bool failed_ = false;
  std::uint64_t windowStart_ = 0;  // source offset of buffer_[0]
  std::uint64_t softEnd_ = 0;      // 0: read whole buffers
  std::size_t bufferSize_;
  std::unique_ptr<std::uint8_t[]> buffer_;  // bufferSize_ + kPadding bytes
  std::uint8_t* cursor_ = nullptr;
  std::uint8_t* end_ = nullptr;
  // A line that the 255-character limit ends, with its terminating NUL.
  char limitLine_[256 + kPadding] = {};
};

// How a line ended.
enum class LineEnd {
  LineBreak,   // a CR or LF (the one after it, if CR or LF, went with it)
  Limit,       // 255 characters were stored; the rest is the next line
  EndOfInput,  // the input ended before any line end
};

struct Line {
  // Valid until the next readLine. text[length] is a NUL, and at least
  // InputWindow::kPadding - 1 bytes behind it can be read, so scanning may
  // look ahead in blocks of up to sixteen bytes without passing the end.
  const char* text = nullptr;
  std::size_t length = 0;         // at most kMaxLineLength; may contain NUL bytes
  std::size_t visibleLength = 0;  // up to the first NUL, as C string functions see it
  LineEnd end = LineEnd::EndOfInput;
};

inline constexpr std::size_t kMaxLineLength = 255;

// Reads up to a CR or LF, the end of the input, or 255 characters, whichever
// comes first. Unless the input has ended, one more character is looked at:
// a CR or LF is taken with the line, anything else stays. So CR LF, LF CR,
// LF LF and CR CR each end one line.
Line readLine(InputWindow& input);

}  // namespace varno::stl
