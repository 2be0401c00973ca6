// SPDX-License-Identifier: Apache-2.0
#include "tools/batch/convert_outputs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace varno::batch {

// Formats the summary line of an input and manages the files a run writes. SummaryFile holds one
// locked stream and remembers a failed write until close. InputFiles works between a slot folder
// and OUTDIR: adopt moves the log and drawing to their final names, writeStamp has to follow it
// because adopt removes the old stamp, and without commit the destructor deletes all three.
// Wherever outputs are removed or replaced the stamp goes first, so an interruption leaves no old
// stamp beside changed files.
std::string errnoText(int number) { return std::error_code(number, std::generic_category()).message(); }

namespace {

// The length of the valid UTF-8 sequence at s[i], or 0.
std::size_t utf8Length(const unsigned char* s, std::size_t i, std::size_t n) {
  const unsigned char c = s[i];
  // C0 and C1 could only start overlong forms and F5 upwards would exceed U+10FFFF, so they get
  // length 0, as does a stray continuation byte.
  std::size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
  if (length == 0 || i + length > n) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((s[i + k] & 0xC0) != 0x80) return 0;
  // The second byte exists, as length is at least 2 here. Its limits rule out overlong forms (E0
  // 80, F0 80), surrogates (ED A0) and values above U+10FFFF (F4 90).
  const unsigned second = s[i + 1];
  if (length == 3 && ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0))) return 0;
  if (length == 4 && ((c == 0xF0 && second < 0x90) || (c == 0xF4 && second >= 0x90))) return 0;
  return length;
}

}  // namespace

std::string jsonText(const std::string& text) {
  std::string r = "\"";
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  auto escapeCode = [&r](unsigned code) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04X", code);
    r += buffer;
  };
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    if (c == '"' || c == '\\') {
      r += '\\';
      r += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      escapeCode(c);
      ++i;
    } else if (c < 0x80) {
      r += static_cast<char>(c);
      ++i;
    } else if (const std::size_t length = utf8Length(s, i, n)) {
      r.append(text, i, length);
      i += length;
    } else {
      // Byte 0xFF becomes the escape for U+DCFF. Only one byte is consumed, so a valid sequence
      // right after a bad byte is still found.
      escapeCode(0xDC00 + c);
      ++i;
    }
  }
  return r + "\"";
}

std::string summaryLine(const Input& input, const Outcome& outcome, double seconds) {
  // Absent values are written as null instead of dropping the key, so each line has the same keys
  // in the same order.
  auto textOrNull = [](const std::string& text) { return text.empty() ? std::string("null") : jsonText(text); };
  std::string line = "{\"input\":" + jsonText(input.shown);
  line += ",\"kind\":";
  line += outcome.kindKnown ? jsonText(kindName(outcome.kind)) : "null";
  line += ",\"status\":\"";
  line += statusName(outcome.status);
  line += "\",\"exit\":";
  line += outcome.exit ? std::to_string(*outcome.exit) : "null";
  line += ",\"output\":" + textOrNull(outcome.output);
  line += ",\"elements\":";
  line += outcome.elements ? std::to_string(*outcome.elements) : "null";
  char number[32];
  std::snprintf(number, sizeof number, "%.3f", seconds);
  line += ",\"seconds\":";
  line += number;
  line += ",\"reason\":" + textOrNull(outcome.reason);
  line += ",\"warning\":" + textOrNull(outcome.warning);
  return line + "}\n";
}

SummaryFile::~SummaryFile() {
  if (file_ != nullptr) std::fclose(file_);
}

