// SPDX-License-Identifier: Apache-2.0
// The binary drawing stream: a file opened for writing or reading, with
// the little-endian transfers of the format's values and the sticky
// failure codes of a write or read that went wrong.
#include "model/drawing_stream.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "model/format/little_endian.h"
#include "model/geometry.h"

// Moves numbers, points and raw bytes between memory and one open buffer: a file, or a private
// copy of bytes for reading. An open call attaches buffer_ to io_, and both file variants also
// pass the header block through the public members, so a writer must fill those before
// openForWrite. Typed transfers funnel into readRaw or writeRaw through the chunked codec helpers.
// The state of io_ is shared by all of them, so after one failure the later transfers fail too.
// Written bytes may stay buffered until close, which makes its result part of knowing whether a
// save succeeded.
static_assert(sizeof(float) == 4 && sizeof(double) == 8, "IEEE 754 binary32 and binary64 expected");

namespace varno {
namespace {

// Fields go through the little-endian codec in runs of this many bytes.
constexpr size_t kChunkBytes = 4096;

// Encodes count values of Width bytes each with store, chunk by chunk, and
// hands each chunk to write.
template <size_t Width, typename T, typename Store, typename Write>
int32_t encodeAll(const T* values, size_t count, Store store, Write write) {
  uint8_t chunk[kChunkBytes];
  constexpr size_t kPerChunk = kChunkBytes / Width;
  // The body runs once even for count 0, so an empty transfer still reports a stream that has
  // already failed. Example with Width 4: 2500 values go out as runs of 1024, 1024 and 452, that
  // is 4096, 4096 and 1808 bytes.
  do {
    const size_t n = count < kPerChunk ? count : kPerChunk;
    for (size_t i = 0; i < n; ++i) store(chunk + Width * i, values[i]);
    const int32_t r = write(chunk, n * Width);
    if (r < 0) return r;
    values += n;
    count -= n;
  } while (count > 0);
  return 0;
}

// Reads count values of Width bytes each with read and decodes them with load.
template <size_t Width, typename T, typename Load, typename Read>
int32_t decodeAll(T* values, size_t count, Load load, Read read) {
  uint8_t chunk[kChunkBytes];
  constexpr size_t kPerChunk = kChunkBytes / Width;
  do {
    const size_t n = count < kPerChunk ? count : kPerChunk;
    const int32_t r = read(chunk, n * Width);
    // Runs decoded before a failure stay in values: if the third run of 2500 four-byte values
    // fails, the first 2048 are already overwritten.
    if (r < 0) return r;
    for (size_t i = 0; i < n; ++i) values[i] = load(chunk + Width * i);
    values += n;
    count -= n;
  } while (count > 0);
  return 0;
}

// The float fields of a point, read in the order of the members given.
template <typename Point, size_t N>
int32_t readCoordinates(DrawingStream& stream, Point& point, float Point::*const (&members)[N]) {
  // Reading into a local array first leaves the point untouched when the transfer fails.
  float values[N];
  const int32_t r = stream.readInts(values, static_cast<int32_t>(N));
  if (r < 0) return r;
  for (size_t i = 0; i < N; ++i) point.*members[i] = values[i];
  return 0;
}

}  // namespace

// Without a buffer io_ starts in its bad state, so transfers fail until an open call attaches one.
DrawingStream::DrawingStream() : io_(nullptr) {
  // Exactly four bytes are copied; magic has no terminating NUL and must not be used as a C
  // string.
  std::memcpy(magic, "VRIM", 4);
  headerWords[0] = -1;
  for (int i = 1; i < 6; ++i) headerWords[i] = 0;
  std::memset(reserved, 0, sizeof reserved);
}

// Detaches the buffer before the members go. A file still open is then closed by its buffer's
// destructor, which reports no result, so writers need to call close() themselves to learn of a
// failed flush.
DrawingStream::~DrawingStream() { io_.rdbuf(nullptr); }

void DrawingStream::noteFailure(const char* action, int err) {
  if (!error_.empty()) return;
  error_ = std::string(action) + " " + path_ + ": " + (err != 0 ? std::strerror(err) : "input/output error");
}

void DrawingStream::noteError(std::string message) {
  if (error_.empty()) error_ = std::move(message);
}

int32_t DrawingStream::openForWrite(const std::string& path) {
  mode_ = kModeWrite;
  // Detach before reset, so io_ never points at a destroyed buffer. A file left open by an earlier
  // call is closed here without a result.
  io_.rdbuf(nullptr);
  buffer_.reset();
  readSize_ = 0;
  path_ = path;
  error_.clear();
  auto file = std::make_unique<std::filebuf>();
  // Cleared so that an old errno from unrelated work cannot end up in the message.
  errno = 0;
  if (file->open(path, std::ios::out | std::ios::binary | std::ios::trunc) == nullptr) {
    noteFailure("cannot create", errno);
    return kFailLogical;
  }
  buffer_ = std::move(file);
  // Attaching a buffer also clears the error state of io_, which is what lets the object be used
  // again after a failure.
  io_.rdbuf(buffer_.get());
  const int32_t r = writeHeaderBlock();
  if (r < 0) {
    static_cast<void>(close());  // the failure that ended the opening is the one reported
    return r;
  }
  return 0;
}

int32_t DrawingStream::openForRead(const std::string& path) {
  mode_ = kModeRead;
  io_.rdbuf(nullptr);
  buffer_.reset();
  readSize_ = 0;
  path_ = path;
  error_.clear();
  auto file = std::make_unique<std::filebuf>();
  errno = 0;
  if (file->open(path, std::ios::in | std::ios::binary) == nullptr) {
    noteFailure("cannot open", errno);
    return kFailLogical;
  }
  // The size is measured once, at opening, and bytesRemaining relies on it; seeking back to 0 puts
  // the header block next.
  const std::streampos size = file->pubseekoff(0, std::ios::end, std::ios::in);
  if (size == std::streampos(-1) || file->pubseekpos(0, std::ios::in) == std::streampos(-1)) {
    file->close();
    return kFailLogical;
  }
  readSize_ = static_cast<int64_t>(static_cast<std::streamoff>(size));
  buffer_ = std::move(file);
  io_.rdbuf(buffer_.get());

  // Each step runs only if the one before succeeded. The magic is stored but not compared with
  // anything, so checking it is up to the caller. A file that is too short may already have
  // replaced some of the header members.
  int32_t r = readBytes(magic, 4);
  if (r == 0) r = readInts(headerWords, 6);
  if (r == 0) r = readBytes(reserved, static_cast<int32_t>(sizeof reserved));
  if (r < 0) {
    static_cast<void>(close());  // the failure that ended the opening is the one reported
    return r;
  }
  return 0;
}

int32_t DrawingStream::openForReadMemory(const void* data, size_t size) {
  mode_ = kModeRead;
  io_.rdbuf(nullptr);
  buffer_.reset();
  std::string bytes;
  // With size 0 the pointer is not touched, so it may be null. The copy means the caller's bytes
  // need not outlive this call.
  if (size > 0) bytes.assign(static_cast<const char*>(data), size);
  buffer_ = std::make_unique<std::stringbuf>(std::move(bytes), std::ios::in);
  readSize_ = static_cast<int64_t>(size);
  io_.rdbuf(buffer_.get());
  return 0;
}

int32_t DrawingStream::writeHeaderBlock() {
  // Seeking to 0 overwrites the block in place without truncating. The parts are 4 + 6 * 4 + 100 =
  // 128 bytes, so the position ends at 128 even if data follows.
  io_.seekp(0);
  int32_t r = writeBytes(magic, 4);
  for (int i = 0; i < 6 && r == 0; ++i) r = writeInt(headerWords[i]);
  if (r == 0) r = writeBytes(reserved, static_cast<int32_t>(sizeof reserved));
  return r;
}

int32_t DrawingStream::close() {
  int32_t r = 0;
  // Only a file buffer needs an explicit close; a memory buffer or no buffer at all gives null
  // here, so a repeated close returns 0.
  if (auto* file = dynamic_cast<std::filebuf*>(buffer_.get())) {
    errno = 0;
    // Closing flushes the last buffered bytes, so a write error can first appear here. In read
    // mode nothing is pending and a failed close is ignored.
    if (file->is_open() && file->close() == nullptr && mode_ != kModeRead) {
      r = kFailWrite;
      noteFailure("cannot write", errno);
    }
  }
  io_.rdbuf(nullptr);
  buffer_.reset();
  readSize_ = 0;
  return r;
}

bool DrawingStream::good() const { return buffer_ != nullptr && io_.good(); }

// Tells only whether a buffer is attached and its file open; a stream whose transfers have failed
// still counts as open, unlike in good().
bool DrawingStream::isOpen() const {
  if (buffer_ == nullptr) return false;
  if (auto* file = dynamic_cast<const std::filebuf*>(buffer_.get())) return file->is_open();
  return true;
}

int32_t DrawingStream::readRaw(void* data, size_t bytes) {
  if (bytes == 0) return io_.good() ? 0 : kFailRead;
  io_.read(static_cast<char*>(data), static_cast<std::streamsize>(bytes));
  // Reading exactly up to the end leaves the stream good; asking for one byte more sets the failed
  // state and gives -10.
  return io_.good() ? 0 : kFailRead;
}

int32_t DrawingStream::writeRaw(const void* data, size_t bytes) {
  if (bytes == 0) return io_.good() ? 0 : kFailWrite;
  errno = 0;
  io_.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
  // Success means the buffer accepted the bytes, not that they are on disk; a later write, seek or
  // close can still fail on them.
  if (io_.good()) return 0;
  noteFailure("cannot write", errno);
  return kFailWrite;
}

int32_t DrawingStream::readInts(int32_t* values, int32_t count) {
  // A negative count is rejected before the stream is touched, so this -1 is not sticky, unlike a
  // failed transfer.
  if (count < 0) return kFailLogical;
  return decodeAll<4>(values, static_cast<size_t>(count), format::loadI32,
                      [this](void* data, size_t bytes) { return readRaw(data, bytes); });
}

int32_t DrawingStream::readInts(float* values, int32_t count) {
  if (count < 0) return kFailLogical;
  return decodeAll<4>(values, static_cast<size_t>(count), format::loadFloat,
                      [this](void* data, size_t bytes) { return readRaw(data, bytes); });
}

int32_t DrawingStream::readInt(int32_t& value) { return readInts(&value, 1); }
int32_t DrawingStream::readInt(float& value) { return readInts(&value, 1); }

int32_t DrawingStream::readBytes(void* data, int32_t count) {
  if (count < 0) return kFailLogical;
  return readRaw(data, static_cast<size_t>(count));
}

int32_t DrawingStream::readDouble(double& value) {
  return decodeAll<8>(&value, 1, format::loadDouble, [this](void* data, size_t bytes) { return readRaw(data, bytes); });
}

int32_t DrawingStream::readCoords2(Point2& p) { return readCoordinates(*this, p, {&Point2::u, &Point2::v}); }
int32_t DrawingStream::readCoords3(Point3& p) {
  return readCoordinates(*this, p, {&Point3::x, &Point3::y, &Point3::z});
}
int32_t DrawingStream::readCoords3(Vector3& v) {
  return readCoordinates(*this, v, {&Vector3::x, &Vector3::y, &Vector3::z});
}
int32_t DrawingStream::readCoords4(WeightedPoint& p) {
  return readCoordinates(*this, p, {&WeightedPoint::x, &WeightedPoint::y, &WeightedPoint::z, &WeightedPoint::w});
}

int32_t DrawingStream::writeBytes(const void* data, int32_t count) {
  if (count < 0) return kFailLogical;
  return writeRaw(data, static_cast<size_t>(count));
}

int32_t DrawingStream::writeInts(const int32_t* values, int32_t count) {
  if (count < 0) return kFailLogical;
  return encodeAll<4>(values, static_cast<size_t>(count), format::storeI32,
                      [this](const void* data, size_t bytes) { return writeRaw(data, bytes); });
}

int32_t DrawingStream::writeInts(const float* values, int32_t count) {
  if (count < 0) return kFailLogical;
  return encodeAll<4>(values, static_cast<size_t>(count), format::storeFloat,
                      [this](const void* data, size_t bytes) { return writeRaw(data, bytes); });
}

int32_t DrawingStream::writeDoubles(const double* values, int32_t count) {
  if (count < 0) return kFailLogical;
  return encodeAll<8>(values, static_cast<size_t>(count), format::storeDouble,
                      [this](const void* data, size_t bytes) { return writeRaw(data, bytes); });
}

int32_t DrawingStream::writeInt(int32_t value) { return writeInts(&value, 1); }
int32_t DrawingStream::writeInt(float value) { return writeInts(&value, 1); }
int32_t DrawingStream::writeDouble(double value) { return writeDoubles(&value, 1); }

int32_t DrawingStream::writeCoords2(const Point2& p) {
  const float f[2] = {p.u, p.v};
  return writeInts(f, 2);
}

int32_t DrawingStream::writeCoords3(const Point3& p) {
  const float f[3] = {p.x, p.y, p.z};
  return writeInts(f, 3);
}

int32_t DrawingStream::writeCoords3(const Vector3& v) {
  const float f[3] = {v.x, v.y, v.z};
  return writeInts(f, 3);
}

int32_t DrawingStream::writeCoords4(const WeightedPoint& p) {
  const float f[4] = {p.x, p.y, p.z, p.w};
  return writeInts(f, 4);
}

int32_t DrawingStream::tell() {
  const std::streampos pos = (mode_ == kModeRead) ? io_.tellg() : io_.tellp();
  const std::streamoff off = static_cast<std::streamoff>(pos);
  // A failed stream yields -1 as its offset. Positions above 2147483647 do not fit the result and
  // also give -1.
  if (off < 0 || off > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(off);
}

// A seek flushes what was written before it, so a full disk can show here
// first; the failure is kept for errorMessage() and the next transfer fails.
int32_t DrawingStream::seekTo(int32_t position) {
  const bool wasGood = io_.good();
  errno = 0;
  if (mode_ == kModeRead) {
    io_.seekg(position);
  } else {
    io_.seekp(position);
  }
  // Only a seek that itself broke the stream is noted. The result stays 0 either way, so callers
  // learn of the failure from the next transfer or from good().
  if (wasGood && !io_.good() && mode_ != kModeRead) noteFailure("cannot write", errno);
  return 0;
}

int32_t DrawingStream::seekToEnd() {
  const bool wasGood = io_.good();
  errno = 0;
  if (mode_ == kModeRead) {
    io_.seekg(0, std::ios::end);
  } else {
    io_.seekp(0, std::ios::end);
  }
  if (wasGood && !io_.good() && mode_ != kModeRead) noteFailure("cannot write", errno);
  return 0;
}

int64_t DrawingStream::bytesRemaining() {
  if (mode_ != kModeRead || !good()) return 0;
  const std::streamoff pos = static_cast<std::streamoff>(io_.tellg());
  if (pos < 0 || pos >= readSize_) return 0;
  // In a file of 200 bytes just opened, with the header block consumed, this gives 200 - 128 = 72.
  return readSize_ - pos;
}

int32_t DrawingStream::requireBytes(int64_t bytes) {
  // The 64-bit parameter leaves room for a 32-bit count times its element size. A count of 1000
  // four-byte values needs 4000 bytes; with 72 left it is refused before anything is allocated.
  // Outside read mode the remainder is 0, so only a request for 0 bytes passes.
  if (bytes < 0 || bytes > bytesRemaining()) {
    // Marking the stream failed makes later transfers return an error as well, so a caller cannot
    // carry on past a bad count.
    io_.setstate(std::ios::failbit);
    return kFailRead;
  }
  return 0;
}

}  // namespace varno
