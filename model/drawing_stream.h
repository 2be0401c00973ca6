// SPDX-License-Identifier: Apache-2.0
// Binary file stream of the drawing model: one file, the 128-byte header
// block and typed transfers with fixed negative result codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

#include "model/export.h"

namespace varno {

class Point2;
class Point3;
class Vector3;
class WeightedPoint;

// Result codes shared by the drawing model.
constexpr int32_t kFailLogical = -1;  // empty geometry, bad index, unknown code, file not opened
constexpr int32_t kFailRead = -10;    // a read transfer failed
constexpr int32_t kFailWrite = -20;   // a write transfer failed

class VARNO_API DrawingStream {
 public:
  // Open modes.
  static constexpr int32_t kModeNone = 0;
  static constexpr int32_t kModeRead = 1;
  static constexpr int32_t kModeWrite = 2;

  DrawingStream();
  virtual ~DrawingStream();
  DrawingStream(const DrawingStream&) = delete;
  DrawingStream& operator=(const DrawingStream&) = delete;

  // Sets mode 2, creates or truncates the file and writes the header block.
  // 0; -1 when the file cannot be opened; -20 when the header block fails
  // (the file is then closed). Afterwards the position is 128.
  [[nodiscard]] int32_t openForWrite(const std::string& path);
  // Sets mode 1, opens an existing file for binary input and reads the
  // header block back into the members. 0; -1 when the file cannot be
  // opened; -10 when it holds less than a header block (the file is then
  // closed). Afterwards the position is 128.
  [[nodiscard]] int32_t openForRead(const std::string& path);
  // Sets mode 1 and reads from a private copy of the given bytes, starting
  // at position 0; no header block is expected. Always 0.
  [[nodiscard]] int32_t openForReadMemory(const void* data, size_t size);

  // Seeks the writing side to 0 and writes magic, the six words and the
  // reserved bytes. 0 or -20.
  [[nodiscard]] int32_t writeHeaderBlock();
  // Closes the file. 0, or -20 when flushing the written bytes failed.
  [[nodiscard]] int32_t close();

  // Typed transfers: 0, or -10 (read) / -20 (write). A failure is sticky.
  [[nodiscard]] int32_t readInt(int32_t& value);
  [[nodiscard]] int32_t readInt(float& value);
  [[nodiscard]] int32_t readInts(int32_t* values, int32_t count);
  [[nodiscard]] int32_t readInts(float* values, int32_t count);
  [[nodiscard]] int32_t readBytes(void* data, int32_t count);
  [[nodiscard]] int32_t readDouble(double& value);
  [[nodiscard]] int32_t readCoords2(Point2& p);
  [[nodiscard]] int32_t readCoords3(Point3& p);
  [[nodiscard]] int32_t readCoords3(Vector3& v);
  [[nodiscard]] int32_t readCoords4(WeightedPoint& p);

  [[nodiscard]] int32_t writeBytes(const void* data, int32_t count);
  [[nodiscard]] int32_t writeInt(int32_t value);
  [[nodiscard]] int32_t writeInt(float value);
  [[nodiscard]] int32_t writeInts(const int32_t* values, int32_t count);
  [[nodiscard]] int32_t writeInts(const float* values, int32_t count);
  [[nodiscard]] int32_t writeDouble(double value);
  [[nodiscard]] int32_t writeDoubles(const double* values, int32_t count);
  [[nodiscard]] int32_t writeCoords2(const Point2& p);
  [[nodiscard]] int32_t writeCoords3(const Point3& p);
  [[nodiscard]] int32_t writeCoords3(const Vector3& v);
  [[nodiscard]] int32_t writeCoords4(const WeightedPoint& p);

  // Positions, through the reading side in mode 1 and the writing side
  // otherwise. tell gives -1 on a failed stream.
  [[nodiscard]] int32_t tell();
  [[nodiscard]] int32_t seekTo(int32_t position);
  [[nodiscard]] int32_t seekToEnd();

  // Readers use this before allocating from a count read from the stream:
  // 0 when at least `bytes` bytes remain between the position and the end,
  // else -10, and the stream is put into its failed state.
  [[nodiscard]] int32_t requireBytes(int64_t bytes);
  // Bytes between the reading position and the end (0 when not reading or
  // failed).
  [[nodiscard]] int64_t bytesRemaining();

  // The first failure of the file in words, "" while there is none, e.g.
  // "cannot create /nonexistent/dir/x.vno: No such file or directory" or
  // "cannot write out.vno: No space left on device". The integer codes stay
  // the results; this says why. Opening again starts without one.
  const std::string& errorMessage() const { return error_; }

  int32_t mode() const { return mode_; }
  bool good() const;
  bool isOpen() const;

  // The header block, in file order.
  char magic[4];
  int32_t headerWords[6];
  unsigned char reserved[100];

 private:
  [[nodiscard]] int32_t readRaw(void* data, size_t bytes);
  [[nodiscard]] int32_t writeRaw(const void* data, size_t bytes);

  // Keeps the first failure only; err is an errno value (0: none known).
  void noteFailure(const char* action, int err);

 protected:
  // For writers built on the stream: a failure of their own in words (kept
  // when it is the first).
  void noteError(std::string message);

 private:
  int32_t mode_ = kModeNone;
  std::string path_;
  std::string error_;
  std::unique_ptr<std::streambuf> buffer_;
  std::iostream io_;
  int64_t readSize_ = 0;  // size of the readable content in mode 1
};

}  // namespace varno
