// SPDX-License-Identifier: Apache-2.0
#include "platform/metafile/enhanced_metafile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "model/format/little_endian.h"
#include "platform/metafile/emf_records.h"
#include "base/unique_descriptor.h"

namespace varno::platform {

using base::UniqueDescriptor;

using format::loadU32;

namespace {

using emf::kEmrEof;
using emf::kEmrHeader;
// The field ends at byte 44, inside both the 64 bytes promised to a start check and the 88 bytes
// validate() demands first, so neither needs a bounds test of its own before loading it.
constexpr std::size_t kSignatureOffset = 40;

}  // namespace

namespace {

// The rest of an open file, whatever it is (a pipe is read once, so its
// bytes are never asked for a second time).
[[nodiscard]] bool readOpenFile(int descriptor, const struct stat& info, InputFile::StartCheck soundStart,
                                std::unique_ptr<std::uint8_t[]>& out, std::size_t& size) {
  // A regular file fits the buffer with one byte to spare, so the read that
  // finds its end needs no second buffer; anything else (a pipe) grows it.
  std::size_t capacity = 64 * 1024;
  if (S_ISREG(info.st_mode) && info.st_size > 0) capacity = static_cast<std::size_t>(info.st_size) + 1;
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[capacity]);
  std::size_t used = 0;
  for (;;) {
    // Growing before the read keeps the requested length above zero: a read of zero bytes returns
    // 0, which the loop would take for the end of the file.
    if (used == capacity) {
      std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[capacity * 2]);
      std::memcpy(bigger.get(), buffer.get(), used);
      buffer = std::move(bigger);
      capacity *= 2;
    }
    const ssize_t got = ::read(descriptor, buffer.get() + used, capacity - used);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Taken before used grows, so the check runs once, on the read that crosses kStartBytes: reads
    // of 40 and 40 bytes test at 80, not at 40. A stream that ends sooner is returned unchecked,
    // and its length is left to the caller.
    const bool startSeen = used >= InputFile::kStartBytes;
    used += static_cast<std::size_t>(got);
    if (soundStart != nullptr && !startSeen && used >= InputFile::kStartBytes && !soundStart(buffer.get())) {
      return false;
    }
  }
  out = std::move(buffer);
  size = used;
  return true;
}

}  // namespace

std::unique_ptr<InputFile> InputFile::open(const char* path, StartCheck soundStart) {
  std::unique_ptr<InputFile> file(new InputFile());
  UniqueDescriptor descriptor(::open(path, O_RDONLY | O_CLOEXEC));
  if (descriptor.get() < 0) return nullptr;
  struct stat info {};
  if (::fstat(descriptor.get(), &info) != 0 || S_ISDIR(info.st_mode)) return nullptr;
  // A reported size of 0 goes to the read path, since mmap refuses a zero length.
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    const std::size_t length = static_cast<std::size_t>(info.st_size);
    // The mapping outlives the descriptor, which closes on return. soundStart is not consulted on
    // this path, so a caller must still check the format itself.
    void* address = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, descriptor.get(), 0);
    if (address != MAP_FAILED) {
      file->mapped_ = address;
      file->data_ = static_cast<const std::uint8_t*>(address);
      file->size_ = length;
      return file;
    }
  }
  // Also reached when mapping failed; nothing has been read from the descriptor yet, so the read
  // begins at the first byte.
  if (!readOpenFile(descriptor.get(), info, soundStart, file->read_, file->size_)) return nullptr;
  file->data_ = file->read_.get();
  return file;
}

InputFile::~InputFile() {
  // size_ must still be the mapped length here; bytes that were read instead are freed by read_.
  if (mapped_ != nullptr) ::munmap(mapped_, size_);
}

std::unique_ptr<EnhancedMetafile> EnhancedMetafile::openFile(const char* path) {
  // The first record is the header, with the signature at offset 40.
  const auto emfStart = [](const std::uint8_t* data) {
    return loadU32(data) == kEmrHeader && loadU32(data + kSignatureOffset) == kEmfSignature;
  };
  std::unique_ptr<InputFile> file = InputFile::open(path, emfStart);
  if (!file) return nullptr;
  std::unique_ptr<EnhancedMetafile> metafile(new EnhancedMetafile());
  metafile->data_ = file->data();
  metafile->size_ = file->size();
  // Moving the pointer leaves the InputFile where it is, so data_ stays valid.
  metafile->file_ = std::move(file);
  if (!metafile->validate()) return nullptr;
  return metafile;
}

std::unique_ptr<EnhancedMetafile> EnhancedMetafile::fromBuffer(std::vector<std::uint8_t> bytes) {
  std::unique_ptr<EnhancedMetafile> metafile(new EnhancedMetafile());
  metafile->owned_ = std::move(bytes);
  // Taken after the move, so that it points into owned_, the vector that lives as long as the
  // object.
  metafile->data_ = metafile->owned_.data();
  metafile->size_ = metafile->owned_.size();
  if (!metafile->validate()) return nullptr;
  return metafile;
}

std::unique_ptr<EnhancedMetafile> EnhancedMetafile::view(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<EnhancedMetafile> metafile(new EnhancedMetafile());
  metafile->data_ = data;
  // A null pointer counts as empty, and validate() then refuses it by size before loading
  // anything.
  metafile->size_ = data == nullptr ? 0 : size;
  if (!metafile->validate()) return nullptr;
  return metafile;
}

bool EnhancedMetafile::validate() {
  if (size_ < kEmfHeaderMinimumSize) return false;
  if (loadU32(data_) != kEmrHeader) return false;
  if (loadU32(data_ + kSignatureOffset) != kEmfSignature) return false;
  if (loadU32(data_ + 4) < kEmfHeaderMinimumSize) return false;

  std::size_t offset = 0;
  std::size_t count = 0;
  while (offset < size_) {
    const std::size_t left = size_ - offset;
    if (left < 8) return false;
    const std::uint32_t type = loadU32(data_ + offset);
    const std::uint32_t recordSize = loadU32(data_ + offset + 4);
    // The minimum of 8 guarantees progress, and comparing with left keeps offset from passing
    // size_. An 88-byte header and a 20-byte EMR_EOF give offsets 0 and 88, then end_ 108 and a
    // count of 2.
    if (recordSize < 8 || recordSize % 4 != 0 || recordSize > left) return false;
    offset += recordSize;
    ++count;
    if (type == kEmrEof) break;
  }
  end_ = offset;
  recordCount_ = count;
  return true;
}

// Record sizes are used without bounds tests because validate() has already walked the same bytes
// up to end_. A handler that returns zero on the last record still makes the result false.
bool EnhancedMetafile::enumerate(const EmfRecordHandler& handler) const {
  std::size_t offset = 0;
  while (offset < end_) {
    EmfRecord record;
    record.data = data_ + offset;
    record.type = loadU32(record.data);
    record.size = loadU32(record.data + 4);
    if (handler(record) == 0) return false;
    offset += record.size;
  }
  return true;
}

}  // namespace varno::platform
