// SPDX-License-Identifier: Apache-2.0
// A drawing file's bytes, mapped read-only from its path.
//
//   varno::reader::MappedFile file;
//   std::string error;
//   if (!file.open(path, error)) ... error names the path ...
//   Drawing::open(file.data(), file.size(), drawing, error) ...
//
// Mapping keeps memory use independent of the file's size (pages are read
// on access and may be dropped again), so a reader walks a drawing of any
// size the format allows in constant memory. Inputs are refused up front
// when they cannot be a drawing: a directory, a file larger than the
// format's int32 offsets can address (kMaxDrawingSize), and, unless streams
// are allowed, anything that is not a regular file (a FIFO or a device such
// as /dev/zero would otherwise be read without end). Allowed streams are
// read into memory, at most kMaxDrawingSize bytes of them. The path "-"
// is standard input: mapped when it is a regular file, read into memory
// (as a stream, whatever `streams` says) otherwise; messages name it
// "standard input".
//
// A mapped file that another process cuts short while it is read raises
// SIGBUS on the first read past its new end. A program that maps drawings
// calls exitOnTruncatedMapping() once: the signal then ends it with exit
// code 1 and one line on standard error, after removing the file named by
// removeOnTruncatedMapping() (a temporary output), instead of a crash.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/export.h"

namespace varno::reader {

// Offsets in a drawing are int32, so no byte of a drawing lies at 2 GiB or
// beyond.
inline constexpr std::uint64_t kMaxDrawingSize = std::uint64_t{1} << 31;

// Installs the SIGBUS handler; `program` (a string that lives as long as
// the process) starts the message.
VARNO_API void exitOnTruncatedMapping(const char* program);
// The file that the handler removes; nullptr for none. The string must
// stay unchanged until the call that replaces it.
VARNO_API void removeOnTruncatedMapping(const char* path);

class VARNO_API MappedFile {
 public:
  enum class Streams { Refuse, Read };

  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // False with one message naming the path: "cannot open PATH: ...",
  // "cannot read PATH: ...". A second open() replaces the first file.
  [[nodiscard]] bool open(const std::string& path, std::string& error, Streams streams = Streams::Refuse);

  // Never null, also for an empty file.
  const std::uint8_t* data() const;
  std::size_t size() const { return size_; }
  // The file's identity, to tell whether another path names the same file.
  bool sameFile(dev_t device, ino_t inode) const { return device == device_ && inode == inode_; }

 private:
  void close();
  [[nodiscard]] bool openDescriptor(int descriptor, const std::string& path, std::string& error, Streams streams);
  [[nodiscard]] bool readStream(int descriptor, const std::string& path, std::string& error);

  void* map_ = nullptr;
  std::size_t size_ = 0;
  std::vector<std::uint8_t> bytes_;  // a stream's bytes, when read
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace varno::reader
