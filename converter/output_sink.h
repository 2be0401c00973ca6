// SPDX-License-Identifier: Apache-2.0
// Where the bytes of a drawing go: a file, or memory (tests, fuzzing).
//
// The FlatWriter buffers on its own and hands a sink large blocks at absolute
// offsets, so a sink never keeps a "current position": every write says where
// it goes. That keeps the back-patching of the sections and the roll-back of
// discarded records (the writer moves back and overwrites) free of seeks.
//
// Every operation returns true on success. A sink that fails once may be
// used no further; the FlatWriter stops calling it after the first failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace varno::converter {

class OutputSink {
 public:
  virtual ~OutputSink() = default;

  // Writes size bytes at the absolute offset; a gap before the offset reads
  // as zero bytes, as in a file written past its end.
  [[nodiscard]] virtual bool writeAt(std::uint64_t offset, const void* data, std::size_t size) = 0;

  // Cuts the output to exactly size bytes (never longer).
  [[nodiscard]] virtual bool truncate(std::uint64_t size) = 0;

  // Ends the output; for a file, closes it and reports a failed close.
  [[nodiscard]] virtual bool close() = 0;
};

// A file created (or emptied) for writing, as "wb" does, written with pwrite.
class FileSink final : public OutputSink {
 public:
  // nullptr when the file cannot be created (a missing folder, a directory,
  // no permission): the converters then end with exit code 2.
  [[nodiscard]] static std::unique_ptr<FileSink> create(const char* path);

  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  bool writeAt(std::uint64_t offset, const void* data, std::size_t size) override;
  bool truncate(std::uint64_t size) override;
  bool close() override;

 private:
  explicit FileSink(int descriptor) : descriptor_(descriptor) {}
  int descriptor_;
};

// Bytes kept in memory, for tests and fuzz targets. failAfter makes it
// behave like a full disk once that many bytes have been accepted in all.
class MemorySink final : public OutputSink {
 public:
  bool writeAt(std::uint64_t offset, const void* data, std::size_t size) override;
  bool truncate(std::uint64_t size) override;
  bool close() override;

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  bool closed() const { return closed_; }
  int writeCalls() const { return writeCalls_; }

  // Simulates a full disk: writes fail once the total would exceed the limit.
  void failAfter(std::uint64_t byteLimit) { byteLimit_ = byteLimit; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t byteLimit_ = UINT64_MAX;
  std::uint64_t accepted_ = 0;
  int writeCalls_ = 0;
  bool closed_ = false;
};

// Accepts and forgets everything (fuzz targets, benchmarks of the parser).
class NullSink final : public OutputSink {
 public:
  bool writeAt(std::uint64_t, const void*, std::size_t) override { return true; }
  bool truncate(std::uint64_t) override { return true; }
  bool close() override { return true; }
};

}  // namespace varno::converter
