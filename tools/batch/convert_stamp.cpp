// SPDX-License-Identifier: Apache-2.0
#include "tools/batch/convert_stamp.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace varno::batch {

namespace {

// Fingerprints a file with SHA-256 and writes or reads back the small text record that describes a
// converted output. fileDigest and fileState produce the values a Stamp carries; stampText turns a
// Stamp into lines of key, space and value, and readStamp parses such lines again. Both sides
// share the first line and the key names, so a change in one needs the same change in the other.
struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

constexpr const char* kStampFirstLine = "varno convert stamp 1";

}  // namespace

// pread takes its own offset, so the descriptor's position is not moved either. The empty result
// also stands for a failed digest call, so test for it before comparing digests.
std::string fileDigest(int descriptor) {
  std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
  std::vector<unsigned char> buffer(1 << 18);
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(descriptor, buffer.data(), buffer.size(), offset);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return {};
    }
    offset += got;
    if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) != 1) return {};
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * length);
  // High half of the byte first: 0xA7 gives "a", then "7".
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

std::string stampText(const Stamp& stamp) {
  std::ostringstream text;
  text << kStampFirstLine << "\n"
       << "converter " << stamp.converter << "\n"
       << "version " << stamp.version << "\n"
       << "digest " << stamp.digest << "\n"
       << "output-size " << stamp.outputSize << "\n"
       << "output-time " << stamp.outputTime << "\n"
       << "elements " << stamp.elements << "\n";
  return text.str();
}

// Fields are stored as they are parsed, so after a false return the stamp may be partly
// overwritten.
bool readStamp(const std::string& path, Stamp& stamp) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  if (!std::getline(in, line) || line != kStampFirstLine) return false;
  unsigned fields = 0;
  while (std::getline(in, line)) {
    // Only the first space splits the line, so a value may itself contain spaces.
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) return false;
    const std::string key = line.substr(0, space);
    const std::string value = line.substr(space + 1);
    std::istringstream number(value);
    if (key == "converter") {
      stamp.converter = value;
    } else if (key == "version") {
      stamp.version = value;
    } else if (key == "digest") {
      stamp.digest = value;
    } else if (key == "output-size") {
      if (!(number >> stamp.outputSize)) return false;
    } else if (key == "output-time") {
      if (!(number >> stamp.outputTime)) return false;
    } else if (key == "elements") {
      if (!(number >> stamp.elements)) return false;
    } else {
      // An unknown key is passed over and not counted.
      continue;
    }
    ++fields;
  }
  return fields == 6;
}

bool fileState(const std::string& path, std::uint64_t& size, std::int64_t& time) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  size = static_cast<std::uint64_t>(info.st_size);
  // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
  time = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return true;
}

}  // namespace varno::batch
