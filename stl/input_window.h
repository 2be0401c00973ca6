// Sequential reading of an STL input, a file or bytes in memory, through a
// window of bounded size, and the line reading of ASCII STL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace varno::stl {

// What an STL conversion reads: a file, opened afresh for every reading,
// or bytes in memory (tests, fuzz targets).
class StlSource {
 public:
  static StlSource file(std::string path);
  static StlSource memory(const std::uint8_t* data, std::size_t size);

  bool isFile() const { return isFile_; }
  const std::string& path() const { return path_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  bool isFile_ = false;
  std::string path_;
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

  InputWindow() = default;
  ~InputWindow();
  InputWindow(const InputWindow&) = delete;
  InputWindow& operator=(const InputWindow&) = delete;

  // False when the input cannot be opened.
  [[nodiscard]] bool open(const StlSource& source);

  // Makes min(n, bytes left) bytes visible at data(); returns available() >= n.
  // n must not exceed kBufferSize.
  bool ensure(std::size_t n) {
    if (available() >= n) return true;
    if (!endOfFile_) refill();
    return available() >= n;
  }
  const std::uint8_t* data() const { return cursor_; }
  std::size_t available() const { return static_cast<std::size_t>(end_ - cursor_); }
  void consume(std::size_t n) { cursor_ += n; }
  // True when no byte is left.
  bool atEnd() { return !ensure(1); }
  bool failed() const { return failed_; }

 private:
  friend Line readLine(InputWindow& input);
  void refill();

  int descriptor_ = -1;
  const std::uint8_t* memory_ = nullptr;  // bytes of a memory source not yet copied
  std::size_t memoryLeft_ = 0;
  bool endOfFile_ = true;
  bool failed_ = false;
  std::unique_ptr<std::uint8_t[]> buffer_;  // kBufferSize + kPadding bytes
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
  // look ahead in blocks of up to eight bytes without passing the end.
  const char* text = nullptr;
  std::size_t length = 0;      // at most kMaxLineLength; may contain NUL bytes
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