SummaryFile::Opened SummaryFile::open(const std::string& path, std::string& error) {
  // O_CLOEXEC keeps the descriptor out of programs started by exec. A flock lock lasts while any
  // copy of the descriptor is open, so an inherited one could hold it beyond the run.
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (descriptor < 0) {
    error = "cannot write the summary " + path + ": " + errnoText(errno);
    return Opened::Failed;
  }
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close may change errno.
    const int number = errno;
    ::close(descriptor);
    // With LOCK_NB this means another holder has the lock, which is reported apart from a real
    // failure.
    if (number == EWOULDBLOCK) {
      error = "the summary " + path + " is in use by another run (use another -o or --summary)";
      return Opened::Locked;
    }
    error = "cannot lock the summary " + path + ": " + errnoText(number);
    return Opened::Failed;
  }
  // Emptied only once it is ours; a device such as /dev/full has no length.
  struct stat info {};
  if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(descriptor, 0) != 0) {
    error = "cannot write the summary " + path + ": " + errnoText(errno);
    ::close(descriptor);
    return Opened::Failed;
  }
  // From here the stream owns the descriptor, and fclose ends both it and the lock. The mode "w"
  // does not truncate in fdopen.
  file_ = ::fdopen(descriptor, "w");
  if (file_ == nullptr) {
    error = "cannot write the summary " + path + ": " + errnoText(errno);
    ::close(descriptor);
    return Opened::Failed;
  }
  return Opened::Ok;
}

void SummaryFile::write(const std::string& line) {
  // Flushed line by line, so a run that is killed leaves the lines it had finished. A failure is
  // remembered even if later lines succeed.
  if (file_ == nullptr || std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0)
    failed_ = true;
}

bool SummaryFile::close() {
  if (file_ == nullptr) return false;
  // fclose can itself report a write error, so its result counts too. Clearing file_ keeps the
  // destructor from closing the stream again.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return closed && !failed_;
}

void removeOutputs(const std::string& outDir, const std::string& relative) {
  for (const char* suffix : {".stamp", ".vno", ".log"}) ::unlink(outputPath(outDir, relative, suffix).c_str());
}

// The slot paths are built from slot_, not from slotFolder, which has been moved from by then;
// this relies on slot_ being declared before them.
InputFiles::InputFiles(const std::string& outDir, const std::string& relative, std::string slotFolder)
    : finalDrawing_(outputPath(outDir, relative, ".vno")),
      finalLog_(outputPath(outDir, relative, ".log")),
      stamp_(outputPath(outDir, relative, ".stamp")),
      slot_(std::move(slotFolder)),
      slotDrawing_(slot_ + "/drawing"),
      slotLog_(slot_ + "/drawing.log") {}

InputFiles::~InputFiles() {
  clearSlot();
  if (committed_) return;
  for (const std::string* path : {&stamp_, &finalDrawing_, &finalLog_}) ::unlink(path->c_str());
}

void InputFiles::clearSlot() const {
  // With an empty slot the paths would be /drawing and the like, in the root folder.
  if (slot_.empty()) return;
  for (const std::string* path : {&slotDrawing_, &slotLog_}) ::unlink(path->c_str());
  ::unlink((slot_ + "/stamp").c_str());
}

bool InputFiles::adopt(std::string& error) {
  ::unlink(stamp_.c_str());
  // A conversion without a log must not leave the log of an earlier one beside the new drawing,
  // hence the unlink in the other branch.
  if (::access(slotLog_.c_str(), F_OK) == 0) {
    if (::rename(slotLog_.c_str(), finalLog_.c_str()) != 0) {
      error = errnoText(errno);
      return false;
    }
  } else {
    ::unlink(finalLog_.c_str());
  }
  // rename replaces an old drawing in one step but works only within one file system, so the slot
  // folder has to be on that of OUTDIR.
  if (::rename(slotDrawing_.c_str(), finalDrawing_.c_str()) != 0) {
    error = errnoText(errno);
    return false;
  }
  return true;
}

bool InputFiles::writeStamp(const std::string& text) const {
  const std::string temporary = slot_ + "/stamp";
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // fclose comes first so that the file is closed in every case and a late write error is seen
  // before the rename puts the stamp in place. A temporary left by a failure is removed by
  // clearSlot.
  return std::fclose(out) == 0 && written && ::rename(temporary.c_str(), stamp_.c_str()) == 0;
}

}  // namespace varno::batch
