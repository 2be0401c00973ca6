// SPDX-License-Identifier: Apache-2.0
// What a converted output was made from, kept beside it as
// OUTDIR/<name>.stamp, so that a rerun can skip an input that is up to
// date: same content digest, same converter and version, and the output
// still the one that was written (same size and modification time).
#pragma once

#include <cstdint>
#include <string>

#include "varno/version.h"

namespace varno::batch {

// The version the converters are stamped with: the suite's one version.
inline constexpr const char* kConverterVersion = VARNO_VERSION_STRING;

struct Stamp {
  std::string converter;  // program name
  std::string version;
  std::string digest;  // SHA-256 of the input, 64 hex digits
  std::uint64_t outputSize = 0;
  std::int64_t outputTime = 0;  // modification time, nanoseconds
  std::int64_t elements = 0;
};

// The SHA-256 of the whole file open on the descriptor (read from its
// first byte, whatever the descriptor's position), as 64 lowercase hex
// digits; empty on a read error.
std::string fileDigest(int descriptor);

std::string stampText(const Stamp& stamp);
// False when the file is missing or not a stamp.
bool readStamp(const std::string& path, Stamp& stamp);

// Size and modification time of a file; false when it does not exist.
bool fileState(const std::string& path, std::uint64_t& size, std::int64_t& time);

}  // namespace varno::batch
