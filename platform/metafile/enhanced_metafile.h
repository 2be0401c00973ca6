// SPDX-License-Identifier: Apache-2.0
// An enhanced metafile (MS-EMF) held in memory: our stand-in for opening,
// enumerating and deleting a metafile through the Windows graphics services.
//
// Opening checks the record structure once, up front:
//   - the first record is EMR_HEADER (type 1), at least 88 bytes long, with
//     the signature " EMF" (0x464D4520) at offset 40;
//   - every record is at least 8 bytes long, a multiple of 4, and lies
//     inside the file.
// The records run from offset 0 to the EMR_EOF record (type 14) inclusive;
// bytes behind EMR_EOF are not records and are not looked at. A file without
// EMR_EOF ends with its last record, which must end exactly at the end of
// the file. A file that fails any check cannot be opened (nullptr).
//
// After opening, enumerate() hands the records in file order to a handler as
// often as asked; each record passed is known to lie inside the buffer, so a
// handler only has to check its own fields against the record size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace varno::platform {

inline constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
inline constexpr std::uint32_t kEmfHeaderMinimumSize = 88;

// One record: its type, its size in bytes, and its bytes from offset 0 (the
// type field) on. data[0..size) lies inside the metafile.
struct EmfRecord {
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  const std::uint8_t* data = nullptr;
};

// Returns nonzero to go on, zero to stop the enumeration.
using EmfRecordHandler = std::function<int(const EmfRecord&)>;

// The bytes of an input file, for as long as the object lives: a regular
// file is mapped read-only (its pages are the page cache's, not a copy);
// anything else (a pipe, a FIFO, an empty file) is read once, from the one
// descriptor opened (opening a FIFO a second time would wait for a writer
// that never comes).
class InputFile {
 public:
  // Looks at the first kStartBytes of a file that is read rather than
  // mapped (a pipe, a FIFO, a device): false when they cannot begin the
  // expected format.
  using StartCheck = bool (*)(const std::uint8_t* data);
  static constexpr std::size_t kStartBytes = 64;

  // nullptr when the file cannot be opened or read, or is a directory, or
  // when soundStart refuses its first bytes: then at once, so that a stream
  // which is no metafile is not read to its end (an endless one, such as
  // /dev/zero, never would be).
  [[nodiscard]] static std::unique_ptr<InputFile> open(const char* path, StartCheck soundStart = nullptr);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  InputFile() = default;
  void* mapped_ = nullptr;                // the mapping, when mapped
  std::unique_ptr<std::uint8_t[]> read_;  // the bytes, when read
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// What the translation enumerates: enhanced-metafile records in order, as
// often as asked, each lying inside memory that stays valid for the call.
class EmfRecordSource {
 public:
  virtual ~EmfRecordSource() = default;
  // Calls the handler for every record in order, EMR_HEADER first, EMR_EOF
  // (when present) last. Stops when the handler returns zero. Returns true
  // when every record was passed.
  [[nodiscard]] virtual bool enumerate(const EmfRecordHandler& handler) const = 0;
};

class EnhancedMetafile final : public EmfRecordSource {
 public:
  // Maps the file at path read-only (a file that cannot be mapped, a pipe,
  // is read with one read); nullptr when it cannot be read or is not an
  // enhanced metafile.
  [[nodiscard]] static std::unique_ptr<EnhancedMetafile> openFile(const char* path);

  // Takes over bytes already in memory (a conversion result, a test input).
  [[nodiscard]] static std::unique_ptr<EnhancedMetafile> fromBuffer(std::vector<std::uint8_t> bytes);

  // Uses bytes that the caller keeps alive and unchanged for the lifetime of
  // the returned object; no copy is made (fuzz targets).
  [[nodiscard]] static std::unique_ptr<EnhancedMetafile> view(const std::uint8_t* data, std::size_t size);

  EnhancedMetafile(const EnhancedMetafile&) = delete;
  EnhancedMetafile& operator=(const EnhancedMetafile&) = delete;

  // The records in file order.
  [[nodiscard]] bool enumerate(const EmfRecordHandler& handler) const override;

  std::size_t recordCount() const { return recordCount_; }
  // Bytes taken up by the records (up to the end of EMR_EOF).
  std::size_t recordBytes() const { return end_; }

 private:
  EnhancedMetafile() = default;
  // Checks the structure; false when the bytes are not an enhanced metafile.
  [[nodiscard]] bool validate();

  std::unique_ptr<InputFile> file_;  // owned, when opened from a file
  std::vector<std::uint8_t> owned_;  // owned, when taken over
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t end_ = 0;
  std::size_t recordCount_ = 0;
};

}  // namespace varno::platform
