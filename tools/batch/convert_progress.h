// SPDX-License-Identifier: Apache-2.0
// The counts of a `varno convert` run, its progress line on a terminal and
// its final tally.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>

namespace varno::batch {

struct Tally {
  std::size_t inputs = 0;
  std::size_t done = 0, converted = 0, skipped = 0, failed = 0, unknown = 0, empty = 0;
};

// "\r\033[K3/10 done, 0 failed, 1 unknown, 5 files/s, 0:02 left"
void printProgress(std::FILE* err, const Tally& tally, double elapsedSeconds);
// Clears the progress line.
void clearProgress(std::FILE* err);
// "varno convert: 10 of 10 inputs done: 9 converted (1 empty), ..."
void printTally(std::FILE* err, const Tally& tally, double elapsedSeconds, bool interrupted);

// "m:ss", or "h:mm:ss" from an hour on.
const char* durationText(double seconds, char (&buffer)[32]);

}  // namespace varno::batch
